import QtQuick
import Velkor.Library.Dialogs
import Velkor.Foundation

// Names a new artist.
NameSheet {
    objectName: "newArtistSheet"
    required property TextBinding artistName
    binding: artistName
    height: 200
    title: "Create New Artist"
    placeholder: "Artist Name"
    confirmText: "Create"
    canConfirm: NameSheetRules.canCreate(typed)
}

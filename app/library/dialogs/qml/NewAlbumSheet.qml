import QtQuick
import Velkor.Library.Dialogs
import Velkor.Foundation

// Names a new album of an artist (shown as given, also when empty).
NameSheet {
    objectName: "newAlbumSheet"
    required property TextBinding albumName
    required property string artistName
    binding: albumName
    height: 250
    title: "Create New Album"
    artistLine: "Artist: " + artistName
    placeholder: "Album Name"
    confirmText: "Create"
    canConfirm: NameSheetRules.canCreate(typed)
}

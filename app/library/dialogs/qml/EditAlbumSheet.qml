import QtQuick
import Velkor.Library.Dialogs
import Velkor.Foundation

// Renames an album of an artist; the caller seeds the edited name with the current one.
NameSheet {
    objectName: "editAlbumSheet"
    required property string artistName
    required property string originalAlbumName
    required property TextBinding editedName
    binding: editedName
    height: 280
    title: "Rename Album"
    artistLine: "Artist: " + artistName
    currentLine: "Current album: " + originalAlbumName
    placeholder: "New Album Name"
    note: "All tracks in this album will be updated and files will be moved."
    confirmText: "Rename"
    canConfirm: NameSheetRules.canRename(typed, originalAlbumName)
}

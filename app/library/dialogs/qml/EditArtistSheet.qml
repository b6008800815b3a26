import QtQuick
import Velkor.Library.Dialogs
import Velkor.Foundation

// Renames an artist; the caller seeds the edited name with the current one.
NameSheet {
    objectName: "editArtistSheet"
    required property string originalName
    required property TextBinding editedName
    binding: editedName
    height: 250
    title: "Rename Artist"
    currentLine: "Current name: " + originalName
    placeholder: "New Artist Name"
    note: "All tracks by this artist will be updated and files will be moved."
    confirmText: "Rename"
    canConfirm: NameSheetRules.canRename(typed, originalName)
}

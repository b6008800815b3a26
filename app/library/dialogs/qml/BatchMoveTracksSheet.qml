import QtQuick
import Velkor.Library.Dialogs

// Moves every ticked track to one artist and album.
MoveSheetBase {
    objectName: "batchMoveTracksSheet"
    required property int trackCount
    height: 450
    title: "Move " + trackCount + " Track(s)"
    confirmText: "Move " + trackCount + " Track(s)"
    subtitle: "All selected tracks will be moved to the same artist and album."
}

import QtQuick
import Velkor.Library.Dialogs

// Moves one track: its title and where it is filed now above the rows.
MoveSheetBase {
    id: single
    objectName: "moveTrackSheet"
    // The track's shown fields {title, artist, album}; an artist or album
    // left out (or null) is none, an empty text is a name.
    required property var track
    title: "Move Track"
    confirmText: "Move Track"
    showsTrack: true
    trackLine: "Track: " + p.trackTitle
    currentLocation: p.currentLocationText
    onTrackChanged: p.setTrackFields(single.track)
    Component.onCompleted: p.setTrackFields(single.track)
}

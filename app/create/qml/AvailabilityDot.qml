import QtQuick
import Velkor.Theme

// The 8-point dot of a model row: green when available, gray when not,
// yellow at 70 % while not yet known.
Rectangle {
    required property string availability
    implicitWidth: 8
    implicitHeight: 8
    radius: 4
    color: availability === "available" ? Theme.systemGreen
         : (availability === "unavailable" ? Theme.systemGray
            : Qt.rgba(Theme.systemYellow.r, Theme.systemYellow.g, Theme.systemYellow.b, 0.7))
}

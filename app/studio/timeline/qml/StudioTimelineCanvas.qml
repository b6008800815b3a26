import QtQuick
import Velkor.Theme

// The arrangement canvas, until it is built.
Rectangle {
    id: pane
    required property var model
    color: StudioTokens.bg
    clip: true

    Text {
        anchors.centerIn: parent
        text: "The arrangement timeline is not built yet."
        font.pixelSize: 12
        color: StudioTokens.dim
    }
}

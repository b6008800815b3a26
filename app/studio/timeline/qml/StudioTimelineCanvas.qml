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
        width: parent.width - 16
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "The arrangement timeline is not built yet."
        font.pixelSize: 12
        color: StudioTokens.dim
    }
}

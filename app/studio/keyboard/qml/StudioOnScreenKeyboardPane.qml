import QtQuick
import Velkor.Theme

// The on-screen keyboard pane, exactly its height tall, until the keyboard is built.
Rectangle {
    id: pane
    required property var controller
    required property var model
    required property real paneHeight
    implicitHeight: paneHeight
    color: StudioTokens.panel
    clip: true

    Text {
        anchors.centerIn: parent
        width: parent.width - 16
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "The playable keyboard is not built yet."
        font.pixelSize: 12
        color: StudioTokens.dim
    }
}

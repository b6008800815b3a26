import QtQuick
import Velkor.Theme

// The piano-roll pane, exactly its height tall, until the note editor is built.
Rectangle {
    id: pane
    required property var controller
    required property var frameStats
    required property real paneHeight
    implicitHeight: paneHeight
    color: StudioTokens.panel
    clip: true

    Text {
        anchors.centerIn: parent
        width: parent.width - 16
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "The piano roll is not built yet."
        font.pixelSize: 12
        color: StudioTokens.dim
    }
}

import QtQuick
import Velkor.Theme

// The record bar under the toolbar, until it is built.
Rectangle {
    id: pane
    required property var model
    implicitHeight: 30
    color: StudioTokens.panel
    clip: true

    Text {
        anchors.centerIn: parent
        width: parent.width - 16
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "The record bar is not built yet."
        font.pixelSize: 12
        color: StudioTokens.dim
    }
}

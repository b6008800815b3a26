import QtQuick
import Velkor.Theme

// A pane whose subsystem is not built yet: one dim line.
Rectangle {
    property string text
    color: StudioTokens.panel
    clip: true
    Text {
        anchors.centerIn: parent
        width: parent.width - 16
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: parent.text
        font.pixelSize: 12
        color: StudioTokens.dim
    }
}

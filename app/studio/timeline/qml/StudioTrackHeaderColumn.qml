import QtQuick
import Velkor.Theme

// The track headers beside the arrangement, until they are built.
Rectangle {
    id: pane
    required property var model
    implicitWidth: 200
    color: StudioTokens.panel
    clip: true

    Text {
        anchors.centerIn: parent
        width: parent.width - 16
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "The track headers are not built yet."
        font.pixelSize: 12
        color: StudioTokens.dim
    }
}

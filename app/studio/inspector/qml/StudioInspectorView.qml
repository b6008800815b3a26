import QtQuick
import Velkor.Theme

// The inspector on the right, exactly its width wide, until it is built.
Rectangle {
    id: pane
    required property var model
    required property real paneWidth
    implicitWidth: paneWidth
    color: StudioTokens.panel
    clip: true

    Text {
        anchors.centerIn: parent
        width: parent.width - 16
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "The inspector is not built yet."
        font.pixelSize: 12
        color: StudioTokens.dim
    }
}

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
        text: "The record bar is not built yet."
        font.pixelSize: 12
        color: StudioTokens.dim
    }
}

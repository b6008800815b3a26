import QtQuick
import Velkor.Theme

// The assistant dock: its panel `panelWidth` wide while open, a narrow
// closed form otherwise; the open/close button writes "studio.copilotOpen"
// (through `setOpen`, which the root presenter persists).
Rectangle {
    id: dock
    required property var studio
    required property real panelWidth
    required property bool open
    signal setOpen(bool open)

    implicitWidth: open ? panelWidth : 28
    color: StudioTokens.panel

    Text {
        visible: dock.open
        anchors.centerIn: parent
        width: parent.width - 24
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "The assistant is not built yet."
        font.pixelSize: 12
        color: StudioTokens.dim
    }
    Text {
        objectName: "copilotToggle"
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.right: parent.right
        anchors.rightMargin: 8
        text: dock.open ? "\u00BB" : "\u00AB"
        font.pixelSize: 14
        color: StudioTokens.text
        Accessible.role: Accessible.Button
        Accessible.name: dock.open ? "Close the assistant" : "Open the assistant"
        Accessible.onPressAction: dock.setOpen(!dock.open)
        TapHandler { onTapped: dock.setOpen(!dock.open) }
    }
}

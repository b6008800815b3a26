import QtQuick
import QtQuick.Controls
import Velkor.Theme

// A borderless caption button with its symbol, for a message's actions.
ToolButton {
    id: button
    required property string label
    required property string symbol
    property color tone: palette.text
    flat: true
    text: label
    Accessible.name: label
    contentItem: Row {
        spacing: 4
        StudioIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: Theme.captionPixelSize + 2
            height: width
            size: width
            symbol: button.symbol
            color: button.tone
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            font.pixelSize: Theme.captionPixelSize
            color: button.tone
        }
    }
}

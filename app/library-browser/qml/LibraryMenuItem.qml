import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// A menu entry of the browser's rows: its symbol in a column every entry
// keeps (so the texts line up), and red text and symbol when it destroys.
MenuItem {
    id: entry
    property string symbol: ""
    property bool destructive: false
    readonly property color tint: entry.destructive ? Theme.systemRed : entry.palette.windowText

    contentItem: RowLayout {
        spacing: 8
        Item {
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
            StudioIcon {
                anchors.fill: parent
                visible: entry.symbol !== ""
                symbol: entry.symbol
                size: 14
                color: entry.tint
            }
        }
        Label {
            objectName: "entryText"
            Layout.fillWidth: true
            text: entry.text
            font: entry.font
            color: entry.tint
            elide: Text.ElideRight
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// A job that waits: its grey badge, title, length and tempo, and, only while
// the pointer is over the row, the remove button.
Rectangle {
    id: row
    required property string jobId
    required property string displayLabel
    required property string title
    required property string lengthText
    required property color badgeColor
    required property color removeTint
    signal remove()
    // The row's own view state; it lives and goes with the row.
    property bool isHovered: false

    objectName: "pendingRow-" + row.displayLabel
    implicitHeight: layout.implicitHeight + 8
    radius: 6
    clip: true
    color: row.isHovered ? Qt.rgba(0.5, 0.5, 0.5, 0.08) : "transparent"

    HoverHandler {
        onHoveredChanged: row.isHovered = hovered
    }

    RowLayout {
        id: layout
        x: 8
        y: 4
        width: row.width - 16
        spacing: 8
        StudioIcon {
            symbol: "line.3.horizontal"
            size: 11
            color: StudioTokens.dim
            Layout.preferredWidth: 11
            Layout.preferredHeight: 11
        }
        VariantBadge { letter: row.displayLabel; color: row.badgeColor }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: row.title
            color: StudioTokens.text
            font.pixelSize: 10
        }
        Text {
            objectName: "lengthText"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: row.lengthText
            color: StudioTokens.dim
            font.pixelSize: 9
        }
        Item { Layout.fillWidth: true; implicitHeight: 22 }
        ToolButton {
            objectName: "removeButton"
            visible: row.isHovered
            flat: true
            implicitWidth: 20
            implicitHeight: 20
            Accessible.name: qsTr("Remove from queue")
            Accessible.description: row.title
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: qsTr("Remove from queue")
            onClicked: row.remove()
            contentItem: Item {
                StudioIcon {
                    anchors.centerIn: parent
                    symbol: "xmark.circle"
                    size: 12
                    width: 12
                    height: 12
                    color: Qt.rgba(row.removeTint.r, row.removeTint.g, row.removeTint.b, 0.7)
                }
            }
            background: Item {}
        }
    }
}

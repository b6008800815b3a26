import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// The job generating now: its blue badge, title and progress message, the
// percentage and bar while it generates, and the cancel button (the panel
// stops the whole queue on it).
Rectangle {
    id: card
    objectName: "activeJobCard"
    required property string label
    required property string title
    required property string message
    required property bool generating
    required property real progress
    required property string percent
    required property color tint
    required property color cancelTint
    signal cancel()

    implicitHeight: column.implicitHeight + 24
    radius: 10
    color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.06)
    border.width: 1
    border.color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.2)

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: card.width - 24
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            VariantBadge { letter: card.label; color: card.tint }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "activeTitle"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    text: card.title
                    color: StudioTokens.text
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "activeMessage"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    visible: card.message !== ""
                    text: card.message
                    color: StudioTokens.dim
                    font.pixelSize: 10
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
            Text {
                objectName: "activePercent"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: card.generating
                text: card.percent
                color: card.tint
                font.pixelSize: 16
                font.weight: Font.DemiBold
            }
            ToolButton {
                id: cancelButton
                objectName: "activeCancelButton"
                flat: true
                implicitWidth: 24
                implicitHeight: 24
                Accessible.name: qsTr("Cancel generation")
                ToolTip.visible: hovered
                ToolTip.delay: 500
                ToolTip.text: qsTr("Cancel generation")
                onClicked: card.cancel()
                contentItem: Item {
                    StudioIcon {
                        anchors.centerIn: parent
                        symbol: "xmark.circle.fill"
                        size: 16
                        width: 16
                        height: 16
                        color: Qt.rgba(card.cancelTint.r, card.cancelTint.g, card.cancelTint.b, 0.7)
                    }
                }
                background: Item {}
            }
        }
        Rectangle {
            objectName: "activeProgressBar"
            Accessible.role: Accessible.ProgressBar
            Accessible.name: card.percent
            readonly property real value: card.progress
            visible: card.generating
            Layout.fillWidth: true
            implicitHeight: 4
            radius: 2
            color: Qt.rgba(0.5, 0.5, 0.5, 0.25)
            Rectangle {
                objectName: "activeProgressFill"
                width: parent.width * parent.value
                height: parent.height
                radius: 2
                color: card.tint
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import Velkor.Theme

// One tool call: tier bar, head line (tool, tier badge, status, scope, time),
// arguments, result and the undo control; the whole row reveals when the
// call has a start. Every face comes from the presenter.
Rectangle {
    id: row
    required property string entryId
    required property string tool
    required property string tint
    required property string tierBadge
    required property string status
    required property var argsLine
    required property var resultLine
    required property string resultColor
    required property bool showsScope
    required property string undo
    required property var time
    signal revealRequested(string entryId)
    signal undoRequested(string entryId)

    readonly property color tintColor: StudioTokens[tint] ?? StudioTokens.dim
    implicitHeight: column.implicitHeight + 10
    radius: 7
    color: Qt.rgba(StudioTokens.bg.r, StudioTokens.bg.g, StudioTokens.bg.b, 0.55)
    border.width: 1
    border.color: StudioTokens.stroke

    TapHandler {
        enabled: row.showsScope
        onTapped: row.revealRequested(row.entryId)
    }
    Rectangle {
        x: 7
        y: 5
        width: 2
        height: column.implicitHeight
        radius: 1
        color: row.tintColor
    }
    Column {
        id: column
        x: 16
        y: 5
        width: row.width - 23
        spacing: 2
        Row {
            width: parent.width
            spacing: 5
            StudioIcon { symbol: "wrench.and.screwdriver.fill"; size: 8; width: 8; height: 8; color: row.tintColor; anchors.verticalCenter: parent.verticalCenter }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                objectName: "toolName"
                text: row.tool
                font.pixelSize: 10
                font.bold: true
                font.family: "monospace"
                color: StudioTokens.text
                anchors.verticalCenter: parent.verticalCenter
            }
            Rectangle {
                objectName: "tierBadge"
                anchors.verticalCenter: parent.verticalCenter
                width: badge.implicitWidth + 8
                height: badge.implicitHeight + 2
                radius: height / 2
                color: Qt.rgba(row.tintColor.r, row.tintColor.g, row.tintColor.b, 0.18)
                Text { id: badge; anchors.centerIn: parent; text: row.tierBadge; font.pixelSize: 7; font.weight: Font.Black; color: row.tintColor }
            }
            Item {
                width: 10
                height: 10
                anchors.verticalCenter: parent.verticalCenter
                BusyIndicator { objectName: "runningIndicator"; visible: row.status === "running"; running: visible; anchors.centerIn: parent; width: 10; height: 10 }
                StudioIcon {
                    objectName: "statusMark"
                    visible: row.status !== "running"
                    anchors.centerIn: parent
                    symbol: row.status === "ok" ? "checkmark" : "xmark"
                    size: 8; width: 8; height: 8
                    color: row.status === "ok" ? StudioTokens.good : StudioTokens.warn
                }
            }
            StudioIcon {
                objectName: "scope"
                visible: row.showsScope
                symbol: "scope"; size: 8; width: 8; height: 8
                color: StudioTokens.dim
                anchors.verticalCenter: parent.verticalCenter
                HoverHandler { id: scopeHover }
                ToolTip.visible: scopeHover.hovered
                ToolTip.text: "Reveal on the timeline"
            }
        }
        TextEdit {
            objectName: "argsLine"
            visible: row.argsLine !== undefined && row.argsLine !== null
            width: parent.width
            text: visible ? row.argsLine : ""
            readOnly: true; selectByMouse: true
            wrapMode: TextEdit.Wrap
            height: visible ? Math.min(implicitHeight, 2 * 13) : 0
            clip: true
            font.pixelSize: 9; font.family: "monospace"
            color: StudioTokens.dim
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        TextEdit {
            objectName: "resultLine"
            visible: row.resultLine !== undefined && row.resultLine !== null
            width: parent.width
            text: visible ? row.resultLine : ""
            readOnly: true; selectByMouse: true
            wrapMode: TextEdit.Wrap
            height: visible ? Math.min(implicitHeight, 3 * 13) : 0
            clip: true
            font.pixelSize: 9; font.family: "monospace"
            color: row.resultColor === "dim" ? StudioTokens.dim : StudioTokens.warn
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        AbstractButton {
            objectName: "undoButton"
            visible: row.undo !== "none"
            enabled: row.undo === "offered"
            topPadding: 1
            onClicked: row.undoRequested(row.entryId)
            contentItem: Row {
                spacing: 3
                StudioIcon {
                    symbol: row.undo === "done" ? "checkmark" : "arrow.uturn.backward"
                    size: 8; width: 8; height: 8
                    color: row.undo === "done" ? StudioTokens.dim : StudioTokens.cyan
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: row.undo === "done" ? "Undone" : "Undo"
                    font.pixelSize: 8; font.bold: true
                    color: row.undo === "done" ? StudioTokens.dim : StudioTokens.cyan
                }
            }
        }
    }
    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        objectName: "time"
        visible: row.time !== undefined && row.time !== null
        text: visible ? row.time : ""
        anchors.right: parent.right
        anchors.rightMargin: 7
        y: 5
        font.pixelSize: 8; font.family: "monospace"
        color: StudioTokens.dim
    }
}

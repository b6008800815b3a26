import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Studio.Copilot

// The "MCP / API" pane of the Settings window: the local MCP server's state
// and health, its switch and port, the access token and the connection line.
// Every decision is the MCP control's; the pane only lays out and binds.
ScrollView {
    id: pane
    clip: true
    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn

    StudioMCPSettingsController { id: c }
    // Buttons keep the platform's light face: their own drawings use its dark ink.
    readonly property color buttonInk: "#1F1F2A"
    readonly property color buttonInkOff: "#9A9AAA"

    // Shown: the field takes the active port and the 3 s probe loop runs;
    // hidden: the token is masked again and the loop ends.
    function follow() {
        if (visible) c.appeared()
        else c.disappeared()
    }
    onVisibleChanged: follow()
    Component.onCompleted: if (visible) c.appeared()
    Component.onDestruction: c.disappeared()

    component SectionTitle: Row {
        id: st
        required property string title
        required property string symbol
        spacing: 6
        StudioIcon { symbol: st.symbol; size: 13; width: 13; height: 13; color: StudioTokens.text; anchors.verticalCenter: parent.verticalCenter }
        Text { text: st.title; font.pixelSize: 13; font.weight: Font.DemiBold; color: StudioTokens.text }
    }
    component Caption: Text {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: StudioTokens.dim
    }
    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: StudioTokens.stroke
    }
    component IconButton: Button {
        id: ib
        required property string symbol
        property string tip: ""
        implicitWidth: 30
        implicitHeight: 28
        ToolTip.visible: hovered && tip.length > 0
        ToolTip.text: tip
        contentItem: Item {
            StudioIcon { anchors.centerIn: parent; symbol: ib.symbol; size: 13; width: 13; height: 13; color: ib.enabled ? "#1F1F2A" : "#9A9AAA" }
        }
    }

    ColumnLayout {
        id: content
        x: 24
        y: 24
        width: Math.min(680, pane.availableWidth - 48)
        spacing: 20

        // Header.
        RowLayout {
            spacing: 12
            StudioIcon { symbol: "point.3.connected.trianglepath.dotted"; size: 28; width: 28; height: 28; color: StudioTokens.cyan }
            ColumnLayout {
                spacing: 2
                Text { text: "MCP / API"; font.pixelSize: 17; font.weight: Font.DemiBold; color: StudioTokens.text }
                Caption { objectName: "mcpHeaderLine"; text: c.headerLine; font.pixelSize: 12 }
            }
        }
        Divider {}

        // Status.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            SectionTitle { title: "Status"; symbol: "dot.radiowaves.left.and.right" }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Rectangle { objectName: "mcpStatusDot"; width: 10; height: 10; radius: 5; color: c.statusColor }
                Text { objectName: "mcpHeadline"; text: c.statusHeadline; font.pixelSize: 13; font.weight: Font.Medium; color: StudioTokens.text }
                BusyIndicator { visible: c.busy; running: c.busy; implicitWidth: 16; implicitHeight: 16 }
                Item { Layout.fillWidth: true }
                Button {
                    id: checkNow
                    objectName: "mcpCheckNow"
                    text: "Check now"
                    onClicked: c.checkNow()
                    contentItem: Row {
                        spacing: 4
                        StudioIcon { symbol: "arrow.clockwise"; size: 11; width: 11; height: 11; color: pane.buttonInk; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: checkNow.text; font.pixelSize: 12; color: pane.buttonInk; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
            Caption { objectName: "mcpDetail"; visible: c.statusDetail.length > 0; text: c.statusDetail }
            RowLayout {
                spacing: 6
                StudioIcon { symbol: c.healthSymbol; size: 12; width: 12; height: 12; color: c.healthColor }
                Caption { objectName: "mcpHealth"; text: c.healthText }
            }
            Text {
                objectName: "mcpNote"
                visible: c.note.length > 0
                text: c.note
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: StudioTokens.warn
            }
        }
        Divider {}

        // Server.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 12
            SectionTitle { title: "Server"; symbol: "power" }
            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Text { text: "Enable the MCP server"; font.pixelSize: 13; color: StudioTokens.text }
                    Caption { text: "Off by default. Binds 127.0.0.1 only and refuses to start without a token." }
                }
                Switch {
                    objectName: "mcpSwitch"
                    checked: c.enabledSetting
                    enabled: !c.busy
                    onToggled: c.toggleSwitch(checked)
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text { text: "Port"; Layout.preferredWidth: 44; font.pixelSize: 13; color: StudioTokens.text }
                TextField {
                    objectName: "mcpPortField"
                    Layout.preferredWidth: 90
                    placeholderText: "8478"
                    text: c.portText
                    enabled: !c.busy
                    onTextEdited: c.portText = text
                }
                Button {
                    objectName: "mcpApply"
                    text: "Apply"
                    enabled: !c.busy && c.portChanged
                    onClicked: c.applyPort()
                }
                Caption { text: "Default 8478, not 8471: that port belongs to another application, so both can serve at once." }
            }
        }
        Divider {}

        // Token.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 12
            SectionTitle { title: "Personal access token"; symbol: "key.fill" }
            Caption { text: "Stored in your login keyring, never on disk in the clear and never written to the log. Every request except /health must send it as a bearer token." }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: tokenText.implicitHeight + 12
                    radius: 6
                    color: Qt.rgba(0.56, 0.56, 0.66, 0.10)
                    TextEdit {
                        id: tokenText
                        objectName: "mcpToken"
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        anchors.topMargin: 6
                        anchors.bottomMargin: 6
                        readOnly: true
                        selectByMouse: true
                        text: c.tokenText
                        font.family: "monospace"
                        font.pixelSize: 13
                        color: StudioTokens.text
                        clip: true
                    }
                }
                IconButton {
                    objectName: "mcpReveal"
                    symbol: c.revealToken ? "eye.slash" : "eye"
                    tip: c.revealToken ? "Hide the token" : "Reveal the token"
                    enabled: c.hasToken
                    onClicked: c.revealToken = !c.revealToken
                }
                IconButton {
                    objectName: "mcpCopyToken"
                    symbol: "doc.on.doc"
                    tip: "Copy the token"
                    enabled: c.hasToken
                    onClicked: c.copyToken()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Button {
                    objectName: "mcpTokenAction"
                    text: c.hasToken ? "Rotate token\u2026" : "Generate token"
                    enabled: !c.busy
                    onClicked: c.hasToken ? c.requestRotate() : c.generate()
                }
                Row {
                    visible: c.copiedLabel.length > 0
                    spacing: 4
                    StudioIcon { symbol: "checkmark.circle.fill"; size: 11; width: 11; height: 11; color: StudioTokens.good; anchors.verticalCenter: parent.verticalCenter }
                    Text { objectName: "mcpCopied"; text: c.copiedLabel; font.pixelSize: 11; color: StudioTokens.good }
                }
                Item { Layout.fillWidth: true }
            }
        }
        Divider {}

        // Connection line.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            SectionTitle { title: "Connect an agent"; symbol: "terminal" }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: lineText.implicitHeight + 20
                radius: 6
                color: Qt.rgba(0.56, 0.56, 0.66, 0.10)
                TextEdit {
                    id: lineText
                    objectName: "mcpConnectionLine"
                    x: 10
                    y: 10
                    width: parent.width - 20
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    text: c.connectionLine
                    font.family: "monospace"
                    font.pixelSize: 11
                    color: StudioTokens.text
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Button {
                    objectName: "mcpCopyLine"
                    text: "Copy connection line"
                    enabled: c.hasToken
                    onClicked: c.copyConnectionLine()
                }
                Caption { text: "Paste it into a terminal \u2014 it registers this running Studio with Claude Code." }
            }
        }
        Divider {}

        // Without the interface.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: help.implicitHeight + 24
            radius: 8
            color: Qt.rgba(0.04, 0.52, 1.0, 0.08)
            ColumnLayout {
                id: help
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 6
                SectionTitle { title: "Without the UI"; symbol: "chevron.left.forwardslash.chevron.right" }
                Caption { objectName: "mcpHelp"; textFormat: Text.MarkdownText; text: c.helpCaption }
                Caption { objectName: "mcpReference"; textFormat: Text.MarkdownText; text: c.referenceCaption }
            }
        }
    }

    // The rotate confirmation: "Rotate" (destructive) or "Cancel"; either closes it.
    Dialog {
        id: rotateAlert
        objectName: "mcpRotateAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 420
        modal: true
        title: "Rotate the access token?"
        visible: c.showRotateConfirm
        closePolicy: Popup.NoAutoClose
        background: Rectangle {
            radius: 12
            color: StudioTokens.panel
            border.width: 1
            border.color: StudioTokens.stroke
        }
        header: Text {
            topPadding: 18
            leftPadding: 20
            rightPadding: 20
            text: rotateAlert.title
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: StudioTokens.text
            wrapMode: Text.Wrap
        }
        contentItem: Text {
            text: "Every agent already configured with the current token stops working until you give it the new connection line."
            font.pixelSize: 12
            color: StudioTokens.dim
            wrapMode: Text.Wrap
        }
        footer: Item {
            implicitHeight: rotateButtons.implicitHeight + 28
            Row {
                id: rotateButtons
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Button { objectName: "mcpRotateCancel"; text: "Cancel"; onClicked: c.answerRotate(false) }
                Button {
                    id: rotateButton
                    objectName: "mcpRotateConfirm"
                    text: "Rotate"
                    onClicked: c.answerRotate(true)
                    contentItem: Text { text: rotateButton.text; color: "#F2555A"; font.pixelSize: 13; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                }
            }
        }
    }
}

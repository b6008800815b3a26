import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Copilot

// The remote agent service's block: base URL, key with Save, Remove and
// Refresh, and the agents the key gives access to (for information only).
Rectangle {
    id: section
    property alias controller: ctl
    implicitHeight: column.implicitHeight + 24
    radius: 8
    color: Qt.rgba(0.5, 0.5, 0.5, 0.08)

    TarvixSettingsSectionController { id: ctl }
    readonly property var status: ctl.status

    Column {
        id: column
        x: 12; y: 12
        width: section.width - 24
        spacing: 10
        Row {
            spacing: 5
            StudioIcon { symbol: "cloud"; size: 13; width: 13; height: 13; color: StudioTokens.text }
            Text { text: "Orbanth Tarvix agents (preview)"; font.pixelSize: 13; font.weight: Font.DemiBold; color: StudioTokens.text }
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: StudioTokens.dim
            text: "Tarvix hosts durable, off-laptop agents. Once a Tarvix key is provisioned, they appear here. Tarvix uses its own key (not your gateway sign-in). Pick one in the Copilot dock to route Vantorel's turns to it; a Tarvix agent runs its own tools server-side, so it chats but does not drive this app's timeline."
        }
        Column {
            spacing: 3
            width: parent.width
            Text { text: "Tarvix base URL"; font.pixelSize: 10; font.weight: Font.DemiBold; color: StudioTokens.dim }
            TextField {
                objectName: "tarvixBaseField"
                width: parent.width
                placeholderText: ctl.basePrompt
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                text: ctl.base
                onTextEdited: ctl.base = text
                onAccepted: ctl.commitBase()
            }
        }
        Column {
            spacing: 3
            width: parent.width
            Text { text: "Tarvix key"; font.pixelSize: 10; font.weight: Font.DemiBold; color: StudioTokens.dim }
            PasswordField {
                objectName: "tarvixKeyField"
                accessibleName: "Tarvix key"
                width: parent.width
                placeholderText: ctl.keyPrompt
                text: ctl.apiKey
                onTextEdited: ctl.apiKey = text
            }
            Row {
                spacing: 10
                Button { objectName: "tarvixSaveKey"; text: "Save key"; font.pixelSize: 11; onClicked: ctl.saveKey() }
                Button { objectName: "tarvixRemoveKey"; text: "Remove key"; font.pixelSize: 11; visible: ctl.keyPresent; palette.buttonText: "#FF453A"; onClicked: ctl.removeKey() }
                Button { objectName: "tarvixRefresh"; text: "Refresh agents"; font.pixelSize: 11; enabled: ctl.keyPresent; onClicked: ctl.refreshAgents() }
            }
        }
        Row {
            visible: section.status.kind === "loading" || section.status.kind === "saving"
            spacing: 6
            BusyIndicator { running: parent.visible; width: 14; height: 14 }
            Text { text: section.status.text; font.pixelSize: 11; color: StudioTokens.text }
        }
        Text {
            objectName: "tarvixStatus"
            visible: section.status.kind === "notConfigured" || section.status.kind === "error"
            width: parent.width
            wrapMode: Text.Wrap
            text: section.status.text
            font.pixelSize: 11
            color: section.status.kind === "error" ? StudioTokens.warn : StudioTokens.dim
        }
        Column {
            visible: section.status.kind === "agents"
            spacing: 4
            Text { text: section.status.text; font.pixelSize: 11; color: StudioTokens.dim }
            Repeater {
                model: section.status.agents
                delegate: Row {
                    required property var modelData
                    spacing: 6
                    StudioIcon { symbol: "cpu"; size: 10; width: 10; height: 10; color: StudioTokens.dim; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: parent.modelData.name; font.pixelSize: 11; color: StudioTokens.text }
                    Text { visible: !!parent.modelData.line; text: parent.modelData.line ?? ""; elide: Text.ElideRight; font.pixelSize: 10; color: StudioTokens.dim }
                }
            }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Copilot
import Velkor.Assistant.View

// The endpoint form: endpoint, model and key, Save, Test connection and
// Remove stored key, and the last test's result. Each form keeps its own
// state; all of them edit the same stored settings.
Column {
    id: form
    spacing: 14
    property alias controller: ctl
    // Return presses Save while the form's window has the focus in it.
    function submit() { ctl.commit() }

    VantorelConfigFormController { id: ctl }
    readonly property var outcome: ctl.outcome

    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        width: form.width
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: StudioTokens.dim
        text: "Point Vantorel at any OpenAI-compatible endpoint: your Orbanth Commander gateway (the direct address, not the proxy host in front of it, so long runs are not cut off at 120 seconds), llama.cpp, Ollama, LM Studio, or a cloud key. The key is stored in the keyring and sent only as the request's authorization, never to the model."
    }
    Column {
        spacing: 3
        width: form.width
        Text { text: "Endpoint"; font.pixelSize: 10; font.weight: Font.DemiBold; color: StudioTokens.dim }
        TextField {
            objectName: "endpointField"
            width: parent.width
            placeholderText: "http://192.168.1.20:4000/v1"
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            text: ctl.endpoint
            onTextEdited: ctl.endpoint = text
            onAccepted: form.submit()
        }
    }
    Column {
        spacing: 3
        width: form.width
        Text { text: "Model"; font.pixelSize: 10; font.weight: Font.DemiBold; color: StudioTokens.dim }
        TextField {
            objectName: "modelField"
            width: parent.width
            placeholderText: "local/qwen3.6-35b-a3b"
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            text: ctl.model
            onTextEdited: ctl.model = text
            onAccepted: form.submit()
        }
    }
    Column {
        spacing: 3
        width: form.width
        Text { text: "API key"; font.pixelSize: 10; font.weight: Font.DemiBold; color: StudioTokens.dim }
        PasswordField {
            objectName: "keyField"
            accessibleName: "API key"
            width: parent.width
            placeholderText: ctl.keyPrompt
            text: ctl.apiKey
            onTextEdited: ctl.apiKey = text
            onAccepted: form.submit()
        }
        AbstractButton {
            objectName: "removeKeyButton"
            visible: ctl.keyPresent
            onClicked: ctl.removeKey()
            contentItem: Text { text: "Remove stored key"; font.pixelSize: 10; color: "#FF453A" }
        }
    }
    Row {
        spacing: 10
        Button { objectName: "saveButton"; text: "Save"; highlighted: true; onClicked: ctl.commit() }
        KeySavingMark {
            objectName: "savingMark"
            visible: ctl.saving
            anchors.verticalCenter: parent.verticalCenter
        }
        Button { objectName: "testButton"; text: "Test connection"; enabled: !ctl.probing; onClicked: ctl.runProbe() }
        Row {
            objectName: "savedMark"
            spacing: 3
            anchors.verticalCenter: parent.verticalCenter
            opacity: ctl.savedFlash ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
            StudioIcon { symbol: "checkmark.circle.fill"; size: 10; width: 10; height: 10; color: StudioTokens.good; anchors.verticalCenter: parent.verticalCenter }
            Text { text: "Saved"; font.pixelSize: 10; font.weight: Font.DemiBold; color: StudioTokens.good }
        }
    }
    VantorelProbeResultView {
        width: form.width
        probing: ctl.probing
        outcome: form.outcome
    }
}

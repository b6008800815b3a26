import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Studio.Copilot
import Velkor.Assistant.View
import Velkor.SetupWizard

// Step 4: the Studio copilot's endpoint, model and optional key. The two
// fields are stored as typed; the presenter trims them, and stores the key,
// on Test and on leaving forward, showing it is saving until the keyring
// answers.
ColumnLayout {
    id: step
    objectName: "assistantStep"
    spacing: 20

    required property SetupWizardPresenter presenter

    component Label: Text {
        font.pixelSize: Theme.captionPixelSize
        font.weight: Font.DemiBold
        color: StudioTokens.dim
        Accessible.ignored: true
    }

    RowLayout {
        spacing: 10
        StudioIcon {
            symbol: "bolt.fill"
            color: Theme.systemBlue
            size: 28
            implicitWidth: 28
            implicitHeight: 28
        }
        Text {
            text: qsTr("Connect the Studio Copilot")
            font.pixelSize: Theme.title2PixelSize
            font.bold: true
            color: StudioTokens.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
    Text {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        text: qsTr("This endpoint powers Vantorel inside the Studio tab (the DAW copilot dock). Point it at an OpenAI-compatible endpoint now, or skip this and set it up later from the copilot dock gear. Chat-tab conversations use the AI model from the previous step.")
        color: StudioTokens.dim
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Rectangle {
        objectName: "assistantBox"
        Layout.fillWidth: true
        implicitHeight: box.implicitHeight + 24
        radius: Theme.radiusMedium
        color: StudioTokens.panel
        border.color: StudioTokens.stroke
        ColumnLayout {
            id: box
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.captionPixelSize
                color: StudioTokens.dim
                text: qsTr("Point Vantorel at any OpenAI-compatible endpoint. For the Orbanth Commander gateway, use its direct address, not the proxy host in front of it, so long runs are not cut off at 120 seconds. The key is stored in the keyring and is never sent to the model, only as the request's authorization.")
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Label { text: qsTr("Endpoint") }
            TextField {
                objectName: "wizardEndpointField"
                Layout.fillWidth: true
                Accessible.name: qsTr("Endpoint")
                placeholderText: "http://127.0.0.1:4000/v1"
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                text: step.presenter.vantorelEndpoint
                onTextEdited: step.presenter.vantorelEndpoint = text
            }
            Label { text: qsTr("Model") }
            TextField {
                objectName: "wizardModelField"
                Layout.fillWidth: true
                Accessible.name: qsTr("Model")
                placeholderText: "qwen3.6-35b"
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                text: step.presenter.vantorelModel
                onTextEdited: step.presenter.vantorelModel = text
            }
            Label { text: qsTr("API Key (Optional)") }
            PasswordField {
                objectName: "wizardKeyField"
                Layout.fillWidth: true
                accessibleName: qsTr("API Key (Optional)")
                placeholderText: step.presenter.vantorelKeyPlaceholder
                text: step.presenter.vantorelAPIKey
                onTextEdited: step.presenter.vantorelAPIKey = text
            }
            AbstractButton {
                objectName: "wizardRemoveKey"
                visible: step.presenter.vantorelKeyPresent
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Remove stored key")
                onClicked: step.presenter.removeVantorelKey()
                contentItem: Text {
                    text: qsTr("Remove stored key")
                    font.pixelSize: Theme.captionPixelSize
                    color: Theme.systemRed
                }
            }
            Text {
                objectName: "wizardKeyError"
                visible: text.length > 0
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: step.presenter.vantorelKeyError
                font.pixelSize: Theme.captionPixelSize
                color: Theme.systemRed
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            RowLayout {
                spacing: 10
                Button {
                    objectName: "wizardTestConnection"
                    text: qsTr("Test connection")
                    Accessible.name: text
                    enabled: !step.presenter.vantorelProbing
                    onClicked: step.presenter.testVantorel()
                }
                KeySavingMark {
                    objectName: "wizardSavingMark"
                    visible: step.presenter.vantorelSaving
                }
            }
            VantorelProbeResultView {
                objectName: "wizardProbeResult"
                Layout.fillWidth: true
                probing: step.presenter.vantorelProbing
                outcome: step.presenter.vantorelOutcome
            }
        }
    }
    RowLayout {
        spacing: 6
        StudioIcon {
            symbol: "info.circle"
            color: StudioTokens.dim
            size: 12
            implicitWidth: 12
            implicitHeight: 12
        }
        Text {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("Optional. You can connect Vantorel later from the copilot dock gear.")
            font.pixelSize: Theme.captionPixelSize
            color: StudioTokens.dim
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}

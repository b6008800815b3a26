pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Shell.Core
import Velkor.Settings.Ai

// The AI settings page ("LLM & Models"): one long scrolling column of
// sections in a fixed order. Every decision and text is the presenter's; the
// page only lays out and binds.
ScrollView {
    id: page
    objectName: "llmSettingsView"
    clip: true
    contentWidth: availableWidth
    contentHeight: column.implicitHeight + 48
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn

    // The application's AI provider settings and back-end bridge.
    required property QtObject settings
    required property QtObject backend
    required property UpdateChecker updateChecker
    // The publishing site's session; none: shown as signed out.
    property QtObject publisherStore: null
    readonly property LLMSettingsPresenter presenter: p

    LLMSettingsPresenter {
        id: p
        settings: page.settings
        backend: page.backend
        publisherStore: page.publisherStore
        onShowingSaveAlertChanged: {
            if (p.showingSaveAlert && !saveAlert.visible) saveAlert.open()
            else if (!p.showingSaveAlert && saveAlert.visible) saveAlert.close()
        }
    }

    // Each showing runs the appearance steps again.
    onVisibleChanged: visible ? p.onAppear() : p.onDisappear()
    Component.onCompleted: if (visible) p.onAppear()

    readonly property color secondary: StudioTokens.dim
    readonly property color grayWash: Qt.rgba(0.5, 0.5, 0.5, 0.10)

    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: StudioTokens.stroke
    }
    component Caption: Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font.pixelSize: 11
        color: page.secondary
    }
    component Headline: Text {
        Accessible.role: Accessible.Heading
        Accessible.name: text
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: StudioTokens.text
    }
    component InfoItem: RowLayout {
        id: info
        required property string symbol
        required property string text
        property color textColor: page.secondary
        spacing: 4
        StudioIcon {
            symbol: info.symbol
            color: page.secondary
            size: 12
            implicitWidth: 12
            implicitHeight: 12
        }
        Caption {
            objectName: info.objectName + "Text"
            text: info.text
            color: info.textColor
        }
    }

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: Math.max(0, page.availableWidth - 48)
        spacing: 24

        // 1. Header.
        ColumnLayout {
            objectName: "header"
            Layout.fillWidth: true
            spacing: 6
            Text {
                Accessible.role: Accessible.Heading
                Accessible.name: text
                text: "LLM Provider Settings"
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: StudioTokens.text
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Configure AI models for Vantorel's music production assistance"
                font.pixelSize: 13
                color: page.secondary
            }
            RowLayout {
                spacing: 8
                Rectangle {
                    objectName: "backendDot"
                    implicitWidth: 8
                    implicitHeight: 8
                    radius: 4
                    color: p.backendConnected ? StudioTokens.good : StudioTokens.bad
                }
                Caption {
                    objectName: "backendStatus"
                    text: p.backendStatusText
                }
            }
        }

        // 2. System information, once the back end reported it.
        RowLayout {
            objectName: "systemInfoRow"
            visible: p.hasSystemInfo
            spacing: 16
            Layout.bottomMargin: 8
            InfoItem { objectName: "memory"; symbol: "memorychip"; text: p.memoryText }
            InfoItem {
                objectName: "disk"
                symbol: "internaldrive"
                text: p.diskText
                textColor: p.diskLow ? StudioTokens.bad : page.secondary
            }
            InfoItem { objectName: "cpu"; symbol: "cpu"; text: p.architectureText }
        }

        Divider { objectName: "divider3" }
        GenerationEngineSection {
            presenter: p.engine
            dit: p.dit
        }
        McpIntegrationCard { presenter: p.mcp }
        Divider { objectName: "divider6" }
        AceStepLanguageModelsSection { presenter: p.languageModels }
        Divider { objectName: "divider8" }
        MlxModelsSection { presenter: p.mlx }
        Divider { objectName: "divider10" }
        PrimaryModelSection { presenter: p }
        Divider { objectName: "divider12" }
        ParameterExtractionSection { presenter: p.extraction }
        Divider { objectName: "divider14" }
        FallbackModelSection { presenter: p }
        Divider { objectName: "divider16" }
        AdvancedSettingsGroup { presenter: p.advanced }
        Divider { objectName: "divider18" }

        // 19. Behavior Settings.
        ColumnLayout {
            objectName: "behaviorSettings"
            Layout.fillWidth: true
            spacing: 8
            Headline { text: "Behavior Settings" }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Switch {
                        id: autoSwitch
                        objectName: "autoGenerationSwitch"
                        text: "Allow Automatic Music Generation (Experimental)"
                        checked: p.allowAutoGeneration
                        // The store decides; the switch follows it again after a flip.
                        onToggled: {
                            p.allowAutoGeneration = checked
                            checked = Qt.binding(() => p.allowAutoGeneration)
                        }
                    }
                    Caption {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: "When enabled, Vantorel can automatically generate music during conversation. When disabled, use \"Generate from Chat\" button for full control."
                    }
                    Caption {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: "When enabled, the AI can automatically generate music during chat. Works best with Qwen 3.5 9B. May not work reliably with smaller models."
                    }
                }
                Rectangle {
                    objectName: "modeLine"
                    Layout.fillWidth: true
                    implicitHeight: modeRow.implicitHeight + 20
                    radius: 8
                    color: page.grayWash
                    RowLayout {
                        id: modeRow
                        x: 10
                        y: 10
                        width: parent.width - 20
                        spacing: 8
                        StudioIcon {
                            objectName: "modeSymbol"
                            symbol: p.modeSymbol
                            color: p.allowAutoGeneration ? StudioTokens.warn : "#4DA3FF"
                            size: 13
                            implicitWidth: 13
                            implicitHeight: 13
                        }
                        Caption {
                            objectName: "modeText"
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: p.modeText
                        }
                    }
                }
            }
        }

        Divider { objectName: "divider20" }

        // 21. Page actions.
        RowLayout {
            objectName: "actionRow"
            spacing: 8
            Button {
                objectName: "saveSettings"
                text: "Save Settings"
                highlighted: true
                onClicked: p.saveSettings()
            }
            Button {
                objectName: "restartBackend"
                text: "Restart Backend"
                onClicked: p.restartBackend()
            }
            Button {
                id: testButton
                objectName: "testConnection"
                text: p.testConnectionLabel
                enabled: p.canTestConnection
                onClicked: p.testConnection()
                contentItem: RowLayout {
                    spacing: 6
                    BusyIndicator {
                        objectName: "testSpinner"
                        visible: p.testingConnection
                        running: visible
                        implicitWidth: 16
                        implicitHeight: 16
                        scale: 0.8
                    }
                    StudioIcon {
                        objectName: "testSymbol"
                        visible: !p.testingConnection
                        symbol: "antenna.radiowaves.left.and.right"
                        color: testButton.enabled ? StudioTokens.text : StudioTokens.faint
                        size: 13
                        implicitWidth: 13
                        implicitHeight: 13
                    }
                    Text {
                        text: testButton.text
                        font: testButton.font
                        color: testButton.enabled ? StudioTokens.text : StudioTokens.faint
                    }
                }
            }
        }

        // 22. The outcome of the last connection test or restart (no divider above).
        Rectangle {
            objectName: "testResultBox"
            visible: p.hasTestResult
            Layout.fillWidth: true
            Layout.topMargin: -16
            implicitHeight: resultLine.implicitHeight + 24
            radius: 8
            color: page.grayWash
            ResultStatusLine {
                id: resultLine
                objectName: "testResultLine"
                x: 12
                y: 12
                width: parent.width - 24
                text: p.testResult
                success: p.testResultIsSuccess
            }
        }

        Divider { objectName: "divider23" }
        AccountSection { presenter: p.account }
        Divider { objectName: "divider25" }
        PublishingServerSection { presenter: p.publishing }
        Divider { objectName: "divider27" }
        UpdateSettingsView {
            objectName: "updateSettings"
            updateChecker: page.updateChecker
            Layout.fillWidth: true
        }
    }

    Dialog {
        id: saveAlert
        objectName: "saveAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Settings Saved"
        width: 400
        standardButtons: Dialog.Ok
        onClosed: p.showingSaveAlert = false
        Label {
            objectName: "saveAlertMessage"
            width: saveAlert.availableWidth
            wrapMode: Text.Wrap
            text: "Your LLM settings have been saved. Click 'Restart Backend' to apply changes, then 'Test Connection' to verify."
        }
    }
}

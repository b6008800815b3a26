pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Settings.Ai

// "ACE-Step Configuration": where songs are generated. The installation's
// status with its three buttons and outcome line, the self-hosted server, the
// cloud key (saved as typed), the generation mode (saved when chosen), and
// the diffusion models last. Every decision is the presenter's.
ColumnLayout {
    id: section
    objectName: "GenerationEngineSection"
    required property GenerationEngineSectionPresenter presenter
    // The "DiT Models" card's own presenter.
    required property DiTModelsCardPresenter dit
    readonly property GenerationEngineSectionPresenter p: presenter
    Layout.fillWidth: true
    spacing: 12

    function wash(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    Text {
        Accessible.role: Accessible.Heading
        Accessible.name: text
        text: "ACE-Step Configuration"
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: StudioTokens.text
    }

    // The installation's status.
    Rectangle {
        id: statusBox
        objectName: "aceStepStatusBox"
        readonly property bool installed: section.p.aceStepInstalled
        Layout.fillWidth: true
        implicitHeight: statusRow.implicitHeight + 24
        radius: 8
        color: section.wash(installed ? Theme.systemGreen : Theme.systemOrange, 0.1)
        RowLayout {
            id: statusRow
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8
            StudioIcon {
                objectName: "aceStepStatusIcon"
                symbol: statusBox.installed ? "checkmark.circle.fill" : "xmark.circle"
                color: statusBox.installed ? Theme.systemGreen : Theme.systemOrange
                size: 16
                implicitWidth: 16
                implicitHeight: 16
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "aceStepStatusText"
                    Layout.fillWidth: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: section.p.aceStepInstalled ? "Installed" : "Not Installed"
                    font.pixelSize: Theme.bodyPixelSize
                    color: StudioTokens.text
                }
                Text {
                    objectName: "aceStepLocation"
                    visible: section.p.aceStepPath !== ""
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    elide: Text.ElideMiddle
                    text: "Location: " + section.p.aceStepPath
                    font.pixelSize: 10
                    color: StudioTokens.dim
                }
            }
        }
    }

    Flow {
        Layout.fillWidth: true
        spacing: 8
        Button {
            objectName: "testAceStep"
            text: "Test Installation"
            enabled: section.p.canTestAceStep
            onClicked: section.p.testAceStep()
        }
        Button {
            objectName: "installAceStep"
            visible: section.p.showInstallButton
            text: "Install ACE-Step"
            highlighted: true
            enabled: !section.p.installingAceStep
            onClicked: section.p.installAceStep()
        }
        Button {
            objectName: "autoDetectAceStep"
            text: "Auto-Detect"
            onClicked: section.p.autoDetectAceStep()
        }
    }

    Rectangle {
        objectName: "aceStepStatusMessageBox"
        visible: section.p.hasAceStepStatusMessage
        Layout.fillWidth: true
        implicitHeight: aceLine.implicitHeight + 16
        radius: 8
        color: section.wash(Theme.systemGray, 0.1)
        ResultStatusLine {
            id: aceLine
            objectName: "aceStepStatusMessage"
            x: 8
            y: 8
            width: parent.width - 16
            text: section.p.aceStepStatusMessage
            success: section.p.aceStepStatusIsSuccess
        }
    }

    Card {
        objectName: "remoteServerCard"
        Text {
            Accessible.role: Accessible.Heading
            Accessible.name: text
            text: "Remote Server (Optional)"
            font.pixelSize: 13
            font.weight: Font.Medium
            color: StudioTokens.text
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: "Server URL"
            font.pixelSize: 12
            color: StudioTokens.text
        }
        TextField {
            objectName: "aceStepServerURLField"
            Layout.fillWidth: true
            Accessible.name: "Server URL"
            placeholderText: "http://192.168.1.20:8000"
            font.family: section.p.fixedFontFamily
            font.pixelSize: Theme.bodyPixelSize
            text: section.p.aceStepServerURL
            onTextEdited: section.p.aceStepServerURL = text
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: "API Key (optional)"
            font.pixelSize: 12
            color: StudioTokens.text
        }
        PasswordField {
            objectName: "aceStepServerKeyField"
            Layout.fillWidth: true
            accessibleName: "API Key (optional)"
            font.family: section.p.fixedFontFamily
            font.pixelSize: Theme.bodyPixelSize
            text: section.p.aceStepServerAPIKey
            onTextEdited: section.p.aceStepServerAPIKey = text
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            StudioIcon {
                symbol: "info.circle"
                color: Theme.systemBlue
                size: 11
                implicitWidth: 11
                implicitHeight: 11
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Connect to ACE-Step running on another machine. Leave empty to use local."
                font.pixelSize: 11
                color: StudioTokens.dim
            }
        }
        Button {
            objectName: "testRemoteServer"
            enabled: section.p.canTestRemoteServer
            text: section.p.testingRemoteServer ? "Testing..." : "Test Connection"
            Accessible.name: text
            contentItem: RowLayout {
                spacing: 6
                BusyIndicator {
                    objectName: "remoteServerSpinner"
                    visible: section.p.testingRemoteServer
                    running: visible
                    padding: 0
                    implicitWidth: 13
                    implicitHeight: 13
                }
                StudioIcon {
                    visible: !section.p.testingRemoteServer
                    symbol: "network"
                    color: StudioTokens.text
                    size: 13
                    implicitWidth: 13
                    implicitHeight: 13
                }
                Text {
                    text: section.p.testingRemoteServer ? "Testing..." : "Test Connection"
                    font.pixelSize: 12
                    color: StudioTokens.text
                    opacity: section.p.canTestRemoteServer ? 1 : 0.5
                }
            }
            onClicked: section.p.testRemoteServer()
        }
        Rectangle {
            objectName: "remoteServerResultBox"
            visible: section.p.hasRemoteServerTestResult
            Layout.fillWidth: true
            implicitHeight: remoteLine.implicitHeight + 16
            radius: 6
            color: section.wash(Theme.systemGray, 0.1)
            ResultStatusLine {
                id: remoteLine
                objectName: "remoteServerResult"
                x: 8
                y: 8
                width: parent.width - 16
                text: section.p.remoteServerTestResult
                success: section.p.remoteServerTestIsSuccess
            }
        }
    }

    Card {
        objectName: "cloudCard"
        Text {
            Accessible.role: Accessible.Heading
            Accessible.name: text
            text: "ZAR Odozu Cloud (Free)"
            font.pixelSize: 13
            font.weight: Font.Medium
            color: StudioTokens.text
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: "API Key"
            font.pixelSize: 12
            color: StudioTokens.text
        }
        PasswordField {
            objectName: "aceCloudKeyField"
            Layout.fillWidth: true
            accessibleName: "API Key"
            placeholderText: section.p.cloudKeyPrompt
            font.family: section.p.fixedFontFamily
            font.pixelSize: Theme.bodyPixelSize
            text: section.p.aceCloudAPIKey
            // Every change saves the whole store.
            onTextEdited: section.p.aceCloudAPIKey = text
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            StudioIcon {
                Layout.alignment: Qt.AlignTop
                symbol: "info.circle"
                color: Theme.systemBlue
                size: 11
                implicitWidth: 11
                implicitHeight: 11
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: "Generation in ZAR Odozu Cloud is free: it runs on the service's "
                          + "servers through its website and needs no local GPU."
                    font.pixelSize: 11
                    color: StudioTokens.dim
                }
                Text {
                    objectName: "cloudKeyHelp"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: section.p.cloudKeyHelp
                    font.pixelSize: 10
                    color: Theme.systemBlue
                }
            }
        }
        RowLayout {
            objectName: "cloudKeyConfigured"
            visible: section.p.aceCloudAPIKey !== ""
            spacing: 6
            StudioIcon {
                symbol: "checkmark.circle.fill"
                color: Theme.systemGreen
                size: 11
                implicitWidth: 11
                implicitHeight: 11
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: "API key configured"
                font.pixelSize: 11
                color: Theme.systemGreen
            }
        }
    }

    Card {
        objectName: "generationModeCard"
        Text {
            Accessible.role: Accessible.Heading
            Accessible.name: text
            text: "Generation Mode"
            font.pixelSize: 13
            font.weight: Font.Medium
            color: StudioTokens.text
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: "Mode"
                font.pixelSize: 12
                color: StudioTokens.text
            }
            ComboBox {
                id: modeMenu
                objectName: "generationModeMenu"
                Accessible.name: "Mode"
                Layout.preferredWidth: 200
                model: section.p.generationModeEntries
                textRole: "label"
                currentIndex: section.p.generationModeIndex
                // A cloud mode whose entries left the menu stays shown.
                displayText: section.p.generationModeLabel
                delegate: ItemDelegate {
                    id: entry
                    required property var modelData
                    required property int index
                    width: modeMenu.width
                    enabled: !modelData.separator
                    height: modelData.separator ? 9 : implicitHeight
                    text: modelData.label
                    Accessible.name: modelData.label
                    highlighted: modeMenu.highlightedIndex === index
                    contentItem: Item {
                        implicitHeight: 16
                        Rectangle {
                            visible: entry.modelData.separator
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            height: 1
                            color: StudioTokens.stroke
                        }
                        Text {
                            visible: !entry.modelData.separator
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.modelData.label
                            font.pixelSize: 12
                            color: StudioTokens.text
                        }
                    }
                }
                onActivated: index => {
                    const entries = section.p.generationModeEntries
                    let e = entries[index]
                    // Keys step over the separator, on in the way they went.
                    if (e && e.separator)
                        e = entries[index + (index > section.p.generationModeIndex ? 1 : -1)]
                    if (e && !e.separator) section.p.generationMode = e.mode
                    // The menu shows the store's mode again (a separator chooses nothing).
                    currentIndex = Qt.binding(() => section.p.generationModeIndex)
                }
            }
            Item { Layout.fillWidth: true }
        }
        Text {
            objectName: "generationModeDescription"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: section.p.generationModeDescription
            font.pixelSize: 11
            color: StudioTokens.dim
        }
        RowLayout {
            objectName: "cloudKeyWarning"
            visible: section.p.cloudKeyWarning
            Layout.fillWidth: true
            spacing: 6
            StudioIcon {
                symbol: "exclamationmark.triangle.fill"
                color: Theme.systemOrange
                size: 11
                implicitWidth: 11
                implicitHeight: 11
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Cloud mode selected but no API key configured. Generation will fail."
                font.pixelSize: 11
                color: Theme.systemOrange
            }
        }
    }

    DiTModelsCard { presenter: section.dit }
}

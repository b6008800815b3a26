pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.SetupWizard

// The wizard's language model step: the local provider card with its model
// list, the information box and the extraction model's box, and the
// OpenRouter card with its key field. Every text and state is the
// presenter's `llmFaces`; the page lays out and binds.
ColumnLayout {
    id: step
    objectName: "languageModelStep"
    spacing: 16

    required property SetupWizardPresenter presenter
    readonly property llmStepFaces faces: step.presenter.llmFaces

    readonly property color accentBlue: Theme.systemBlue
    readonly property color purple: Theme.systemPurple
    readonly property color secondary: StudioTokens.dim
    function roleColor(role: string): color {
        if (role === "success") return StudioTokens.good
        if (role === "error") return StudioTokens.bad
        if (role === "warning") return StudioTokens.warn
        return step.secondary
    }
    function tint(c: color): color { return Qt.rgba(c.r, c.g, c.b, 0.1) }

    // The page is made anew each time it is shown: the downloaded tests run again.
    Component.onCompleted: step.presenter.refreshLlm()

    component Line: Text {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        color: StudioTokens.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    component Icon: StudioIcon {
        size: 16
        implicitWidth: 16
        implicitHeight: 16
    }
    component Spinner: StudioIcon {
        id: spinner
        symbol: "arrow.clockwise"
        color: step.accentBlue
        size: 14
        implicitWidth: 14
        implicitHeight: 14
        Accessible.role: Accessible.Animation
        Accessible.name: qsTr("In progress")
        RotationAnimator on rotation {
            running: spinner.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
    component Badge: Rectangle {
        id: badge
        required property string label
        required property color tone
        implicitWidth: badgeText.implicitWidth + 12
        implicitHeight: badgeText.implicitHeight + 4
        radius: 4
        color: step.tint(badge.tone)
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: badge.label
            color: badge.tone
            font.pixelSize: Theme.captionPixelSize
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    component Mark: StudioIcon {
        required property bool on
        symbol: on ? "checkmark.circle.fill" : "circle"
        color: on ? step.accentBlue : StudioTokens.faint
        size: 18
        implicitWidth: 18
        implicitHeight: 18
    }
    component Box: Rectangle {
        default property alias content: boxColumn.data
        property color tone: StudioTokens.stroke
        Layout.fillWidth: true
        implicitHeight: boxColumn.implicitHeight + 24
        radius: Theme.radiusMedium
        color: StudioTokens.panel
        border.color: tone
        ColumnLayout {
            id: boxColumn
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10
        }
    }
    // A provider card: the selection mark, title, badge, line and the detected line.
    component ProviderCard: Button {
        id: card
        required property bool chosen
        required property string title
        required property string line
        property bool badgeShown: false
        property string detail: ""
        Layout.fillWidth: true
        Accessible.name: card.title
        Accessible.checkable: true
        Accessible.checked: card.chosen
        background: Rectangle {
            radius: Theme.radiusMedium
            color: card.chosen ? step.tint(step.accentBlue) : StudioTokens.bg
            border.color: card.chosen ? step.accentBlue : StudioTokens.stroke
        }
        contentItem: RowLayout {
            spacing: 12
            Mark { on: card.chosen }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                RowLayout {
                    spacing: 6
                    Text {
                        text: card.title
                        font.bold: true
                        color: StudioTokens.text
                    }
                    Badge { visible: card.badgeShown; label: qsTr("Recommended"); tone: step.accentBlue }
                }
                Text {
                    Layout.fillWidth: true
                    text: card.line
                    color: step.secondary
                    font.pixelSize: Theme.captionPixelSize
                }
                Text {
                    objectName: card.objectName + "Detected"
                    visible: card.detail.length > 0
                    text: card.detail
                    color: step.accentBlue
                    font.pixelSize: Theme.captionPixelSize
                }
            }
        }
    }
    // A model's status: downloaded, downloading or its Download button.
    component Status: ColumnLayout {
        id: status
        required property llmModelRowFace face
        required property string name
        spacing: 2
        RowLayout {
            visible: status.face.status === "downloaded"
            spacing: 4
            Icon { symbol: "checkmark.circle.fill"; color: StudioTokens.good }
            Text {
                objectName: status.objectName + "Text"
                text: status.face.statusText
                color: StudioTokens.good
                font.pixelSize: Theme.captionPixelSize
                Accessible.role: Accessible.StaticText
                Accessible.name: qsTr("%1: %2").arg(status.name).arg(text)
            }
        }
        Spinner {
            visible: status.face.status === "downloading"
            Layout.alignment: Qt.AlignHCenter
        }
        Text {
            visible: status.face.status === "downloading"
            text: status.face.statusText
            color: step.secondary
            font.pixelSize: Theme.captionPixelSize
            Accessible.role: Accessible.StaticText
            Accessible.name: qsTr("%1: %2").arg(status.name).arg(text)
        }
        Button {
            objectName: status.objectName + "Download"
            visible: status.face.status === "available"
            enabled: status.face.downloadEnabled
            id: download
            text: status.face.statusText
            font.pixelSize: Theme.captionPixelSize
            contentItem: RowLayout {
                spacing: 4
                Icon { symbol: "arrow.down.circle"; color: download.enabled ? step.accentBlue : StudioTokens.faint }
                Text {
                    text: download.text
                    font: download.font
                    color: download.enabled ? StudioTokens.text : StudioTokens.faint
                }
            }
            Accessible.name: qsTr("Download %1").arg(status.name)
            onClicked: step.presenter.downloadMLXModel(status.face.id)
        }
    }

    // 1. The step's head.
    StudioIcon {
        Layout.alignment: Qt.AlignHCenter
        symbol: "brain"
        size: 48
        implicitWidth: 48
        implicitHeight: 48
        color: step.accentBlue
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        text: step.presenter.stepTitle(3)
        font.pixelSize: Theme.title2PixelSize
        font.bold: true
        color: StudioTokens.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Line {
        horizontalAlignment: Text.AlignHCenter
        color: step.secondary
        text: qsTr("Choose how you want to power the AI chat and music descriptions.")
    }

    // 2. The providers.
    Line {
        text: qsTr("Select LLM Provider:")
        font.bold: true
        Accessible.role: Accessible.Heading
    }
    ProviderCard {
        objectName: "llmLocalCard"
        chosen: step.faces.localSelected
        title: qsTr("Local MLX (Apple Silicon)")
        badgeShown: true
        line: qsTr("Free, private, runs on your computer")
        detail: step.faces.detectedShown ? step.faces.detectedText : ""
        onClicked: step.presenter.selectedLLMProvider = "mlx_local"
    }

    // 3. The model list with the information box.
    Box {
        objectName: "llmModelBox"
        visible: step.faces.localSelected
        Line { text: qsTr("Select Model"); font.bold: true; Accessible.role: Accessible.Heading }
        Repeater {
            model: step.faces.rowList
            delegate: Rectangle {
                id: row
                required property llmModelRowFace modelData
                required property int index
                objectName: "llmModelRow" + (row.index + 1)
                Layout.fillWidth: true
                implicitHeight: rowLayout.implicitHeight + 12
                radius: Theme.radiusSmall
                color: row.modelData.selected ? step.tint(step.accentBlue) : StudioTokens.bg
                RowLayout {
                    id: rowLayout
                    anchors.fill: parent
                    anchors.margins: 6
                    spacing: 10
                    Button {
                        objectName: row.objectName + "Select"
                        Layout.fillWidth: true
                        flat: true
                        Accessible.name: row.modelData.name
                        Accessible.description: row.modelData.memoryText + ". " + row.modelData.capabilityText
                        Accessible.checkable: true
                        Accessible.checked: row.modelData.selected
                        background: Item {}
                        contentItem: RowLayout {
                            spacing: 10
                            Mark { on: row.modelData.selected }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                RowLayout {
                                    spacing: 6
                                    Text {
                                        text: row.modelData.name
                                        font.weight: Font.Medium
                                        color: StudioTokens.text
                                    }
                                    Badge {
                                        objectName: row.objectName + "Recommended"
                                        visible: row.modelData.recommended
                                        label: qsTr("Recommended")
                                        tone: StudioTokens.good
                                    }
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: row.modelData.memoryText
                                    color: step.secondary
                                    font.pixelSize: Theme.captionPixelSize
                                }
                                Text {
                                    Layout.fillWidth: true
                                    objectName: row.objectName + "Capability"
                                    text: row.modelData.capabilityText
                                    color: step.roleColor(row.modelData.capabilityRole)
                                    font.pixelSize: Theme.captionPixelSize
                                }
                            }
                        }
                        onClicked: step.presenter.selectedMLXModel = row.modelData.id
                    }
                    Status {
                        objectName: row.objectName + "Status"
                        face: row.modelData
                        name: row.modelData.name
                    }
                }
            }
        }
        // The information box.
        Rectangle {
            objectName: "llmInfoBox"
            Layout.fillWidth: true
            implicitHeight: infoColumn.implicitHeight + 16
            radius: Theme.radiusSmall
            color: step.tint(step.accentBlue)
            ColumnLayout {
                id: infoColumn
                anchors.fill: parent
                anchors.margins: 8
                spacing: 6
                RowLayout {
                    Layout.fillWidth: true
                    Icon { symbol: "info.circle"; color: step.accentBlue }
                    Line { text: qsTr("Download now or skip - models can be downloaded later from Settings") }
                }
                Line {
                    color: StudioTokens.warn
                    text: qsTr("⚠️ If skipped, models will auto-download on first chat (5-10 min delay)")
                }
                RowLayout {
                    objectName: "llmHourglass"
                    visible: step.faces.hourglassShown
                    Layout.fillWidth: true
                    Icon { symbol: "hourglass"; color: StudioTokens.warn }
                    Line {
                        color: StudioTokens.warn
                        text: qsTr("Large downloads take 5-10 minutes. Keep this window open.")
                    }
                }
                RowLayout {
                    objectName: "llmProgress"
                    visible: step.faces.progressShown
                    Layout.fillWidth: true
                    Spinner { visible: step.faces.progressSpinner }
                    Line {
                        objectName: "llmProgressText"
                        text: step.faces.progressText
                        color: step.roleColor(step.faces.progressRole)
                    }
                }
            }
        }
    }

    // 4. The extraction model.
    Box {
        objectName: "llmExtractionBox"
        visible: step.faces.localSelected
        tone: step.tint(step.purple)
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            StudioIcon {
                symbol: "wand.and.stars"
                size: 20
                implicitWidth: 20
                implicitHeight: 20
                color: step.purple
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Line {
                    text: step.faces.extraction.name
                    font.bold: true
                    color: step.purple
                    Accessible.role: Accessible.Heading
                }
                Line {
                    color: step.secondary
                    font.pixelSize: Theme.captionPixelSize
                    text: qsTr("Used by The Engineer to extract BPM, key, lyrics, and style from your conversation. Compact (2.9 GB) with strong instruction following.")
                }
            }
            Status {
                objectName: "llmExtractionStatus"
                face: step.faces.extraction
                name: step.faces.extraction.name
            }
        }
    }

    // 5. OpenRouter.
    ProviderCard {
        objectName: "llmOpenRouterCard"
        chosen: step.faces.openRouterSelected
        title: qsTr("OpenRouter API")
        line: qsTr("Cloud-based, requires API key (pay-per-use)")
        onClicked: step.presenter.selectedLLMProvider = "openrouter"
    }
    Box {
        objectName: "llmOpenRouterBox"
        visible: step.faces.openRouterSelected
        Line { text: qsTr("OpenRouter API Key"); font.bold: true }
        PasswordField {
            objectName: "llmOpenRouterKey"
            Layout.fillWidth: true
            accessibleName: qsTr("OpenRouter API Key")
            font.family: "monospace"
            placeholderText: step.presenter.openRouterKeyPlaceholder
            text: step.presenter.openRouterAPIKey
            onTextEdited: step.presenter.openRouterAPIKey = text
        }
        Button {
            objectName: "llmOpenRouterKeyPage"
            id: keyPage
            flat: true
            text: qsTr("Get API Key from OpenRouter")
            contentItem: RowLayout {
                spacing: 4
                Icon { symbol: "link"; color: step.accentBlue }
                Text { text: keyPage.text; color: step.accentBlue }
            }
            Accessible.name: text
            onClicked: step.presenter.openOpenRouterKeyPage()
        }
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Settings.Ai

// The "Advanced" section: the system prompts of the chat and extraction
// models, the chat model's prompt override and its sampling values. Every
// value and decision is the presenter's; each edit is stored by it at once.
ColumnLayout {
    id: group
    objectName: "AdvancedSettingsGroup"
    required property AdvancedSettingsPresenter presenter
    readonly property AdvancedSettingsPresenter p: presenter
    Layout.fillWidth: true
    spacing: 8

    component Subheadline: Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font.pixelSize: 13
        font.weight: Font.Medium
        color: StudioTokens.text
    }
    component Caption: Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font.pixelSize: Theme.captionPixelSize
        color: StudioTokens.dim
    }
    // A multi-line editor in the fixed font on the text background.
    component Editor: ScrollView {
        id: editorView
        property alias text: area.text
        property string accessibleName
        signal edited(string text)
        Layout.fillWidth: true
        clip: true
        // The text well: darker than the page, with a hairline edge.
        background: Rectangle { radius: 8; color: StudioTokens.clipBase; border.color: StudioTokens.stroke }
        TextArea {
            id: area
            font.family: group.p.fixedFontFamily
            font.pixelSize: Theme.bodyPixelSize
            color: StudioTokens.text
            wrapMode: TextEdit.Wrap
            padding: 6
            background: null
            Accessible.name: editorView.accessibleName
            onTextChanged: editorView.edited(text)
        }
    }
    // One sampling control: title row with badge and value, the control, the default line.
    component Sampling: ColumnLayout {
        id: sampling
        required property string title
        required property bool isCustom
        required property string valueText
        required property string defaultText
        default property alias control: slot.data
        Layout.fillWidth: true
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            Subheadline { text: sampling.title }
            SettingBadge { isCustom: sampling.isCustom }
            Item { Layout.fillWidth: true }
            Caption { text: sampling.valueText; font.family: group.p.fixedFontFamily }
        }
        Item {
            id: slot
            Layout.fillWidth: true
            implicitHeight: childrenRect.height
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            text: sampling.defaultText
            font.pixelSize: Theme.caption2PixelSize
            color: StudioTokens.dim
        }
    }
    component UnitSlider: Slider {
        width: parent ? parent.width : implicitWidth
        from: 0
        to: 1
        stepSize: 0.05
        snapMode: Slider.SnapAlways
    }

    RowLayout {
        Layout.fillWidth: true
        Text {
            Accessible.role: Accessible.Heading
            Accessible.name: text
            text: "Advanced"
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: StudioTokens.text
        }
        Item { Layout.fillWidth: true }
        SettingBadge { objectName: "advancedBadge"; isCustom: group.p.advancedIsCustom }
    }

    // The disclosure: the header button opens and closes the column below.
    Button {
        id: disclosure
        objectName: "advancedDisclosure"
        flat: true
        text: (group.p.advancedSettingsExpanded ? "▾ " : "▸ ") + "Advanced Settings"
        Accessible.name: "Advanced Settings"
        Accessible.checkable: true
        Accessible.checked: group.p.advancedSettingsExpanded
        font.pixelSize: 13
        font.weight: Font.Medium
        onClicked: group.p.advancedSettingsExpanded = !group.p.advancedSettingsExpanded
    }

    ColumnLayout {
        objectName: "advancedContent"
        Layout.fillWidth: true
        Layout.topMargin: 8
        visible: group.p.advancedSettingsExpanded
        spacing: 14

        // System Prompt Customization.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            Text {
                Accessible.role: Accessible.Heading
                Accessible.name: text
                text: "System Prompt Customization"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: StudioTokens.text
            }
            RowLayout {
                Layout.fillWidth: true
                Label { text: "Edit Prompt For"; color: StudioTokens.text }
                ComboBox {
                    id: targetPicker
                    objectName: "promptTargetPicker"
                    Layout.fillWidth: true
                    Accessible.name: "Edit Prompt For"
                    model: group.p.promptTargetEntries
                    currentIndex: group.p.selectedPromptTarget === "engineer" ? 1 : 0
                    onActivated: index => group.p.selectedPromptTarget = index === 1 ? "engineer" : "chat"
                }
            }
            Editor {
                id: promptEditor
                objectName: "systemPromptEditor"
                Layout.preferredHeight: 200
                Layout.minimumHeight: 200
                text: group.p.editedSystemPrompt
                accessibleName: "System Prompt"
                onEdited: text => group.p.editedSystemPrompt = text
            }
            RowLayout {
                spacing: 10
                Button {
                    objectName: "loadDefaultPrompt"
                    text: "Load Default"
                    onClicked: group.p.loadDefaultPrompt()
                }
                Button {
                    objectName: "saveCustomPrompt"
                    text: "Save Custom Prompt"
                    highlighted: true
                    onClicked: group.p.saveCustomPromptFromEditor()
                }
            }
        }

        Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: StudioTokens.stroke }

        Text {
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            wrapMode: Text.Wrap
            text: "⚠️ Custom settings may affect model behavior. Reset to defaults if you experience issues."
            font.pixelSize: Theme.captionPixelSize
            color: Theme.systemOrange
        }

        Switch {
            id: overrideSwitch
            objectName: "useCustomSystemPrompt"
            text: "Use Custom System Prompt"
            checked: group.p.useCustomSystemPrompt
            onToggled: {
                group.p.useCustomSystemPrompt = checked
                checked = Qt.binding(() => group.p.useCustomSystemPrompt)
            }
        }

        // Custom System Prompt.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            RowLayout {
                Subheadline { text: "Custom System Prompt" }
                SettingBadge { objectName: "customPromptBadge"; isCustom: group.p.customPromptIsActive }
            }
            Editor {
                id: overrideEditor
                objectName: "customPromptEditor"
                Layout.preferredHeight: 220
                Layout.minimumHeight: 220
                enabled: group.p.useCustomSystemPrompt
                opacity: enabled ? 1.0 : 0.7
                text: group.p.customSystemPrompt
                accessibleName: "Custom System Prompt"
                onEdited: text => group.p.customSystemPrompt = text
                Text {
                    objectName: "customPromptPlaceholder"
                    parent: overrideEditor
                    x: 6 + 6
                    y: 8 + 6
                    width: overrideEditor.width - 24
                    visible: group.p.customSystemPrompt.length === 0
                    enabled: false
                    wrapMode: Text.Wrap
                    text: group.p.customPromptPlaceholder
                    font.pixelSize: Theme.captionPixelSize
                    color: StudioTokens.dim
                }
            }
        }

        Sampling {
            title: "Temperature"
            isCustom: group.p.temperatureIsCustom
            valueText: group.p.temperatureText
            defaultText: group.p.temperatureDefaultText
            UnitSlider {
                objectName: "temperatureSlider"
                Accessible.name: "Temperature"
                value: group.p.temperature
                onMoved: group.p.temperature = value
            }
        }

        Sampling {
            title: "Max Tokens"
            isCustom: group.p.maxTokensIsCustom
            valueText: group.p.maxTokensText
            defaultText: group.p.maxTokensDefaultText
            Row {
                spacing: 6
                TextField {
                    id: tokensField
                    objectName: "maxTokensField"
                    width: 120
                    Accessible.name: "Max Tokens"
                    placeholderText: "100-4000"
                    text: Number(group.p.maxTokens).toLocaleString(Qt.locale(), "f", 0)
                    onEditingFinished: {
                        group.p.commitMaxTokensText(text)
                        text = Qt.binding(() => Number(group.p.maxTokens).toLocaleString(Qt.locale(), "f", 0))
                    }
                }
                Column {
                    anchors.verticalCenter: tokensField.verticalCenter
                    Button {
                        objectName: "maxTokensUp"
                        text: "▲"
                        Accessible.name: "Increase Max Tokens"
                        implicitWidth: 24
                        implicitHeight: 16
                        padding: 0
                        font.pixelSize: 8
                        enabled: group.p.maxTokens < 4000
                        onClicked: group.p.stepMaxTokens(1)
                    }
                    Button {
                        objectName: "maxTokensDown"
                        text: "▼"
                        Accessible.name: "Decrease Max Tokens"
                        implicitWidth: 24
                        implicitHeight: 16
                        padding: 0
                        font.pixelSize: 8
                        enabled: group.p.maxTokens > 100
                        onClicked: group.p.stepMaxTokens(-1)
                    }
                }
            }
        }

        Sampling {
            title: "Top P"
            isCustom: group.p.topPIsCustom
            valueText: group.p.topPText
            defaultText: group.p.topPDefaultText
            UnitSlider {
                objectName: "topPSlider"
                Accessible.name: "Top P"
                value: group.p.topP
                onMoved: group.p.topP = value
            }
        }

        Button {
            objectName: "resetAdvanced"
            text: "Reset to Defaults"
            onClicked: group.p.resetAdvancedToDefaults()
        }
    }
}

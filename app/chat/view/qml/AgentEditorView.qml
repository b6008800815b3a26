pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Chat.View

// The sheet that creates or changes a chat agent: a live preview, five
// sections and the bottom bar. The draft lives in the presenter; Save hands
// the cleaned copy to the caller, any other way out drops it.
Popup {
    id: sheet
    objectName: "agentEditorSheet"

    required property AgentEditorPresenter presenter

    parent: Overlay.overlay
    width: parent ? Math.max(720, Math.min(parent.width - 40, 820)) : 720
    height: parent ? Math.min(700, parent.height - 40) : 700
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.max(0, Math.round((parent.height - height) / 2)) : 0
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.NoAutoClose
    // Closing any other way is Cancel (after Save the presenter is done already).
    onClosed: sheet.presenter.cancel()

    Connections {
        target: sheet.presenter
        function onClosed() { sheet.close() }
    }

    background: Rectangle {
        radius: 12
        color: StudioTokens.panel
        border.width: 1
        border.color: StudioTokens.stroke
    }

    component Caption: Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font.pixelSize: 11
        color: StudioTokens.dim
        wrapMode: Text.Wrap
    }
    component SectionHeader: RowLayout {
        id: header
        required property string title
        required property string symbolName
        spacing: 6
        Layout.topMargin: 8
        StudioIcon { symbol: header.symbolName; size: 14; width: 14; height: 14; color: StudioTokens.dim }
        Text {
            text: header.title
            Accessible.role: Accessible.Heading
            Accessible.name: text
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: StudioTokens.text
        }
    }
    // A switch whose label reads on the dark panel.
    component LabelledSwitch: Switch {
        id: labelled
        Accessible.name: text
        contentItem: Text {
            text: labelled.text
            leftPadding: labelled.indicator.width + labelled.spacing
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 13
            color: StudioTokens.text
        }
    }
    component MonoArea: ScrollView {
        id: area
        property alias editor: editor
        required property string title
        // The presenter's text, and what typing makes of it.
        required property string source
        signal edited(string text)
        Layout.fillWidth: true
        // The width is the form's; wrapped text only grows the height.
        contentWidth: availableWidth
        TextArea {
            id: editor
            font: sheet.presenter.monospaceFont
            padding: 8
            wrapMode: TextEdit.Wrap
            color: StudioTokens.text
            Accessible.name: area.title
            text: area.source
            onTextChanged: if (text !== area.source) area.edited(text)
            background: Rectangle {
                radius: 6
                color: StudioTokens.clipBase
                border.width: 1
                border.color: StudioTokens.stroke
            }
        }
    }

    FocusScope {
        id: scope
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: sheet.presenter.cancel()
        // The multi-line editors take Return themselves; everywhere else it is Save.
        Keys.onReturnPressed: sheet.presenter.save()
        Keys.onEnterPressed: sheet.presenter.save()

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // Preview strip.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: preview.implicitHeight + 32
                color: StudioTokens.panelHi
                radius: 12
                RowLayout {
                    id: preview
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 14
                    AgentAvatarView {
                        objectName: "previewAvatar"
                        agent: sheet.presenter.draft
                        size: 44
                    }
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        Text {
                            objectName: "previewName"
                            Layout.fillWidth: true
                            text: sheet.presenter.previewName
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            font.pixelSize: 17
                            font.weight: Font.DemiBold
                            color: StudioTokens.text
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "previewSummary"
                            Layout.fillWidth: true
                            text: sheet.presenter.previewSummary
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            font.pixelSize: 12
                            color: StudioTokens.dim
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                        }
                    }
                    ColumnLayout {
                        spacing: 2
                        Layout.maximumWidth: 260
                        Caption {
                            objectName: "previewProvider"
                            Layout.alignment: Qt.AlignRight
                            text: sheet.presenter.previewProvider
                            wrapMode: Text.NoWrap
                        }
                        Caption {
                            objectName: "previewModel"
                            Layout.alignment: Qt.AlignRight
                            Layout.maximumWidth: 260
                            text: sheet.presenter.previewModel
                            font.weight: Font.Medium
                            wrapMode: Text.NoWrap
                            elide: Text.ElideMiddle
                        }
                    }
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: StudioTokens.stroke }

            ScrollView {
                id: scroller
                objectName: "editorScroll"
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn

                ColumnLayout {
                    id: form
                    width: scroller.availableWidth - 40
                    x: 20
                    spacing: 8

                    // Profile.
                    SectionHeader { title: "Profile"; symbolName: "person.crop.circle" }
                    TextField {
                        objectName: "nameField"
                        Layout.fillWidth: true
                        placeholderText: "Agent name"
                        Accessible.name: "Agent name"
                        text: sheet.presenter.name
                        onTextEdited: sheet.presenter.setName(text)
                    }
                    TextField {
                        objectName: "summaryField"
                        Layout.fillWidth: true
                        placeholderText: "Short description of what this agent does"
                        Accessible.name: "Short description of what this agent does"
                        text: sheet.presenter.summary
                        onTextEdited: sheet.presenter.setSummary(text)
                    }
                    Caption { text: "Icon"; font.pixelSize: 12 }
                    GridLayout {
                        id: iconGrid
                        objectName: "iconGrid"
                        Layout.alignment: Qt.AlignHCenter
                        columns: Math.max(1, Math.floor(form.width / 52))
                        rowSpacing: 10
                        columnSpacing: 0
                        Repeater {
                            model: sheet.presenter.iconOptions
                            delegate: Item {
                                id: iconCell
                                required property var modelData
                                required property int index
                                objectName: "iconCell_" + modelData.id
                                readonly property bool selected: sheet.presenter.selectedIconIndex === index
                                implicitWidth: 52
                                implicitHeight: 42
                                AbstractButton {
                                    anchors.centerIn: parent
                                    width: 42
                                    height: 42
                                    Accessible.name: iconCell.modelData.label
                                    Accessible.role: Accessible.Button
                                    ToolTip.visible: hovered
                                    ToolTip.text: iconCell.modelData.label
                                    hoverEnabled: true
                                    onClicked: sheet.presenter.setIconSystemName(iconCell.modelData.id)
                                    background: Rectangle {
                                        radius: 10
                                        color: iconCell.selected ? sheet.presenter.accentColor
                                            : Qt.rgba(sheet.presenter.accentColor.r, sheet.presenter.accentColor.g,
                                                      sheet.presenter.accentColor.b, 0.12)
                                    }
                                    contentItem: Item {
                                        StudioIcon {
                                            anchors.centerIn: parent
                                            width: 20
                                            height: 20
                                            size: 20
                                            symbol: ChatIcons.drawable(iconCell.modelData.id)
                                            color: iconCell.selected ? "white" : sheet.presenter.accentColor
                                        }
                                    }
                                }
                            }
                        }
                    }
                    TextField {
                        objectName: "symbolField"
                        Layout.fillWidth: true
                        font: sheet.presenter.monospaceFont
                        placeholderText: "Custom Symbol"
                        Accessible.name: "Custom Symbol"
                        text: sheet.presenter.iconSystemName
                        onTextEdited: sheet.presenter.setIconSystemName(text)
                    }
                    Caption { text: "Accent Color"; font.pixelSize: 12 }
                    GridLayout {
                        objectName: "colorGrid"
                        Layout.alignment: Qt.AlignHCenter
                        columns: Math.max(1, Math.floor(form.width / 52))
                        rowSpacing: 10
                        columnSpacing: 0
                        Repeater {
                            model: sheet.presenter.paletteOptions
                            delegate: Item {
                                id: colorCell
                                required property var modelData
                                required property int index
                                objectName: "colorCell_" + modelData.id
                                readonly property bool selected: sheet.presenter.selectedColorIndex === index
                                implicitWidth: 52
                                implicitHeight: 44
                                AbstractButton {
                                    anchors.centerIn: parent
                                    width: 44
                                    height: 44
                                    hoverEnabled: true
                                    Accessible.name: colorCell.modelData.label
                                    Accessible.role: Accessible.Button
                                    ToolTip.visible: hovered
                                    ToolTip.text: colorCell.modelData.label
                                    onClicked: sheet.presenter.setAccentColorHex(colorCell.modelData.hex)
                                    background: Item {
                                        Rectangle {
                                            anchors.centerIn: parent
                                            width: 28
                                            height: 28
                                            radius: 14
                                            color: colorCell.modelData.color
                                        }
                                        Rectangle {
                                            anchors.fill: parent
                                            anchors.margins: 2
                                            radius: width / 2
                                            color: "transparent"
                                            border.width: 2
                                            border.color: colorCell.selected ? StudioTokens.text : "transparent"
                                        }
                                    }
                                }
                            }
                        }
                    }
                    TextField {
                        objectName: "hexField"
                        Layout.fillWidth: true
                        font: sheet.presenter.monospaceFont
                        placeholderText: "Hex Color"
                        Accessible.name: "Hex Color"
                        text: sheet.presenter.accentColorHex
                        onTextEdited: sheet.presenter.setAccentColorHex(text)
                    }

                    // Prompting.
                    SectionHeader { title: "Prompting"; symbolName: "text.quote" }
                    ColumnLayout {
                        spacing: 6
                        Layout.fillWidth: true
                        Caption { text: "System Prompt"; font.pixelSize: 12 }
                        Caption { text: "Defines the agent's personality and expertise"; color: StudioTokens.faint }
                        MonoArea {
                            objectName: "systemPromptEditor"
                            title: "System Prompt"
                            Layout.minimumHeight: 140
                            Layout.preferredHeight: 140
                            source: sheet.presenter.systemPrompt
                            onEdited: function(text) { sheet.presenter.setSystemPrompt(text) }
                        }
                    }
                    ColumnLayout {
                        spacing: 6
                        Layout.fillWidth: true
                        Caption { text: "Additional Instructions"; font.pixelSize: 12 }
                        Caption { text: "Appended to every conversation with this agent"; color: StudioTokens.faint }
                        MonoArea {
                            objectName: "instructionsEditor"
                            title: "Additional Instructions"
                            Layout.minimumHeight: 100
                            Layout.preferredHeight: 100
                            source: sheet.presenter.customInstructions
                            onEdited: function(text) { sheet.presenter.setCustomInstructions(text) }
                        }
                    }

                    // Model.
                    SectionHeader { title: "Model"; symbolName: "cpu" }
                    LabelledSwitch {
                        objectName: "appDefaultProviderToggle"
                        text: "Use app default provider and model"
                        checked: sheet.presenter.useAppDefaultProvider
                        onToggled: { sheet.presenter.setUseAppDefaultProvider(checked); checked = Qt.binding(() => sheet.presenter.useAppDefaultProvider) }
                    }
                    RowLayout {
                        visible: sheet.presenter.useAppDefaultProvider
                        Layout.fillWidth: true
                        Caption { text: "Current App Model"; font.pixelSize: 12; color: StudioTokens.text }
                        Item { Layout.fillWidth: true }
                        Caption { objectName: "currentAppModel"; text: sheet.presenter.currentAppModel; font.pixelSize: 12 }
                    }
                    RowLayout {
                        visible: !sheet.presenter.useAppDefaultProvider
                        Layout.fillWidth: true
                        Caption { text: "Provider"; font.pixelSize: 12; color: StudioTokens.text; Layout.preferredWidth: 80 }
                        ComboBox {
                            objectName: "providerPicker"
                            Layout.fillWidth: true
                            Accessible.name: "Provider"
                            model: sheet.presenter.providerNames
                            currentIndex: sheet.presenter.providerIndex
                            onActivated: index => sheet.presenter.setProvider(index)
                        }
                    }
                    RowLayout {
                        visible: !sheet.presenter.useAppDefaultProvider
                        Layout.fillWidth: true
                        Caption { text: "Model"; font.pixelSize: 12; color: StudioTokens.text; Layout.preferredWidth: 80 }
                        ComboBox {
                            id: modelPicker
                            objectName: "modelPicker"
                            Layout.fillWidth: true
                            Accessible.name: "Model"
                            model: sheet.presenter.modelIDs
                            currentIndex: sheet.presenter.selectedModelIndex
                            onActivated: index => sheet.presenter.setModelID(modelPicker.textAt(index))
                        }
                    }
                    RowLayout {
                        objectName: "capabilityOperates"
                        visible: sheet.presenter.capabilityNoteShown && !sheet.presenter.capabilityRefused
                        Layout.fillWidth: true
                        spacing: 4
                        StudioIcon { symbol: "checkmark.seal"; size: 12; width: 12; height: 12; color: StudioTokens.dim }
                        Caption { objectName: "capabilityText"; Layout.fillWidth: true; text: sheet.presenter.capabilityText }
                    }
                    ColumnLayout {
                        objectName: "capabilityRefused"
                        visible: sheet.presenter.capabilityNoteShown && sheet.presenter.capabilityRefused
                        Layout.fillWidth: true
                        spacing: 4
                        RowLayout {
                            spacing: 4
                            StudioIcon { symbol: "exclamationmark.triangle"; size: 12; width: 12; height: 12; color: StudioTokens.warn }
                            Caption { objectName: "refusalHeadline"; text: sheet.presenter.refusalHeadline; color: StudioTokens.warn }
                        }
                        Caption { objectName: "refusalDetail"; Layout.fillWidth: true; font.pixelSize: 10; text: sheet.presenter.refusalDetail }
                        Repeater {
                            model: sheet.presenter.refusalOffers
                            delegate: Caption {
                                required property string modelData
                                Layout.fillWidth: true
                                font.pixelSize: 10
                                text: modelData
                            }
                        }
                    }

                    // Inference.
                    SectionHeader { title: "Inference"; symbolName: "slider.horizontal.3" }
                    LabelledSwitch {
                        objectName: "appDefaultInferenceToggle"
                        text: "Use app default inference settings"
                        checked: sheet.presenter.isUsingAppDefaultParameters
                        onToggled: { sheet.presenter.setUseAppDefaultParameters(checked); checked = Qt.binding(() => sheet.presenter.isUsingAppDefaultParameters) }
                    }
                    ColumnLayout {
                        objectName: "inferenceControls"
                        visible: !sheet.presenter.isUsingAppDefaultParameters
                        Layout.fillWidth: true
                        spacing: 10
                        ColumnLayout {
                            spacing: 6
                            Layout.fillWidth: true
                            RowLayout {
                                Layout.fillWidth: true
                                Caption { text: "Temperature"; font.pixelSize: 12; color: StudioTokens.text }
                                Item { Layout.fillWidth: true }
                                Caption { objectName: "temperatureText"; text: sheet.presenter.temperatureText; font.family: sheet.presenter.monospaceFont.family }
                            }
                            Slider {
                                objectName: "temperatureSlider"
                                Layout.fillWidth: true
                                Accessible.name: "Temperature"
                                from: 0; to: 1; stepSize: 0.05
                                snapMode: Slider.SnapAlways
                                value: sheet.presenter.temperature
                                onMoved: sheet.presenter.setTemperature(value)
                            }
                        }
                        ColumnLayout {
                            spacing: 6
                            Layout.fillWidth: true
                            RowLayout {
                                Layout.fillWidth: true
                                Caption { text: "Top P"; font.pixelSize: 12; color: StudioTokens.text }
                                Item { Layout.fillWidth: true }
                                Caption { objectName: "topPText"; text: sheet.presenter.topPText; font.family: sheet.presenter.monospaceFont.family }
                            }
                            Slider {
                                objectName: "topPSlider"
                                Layout.fillWidth: true
                                Accessible.name: "Top P"
                                from: 0; to: 1; stepSize: 0.05
                                snapMode: Slider.SnapAlways
                                value: sheet.presenter.topP
                                onMoved: sheet.presenter.setTopP(value)
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Caption { text: "Max Tokens"; font.pixelSize: 12; color: StudioTokens.text }
                            Item { Layout.fillWidth: true }
                            Caption { objectName: "maxTokensText"; text: sheet.presenter.maxTokensText; font.family: sheet.presenter.monospaceFont.family }
                            SpinBox {
                                objectName: "maxTokensStepper"
                                Accessible.name: "Max Tokens"
                                from: 100; to: 4000; stepSize: 100
                                editable: false
                                // Whole numbers without grouping, like the value text.
                                textFromValue: function(value) { return Number(value).toString() }
                                value: sheet.presenter.maxTokens
                                onValueModified: sheet.presenter.setMaxTokens(value)
                            }
                        }
                    }

                    // Tools.
                    SectionHeader { title: "Tools"; symbolName: "wrench.and.screwdriver" }
                    Repeater {
                        model: sheet.presenter.toolRows
                        delegate: Switch {
                            id: toolToggle
                            required property var modelData
                            objectName: "tool_" + modelData.id
                            Layout.fillWidth: true
                            text: modelData.title
                            Accessible.name: modelData.title
                            checked: modelData.enabled
                            onToggled: sheet.presenter.setToolEnabled(modelData.id, checked)
                            contentItem: ColumnLayout {
                                spacing: 2
                                Text {
                                    leftPadding: toolToggle.indicator.width + toolToggle.spacing
                                    text: toolToggle.modelData.title
                                    font.pixelSize: 13
                                    color: StudioTokens.text
                                }
                                Caption {
                                    leftPadding: toolToggle.indicator.width + toolToggle.spacing
                                    Layout.fillWidth: true
                                    text: toolToggle.modelData.description
                                }
                            }
                        }
                    }
                    Item { implicitHeight: 12 }
                }
            }

            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: StudioTokens.stroke }

            // Bottom bar.
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 10
                RowLayout {
                    objectName: "builtInLabel"
                    visible: sheet.presenter.isEditingBuiltIn
                    spacing: 4
                    StudioIcon { symbol: "lock.fill"; size: 12; width: 12; height: 12; color: StudioTokens.dim }
                    Caption { text: "Built-in agent" }
                }
                RowLayout {
                    objectName: "nameRequiredLabel"
                    visible: sheet.presenter.nameIsEmpty
                    spacing: 4
                    StudioIcon { symbol: "exclamationmark.triangle.fill"; size: 12; width: 12; height: 12; color: StudioTokens.warn }
                    Caption { text: "Name is required"; color: StudioTokens.warn }
                }
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "cancelButton"
                    text: "Cancel"
                    Accessible.name: text
                    onClicked: sheet.presenter.cancel()
                }
                Button {
                    objectName: "saveButton"
                    text: "Save"
                    Accessible.name: text
                    highlighted: true
                    enabled: !sheet.presenter.nameIsEmpty
                    onClicked: sheet.presenter.save()
                }
            }
        }
    }
}

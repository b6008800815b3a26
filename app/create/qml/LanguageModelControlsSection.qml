import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Create

// "Language Model Controls": temperature, guidance, thinking, top-k, top-p
// and constrained decoding in the card grid, then the negative prompt across
// the width. Top-k and top-p go through the form's value bindings; the
// repetition penalty has no control here.
Rectangle {
    id: section
    required property ParameterFormPresenter presenter
    required property MusicParametersModel parameters
    readonly property real inset: 12
    readonly property real innerWidth: Math.max(0, width - 2 * inset)
    readonly property int columns: presenter.columnCount(innerWidth)
    readonly property real columnWidth: Math.floor(presenter.columnWidth(innerWidth))
    objectName: "languageModelControlsSection"

    implicitHeight: column.implicitHeight + 2 * inset
    implicitWidth: 200 + 2 * inset
    radius: 10
    color: Qt.rgba(Theme.systemGray.r, Theme.systemGray.g, Theme.systemGray.b, 0.04)
    clip: true

    ColumnLayout {
        id: column
        x: section.inset
        y: section.inset
        width: section.innerWidth
        spacing: 0

        DisclosureHeader {
            objectName: "languageModelControlsHeader"
            symbol: "brain"
            label: qsTr("Language Model Controls")
            expanded: section.presenter.showLanguageModelControls
            pixelSize: Theme.calloutPixelSize
            weight: Font.Medium
            labelColor: StudioTokens.text
            onToggle: section.presenter.showLanguageModelControls = !section.presenter.showLanguageModelControls
        }
        Loader {
            objectName: "languageModelControlsContent"
            // Made with the section around it and kept, shown while expanded.
            asynchronous: !section.presenter.showAdvanced
            visible: section.presenter.showLanguageModelControls
            Layout.fillWidth: true
            Layout.topMargin: 8
            // Made in this file's context, where `section` is known; the tooling cannot
            // see that through the Loader (binding it to its creation context stops the
            // Loader from making it in 6.4).
            // qmllint disable unqualified
            sourceComponent: ColumnLayout {
                // The width it is shown at, also while the sub-section is collapsed.
                width: section.innerWidth
                spacing: 12

                GridLayout {
                    objectName: "languageModelGrid"
                    columns: section.columns
                    columnSpacing: 12
                    rowSpacing: 12
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop

                    SliderCard {
                        objectName: "lmTemperature"
                        title: qsTr("LM Temperature")
                        systemImage: "thermometer.medium"
                        Layout.preferredWidth: section.columnWidth
                        Layout.alignment: Qt.AlignTop
                        value: section.parameters.lmTemperature
                        from: 0.1
                        to: 2.0
                        stepSize: 0.1
                        readoutText: section.presenter.readout(section.parameters.lmTemperature, 1)
                        accessibleLabel: qsTr("LM temperature")
                        tooltip: qsTr("Controls randomness in the language model. Low (0.1-0.5) = safe and repetitive. Medium (0.7-1.0) = balanced. High (1.2+) = wild and experimental.")
                        lowText: "0.1"
                        highText: "2.0"
                        caption: qsTr("Low = safe/repetitive, Medium = balanced, High = experimental")
                        onMoved: (position) => section.presenter.moveLmTemperature(position)
                    }
                    SliderCard {
                        objectName: "lmGuidance"
                        title: qsTr("LM Guidance")
                        systemImage: "tuningfork"
                        Layout.preferredWidth: section.columnWidth
                        Layout.alignment: Qt.AlignTop
                        value: section.parameters.lmCfgScale
                        from: 0.5
                        to: 10.0
                        stepSize: 0.5
                        readoutText: section.presenter.readout(section.parameters.lmCfgScale, 1)
                        accessibleLabel: qsTr("LM guidance scale")
                        tooltip: qsTr("Language model guidance strength. Higher values make the LM stick closely to your text description. Lower values allow more musical freedom.")
                        lowText: "0.5"
                        highText: "10.0"
                        caption: qsTr("Higher = strict prompt adherence. Lower = musical freedom.")
                        onMoved: (position) => section.presenter.moveLmCfgScale(position)
                    }
                    ParameterCard {
                        objectName: "thinkingCard"
                        title: qsTr("Thinking")
                        systemImage: "brain.filled.head.profile"
                        Layout.preferredWidth: section.columnWidth
                        Layout.alignment: Qt.AlignTop
                        FormCheckBox {
                            objectName: "thinkingCheckBox"
                            text: qsTr("Enable LM thinking")
                            checked: section.parameters.thinking
                            onToggled: section.parameters.thinking = checked
                        }
                        FormCaption { text: qsTr("Uses deeper LM reasoning for semantic and music metadata generation.") }
                    }
                    ParameterCard {
                        objectName: "topKCard"
                        title: qsTr("Top-K")
                        systemImage: "number"
                        Layout.preferredWidth: section.columnWidth
                        Layout.alignment: Qt.AlignTop
                        NumberField {
                            objectName: "topKField"
                            placeholderText: "0"
                            Accessible.name: qsTr("Top-K")
                            shown: section.presenter.lmTopKText
                            onEntered: (t) => section.presenter.commitLmTopK(t)
                        }
                        FormCaption { text: qsTr("0 disables top-k sampling.") }
                    }
                    SliderCard {
                        objectName: "lmTopP"
                        title: qsTr("Top-P")
                        systemImage: "chart.line.uptrend.xyaxis"
                        Layout.preferredWidth: section.columnWidth
                        Layout.alignment: Qt.AlignTop
                        value: section.parameters.lmTopP
                        from: 0.0
                        to: 1.0
                        stepSize: 0.05
                        readoutText: section.presenter.readout(section.parameters.lmTopP, 2)
                        accessibleLabel: qsTr("LM top-p")
                        lowText: "0.0"
                        highText: "1.0"
                        caption: qsTr("1.0 disables nucleus sampling.")
                        onMoved: (position) => section.presenter.moveLmTopP(position)
                    }
                    ParameterCard {
                        objectName: "constrainedDecodingCard"
                        title: qsTr("Constrained Decoding")
                        systemImage: "checkmark.shield"
                        Layout.preferredWidth: section.columnWidth
                        Layout.alignment: Qt.AlignTop
                        FormCheckBox {
                            objectName: "constrainedDecodingCheckBox"
                            text: qsTr("Enable constrained decoding")
                            checked: section.parameters.constrainedDecoding
                            onToggled: section.parameters.constrainedDecoding = checked
                        }
                        FormCaption { text: qsTr("Applies FSM constraints during LM generation when supported.") }
                    }
                }
                ParameterCard {
                    objectName: "negativePromptCard"
                    title: qsTr("Negative Prompt")
                    systemImage: "text.badge.minus"
                    Layout.fillWidth: true
                    TextArea {
                        objectName: "negativePromptEditor"
                        text: section.parameters.lmNegativePrompt
                        font.pixelSize: Theme.bodyPixelSize
                        wrapMode: TextEdit.Wrap
                        Layout.fillWidth: true
                        Layout.minimumHeight: 90
                        Accessible.name: qsTr("Negative Prompt")
                        onTextChanged: if (text !== section.parameters.lmNegativePrompt) section.parameters.lmNegativePrompt = text
                        background: Rectangle {
                            color: "transparent"
                            radius: 4
                            border.width: 1
                            border.color: Qt.rgba(Theme.systemGray.r, Theme.systemGray.g, Theme.systemGray.b, 0.30)
                        }
                    }
                    FormCaption {
                        objectName: "negativePromptCaption"
                        textFormat: Text.MarkdownText
                        text: qsTr("Used for LM-side CFG. Keep `NO USER INPUT` to preserve the default unconditional prompt.")
                    }
                }
            }
        // qmllint enable unqualified
        }
    }
}

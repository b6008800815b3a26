pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.Inspector

// The revise form for the selected bars: instruction, stem scope, variant
// count, keep lyrics, and under "Advanced" the seed and the crossfade.
Column {
    id: panel
    required property StudioInspectorPresenter rules
    // "Advanced" is closed each time the form is shown.
    property bool advancedOpen: false
    onVisibleChanged: if (visible) advancedOpen = false

    spacing: 10

    PanelTitle {
        objectName: "setupTitle"
        width: parent.width
        title: panel.rules.setupTitle
        hint: "esc to cancel"
    }

    // 2 to 4 lines, growing with the text, then scrolling.
    Rectangle {
        id: instructionBox
        readonly property real lineHeight: fontMetrics.lineSpacing
        width: parent.width
        height: Math.max(52, Math.min(Math.max(instructionArea.contentHeight, 2 * lineHeight),
                                      4 * lineHeight) + 16)
        color: StudioTokens.bg
        radius: 8
        border.width: 1
        border.color: Qt.rgba(StudioTokens.purple.r, StudioTokens.purple.g, StudioTokens.purple.b, 0.6)
        FontMetrics { id: fontMetrics; font.pixelSize: 12 }

        ScrollView {
            id: instructionScroll
            objectName: "instructionScroll"
            x: 8
            y: 8
            width: parent.width - 16
            height: parent.height - 16
            contentWidth: availableWidth

            TextArea {
                id: instructionArea
                objectName: "instructionField"
                text: panel.rules.instruction
                onTextChanged: if (text !== panel.rules.instruction) panel.rules.instruction = text
                placeholderText: "Describe the change"
                placeholderTextColor: StudioTokens.faint
                font.pixelSize: 12
                color: StudioTokens.text
                wrapMode: TextEdit.Wrap
                padding: 0
                background: null
                Accessible.name: "Revise instruction"
                StudioHelpTip { helpId: "inspector.revise.instruction" }
            }
        }
    }

    PanelTitle { width: parent.width; title: "Scope" }

    Row {
        objectName: "scopeChips"
        spacing: 6
        StudioHelpTip { helpId: "inspector.revise.scope" }
        Repeater {
            model: panel.rules.chips
            AbstractButton {
                id: chip
                required property var modelData
                objectName: "scope." + modelData.stem
                implicitWidth: contentItem.implicitWidth + 18
                implicitHeight: contentItem.implicitHeight + 6
                Accessible.role: Accessible.Button
                Accessible.name: modelData.accessibleName
                Accessible.description: modelData.accessibleValue
                onClicked: panel.rules.toggleScope(modelData.stem)
                background: Rectangle {
                    radius: height / 2
                    color: chip.modelData.on
                           ? Qt.rgba(chip.modelData.color.r, chip.modelData.color.g, chip.modelData.color.b, 0.22)
                           : "transparent"
                    border.width: 1
                    border.color: chip.modelData.on ? chip.modelData.color : StudioTokens.stroke
                }
                contentItem: Text {
                    text: chip.modelData.label
                    font.pixelSize: 10
                    font.bold: true
                    color: chip.modelData.on ? StudioTokens.text : StudioTokens.dim
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    // The count shows in Generate; the stepper's own label is for
    // accessibility only.
    Item {
        objectName: "variantsRow"
        width: parent.width
        height: Math.max(variantsText.implicitHeight, 20) + 4
        StudioHelpTip { helpId: "inspector.revise.variants" }
        Text {
            id: variantsText
            anchors.verticalCenter: parent.verticalCenter
            text: "Variants"
            font.pixelSize: 11
            color: StudioTokens.dim
        }
        Row {
            objectName: "variantsStepper"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Accessible.role: Accessible.SpinBox
            Accessible.name: "Variants"
            Accessible.description: String(panel.rules.variantCount)
            Repeater {
                model: [{ "symbol": "chevron.down", "step": -1, "name": "Fewer variants" },
                        { "symbol": "chevron.up", "step": 1, "name": "More variants" }]
                AbstractButton {
                    id: arrow
                    required property var modelData
                    objectName: arrow.modelData.step < 0 ? "variantsDown" : "variantsUp"
                    width: 20
                    height: 18
                    enabled: arrow.modelData.step < 0 ? panel.rules.variantCount > panel.rules.variantMin
                                                      : panel.rules.variantCount < panel.rules.variantMax
                    Accessible.role: Accessible.Button
                    Accessible.name: arrow.modelData.name
                    onClicked: panel.rules.stepVariants(arrow.modelData.step)
                    background: Rectangle {
                        radius: 4
                        color: StudioTokens.panelHi
                        border.width: 1
                        border.color: StudioTokens.stroke
                    }
                    contentItem: Item {
                        StudioIcon {
                            anchors.centerIn: parent
                            symbol: arrow.modelData.symbol
                            size: 9
                            color: arrow.enabled ? StudioTokens.text : StudioTokens.faint
                        }
                    }
                }
            }
        }
    }

    Item {
        objectName: "keepLyricsRow"
        visible: panel.rules.keepLyricsShown
        width: parent.width
        height: lyricsSwitch.implicitHeight
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Keep lyrics"
            font.pixelSize: 11
            color: StudioTokens.dim
        }
        Switch {
            id: lyricsSwitch
            objectName: "keepLyricsSwitch"
            anchors.right: parent.right
            scale: 0.8
            checked: panel.rules.keepLyrics
            onToggled: panel.rules.keepLyrics = checked
            Accessible.name: "Keep lyrics"
            StudioHelpTip { helpId: "inspector.revise.keepLyrics" }
        }
    }

    // Our own expander: a heading that opens and closes the settings below.
    AbstractButton {
        id: advanced
        objectName: "advancedToggle"
        width: parent.width
        implicitHeight: contentItem.implicitHeight
        Accessible.role: Accessible.Button
        Accessible.name: "Advanced"
        Accessible.description: panel.advancedOpen ? "expanded" : "collapsed"
        onClicked: panel.advancedOpen = !panel.advancedOpen
        contentItem: Row {
            topPadding: 2
            spacing: 4
            StudioIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: panel.advancedOpen ? "chevron.down" : "chevron.right"
                size: 9
                color: StudioTokens.faint
            }
            Text {
                text: "Advanced"
                font.pixelSize: 10
                font.bold: true
                color: StudioTokens.faint
            }
        }
        background: null
    }

    Column {
        objectName: "advancedContent"
        visible: panel.advancedOpen
        width: parent.width
        spacing: 6

        Item {
            width: parent.width
            height: seedField.implicitHeight
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Seed"
                font.pixelSize: 11
                color: StudioTokens.dim
            }
            TextField {
                id: seedField
                objectName: "seedField"
                anchors.right: parent.right
                width: 90
                text: panel.rules.seedText
                onTextEdited: panel.rules.seedText = text
                placeholderText: "auto"
                placeholderTextColor: StudioTokens.faint
                horizontalAlignment: TextInput.AlignRight
                font.pixelSize: 11
                font.family: "monospace"
                color: StudioTokens.text
                padding: 2
                background: null
                Accessible.name: "Seed"
                StudioHelpTip { helpId: "inspector.revise.seed" }
            }
        }
        Item {
            width: parent.width
            height: crossfadeText.implicitHeight
            Text {
                text: "Crossfade"
                font.pixelSize: 11
                color: StudioTokens.dim
            }
            Text {
                id: crossfadeText
                objectName: "crossfadeReadout"
                anchors.right: parent.right
                text: panel.rules.crossfadeText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                font.family: "monospace"
                color: StudioTokens.text
            }
        }
        Slider {
            id: crossfadeSlider
            objectName: "crossfadeSlider"
            width: parent.width
            from: 5
            to: 50
            stepSize: 5
            snapMode: Slider.SnapAlways
            value: panel.rules.crossfadeMs
            onMoved: panel.rules.crossfadeMs = value
            Accessible.name: "Crossfade"
            StudioHelpTip { helpId: "inspector.revise.crossfade" }
        }
    }

    Row {
        width: parent.width
        spacing: 8
        GrayButton {
            objectName: "cancelButton"
            width: parent.width - 8 - generateButton.width
            title: "Cancel"
            onClicked: panel.rules.cancel()
            StudioHelpTip { helpId: "inspector.revise.cancel" }
        }
        ShimmerButton {
            id: generateButton
            objectName: "generateButton"
            // Half the row, or what its label needs in a narrow inspector.
            width: Math.min(parent.width - 8 - 64,
                            Math.max((parent.width - 8) / 2, implicitWidth + 20))
            title: panel.rules.generateTitle
            enabled: panel.rules.generateEnabled
            onClicked: panel.rules.generate()
            StudioHelpTip { helpId: "inspector.revise.generate" }
        }
    }

    Text {
        objectName: "setupFootnote"
        width: parent.width
        text: panel.rules.footnote
        font.pixelSize: 10
        color: StudioTokens.faint
        wrapMode: Text.Wrap
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.Instruments.SoundPicker

// The synth body of the instrument sheet: the five tones as cards, which one
// plays, and behind "Shape it yourself" the waveform chips and sliders.
Column {
    id: editor
    required property StudioSynthToneEditorPresenter presenter
    spacing: 10

    Text {
        width: editor.width
        text: editor.presenter.intro
        font.pixelSize: 11
        color: StudioTokens.dim
        wrapMode: Text.WordWrap
    }
    GridLayout {
        objectName: "presetGrid"
        width: editor.width
        columns: 2
        columnSpacing: 8
        rowSpacing: 8
        Accessible.role: Accessible.Grouping
        Accessible.name: "Sounds"
        Repeater {
            model: editor.presenter.presets
            delegate: Rectangle {
                id: card
                required property var modelData
                required property int index
                objectName: "preset_" + modelData.id
                Layout.fillWidth: true
                Layout.preferredWidth: 10
                Layout.minimumWidth: 10
                // Room for the name and the whole blurb; a row's cards share
                // the tallest one's height.
                implicitHeight: Math.max(74, face.implicitHeight + 18)
                Layout.fillHeight: true
                radius: 8
                color: modelData.current ? Qt.rgba(StudioTokens.purple.r, StudioTokens.purple.g,
                                                   StudioTokens.purple.b, 0.24)
                                         : StudioTokens.panelHi
                border.width: 1
                border.color: modelData.current ? StudioTokens.purple : StudioTokens.stroke
                Column {
                    id: face
                    x: 9
                    y: 9
                    width: card.width - 18
                    spacing: 2
                    Text {
                        width: parent.width
                        text: card.modelData.name
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: StudioTokens.text
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "toneBlurb"
                        width: parent.width
                        text: card.modelData.blurb
                        font.pixelSize: 9
                        color: StudioTokens.faint
                        wrapMode: Text.WordWrap
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: editor.presenter.applyPreset(card.index)
                }
                StudioInlineHelpTip {
                    terse: card.modelData.name
                    teaching: card.modelData.teaching
                    describesParent: false
                }
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name
                Accessible.description: modelData.blurb
                Accessible.onPressAction: editor.presenter.applyPreset(card.index)
                property string accessibleValue: modelData.accessibleValue
            }
        }
    }
    Text {
        objectName: "toneStatus"
        width: editor.width
        text: editor.presenter.status
        font.pixelSize: 10
        color: StudioTokens.faint
        wrapMode: Text.WordWrap
    }
    Text {
        width: editor.width
        text: editor.presenter.disclaimer
        font.pixelSize: 10
        color: StudioTokens.faint
        wrapMode: Text.WordWrap
    }
    Rectangle {
        width: editor.width
        height: 1
        color: StudioTokens.stroke
    }
    Item {
        id: disclosure
        objectName: "rawDisclosure"
        width: disclosureRow.implicitWidth
        height: disclosureRow.implicitHeight
        Row {
            id: disclosureRow
            spacing: 5
            StudioIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                symbol: editor.presenter.disclosureSymbol
                color: StudioTokens.cyan
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Shape it yourself"
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: StudioTokens.cyan
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: editor.presenter.toggleRawControls()
        }
        StudioHelpTip { helpId: "instrument.tone.raw" }
        Accessible.role: Accessible.Button
        Accessible.name: editor.presenter.disclosureLabel
        Accessible.onPressAction: editor.presenter.toggleRawControls()
    }
    Column {
        objectName: "rawControls"
        visible: editor.presenter.showsRawControls
        width: editor.width
        spacing: 7
        Item {
            width: parent.width
            height: chips.implicitHeight
            StudioHelpTip { helpId: "instrument.tone.waveform" }
            Accessible.role: Accessible.Grouping
            Accessible.name: "Tone"
            Row {
                id: chips
                spacing: 6
                Text {
                    width: 52
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Tone"
                    font.pixelSize: 10
                    color: StudioTokens.dim
                }
                Repeater {
                    model: editor.presenter.waveforms
                    delegate: Rectangle {
                        id: chip
                        required property var modelData
                        objectName: "waveform_" + modelData.name
                        anchors.verticalCenter: parent.verticalCenter
                        width: chipText.implicitWidth + 14
                        height: chipText.implicitHeight + 6
                        radius: 5
                        color: modelData.selected ? Qt.rgba(StudioTokens.purple.r,
                                                            StudioTokens.purple.g,
                                                            StudioTokens.purple.b, 0.30)
                                                  : StudioTokens.panelHi
                        border.width: 0.8
                        border.color: modelData.selected ? StudioTokens.purple : StudioTokens.stroke
                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            text: chip.modelData.name
                            font.pixelSize: 10
                            font.weight: Font.DemiBold
                            color: StudioTokens.text
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: editor.presenter.chooseWaveform(chip.modelData.value)
                        }
                        StudioInlineHelpTip {
                            terse: chip.modelData.name
                            teaching: chip.modelData.blurb
                            describesParent: false
                        }
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.name
                        Accessible.onPressAction: editor.presenter.chooseWaveform(chip.modelData.value)
                        property string accessibleValue: modelData.accessibleValue
                    }
                }
            }
        }
        StudioParamSlider {
            objectName: "slider_cutoff"
            width: parent.width
            control: editor.presenter.brightness
        }
        Repeater {
            model: editor.presenter.envelopeSliders
            delegate: StudioParamSlider {
                required property StudioParamSliderState modelData
                objectName: "slider_" + modelData.label
                width: editor.width
                control: modelData
            }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.Instruments.SoundPicker

// The instrument sheet of one track: its first instrument's synth tones,
// drum pads or sampler zones, read from each snapshot the view model adopts.
// Done (or Return while no text box has focus) asks to close.
FocusScope {
    id: sheet
    required property var model
    required property string trackID
    property bool initiallyShowsRawControls: false
    signal closeRequested()
    readonly property alias presenter: sheetPresenter

    implicitWidth: 460
    implicitHeight: sheetPresenter.panelHeight
    width: implicitWidth
    height: implicitHeight
    focus: true

    StudioInstrumentSheetPresenter {
        id: sheetPresenter
        model: sheet.model
        trackID: sheet.trackID
        initiallyShowsRawControls: sheet.initiallyShowsRawControls
    }
    StudioSoundPickerDialog { picker: sheetPresenter.picker }

    // Return is Done's, except while a text box has focus: a typed value
    // box passes its Return on after confirming, and keeps the sheet open.
    function returnPressed() {
        if (!(sheet.Window.activeFocusItem instanceof TextInput))
            sheet.closeRequested()
    }
    Keys.onReturnPressed: sheet.returnPressed()
    Keys.onEnterPressed: sheet.returnPressed()

    Accessible.role: Accessible.Dialog
    Accessible.name: sheetPresenter.accessibleName

    Rectangle {
        anchors.fill: parent
        color: StudioTokens.panel
    }

    Column {
        id: frame
        x: 16
        y: 16
        width: sheet.width - 32
        height: sheet.height - 32
        spacing: 12

        ScrollView {
            id: scroller
            objectName: "instrumentScroll"
            width: frame.width
            height: frame.height - footer.height - frame.spacing
            contentWidth: availableWidth
            clip: true
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            Column {
                id: content
                width: scroller.availableWidth
                spacing: 12

                Column {
                    spacing: 2
                    Text {
                        objectName: "instrumentKind"
                        text: sheetPresenter.kindLabel
                        font.pixelSize: 10
                        font.bold: true
                        font.letterSpacing: 1
                        color: StudioTokens.faint
                    }
                    Text {
                        objectName: "instrumentTrackName"
                        text: sheetPresenter.trackName
                        font.pixelSize: 17
                        font.bold: true
                        color: StudioTokens.text
                    }
                }

                StudioSynthToneEditor {
                    objectName: "synthBody"
                    visible: sheetPresenter.body === "synth"
                    width: content.width
                    presenter: sheetPresenter.synth
                }
                StudioDrumPadGrid {
                    objectName: "drumBody"
                    visible: sheetPresenter.body === "drum"
                    width: content.width
                    presenter: sheetPresenter.pads
                }
                Text {
                    objectName: "bodyText"
                    visible: sheetPresenter.bodyText.length > 0
                    width: content.width
                    text: sheetPresenter.bodyText
                    font.pixelSize: 12
                    color: StudioTokens.dim
                    wrapMode: Text.WordWrap
                }

                // The sampler body: the introduction, a card per zone and,
                // for two zones or more, the count line.
                Text {
                    objectName: "samplerIntro"
                    visible: sheetPresenter.body === "sampler"
                    width: content.width
                    text: sheetPresenter.samplerIntro
                    font.pixelSize: 11
                    color: StudioTokens.dim
                    wrapMode: Text.WordWrap
                }
                Repeater {
                    model: sheetPresenter.body === "sampler" ? sheetPresenter.zones : []
                    delegate: Rectangle {
                        id: zoneCard
                        required property var modelData
                        required property int index
                        objectName: "zoneCard_" + index
                        width: content.width
                        height: zoneColumn.implicitHeight + 22
                        radius: 9
                        color: StudioTokens.panelHi
                        border.width: 1
                        border.color: StudioTokens.stroke
                        Column {
                            id: zoneColumn
                            x: 11
                            y: 11
                            width: zoneCard.width - 22
                            spacing: 8
                            Row {
                                width: parent.width
                                spacing: 8
                                StudioIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 12
                                    height: 12
                                    symbol: "waveform"
                                    color: StudioTokens.cyan
                                }
                                Text {
                                    objectName: "zoneSound"
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width - 12 - replace.width - 3 * 8
                                    text: zoneCard.modelData.soundName
                                    font.pixelSize: 13
                                    font.weight: Font.DemiBold
                                    color: zoneCard.modelData.soundFound ? StudioTokens.text
                                                                         : StudioTokens.faint
                                    elide: Text.ElideMiddle
                                }
                                Text {
                                    id: replace
                                    objectName: "zoneReplace"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Replace…"
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                    color: StudioTokens.cyan
                                    MouseArea {
                                        anchors.fill: parent
                                        onClicked: sheetPresenter.replaceZoneSound(zoneCard.index)
                                    }
                                    StudioHelpTip { helpId: "instrument.sampler.replace" }
                                    Accessible.role: Accessible.Button
                                    Accessible.name: "Replace this sound"
                                    Accessible.onPressAction: sheetPresenter.replaceZoneSound(zoneCard.index)
                                }
                            }
                            Text {
                                objectName: "zoneRange"
                                text: zoneCard.modelData.rangeText
                                font.pixelSize: 10
                                color: StudioTokens.faint
                            }
                            Item {
                                width: parent.width
                                height: rootRow.implicitHeight
                                StudioHelpTip { helpId: "instrument.sampler.rootKey" }
                                Accessible.role: Accessible.Grouping
                                Accessible.name: "Original key"
                                Accessible.description: zoneCard.modelData.rootName
                                Text {
                                    anchors.left: parent.left
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: "Original key"
                                    font.pixelSize: 11
                                    color: StudioTokens.dim
                                }
                                Row {
                                    id: rootRow
                                    anchors.right: parent.right
                                    spacing: 8
                                    Text {
                                        objectName: "zoneRoot"
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 40
                                        horizontalAlignment: Text.AlignRight
                                        text: zoneCard.modelData.rootName
                                        font.pixelSize: 12
                                        font.bold: true
                                        color: StudioTokens.text
                                    }
                                    Column {
                                        spacing: 1
                                        Repeater {
                                            model: [{ step: 1, symbol: "chevron.up", name: "rootUp" },
                                                    { step: -1, symbol: "chevron.down", name: "rootDown" }]
                                            delegate: Rectangle {
                                                id: arrow
                                                required property var modelData
                                                objectName: modelData.name
                                                width: 16
                                                height: 10
                                                radius: 2
                                                color: StudioTokens.bg
                                                border.width: 1
                                                border.color: StudioTokens.stroke
                                                StudioIcon {
                                                    anchors.centerIn: parent
                                                    width: 8
                                                    height: 8
                                                    symbol: arrow.modelData.symbol
                                                    color: StudioTokens.dim
                                                }
                                                MouseArea {
                                                    anchors.fill: parent
                                                    onClicked: sheetPresenter.stepRootKey(zoneCard.index,
                                                                                     arrow.modelData.step)
                                                }
                                                Accessible.role: Accessible.Button
                                                Accessible.name: arrow.modelData.step > 0
                                                                 ? "Raise the original key"
                                                                 : "Lower the original key"
                                                Accessible.onPressAction: sheetPresenter.stepRootKey(
                                                    zoneCard.index, arrow.modelData.step)
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                Text {
                    objectName: "zoneCount"
                    visible: sheetPresenter.zoneCountLine.length > 0
                    width: content.width
                    text: sheetPresenter.zoneCountLine
                    font.pixelSize: 10
                    color: StudioTokens.faint
                    wrapMode: Text.WordWrap
                }
            }
        }

        Row {
            id: footer
            width: frame.width
            spacing: 8
            Text {
                id: footerText
                anchors.verticalCenter: parent.verticalCenter
                text: sheetPresenter.footer
                font.pixelSize: 10
                color: StudioTokens.faint
            }
            Item {
                width: Math.max(0, footer.width - footerText.implicitWidth - done.width - 16)
                height: 1
            }
            Button {
                id: done
                objectName: "instrumentDone"
                anchors.verticalCenter: parent.verticalCenter
                text: "Done"
                highlighted: true
                onClicked: sheet.closeRequested()
                Accessible.name: "Close the instrument panel"
            }
        }
    }
}

import QtQuick
import Velkor.Theme
import Velkor.Studio.Mixer
import Velkor.Studio.Palette

// The project's master output: loudness and correlation, the limiter with
// its ceiling, release and gain reduction, the gain fader, the level and
// true-peak meters. Shows the snapshot's master; edits go to the view model.
Rectangle {
    id: master
    required property StudioMixerDockPresenter dock
    readonly property var texts: dock.masterTexts

    objectName: "masterStrip"
    width: 190
    height: body.implicitHeight + 16
    radius: 9
    color: StudioTokens.panelHi
    border.width: 1
    border.color: Qt.rgba(StudioTokens.purple.r, StudioTokens.purple.g, StudioTokens.purple.b, 0.55)
    clip: true

    Column {
        id: body
        x: 8
        y: 8
        width: parent.width - 16
        spacing: 6

        Row {
            spacing: 5
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 7
                height: 7
                radius: 2
                color: StudioTokens.purple
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: "MASTER"
                font.pixelSize: 10
                font.weight: Font.Black
                color: StudioTokens.text
            }
        }
        Rectangle {
            objectName: "loudness"
            width: parent.width
            height: loudness.implicitHeight + 12
            radius: 6
            color: StudioTokens.bg
            StudioHelpTip {
                helpId: "mixer.master.lufs"
            }
            Column {
                id: loudness
                x: 6
                y: 6
                width: parent.width - 12
                spacing: 1
                Item {
                    width: parent.width
                    height: lufsCaption.implicitHeight
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        id: lufsCaption
                        text: "LUFS"
                        font.pixelSize: 7
                        font.weight: Font.Black
                        color: StudioTokens.faint
                    }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        anchors.right: parent.right
                        text: "CORR"
                        font.pixelSize: 7
                        font.weight: Font.Black
                        color: StudioTokens.faint
                    }
                }
                Item {
                    width: parent.width
                    height: integrated.implicitHeight
                    Row {
                        spacing: 3
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            id: integrated
                            objectName: "lufsIntegrated"
                            text: master.texts.lufsIntegrated
                            font.family: StudioMixerText.fixedFamily
                            font.pixelSize: 15
                            font.weight: Font.Bold
                            color: StudioTokens.text
                        }
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            anchors.baseline: integrated.baseline
                            text: "I"
                            font.pixelSize: 8
                            font.weight: Font.Bold
                            color: StudioTokens.faint
                        }
                    }
                    Row {
                        id: corrRow
                        objectName: "correlation"
                        anchors.right: parent.right
                        // On the loudness figure's baseline.
                        y: integrated.baselineOffset - corrText.baselineOffset
                        spacing: 3
                        Rectangle {
                            objectName: "correlationDot"
                            anchors.verticalCenter: corrText.verticalCenter
                            width: 6
                            height: 6
                            radius: 3
                            color: master.texts.correlationColor
                        }
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            id: corrText
                            objectName: "correlationText"
                            text: master.texts.correlation
                            font.family: StudioMixerText.fixedFamily
                            font.pixelSize: 10
                            font.weight: Font.DemiBold
                            color: StudioTokens.dim
                        }
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "Correlation"
                        Accessible.description: master.texts.correlationSpoken
                    }
                    StudioHelpTip {
                        anchors.fill: corrRow
                        helpId: "mixer.master.correlation"
                        describesParent: false
                    }
                }
                Row {
                    spacing: 3
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        anchors.baseline: shortTerm.baseline
                        text: "short"
                        font.pixelSize: 7
                        font.weight: Font.Bold
                        color: StudioTokens.faint
                    }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        id: shortTerm
                        objectName: "lufsShortTerm"
                        text: master.texts.lufsShortTerm
                        font.family: StudioMixerText.fixedFamily
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: StudioTokens.dim
                    }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        anchors.baseline: shortTerm.baseline
                        text: "S"
                        font.pixelSize: 8
                        font.weight: Font.Bold
                        color: StudioTokens.faint
                    }
                }
            }
        }
        Row {
            spacing: 4
            Rectangle {
                id: limiter
                objectName: "limiter"
                anchors.verticalCenter: parent.verticalCenter
                readonly property bool on: master.dock.limiterEnabled
                width: 26
                height: 26
                radius: 5
                color: on ? Qt.rgba(StudioTokens.good.r, StudioTokens.good.g, StudioTokens.good.b, 0.22)
                          : StudioTokens.panelHi
                border.width: 1
                border.color: on ? Qt.rgba(StudioTokens.good.r, StudioTokens.good.g, StudioTokens.good.b, 0.6)
                                 : StudioTokens.stroke
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    anchors.centerIn: parent
                    text: "LIM"
                    font.pixelSize: 8
                    font.weight: Font.Black
                    color: limiter.on ? StudioTokens.good : StudioTokens.dim
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: master.dock.toggleLimiter()
                }
                StudioHelpTip {
                    helpId: master.texts.limiterHelp
                }
                Accessible.role: Accessible.Button
                Accessible.name: master.texts.limiterLabel
                Accessible.onPressAction: master.dock.toggleLimiter()
            }
            StudioKnob {
                objectName: "ceiling"
                value: master.dock.limiterCeilingDB
                lower: -6
                upper: 0
                resetValue: -1
                label: "CEIL"
                unit: "decibels"
                accent: StudioTokens.purple
                format: (v) => StudioMixerText.oneDecimal(v)
                helpId: "mixer.master.ceiling"
                refusals: master.dock.refusals
                onCommitted: (v) => master.dock.setCeiling(v)
            }
            StudioKnob {
                objectName: "release"
                value: master.dock.limiterReleaseMs
                lower: 1
                upper: 1000
                resetValue: 50
                label: "REL"
                unit: "milliseconds"
                accent: StudioTokens.purple
                format: (v) => StudioMixerText.whole(v)
                helpId: "mixer.master.release"
                refusals: master.dock.refusals
                onCommitted: (v) => master.dock.setRelease(v)
            }
            Item {
                objectName: "gainReduction"
                anchors.verticalCenter: parent.verticalCenter
                width: body.width - 26 - 51 - 51 - 12
                height: grColumn.implicitHeight
                StudioHelpTip {
                    helpId: "mixer.master.gainReduction"
                }
              Column {
                id: grColumn
                width: parent.width
                spacing: 1
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "GR"
                    font.pixelSize: 7
                    font.weight: Font.Black
                    color: StudioTokens.faint
                }
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    objectName: "gainReductionText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: master.texts.gainReduction
                    font.family: StudioMixerText.fixedFamily
                    font.pixelSize: 9
                    font.weight: Font.Bold
                    color: master.texts.gainReductionColor
                }
              }
            }
        }
        Row {
            height: 96
            spacing: 8
            StudioFaderControl {
                objectName: "masterFader"
                height: parent.height
                value: master.dock.masterVolumeDB
                resetDB: 0
                accent: StudioTokens.purple
                helpId: "mixer.master.fader"
                readoutHelpId: "mixer.master.readout"
                refusals: master.dock.refusals
                onCommitted: (v) => master.dock.setMasterGain(v)
            }
            StudioMeterBar {
                objectName: "masterMeter"
                height: parent.height
                barWidth: 7
                peakDB: master.dock.masterPeakDB
                rmsDB: master.dock.masterRmsDB
                StudioHelpTip {
                    helpId: "mixer.master.meter"
                    describesParent: false
                }
            }
            StudioMeterBar {
                objectName: "truePeakMeter"
                height: parent.height
                barWidth: 7
                peakDB: master.dock.masterTruePeakDB
                rmsDB: master.texts.truePeakRmsDB
                StudioHelpTip {
                    helpId: "mixer.master.meter"
                    describesParent: false
                }
            }
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            objectName: "truePeak"
            text: master.texts.truePeak
            font.family: StudioMixerText.fixedFamily
            font.pixelSize: 8
            font.weight: Font.DemiBold
            color: StudioTokens.dim
        }
    }
    Accessible.role: Accessible.Grouping
    Accessible.name: "Master strip"
}

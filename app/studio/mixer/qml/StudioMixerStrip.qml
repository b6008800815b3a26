import QtQuick
import Velkor.Theme
import Velkor.Studio.Mixer
import Velkor.Studio.Palette

// One track's column of the mixer: name, mini EQ, pan and send knobs, the
// volume fader beside its meter, mute and solo. Every control shows the
// snapshot's value; each finished change goes to the dock's view model.
Rectangle {
    id: strip
    required property string trackId
    required property string name
    required property color stemColor
    required property bool muted
    required property bool soloed
    required property real volumeDB
    required property real pan
    required property real sendA
    required property real sendB
    required property var eqBands
    required property real peakDB
    required property real rmsDB
    property StudioMixerDockPresenter dock: null
    readonly property int refusals: dock ? dock.refusals : 0

    objectName: "strip." + name
    width: 173
    height: body.implicitHeight + 16
    radius: 9
    color: StudioTokens.panelHi
    border.width: 1
    border.color: StudioTokens.stroke
    clip: true

    Column {
        id: body
        x: 8
        y: 8
        width: parent.width - 16
        spacing: 6

        Row {
            width: parent.width
            spacing: 5
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 7
                height: 7
                radius: 2
                color: strip.stemColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 12
                text: strip.name
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 10
                font.weight: Font.Black
                color: StudioTokens.text
            }
        }
        StudioEqMini {
            objectName: "eq"
            width: parent.width
            height: 34
            bands: strip.eqBands
            onCommitted: (i, f, g, q) => { if (strip.dock) strip.dock.commitEq(strip.trackId, i, f, g, q) }
            StudioHelpTip {
                helpId: "mixer.strip.eq"
                describesParent: false
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 2
            StudioKnob {
                objectName: "pan"
                value: strip.pan
                lower: -1
                upper: 1
                resetValue: 0
                label: "PAN"
                unit: "pan"
                accent: StudioTokens.purple
                format: (v) => StudioMixerText.panLabel(v)
                helpId: "mixer.strip.pan"
                refusals: strip.refusals
                onCommitted: (v) => { if (strip.dock) strip.dock.setPan(strip.trackId, v) }
            }
            StudioKnob {
                objectName: "sendA"
                value: strip.sendA
                label: "REV"
                unit: "percent"
                accent: StudioTokens.cyan
                format: (v) => StudioMixerText.pctLabel(v)
                helpId: "mixer.strip.sendA"
                refusals: strip.refusals
                onCommitted: (v) => { if (strip.dock) strip.dock.setSend(strip.trackId, "a", v) }
            }
            StudioKnob {
                objectName: "sendB"
                value: strip.sendB
                label: "DLY"
                unit: "percent"
                accent: StudioTokens.cyan
                format: (v) => StudioMixerText.pctLabel(v)
                helpId: "mixer.strip.sendB"
                refusals: strip.refusals
                onCommitted: (v) => { if (strip.dock) strip.dock.setSend(strip.trackId, "b", v) }
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            height: 96
            spacing: 8
            StudioFaderControl {
                objectName: "fader"
                height: parent.height
                value: strip.volumeDB
                resetDB: 0
                accent: strip.stemColor
                helpId: "mixer.strip.fader"
                readoutHelpId: "mixer.strip.gainReadout"
                refusals: strip.refusals
                onCommitted: (v) => { if (strip.dock) strip.dock.setGain(strip.trackId, v) }
            }
            StudioMeterBar {
                objectName: "meter"
                height: parent.height
                barWidth: 7
                peakDB: strip.peakDB
                rmsDB: strip.rmsDB
                StudioHelpTip {
                    helpId: "mixer.strip.meter"
                    describesParent: false
                }
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 4
            StudioStateChip {
                objectName: "mute"
                letter: "M"
                on: strip.muted
                spokenName: (strip.muted ? "Unmute " : "Mute ") + strip.name
                helpId: strip.muted ? "mixer.unmute" : "mixer.mute"
                onPressed: if (strip.dock) strip.dock.toggleMute(strip.trackId)
            }
            StudioStateChip {
                objectName: "solo"
                letter: "S"
                on: strip.soloed
                spokenName: (strip.soloed ? "Unsolo " : "Solo ") + strip.name
                helpId: strip.soloed ? "mixer.unsolo" : "mixer.solo"
                onPressed: if (strip.dock) strip.dock.toggleSolo(strip.trackId)
            }
        }
    }
    Accessible.role: Accessible.Grouping
    Accessible.name: strip.name + " channel strip"
}

import QtQuick
import Velkor.Theme

// A level meter: the average level rising from the bottom in a green to red
// gradient, the peak as a white line.
Item {
    id: meter
    required property real peakDB
    required property real rmsDB
    property real barWidth: 6

    readonly property real bodyFraction: Math.max(0, Math.min(1, (rmsDB + 60) / 60))
    readonly property real peakFraction: Math.max(0, Math.min(1, (peakDB + 60) / 60))
    width: barWidth

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 3
        color: StudioTokens.bg
        clip: true
        Item {
            objectName: "meterBody"
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.height * meter.bodyFraction
            clip: true
            // The gradient spans the whole meter; the body shows its lower part.
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: frame.height
                gradient: Gradient {
                    GradientStop { position: 0; color: StudioTokens.bad }
                    GradientStop { position: 0.12; color: StudioTokens.warn }
                    GradientStop { position: 0.3; color: StudioTokens.good }
                    GradientStop { position: 1; color: StudioTokens.good }
                }
            }
        }
        Rectangle {
            objectName: "meterPeak"
            visible: meter.peakDB > -60
            width: parent.width
            height: 1.5
            y: parent.height * (1 - meter.peakFraction) - height / 2
            color: "white"
        }
    }
    Accessible.role: Accessible.Indicator
    Accessible.name: "Level"
    Accessible.description: peakDB <= -60 ? "silent" : "peak " + Math.round(peakDB) + " dB"
}

import QtQuick
import Velkor.Studio.Mixer

// A level meter on a -60 to 0 dB scale: the average level rising from the
// bottom in a green to red gradient, the peak as a white line. As tall as
// its container makes it.
Item {
    id: meter
    required property real peakDB
    required property real rmsDB
    property real barWidth: 6

    implicitWidth: barWidth
    width: barWidth

    StudioMeterBarCanvas {
        id: canvas
        objectName: "meterCanvas"
        anchors.fill: parent
        peakDB: meter.peakDB
        rmsDB: meter.rmsDB
    }
    // A level, as a screen reader knows one: Qt gives an indicator no role on the desktop bus.
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Level"
    Accessible.description: canvas.valueText(meter.peakDB)
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Create

// The tempo card: the truncated readout and a slider that writes whole beats on a move only.
ParameterCard {
    id: card
    required property ParameterControlsView form
    objectName: "bpmCard"
    title: qsTr("BPM")
    systemImage: "metronome"
    CardReadout {
        text: String(Math.trunc(card.form.parameters.bpm))
        font.pixelSize: Theme.title2PixelSize + 3
        font.bold: true
    }
    Slider {
        objectName: "bpmSlider"
        from: 60
        to: 160
        stepSize: 1
        snapMode: Slider.SnapAlways
        value: card.form.parameters.bpm
        Layout.fillWidth: true
        Accessible.name: qsTr("BPM")
        Accessible.description: qsTr("%1 beats per minute").arg(Math.trunc(card.form.parameters.bpm))
        ToolTip.visible: hovered
        ToolTip.delay: 500
        ToolTip.text: qsTr("Beats per minute. 60-80 = slow ballad, 90-120 = pop/rock, 120-140 = dance, 140+ = fast electronic")
        onMoved: card.form.p.setBpm(value)
    }
    CardRangeRow { low: "60"; high: "160" }
    CardHint { text: qsTr("60-80 ballad, 90-120 pop/rock, 120-140 dance, 140+ electronic") }
}

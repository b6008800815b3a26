import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Create

// The duration card: the readout, a slider up to the maximum the settings allow, and the remote
// server note.
ParameterCard {
    id: card
    required property ParameterControlsView form
    objectName: "durationCard"
    title: qsTr("Duration")
    systemImage: "clock"
    CardReadout {
        objectName: "durationReadout"
        text: card.form.p.durationText
        font.pixelSize: Theme.title2PixelSize + 3
        font.bold: true
    }
    Slider {
        objectName: "durationSlider"
        from: 10
        to: card.form.p.maxDuration
        stepSize: 10
        snapMode: Slider.SnapAlways
        value: card.form.parameters.duration
        Layout.fillWidth: true
        Accessible.name: qsTr("Duration")
        Accessible.description: card.form.p.durationText
        ToolTip.visible: hovered
        ToolTip.delay: 500
        ToolTip.text: qsTr("Track length. Longer durations use more memory and take longer to generate. Over 2 minutes requires a capable GPU.")
        onMoved: card.form.p.setDuration(value)
    }
    CardRangeRow { low: "0:10"; high: card.form.p.maxDurationFormatted }
    CardHint { text: qsTr("Longer tracks use more memory and time") }
    Text {
        objectName: "remoteServerNote"
        visible: card.form.p.maxDuration > 180
        text: qsTr("Remote server: up to 8 minutes")
        font.pixelSize: Theme.caption2PixelSize
        color: Theme.systemBlue
        Layout.alignment: Qt.AlignHCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// A card around one slider: the readout, the slider, the range row and the
// caption, centred. The slider shows the stored value and hands a position
// on only when the user moves it, so a stored value outside the range stays.
ParameterCard {
    id: card
    required property real value
    required property real from
    required property real to
    required property real stepSize
    required property string readoutText
    // The slider's accessible value; the readout unless told otherwise.
    property string spokenText: readoutText
    required property string accessibleLabel
    required property string lowText
    required property string highText
    required property string caption
    property string tooltip: ""
    property alias slider: control
    signal moved(real position)

    Text {
        objectName: card.objectName + "Readout"
        text: card.readoutText
        font.pixelSize: Theme.title2PixelSize - 2
        font.weight: Font.DemiBold
        color: StudioTokens.text
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Slider {
        id: control
        objectName: card.objectName + "Slider"
        from: card.from
        to: card.to
        stepSize: card.stepSize
        snapMode: Slider.SnapAlways
        value: card.value
        Layout.fillWidth: true
        Accessible.name: card.accessibleLabel
        Accessible.description: card.spokenText
        ToolTip.visible: card.tooltip.length > 0 && hovered
        ToolTip.delay: 500
        ToolTip.text: card.tooltip
        onMoved: card.moved(value)
    }
    CardRangeRow { low: card.lowText; high: card.highText }
    FormCaption { text: card.caption; centred: true }
}

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Mixer
import Velkor.Studio.Palette
import Velkor.Studio.Instruments.SoundPicker

// One synth slider: caption, a continuous slider and the typed value box.
// Moving the slider only shows the value; the end of the press commits it
// once, and the state shows it until the engine's value comes back.
Item {
    id: row
    required property StudioParamSliderState control
    implicitWidth: line.implicitWidth
    implicitHeight: line.implicitHeight

    StudioHelpTip { helpId: row.control.helpID }
    Accessible.role: Accessible.Grouping
    Accessible.name: row.control.label

    Row {
        id: line
        spacing: 6
        Text {
            width: 52
            anchors.verticalCenter: parent.verticalCenter
            text: row.control.label
            font.pixelSize: 10
            color: StudioTokens.dim
            // A longer caption shrinks to the box rather than losing letters.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 7
            horizontalAlignment: Text.AlignLeft
        }
        Slider {
            id: slider
            objectName: "paramSlider"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(120, row.width - 52 - 6 - 6 - typed.implicitWidth)
            height: 16
            padding: 0
            from: row.control.lower
            to: row.control.upper
            stepSize: 0
            value: row.control.shown
            onMoved: row.control.dragTo(value)
            onPressedChanged: if (!pressed) row.control.endDrag()
            Accessible.name: row.control.label
        }
        StudioTypedValueField {
            id: typed
            objectName: "paramField"
            anchors.verticalCenter: parent.verticalCenter
            presenter: row.control.field
        }
    }
}

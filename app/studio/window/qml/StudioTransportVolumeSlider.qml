import QtQuick
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.Window

// The master volume: a 72 by 14 track whose thumb follows a drag at once and
// sends one value at release; a double click resets to 0 dB.
Column {
    id: volume
    // The presenter's volume state (StudioTransportVolumeControl in C++).
    property StudioTransportVolumeControl control: null
    readonly property string helpId: volume.control ? volume.control.help : ""
    spacing: 1

    Item {
        id: track
        objectName: "volumeTrack"
        width: 72
        height: 14
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: StudioTokens.stroke
        }
        Rectangle {
            objectName: "volumeFill"
            width: volume.control ? volume.control.fillWidth : 4
            height: parent.height
            radius: height / 2
            color: StudioTokens.purple
            opacity: 0.85
        }
        Rectangle {
            objectName: "volumeThumb"
            x: volume.control ? volume.control.thumbX : 0
            width: 10
            height: 14
            radius: 2
            color: StudioTokens.text
        }
        MouseArea {
            anchors.fill: parent
            onPressed: (mouse) => { if (volume.control) volume.control.press(mouse.x) }
            onPositionChanged: (mouse) => { if (volume.control && pressed) volume.control.move(mouse.x) }
            onReleased: if (volume.control) volume.control.release()
            onDoubleClicked: if (volume.control) volume.control.doubleClick()
        }
    }
    Row {
        spacing: 4
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "VOLUME"
            font.pixelSize: 8
            font.weight: Font.DemiBold
            font.letterSpacing: 0.8
            color: StudioTokens.faint
        }
        Text {
            objectName: "volumeText"
            anchors.verticalCenter: parent.verticalCenter
            text: volume.control ? volume.control.text : "0.0 dB"
            font.pixelSize: 8
            font.weight: Font.DemiBold
            font.family: "monospace"
            color: StudioTokens.dim
        }
    }

    StudioHelpTip {
        id: tip
        helpId: volume.helpId
        describesParent: false
    }
    Accessible.role: Accessible.Slider
    Accessible.name: volume.control ? volume.control.label : ""
    // The reading, then the hint, each only when it says something.
    Accessible.description: {
        const reading = volume.control ? volume.control.text : ""
        return reading.length > 0 && tip.hint.length > 0 ? reading + ". " + tip.hint
                                                         : reading + tip.hint
    }
    Accessible.onIncreaseAction: if (volume.control) volume.control.increment()
    Accessible.onDecreaseAction: if (volume.control) volume.control.decrement()
}

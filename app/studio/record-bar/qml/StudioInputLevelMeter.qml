import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.RecordBar

// The input level meter: the "IN" caption and the clip lamp over a 10-point
// bar with the RMS and peak levels and the falling peak-hold mark.
Item {
    id: meter

    // The presenter's levels: peakFraction, rmsFraction, hold, lampLit, spoken.
    required property var levels
    signal lampPressed()

    implicitWidth: 150
    implicitHeight: top.height + 2 + 10

    Item {
        id: top
        width: meter.width
        height: 10
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "IN"
            font.pixelSize: 8
            font.weight: Font.Black
            color: StudioTokens.faint
            Accessible.ignored: true
        }
        AbstractButton {
            id: lamp
            objectName: "clipLamp"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            focusPolicy: Qt.NoFocus
            contentItem: Item {
                Rectangle {
                    objectName: "clipLampDot"
                    anchors.centerIn: parent
                    width: 6
                    height: 6
                    radius: 3
                    color: meter.levels.lampLit === true ? StudioTokens.bad : StudioTokens.stroke
                }
            }
            onClicked: meter.lampPressed()
            StudioHelpTip { helpId: "record.clip" }
            Accessible.role: Accessible.Button
            Accessible.name: "Clip lamp"
            Accessible.onPressAction: meter.lampPressed()
        }
    }
    StudioInputLevelMeterItem {
        id: barItem
        objectName: "inputMeterBar"
        y: top.height + 2
        width: meter.width
        height: 10
        peakFraction: meter.levels.peakFraction || 0
        rmsFraction: meter.levels.rmsFraction || 0
        hold: meter.levels.hold || 0
        StudioHelpTip { id: help; helpId: "record.meter"; describesParent: false }
        Accessible.role: Accessible.Indicator
        Accessible.name: "Input level"
        Accessible.description: (meter.levels.spoken || "no signal")
                                + (help.hint.length > 0 ? ". " + help.hint : "")
    }
}

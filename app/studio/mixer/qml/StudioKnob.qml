import QtQuick
import Velkor.Theme
import Velkor.Studio.Mixer
import Velkor.Studio.Palette

// A small rotary dial with its caption and typed-entry box. Dragging up or
// down (160 points cover the range), a double click (reset), the box, its
// arrows and accessibility steps each commit once through `committed`.
Item {
    id: knob
    property real value: 0
    property real lower: 0
    property real upper: 1
    property real resetValue: 0
    property string label: ""
    property string unit: "plain"
    property color accent: StudioTokens.cyan
    // A function from a value to its text; plain numbers when none.
    property var format: null
    property string helpId: ""
    // Raised by the owner when a command was refused: the pending value goes.
    property int refusals: 0
    readonly property alias presenter: rules
    signal committed(real value)

    // The column, or the typed box where its texts need more.
    width: implicitWidth
    implicitWidth: Math.max(51, typed.implicitWidth)
    implicitHeight: column.implicitHeight
    onRefusalsChanged: rules.dropPending()

    StudioKnobPresenter {
        id: rules
        value: knob.value
        lower: knob.lower
        upper: knob.upper
        resetValue: knob.resetValue
        label: knob.label
        unit: knob.unit
        accent: knob.accent
        format: knob.format
        onCommitted: (v) => knob.committed(v)
    }

  Column {
    id: column
    width: parent.width
    spacing: 3
    StudioKnobDial {
        id: dial
        objectName: "knobDial"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 30
        height: 30
        knob: rules
        containmentMask: QtObject {
            function contains(point: point): bool {
                const dx = point.x - 15, dy = point.y - 15
                return dx * dx + dy * dy <= 225
            }
        }
        MouseArea {
            anchors.fill: parent
            preventStealing: true
            property real pressY: 0
            onPressed: (m) => { pressY = m.y; rules.dragChanged(0) }
            onPositionChanged: (m) => rules.dragChanged(m.y - pressY)
            onReleased: rules.dragEnded()
            onCanceled: rules.cancelDrag()
            // The second press of a double click starts no drag.
            onDoubleClicked: { rules.cancelDrag(); rules.reset() }
        }
        Accessible.role: Accessible.Dial
        Accessible.name: knob.label
        Accessible.description: rules.shownText
        Accessible.onIncreaseAction: rules.increment()
        Accessible.onDecreaseAction: rules.decrement()
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: knob.label
        font.pixelSize: 7
        font.weight: Font.Bold
        color: StudioTokens.faint
    }
    StudioTypedValueField {
        id: typed
        anchors.horizontalCenter: parent.horizontalCenter
        presenter: rules.field
    }
  }
    StudioHelpTip {
        helpId: knob.helpId
        describesParent: false
    }
    Accessible.role: Accessible.Grouping
    Accessible.name: knob.label
}

import QtQuick
import Velkor.Theme
import Velkor.Studio.Mixer
import Velkor.Studio.Palette

// A vertical gain fader from -60 to +12 dB with its typed level box. A press
// on the track moves the thumb's centre to the pointer; release commits.
Item {
    id: fader
    property real value: 0
    property real resetDB: 0
    property color accent: StudioTokens.purple
    // The whole control's help, and its typed level box's.
    property string helpId: ""
    property string readoutHelpId: ""
    property int refusals: 0
    readonly property alias presenter: rules
    signal committed(real gainDB)

    // The column, or the level box where its texts need more.
    width: implicitWidth
    implicitWidth: Math.max(57, box.implicitWidth)
    implicitHeight: 96
    onRefusalsChanged: rules.dropPending()

    StudioFaderPresenter {
        id: rules
        value: fader.value
        resetDB: fader.resetDB
        accent: fader.accent
        helpID: fader.readoutHelpId
        onCommitted: (v) => fader.committed(v)
    }

    StudioHelpTip {
        helpId: fader.helpId
        describesParent: false
    }
    StudioFaderTrack {
        id: track
        objectName: "faderTrack"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 22
        height: Math.max(0, fader.height - 3 - box.height)
        fader: rules
        MouseArea {
            anchors.fill: parent
            preventStealing: true
            onPressed: (m) => rules.dragTo(m.y, track.height)
            onPositionChanged: (m) => rules.dragTo(m.y, track.height)
            onReleased: rules.dragEnded()
            onCanceled: rules.cancelDrag()
            onDoubleClicked: { rules.cancelDrag(); rules.reset() }
        }
        Accessible.role: Accessible.Slider
        Accessible.name: "Fader"
        Accessible.description: rules.shownText
        Accessible.onIncreaseAction: rules.increment()
        Accessible.onDecreaseAction: rules.decrement()
    }
    StudioTypedValueField {
        id: box
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        presenter: rules.field
    }
}

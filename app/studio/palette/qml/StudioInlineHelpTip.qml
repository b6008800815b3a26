import QtQuick
import QtQuick.Controls
import Velkor.Studio.Palette

// Help whose texts the control gives itself, shown by the verbosity setting as
// a catalogue entry's would be: the hover tooltip, or at "off" the teaching
// text as the control's accessibility description.
Item {
    id: tip

    property string terse: ""
    property string teaching: ""
    property bool active: true
    // False leaves the control's Accessible.description alone.
    property bool describesParent: true

    readonly property string tooltip: StudioInlineHelp.tooltip(terse, teaching, StudioHelp.verbosity)
    readonly property string hint: StudioInlineHelp.hint(terse, teaching, StudioHelp.verbosity)
    readonly property bool hovered: hover.hovered

    anchors.fill: parent

    HoverHandler { id: hover }

    ToolTip.visible: active && hover.hovered && tooltip.length > 0
    ToolTip.delay: 800
    ToolTip.text: tooltip

    property bool wroteDescription: false
    function describe() {
        if (!describesParent || !parent) return
        if (hint.length > 0) {
            parent.Accessible.description = hint
            wroteDescription = true
        } else if (wroteDescription) {
            parent.Accessible.description = ""
            wroteDescription = false
        }
    }
    onHintChanged: describe()
    onParentChanged: describe()
    Component.onCompleted: describe()
}

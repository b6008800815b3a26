import QtQuick
import QtQuick.Controls
import Velkor.Studio.Palette

// Help by catalogue id for the control it sits in: the hover tooltip by the
// verbosity setting, or at "off" the teaching text as the control's
// accessibility description. An id the catalogue lacks attaches nothing.
Item {
    id: tip

    property string helpId: ""
    // False hides the tooltip for now (during a drag, say).
    property bool active: true
    // False leaves the control's Accessible.description alone.
    property bool describesParent: true

    readonly property string tooltip: StudioHelp.tooltip(helpId, StudioHelp.verbosity)
    readonly property string hint: StudioHelp.hint(helpId, StudioHelp.verbosity)
    readonly property bool hovered: hover.hovered

    anchors.fill: parent

    HoverHandler { id: hover }

    ToolTip.visible: active && hover.hovered && tooltip.length > 0
    ToolTip.delay: 800
    ToolTip.text: tooltip

    property bool wroteDescription: false
    function describe() {
        if (!describesParent || !parent) return
        // Only a hint this tip gave is ever taken back.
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

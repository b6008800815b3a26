pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Studio.Palette

// Help by catalogue id for the control it sits in: the hover tooltip by the
// verbosity setting, or at "off" the teaching text as the control's
// accessibility description. An id the catalogue lacks attaches nothing.
// The tip itself takes no room (also inside a Row or Column): its hover
// handler and tooltip belong to the control.
StudioHelpTipBase {
    id: tip

    // False hides the tooltip for now (during a drag, say).
    property bool active: true
    // False leaves the control's Accessible.description alone (read `hint`).
    property bool describesParent: true

    // `helpId`, `tooltip` and `hint` are the C++ base's, worked out there on each change.
    readonly property bool hovered: hover.hovered
    readonly property bool tooltipShown: opened

    visible: false
    width: 0
    height: 0

    HoverHandler {
        id: hover
        parent: tip.parent
    }

    // The tooltip is made when the pointer comes over the control and goes
    // once it has closed: a studio holds thousands of these tips and shows
    // at most one.
    readonly property bool wanted: tip.active && hover.hovered && tip.tooltip.length > 0
    property ToolTip popup: null
    property bool opened: false
    onWantedChanged: {
        if (tip.wanted && tip.popup === null)
            tip.popup = popupMaker.createObject(tip.parent, { parent: tip.parent })
        else if (!tip.wanted && !tip.opened)
            tip.dropPopup()  // left before its delay ran out
    }
    function dropPopup() {
        if (tip.popup === null) return
        tip.popup.destroy()
        tip.popup = null
    }
    Component.onDestruction: dropPopup()
    Component {
        id: popupMaker
        ToolTip {
            objectName: "helpToolTip"
            text: tip.tooltip
            delay: 800
            // A long text wraps in a column of readable width and the tip
            // sits just under its control (flipped above where no room).
            width: Math.min(implicitWidth, Math.round((font.pixelSize > 0 ? font.pixelSize : 13) * 26))
            y: parent ? parent.height + 4 : 0
            visible: tip.wanted
            onAboutToShow: tip.opened = true
            onClosed: {
                tip.opened = false
                tip.dropPopup()
            }
        }
    }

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
    onParentChanged: {
        dropPopup()
        describe()
    }
    Component.onCompleted: describe()
}

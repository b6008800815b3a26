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

    // `helpId`, `tooltip`, `hint`, `active`, `describesParent`, `wanted` and
    // the control's description are the C++ base's, worked out there on each change.
    hovered: hover.hovered
    readonly property bool tooltipShown: opened

    visible: false
    width: 0
    height: 0

    HoverHandler {
        id: hover
        parent: tip.parent
    }

    // The tooltip is made once its delay has run out with the pointer still
    // over the control (`tooltipDue`), and goes once it has closed: a studio
    // holds thousands of these tips and shows at most one.
    property ToolTip popup: null
    property bool opened: false
    onTooltipDueChanged: {
        if (tip.tooltipDue && tip.popup === null)
            tip.popup = popupMaker.createObject(tip.parent, { parent: tip.parent })
        else if (!tip.tooltipDue && !tip.opened)
            tip.dropPopup()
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
            // A long text wraps in a column of readable width and the tip
            // sits just under its control (flipped above where no room).
            width: Math.min(implicitWidth, Math.round((font.pixelSize > 0 ? font.pixelSize : 13) * 26))
            y: parent ? parent.height + 4 : 0
            visible: tip.tooltipDue
            onAboutToShow: tip.opened = true
            onClosed: {
                tip.opened = false
                tip.dropPopup()
            }
        }
    }

    onParentChanged: dropPopup()
}

import QtQuick

// A main window tab's content: made the first time the tab is in front (or
// something asks for it), in that turn, then kept, so the window's first frame
// waits only for the tabs it needs.
Loader {
    id: slot
    required property bool inFront
    // Made at the start even behind another tab, since the window's first size reads
    // its layout; it then leaves the scene before the first frame is drawn and comes
    // back when first in front, so that frame prepares nothing of a tab it hides.
    property bool madeAtStart: false
    property bool laidOut: false
    readonly property Item view: slot.item as Item

    active: false
    onInFrontChanged: if (slot.inFront) slot.show()
    Component.onCompleted: if (slot.inFront || slot.madeAtStart) slot.active = true

    function show() {
        slot.active = true
        if (slot.view && slot.view.parent !== slot)
            slot.view.parent = slot
    }

    Connections {
        // Once, after the first frame's layout (the window's first size) and before
        // that frame's sync.
        target: slot.madeAtStart && !slot.laidOut ? slot.Window.window : null
        function onAfterAnimating() {
            slot.laidOut = true
            if (!slot.inFront && slot.view)
                slot.view.parent = null
        }
    }
}

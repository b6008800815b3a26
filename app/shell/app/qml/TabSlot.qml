import QtQuick

// A main window tab's content: made the first time the tab is in front (or
// something asks for it), in that turn, then kept, so the window's first frame
// waits only for the tabs it needs.
Loader {
    id: slot
    required property bool inFront

    active: false
    onInFrontChanged: if (slot.inFront) slot.active = true
    Component.onCompleted: if (slot.inFront) slot.active = true
}

import QtQuick

// A main window tab's content: made the first time the tab is in front (or
// something asks for it), in that turn, then kept. The window's start makes
// only the tab in front, so its first frame waits for no other.
Loader {
    id: slot
    required property bool inFront

    active: false
    onInFrontChanged: if (slot.inFront) slot.active = true
    Component.onCompleted: if (slot.inFront) slot.active = true
}

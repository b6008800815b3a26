import QtQuick
import QtQuick.Controls

// A toolbar menu made the first time it opens and kept from then on: the
// studio is built at launch and most of its menus are never opened, so the
// window's first frame does not pay for them. The menu is made over the item
// the slot stands in, as if declared there. None of these menus binds a key.
Item {
    id: slot

    // The menu, declared inside the slot.
    default property Component menu
    // The menu once made, else null.
    property Menu made: null
    readonly property bool showing: slot.made !== null && slot.made.visible

    visible: false
    width: 0
    height: 0

    function make(): Menu {
        if (slot.made === null) slot.made = slot.menu.createObject(slot.parent)
        return slot.made
    }
    function popup(at: Item, x: real, y: real) {
        slot.make().popup(at, x, y)
    }
    function close() {
        if (slot.made !== null) slot.made.close()
    }
}

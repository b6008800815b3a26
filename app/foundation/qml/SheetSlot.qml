import QtQuick

// A sheet, alert or popup made the first time it is wanted, in that turn, and kept from
// then on, so a window's start does not pay for the ones that may never open. The popup
// is made over this slot, which fills the item it stands in; its own `visible` binding
// opens it as before.
Item {
    id: slot

    required property bool wanted
    // The popup, declared inside the slot.
    default property Component popup
    // The popup once made, else null.
    property QtObject made: null

    anchors.fill: parent

    function make() {
        if (slot.made === null && slot.popup !== null) slot.made = slot.popup.createObject(slot)
    }
    onWantedChanged: if (slot.wanted) slot.make()
    Component.onCompleted: if (slot.wanted) slot.make()
}

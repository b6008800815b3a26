import QtQuick
import QtQuick.Controls
import QtQml.Models
import Velkor.Theme

// A header menu built from its entries ({title, action, argument, enabled,
// checkable, checked, destructive}); `chosen` reports the entry picked and,
// for a toggle, its new state.
Menu {
    id: menu

    property var entries: []
    signal chosen(string action, string argument, bool checked)

    // What the entry asks is done once the menu has closed: the change it
    // makes rebuilds these very entries, and a file question waits modally.
    property var pending: null
    onClosed: {
        const p = menu.pending
        menu.pending = null
        if (p)
            menu.chosen(p.action, p.argument, p.checked)
    }

    background: Rectangle {
        implicitWidth: 200
        color: StudioTokens.panelHi
        border.color: StudioTokens.stroke
        radius: 4
    }

    // The entries exist only while the menu is shown: every header row keeps
    // several menus, and built up front their items outweighed the rest of
    // the studio together.
    Instantiator {
        active: menu.visible
        model: menu.entries
        delegate: MenuItem {
            id: entry
            required property var modelData
            objectName: "menuEntry:" + entry.modelData.title
            text: entry.modelData.title
            enabled: entry.modelData.enabled
            checkable: entry.modelData.checkable
            checked: entry.modelData.checked
            contentItem: Text {
                leftPadding: entry.checkable && entry.indicator ? entry.indicator.width + 4 : 0
                text: entry.text
                font.pixelSize: 12
                color: !entry.enabled ? StudioTokens.faint
                       : (entry.modelData.destructive ? StudioTokens.bad : StudioTokens.text)
                verticalAlignment: Text.AlignVCenter
            }
            onTriggered: menu.pending = {
                action: entry.modelData.action,
                argument: entry.modelData.argument,
                checked: entry.checkable ? entry.checked : false
            }
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Studio.Palette.Commands

// One of the Song, Track, Clip and Transport menus: its command items ("…"
// when the palette asks first), its view items after a divider, then the
// footer of reasons. Opening it brings the reasons up to date. The items are
// made the first time it opens; a key the menu binds itself (Ctrl+U) is an
// Action of its own from the start, so it works before the menu ever opened.
Menu {
    id: menu

    // "song", "track", "clip" or "transport".
    required property string menuName
    property bool filled: false

    title: menuName.charAt(0).toUpperCase() + menuName.slice(1)
    onAboutToShow: {
        menu.fill()
        StudioMenus.refresh()
    }

    Component {
        id: buttonMaker
        StudioMenuButton {}
    }
    Component {
        id: separatorMaker
        MenuSeparator {}
    }
    Component {
        id: footerMaker
        StudioMenuReasonFooter {}
    }
    // The menu's own binding of an item's key: live while the item is.
    Component {
        id: keyMaker
        Action {
            id: keyAction
            required property string itemId
            objectName: "keyAction"
            shortcut: "Ctrl+U"
            enabled: (StudioMenus.reasons[keyAction.itemId] ?? "").length === 0
            onTriggered: {
                menu.dismiss()
                StudioMenus.run(keyAction.itemId)
            }
        }
    }

    function fill() {
        if (menu.filled) return
        menu.filled = true
        for (const it of StudioMenus.items(menuName))
            menu.addItem(buttonMaker.createObject(menu.contentItem, {
                itemId: it.id, label: it.label, teaching: it.teaching, keys: it.keys, menu: menu }))
        const views = StudioMenus.viewItems(menuName)
        if (views.length > 0) menu.addItem(separatorMaker.createObject(menu.contentItem))
        for (const v of views)
            menu.addItem(buttonMaker.createObject(menu.contentItem, {
                itemId: v.id, label: v.label, teaching: v.teaching, menu: menu }))
        menu.addItem(footerMaker.createObject(menu.contentItem, { ids: StudioMenus.ids(menuName) }))
        // Wide enough for its longest title and key, and for the footer's
        // 44-character lines.
        let widest = 280
        for (let i = 0; i < menu.count; ++i)
            widest = Math.max(widest, menu.itemAt(i).implicitWidth)
        menu.width = widest + menu.leftPadding + menu.rightPadding
    }

    Component.onCompleted: {
        for (const it of StudioMenus.items(menuName))
            if (it.binds) keyMaker.createObject(menu, { itemId: it.id })
    }
}

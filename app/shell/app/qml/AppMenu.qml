import QtQuick
import QtQuick.Controls
import Velkor.Studio.Palette.Commands

// Every menu of the menu bar: opening one brings the studio menus' reasons
// up to date first. Its entries (Actions, separators, and Components for
// larger items) are declared inside it; the Actions exist from the start, so
// their shortcuts work from the window's first frame, while the items that
// draw them are made the first time the menu opens.
Menu {
    id: menu

    default property list<QtObject> entries
    property bool filled: false

    function fill() {
        if (menu.filled) return
        menu.filled = true
        for (let i = 0; i < menu.entries.length; ++i) {
            const e = menu.entries[i]
            if (e instanceof Action) menu.addAction(e)
            else if (e instanceof Component) menu.addItem(e.createObject(menu.contentItem))
            else menu.addItem(e)
        }
    }

    onAboutToShow: {
        menu.fill()
        StudioMenus.refresh()
    }
}

import QtQuick
import QtQuick.Controls
import Velkor.Studio.CommandPalette

// Every menu of the menu bar: opening one brings the studio menus' reasons
// up to date first.
Menu {
    onAboutToShow: StudioMenus.refresh()
}

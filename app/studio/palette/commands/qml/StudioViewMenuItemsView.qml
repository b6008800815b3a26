pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Studio.Palette.Commands

// The studio items at the end of the View menu (revise, export, separate)
// and their footer; one item of that menu.
Column {
    id: items

    property Menu menu: null

    objectName: "studioViewItems"
    width: parent ? parent.width : implicitWidth

    Repeater {
        model: StudioMenus.viewMenuItems()
        delegate: StudioMenuButton {
            required property var modelData
            itemId: modelData.id
            label: modelData.label
            teaching: modelData.teaching
            menu: items.menu
        }
    }
    StudioMenuReasonFooter { ids: StudioMenus.ids("view") }
}

pragma ComponentBehavior: Bound

import QtQuick
import Velkor.Studio.Timeline.TrackHeader

// A header menu made on its first opening: every header row keeps five and a
// person opens few of them. Once made it stays with its row, so whoever holds
// the menu keeps a live object.
Item {
    id: holder

    property var entries: []
    signal chosen(string action, string argument, bool checked)
    property StudioHeaderMenu menu: null

    function popup() {
        if (!holder.menu)
            holder.menu = menuComponent.createObject(holder.parent)
        holder.menu.popup()
    }

    visible: false
    width: 0
    height: 0

    Component {
        id: menuComponent
        StudioHeaderMenu {
            objectName: holder.objectName
            entries: holder.entries
            onChosen: (action, argument, checked) => holder.chosen(action, argument, checked)
        }
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Catalogue

// The track menu of the grid's cards and the album rows, its items made from
// the one table as it is created; `chosen` names the picked item's action
// (CatalogueTrackMenuTable.Edit...). It goes away once closed.
Menu {
    id: menu
    objectName: "catalogueTrackMenu"
    signal chosen(int action)
    onClosed: menu.destroy()

    property Component entryComponent: Entry {}
    property Component dividerComponent: MenuSeparator {}

    Component.onCompleted: {
        const entries = CatalogueTrackMenuTable.entries()
        for (let i = 0; i < entries.length; ++i) {
            const e = entries[i]
            if (e.isDivider) {
                menu.addItem(menu.dividerComponent.createObject(menu) as MenuSeparator)
                continue
            }
            const item = menu.entryComponent.createObject(menu, {
                text: e.text, symbol: e.symbol, entryAction: e.action,
                enabled: e.enabled, destructive: e.destructive
            }) as Entry
            item.picked.connect(menu.chosen)
            menu.addItem(item)
        }
    }

    // Its symbol in a column every item keeps; red when it destroys.
    component Entry: MenuItem {
        id: entry
        property string symbol: ""
        property int entryAction: CatalogueTrackMenuTable.NoAction
        property bool destructive: false
        readonly property color tint: entry.destructive ? Theme.systemRed : entry.palette.windowText
        signal picked(int action)
        objectName: "menuItem_" + entry.text
        Accessible.name: entry.text
        onTriggered: entry.picked(entry.entryAction)
        contentItem: RowLayout {
            spacing: 8
            opacity: entry.enabled ? 1 : 0.4
            Item {
                Layout.preferredWidth: 14
                Layout.preferredHeight: 14
                StudioIcon {
                    anchors.fill: parent
                    symbol: entry.symbol
                    size: 14
                    color: entry.tint
                }
            }
            Label {
                Layout.fillWidth: true
                text: entry.text
                font: entry.font
                color: entry.tint
                elide: Text.ElideRight
            }
        }
    }
}

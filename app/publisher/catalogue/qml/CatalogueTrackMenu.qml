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

    // The table's entries, each as one item (the divider a thin inert line).
    Instantiator {
        model: CatalogueTrackMenuTable.entries()
        delegate: Entry {
            required property var modelData
            text: modelData.text
            symbol: modelData.symbol
            entryAction: modelData.action
            enabled: modelData.enabled
            destructive: modelData.destructive
            isDivider: modelData.isDivider
            onPicked: action => menu.chosen(action)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object as MenuItem)
    }

    // Its symbol in a column every item keeps; red when it destroys.
    component Entry: MenuItem {
        id: entry
        property string symbol: ""
        property int entryAction: CatalogueTrackMenuTable.NoAction
        property bool destructive: false
        property bool isDivider: false
        readonly property color tint: entry.destructive ? Theme.systemRed : entry.palette.windowText
        signal picked(int action)
        objectName: entry.isDivider ? "menuDivider" : "menuItem_" + entry.text
        Accessible.name: entry.isDivider ? "Divider" : entry.text
        Accessible.role: entry.isDivider ? Accessible.Separator : Accessible.MenuItem
        onTriggered: entry.picked(entry.entryAction)
        implicitHeight: entry.isDivider ? 9 : implicitContentHeight + topPadding + bottomPadding
        contentItem: entry.isDivider ? divider : line
        property Item divider: Item {
            implicitHeight: 1
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 1
                color: Theme.secondaryText
                opacity: 0.4
            }
        }
        property Item line: RowLayout {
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

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.Timeline

// The pointer layer over the arrangement canvas, with the context menu its
// secondary clicks open.
StudioTimelinePointerArea {
    id: layer
    objectName: "timelinePointerLayer"

    // The clip menu's Rename Clip: the canvas's rename alert opens empty.
    signal renameRequested()
    function commitRename(name) { menus.commitRename(name) }
    readonly property alias menuPresenter: menus

    StudioTimelineMenuPresenter {
        id: menus
        model: layer.model
        onRenameRequested: layer.renameRequested()
    }

    onContextMenuRequested: (point, inHeaderBand) => {
        if (!menus.prepare(point.y, true, layer.canvas ? layer.canvas.contextBar : 0))
            return
        contextMenu.rebuild()
        contextMenu.popup(layer, point.x, point.y)
    }

    Menu {
        id: contextMenu
        objectName: "timelineContextMenu"
        // Submenus of the last opening, which the menu does not own.
        property var submenus: []
        function rebuild() {
            while (count > 0)
                removeItem(itemAt(0))
            for (const m of submenus)
                m.destroy()
            submenus = []
            const entries = menus.entries
            for (let i = 0; i < entries.length; ++i) {
                const e = entries[i]
                if (e.role === "divider") {
                    addItem(separatorComponent.createObject(null))
                } else if (e.role === "submenu") {
                    const sub = submenuComponent.createObject(layer, { title: e.title })
                    submenus.push(sub)
                    for (let j = 0; j < e.submenu.length; ++j)
                        sub.addItem(itemComponent.createObject(null, {
                            text: e.submenu[j].title, entryIndex: i, subIndex: j }))
                    addMenu(sub)
                } else {
                    addItem(itemComponent.createObject(null, {
                        text: e.title, entryIndex: i, terse: e.terse, teaching: e.teaching,
                        bad: e.role === "destructive" }))
                }
            }
        }
    }

    Component {
        id: itemComponent
        MenuItem {
            id: entry
            property int entryIndex: -1
            property int subIndex: -1
            property string terse: ""
            property string teaching: ""
            property bool bad: false
            // Inline help by the help verbosity: the tooltip at teaching or
            // terse, the teaching text as the accessibility hint.
            readonly property string helpTip: StudioHelp.verbosity === "teaching" ? teaching
                                              : StudioHelp.verbosity === "terse" ? terse : ""
            Accessible.description: teaching
            ToolTip.visible: hovered && helpTip.length > 0
            ToolTip.text: helpTip
            ToolTip.delay: 800
            contentItem: Text {
                text: entry.text
                color: entry.bad ? StudioTokens.bad : StudioTokens.text
                font: entry.font
                verticalAlignment: Text.AlignVCenter
            }
            onTriggered: menus.choose(entryIndex, subIndex)
        }
    }
    Component {
        id: separatorComponent
        MenuSeparator {}
    }
    Component {
        id: submenuComponent
        Menu {}
    }
}

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.Timeline

// The pointer layer over the arrangement canvas, with the context menu its
// secondary clicks open.
StudioTimelinePointerArea {
    id: editingLayer
    objectName: "timelinePointerLayer"

    // The clip menu's Rename Clip: the canvas's rename alert opens empty.
    signal renameRequested()
    // The tempo badge's Set tempo, with the tempo as the alert's field shows it.
    signal tempoRequested(string text)
    function commitRename(name) { menus.commitRename(name) }
    readonly property alias menuPresenter: menus

    StudioTimelineMenuPresenter {
        id: menus
        model: editingLayer.model
        onRenameRequested: editingLayer.renameRequested()
    }

    StudioTimelineDrops {
        id: drops
        model: editingLayer.model
    }

    DropArea {
        objectName: "timelineDropArea"
        anchors.fill: parent
        keys: ["text/uri-list", "text/plain"]
        onDropped: (drop) => {
            const accepted = drops.handleDrop(drop.hasUrls ? drop.urls : [], drop.text, drop.hasText,
                                              Qt.point(drop.x, drop.y),
                                              Qt.size(editingLayer.width, editingLayer.height))
            if (accepted)
                drop.accept(Qt.CopyAction)
            else
                drop.accepted = false
        }
    }

    // The badges stand over the canvas's top right, under the header band.
    Rectangle {
        id: badges
        objectName: "tempoBadges"
        visible: drops.tempoRow || drops.metreRow
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 56
        anchors.rightMargin: 8
        width: badgeRows.implicitWidth + 12
        height: badgeRows.implicitHeight + 12
        radius: 6
        color: Qt.rgba(0, 0, 0, 0.82)

        Column {
            id: badgeRows
            x: 6
            y: 6
            spacing: 4

            Row {
                objectName: "tempoBadge"
                visible: drops.tempoRow
                spacing: 6
                anchors.right: parent.right
                Accessible.role: Accessible.Grouping
                Accessible.name: "Tempo not detected. Grid at 120 BPM. Set tempo."
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u26A0 Tempo not detected \u2014 grid at 120 BPM"
                    color: "yellow"
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                }
                Button {
                    id: setTempo
                    objectName: "setTempoButton"
                    text: "Set tempo"
                    font.pixelSize: 11
                    readonly property string terse: "Set tempo"
                    readonly property string teaching: "Enter the song's tempo when automatic detection is unavailable."
                    readonly property string helpTip: StudioHelp.verbosity === "teaching" ? teaching
                                                      : StudioHelp.verbosity === "terse" ? terse : ""
                    Accessible.description: teaching
                    ToolTip.visible: hovered && helpTip.length > 0
                    ToolTip.text: helpTip
                    ToolTip.delay: 800
                    onClicked: editingLayer.tempoRequested(drops.tempoText)
                }
            }
            Row {
                objectName: "metreBadge"
                visible: drops.metreRow
                anchors.right: parent.right
                spacing: 4
                Accessible.role: Accessible.StaticText
                Accessible.name: drops.metreAccessible
                StudioIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "info.circle"
                    size: 11
                    color: "yellow"
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: drops.metreText
                    color: "yellow"
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    Accessible.ignored: true
                }
            }
        }
    }

    onContextMenuRequested: (point, inHeaderBand) => {
        if (!menus.prepare(point.y, true, editingLayer.canvas ? editingLayer.canvas.contextBar : 0))
            return
        contextMenu.rebuild()
        contextMenu.popup(editingLayer, point.x, point.y)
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
                    const sub = submenuComponent.createObject(editingLayer, { title: e.title })
                    submenus.push(sub)
                    for (let j = 0; j < e.submenu.length; ++j)
                        sub.addItem(itemComponent.createObject(null, {
                            presenter: menus, text: e.submenu[j].title, entryIndex: i, subIndex: j }))
                    addMenu(sub)
                } else {
                    addItem(itemComponent.createObject(null, {
                        presenter: menus, text: e.title, entryIndex: i, terse: e.terse, teaching: e.teaching,
                        bad: e.role === "destructive" }))
                }
            }
        }
    }

    Component {
        id: itemComponent
        MenuItem {
            id: entry
            property StudioTimelineMenuPresenter presenter: null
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
            onTriggered: if (presenter) presenter.choose(entry.entryIndex, entry.subIndex)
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

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Window
import Velkor.Studio.Instruments.SoundPicker
import Velkor.Studio.Palette
import Velkor.Studio.Mixer

// The studio's top row, 52 high: the pane switches, the transport bar, the
// Import and Instrument menus and the help menu; it also binds the studio's
// keys and answers the sound picker.
Rectangle {
    id: toolbar
    objectName: "studioToolbar"
    property StudioRootPresenter studio: null
    readonly property StudioToolbarPresenter p: presenter
    readonly property StudioShortcutsPresenter keys: shortcuts
    // The help menu's own menu, found once it is built.
    property var helpPopup: null

    // The row's width when nothing folds: the first size of the main window asks for it.
    readonly property real naturalWidth: toolbar.fixedWidth + toolbar.sum(toolbar.groupWidths)
    // Folding: what always stays, each foldable group's width, and the groups
    // that fold for the present width (the presenter's rule and order).
    readonly property real fixedWidth: browserSwitch.implicitWidth + inspectorSwitch.implicitWidth
                                       + helpMenu.implicitWidth + transport.fixedWidth
    readonly property var groupWidths: {
        const w = Object.assign({}, transport.groupWidths)
        w["panes"] = pianoRollSwitch.implicitWidth + routingSwitch.implicitWidth
                     + keysSwitch.implicitWidth
        w["trackMenus"] = importButton.implicitWidth + instrumentButton.implicitWidth
        return w
    }
    readonly property var folded: toolbar.p.foldedGroups(toolbar.width, toolbar.fixedWidth,
                                                         toolbar.groupWidths,
                                                         overflowButton.implicitWidth)

    function shows(group: string): bool {
        return toolbar.folded.indexOf(group) < 0
    }
    function sum(widths: var): real {
        let total = 0
        for (const k in widths)
            total += widths[k]
        return total
    }

    implicitHeight: 52
    color: StudioTokens.panel
    Accessible.role: Accessible.ToolBar
    Accessible.name: "Studio toolbar"

    StudioToolbarPresenter {
        id: presenter
        root: toolbar.studio
    }
    StudioShortcutsPresenter {
        id: shortcuts
        root: toolbar.studio
        overlayOpen: importMenu.showing || instrumentMenu.showing || transport.overlayOpen
                     || overflowMenu.showing
                     || (toolbar.helpPopup !== null && toolbar.helpPopup.visible)
        // A focused text box keeps its plain keys.
        textFocus: {
            const item = toolbar.Window.activeFocusItem
            return item !== null && (item instanceof TextInput || item instanceof TextEdit)
        }
    }
    StudioShortcutButtons {
        presenter: shortcuts
    }
    StudioSoundPickerDialog {
        picker: presenter.picker
    }

    Row {
        id: row
        anchors.fill: parent
        spacing: 0

        StudioToolbarSwitch {
            id: browserSwitch
            objectName: "toolbar.browser"
            anchors.verticalCenter: parent.verticalCenter
            face: toolbar.p.browser
            onActivated: toolbar.p.flipBrowser()
        }
        StudioTransportBar {
            id: transport
            studio: toolbar.studio
            height: 52
            folded: toolbar.folded
            foldedAnchor: overflowButton
            // What the row leaves; the folding keeps it at least as wide as its controls.
            width: Math.max(0, toolbar.width - browserSwitch.width - rightGroup.width)
            clip: true
        }
        Row {
            id: rightGroup
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0

            // The folded groups' controls, in the row's order.
            Item {
                id: overflowButton
                objectName: "toolbar.overflow"
                visible: toolbar.folded.length > 0
                implicitWidth: 30
                implicitHeight: 38
                StudioIcon {
                    anchors.centerIn: parent
                    symbol: "ellipsis"
                    size: 14
                    color: overflowMenu.showing ? StudioTokens.text : StudioTokens.faint
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: overflowMenu.popup(overflowButton, 0, overflowButton.height)
                }
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: "More controls"
                // A second press closes it (a pointer closes it by pressing outside).
                Accessible.onPressAction: overflowMenu.showing
                                          ? overflowMenu.close()
                                          : overflowMenu.popup(overflowButton, 0,
                                                               overflowButton.height)
            }
            Item {
                id: importButton
                objectName: "toolbar.import"
                visible: toolbar.shows("trackMenus")
                readonly property string helpId: toolbar.p.importMenu.help
                implicitWidth: importLabel.implicitWidth + 16
                implicitHeight: 38
                Row {
                    id: importLabel
                    anchors.centerIn: parent
                    spacing: 4
                    StudioIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: toolbar.p.importMenu.symbol
                        size: 12
                        color: StudioTokens.text
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: toolbar.p.importMenu.title
                        font.pixelSize: 11
                        color: StudioTokens.text
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: importMenu.popup(importButton, 0, importButton.height)
                }
                StudioHelpTip { helpId: importButton.helpId }
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: toolbar.p.importMenu.label
                Accessible.onPressAction: importMenu.popup(importButton, 0, importButton.height)
                StudioMenuSlot {
                    id: importMenu
                    Menu {
                        objectName: "importMenu"
                        Repeater {
                            model: toolbar.p.importItems
                            MenuItem {
                                id: importItem
                                required property var modelData
                                required property int index
                                readonly property string helpId: modelData.help
                                text: modelData.title
                                onTriggered: toolbar.p.chooseImportItem(importItem.index)
                                StudioHelpTip { helpId: importItem.helpId }
                            }
                        }
                    }
                }
            }
            Item {
                id: instrumentButton
                objectName: "toolbar.instrument"
                visible: toolbar.shows("trackMenus")
                readonly property string helpId: toolbar.p.instrumentMenu.help
                implicitWidth: instrumentLabel.implicitWidth + 16
                implicitHeight: 38
                Row {
                    id: instrumentLabel
                    anchors.centerIn: parent
                    spacing: 4
                    StudioIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: toolbar.p.instrumentMenu.symbol
                        size: 12
                        color: StudioTokens.text
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: toolbar.p.instrumentMenu.title
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: StudioTokens.text
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: instrumentMenu.popup(instrumentButton, 0, instrumentButton.height)
                }
                StudioHelpTip { helpId: instrumentButton.helpId }
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: toolbar.p.instrumentMenu.label
                Accessible.onPressAction: instrumentMenu.popup(instrumentButton, 0,
                                                               instrumentButton.height)
                StudioMenuSlot {
                    id: instrumentMenu
                    Menu {
                        objectName: "instrumentMenu"
                        Repeater {
                            model: toolbar.p.instrumentItems
                            MenuItem {
                                id: instrumentItem
                                required property var modelData
                                required property int index
                                readonly property string helpId: modelData.help
                                text: modelData.title
                                onTriggered: toolbar.p.chooseInstrumentItem(instrumentItem.index)
                                StudioHelpTip { helpId: instrumentItem.helpId }
                            }
                        }
                    }
                }
            }
            StudioToolbarSwitch {
                id: pianoRollSwitch
                objectName: "toolbar.pianoRoll"
                visible: toolbar.shows("panes")
                face: toolbar.p.pianoRoll
                onActivated: toolbar.p.flipPianoRoll()
            }
            StudioToolbarSwitch {
                id: routingSwitch
                objectName: "toolbar.routing"
                visible: toolbar.shows("panes")
                face: toolbar.p.routing
                onActivated: toolbar.p.flipRouting()
            }
            StudioToolbarSwitch {
                id: keysSwitch
                objectName: "toolbar.keys"
                visible: toolbar.shows("panes")
                face: toolbar.p.keys
                onActivated: toolbar.p.flipKeys()
            }
            StudioToolbarSwitch {
                id: inspectorSwitch
                objectName: "toolbar.inspector"
                face: toolbar.p.inspector
                onActivated: toolbar.p.flipInspector()
            }
            StudioHelpMenu {
                id: helpMenu
                objectName: "toolbar.help"
                Component.onCompleted: {
                    for (let i = 0; i < helpMenu.data.length; ++i)
                        if (helpMenu.data[i].objectName === "menu")
                            toolbar.helpPopup = helpMenu.data[i]
                }
            }
        }
    }

    // An entry of the overflow menu, there while its group is folded; a
    // hidden entry takes no room.
    component FoldedItem: MenuItem {
        id: entry
        property bool folded: false
        // A switch's state; drawn as our own check mark, since the style's
        // image for checkable entries stays in Qt's pixmap cache past exit.
        property bool on: false
        property bool toggles: false
        visible: folded
        height: visible ? implicitHeight : 0
        leftPadding: 26
        indicator: StudioIcon {
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: entry.on
            symbol: "checkmark"
            size: 12
            color: entry.palette.windowText
        }
        // No submenus here; the style's arrow is an image too.
        arrow: Item {}
        Accessible.checkable: entry.toggles
        Accessible.checked: entry.on
    }

    StudioMenuSlot {
        id: overflowMenu
        Menu {
            id: overflowPopup
            objectName: "overflowMenu"
            width: Math.max(200, Math.ceil(engineEntryText.advanceWidth) + 26 + 16)

            // The engine entry is the longest; the menu is wide enough to show it whole.
            TextMetrics {
                id: engineEntryText
                font: overflowPopup.font
                text: transport.p.engine.title + " " + transport.p.chipText
            }

            // The snap grid: the same choice as the row's box, in a box of its own.
            Item {
                objectName: "overflowSnap"
                visible: !toolbar.shows("snapFollow")
                implicitWidth: 200
                implicitHeight: visible ? 36 : 0
                Text {
                    id: foldedSnapLabel
                    anchors.left: parent.left
                    anchors.leftMargin: 26
                    anchors.verticalCenter: parent.verticalCenter
                    text: transport.p.snap.label
                    font: overflowPopup.font
                    color: overflowPopup.palette.windowText
                    Accessible.ignored: true
                }
                ComboBox {
                    id: foldedSnap
                    anchors.left: foldedSnapLabel.right
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 120
                    height: 24
                    font.pixelSize: 11
                    model: transport.p.snapLabels
                    currentIndex: transport.p.snapIndex
                    onActivated: (index) => { transport.p.snapIndex = index }
                    indicator: StudioIcon {
                        x: foldedSnap.width - width - 6
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "chevron.down"
                        size: 9
                        color: StudioTokens.dim
                    }
                    Accessible.name: transport.p.snap.label
                    Accessible.description: transport.p.snap.value
                }
            }
            FoldedItem {
                folded: !toolbar.shows("snapFollow")
                text: transport.p.follow.label
                toggles: true
                on: transport.p.followPlayhead
                onTriggered: transport.p.followPlayhead = !transport.p.followPlayhead
            }
            Item {
                objectName: "overflowMasterLevel"
                visible: !toolbar.shows("masterLevel")
                implicitWidth: levelRow.implicitWidth + 24
                implicitHeight: visible ? levelRow.implicitHeight + 12 : 0
                Row {
                    id: levelRow
                    anchors.centerIn: parent
                    spacing: 12
                    StudioTransportVolumeSlider {
                        anchors.verticalCenter: parent.verticalCenter
                        control: transport.p.volume
                    }
                    StudioMeterBar {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 6
                        height: 20
                        peakDB: transport.p.peakDB
                        rmsDB: transport.p.rmsDB
                        barWidth: 6
                        Accessible.role: Accessible.ProgressBar
                        Accessible.name: transport.p.meter.label
                        Accessible.description: transport.p.meter.value
                    }
                }
            }
            FoldedItem {
                folded: !toolbar.shows("saveState")
                enabled: false
                text: toolbar.studio && toolbar.studio.saveIndicator
                      ? toolbar.studio.saveIndicator.label : ""
            }
            FoldedItem {
                folded: !toolbar.shows("engine")
                enabled: false
                text: transport.p.engine.title + " " + transport.p.chipText
                Accessible.name: transport.p.engine.label
                Accessible.description: transport.p.engine.value
            }
            FoldedItem {
                folded: !toolbar.shows("generate")
                text: transport.p.generate.title
                Accessible.description: transport.p.generateHint
                onTriggered: transport.p.pressGenerate()
            }
            // The Import and Instrument menus themselves, opened here.
            FoldedItem {
                folded: !toolbar.shows("trackMenus")
                text: toolbar.p.importMenu.label + "\u2026"
                Accessible.name: toolbar.p.importMenu.label
                onTriggered: importMenu.popup(overflowButton, 0, overflowButton.height)
            }
            FoldedItem {
                folded: !toolbar.shows("trackMenus")
                text: toolbar.p.instrumentMenu.label + "\u2026"
                Accessible.name: toolbar.p.instrumentMenu.label
                onTriggered: instrumentMenu.popup(overflowButton, 0, overflowButton.height)
            }
            FoldedItem {
                folded: !toolbar.shows("panes")
                text: toolbar.p.pianoRoll.label
                toggles: true
                on: toolbar.p.pianoRoll.active
                onTriggered: toolbar.p.flipPianoRoll()
            }
            FoldedItem {
                folded: !toolbar.shows("panes")
                text: toolbar.p.routing.label
                toggles: true
                on: toolbar.p.routing.active
                onTriggered: toolbar.p.flipRouting()
            }
            FoldedItem {
                folded: !toolbar.shows("panes")
                text: toolbar.p.keys.label
                toggles: true
                on: toolbar.p.keys.active
                onTriggered: toolbar.p.flipKeys()
            }
        }
    }
}


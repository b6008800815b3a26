pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Inspector

// Every take the engine keeps, narrowed by the search and two chips and
// newest first; click previews in place, right press opens the row's menu,
// a drag carries the take id to the timeline. The purge of unused takes asks
// first.
Item {
    id: browser
    // The studio view model.
    property alias model: rules.model
    readonly property alias presenter: rules

    StudioTakesBrowserPresenter { id: rules }

    Column {
        id: top
        width: browser.width
        spacing: 6

        Rectangle {
            objectName: "takesSearch"
            width: parent.width
            height: searchField.implicitHeight + 10
            color: StudioTokens.bg
            radius: 7
            border.width: 1
            border.color: StudioTokens.stroke
            StudioIcon {
                x: 7
                anchors.verticalCenter: parent.verticalCenter
                symbol: "magnifyingglass"
                size: 9
                color: StudioTokens.faint
            }
            TextField {
                id: searchField
                objectName: "takesSearchField"
                x: 21
                width: parent.width - 28
                anchors.verticalCenter: parent.verticalCenter
                text: rules.search
                onTextEdited: rules.search = text
                placeholderText: "Filter takes"
                placeholderTextColor: StudioTokens.faint
                font.pixelSize: 11
                color: StudioTokens.text
                padding: 0
                background: null
                Accessible.name: "Filter takes"
            }
        }

        // The chips wrap onto a second line in a narrow pane.
        Flow {
            width: parent.width
            spacing: 4
            Repeater {
                model: [{ "name": "Auditionable", "key": "auditionable" },
                        { "name": "This region", "key": "region" }]
                AbstractButton {
                    id: chip
                    required property var modelData
                    readonly property bool on: modelData.key === "region" ? rules.regionOn
                                                                          : rules.auditionableOnly
                    objectName: "chip." + modelData.key
                    enabled: modelData.key !== "region" || rules.regionEnabled
                    implicitWidth: contentItem.implicitWidth + 14
                    implicitHeight: contentItem.implicitHeight + 6
                    opacity: enabled ? 1 : 0.5
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.name
                    Accessible.description: on ? "on" : "off"
                    onClicked: {
                        if (modelData.key === "region")
                            rules.toggleRegion()
                        else
                            rules.toggleAuditionable()
                    }
                    background: Rectangle {
                        radius: height / 2
                        color: chip.on ? Qt.rgba(StudioTokens.purple.r, StudioTokens.purple.g,
                                                 StudioTokens.purple.b, 0.22)
                                       : "transparent"
                        border.width: 1
                        border.color: chip.on ? StudioTokens.purple : StudioTokens.stroke
                    }
                    contentItem: Text {
                        text: chip.modelData.name
                        font.pixelSize: 10
                        font.bold: true
                        color: chip.on ? StudioTokens.text : StudioTokens.dim
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }

        Text {
            objectName: "takesEmptyNote"
            visible: rules.emptyNote.length > 0
            width: parent.width
            leftPadding: 4
            rightPadding: 4
            topPadding: 6
            bottomPadding: 6
            text: rules.emptyNote
            font.pixelSize: 11
            color: StudioTokens.faint
            wrapMode: Text.Wrap
        }
    }

    ListView {
        id: list
        objectName: "takesList"
        anchors.top: top.bottom
        anchors.topMargin: 6
        anchors.bottom: purgeButton.visible ? purgeButton.top : parent.bottom
        anchors.bottomMargin: purgeButton.visible ? 8 : 0
        width: browser.width
        clip: true
        spacing: 6
        model: rules.rows
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: row
            required property string takeId
            required property string title
            required property string meta
            required property string badge
            required property color badgeColor
            required property color stemColor
            required property bool offline
            required property string accessibleName
            required property string accessibleValue
            // What a drag carries: the take id as plain text, which the
            // timeline's drop places by id.
            readonly property var dragData: ({ "text/plain": row.takeId })

            objectName: "take." + takeId
            width: ListView.view.width
            height: texts.implicitHeight + 10
            Accessible.role: Accessible.Button
            Accessible.name: accessibleName
            Accessible.description: accessibleValue + ". Click to preview. Drag onto a clip to use it there."

            Drag.active: dragHandler.active
            Drag.dragType: Drag.Automatic
            Drag.supportedActions: Qt.CopyAction
            Drag.mimeData: row.dragData

            Rectangle {
                anchors.fill: parent
                radius: 7
                color: Qt.rgba(StudioTokens.panelHi.r, StudioTokens.panelHi.g, StudioTokens.panelHi.b, 0.5)
                border.width: 1
                border.color: StudioTokens.strokeSoft
            }
            Rectangle {
                x: 7
                y: 8
                width: 6
                height: 6
                radius: 2
                color: row.stemColor
                opacity: row.offline ? 0.4 : 1
            }
            Column {
                id: texts
                x: 19
                y: 5
                width: row.width - 26 - (badgeBox.visible ? badgeBox.width + 6 : 0)
                spacing: 1
                Text {
                    id: takeTitle
                    objectName: "takeTitle"
                    width: parent.width
                    text: row.title
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: row.offline ? StudioTokens.faint : StudioTokens.text
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                // The kind, stems and seed wrap onto a second line in a
                // narrow column rather than losing the seed.
                Text {
                    id: takeMeta
                    objectName: "takeMeta"
                    width: parent.width
                    text: row.meta
                    font.pixelSize: 9
                    font.family: "monospace"
                    color: StudioTokens.faint
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: 2
                }
            }
            // What the row cannot show whole, its tooltip does.
            HoverHandler { id: rowHover }
            ToolTip.visible: rowHover.hovered && (takeTitle.truncated || takeMeta.truncated)
            ToolTip.delay: 800
            ToolTip.text: row.title + "\n" + row.meta
            Rectangle {
                id: badgeBox
                objectName: "takeBadge"
                visible: row.badge.length > 0
                anchors.right: parent.right
                anchors.rightMargin: 7
                y: 5
                width: badgeText.implicitWidth + 8
                height: badgeText.implicitHeight + 2
                radius: 3
                color: Qt.rgba(row.badgeColor.r, row.badgeColor.g, row.badgeColor.b, 0.14)
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: row.badge
                    font.pixelSize: 8
                    font.bold: true
                    font.letterSpacing: 0.4
                    color: row.badgeColor
                }
            }

            TapHandler {
                acceptedButtons: Qt.LeftButton
                onTapped: rules.preview(row.takeId)
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onPressedChanged: if (pressed) browser.openMenu(row.takeId)
            }
            DragHandler {
                id: dragHandler
                target: null
            }
        }
    }

    Button {
        id: purgeButton
        objectName: "purgeButton"
        visible: rules.purgeShown
        anchors.bottom: parent.bottom
        width: browser.width
        implicitHeight: contentItem.implicitHeight + 10
        text: "Purge unused takes"
        Accessible.name: "Purge unused takes"
        onClicked: rules.purgeConfirmShown = true
        background: Rectangle {
            radius: 7
            color: StudioTokens.panelHi
            border.width: 1
            border.color: StudioTokens.stroke
        }
        contentItem: Row {
            leftPadding: 8
            spacing: 5
            StudioIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "trash"
                size: 9
                color: StudioTokens.dim
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Purge unused takes"
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: StudioTokens.dim
            }
        }
    }

    // ---- the row menu, made afresh for the row it opens on ----
    function openMenu(takeId) {
        for (let i = rowMenu.count - 1; i >= 0; --i) {
            const old = rowMenu.itemAt(i)
            rowMenu.removeItem(old)
            old.destroy()
        }
        rowMenu.takeId = takeId
        for (const e of rules.menuFor(takeId)) {
            if (e.text.length === 0)
                rowMenu.addItem(separatorEntry.createObject(browser))
            else
                rowMenu.addItem(menuEntry.createObject(browser, { "text": e.text, "entryAction": e.action,
                                                               "destructive": e.destructive }))
        }
        rowMenu.popup()
    }
    Menu {
        id: rowMenu
        objectName: "takeMenu"
        property string takeId: ""
    }
    Component {
        id: menuEntry
        MenuItem {
            id: entry
            property string entryAction: ""
            property bool destructive: false
            onTriggered: rules.act(entry.entryAction, rowMenu.takeId)
            indicator: null
            arrow: null
            contentItem: Text {
                leftPadding: 6
                text: entry.text
                font.pixelSize: 12
                color: entry.destructive ? StudioTokens.bad : StudioTokens.text
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
    Component {
        id: separatorEntry
        MenuSeparator {}
    }

    // ---- the purge confirmation; closing it any way clears the flag ----
    Connections {
        target: rules
        function onChanged() {
            if (rules.purgeConfirmShown && !purgeDialog.visible)
                purgeDialog.open()
            else if (!rules.purgeConfirmShown && purgeDialog.visible)
                purgeDialog.close()
        }
    }
    Dialog {
        id: purgeDialog
        objectName: "purgeDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "Purge take audio?"
        width: 360
        onClosed: rules.purgeConfirmShown = false
        Text {
            width: purgeDialog.availableWidth
            text: "Deletes the audio of un-committed takes to reclaim space. Their lineage stays. This cannot be undone."
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: StudioTokens.text
        }
        footer: Row {
            padding: 12
            spacing: 8
            layoutDirection: Qt.RightToLeft
            Button {
                objectName: "purgeConfirm"
                text: "Purge unused takes"
                onClicked: {
                    rules.confirmPurge()
                    purgeDialog.close()
                }
                contentItem: Text {
                    text: "Purge unused takes"
                    font.pixelSize: 12
                    color: StudioTokens.bad
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
            Button {
                objectName: "purgeCancel"
                text: "Cancel"
                onClicked: purgeDialog.close()
            }
        }
    }
}

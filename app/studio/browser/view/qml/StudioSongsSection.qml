pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.Browser.View

// The Songs section: the open project, then the library's songs with their
// search (double-click to import, drag onto the timeline, "Open in Studio").
Item {
    id: section
    required property StudioSongsBrowser songs

    component Heading: Text {
        font.pixelSize: 9
        font.weight: Font.DemiBold
        font.letterSpacing: 0.8
        color: StudioTokens.faint
        topPadding: 4
        bottomPadding: 2
    }

    Column {
        id: head
        width: section.width
        spacing: 2

        Heading { text: "THIS PROJECT"; Accessible.name: "This project" }
        StudioSongRowLabel {
            objectName: "projectRow"
            visible: section.songs.hasProject
            width: parent.width
            title: section.songs.projectName
            generative: true
            selected: true
            Accessible.role: Accessible.StaticText
            Accessible.name: section.songs.projectName
            Accessible.description: "open"
        }
        Heading { text: "LIBRARY"; Accessible.name: "Library" }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            objectName: "songsNote"
            visible: text.length > 0
            width: parent.width
            wrapMode: Text.WordWrap
            text: section.songs.note
            font.pixelSize: 10
            color: StudioTokens.faint
        }
        Rectangle {
            objectName: "songSearch"
            visible: section.songs.searchShown
            width: parent.width
            height: field.implicitHeight + 10
            color: StudioTokens.bg
            radius: 7
            border.width: 1
            border.color: StudioTokens.stroke
            Accessible.role: Accessible.Grouping
            Accessible.name: "Search songs"
            StudioIcon {
                id: glass
                x: 7
                anchors.verticalCenter: parent.verticalCenter
                symbol: "magnifyingglass"
                size: 9
                color: StudioTokens.faint
            }
            TextField {
                id: field
                objectName: "songSearchField"
                x: 21
                width: parent.width - x - (clear.visible ? clear.width + 4 : 7)
                anchors.verticalCenter: parent.verticalCenter
                placeholderText: "Search songs…"
                placeholderTextColor: StudioTokens.faint
                color: StudioTokens.text
                padding: 0
                background: null
                Accessible.name: "Search songs"
                text: section.songs.query
                onTextEdited: section.songs.query = text
                font.pixelSize: 11
                StudioHelpTip { helpId: "browser.search" }
            }
            ToolButton {
                id: clear
                objectName: "songSearchClear"
                visible: section.songs.clearShown
                anchors.right: parent.right
                anchors.rightMargin: 2
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                padding: 0
                Accessible.name: "Clear song search"
                onClicked: section.songs.clearQuery()
                contentItem: StudioIcon { symbol: "xmark"; color: StudioTokens.dim; size: 8 }
                background: null
            }
        }
    }

    ListView {
        id: list
        objectName: "songsList"
        anchors.top: head.bottom
        anchors.topMargin: 2
        anchors.bottom: section.bottom
        width: section.width
        visible: count > 0
        clip: true
        spacing: 2
        model: section.songs
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: row
            required property int index
            required property string trackId
            required property string title
            required property bool audioExists
            required property string fileUrl
            required property string toolTip
            required property string hint
            readonly property var dragData: ({ "text/uri-list": row.fileUrl })

            objectName: "song." + title
            width: ListView.view.width
            height: label.implicitHeight
            Accessible.role: Accessible.ListItem
            Accessible.name: title
            Accessible.description: hint

            // A song without its audio offers nothing to drop.
            Drag.active: area.drag.active && row.audioExists
            Drag.dragType: Drag.Automatic
            Drag.supportedActions: Qt.CopyAction
            Drag.mimeData: row.dragData

            StudioSongRowLabel {
                id: label
                anchors.fill: parent
                title: row.title
                generative: true
                selected: false
                highlighted: hover.hovered && row.audioExists
                dimmed: !row.audioExists
            }
            HoverHandler { id: hover }
            HoverHandler {
                enabled: row.audioExists
                cursorShape: Qt.PointingHandCursor
            }
            ToolTip.visible: hover.hovered
            ToolTip.delay: 800
            ToolTip.text: row.toolTip
            Item { id: dragDummy }
            MouseArea {
                id: area
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                drag.target: row.audioExists ? dragDummy : null
                onDoubleClicked: (mouse) => {
                    if (mouse.button === Qt.LeftButton)
                        section.songs.doubleClick(row.index, (mouse.modifiers & Qt.ControlModifier) !== 0)
                }
                onClicked: (mouse) => {
                    if (mouse.button === Qt.RightButton && row.audioExists) menu.popup()
                }
            }
            Menu {
                id: menu
                objectName: "songMenu"
                MenuItem {
                    objectName: "openInStudio"
                    text: "Open in Studio"
                    onTriggered: section.songs.openInStudio(row.index)
                }
            }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQml.Models
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.Browser.View

// The Sounds section: search, kind and fit chips, the folder's summary, the
// sounds (click to hear, drag onto a track, "Load into Sampler"), the empty
// note with its folder button, the audition's failure, and get more sounds.
Item {
    id: panel
    required property StudioSoundsBrowser sounds
    Accessible.role: Accessible.Grouping
    Accessible.name: "Sounds"
    // The first showing follows the project and starts the first scan.
    Component.onCompleted: if (visible) sounds.start()
    onVisibleChanged: if (visible) sounds.start()

    component Chip: Rectangle {
        id: chip
        required property string title
        required property bool on
        required property string helpId
        signal clicked()
        width: chipText.implicitWidth + 12
        height: chipText.implicitHeight + 4
        radius: height / 2
        color: on ? Qt.rgba(StudioTokens.cyan.r, StudioTokens.cyan.g, StudioTokens.cyan.b, 0.22)
                  : StudioTokens.panelHi
        border.width: 1
        border.color: on ? StudioTokens.cyan : StudioTokens.strokeSoft
        Accessible.role: Accessible.Button
        Accessible.name: title
        Accessible.description: on ? "on" : "off"
        Text {
            id: chipText
            anchors.centerIn: parent
            text: chip.title
            font.pixelSize: 10
            color: chip.on ? StudioTokens.text : StudioTokens.dim
        }
        TapHandler { onTapped: chip.clicked() }
        StudioHelpTip { helpId: chip.helpId }
    }

    Column {
        id: head
        width: panel.width
        spacing: 4

        Rectangle {
            width: parent.width
            height: search.implicitHeight + 10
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
                id: search
                objectName: "soundsSearch"
                x: 21
                width: parent.width - x - (soundsClear.visible ? soundsClear.width + 4 : 7)
                anchors.verticalCenter: parent.verticalCenter
                placeholderText: "Search sounds"
                placeholderTextColor: StudioTokens.faint
                color: StudioTokens.text
                padding: 0
                background: null
                Accessible.name: "Search sounds"
                text: panel.sounds.query
                onTextEdited: panel.sounds.query = text
                font.pixelSize: 11
                StudioHelpTip { helpId: "sounds.search" }
            }
            ToolButton {
                id: soundsClear
                objectName: "soundsClear"
                visible: panel.sounds.clearShown
                anchors.right: parent.right
                anchors.rightMargin: 2
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                padding: 0
                Accessible.name: "Clear sound search"
                onClicked: panel.sounds.clearQuery()
                contentItem: StudioIcon { symbol: "xmark"; color: StudioTokens.dim; size: 8 }
                background: null
            }
        }
        Flow {
            width: parent.width
            spacing: 3
            Repeater {
                model: [["All", "all", "sounds.kind"], ["Hits", "hits", "sounds.kind.hits"],
                        ["Loops", "loops", "sounds.kind.loops"], ["Stems", "stems", "sounds.kind.stems"]]
                delegate: Chip {
                    required property var modelData
                    objectName: "chip." + modelData[1]
                    title: modelData[0]
                    helpId: modelData[2]
                    on: panel.sounds.kindChip === modelData[1]
                    onClicked: panel.sounds.clickChip(modelData[1])
                }
            }
        }
        Flow {
            width: parent.width
            spacing: 3
            Chip {
                objectName: "chip.inTempo"
                title: "In tempo"
                helpId: "sounds.inTempo"
                on: panel.sounds.inTempo
                onClicked: panel.sounds.clickChip("inTempo")
            }
            Chip {
                objectName: "chip.inKey"
                title: "In key"
                helpId: "sounds.inKey"
                on: panel.sounds.inKey
                onClicked: panel.sounds.clickChip("inKey")
            }
        }
        Text {
            objectName: "soundsSummary"
            visible: text.length > 0
            text: panel.sounds.summary
            font.pixelSize: 9
            font.family: "monospace"
            color: StudioTokens.faint
        }
        Text {
            objectName: "soundsEmpty"
            visible: text.length > 0
            width: parent.width
            wrapMode: Text.WordWrap
            text: panel.sounds.emptyMessage
            font.pixelSize: 10
            color: StudioTokens.faint
        }
        StudioBrowserButton {
            objectName: "chooseFolder"
            visible: panel.sounds.chooseFolderShown
            text: "Choose sounds folder…"
            Accessible.name: "Choose sounds folder"
            font.pixelSize: 10
            onClicked: panel.sounds.chooseFolder()
            StudioHelpTip { helpId: "sounds.folder" }
        }
    }

    ListView {
        id: list
        objectName: "soundsList"
        visible: panel.sounds.emptyMessage.length === 0
        anchors.top: head.bottom
        anchors.topMargin: 2
        anchors.bottom: foot.top
        anchors.bottomMargin: 2
        width: panel.width
        clip: true
        spacing: 2
        model: panel.sounds
        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: row
            required property int index
            required property string soundId
            required property string name
            required property string metaLine
            required property bool auditioning
            required property string dragText
            required property bool exists
            readonly property var dragData: ({ "text/plain": row.dragText })

            objectName: "sound." + soundId
            width: ListView.view.width
            height: texts.implicitHeight + 8
            Accessible.role: Accessible.Button
            Accessible.name: name
            Accessible.description: metaLine
            StudioHelpTip {
                helpId: "sounds.row"
                describesParent: false
            }

            // A sound gone since the scan is not offered to the timeline.
            Drag.active: dragHandler.active && row.exists
            Drag.dragType: Drag.Automatic
            Drag.supportedActions: Qt.CopyAction
            Drag.mimeData: row.dragData

            Rectangle {
                anchors.fill: parent
                radius: 5
                color: row.auditioning
                       ? Qt.rgba(StudioTokens.cyan.r, StudioTokens.cyan.g, StudioTokens.cyan.b, 0.18)
                       : Qt.rgba(StudioTokens.panelHi.r, StudioTokens.panelHi.g, StudioTokens.panelHi.b, 0.4)
            }
            Rectangle {
                x: 6
                y: 7
                width: 6
                height: 6
                radius: 1
                color: row.auditioning ? StudioTokens.cyan : StudioTokens.faint
            }
            Column {
                id: texts
                x: 17
                y: 4
                width: row.width - 22
                Text {
                    width: parent.width
                    text: row.name
                    font.pixelSize: 11
                    font.weight: row.auditioning ? Font.DemiBold : Font.Normal
                    color: row.auditioning ? StudioTokens.cyan : StudioTokens.text
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                }
                Text {
                    width: parent.width
                    text: row.metaLine
                    font.pixelSize: 9
                    color: StudioTokens.faint
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            TapHandler {
                acceptedButtons: Qt.LeftButton
                onTapped: panel.sounds.audition(row.index)
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: menu.popup()
            }
            DragHandler {
                id: dragHandler
                target: null
            }
            Menu {
                id: menu
                MenuItem {
                    text: "Load into Sampler"
                    onTriggered: panel.sounds.loadIntoSampler(row.index)
                    StudioHelpTip { helpId: "sounds.row.loadSampler" }
                }
            }
        }
    }

    Column {
        id: foot
        anchors.bottom: panel.bottom
        width: panel.width
        spacing: 4
        Text {
            objectName: "auditionFailure"
            visible: text.length > 0
            width: parent.width
            wrapMode: Text.WordWrap
            text: panel.sounds.failure
            font.pixelSize: 10
            color: StudioTokens.faint
        }
        StudioSoundsGetSection {
            width: parent.width
            sounds: panel.sounds
        }
    }
}

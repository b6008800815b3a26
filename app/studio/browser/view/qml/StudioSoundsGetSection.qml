pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Palette
import Velkor.Studio.Browser.View

// Get more sounds: the service's packs, the account key asked once, Stop
// while a pack downloads, and Update tempos.
Column {
    id: section
    required property StudioSoundsBrowser sounds
    spacing: 4

    Rectangle { width: section.width; height: 1; color: StudioTokens.strokeSoft }
    ToolButton {
        id: getMore
        objectName: "getMore"
        text: (section.sounds.showGet ? "▾ " : "▸ ")
              + (section.sounds.showGet ? "Hide sound packs" : "Get more sounds…")
        Accessible.name: "Get more sounds"
        font.pixelSize: 10
        contentItem: Text {
            text: getMore.text
            font: getMore.font
            color: getMore.hovered ? StudioTokens.text : StudioTokens.dim
        }
        onClicked: section.sounds.toggleGet()
        // A screen reader's press reached no click of this button: it does
        // what the click does.
        Accessible.onPressAction: section.sounds.toggleGet()
        StudioHelpTip { helpId: "sounds.get" }
    }
    Text {
        objectName: "getStatus"
        visible: section.sounds.showGet && text.length > 0
        width: section.width
        text: section.sounds.statusLine
        font.pixelSize: 9
        font.family: "monospace"
        color: StudioTokens.dim
        elide: Text.ElideRight
    }
    Row {
        objectName: "keyRow"
        visible: section.sounds.showGet && !section.sounds.working && section.sounds.keyRowShown
        spacing: 4
        PasswordField {
            id: keyField
            objectName: "keyField"
            width: section.width - saveButton.width - 4
            placeholderText: section.sounds.keyPlaceholder
            accessibleName: "Sounds account key"
            font.pixelSize: 10
            color: StudioTokens.text
            placeholderTextColor: StudioTokens.faint
            topPadding: 3
            bottomPadding: 3
            background: Rectangle {
                radius: 5
                color: StudioTokens.bg
                border.width: 1
                border.color: StudioTokens.stroke
            }
            StudioHelpTip { helpId: "sounds.key" }
        }
        StudioBrowserButton {
            id: saveButton
            objectName: "keySave"
            text: "Save"
            Accessible.name: "Save sounds key"
            font.pixelSize: 10
            onClicked: {
                section.sounds.saveKey(keyField.text)
                keyField.text = ""
            }
            StudioHelpTip { helpId: "sounds.key.save" }
        }
    }
    ListView {
        id: packList
        objectName: "packList"
        visible: section.sounds.showGet && !section.sounds.working
        width: section.width
        height: Math.min(contentHeight, 150)
        clip: true
        spacing: 2
        model: section.sounds.packs
        ScrollBar.vertical: ScrollBar {}
        delegate: ItemDelegate {
            id: pack
            required property string slug
            required property string title
            required property int count
            required property string countText
            objectName: "pack." + slug
            width: ListView.view.width
            height: 22
            Accessible.name: title
            Accessible.description: countText
            onClicked: section.sounds.getPack(slug)
            StudioHelpTip { helpId: "sounds.pack" }
            contentItem: Item {
                Text {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.rightMargin: 30
                    anchors.verticalCenter: parent.verticalCenter
                    text: pack.title
                    font.pixelSize: 10
                    color: StudioTokens.text
                    elide: Text.ElideRight
                }
                Text {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: pack.count
                    font.pixelSize: 9
                    color: StudioTokens.faint
                }
            }
        }
    }
    StudioBrowserButton {
        objectName: "stopDownload"
        visible: section.sounds.showGet && section.sounds.working
        text: "Stop"
        Accessible.name: "Stop downloading"
        font.pixelSize: 10
        onClicked: section.sounds.stopDownload()
        StudioHelpTip { helpId: "sounds.stop" }
    }
    StudioBrowserButton {
        objectName: "updateTempos"
        visible: section.sounds.showGet
        text: "Update tempos"
        Accessible.name: "Update tempos"
        enabled: section.sounds.temposEnabled
        opacity: section.sounds.temposEmphasised ? 1 : 0.5
        font.pixelSize: 10
        onClicked: section.sounds.refreshTempos()
        StudioHelpTip { helpId: "sounds.tempos" }
    }
}

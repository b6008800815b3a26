pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Library.View

// The shared design of the artist and album rows: the large picture, the
// small one (or its placeholder) beside the name, the counts line, the drop
// target for a dragged track's id text and the context menu. The two rows
// give what differs.
ItemDelegate {
    id: row

    // name, countsText, initial, hasPicture, picturePath.
    required property var summary
    required property bool isSelected
    // {artist: name} or {artist: name, album: name}.
    required property var artworkType
    required property bool round
    required property int largeSize
    required property string changeText
    required property string removeText
    required property string renameText
    required property string deleteText
    readonly property bool isHovered: hover.hovered
    property bool isDropTarget: false
    // The small picture decoded (else its placeholder shows).
    property bool smallReady: false

    signal select()
    signal dropText(string text)
    signal changePicture()
    signal removePicture()
    signal rename()
    signal deleteGroup()

    readonly property color accent: row.palette.highlight
    readonly property string name: row.summary.name ?? ""

    focusPolicy: Qt.NoFocus
    padding: 8
    leftPadding: 12
    rightPadding: 12
    // An item delegate, so that the row reads as a list item: this Qt's
    // Control reads as a filler whatever role it is given. Its press does
    // what a click on the row does; the pointer goes through the handlers.
    Accessible.role: Accessible.ListItem
    Accessible.onPressAction: row.select()
    Accessible.name: row.name

    background: Rectangle {
        radius: 6
        color: row.isSelected ? Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.20)
             : row.isHovered ? Qt.rgba(0.5, 0.5, 0.5, 0.05) : "transparent"
        Rectangle {
            objectName: "dropFill"
            anchors.fill: parent
            radius: 6
            color: Qt.rgba(row.accent.r, row.accent.g, row.accent.b, row.isDropTarget ? 0.10 : 0)
            border.width: 2
            border.color: row.isDropTarget ? row.accent : "transparent"
        }
    }

    HoverHandler { id: hover }
    TapHandler { onTapped: row.select() }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (groupMenu.createObject(row) as Menu).popup()
    }
    DropArea {
        objectName: "groupDropArea"
        anchors.fill: parent
        keys: ["text/plain"]
        onEntered: row.isDropTarget = true
        onExited: row.isDropTarget = false
        onDropped: (drop) => {
            row.isDropTarget = false
            drop.accept(Qt.MoveAction)
            row.dropText(drop.text)
        }
    }

    contentItem: RowLayout {
        spacing: 12
        ArtworkImageView {
            objectName: "largePicture"
            implicitWidth: row.largeSize
            implicitHeight: row.largeSize
            type: row.artworkType
            size: row.largeSize
            imageURL: row.summary.hasPicture ? "file://" + row.summary.picturePath : ""
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                spacing: 6
                Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    Image {
                        objectName: "smallPicture"
                        anchors.fill: parent
                        visible: row.smallReady
                        onStatusChanged: row.smallReady = status === Image.Ready
                        asynchronous: false
                        cache: false
                        fillMode: Image.PreserveAspectCrop
                        sourceSize.width: 48
                        sourceSize.height: 48
                        source: row.summary.hasPicture
                                ? "image://velkor-artwork/" + encodeURIComponent(row.summary.picturePath) : ""
                    }
                    Rectangle {
                        objectName: "smallPlaceholder"
                        anchors.fill: parent
                        visible: !row.smallReady
                        radius: row.round ? 12 : 4
                        color: Qt.rgba(row.accent.r, row.accent.g, row.accent.b, row.round ? 0.30 : 0.20)
                        Label {
                            objectName: "placeholderText"
                            anchors.centerIn: parent
                            visible: row.round
                            text: row.summary.initial ?? ""
                            font.bold: true
                            font.pixelSize: 10
                        }
                        StudioIcon {
                            objectName: "placeholderNote"
                            anchors.centerIn: parent
                            visible: !row.round
                            symbol: "music.note"
                            size: 10
                            width: 10
                            height: 10
                            color: row.palette.windowText
                        }
                    }
                }
                Label {
                    objectName: "nameLabel"
                    Layout.fillWidth: true
                    text: row.name
                    elide: Text.ElideRight
                    font.weight: row.isSelected ? Font.DemiBold : Font.Normal
                }
            }
            Label {
                objectName: "countsLabel"
                text: row.summary.countsText ?? ""
                color: row.palette.placeholderText
                font.pixelSize: Math.round(row.font.pixelSize * 0.85)
            }
        }
    }

    Component {
        id: groupMenu
        Menu {
            id: menu
            objectName: "groupRowMenu"
            onClosed: menu.destroy()
            LibraryMenuItem {
                objectName: "changePictureItem"
                text: row.changeText
                symbol: "photo"
                onTriggered: row.changePicture()
            }
            LibraryMenuItem {
                objectName: "removePictureItem"
                text: row.removeText
                symbol: "trash"
                destructive: true
                // From the picture, not from `visible`: that reads false while
                // the menu is still closed, and the list placed the entries
                // below at the height it had then, over this one.
                readonly property bool wanted: row.summary.hasPicture === true
                visible: wanted
                height: wanted ? implicitHeight : 0
                onTriggered: row.removePicture()
            }
            MenuSeparator {}
            LibraryMenuItem {
                objectName: "renameItem"
                text: row.renameText
                symbol: "pencil"
                onTriggered: row.rename()
            }
            LibraryMenuItem {
                objectName: "deleteItem"
                text: row.deleteText
                symbol: "trash"
                destructive: true
                onTriggered: row.deleteGroup()
            }
        }
    }
}

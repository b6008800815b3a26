pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Library.View
import Velkor.Library.Dialogs

// One track of the column browser's track column: artwork with play or pause
// (a spinner while the engineer analyses it), title, length, tempo, stars,
// the published dot and the actions menu. It keeps only its hover state;
// each action fires a signal its parent handles.
ItemDelegate {
    id: row
    objectName: "trackRowView"

    // id (upper-case UUID text), title, durationText, hasBpm, tempoText, rating.
    required property var track
    // The artwork file to show (the track's own, else the album's); "" for none.
    required property string artworkPath
    required property string audioURL
    required property bool isPlaying
    required property bool isSelected
    required property bool isPublished
    required property bool isAnalyzing
    required property string siteName
    readonly property bool isHovered: hover.hovered

    signal select()
    signal play()
    signal pause()
    signal edit()
    signal exportAudio()
    signal deleteTrack()
    signal ratingChange(int rating)
    // One of the five menu notifications, by name.
    signal command(string name)

    readonly property color secondary: row.palette.placeholderText

    focusPolicy: Qt.NoFocus
    padding: 8
    leftPadding: 12
    rightPadding: 12
    // An item delegate, so that the row reads as a list item: this Qt's
    // Control reads as a filler whatever role it is given. Its press does
    // what a click on the row does; the pointer goes through the handlers.
    Accessible.role: Accessible.ListItem
    Accessible.onPressAction: row.select()
    Accessible.name: row.track.title

    background: Rectangle {
        radius: 6
        color: row.isSelected ? Qt.rgba(row.palette.highlight.r, row.palette.highlight.g,
                                        row.palette.highlight.b, 0.15)
             : row.isHovered ? Qt.rgba(0.5, 0.5, 0.5, 0.10) : "transparent"
    }

    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.CopyAction | Qt.MoveAction
    Drag.mimeData: ({ "text/plain": row.track.id, "text/uri-list": row.audioURL })

    HoverHandler { id: hover }
    // The drag runs to its end inside the assignment; a binding to the
    // handler would be re-entered as it ends (a drop may move the track away).
    DragHandler {
        id: dragHandler
        target: null
        onActiveChanged: row.Drag.active = dragHandler.active
    }
    TapHandler {
        onTapped: row.select()
        onDoubleTapped: row.edit()
    }

    contentItem: RowLayout {
        spacing: 12

        Item {
            objectName: "artworkCell"
            implicitWidth: 50
            implicitHeight: 50
            ArtworkImageView {
                anchors.fill: parent
                type: ({ track: row.track.id })
                size: 50
                imageURL: row.artworkPath !== "" ? "file://" + row.artworkPath : ""
            }
            Rectangle {
                objectName: "analysisLayer"
                anchors.fill: parent
                visible: row.isAnalyzing
                color: Qt.rgba(0, 0, 0, 0.4)
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    running: row.isAnalyzing
                }
            }
            RoundButton {
                objectName: "playPauseButton"
                anchors.centerIn: parent
                visible: !row.isAnalyzing && (row.isPlaying || row.isHovered)
                focusPolicy: Qt.NoFocus
                flat: true
                text: row.isPlaying ? qsTr("Pause %1").arg(row.track.title) : qsTr("Play %1").arg(row.track.title)
                display: AbstractButton.IconOnly
                Accessible.name: text
                background: Rectangle { radius: width / 2; color: Qt.rgba(0, 0, 0, 0.6) }
                contentItem: StudioIcon {
                    symbol: row.isPlaying ? "pause.fill" : "play.fill"
                    size: 16
                    color: "white"
                }
                onClicked: row.isPlaying ? row.pause() : row.play()
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                objectName: "titleLabel"
                Layout.fillWidth: true
                text: row.track.title
                elide: Text.ElideRight
                font.weight: row.isSelected ? Font.DemiBold : Font.Normal
            }
            RowLayout {
                spacing: 8
                Label {
                    objectName: "durationLabel"
                    text: row.track.durationText
                    color: row.secondary
                    font.pixelSize: Math.round(row.font.pixelSize * 0.85)
                }
                Label {
                    objectName: "tempoBullet"
                    visible: row.track.hasBpm
                    text: "\u2022"
                    color: row.secondary
                }
                Label {
                    objectName: "tempoLabel"
                    visible: row.track.hasBpm
                    text: row.track.tempoText
                    color: row.secondary
                    font.pixelSize: Math.round(row.font.pixelSize * 0.85)
                }
                StarRatingView {
                    objectName: "stars"
                    rating: row.track.rating
                    isInteractive: true
                    starSize: 11  // four fifths of the flat list's stars
                    onRatingChange: (rating) => row.ratingChange(rating)
                }
                Control {
                    objectName: "publishedBadge"
                    visible: row.isPublished
                    hoverEnabled: true
                    padding: 0
                    implicitWidth: 8
                    implicitHeight: 8
                    background: Rectangle { radius: 4; color: "#34C759" }
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Published on %1").arg(row.siteName)
                }
            }
        }

        ToolButton {
            objectName: "actionsButton"
            focusPolicy: Qt.NoFocus
            text: qsTr("Actions for %1").arg(row.track.title)
            display: AbstractButton.IconOnly
            Accessible.name: text
            ToolTip.visible: hovered
            ToolTip.text: text
            contentItem: StudioIcon {
                symbol: "ellipsis.circle"
                size: 16
                color: row.isHovered ? row.palette.buttonText : row.secondary
            }
            onClicked: (actionsMenu.createObject(row) as Menu).popup()
        }
    }

    Component {
        id: actionsMenu
        Menu {
            id: menu
            objectName: "trackRowActions"
            onClosed: menu.destroy()
            LibraryMenuItem { text: qsTr("Edit Track..."); onTriggered: row.edit() }
            LibraryMenuItem { text: qsTr("Export..."); onTriggered: row.exportAudio() }
            LibraryMenuItem {
                text: qsTr("Analyze with Engineer")
                symbol: "tuningfork"
                onTriggered: row.command("AnalyzeWithEngineer")
            }
            MenuSeparator {}
            LibraryMenuItem {
                objectName: "deleteItem"
                text: qsTr("Delete")
                destructive: true
                onTriggered: row.deleteTrack()
            }
            MenuSeparator {}
            LibraryMenuItem {
                objectName: "publishItemA"
                text: row.isPublished ? qsTr("Update on %1").arg(row.siteName) : qsTr("Publish to %1").arg(row.siteName)
                symbol: row.isPublished ? "arrow.triangle.2.circlepath" : "icloud.and.arrow.up"
                onTriggered: row.command(row.isPublished ? "UpdatePublishedTrack" : "PublishTrack")
            }
            LibraryMenuItem {
                objectName: "publishItemB"
                text: row.isPublished ? qsTr("Unpublish") : qsTr("Add to Publish Queue")
                symbol: row.isPublished ? "icloud.slash" : "text.badge.plus"
                destructive: row.isPublished
                onTriggered: row.command(row.isPublished ? "UnpublishTrack" : "StageForPublish")
            }
        }
    }
}

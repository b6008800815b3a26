pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// One track of the flat list: the tick in selection mode, play or pause and
// stop, the title with its artist and length, the stars, the published mark
// and the actions menu. It keeps no data: each control fires the signal its
// parent handles. Dragging it offers the track's id as text and its audio
// file, which a file manager takes.
Control {
    id: row
    objectName: "libraryTrackRow"

    // The track's shown fields: id (upper-case UUID text), title, artist,
    // album, rating, durationText, hasBpm, bpmText, audioURL.
    required property var track
    required property bool isSelected
    required property bool isPlaying
    required property bool selectionMode
    required property bool isChecked
    required property bool isPublished
    // {trackId, studioTrackId} of the published track, or null.
    required property var publishedTrack
    required property bool isAnalyzing
    property bool showPublishPopover: false

    signal toggleSelection()
    signal play()
    signal pause()
    signal stop()
    signal edit()
    // `export` and `delete` are reserved words in QML.
    signal exportAudio()
    signal copy()
    signal deleteTrack()
    signal ratingChange(int rating)
    signal autoName()
    signal sendToStudio()
    signal moveTrack()
    signal openInStudio()
    signal separateIntoStems()

    readonly property color secondary: row.palette.placeholderText
    readonly property string artistText: row.track.artist !== "" ? row.track.artist : qsTr("Unknown Artist")

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    padding: 0
    leftPadding: 10
    rightPadding: 10
    implicitHeight: 52
    Accessible.role: Accessible.ListItem
    Accessible.name: row.track.title

    // The window's colour under the rounded highlight: an opaque row hides
    // what lies behind it, so the software renderer's redrawn area stays one
    // rectangle a row however many items a scroll moves (it kept every
    // glyph's and icon's rectangle apart, half of a fast scroll's frame).
    background: Rectangle {
        color: row.palette.window
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: row.isSelected ? Qt.rgba(row.palette.highlight.r, row.palette.highlight.g,
                                            row.palette.highlight.b, 0.18)
                 : row.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.10) : "transparent"
        }
    }

    Drag.active: dragHandler.active
    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.CopyAction
    Drag.mimeData: ({ "text/plain": row.track.id, "text/uri-list": row.track.audioURL })

    DragHandler {
        id: dragHandler
        target: null
    }
    TapHandler {
        onDoubleTapped: row.edit()
    }

    contentItem: RowLayout {
        spacing: 10

        ToolButton {
            objectName: "tickButton"
            visible: row.selectionMode
            focusPolicy: Qt.NoFocus
            text: row.isChecked ? qsTr("Untick %1").arg(row.track.title) : qsTr("Tick %1").arg(row.track.title)
            display: AbstractButton.IconOnly
            Accessible.name: text
            contentItem: StudioIcon {
                symbol: row.isChecked ? "checkmark.circle.fill" : "circle"
                size: 16
                color: row.isChecked ? row.palette.highlight : row.secondary
            }
            onClicked: row.toggleSelection()
        }

        ToolButton {
            objectName: "playPauseButton"
            focusPolicy: Qt.NoFocus
            text: row.isPlaying ? qsTr("Pause %1").arg(row.track.title) : qsTr("Play %1").arg(row.track.title)
            display: AbstractButton.IconOnly
            Accessible.name: text
            contentItem: StudioIcon {
                symbol: row.isPlaying ? "pause.fill" : "play.fill"
                size: 14
                color: row.palette.buttonText
            }
            onClicked: row.isPlaying ? row.pause() : row.play()
        }
        // The stop button's place is kept while it is hidden, so titles stay in line.
        Item {
            implicitWidth: 32
            implicitHeight: 32
            ToolButton {
                objectName: "stopButton"
                anchors.fill: parent
                visible: row.isPlaying
                focusPolicy: Qt.NoFocus
                text: qsTr("Stop %1").arg(row.track.title)
                display: AbstractButton.IconOnly
                Accessible.name: text
                contentItem: StudioIcon {
                    symbol: "stop.fill"
                    size: 14
                    color: row.palette.buttonText
                }
                onClicked: row.stop()
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "titleLabel"
                Layout.fillWidth: true
                text: row.track.title
                elide: Text.ElideRight
                font.weight: row.isSelected ? Font.DemiBold : Font.Normal
            }
            Label {
                Layout.fillWidth: true
                text: row.track.hasBpm ? qsTr("%1 · %2 · %3 BPM").arg(row.artistText).arg(row.track.durationText).arg(row.track.bpmText)
                                       : qsTr("%1 · %2").arg(row.artistText).arg(row.track.durationText)
                elide: Text.ElideRight
                color: row.secondary
                font.pixelSize: Math.round(row.font.pixelSize * 0.85)
            }
        }

        BusyIndicator {
            visible: row.isAnalyzing
            running: row.isAnalyzing
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
        }

        Rectangle {
            objectName: "publishedBadge"
            visible: row.isPublished
            width: 8
            height: 8
            radius: 4
            color: "#34C759"
        }

        StarRatingView {
            objectName: "stars"
            rating: row.track.rating
            isInteractive: true
            onRatingChange: (rating) => row.ratingChange(rating)
        }

        ToolButton {
            objectName: "actionsButton"
            focusPolicy: Qt.NoFocus
            text: qsTr("Actions for %1").arg(row.track.title)
            display: AbstractButton.IconOnly
            Accessible.name: text
            contentItem: StudioIcon {
                symbol: "ellipsis.circle"
                size: 16
                color: row.hovered ? row.palette.buttonText : row.secondary
            }
            onClicked: (actionsMenu.createObject(row) as Menu).popup()
        }
    }

    // Made each time the menu opens and gone when it closes: a long list
    // keeps only its rows' own items alive while it scrolls.
    Component {
        id: actionsMenu
        Menu {
            id: menu
            objectName: "trackActions"
            onClosed: menu.destroy()
            MenuItem { text: qsTr("Open in Studio"); onTriggered: row.openInStudio() }
            MenuItem { text: qsTr("Split into Stems"); onTriggered: row.separateIntoStems() }
            MenuItem { text: qsTr("Send to Studio"); onTriggered: row.sendToStudio() }
            MenuItem { text: qsTr("Move to Artist/Album"); onTriggered: row.moveTrack() }
            MenuItem { text: qsTr("Auto-name Track"); onTriggered: row.autoName() }
            MenuItem { text: qsTr("Duplicate Track"); onTriggered: row.copy() }
            MenuItem { text: qsTr("Export Audio File"); onTriggered: row.exportAudio() }
            MenuSeparator {}
            MenuItem { text: qsTr("Delete Track"); onTriggered: row.deleteTrack() }
        }
    }
}

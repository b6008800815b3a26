pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Screens

// The library import browser: every library track with an "Add" button that
// queues it, disabled while it is queued.
Rectangle {
    id: browser
    objectName: "libraryImportBrowser"
    required property LibraryImportListModel tracks
    // The most the panel takes (200 above the list, 250 in the empty state).
    property real maximumHeight: 200

    radius: 10
    color: browser.palette.base
    implicitHeight: Math.min(content.implicitHeight + 24, browser.maximumHeight)
    clip: true

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Label {
                text: "Library Tracks"
                font.pixelSize: Theme.bodyPixelSize
                font.weight: Font.DemiBold
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "libraryTrackCount"
                text: browser.tracks.countText
                font.pixelSize: Theme.captionPixelSize
                color: Theme.secondaryText
            }
        }
        Label {
            objectName: "libraryEmptyLine"
            visible: browser.tracks.count === 0
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 20
            Layout.bottomMargin: 20
            text: "No tracks in library yet. Generate some music first!"
            font.pixelSize: Theme.captionPixelSize
            color: Theme.secondaryText
        }
        ListView {
            id: list
            objectName: "libraryImportList"
            visible: browser.tracks.count > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: list.contentHeight
            clip: true
            model: browser.tracks
            boundsBehavior: Flickable.StopAtBounds
            Accessible.role: Accessible.List
            Accessible.name: "Library tracks"
            ScrollBar.vertical: ScrollBar {}
            delegate: Rectangle {
                id: track
                required property int index
                required property string trackId
                required property string title
                required property string artist
                required property string genre
                required property string bpmText
                required property int rating
                required property bool queued
                objectName: "libraryTrack_" + track.trackId
                width: ListView.view.width
                implicitHeight: line.implicitHeight + 8
                color: track.index % 2 === 0 ? "transparent"
                                             : Qt.rgba(track.palette.text.r, track.palette.text.g,
                                                       track.palette.text.b, 0.04)
                RowLayout {
                    id: line
                    anchors.fill: parent
                    anchors.leftMargin: 6
                    anchors.rightMargin: 6
                    spacing: 10
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: track.title
                            textFormat: Text.PlainText
                            font.pixelSize: Theme.bodyPixelSize
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        RowLayout {
                            spacing: 6
                            Label {
                                objectName: "trackArtist"
                                visible: track.artist !== ""
                                text: track.artist
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.captionPixelSize
                                color: Theme.secondaryText
                            }
                            Label {
                                objectName: "trackGenre"
                                visible: track.genre !== ""
                                text: track.genre
                                textFormat: Text.PlainText
                                font.pixelSize: Theme.caption2PixelSize
                                leftPadding: 5
                                rightPadding: 5
                                topPadding: 1
                                bottomPadding: 1
                                background: Rectangle {
                                    radius: height / 2
                                    color: Qt.rgba(Theme.secondaryText.r, Theme.secondaryText.g,
                                                   Theme.secondaryText.b, 0.15)
                                }
                            }
                            Label {
                                objectName: "trackBpm"
                                visible: track.bpmText !== ""
                                text: track.bpmText
                                font.pixelSize: Theme.caption2PixelSize
                                color: Theme.systemGray
                            }
                        }
                    }
                    Row {
                        objectName: "trackStars"
                        visible: track.rating >= 1
                        spacing: 1
                        Accessible.role: Accessible.StaticText
                        Accessible.name: track.rating + " stars"
                        Repeater {
                            model: track.rating
                            delegate: StudioIcon {
                                symbol: "star.fill"
                                color: Theme.systemYellow
                                size: 10
                                implicitWidth: 10
                                implicitHeight: 10
                            }
                        }
                    }
                    Button {
                        objectName: "addTrack"
                        text: "Add"
                        enabled: !track.queued
                        font.pixelSize: Theme.captionPixelSize
                        padding: 4
                        Accessible.name: "Add " + track.title
                        onClicked: browser.tracks.add(track.index)
                    }
                }
            }
        }
    }
}

pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Catalogue

// The sorted, filtered tracks as albums across artists: one block per album
// (made as it scrolls into view) with its header, its compact rows unless
// collapsed, and a divider. No passing track leaves an empty scroll area.
Item {
    id: albums
    objectName: "catalogueAlbumView"
    required property CataloguePresenter presenter
    readonly property color tertiary: Qt.rgba(0.6, 0.6, 0.62, 0.6)

    // Its blocks follow the catalogue while the view mode is the album view.
    readonly property CatalogueAlbumModel albumModel: CatalogueAlbumModel {
        presenter: albums.presenter
    }

    ListView {
        id: blocks
        objectName: "catalogueAlbumBlocks"
        anchors.fill: parent
        topMargin: 16
        bottomMargin: 16
        spacing: 24
        clip: true
        model: albums.albumModel
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        delegate: ColumnLayout {
            id: block
            required property string title
            required property string collapseKey
            required property string countText
            required property string totalPlays
            required property string genre
            required property string dateSpan
            required property string headerTrackId
            required property string artworkUrl
            required property string thumbUrl
            required property bool collapsed
            required property var tracks
            objectName: "album_" + block.collapseKey
            width: blocks.width
            spacing: 8

            RowLayout {
                objectName: "albumHeader_" + block.collapseKey
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 12
                Item {
                    implicitWidth: 80
                    implicitHeight: 80
                    Rectangle {
                        y: 2
                        width: 80
                        height: 80
                        radius: 8
                        color: Qt.rgba(0, 0, 0, 0.15)
                    }
                    CatalogueArtworkView {
                        objectName: "albumArtwork_" + block.collapseKey
                        width: 80
                        height: 80
                        trackId: block.headerTrackId
                        artworkUrl: block.artworkUrl
                        thumbUrl: block.thumbUrl
                        size: 80
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        objectName: "albumTitle"
                        Layout.fillWidth: true
                        text: block.title
                        font.pixelSize: Theme.title3PixelSize
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    RowLayout {
                        spacing: 8
                        Label {
                            objectName: "albumCount"
                            text: block.countText
                            font.pixelSize: Theme.captionPixelSize
                            color: Theme.secondaryText
                        }
                        RowLayout {
                            objectName: "albumPlays"
                            visible: block.totalPlays !== ""
                            spacing: 3
                            StudioIcon {
                                symbol: "play.fill"
                                color: Theme.secondaryText
                                size: 8
                                implicitWidth: 8
                                implicitHeight: 8
                            }
                            Label {
                                objectName: "albumPlaysText"
                                text: block.totalPlays
                                font.pixelSize: Theme.captionPixelSize
                                color: Theme.secondaryText
                            }
                        }
                    }
                    RowLayout {
                        visible: block.genre !== "" || block.dateSpan !== ""
                        spacing: 8
                        Rectangle {
                            objectName: "albumGenre"
                            visible: block.genre !== ""
                            implicitWidth: albumGenreText.implicitWidth + 12
                            implicitHeight: albumGenreText.implicitHeight + 2
                            radius: height / 2
                            color: Qt.rgba(0.6, 0.6, 0.62, 0.15)
                            Label {
                                id: albumGenreText
                                objectName: "albumGenreText"
                                anchors.centerIn: parent
                                text: block.genre
                                font.pixelSize: Theme.caption2PixelSize
                            }
                        }
                        Label {
                            objectName: "albumDates"
                            visible: block.dateSpan !== ""
                            text: block.dateSpan
                            font.pixelSize: Theme.caption2PixelSize
                            color: albums.tertiary
                        }
                    }
                }
                // Only the chevron toggles; the rest of the header is inert.
                ToolButton {
                    id: chevron
                    objectName: "albumChevron_" + block.collapseKey
                    Layout.preferredWidth: 24
                    Layout.preferredHeight: 24
                    padding: 0
                    flat: true
                    readonly property string help: block.collapsed ? "Expand album" : "Collapse album"
                    Accessible.name: chevron.help
                    ToolTip.visible: chevron.hovered
                    ToolTip.text: chevron.help
                    contentItem: Item {
                        StudioIcon {
                            anchors.centerIn: parent
                            symbol: block.collapsed ? "chevron.right" : "chevron.down"
                            color: Theme.secondaryText
                            size: 11
                            width: 11
                            height: 11
                        }
                    }
                    background: Item {}
                    onClicked: albums.albumModel.toggleCollapsed(block.collapseKey)
                }
            }

            // The rows, folded away over 0.2 s when collapsed.
            Item {
                id: fold
                objectName: "albumFold_" + block.collapseKey
                Layout.fillWidth: true
                // Folded away, it takes no room and no spacing of its own.
                Layout.topMargin: fold.height > 0 ? 0 : -8
                implicitHeight: block.collapsed ? 0 : rows.implicitHeight
                Layout.preferredHeight: fold.implicitHeight
                clip: true
                Behavior on implicitHeight {
                    NumberAnimation { duration: 200; easing.type: Easing.InOutQuad }
                }
                Column {
                    id: rows
                    objectName: "albumRows_" + block.collapseKey
                    width: fold.width
                    visible: fold.height > 0
                    Repeater {
                        model: block.tracks
                        delegate: CatalogueAlbumTrackRow {
                            required property var modelData
                            width: rows.width
                            presenter: albums.presenter
                            trackId: modelData.trackId
                            title: modelData.title
                            genre: modelData.genre
                            durationText: modelData.durationText
                            bpm: modelData.bpm
                            musicalKey: modelData.musicalKey
                            isPublished: modelData.isPublished
                            dateText: modelData.dateText
                            playCount: modelData.playCount
                            audioUrl: modelData.audioUrl
                            artworkUrl: modelData.artworkUrl
                            thumbUrl: modelData.thumbUrl
                        }
                    }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                implicitHeight: 1
                color: Theme.secondaryText
                opacity: 0.3
            }
        }
    }
}

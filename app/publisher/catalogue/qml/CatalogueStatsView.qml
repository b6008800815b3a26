pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Library.Dialogs
import Velkor.Publisher.Catalogue

// The statistics of the sorted, filtered tracks: four figure cards, the top
// tracks, the genre breakdown and the publishing timeline, each section
// absent while it has no rows. A tap on a top row selects its track only.
Item {
    id: stats
    objectName: "catalogueStatsView"
    required property CataloguePresenter presenter
    // Its figures follow the catalogue while the view mode is the statistics.
    readonly property CatalogueStatsModel statsModel: CatalogueStatsModel {
        presenter: stats.presenter
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        ColumnLayout {
            id: content
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 24

            RowLayout {
                objectName: "statsCards"
                Layout.fillWidth: true
                spacing: 0
                FigureCard { objectName: "statsCard_0"; card: stats.statsModel.cards[0] }
                FigureCard { objectName: "statsCard_1"; card: stats.statsModel.cards[1] }
                FigureCard { objectName: "statsCard_2"; card: stats.statsModel.cards[2] }
                FigureCard { objectName: "statsCard_3"; card: stats.statsModel.cards[3] }
            }

            ColumnLayout {
                objectName: "statsTopTracks"
                visible: stats.statsModel.topTracks.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 8
                SectionHeader { title: "Top Tracks" }
                Repeater {
                    model: stats.statsModel.topTracks
                    delegate: Item {
                        id: top
                        required property var modelData
                        objectName: "statsTop_" + top.modelData.trackId
                        readonly property string position: top.modelData.position
                        Layout.fillWidth: true
                        implicitHeight: topLine.implicitHeight + 4
                        Accessible.role: Accessible.ListItem
                        Accessible.name: top.modelData.title
                        TapHandler { onTapped: stats.statsModel.selectTrack(top.modelData.trackId) }
                        RowLayout {
                            id: topLine
                            anchors.fill: parent
                            anchors.leftMargin: 4
                            anchors.rightMargin: 4
                            anchors.topMargin: 2
                            anchors.bottomMargin: 2
                            spacing: 10
                            Label {
                                Layout.preferredWidth: 28
                                text: top.position
                                horizontalAlignment: Text.AlignRight
                                font.pixelSize: Theme.captionPixelSize
                                font.bold: true
                                color: Theme.secondaryText
                            }
                            CatalogueArtworkView {
                                implicitWidth: 32
                                implicitHeight: 32
                                trackId: top.modelData.trackId
                                artworkUrl: top.modelData.artworkUrl
                                thumbUrl: top.modelData.thumbUrl
                                size: 32
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 1
                                Label {
                                    Layout.fillWidth: true
                                    text: top.modelData.title
                                    font.pixelSize: Theme.captionPixelSize
                                    font.weight: Font.Medium
                                    elide: Text.ElideRight
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: top.modelData.artist
                                    font.pixelSize: Theme.caption2PixelSize
                                    color: Theme.secondaryText
                                    elide: Text.ElideRight
                                }
                            }
                            RowLayout {
                                spacing: 3
                                StudioIcon {
                                    symbol: "play.fill"
                                    color: Theme.secondaryText
                                    size: 8
                                    implicitWidth: 8
                                    implicitHeight: 8
                                }
                                Label {
                                    text: top.modelData.playCount
                                    font.pixelSize: Theme.captionPixelSize
                                    font.weight: Font.Medium
                                    color: Theme.secondaryText
                                }
                            }
                        }
                    }
                }
            }

            BarSection {
                objectName: "statsGenres"
                title: "Genre Breakdown"
                rows: stats.statsModel.genres
                largest: stats.statsModel.largestGenreCount
                labelWidth: 100
                source: stats.statsModel
                fill: Qt.rgba(stats.palette.highlight.r, stats.palette.highlight.g,
                              stats.palette.highlight.b, 0.7)
            }
            BarSection {
                objectName: "statsTimeline"
                title: "Publishing Timeline"
                rows: stats.statsModel.months
                largest: stats.statsModel.largestMonthCount
                labelWidth: 80
                source: stats.statsModel
                fill: Qt.rgba(0.2, 0.78, 0.35, 0.7)
            }
        }
    }

    // One figure: its symbol, value and title, sharing the row equally.
    component FigureCard: Item {
        id: figure
        required property var card
        readonly property string value: figure.card.value
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: cardColumn.implicitHeight + 32
        Rectangle {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            radius: 10
            color: figure.palette.base
        }
        ColumnLayout {
            id: cardColumn
            anchors.centerIn: parent
            spacing: 6
            StudioIcon {
                Layout.alignment: Qt.AlignHCenter
                symbol: figure.card.icon
                color: Theme.secondaryText
                size: Theme.title2PixelSize
                implicitWidth: Theme.title2PixelSize
                implicitHeight: Theme.title2PixelSize
            }
            Label {
                objectName: "statsValue"
                Layout.alignment: Qt.AlignHCenter
                text: figure.value
                font.pixelSize: Theme.title2PixelSize
                font.bold: true
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: figure.card.title
                font.pixelSize: Theme.captionPixelSize
                color: Theme.secondaryText
            }
        }
    }

    // A titled list of bars, absent without rows: label, bar, count.
    component BarSection: ColumnLayout {
        id: section
        required property string title
        required property var rows
        required property int largest
        required property real labelWidth
        required property color fill
        required property CatalogueStatsModel source
        visible: section.rows.length > 0
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 8
        SectionHeader { title: section.title }
        Repeater {
            model: section.rows
            delegate: RowLayout {
                id: bar
                required property var modelData
                objectName: "bar_" + bar.modelData.label
                readonly property real barWidth: fillBar.width
                Layout.fillWidth: true
                spacing: 8
                Label {
                    Layout.preferredWidth: section.labelWidth
                    text: bar.modelData.label
                    horizontalAlignment: Text.AlignRight
                    elide: Text.ElideRight
                    font.pixelSize: Theme.captionPixelSize
                }
                Item {
                    id: area
                    Layout.fillWidth: true
                    implicitHeight: 16
                    Rectangle {
                        id: fillBar
                        height: 16
                        width: section.source.barWidth(area.width, bar.modelData.count, section.largest)
                        radius: 3
                        color: section.fill
                    }
                }
                Label {
                    Layout.preferredWidth: 30
                    text: bar.modelData.count
                    font.pixelSize: Theme.captionPixelSize
                    font.weight: Font.Medium
                    color: Theme.secondaryText
                }
            }
        }
    }
}

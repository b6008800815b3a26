import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Publisher.Catalogue

// One compact track row of the album view: the preview button (for a track
// with audio), artwork, publish dot, title with genre, duration, tempo and
// key, the publish date and the play count; tinted while selected; a click
// outside the button selects it, a secondary click opens the track menu.
Item {
    id: row
    required property CataloguePresenter presenter
    required property string trackId
    required property string title
    required property string genre
    required property string durationText
    required property string bpm
    required property string musicalKey
    required property bool isPublished
    required property string dateText
    required property string playCount
    required property string audioUrl
    required property string artworkUrl
    required property string thumbUrl
    readonly property bool isSelected: row.presenter.selectedTrackId === row.trackId
    readonly property color accent: palette.highlight
    readonly property color tertiary: Qt.rgba(0.6, 0.6, 0.62, 0.6)
    readonly property CatalogueAlbumRowPresenter preview: CatalogueAlbumRowPresenter {
        catalogue: row.presenter
        trackId: row.trackId
    }
    objectName: "albumRow_" + row.trackId
    implicitHeight: line.implicitHeight + 8
    Accessible.role: Accessible.ListItem
    Accessible.name: row.title

    Rectangle {
        objectName: "albumRowFill"
        anchors.fill: parent
        color: row.isSelected ? Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.08)
                              : "transparent"
    }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: row.presenter.selectTrack(row.trackId)
    }
    // The secondary click only; the primary one goes on to the handler above.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: row.openMenu()
    }
    function openMenu() {
        const menu = menuComponent.createObject(row) as CatalogueTrackMenu
        menu.popup()
    }
    Component {
        id: menuComponent
        CatalogueTrackMenu {
            onChosen: action => {
                if (action === CatalogueTrackMenuTable.Edit) row.presenter.editTrack(row.trackId)
                else if (action === CatalogueTrackMenuTable.Open) row.presenter.openPageLink(row.trackId)
                else if (action === CatalogueTrackMenuTable.CopyLink) row.presenter.copyPageLink(row.trackId)
                else if (action === CatalogueTrackMenuTable.Unpublish) row.presenter.requestUnpublish(row.trackId)
            }
        }
    }

    RowLayout {
        id: line
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        ToolButton {
            id: play
            objectName: "albumRowPlay_" + row.trackId
            visible: row.preview.hasPreview
            enabled: !row.preview.isStreaming
            padding: 0
            flat: true
            implicitWidth: 22
            implicitHeight: 22
            Accessible.name: row.preview.previewHelp
            ToolTip.visible: play.hovered
            ToolTip.text: row.preview.previewHelp
            background: Item {}
            contentItem: Item {
                implicitWidth: 20
                implicitHeight: 20
                BusyIndicator {
                    objectName: "albumRowSpinner"
                    anchors.fill: parent
                    visible: row.preview.isStreaming
                    running: row.preview.isStreaming
                }
                StudioIcon {
                    objectName: "albumRowPlaySymbol"
                    anchors.centerIn: parent
                    visible: !row.preview.isStreaming
                    symbol: row.preview.previewSymbol
                    color: row.preview.isPlayingThis ? Theme.systemOrange : Theme.systemBlue
                    size: Theme.bodyPixelSize + 3
                    width: Theme.bodyPixelSize + 3
                    height: Theme.bodyPixelSize + 3
                }
            }
            onClicked: row.preview.togglePlayback()
        }
        CatalogueArtworkView {
            objectName: "albumRowArtwork_" + row.trackId
            implicitWidth: 36
            implicitHeight: 36
            trackId: row.trackId
            artworkUrl: row.artworkUrl
            thumbUrl: row.thumbUrl
            size: 36
        }
        Rectangle {
            objectName: "albumRowDot"
            implicitWidth: 8
            implicitHeight: 8
            radius: 4
            color: row.isPublished ? Theme.systemGreen : Theme.systemGray
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            Label {
                objectName: "albumRowTitle"
                Layout.fillWidth: true
                text: row.title
                font.pixelSize: Theme.bodyPixelSize
                elide: Text.ElideRight
            }
            RowLayout {
                spacing: 8
                Rectangle {
                    objectName: "albumRowGenre"
                    visible: row.genre !== ""
                    implicitWidth: rowGenreText.implicitWidth + 8
                    implicitHeight: rowGenreText.implicitHeight + 2
                    radius: height / 2
                    color: Qt.rgba(0.6, 0.6, 0.62, 0.12)
                    Label {
                        id: rowGenreText
                        anchors.centerIn: parent
                        text: row.genre
                        font.pixelSize: Theme.caption2PixelSize
                    }
                }
                Label {
                    objectName: "albumRowDuration"
                    visible: row.durationText !== ""
                    text: row.durationText
                    font.pixelSize: Theme.caption2PixelSize
                    color: row.tertiary
                }
                RowSymbolLabel {
                    objectName: "albumRowTempo"
                    visible: row.bpm !== ""
                    symbol: "metronome"
                    text: row.bpm
                }
                RowSymbolLabel {
                    objectName: "albumRowKey"
                    visible: row.musicalKey !== ""
                    symbol: "music.note"
                    text: row.musicalKey
                }
            }
        }
        Label {
            objectName: "albumRowDate"
            visible: row.dateText !== ""
            text: row.dateText
            font.pixelSize: Theme.caption2PixelSize
            color: row.tertiary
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
                objectName: "albumRowPlays"
                text: row.playCount
                font.pixelSize: Theme.caption2PixelSize
                color: Theme.secondaryText
            }
        }
    }

    // A symbol then its text, in the second caption style and tertiary colour.
    component RowSymbolLabel: RowLayout {
        id: symbolLabel
        required property string symbol
        required property string text
        spacing: 2
        StudioIcon {
            symbol: symbolLabel.symbol
            color: Qt.rgba(0.6, 0.6, 0.62, 0.6)
            size: 9
            implicitWidth: 9
            implicitHeight: 9
        }
        Label {
            text: symbolLabel.text
            font.pixelSize: Theme.caption2PixelSize
            color: Qt.rgba(0.6, 0.6, 0.62, 0.6)
        }
    }
}

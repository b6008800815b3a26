pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velkor.Publisher.Catalogue

// The sorted, filtered tracks as cards in adaptive columns of 180 to 220
// points, 16 apart both ways and 16 in from every side, centred; cards are
// made as they scroll into view.
Item {
    id: grid
    objectName: "catalogueGrid"
    required property CataloguePresenter presenter
    readonly property int columns: grid.presenter.gridModel.columnsFor(grid.width)
    readonly property real edge: grid.presenter.gridModel.cellWidthFor(grid.width)

    GridView {
        id: cards
        objectName: "catalogueGridCards"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        // Each cell carries the 16 points after its card; the first 16 are the inset.
        width: grid.columns * (grid.edge + 16) + 16
        x: Math.max(0, (grid.width - cards.width) / 2)
        leftMargin: 16
        topMargin: 16
        bottomMargin: 16
        clip: true
        model: grid.presenter.gridModel
        cellWidth: grid.edge + 16
        // A card at its tallest (two title lines, genre and tempo lines) and the 16 after it.
        cellHeight: 300
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: bar

        // The cell: the card centred in its column.
        delegate: Item {
            id: cell
            required property int index
            required property string trackId
            required property string title
            required property string artist
            required property string artworkUrl
            required property string thumbUrl
            required property string playText
            required property string durationText
            required property bool showsBadge
            required property bool isPublished
            required property string genre
            required property string bpm
            required property string musicalKey
            required property bool showsTempoKeyLine
            readonly property bool isSelected: grid.presenter.selectedTrackId === cell.trackId
            objectName: "card_" + cell.trackId
            width: grid.edge
            height: face.implicitHeight
            CatalogueGridCard {
                id: face
                objectName: "cardFace_" + cell.trackId
                anchors.horizontalCenter: parent.horizontalCenter
                width: face.implicitWidth
                height: face.implicitHeight
                trackId: cell.trackId
                title: cell.title
                artist: cell.artist
                artworkUrl: cell.artworkUrl
                thumbUrl: cell.thumbUrl
                playText: cell.playText
                durationText: cell.durationText
                showsBadge: cell.showsBadge
                isPublished: cell.isPublished
                genre: cell.genre
                bpm: cell.bpm
                musicalKey: cell.musicalKey
                showsTempoKeyLine: cell.showsTempoKeyLine
                isSelected: cell.isSelected
                onClicked: grid.presenter.selectTrack(cell.trackId)
                onEdit: grid.presenter.editTrack(cell.trackId)
                onOpen: grid.presenter.openPageLink(cell.trackId)
                onCopyLink: grid.presenter.copyPageLink(cell.trackId)
                onUnpublish: grid.presenter.requestUnpublish(cell.trackId)
            }
        }
    }
    ScrollBar {
        id: bar
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        policy: ScrollBar.AlwaysOn
    }
}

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
        cellHeight: grid.edge + 16 + 56
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: bar

        delegate: CatalogueGridCard {
            required property int index
            objectName: "card_" + trackId
            edge: grid.edge
            isSelected: grid.presenter.selectedTrackId === trackId
            onClicked: grid.presenter.selectTrack(trackId)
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

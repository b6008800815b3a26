pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velkor.Publisher.Catalogue

// The sorted, filtered tracks as cards in adaptive columns of 180 to 220
// points, 16 apart both ways and 16 in from every side; cards are made as
// they scroll into view.
GridView {
    id: grid
    objectName: "catalogueGrid"
    required property CataloguePresenter presenter
    readonly property int columns: grid.presenter.gridModel.columnsFor(grid.width)
    readonly property real edge: grid.presenter.gridModel.cellWidthFor(grid.width)

    clip: true
    model: grid.presenter.gridModel
    leftMargin: Math.max(16, (grid.width - grid.columns * (grid.edge + 16) + 16) / 2)
    topMargin: 16
    bottomMargin: 16
    cellWidth: grid.edge + 16
    cellHeight: grid.edge + 16 + 56
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

    delegate: CatalogueGridCard {
        required property int index
        objectName: "card_" + trackId
        edge: grid.edge
        isSelected: grid.presenter.selectedTrackId === trackId
        onClicked: grid.presenter.selectTrack(trackId)
    }
}

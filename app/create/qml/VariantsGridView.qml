pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation
import Velkor.Library
import Velkor.Create

// The run's versions under "Results": one card per row in a narrow
// workspace, as many columns of 300-420 as fit in a wide one. A grid view
// inside the workspace's scrolling column would make every card at once, so
// each cell is a Loader placed by `VariantsGridLayout`, its card made while
// the cell's row lies within the viewport or one viewport height beside it.
// The cells are the repeater's delegates of the list's rows, so a moved
// version keeps its card and the card's own state.
ColumnLayout {
    id: grid

    required property VariantListModel variants
    required property AudioPlayer player
    required property QtObject sessionStore
    required property QtObject backend
    required property real availableWidth
    // The workspace's scrolling area; none: every card is made.
    property Flickable viewport: null
    // A card's delete button: the workspace's delete action.
    signal deleteRequested(string variantId)

    readonly property VariantsGridLayout layout: cellLayout

    spacing: 12

    RowLayout {
        objectName: "resultsHeader"
        spacing: 6
        Layout.fillWidth: true
        StudioIcon {
            objectName: "resultsSymbol"
            symbol: "square.grid.2x2"
            size: 13
            color: StudioTokens.dim
            Layout.preferredWidth: 13
            Layout.preferredHeight: 13
        }
        Text {
            objectName: "resultsTitle"
            text: qsTr("Results")
            color: StudioTokens.text
            font.pixelSize: 13
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Item { Layout.fillWidth: true }
    }

    Item {
        id: cells
        objectName: "variantsGridCells"
        Layout.fillWidth: true
        Layout.preferredHeight: cellLayout.contentHeight
        onYChanged: grid.place()

        VariantsGridLayout {
            id: cellLayout
            variants: grid.variants
            availableWidth: grid.availableWidth
            gridWidth: cells.width
        }

        Repeater {
            model: grid.variants
            delegate: VariantGridCell {
                layout: cellLayout
                variants: grid.variants
                player: grid.player
                sessionStore: grid.sessionStore
                backend: grid.backend
                onDeleteRequested: (id) => grid.deleteRequested(id)
            }
        }
    }

    // The viewport's band in the cells' own coordinates.
    function place() {
        const flick = grid.viewport
        if (!flick || !flick.contentItem) {
            cellLayout.viewportHeight = -1
            return
        }
        cellLayout.viewportTop = flick.contentY - cells.mapToItem(flick.contentItem, 0, 0).y
        cellLayout.viewportHeight = flick.height
    }
    onYChanged: place()
    onViewportChanged: place()
    Component.onCompleted: place()
    Connections {
        target: grid.viewport
        function onContentYChanged() {
            grid.place()
            // A step is drawn on the next turn rather than after the platform's
            // wait. A glide's steps (a flick, a wheel notch) come from the
            // animation timer, one frame each as before; a step made inside a
            // frame keeps the wait (`FrameRequests` knows the frame).
            FrameRequests.drawNow(grid.viewport)
        }
        function onHeightChanged() { grid.place() }
        function onContentHeightChanged() { grid.place() }
    }
}

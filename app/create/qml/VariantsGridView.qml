pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation
import Velkor.Library.View
import Velkor.Create

// The run's versions under "Results": one card per row in a narrow
// workspace, as many columns of 300-420 as fit in a wide one. A grid view
// inside the workspace's scrolling column would make every card at once, so
// each cell is placed by `VariantsGridLayout` and holds a card while the
// cell's row lies within the viewport or one viewport height beside it.
// The cells are the repeater's delegates of the list's rows, so a moved
// version keeps its card and the card's own state. A card whose row leaves
// the band is kept aside and handed to a row coming in, which only binds it
// to its row: making a card costs some ten times that.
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
            id: cellRepeater
            model: grid.variants
            delegate: VariantGridCell {
                id: gridCell
                layout: cellLayout
                variants: grid.variants
                player: grid.player
                sessionStore: grid.sessionStore
                backend: grid.backend
                onDeleteRequested: (id) => grid.deleteRequested(id)
                onActiveChanged: gridCell.active ? grid.giveCard(gridCell) : grid.takeCard(gridCell)
                onIndexChanged: grid.follow(gridCell)
                Component.onCompleted: grid.follow(gridCell)
                Component.onDestruction: grid.dropCell(gridCell)
            }
        }

        // The cards kept aside, hidden, each still bound to the cell it left.
        Item {
            id: spareCards
            visible: false
        }
        // Spans the cells and is never drawn (opacity 0). A scroll step moves
        // it with them, so the software renderer, which adds up what a step
        // repaints node by node from the topmost down, starts from this one
        // rectangle: every piece of a card then falls inside it, which costs
        // next to nothing, where a sum of the pieces themselves grows with
        // every card. A point wider all round: a piece of a card at a
        // fractional place reaches the next whole pixel past its cell.
        Rectangle {
            objectName: "variantsGridRepaintArea"
            x: -1
            y: -1
            width: cells.width + 2
            height: cells.height + 2
            color: "black"
            opacity: 0
        }
    }

    Component {
        id: cardComponent
        VariantCard {
            id: gridCard
            // The cell whose row the card shows; it stays with the last one while kept aside.
            property VariantGridCell cell: null
            // Only the card a cell holds goes by its version's name.
            objectName: gridCard.cell && gridCard.cell.item === gridCard
                        ? "variantCard-" + gridCard.displayLabel : ""
            width: gridCard.cell ? gridCard.cell.width : 0
            variantId: gridCard.cell ? gridCard.cell.variantId : ""
            displayLabel: gridCard.cell ? gridCard.cell.displayLabel : ""
            title: gridCard.cell ? gridCard.cell.title : ""
            note: gridCard.cell ? gridCard.cell.note : ""
            rating: gridCard.cell ? gridCard.cell.rating : 0
            bpm: gridCard.cell ? gridCard.cell.bpm : 0
            musicalKey: gridCard.cell ? gridCard.cell.musicalKey : ""
            duration: gridCard.cell ? gridCard.cell.duration : 0
            status: gridCard.cell ? gridCard.cell.status : ""
            progress: gridCard.cell ? gridCard.cell.progress : 0
            failureMessage: gridCard.cell ? gridCard.cell.failureMessage : ""
            audioPath: gridCard.cell ? gridCard.cell.audioPath : ""
            variants: grid.variants
            player: grid.player
            sessionStore: grid.sessionStore
            backend: grid.backend
            onDeleteRequested: (id) => grid.deleteRequested(id)
        }
    }
    // A cell's place in the layout's two ranges, as its row has it now.
    function follow(cell: VariantGridCell) {
        cell.active = cellLayout.isActive(cell.index)
        cell.shown = cellLayout.firstShown <= cell.index && cell.index <= cellLayout.lastShown
    }
    // The ranges as the cells were last told them: only the cells in the old
    // or the new extent of a range but not in both can have changed.
    property int toldFirstActive: 0
    property int toldLastActive: -1
    property int toldFirstShown: 0
    property int toldLastShown: -1
    function followRanges() {
        const oldActive = [grid.toldFirstActive, grid.toldLastActive]
        const oldShown = [grid.toldFirstShown, grid.toldLastShown]
        const newActive = [cellLayout.firstActive, cellLayout.lastActive]
        const newShown = [cellLayout.firstShown, cellLayout.lastShown]
        grid.toldFirstActive = cellLayout.firstActive
        grid.toldLastActive = cellLayout.lastActive
        grid.toldFirstShown = cellLayout.firstShown
        grid.toldLastShown = cellLayout.lastShown
        // Cells leave first, so the cards they give back go to those that come in.
        grid.followOutside(oldActive[0], oldActive[1], newActive[0], newActive[1])
        grid.followOutside(oldShown[0], oldShown[1], newShown[0], newShown[1])
        grid.followOutside(newActive[0], newActive[1], oldActive[0], oldActive[1])
        grid.followOutside(newShown[0], newShown[1], oldShown[0], oldShown[1])
    }
    // The cells from `first` to `last` that lie outside `otherFirst` to
    // `otherLast` follow their rows: a scroll step passes over the band's
    // few changed cells, not all of it.
    function followOutside(first: int, last: int, otherFirst: int, otherLast: int) {
        for (let i = Math.max(0, first); i <= last && i < cellRepeater.count; ++i) {
            if (otherFirst <= i && i <= otherLast) {
                i = otherLast
                continue
            }
            const c = cellRepeater.itemAt(i) as VariantGridCell
            if (c) grid.follow(c)
        }
    }
    Connections {
        target: cellLayout
        function onActiveChanged() { grid.followRanges() }
        function onShownChanged() { grid.followRanges() }
    }

    // The cells holding a card, and the cards kept aside; at most
    // `spareLimit` are kept, the rest go.
    property var cardHolders: []
    property var spare: []
    readonly property int spareLimit: 4 * cellLayout.columnCount

    // A cell that came into the band gets a card: its own last one if kept,
    // else a kept one of the same status (its status section is kept too),
    // else any kept one, else a new one. When none is kept, a cell that left
    // the band but has not heard of it yet (its row moved, and the cells hear
    // of that in list order) gives its card first.
    function giveCard(cell: VariantGridCell) {
        if (cell.item) return
        if (grid.spare.length === 0) {
            for (const holder of grid.cardHolders.slice()) {
                if (!cellLayout.isActive(holder.index)) grid.takeCard(holder)
                if (grid.spare.length > 0) break
            }
        }
        let pick = -1
        for (let i = 0; i < grid.spare.length; ++i) {
            const c = grid.spare[i]
            if (c.cell === cell) { pick = i; break }
            if (pick < 0 || (c.status === cell.status && grid.spare[pick].status !== cell.status))
                pick = i
        }
        let card = null
        if (pick >= 0) {
            card = grid.spare[pick]
            grid.spare.splice(pick, 1)
            card.cell = cell
            card.layOut()
        } else {
            // Made in its cell, bound to it from the start, so it is laid out once.
            card = cardComponent.createObject(spareCards, {cell: cell, parent: cell}) as VariantCard
        }
        card.parent = cell
        cell.item = card
        grid.cardHolders.push(cell)
    }
    // A cell that left the band gives its card back. A card that made what
    // holds one version's own state (its title field, a menu, the export
    // alert) or holds the focus is not handed on: it goes.
    function takeCard(cell: VariantGridCell) {
        const card = cell.item as VariantCard
        if (!card) return
        cell.item = null
        const at = grid.cardHolders.indexOf(cell)
        if (at >= 0) grid.cardHolders.splice(at, 1)
        if (card.reusable && !cell.holdsFocus(cell.Window.activeFocusItem)
                && grid.spare.length < grid.spareLimit) {
            card.parent = spareCards
            grid.spare.push(card)
        } else {
            card.destroy()
        }
    }
    // A cell that goes with its row: its card goes too, and a kept card
    // bound to it is not kept.
    function dropCell(cell: VariantGridCell) {
        const at = grid.cardHolders.indexOf(cell)
        if (at >= 0) grid.cardHolders.splice(at, 1)
        if (cell.item) {
            cell.item.destroy()
            cell.item = null
        }
        for (let i = grid.spare.length - 1; i >= 0; --i) {
            if (grid.spare[i].cell === cell) {
                grid.spare[i].destroy()
                grid.spare.splice(i, 1)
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

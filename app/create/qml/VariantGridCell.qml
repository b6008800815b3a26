import QtQuick
import Velkor.Library.View
import Velkor.Create

// One cell of the versions grid, placed by the grid's layout: it holds a
// version card while the layout counts the cell as active. The grid hands it
// the card (one left by a row that went out of the band, or a new one); the
// card binds to the row through its `cell`, so what changes in the row
// reaches it, and a moved row keeps its cell and with it its card.
Item {
    id: cell
    required property int index
    required property string variantId
    required property string displayLabel
    required property string title
    required property string note
    required property int rating
    required property real bpm
    required property string musicalKey
    required property real duration
    required property string status
    required property real progress
    required property string failureMessage
    required property string audioPath

    property VariantsGridLayout layout
    property VariantListModel variants
    property AudioPlayer player
    property QtObject sessionStore
    property QtObject backend
    signal deleteRequested(string variantId)

    // The card held, null while the cell is not active.
    property Item item: null

    objectName: "variantCell-" + cell.variantId
    // Only a cell with its card made follows the layout's places: the others,
    // most of a long list, are not placed again whenever a row's height moves.
    x: cell.active ? cell.layout.cellX(cell.index, cell.layout.revision) : 0
    y: cell.active ? cell.layout.cellY(cell.index, cell.layout.revision) : 0
    width: cell.layout ? cell.layout.cellWidth : 0
    height: cell.item ? cell.item.height : 0
    implicitHeight: cell.item ? cell.item.implicitHeight : 0
    // Whether the row is within the layout's band of made cards, and whether
    // it meets the viewport. The grid sets them for the cells whose rows
    // enter or leave either range, not a binding in each of a long list's
    // cells that every step of a scroll would run.
    property bool active: false
    property bool shown: false
    // A made card whose row lies outside the viewport is hidden, so the frame
    // neither lays it out nor draws it; the card holding the focus (a title
    // being edited) stays, so the focus stays with it.
    visible: cell.shown || cell.holdsFocus(cell.Window.activeFocusItem)
    function holdsFocus(item: Item): bool {
        for (let i = item; i; i = i.parent)
            if (i === cell) return true;
        return false;
    }
    // What the card measures stays with the cell when the card goes.
    readonly property real cardHeight: cell.item ? cell.item.implicitHeight : -1
    onCardHeightChanged: if (cell.layout && cell.cardHeight >= 0) cell.layout.setCellHeight(cell.index, cell.cardHeight)
}

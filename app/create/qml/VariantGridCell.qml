import QtQuick
import Velkor.Library
import Velkor.Create

// One cell of the versions grid: a Loader placed by the grid's layout whose
// version card is made only while the layout counts the cell as active. The
// card binds to the cell's row through the cell, so what changes in the row
// reaches it. This file has no bound components: a Loader of Qt 6.4 cannot
// make a component bound to its creation context.
Loader {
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

    objectName: "variantCell-" + cell.variantId
    // Only a cell with its card made follows the layout's places: the others,
    // most of a long list, are not placed again whenever a row's height moves.
    x: cell.active ? cell.layout.cellX(cell.index, cell.layout.revision) : 0
    y: cell.active ? cell.layout.cellY(cell.index, cell.layout.revision) : 0
    width: cell.layout ? cell.layout.cellWidth : 0
    active: cell.layout !== null && cell.layout.firstActive <= cell.index
            && cell.index <= cell.layout.lastActive
    // A made card whose row lies outside the viewport is hidden, so the frame
    // neither lays it out nor draws it; the card holding the focus (a title
    // being edited) stays, so the focus stays with it.
    visible: cell.layout === null || (cell.layout.firstShown <= cell.index
                                      && cell.index <= cell.layout.lastShown)
             || cell.holdsFocus(cell.Window.activeFocusItem)
    function holdsFocus(item: Item): bool {
        for (let i = item; i; i = i.parent)
            if (i === cell) return true;
        return false;
    }
    // What the card measures stays with the cell when the card goes.
    readonly property real cardHeight: cell.item ? (cell.item as Item).implicitHeight : -1
    onCardHeightChanged: if (cell.layout && cell.cardHeight >= 0) cell.layout.setCellHeight(cell.index, cell.cardHeight)

    // The card is made in this file's context, where `cell` is known; the
    // tooling cannot see that through the Loader.
    // qmllint disable unqualified
    sourceComponent: VariantCard {
        variantId: cell.variantId
        displayLabel: cell.displayLabel
        title: cell.title
        note: cell.note
        rating: cell.rating
        bpm: cell.bpm
        musicalKey: cell.musicalKey
        duration: cell.duration
        status: cell.status
        progress: cell.progress
        failureMessage: cell.failureMessage
        audioPath: cell.audioPath
        variants: cell.variants
        player: cell.player
        sessionStore: cell.sessionStore
        backend: cell.backend
        onDeleteRequested: (id) => cell.deleteRequested(id)
    }
    // qmllint enable unqualified
}

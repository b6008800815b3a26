import QtQuick
import QtQuick.Layouts

// One cell of a card grid, built lazily: its card, a QML file named by `card`, is made the
// first time the cell's rectangle meets the viewport, and kept from then on, so a scroll never
// drops an edit in progress. The card gets `cardProperties` as its initial properties (its
// required ones among them), so it binds to what it shows through them. Without a viewport the
// card is made at once. Until then the cell holds the place of a card of `estimatedHeight`.
Loader {
    id: slot
    required property url card
    required property var cardProperties
    required property Flickable viewport
    required property real cellWidth
    property real estimatedHeight: 160
    // Set once the cell has met the viewport; never cleared.
    property bool reached: false

    active: reached
    Layout.preferredWidth: cellWidth
    Layout.preferredHeight: status === Loader.Ready ? (item as Item).implicitHeight : estimatedHeight
    Layout.alignment: Qt.AlignTop

    function look() {
        if (reached) return
        if (!viewport) {
            reached = true
            return
        }
        const top = mapToItem(viewport, 0, 0).y
        reached = top < viewport.height && top + Math.max(height, 1) > 0
    }

    // A source set while inactive is kept with its properties and made on activation.
    Component.onCompleted: {
        setSource(card, cardProperties)
        look()
    }
    onYChanged: look()
    onHeightChanged: look()
    Connections {
        target: slot.viewport
        function onContentYChanged() { slot.look() }
        function onHeightChanged() { slot.look() }
        function onContentHeightChanged() { slot.look() }
    }
}

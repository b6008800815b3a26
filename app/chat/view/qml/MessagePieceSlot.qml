import QtQuick
import Velkor.Theme

// One piece of a long message's text, laid out the first time it meets the viewport and
// kept from then on, so a row of 200 KB lays out only what is scrolled to. Until then it
// holds the piece's estimated height. Without a viewport the piece is laid out at once.
Item {
    id: slot
    required property string piece
    required property real estimatedHeight
    property Flickable viewport: null
    // The list's delegate this piece is in: the list moves it, not the piece.
    property Item mover: null
    // Set once the piece has met the viewport; never cleared.
    property bool reached: false

    height: made.item ? (made.item as Item).height : estimatedHeight

    function look() {
        if (reached) return
        if (!viewport) {
            reached = true
            return
        }
        const top = mapToItem(viewport, 0, 0).y
        reached = top < viewport.height && top + Math.max(height, 1) > 0
    }
    Component.onCompleted: look()
    onYChanged: look()
    Connections {
        target: slot.viewport
        function onContentYChanged() { slot.look() }
        function onHeightChanged() { slot.look() }
        function onContentHeightChanged() { slot.look() }
    }
    Connections {
        target: slot.mover
        function onYChanged() { slot.look() }
    }

    Loader {
        id: made
        objectName: "pieceLoader"
        active: slot.reached
        width: slot.width
        // Made in this file's context, where `slot` is known; the tooling cannot see that
        // through the Loader.
        // qmllint disable unqualified
        sourceComponent: TextEdit {
            objectName: "pieceText"
            width: slot.width
            text: slot.piece
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: Theme.bodyPixelSize
            color: palette.text
            // The row's text node reads the whole message.
            Accessible.ignored: true
        }
        // qmllint enable unqualified
    }
}

import QtQuick
import Velkor.Theme
import Velkor.Chat.View

// One piece of a long message's text, laid out the first time it meets the viewport and
// kept from then on, so a row of 200 KB lays out only what is scrolled to. Until then it
// holds the piece's estimated height. Without a viewport the piece is laid out at once.
// The viewport and the list's delegate the slot sits in (`mover`: the list moves it, not
// the slot) are watched by the slot itself, which sets `reached` once, for good.
ViewportSlot {
    id: slot
    required property string piece
    required property real estimatedHeight

    height: made.item ? (made.item as Item).height : estimatedHeight

    Loader {
        id: made
        objectName: "pieceLoader"
        active: slot.reached
        // No width of its own: a Loader given one reads its item's implicit width, which a
        // wrapping TextEdit finds by laying its text out a second time, unwrapped. The
        // editor takes the slot's width itself, and the Loader takes the editor's.
        // Made in this file's context, where `slot` is known; the tooling cannot see that
        // through the Loader.
        // qmllint disable unqualified
        sourceComponent: TextEdit {
            objectName: "pieceText"
            // The text comes once the editor is complete, when it already wraps at its
            // width: given at creation, it is laid out unwrapped first and then again.
            property bool completed: false
            width: slot.width
            text: completed ? slot.piece : ""
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: Theme.bodyPixelSize
            color: palette.text
            // The row's text node reads the whole message.
            Accessible.ignored: true
            Component.onCompleted: completed = true
        }
        // qmllint enable unqualified
    }
}

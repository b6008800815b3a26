import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Chat.View

// One stored message: who spoke, the text as written in a tinted bubble, and
// a dimmed action row (Edit in place, Delete at once, Copy, the time). The
// row changes no store: the edited text and the delete request go back to
// the chat view.
Item {
    id: row
    required property chatMessage message
    required property chatAgent agent
    // The list the row scrolls in: a long message lays out only the pieces that meet it.
    property Flickable viewport: null
    signal edit(string text)
    signal deleteRequested()

    readonly property alias rowState: rowState
    readonly property color tint: rowState.fromUser ? Theme.systemBlue : row.agent.accentColor
    readonly property int title3PixelSize: 15
    readonly property bool inPieces: rowState.pieceCount > 0

    implicitWidth: 480
    implicitHeight: Math.max(speaker.implicitHeight, content.implicitHeight)

    MessageRowState {
        id: rowState
        message: row.message
        onSaved: text => row.edit(text)
    }
    HoverHandler {
        onHoveredChanged: rowState.isHovered = hovered
    }

    Column {
        id: speaker
        objectName: "speakerColumn"
        width: 72
        spacing: 4
        StudioIcon {
            objectName: "userSymbol"
            visible: rowState.fromUser
            anchors.right: parent.right
            width: row.title3PixelSize * 1.4
            height: width
            size: width
            symbol: "person.crop.circle.fill"
            color: Theme.systemBlue
        }
        AgentAvatarView {
            objectName: "agentAvatar"
            visible: !rowState.fromUser
            anchors.right: parent.right
            agent: row.agent
            size: 26
        }
        Text {
            objectName: "speakerName"
            width: parent.width
            horizontalAlignment: Text.AlignRight
            text: rowState.fromUser ? "You" : row.agent.name
            font.pixelSize: Theme.captionPixelSize
            font.weight: Font.DemiBold
            color: row.tint
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }

    Column {
        id: content
        objectName: "contentColumn"
        x: speaker.width + 8
        width: Math.max(0, row.width - x)
        spacing: 6

        Rectangle {
            id: bubble
            objectName: "bubble"
            visible: !rowState.isEditing
            // As wide as the wrapped text's widest line: one layout at the
            // column's width, never a second one unwrapped. A long message, shown in
            // pieces, takes the column's width.
            width: (row.inPieces ? pieceColumn.width : Math.min(bubbleText.contentWidth, bubbleText.width)) + 16
            height: (row.inPieces ? pieceColumn.height : bubbleText.height) + 16
            radius: 8
            color: Qt.rgba(row.tint.r, row.tint.g, row.tint.b, rowState.fromUser ? 0.10 : 0.12)
            TextEdit {
                id: bubbleText
                objectName: "bubbleText"
                x: 8
                y: 8
                width: Math.max(0, content.width - 16)
                visible: !row.inPieces
                text: row.inPieces ? "" : rowState.content
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: Theme.bodyPixelSize
                color: palette.text
                Accessible.role: Accessible.StaticText
                // Hidden for a long message, it is still named by all of it, as it has been.
                Accessible.name: row.inPieces ? rowState.content : text
            }
            Column {
                id: pieceColumn
                objectName: "bubblePieces"
                x: 8
                y: 8
                visible: row.inPieces
                width: Math.max(0, content.width - 16)
                Accessible.role: Accessible.StaticText
                Accessible.name: row.inPieces ? rowState.content : ""
                // qmllint disable unqualified
                // A slot is handed its text once it is laid out, and holds none of it
                // until then. A new text makes new slots.
                Repeater {
                    model: rowState.pieces
                    delegate: MessagePieceSlot {
                        id: slot
                        required property int index
                        width: pieceColumn.width
                        piece: slot.reached ? rowState.piece(slot.index) : ""
                        viewport: row.viewport
                        mover: row
                        estimatedHeight: rowState.pieceHeight(slot.index, width, Theme.bodyPixelSize)
                    }
                }
                // qmllint enable unqualified
            }
        }

        Row {
            id: actions
            objectName: "actionRow"
            visible: !rowState.isEditing
            spacing: 8
            opacity: rowState.isHovered ? 1.0 : 0.4
            Behavior on opacity {
                NumberAnimation { duration: 150; easing.type: Easing.InOutQuad }
            }
            ChatRowButton {
                objectName: "editButton"
                label: "Edit"
                symbol: "pencil"
                onClicked: rowState.beginEditing()
            }
            ChatRowButton {
                objectName: "deleteButton"
                label: "Delete"
                symbol: "trash"
                tone: Theme.systemRed
                onClicked: row.deleteRequested()
            }
            ToolButton {
                id: copyButton
                objectName: "copyButton"
                flat: true
                anchors.verticalCenter: parent.verticalCenter
                Accessible.name: "Copy message"
                onClicked: rowState.copyMessageToClipboard()
                contentItem: Text {
                    objectName: "copyGlyph"
                    text: rowState.didCopy ? "\u2713" : "\u{1F4CB}"
                    color: rowState.didCopy ? Theme.systemGreen : palette.text
                    font.pixelSize: Theme.captionPixelSize
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    // The rise springs, the return eases out: each has its own
                    // value with its own behaviour, and the glyph follows the
                    // one of the change under way.
                    property real rise: rowState.didCopy ? 1.15 : 1.0
                    property real fall: rowState.didCopy ? 1.15 : 1.0
                    scale: rowState.didCopy ? rise : fall
                    Behavior on rise {
                        enabled: rowState.didCopy
                        SpringAnimation { spring: 6; damping: 0.7 }
                    }
                    Behavior on fall {
                        enabled: !rowState.didCopy
                        NumberAnimation { duration: 200; easing.type: Easing.OutQuad }
                    }
                }
            }
            Text {
                objectName: "timeText"
                anchors.verticalCenter: parent.verticalCenter
                text: rowState.timeText
                font.pixelSize: Theme.caption2PixelSize
                color: Theme.secondaryText
            }
        }

        // The editor and its buttons are made when an edit begins: a row
        // that is only read never builds a text area and two buttons.
        Loader {
            objectName: "editorLoader"
            active: rowState.isEditing
            visible: active
            width: content.width
            // Made in this file's context, where `row` is known; the tooling
            // cannot see that through the Loader.
            // qmllint disable unqualified
            sourceComponent: Column {
                spacing: 6
                Rectangle {
                    objectName: "editorFrame"
                    width: parent.width
                    height: Math.max(60, editor.implicitHeight)
                    radius: 8
                    color: palette.base
                    clip: true
                    TextArea {
                        id: editor
                        objectName: "editor"
                        anchors.fill: parent
                        padding: 8
                        text: row.rowState.editedContent
                        onTextChanged: row.rowState.editedContent = text
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: Theme.bodyPixelSize
                        background: null
                        Accessible.name: "Message text"
                    }
                }
                Row {
                    objectName: "editButtons"
                    spacing: 8
                    Button {
                        objectName: "saveButton"
                        text: "Save"
                        Accessible.name: text
                        highlighted: true
                        onClicked: row.rowState.save()
                    }
                    Button {
                        objectName: "cancelButton"
                        text: "Cancel"
                        Accessible.name: text
                        onClicked: row.rowState.cancelEditing()
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}

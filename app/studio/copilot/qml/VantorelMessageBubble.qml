import QtQuick
import Velkor.Theme
import Velkor.Chat.View

// One chat message: the user's at the right edge, the assistant's after its
// avatar at the left; the text verbatim and selectable.
Item {
    id: row
    required property bool isUser
    required property string text
    property real availableWidth: 300
    readonly property real maxBubble: availableWidth - 28 - (isUser ? 0 : 22)
    implicitWidth: availableWidth
    implicitHeight: bubble.height

    VantorelAvatarView {
        visible: !row.isUser
        size: 16
        y: 1
    }
    Rectangle {
        id: bubble
        objectName: "bubble"
        x: row.isUser ? row.availableWidth - width : 22
        width: Math.min(row.maxBubble, body.implicitWidth + 18)
        height: body.height + 12
        radius: 9
        color: row.isUser ? Qt.rgba(StudioTokens.purple.r, StudioTokens.purple.g, StudioTokens.purple.b, 0.2)
                          : StudioTokens.panelHi
        TextEdit {
            id: body
            objectName: "bubbleText"
            x: 9
            y: 6
            width: Math.min(row.maxBubble - 18, implicitWidth)
            text: row.text
            textFormat: Text.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: 12
            color: StudioTokens.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}

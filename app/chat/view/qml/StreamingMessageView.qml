import QtQuick
import Velkor.Theme
import Velkor.Chat.View

// The reply so far, drawn like an agent's message; each new text replaces
// the whole bubble text.
Item {
    id: streaming
    required property string text
    required property chatAgent agent

    readonly property color accent: agent.accentColor

    implicitWidth: 480
    implicitHeight: Math.max(speaker.implicitHeight, bubble.height)

    Column {
        id: speaker
        width: 72
        spacing: 4
        AgentAvatarView {
            anchors.right: parent.right
            agent: streaming.agent
            size: 26
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignRight
            text: streaming.agent.name
            font.pixelSize: Theme.captionPixelSize
            font.weight: Font.DemiBold
            color: streaming.accent
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    Rectangle {
        id: bubble
        objectName: "streamingBubble"
        x: speaker.width + 8
        readonly property real room: Math.max(0, streaming.width - x)
        width: Math.min(replyText.contentWidth, replyText.width) + 20
        height: replyText.height + 20
        radius: 12
        color: Qt.rgba(streaming.accent.r, streaming.accent.g, streaming.accent.b, 0.08)
        border.width: 1
        border.color: Qt.rgba(streaming.accent.r, streaming.accent.g, streaming.accent.b, 0.15)
        TextEdit {
            id: replyText
            objectName: "streamingText"
            x: 10
            y: 10
            width: Math.max(0, bubble.room - 20)
            text: streaming.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: Theme.bodyPixelSize
            color: palette.text
            // Read as it grows, as the finished reply is.
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import Velkor.Chat.View

// While a reply is awaited and none of its text has come: the agent's avatar
// and three dots whose bright one moves each time the bubble is shown, the
// change swinging back and forth for as long as it shows.
Item {
    id: typing
    required property chatAgent agent
    property int dotCount: 0
    property real phase

    readonly property color accent: agent.accentColor

    implicitWidth: 36 + 12 + bubble.width
    implicitHeight: Math.max(36, bubble.height)

    function advance() {
        typing.dotCount = (typing.dotCount + 1) % 3
    }

    AgentAvatarView {
        objectName: "typingAvatar"
        agent: typing.agent
        size: 36
    }
    Rectangle {
        id: bubble
        objectName: "typingBubble"
        x: 36 + 12
        width: dots.implicitWidth + 24
        height: dots.implicitHeight + 24
        radius: 16
        color: Qt.rgba(typing.accent.r, typing.accent.g, typing.accent.b, 0.12)
        onVisibleChanged: if (visible) typing.advance()
        Component.onCompleted: if (visible) typing.advance()
        Row {
            id: dots
            anchors.centerIn: parent
            spacing: 4
            Repeater {
                model: 3
                Rectangle {
                    required property int index
                    objectName: "dot" + index
                    width: 8
                    height: 8
                    radius: 4
                    color: typing.accent
                    opacity: ChatFaces.dotOpacity(index, typing.dotCount, typing.phase)
                }
            }
        }
    }
    SequentialAnimation on phase {
        running: bubble.visible
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 600; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1; to: 0; duration: 600; easing.type: Easing.InOutQuad }
    }
}

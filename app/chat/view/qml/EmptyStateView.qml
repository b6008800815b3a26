pragma ComponentBehavior: Bound

import QtQuick
import Velkor.Theme
import Velkor.Chat.View

// In place of the messages of an empty conversation: the agent's greeting,
// its summary and three suggestions that start the conversation.
Item {
    id: empty
    required property chatAgent agent
    signal suggestionTapped(string text)

    readonly property color accent: agent.accentColor
    readonly property int titlePixelSize: 22

    implicitWidth: 480
    implicitHeight: column.implicitHeight + 32

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.max(0, empty.width - 32)
        spacing: 16
        AgentAvatarView {
            objectName: "emptyAvatar"
            anchors.horizontalCenter: parent.horizontalCenter
            agent: empty.agent
            size: 100
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            objectName: "greeting"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTr("Hi! I'm %1.").arg(empty.agent.name)
            font.pixelSize: empty.titlePixelSize
            font.weight: Font.DemiBold
            color: palette.text
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            objectName: "summary"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: ChatFaces.summary(empty.agent)
            font.pixelSize: Theme.bodyPixelSize
            color: Theme.secondaryText
        }
        Column {
            objectName: "suggestions"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Repeater {
                model: ChatFaces.suggestions(empty.agent)
                SuggestionChip {
                    required property string modelData
                    text: modelData
                    color: empty.accent
                    onTapped: text => empty.suggestionTapped(text)
                }
            }
        }
    }
}

import QtQuick
import Velkor.Theme
import Velkor.Chat

// A chat agent's avatar at `size`. The built-in producer is the assistant and
// wears the assistant's avatar whatever its icon and colour; every other
// agent shows its icon in its accent at half the size on the accent at 0.14,
// corners at 0.22 of the side (an icon the set lacks leaves the tile bare).
Item {
    id: avatar
    required property chatAgent agent
    required property real size
    implicitWidth: size
    implicitHeight: size

    VantorelAvatarView {
        objectName: "producerAvatar"
        visible: avatar.agent.producer
        size: avatar.size
    }
    Rectangle {
        objectName: "agentTile"
        visible: !avatar.agent.producer
        anchors.fill: parent
        radius: avatar.size * 0.22
        color: Qt.rgba(avatar.agent.accentColor.r, avatar.agent.accentColor.g,
                       avatar.agent.accentColor.b, 0.14)
        StudioIcon {
            objectName: "agentSymbol"
            anchors.centerIn: parent
            width: avatar.size * 0.5
            height: avatar.size * 0.5
            size: avatar.size * 0.5
            symbol: ChatIcons.drawable(avatar.agent.iconSystemName)
            color: avatar.agent.accentColor
        }
    }
}

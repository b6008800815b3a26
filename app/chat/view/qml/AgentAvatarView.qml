pragma ComponentBehavior: Bound
import QtQuick
import Velkor.Theme
import Velkor.Chat.View

// A chat agent's avatar at `size`. The built-in producer is the assistant and
// wears the assistant's avatar whatever its icon and colour; every other
// agent shows its icon in its accent at half the size on the accent at 0.14,
// corners at 0.22 of the side (an icon the set lacks leaves the tile bare).
// The assistant's avatar is made only for the producer: a long list of agents
// makes a tile each and no hidden avatar beside it.
Item {
    id: avatar
    required property chatAgent agent
    required property real size
    implicitWidth: size
    implicitHeight: size

    // Read once each: every read of `agent` copies the whole record.
    readonly property bool producer: agent.producer
    readonly property color accent: agent.accentColor

    // Made the first time the agent is the producer, then kept and shown
    // while it is. Made at once, never a frame late, as a Loader inside a
    // list's row would be.
    property Item assistantFace: null
    function wear() {
        if (producer && !assistantFace)
            assistantFace = assistantFaceMaker.createObject(avatar) as Item
        if (assistantFace) assistantFace.visible = producer
    }
    onProducerChanged: wear()
    Component.onCompleted: wear()
    Component {
        id: assistantFaceMaker
        VantorelAvatarView {
            objectName: "producerAvatar"
            size: avatar.size
        }
    }
    Rectangle {
        objectName: "agentTile"
        visible: !avatar.producer
        anchors.fill: parent
        radius: avatar.size * 0.22
        color: Qt.rgba(avatar.accent.r, avatar.accent.g, avatar.accent.b, 0.14)
        StudioIcon {
            objectName: "agentSymbol"
            anchors.centerIn: parent
            width: avatar.size * 0.5
            height: avatar.size * 0.5
            size: avatar.size * 0.5
            symbol: ChatIcons.drawable(avatar.agent.iconSystemName)
            color: avatar.accent
        }
    }
}

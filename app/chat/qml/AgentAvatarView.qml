import QtQuick
import Velkor.Theme
import Velkor.Studio.Copilot

// A chat agent's round avatar. The built-in producer is the assistant, so it
// wears the assistant's avatar; the other agents' avatars are not drawn yet
// and show as a plain circle.
Item {
    id: avatar
    property bool producer: false
    property real size: 24
    implicitWidth: size
    implicitHeight: size

    VantorelAvatarView {
        objectName: "producerAvatar"
        visible: avatar.producer
        size: avatar.size
    }
    Rectangle {
        objectName: "plainAvatar"
        visible: !avatar.producer
        anchors.fill: parent
        radius: avatar.size / 2
        color: StudioTokens.panelHi
    }
}

import QtQuick
import Velkor.Theme
import Velkor.Chat.View

// The assistant's square avatar: the persona's picture, or without it the
// waveform symbol in purple; rounded at 0.28 of its size, outlined.
Item {
    id: avatar
    property real size: 22
    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: avatar.size * 0.28
        color: "transparent"
        clip: true
        VantorelAvatarImage {
            id: picture
            objectName: "avatarPicture"
            anchors.fill: parent
            visible: picture.available
        }
        StudioIcon {
            objectName: "avatarSymbol"
            visible: !picture.available
            anchors.fill: parent
            symbol: "waveform.circle.fill"
            size: avatar.size
            color: StudioTokens.purple
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: avatar.size * 0.28
        color: "transparent"
        border.width: 1
        border.color: StudioTokens.stroke
    }
}

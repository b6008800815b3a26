import QtQuick
import Velkor.Theme
import Velkor.Chat.View

// The Engineer's square mark at `size`: its picture, or without one the gear
// in orange on an orange-tinted tile; corners at 0.2 of the side.
Item {
    id: logo
    required property real size
    implicitWidth: size
    implicitHeight: size

    EngineerLogoImage {
        id: picture
        objectName: "engineerPicture"
        anchors.fill: parent
        visible: picture.available
    }
    Rectangle {
        objectName: "engineerLogoBackground"
        visible: !picture.available
        anchors.fill: parent
        radius: logo.size * 0.2
        color: Qt.rgba(Theme.systemOrange.r, Theme.systemOrange.g, Theme.systemOrange.b, 0.14)
        StudioIcon {
            objectName: "engineerLogoSymbol"
            anchors.centerIn: parent
            width: logo.size * 0.55
            height: logo.size * 0.55
            size: logo.size * 0.55
            symbol: "gearshape.2.fill"
            color: Theme.systemOrange
        }
    }
}

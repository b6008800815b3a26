import QtQuick
import Velkor.Theme

// The technical agent's avatar on a rounded square of `size`. The agent has
// no image yet, so it always shows the fallback: two gears in orange on a
// faint orange square.
Item {
    id: logo
    property real size: 40
    implicitWidth: size
    implicitHeight: size

    Rectangle {
        objectName: "engineerLogoBackground"
        anchors.fill: parent
        radius: logo.size * 0.2
        color: Qt.rgba(Theme.systemOrange.r, Theme.systemOrange.g, Theme.systemOrange.b, 0.14)
    }
    StudioIcon {
        objectName: "engineerLogoSymbol"
        anchors.centerIn: parent
        symbol: "gearshape.2.fill"
        color: Theme.systemOrange
        size: logo.size * 0.55
    }
}

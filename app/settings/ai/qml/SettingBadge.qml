import QtQuick
import Velkor.Theme

// "Custom" in orange or "Default" in the secondary colour, on a capsule of
// the same colour washed to 20 %.
Rectangle {
    id: badge
    property bool isCustom: false
    readonly property color tint: isCustom ? Theme.systemOrange : Theme.systemGray
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: 4
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.2)
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    Text {
        id: label
        anchors.centerIn: parent
        text: badge.isCustom ? "Custom" : "Default"
        font.pixelSize: Theme.caption2PixelSize
        font.weight: Font.DemiBold
        color: badge.isCustom ? Theme.systemOrange : StudioTokens.dim
    }
}

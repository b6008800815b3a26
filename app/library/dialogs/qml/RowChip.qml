import QtQuick
import QtQuick.Controls
import Velkor.Theme

// A track row's fact chip: a symbol and a text on the tint at 15 %. An empty
// text leaves the symbol alone.
Control {
    id: chip
    required property string symbol
    required property string text
    required property color tint

    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    Accessible.role: Accessible.StaticText
    // A Control sets its own role (none) when the accessibility bus comes on,
    // over the one given here: the chip puts its own back.
    Accessible.onRoleChanged: if (chip.Accessible.role !== Accessible.StaticText) chip.Accessible.role = Accessible.StaticText
    Accessible.name: chip.text
    background: Rectangle {
        radius: 6
        color: Qt.rgba(chip.tint.r, chip.tint.g, chip.tint.b, 0.15)
    }
    contentItem: Row {
        spacing: chip.text === "" ? 0 : 4
        StudioIcon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: chip.symbol
            size: Theme.captionPixelSize + 1
            color: chip.tint
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.text !== ""
            text: chip.text
            font.pixelSize: Theme.captionPixelSize + 1
        }
    }
}

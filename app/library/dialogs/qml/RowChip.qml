import QtQuick
import QtQuick.Controls
import Velkor.Theme

// A track row's fact chip: a symbol and a text on the tint at 15 %. An empty
// text leaves the symbol alone. A rectangle rather than a Control: a Control
// of this Qt reads as a filler whatever role it is given; the chip reads as
// its text.
Rectangle {
    id: chip
    required property string symbol
    required property string text
    required property color tint
    // What a Label in the row would take from the row's palette.
    required property color textColor

    // The symbol and the text are placed as a Row of spacing 4 would place
    // them, without the Row: one item fewer a chip.
    implicitWidth: symbolIcon.width + (chip.text !== "" ? 4 + label.implicitWidth : 0) + 16
    implicitHeight: Math.max(symbolIcon.height, chip.text !== "" ? label.implicitHeight : 0) + 8
    radius: 6
    color: Qt.rgba(chip.tint.r, chip.tint.g, chip.tint.b, 0.15)
    StudioIcon {
        id: symbolIcon
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        symbol: chip.symbol
        size: Theme.captionPixelSize + 1
        color: chip.tint
    }
    Text {
        id: label
        Accessible.role: Accessible.StaticText
        Accessible.name: label.text
        Accessible.ignored: !label.visible
        x: symbolIcon.x + symbolIcon.width + 4
        anchors.verticalCenter: parent.verticalCenter
        visible: chip.text !== ""
        text: chip.text
        font.pixelSize: Theme.captionPixelSize + 1
        color: chip.textColor
    }
}

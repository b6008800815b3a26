import QtQuick
import QtQuick.Controls
import Velkor.Theme

// One tappable suggestion: its text in its colour on a 12% tint; the whole
// rectangle takes the click and hands exactly the text on.
AbstractButton {
    id: chip
    required text
    required property color color
    signal tapped(string text)

    Accessible.name: text
    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    onClicked: chip.tapped(chip.text)
    contentItem: Text {
        text: chip.text
        font.pixelSize: Theme.captionPixelSize
        color: chip.color
    }
    background: Rectangle {
        radius: 12
        color: Qt.rgba(chip.color.r, chip.color.g, chip.color.b, 0.12)
    }
}

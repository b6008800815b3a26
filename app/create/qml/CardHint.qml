import QtQuick
import QtQuick.Layouts
import Velkor.Theme

// The short hint under a card's control: caption style, secondary colour, centred.
Text {
    font.pixelSize: Theme.captionPixelSize
    color: Theme.secondaryText
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignHCenter
    Layout.fillWidth: true
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

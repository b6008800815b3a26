import QtQuick
import QtQuick.Layouts
import Velkor.Theme

// A card's caption: caption style, secondary colour, wrapping within the card.
Text {
    property bool centred: false
    font.pixelSize: Theme.captionPixelSize
    color: Theme.secondaryText
    wrapMode: Text.WordWrap
    horizontalAlignment: centred ? Text.AlignHCenter : Text.AlignLeft
    Layout.fillWidth: true
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

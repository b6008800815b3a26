import QtQuick
import QtQuick.Layouts
import Velkor.Theme

// A card's value as it is stored, centred above its control.
Text {
    color: StudioTokens.text
    horizontalAlignment: Text.AlignHCenter
    Layout.fillWidth: true
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

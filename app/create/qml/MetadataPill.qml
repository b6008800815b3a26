import QtQuick
import Velkor.Theme

// A small rounded label of one item of a version's metadata: its symbol and
// its text, one element for accessibility. A symbol the set lacks leaves the text.
// Both placed on the pill itself, as a row of them 4 apart would place them.
Rectangle {
    id: pill
    required property string icon
    required property string pillText

    implicitWidth: symbol.width + 4 + label.implicitWidth + 16
    implicitHeight: Math.max(symbol.height, label.implicitHeight) + 8
    radius: 8
    color: Qt.rgba(0, 0.48, 1, 0.1)
    Accessible.role: Accessible.StaticText
    Accessible.name: pill.pillText
    StudioIcon {
        id: symbol
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        symbol: pill.icon
        size: 9
        width: 9
        height: 9
        color: StudioTokens.text
        Accessible.ignored: true
    }
    Text {
        id: label
        objectName: "pillText"
        x: symbol.x + symbol.width + 4
        anchors.verticalCenter: parent.verticalCenter
        text: pill.pillText
        color: StudioTokens.text
        font.pixelSize: 9
        Accessible.ignored: true
    }
}

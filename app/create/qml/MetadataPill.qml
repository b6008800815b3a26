import QtQuick
import Velkor.Theme

// A small rounded label of one item of a version's metadata: its symbol and
// its text, one element for accessibility. A symbol the set lacks leaves the text.
Rectangle {
    id: pill
    required property string icon
    required property string pillText

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 8
    radius: 8
    color: Qt.rgba(0, 0.48, 1, 0.1)
    Accessible.role: Accessible.StaticText
    Accessible.name: pill.pillText
    Row {
        id: row
        x: 8
        y: 4
        spacing: 4
        StudioIcon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: pill.icon
            size: 9
            width: 9
            height: 9
            color: StudioTokens.text
            Accessible.ignored: true
        }
        Text {
            objectName: "pillText"
            anchors.verticalCenter: parent.verticalCenter
            text: pill.pillText
            color: StudioTokens.text
            font.pixelSize: 9
            Accessible.ignored: true
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Velkor.Theme

// A slider's two bounds under it, at the leading and trailing ends.
RowLayout {
    id: row
    required property string low
    required property string high
    Layout.fillWidth: true
    Text {
        text: row.low
        font.pixelSize: Theme.captionPixelSize
        color: Theme.secondaryText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Item { Layout.fillWidth: true }
    Text {
        text: row.high
        font.pixelSize: Theme.captionPixelSize
        color: Theme.secondaryText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}

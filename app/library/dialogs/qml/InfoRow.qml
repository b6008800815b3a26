import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// One read-only fact: "label:" in medium weight, the value, then space; 2
// points above and below.
RowLayout {
    id: info
    required property string label
    required property string value
    spacing: 4
    Layout.topMargin: 2
    Layout.bottomMargin: 2
    Label {
        text: info.label + ":"
        font.weight: Font.Medium
        font.pixelSize: Theme.captionPixelSize + 1
        color: Theme.secondaryText
    }
    Label {
        text: info.value
        font.pixelSize: Theme.captionPixelSize + 1
        color: Theme.secondaryText
        Layout.fillWidth: true
        elide: Text.ElideRight
    }
}

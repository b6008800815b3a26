import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation

// The path in a monospaced font above its description.
ColumnLayout {
    id: item
    required property string path
    required property string description
    spacing: 2
    Label { text: item.path; font.family: "monospace"; wrapMode: Text.WrapAnywhere; Layout.fillWidth: true }
    Label {
        text: item.description
        color: Theme.secondaryText
        font.pixelSize: Math.round(Theme.captionPixelSize * UiScale.factor) + 1
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}

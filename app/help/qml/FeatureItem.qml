import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation

// The title in the headline font above its description in the secondary colour.
ColumnLayout {
    id: item
    required property string title
    required property string description
    spacing: 2
    Label {
        text: item.title
        font.bold: true
        font.pixelSize: Math.round(Theme.calloutPixelSize * UiScale.factor) - 1
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    Label { text: item.description; color: Theme.secondaryText; wrapMode: Text.Wrap; Layout.fillWidth: true }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation

// A page's heading: its icon, then the title, large and bold.
RowLayout {
    id: header
    required property string title
    required property string icon
    spacing: 10
    StudioIcon { symbol: header.icon; color: Theme.systemBlue; size: Math.round(header.titleSize * 1.1) }
    Label {
        text: header.title
        font.pixelSize: header.titleSize
        font.bold: true
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Accessible.role: Accessible.Heading
    }
    readonly property int titleSize: Math.round(Theme.bodyPixelSize * 2 * UiScale.factor)
}

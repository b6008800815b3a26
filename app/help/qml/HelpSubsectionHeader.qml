import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation

// A block's heading: its icon, then the title in the headline font, a small gap above.
RowLayout {
    id: header
    required property string title
    required property string icon
    spacing: 8
    Item { Layout.preferredWidth: 0; Layout.preferredHeight: 4; Layout.alignment: Qt.AlignTop }
    StudioIcon { symbol: header.icon; color: Theme.systemBlue; size: Math.round(Theme.title2PixelSize * UiScale.factor) }
    Label {
        text: header.title
        font.pixelSize: Math.round(Theme.calloutPixelSize * UiScale.factor)
        font.bold: true
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Accessible.role: Accessible.Heading
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// A section's title with its icon in the accent colour before it.
RowLayout {
    id: header
    required property string title
    required property string icon
    spacing: 8
    StudioIcon { symbol: header.icon; color: Theme.systemBlue; size: Theme.calloutPixelSize + 1 }
    Label {
        text: header.title
        font.pixelSize: Theme.calloutPixelSize
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
    }
}

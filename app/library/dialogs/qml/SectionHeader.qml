import QtQuick
import QtQuick.Controls
import Velkor.Theme

// A detail section's title: headline size, secondary colour.
Label {
    required property string title
    text: title
    font.pixelSize: Theme.bodyPixelSize + 1
    font.weight: Font.DemiBold
    color: Theme.secondaryText
    Accessible.role: Accessible.Heading
    Accessible.name: title
}

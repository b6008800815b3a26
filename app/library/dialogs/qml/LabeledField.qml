import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// A label over its content, 6 apart: the label in the subheadline style,
// medium weight, secondary colour. The content is the children given.
ColumnLayout {
    id: field
    required property string label
    default property alias content: holder.data
    spacing: 6
    Label {
        text: field.label
        font.pixelSize: Theme.bodyPixelSize
        font.weight: Font.Medium
        color: Theme.secondaryText
    }
    Item {
        id: holder
        Layout.fillWidth: true
        implicitHeight: childrenRect.height
    }
}

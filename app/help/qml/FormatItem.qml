import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation

// The format's name in a fixed-width column beside its description.
RowLayout {
    id: item
    required property string format
    required property string description
    spacing: 8
    Label { text: item.format; font.bold: true; Layout.preferredWidth: Math.round(80 * UiScale.factor); Layout.alignment: Qt.AlignTop }
    Label { text: item.description; color: Theme.secondaryText; wrapMode: Text.Wrap; Layout.fillWidth: true }
}

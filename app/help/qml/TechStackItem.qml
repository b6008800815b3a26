import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation

// The category and ":" in a fixed-width column, beside the technology.
RowLayout {
    id: item
    required property string category
    required property string tech
    spacing: 8
    Label { text: item.category + ":"; font.bold: true; Layout.preferredWidth: Math.round(124 * UiScale.factor); Layout.alignment: Qt.AlignTop }
    Label { text: item.tech; color: Theme.secondaryText; wrapMode: Text.Wrap; Layout.fillWidth: true }
}

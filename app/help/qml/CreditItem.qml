import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation

// The credited party in a fixed-width column, beside its contribution.
RowLayout {
    id: item
    required property string entity
    required property string contribution
    spacing: 8
    Label { text: item.entity; font.bold: true; Layout.preferredWidth: Math.round(130 * UiScale.factor); Layout.alignment: Qt.AlignTop }
    Label { text: item.contribution; color: Theme.secondaryText; wrapMode: Text.Wrap; Layout.fillWidth: true }
}

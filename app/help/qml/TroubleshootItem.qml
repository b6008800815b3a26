import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation

// The problem beside an orange mark; under it the solution, indented, line by line.
RowLayout {
    id: item
    required property string problem
    required property string solution
    spacing: 8
    StudioIcon {
        symbol: "exclamationmark.circle.fill"
        color: Theme.systemOrange
        size: Math.round(16 * UiScale.factor)
        Layout.alignment: Qt.AlignTop
    }
    ColumnLayout {
        spacing: 4
        Layout.fillWidth: true
        Label {
            text: item.problem
            font.bold: true
            font.pixelSize: Math.round(Theme.calloutPixelSize * UiScale.factor) - 1
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Label { text: item.solution; color: Theme.secondaryText; wrapMode: Text.Wrap; Layout.fillWidth: true }
    }
}

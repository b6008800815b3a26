import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Foundation

// The number and ".", right-aligned in a narrow column, then the text, top-aligned.
RowLayout {
    id: step
    required property int number
    required property string text
    spacing: 8
    Label {
        text: step.number + "."
        horizontalAlignment: Text.AlignRight
        Layout.preferredWidth: Math.round(22 * UiScale.factor)
        Layout.alignment: Qt.AlignTop
    }
    Label { text: step.text; wrapMode: Text.Wrap; Layout.fillWidth: true; Layout.alignment: Qt.AlignTop }
}

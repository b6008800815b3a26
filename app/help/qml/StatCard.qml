import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation

// A card as wide as its cell: the number, large and bold, above the label, centred.
Rectangle {
    id: card
    required property string number
    required property string label
    radius: Theme.radiusMedium
    color: card.palette.base
    implicitHeight: column.implicitHeight + 24
    implicitWidth: column.implicitWidth + 24
    ColumnLayout {
        id: column
        anchors.centerIn: parent
        spacing: 4
        Label {
            text: card.number
            font.pixelSize: Math.round(Theme.bodyPixelSize * 2 * UiScale.factor)
            font.bold: true
            Layout.alignment: Qt.AlignHCenter
        }
        Label { text: card.label; color: Theme.secondaryText; Layout.alignment: Qt.AlignHCenter }
    }
}

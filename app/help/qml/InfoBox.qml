import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation

// A box tinted with its colour: the icon and title in that colour above the content.
Rectangle {
    id: box
    required property string title
    required property string icon
    required property color tint
    required property string content
    radius: Theme.radiusMedium
    color: Qt.rgba(box.tint.r, box.tint.g, box.tint.b, 0.1)
    implicitHeight: column.implicitHeight + 24
    implicitWidth: column.implicitWidth + 24
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        RowLayout {
            spacing: 8
            StudioIcon { symbol: box.icon; color: box.tint; size: Math.round(16 * UiScale.factor) }
            Label { text: box.title; color: box.tint; font.bold: true; Layout.fillWidth: true }
        }
        Label { text: box.content; wrapMode: Text.Wrap; Layout.fillWidth: true }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// A version card's "Remove": a bordered button tinted `tint`, its label the
// symbol and the text in the caption style.
Button {
    id: remove
    required property string symbol
    required property color tint

    text: qsTr("Remove")
    // Centred between two flexible spaces (no id: the content is deferred).
    contentItem: RowLayout {
        spacing: 4
        Item { Layout.fillWidth: true }
        StudioIcon {
            symbol: remove.symbol
            size: 10
            Layout.preferredWidth: 10
            Layout.preferredHeight: 10
            Layout.alignment: Qt.AlignVCenter
            color: remove.tint
        }
        Text {
            text: remove.text
            color: remove.tint
            font.pixelSize: 11
            Layout.alignment: Qt.AlignVCenter
        }
        Item { Layout.fillWidth: true }
    }
    background: Rectangle {
        implicitHeight: 24
        radius: 6
        color: Qt.rgba(remove.tint.r, remove.tint.g, remove.tint.b, remove.down ? 0.3 : 0.18)
        border.width: 1
        border.color: Qt.rgba(remove.tint.r, remove.tint.g, remove.tint.b, 0.45)
    }
}

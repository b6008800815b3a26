import QtQuick
import QtQuick.Controls
import Velkor.Theme

// A version card's "Remove": a bordered button tinted `tint`, its label the
// symbol and the text in the caption style.
Button {
    id: remove
    required property string symbol
    required property color tint

    text: qsTr("Remove")
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 4
            StudioIcon {
                anchors.verticalCenter: parent.verticalCenter
                symbol: remove.symbol
                size: 10
                width: 10
                height: 10
                color: remove.tint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: remove.text
                color: remove.tint
                font.pixelSize: 11
            }
        }
    }
    background: Rectangle {
        implicitHeight: 24
        radius: 6
        color: Qt.rgba(remove.tint.r, remove.tint.g, remove.tint.b, remove.down ? 0.3 : 0.18)
        border.width: 1
        border.color: Qt.rgba(remove.tint.r, remove.tint.g, remove.tint.b, 0.45)
    }
}

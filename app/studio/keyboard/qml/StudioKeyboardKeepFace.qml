import QtQuick
import Velkor.Theme

// The Keep button's face: the tray symbol and the label, centred together.
Item {
    id: face
    required property string label

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        StudioIcon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: "tray.and.arrow.down.fill"
            size: 10
            color: StudioTokens.text
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            objectName: "keyboardKeepLabel"
            text: face.label
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: StudioTokens.text
        }
    }
}

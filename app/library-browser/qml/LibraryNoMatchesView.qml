import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme

// A library whose search or filter hides every track: why, and how to undo it.
Control {
    id: none
    objectName: "noMatchesView"
    required property string reason

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 420)
        spacing: 12

        StudioIcon {
            Layout.alignment: Qt.AlignHCenter
            symbol: "magnifyingglass"
            size: 40
            color: none.palette.placeholderText
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("No tracks match")
            font.pixelSize: Math.round((none.font.pixelSize > 0 ? none.font.pixelSize : 13) * 1.45)
            font.weight: Font.DemiBold
        }
        Label {
            objectName: "noMatchesReason"
            Layout.fillWidth: true
            text: none.reason
            color: none.palette.placeholderText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
    }
}

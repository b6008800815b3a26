import QtQuick
import QtQuick.Controls

// A workspace that is not built yet says so.
Item {
    id: root
    required property string title

    Column {
        anchors.centerIn: parent
        spacing: 6
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.title
            font.pixelSize: 22
            font.weight: Font.DemiBold
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("%1 is not built yet.").arg(root.title)
            opacity: 0.7
        }
    }
}

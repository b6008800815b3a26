import QtQuick
import QtQuick.Controls

// A workspace that is not built yet says so, and `detail` when there is one
// (why the last thing asked of it did not go ahead).
Item {
    id: root
    required property string title
    property string detail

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
        Label {
            objectName: "placeholderDetail"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, root.width - 48)
            visible: root.detail.length > 0
            text: root.detail
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}

import QtQuick
import QtQuick.Controls
import Velkor.Theme

// The first-run coach marks, until the studio tour is built: one card that
// the user finishes with "Done", which clears `isPresented`.
Rectangle {
    id: marks
    property bool isPresented: true
    property int step: 0

    implicitWidth: coachText.implicitWidth + 120
    implicitHeight: 44
    radius: 10
    color: StudioTokens.panelHi
    border.color: StudioTokens.stroke
    Accessible.role: Accessible.Dialog
    Accessible.name: "Studio tour"

    Text {
        id: coachText
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        text: "The studio tour is not built yet."
        font.pixelSize: 12
        color: StudioTokens.dim
    }
    Button {
        objectName: "coachMarksDone"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: "Done"
        onClicked: marks.isPresented = false
    }
}

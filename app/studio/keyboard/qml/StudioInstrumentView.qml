import QtQuick
import QtQuick.Controls
import Velkor.Theme

// The instrument editor sheet for one track, until the editor is built.
Rectangle {
    id: sheet
    required property var model
    required property string trackID
    property bool initiallyShowsRawControls: false
    signal closeRequested()

    implicitWidth: 420
    implicitHeight: 160
    radius: 12
    color: StudioTokens.panel
    border.color: StudioTokens.stroke

    Text {
        anchors.centerIn: parent
        text: "The instrument editor is not built yet."
        font.pixelSize: 12
        color: StudioTokens.dim
    }
    Button {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        text: "Close"
        onClicked: sheet.closeRequested()
    }
}

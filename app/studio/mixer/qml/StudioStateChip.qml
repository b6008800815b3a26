import QtQuick
import Velkor.Theme
import Velkor.Studio.Mixer
import Velkor.Studio.Palette

// A one-letter toggle of a strip (M, S): lit in the warning colour while on.
Rectangle {
    id: chip
    required property string letter
    required property bool on
    required property string spokenName
    property string helpId: ""
    signal pressed()

    width: 22
    height: 16
    radius: 4
    color: on ? StudioTokens.warn : StudioTokens.panelHi
    border.width: 1
    border.color: on ? StudioTokens.warn : StudioTokens.stroke

    Text {
        anchors.centerIn: parent
        text: chip.letter
        font.pixelSize: 9
        font.weight: Font.Black
        color: chip.on ? Qt.rgba(0, 0, 0, 0.8) : StudioTokens.dim
    }
    MouseArea {
        anchors.fill: parent
        onClicked: chip.pressed()
    }
    StudioHelpTip {
        helpId: chip.helpId
    }
    Accessible.role: Accessible.Button
    Accessible.name: chip.spokenName
    Accessible.onPressAction: chip.pressed()
}

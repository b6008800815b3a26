import QtQuick
import Velkor.Theme
import Velkor.Studio.Palette

// A pane switch of the toolbar: a symbol 30 wide or a text at its natural
// width, 38 high; the text colour while on, faint while off.
Item {
    id: toggle
    property var face: ({})
    readonly property bool titled: (toggle.face.title || "").length > 0
    readonly property string helpId: toggle.face.help || ""
    signal activated()

    implicitWidth: toggle.titled ? label.implicitWidth + 16 : 30
    implicitHeight: 38

    Text {
        id: label
        anchors.centerIn: parent
        visible: toggle.titled
        text: toggle.titled ? toggle.face.title : ""
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: toggle.face.active ? StudioTokens.text : StudioTokens.faint
    }
    StudioIcon {
        anchors.centerIn: parent
        visible: !toggle.titled
        symbol: toggle.titled ? "" : (toggle.face.symbol || "")
        size: 14
        color: toggle.face.active ? StudioTokens.text : StudioTokens.faint
    }
    MouseArea {
        anchors.fill: parent
        onClicked: toggle.activated()
    }
    StudioHelpTip { helpId: toggle.helpId }
    Accessible.role: Accessible.Button
    Accessible.name: toggle.face.label || ""
    Accessible.onPressAction: toggle.activated()
}

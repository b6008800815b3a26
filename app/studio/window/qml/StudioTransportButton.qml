import QtQuick
import Velkor.Theme
import Velkor.Studio.Palette

// A plain transport face from a presenter's map: an icon of the theme's set 30 wide or a
// title at its natural width, 24 high; purple while active.
Rectangle {
    id: button
    property var face: ({})
    property real iconSize: 10
    readonly property bool titled: (button.face.title || "").length > 0
    readonly property bool active: button.face.active === true
    readonly property string helpId: button.face.help || ""
    signal activated()

    implicitWidth: button.titled ? label.implicitWidth + 16 : 30
    implicitHeight: 24
    radius: 6
    color: button.active ? StudioTokens.purple : StudioTokens.panelHi
    border.width: 1
    border.color: button.active ? StudioTokens.purple : StudioTokens.stroke
    opacity: button.face.enabled === false ? 0.5 : 1

    Text {
        id: label
        anchors.centerIn: parent
        visible: button.titled
        text: button.titled ? button.face.title : ""
        font.pixelSize: button.iconSize
        font.bold: true
        color: button.active ? "white" : StudioTokens.text
    }
    StudioIcon {
        anchors.centerIn: parent
        visible: !button.titled
        symbol: button.titled ? "" : (button.face.symbol || "")
        size: button.iconSize + 2
        color: button.active ? "white" : StudioTokens.text
    }
    MouseArea {
        anchors.fill: parent
        enabled: button.face.enabled !== false
        onClicked: button.activated()
    }

    StudioHelpTip {
        id: tip
        helpId: button.helpId
        describesParent: false
    }

    Accessible.role: Accessible.Button
    Accessible.name: button.face.label || ""
    Accessible.description: [button.face.value || "", tip.hint].filter(t => t.length > 0).join(". ")
    Accessible.onPressAction: if (button.face.enabled !== false) button.activated()
}

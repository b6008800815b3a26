import QtQuick
import Velkor.Theme
import Velkor.Studio.Routing.View
import Velkor.Studio.Palette

// A plain label button of the routing pane: the whole frame takes clicks.
Rectangle {
    id: button

    property string text: ""
    property int fontSize: 8
    property int fontWeight: Font.Black
    property color textColor: StudioTokens.dim
    property color fill: "transparent"
    property color outline: "transparent"
    property int inset: 6
    property string helpId: ""
    property string accessibleName: text
    property string accessibleValue: ""
    signal clicked()

    implicitWidth: label.implicitWidth + 2 * inset
    implicitHeight: 18
    radius: 4
    color: fill
    border.width: outline.a > 0 ? 1 : 0
    border.color: outline

    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        font.pixelSize: button.fontSize
        font.weight: button.fontWeight
        color: button.textColor
    }
    MouseArea {
        anchors.fill: parent
        enabled: button.enabled
        onClicked: button.clicked()
    }
    StudioHelpTip { helpId: button.helpId }

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.description: accessibleValue
    Accessible.onPressAction: button.clicked()
}

import QtQuick
import QtQuick.Controls
import Velkor.Theme

// One button of the player bar: a symbol of the theme's set, its help text
// shown as the tooltip and read as the button's name.
Button {
    id: control
    required property string symbol
    required property string help
    property color symbolColor: control.palette.buttonText
    property real symbolSize: 14

    text: control.help
    display: AbstractButton.IconOnly
    focusPolicy: Qt.NoFocus
    // The help text needs the pointer's hover on every platform.
    hoverEnabled: true
    padding: 6
    implicitWidth: Math.max(28, control.symbolSize + 2 * control.padding + 6)
    implicitHeight: Math.max(26, control.symbolSize + 2 * control.padding)

    contentItem: Item {
        implicitWidth: control.symbolSize
        implicitHeight: control.symbolSize
        StudioIcon {
            anchors.centerIn: parent
            symbol: control.symbol
            size: control.symbolSize
            color: control.enabled ? control.symbolColor : control.palette.placeholderText
        }
    }

    PlayerBarTip {
        target: control
        shown: control.hovered
        text: control.help
    }
    Accessible.name: control.help
}

import QtQuick
import QtQuick.Controls
import Velkor.Theme

// A small push button drawn in the studio's dark colours.
Button {
    id: button
    font.pixelSize: 10
    padding: 4
    leftPadding: 8
    rightPadding: 8
    contentItem: Text {
        text: button.text
        font: button.font
        color: button.enabled ? StudioTokens.text : StudioTokens.faint
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitHeight: 22
        radius: 5
        color: button.down ? StudioTokens.strokeSoft : StudioTokens.panelHi
        border.width: 1
        border.color: button.hovered ? StudioTokens.stroke : StudioTokens.strokeSoft
    }
}

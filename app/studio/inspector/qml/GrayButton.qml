import QtQuick
import QtQuick.Controls
import Velkor.Theme

// A panel's secondary button.
Button {
    id: button
    property string title: ""

    text: title
    implicitHeight: contentItem.implicitHeight + 14
    padding: 0
    contentItem: Text {
        text: button.title
        font.pixelSize: 12
        font.bold: true
        color: StudioTokens.dim
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        color: StudioTokens.panelHi
        radius: 8
        border.width: 1
        border.color: StudioTokens.stroke
    }
}

import QtQuick
import QtQuick.Controls
import Velkor.Theme

// One segment of a segmented control: checkable, blue while checked.
Button {
    id: segment
    checkable: true
    Accessible.name: text
    contentItem: Text {
        text: segment.text
        font.pixelSize: Theme.bodyPixelSize
        color: segment.checked ? "white" : StudioTokens.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 26
        color: segment.checked ? Theme.systemBlue
             : (segment.hovered ? StudioTokens.panelHi : StudioTokens.panel)
        border.width: 1
        border.color: StudioTokens.stroke
    }
}

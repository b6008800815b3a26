import QtQuick
import QtQuick.Layouts
import Velkor.Theme

// A slider's two bounds under it, at the leading and trailing ends: two texts
// in one plain item, no layout and no spacer to walk in each frame.
Item {
    id: row
    required property string low
    required property string high
    Layout.fillWidth: true
    // As a row of the two with the default spacing of 5 would ask.
    implicitWidth: lowText.implicitWidth + 5 + highText.implicitWidth
    implicitHeight: Math.max(lowText.implicitHeight, highText.implicitHeight)
    Text {
        id: lowText
        anchors.verticalCenter: parent.verticalCenter
        text: row.low
        font.pixelSize: Theme.captionPixelSize
        color: Theme.secondaryText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        id: highText
        // Its width taken up to the next point, as a row layout takes it.
        x: row.width - Math.ceil(highText.implicitWidth)
        anchors.verticalCenter: parent.verticalCenter
        text: row.high
        font.pixelSize: Theme.captionPixelSize
        color: Theme.secondaryText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}

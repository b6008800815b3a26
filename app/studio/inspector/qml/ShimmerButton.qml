import QtQuick
import QtQuick.Controls
import Velkor.Theme

// A panel's primary action, on the studio's shimmer (still when the user
// asks for reduced motion).
Button {
    id: button
    property string title: ""

    text: title
    implicitHeight: contentItem.implicitHeight + 14
    padding: 0
    opacity: enabled ? 1 : 0.6
    contentItem: Text {
        text: button.title
        font.pixelSize: 12
        font.bold: true
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: StudioShimmerBackground {
        cornerRadius: 8
    }
}

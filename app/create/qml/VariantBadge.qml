import QtQuick

// A version's label on a filled circle of `color`, in a fixed 22 × 22 frame
// whatever the label's length (a long label shrinks to fit).
Rectangle {
    id: badge
    required property string letter
    implicitWidth: 22
    implicitHeight: 22
    width: 22
    height: 22
    radius: 11

    Text {
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        anchors.fill: parent
        anchors.margins: 2
        text: badge.letter
        color: "white"
        font.pixelSize: 9
        font.bold: true
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 5
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}

import QtQuick

// One badge of the override bar: the text in its colour on an 18% tint.
Rectangle {
    id: badge
    required property string text
    required property color tint

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: 4
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.18)
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Text {
        id: label
        anchors.centerIn: parent
        text: badge.text
        color: badge.tint
        font.pixelSize: 10
        font.weight: Font.DemiBold
    }
}

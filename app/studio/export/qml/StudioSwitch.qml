import QtQuick

// An on/off indicator; its owner supplies the action, label and value.
Rectangle {
    id: root
    property bool on: false
    readonly property alias knobX: knob.x

    implicitWidth: 38
    implicitHeight: 22
    width: 38
    height: 22
    radius: 11
    color: on ? ExportTokens.purple : ExportTokens.clipBase
    Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }

    Rectangle {
        id: knob
        objectName: "knob"
        width: 16
        height: 16
        radius: 8
        y: 3
        x: root.on ? root.width - 3 - width : 3
        color: "white"
        Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.width: 1
        border.color: ExportTokens.stroke
    }
}

import QtQuick
import QtQuick.Controls
import Velkor.Theme

// A dimmed layer over the whole studio with a centred progress card; it
// fades in and out with `shown` and takes every press while it is there.
Item {
    id: overlay
    property bool shown: false
    property string title: ""
    property string detail: ""

    visible: opacity > 0
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 200 } }

    Accessible.role: Accessible.Dialog
    Accessible.name: title

    Rectangle {
        anchors.fill: parent
        color: StudioTokens.bg
        opacity: 0.72
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => { wheel.accepted = true }
    }

    Rectangle {
        objectName: "progressCard"
        anchors.centerIn: parent
        width: rows.implicitWidth + 56
        height: rows.implicitHeight + 56
        radius: 16
        color: StudioTokens.panel
        border.width: 1
        border.color: StudioTokens.stroke

        Column {
            id: rows
            anchors.centerIn: parent
            spacing: 14

            BusyIndicator {
                objectName: "progressIndicator"
                anchors.horizontalCenter: parent.horizontalCenter
                // Started once drawn, so the style's own fade-in runs on a visible item.
                running: overlay.shown && overlay.visible
                width: 48
                height: 48
                // The styles draw it in different roles: tint them all.
                palette.dark: StudioTokens.cyan
                palette.text: StudioTokens.cyan
                palette.windowText: StudioTokens.cyan
            }
            Text {
                objectName: "progressTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: overlay.title
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: StudioTokens.text
            }
            Text {
                objectName: "progressDetail"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, 420)
                text: overlay.detail
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 12
                color: StudioTokens.dim
            }
        }
    }
}

import QtQuick
import Velkor.Theme

// The mixer dock: its header row always, and below it, while the mixer is
// expanded, the channel strips exactly `stripsHeight` tall.
Column {
    id: dock
    required property bool collapsed
    required property real stripsHeight
    required property real peakDB
    required property real rmsDB
    signal toggleRequested()

    Rectangle {
        width: dock.width
        height: 28
        color: StudioTokens.panel
        Rectangle { width: parent.width; height: 1; color: StudioTokens.stroke }
        Text {
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            text: "MIXER"
            font.pixelSize: 10
            font.weight: Font.Bold
            font.letterSpacing: 1
            color: StudioTokens.dim
        }
        StudioMeterBar {
            x: 70
            y: 6
            height: 16
            barWidth: 6
            peakDB: dock.peakDB
            rmsDB: dock.rmsDB
        }
        Text {
            objectName: "mixerToggle"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: dock.collapsed ? "Show" : "Hide"
            font.pixelSize: 11
            color: StudioTokens.text
            Accessible.role: Accessible.Button
            Accessible.name: dock.collapsed ? "Show the mixer" : "Hide the mixer"
            Accessible.onPressAction: dock.toggleRequested()
            TapHandler { onTapped: dock.toggleRequested() }
        }
    }
    Rectangle {
        visible: !dock.collapsed
        width: dock.width
        height: dock.collapsed ? 0 : dock.stripsHeight
        color: StudioTokens.panel
        Text {
            anchors.centerIn: parent
            text: "The channel strips are not built yet."
            font.pixelSize: 12
            color: StudioTokens.dim
        }
    }
}

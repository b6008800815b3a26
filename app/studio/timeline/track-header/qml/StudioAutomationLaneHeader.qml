import QtQuick
import Velkor.Theme
import Velkor.Studio.Palette

// The header of a shown automation lane: its name, a clear button while it
// has points, and a hide button that is held while it has points.
Rectangle {
    id: lane

    required property var header
    required property real rowHeight
    signal clear()
    signal hide()

    height: lane.rowHeight
    color: StudioTokens.panel

    Accessible.role: Accessible.Grouping
    Accessible.name: lane.header.accessibleName
    Accessible.description: lane.header.accessibleValue

    Row {
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        width: lane.width - 28
        spacing: 4

        StudioHeaderSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "point.topleft.down.to.point.bottomright.curvepath"
            color: Qt.rgba(StudioTokens.cyan.r, StudioTokens.cyan.g, StudioTokens.cyan.b, 0.85)
        }
        Text {
            id: laneName
            objectName: "laneName"
            anchors.verticalCenter: parent.verticalCenter
            text: lane.header.target
            font.pixelSize: 10
            font.bold: true
            color: StudioTokens.dim
        }
        Item {
            width: Math.max(0, lane.width - 28 - 8 - laneName.implicitWidth - 16
                            - (clearButton.visible ? 20 : 0) - 12)
            height: 1
        }
        Item {
            id: clearButton
            objectName: "clearButton"
            visible: lane.header.hasPoints
            width: 16
            height: 16
            Accessible.role: Accessible.Button
            Accessible.name: lane.header.clearLabel
            Accessible.description: clearTip.hint
            Accessible.ignored: !clearButton.visible
            Accessible.onPressAction: lane.clear()
            StudioHeaderSymbol {
                anchors.centerIn: parent
                name: "xmark"
                size: 7
                color: StudioTokens.faint
            }
            TapHandler { onTapped: lane.clear() }
            StudioHelpTip { id: clearTip; helpId: "trackHeader.automation.clear"; describesParent: false }
        }
        Item {
            id: hideButton
            objectName: "hideButton"
            width: 16
            height: 16
            enabled: !lane.header.hasPoints
            opacity: hideButton.enabled ? 1 : 0.35
            Accessible.role: Accessible.Button
            Accessible.name: lane.header.hideLabel
            Accessible.description: hideTip.hint
            Accessible.onPressAction: if (hideButton.enabled) lane.hide()
            StudioHeaderSymbol {
                anchors.centerIn: parent
                name: "eye.slash"
                size: 7
                color: StudioTokens.faint
            }
            TapHandler { onTapped: lane.hide() }
            StudioHelpTip { id: hideTip; helpId: "trackHeader.automation.hide"; describesParent: false }
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: StudioTokens.strokeSoft
    }
}

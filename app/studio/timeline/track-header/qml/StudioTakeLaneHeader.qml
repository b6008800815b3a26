import QtQuick
import Velkor.Theme
import Velkor.Studio.Palette

// The header of an expanded take lane: a "takes" button at its top that
// collapses the lane.
Rectangle {
    id: lane

    required property var header
    required property real rowHeight
    signal collapse()

    height: lane.rowHeight
    color: StudioTokens.panel

    Item {
        id: button
        objectName: "takesButton"
        x: 22
        width: label.implicitWidth
        height: 20
        Accessible.role: Accessible.Button
        Accessible.name: lane.header.accessibleName
        Accessible.description: lane.header.accessibleValue + ". Collapses the take lane"
                                + (tip.hint.length > 0 ? ". " + tip.hint : "")
        Accessible.onPressAction: lane.collapse()
        Row {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            StudioHeaderSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.down"
                color: StudioTokens.dim
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "takes"
                font.pixelSize: 11
                font.bold: true
                color: StudioTokens.dim
            }
        }
        TapHandler { onTapped: lane.collapse() }
        StudioHelpTip { id: tip; helpId: "trackHeader.takes.hide"; describesParent: false }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: StudioTokens.strokeSoft
    }
}

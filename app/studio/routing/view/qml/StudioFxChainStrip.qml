pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Routing.View
import Velkor.Studio.Routing
import Velkor.Studio.Palette

// The focused host's effect chain: chevrons either side of one painted row of
// slots, a press-and-drag on the row, and the "+ Effect" menu on the add slot.
Item {
    id: strip

    property StudioRoutingController controller: null
    readonly property StudioFxChainCanvas canvas: row

    implicitHeight: 62

    Accessible.role: Accessible.Grouping
    Accessible.name: row.accessibleLabel

    StudioRoutingButton {
        objectName: "chainLeft"
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 40
        enabled: row.canScrollLeft
        text: "\u2039"
        fontSize: 13
        fontWeight: Font.Bold
        textColor: row.canScrollLeft ? StudioTokens.dim
                                     : Qt.rgba(StudioTokens.faint.r, StudioTokens.faint.g, StudioTokens.faint.b, 0.4)
        helpId: "routing.chainScrollLeft"
        accessibleName: "Scroll chain left"
        onClicked: row.nudge(-1)
    }

    StudioFxChainCanvas {
        id: row
        objectName: "chainCanvas"
        controller: strip.controller
        x: 8 + 16 + 4
        width: Math.max(0, strip.width - 2 * (8 + 16 + 4))
        height: slotHeight
        anchors.verticalCenter: parent.verticalCenter

        MouseArea {
            anchors.fill: parent
            preventStealing: true
            onPressed: (mouse) => row.press(mouse.x, mouse.y)
            onPositionChanged: (mouse) => row.move(mouse.x)
            onReleased: row.release()
            onCanceled: row.release()
        }

        Item {
            id: addButton
            objectName: "chainAdd"
            x: row.addSlotX
            width: row.addSlotWidth
            height: row.slotHeight
            opacity: row.addMenuActive ? 1 : 0
            enabled: row.addMenuActive
            Accessible.ignored: !row.addMenuActive
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: row.addMenuLabel
            Accessible.onPressAction: addMenu.popup(addButton, 0, addButton.height)

            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                anchors.centerIn: parent
                text: "+ Effect"
                font.pixelSize: 9
                font.weight: Font.Black
                color: StudioTokens.dim
            }
            MouseArea {
                anchors.fill: parent
                onClicked: addMenu.popup(addButton, 0, addButton.height)
            }
            StudioHelpTip { helpId: "routing.fxAdd" }

            Component {
                id: kindItem
                MenuItem {
                    property int kind
                    onTriggered: row.addEffect(kind)
                }
            }
            Menu {
                id: addMenu
                objectName: "chainAddMenu"
                // One item a kind, made on the first opening (the kinds never change):
                // the studio is built at launch and this menu is seldom opened.
                property bool filled: false
                onAboutToShow: {
                    if (addMenu.filled) return
                    addMenu.filled = true
                    for (let i = 0; i < row.kindLabels.length; ++i)
                        addMenu.addItem(kindItem.createObject(addButton, { text: row.kindLabels[i], kind: i }))
                }
            }
        }
    }

    StudioRoutingButton {
        objectName: "chainRight"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 40
        enabled: row.canScrollRight
        text: "\u203a"
        fontSize: 13
        fontWeight: Font.Bold
        textColor: row.canScrollRight ? StudioTokens.dim
                                      : Qt.rgba(StudioTokens.faint.r, StudioTokens.faint.g, StudioTokens.faint.b, 0.4)
        helpId: "routing.chainScrollRight"
        accessibleName: "Scroll chain right"
        onClicked: row.nudge(1)
    }
}

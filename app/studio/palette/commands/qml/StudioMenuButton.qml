pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Studio.Palette.Commands

// One studio menu item. The item is drawn, spoken and acts disabled while
// the bridge has a reason for it; the wrapper around it stays enabled so
// its hover shows that reason (else the teaching text) as the tooltip.
Item {
    id: button

    required property string itemId
    required property string label
    property string teaching: ""
    // The menu key's native text, shown at the right. Only Ctrl+U is the
    // menu's own binding (its Action is the menu's); Ctrl+E and Ctrl+D are the
    // studio window's, and the menu only shows them.
    property string keys: ""
    property Menu menu: null

    readonly property string reason: StudioMenus.reasons[itemId] ?? ""
    readonly property bool available: reason.length === 0
    readonly property alias item: inner

    objectName: "menuItem:" + itemId
    implicitWidth: inner.implicitWidth + keyText.implicitWidth + 40
    implicitHeight: inner.implicitHeight
    width: parent ? parent.width : implicitWidth

    function choose() {
        if (button.menu) button.menu.dismiss()
        StudioMenus.run(button.itemId)
    }

    MenuItem {
        id: inner
        anchors.fill: parent
        text: button.label
        enabled: button.available
        onTriggered: button.choose()
        Accessible.name: button.label
        Accessible.description: button.available ? button.teaching : button.reason
    }
    Text {
        id: keyText
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: button.keys
        opacity: button.available ? 0.7 : 0.35
        color: inner.palette.text
        font.pixelSize: 11
    }

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.delay: 500
    ToolTip.text: button.available ? button.teaching : button.reason
}

import QtQuick
import Velkor.Theme
import Velkor.Studio.Window
import Velkor.Studio.Palette

// The 6-point strip at a pane's inner edge: drag to resize, double-click to
// restore the default, increment and decrement by 16 points.
Item {
    id: divider

    required property string paneId
    required property StudioPaneSizes sizes  // null until the presenter exists
    // The room the pane may take; the size rule's maximum before the workspace is measured.
    required property real available
    required property bool horizontal
    // 1: the pane grows with the drag (right, down); −1: against it.
    required property real growth
    property string accessibleLabel: ""
    property string help: ""

    property bool hovering: false
    property var dragOrigin: undefined
    readonly property bool active: hovering || dragOrigin !== undefined
    property real currentSize: sizes ? sizes.sizeOf(paneId, available) : 0

    function refresh() { currentSize = sizes ? sizes.sizeOf(paneId, available) : 0 }
    onAvailableChanged: refresh()
    Connections {
        target: divider.sizes
        function onChanged() { divider.refresh() }
    }

    implicitWidth: horizontal ? 6 : 0
    implicitHeight: horizontal ? 0 : 6
    width: horizontal ? 6 : implicitWidth
    height: horizontal ? implicitHeight : 6

    Rectangle {
        anchors.fill: parent
        color: StudioTokens.cyan
        opacity: divider.active ? 0.14 : 0
    }
    Rectangle {
        objectName: "line"
        anchors.centerIn: parent
        width: divider.horizontal ? (divider.active ? 2 : 1) : parent.width
        height: divider.horizontal ? parent.height : (divider.active ? 2 : 1)
        color: divider.active ? StudioTokens.cyan : StudioTokens.strokeSoft
    }

    MouseArea {
        id: area
        objectName: "dragArea"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: divider.horizontal ? Qt.SizeHorCursor : Qt.SizeVerCursor
        property point pressedAt
        property bool dragging: false

        function along(mouse) {
            const p = area.mapToItem(null, mouse.x, mouse.y)
            return divider.horizontal ? p.x - pressedAt.x : p.y - pressedAt.y
        }
        onEntered: if (!divider.hovering) divider.hovering = true
        onExited: if (divider.hovering) divider.hovering = false
        onPressed: (mouse) => {
            pressedAt = area.mapToItem(null, mouse.x, mouse.y)
            dragging = false
        }
        onPositionChanged: (mouse) => {
            if (!pressed || !divider.sizes) return
            const t = along(mouse)
            // The drag starts once the pointer has moved one point.
            if (!dragging && Math.abs(t) < 1) return
            dragging = true
            if (divider.dragOrigin === undefined) divider.dragOrigin = divider.currentSize
            divider.sizes.setSize(divider.paneId, divider.dragOrigin + divider.growth * t,
                                  divider.available)
        }
        onReleased: {
            dragging = false
            divider.dragOrigin = undefined
        }
        onCanceled: {
            dragging = false
            divider.dragOrigin = undefined
        }
        onDoubleClicked: if (divider.sizes) divider.sizes.resetSize(divider.paneId)
    }

    StudioHelpTip { id: helpTip; helpId: "layout.divider." + divider.paneId; active: divider.dragOrigin === undefined; describesParent: false }

    Accessible.role: Accessible.Slider
    Accessible.name: accessibleLabel
    Accessible.description: Math.round(currentSize) + " points" + (helpTip.hint.length > 0 ? ". " + helpTip.hint : "")
    Accessible.onIncreaseAction: if (sizes) sizes.setSize(paneId, currentSize + 16, available)
    Accessible.onDecreaseAction: if (sizes) sizes.setSize(paneId, currentSize - 16, available)
}

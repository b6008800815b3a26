import QtQuick
import Velkor.Theme

// A rounded card around its content, stacked at the leading edge.
Rectangle {
    id: card
    default property alias content: stack.data

    implicitHeight: stack.implicitHeight + 20
    color: StudioTokens.panelHi
    radius: 9
    border.width: 1
    border.color: StudioTokens.stroke

    Column {
        id: stack
        x: 10
        y: 10
        width: card.width - 20
        spacing: 3
    }
}

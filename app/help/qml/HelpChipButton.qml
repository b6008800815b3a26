import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation

// A borderless chip: an icon and a label on a light tint.
AbstractButton {
    id: chip
    required property string symbol
    required property color tint
    padding: 8
    leftPadding: 12
    rightPadding: 12
    hoverEnabled: true
    background: Rectangle {
        radius: Theme.radiusMedium
        color: Qt.rgba(chip.tint.r, chip.tint.g, chip.tint.b, chip.hovered ? 0.25 : 0.15)
    }
    contentItem: RowLayout {
        spacing: 6
        StudioIcon { symbol: chip.symbol; color: chip.tint; size: Math.round(14 * UiScale.factor) }
        Label { text: chip.text; color: chip.palette.windowText }
    }
}

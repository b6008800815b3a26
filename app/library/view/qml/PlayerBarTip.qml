import QtQuick
import QtQuick.Controls

// A help text of the player bar: shown above its control after a short
// hover, since the bar sits at the window's foot (the window's shared
// tooltip opens below its control).
ToolTip {
    id: tip
    required property Item target
    required property bool shown

    parent: tip.target
    x: Math.round((tip.target.width - tip.width) / 2)
    y: -tip.height - 4
    margins: 6
    delay: 600
    visible: tip.shown && tip.text.length > 0
}

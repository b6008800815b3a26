import QtQuick
import QtQuick.Controls
import Velkor.Studio.Palette

// Help given in place rather than by catalogue id: the teaching or terse
// text as the hover tooltip by the verbosity setting, none at "off", where
// the teaching text becomes the hint the control reads out.
Item {
    id: tip

    property string terse: ""
    property string teaching: ""

    readonly property string tooltip: StudioHelp.verbosity === "teaching"
                                      ? tip.teaching
                                      : (StudioHelp.verbosity === "terse" ? tip.terse : "")
    readonly property string hint: StudioHelp.verbosity === "off" ? tip.teaching : ""

    anchors.fill: parent

    HoverHandler { id: hover }

    ToolTip.visible: hover.hovered && tip.tooltip.length > 0
    ToolTip.delay: 800
    ToolTip.text: tip.tooltip
}

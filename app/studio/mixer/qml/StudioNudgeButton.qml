import QtQuick
import Velkor.Theme
import Velkor.Studio.Mixer
import Velkor.Studio.Palette

// One of the strip row's chevrons: a whole-strip step left or right.
Item {
    id: nudge
    required property real direction
    required property bool can
    signal nudged()

    objectName: direction < 0 ? "mixer.scrollLeft" : "mixer.scrollRight"
    width: 20
    height: 72
    enabled: can

    StudioMixerSymbol {
        anchors.fill: parent
        name: nudge.direction < 0 ? "chevron.left" : "chevron.right"
        color: nudge.can ? StudioTokens.dim
                         : Qt.rgba(StudioTokens.faint.r, StudioTokens.faint.g, StudioTokens.faint.b, 0.4)
        size: 11
        weight: 2
    }
    MouseArea {
        anchors.fill: parent
        onClicked: nudge.nudged()
    }
    StudioHelpTip {
        helpId: nudge.direction < 0 ? "mixer.scrollLeft" : "mixer.scrollRight"
    }
    Accessible.role: Accessible.Button
    Accessible.name: nudge.direction < 0 ? "Show earlier channels" : "Show later channels"
    Accessible.onPressAction: if (nudge.can) nudge.nudged()
}

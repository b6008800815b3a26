import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Publisher.Screens

// The advisory mark beside a field: nothing for a valid value, the orange
// triangle "Recommended" or the red cross "Required", at caption2 size.
StudioIcon {
    id: mark
    required property int validation
    // The tooltip in place of the state's own (the tempo warning's sentence).
    property string tip: validation === TrackMetadataDraft.Required ? qsTr("Required")
                                                                   : qsTr("Recommended")

    visible: validation !== TrackMetadataDraft.Valid
    symbol: validation === TrackMetadataDraft.Required ? "xmark.circle.fill"
                                                       : "exclamationmark.triangle.fill"
    color: validation === TrackMetadataDraft.Required ? Theme.systemRed : Theme.systemOrange
    size: Theme.caption2PixelSize + 3
    Accessible.role: Accessible.Graphic
    Accessible.name: tip

    HoverHandler { id: pointer }
    ToolTip.visible: pointer.hovered
    ToolTip.text: tip
}

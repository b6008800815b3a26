import QtQuick
import Velkor.Theme

// The two-line readout look: the value over its small caption.
Column {
    id: readout

    property string value: ""
    property string caption: ""

    spacing: 1

    Text {
        objectName: "value"
        text: readout.value
        font.pixelSize: 15
        font.weight: Font.Bold
        color: StudioTokens.text
    }
    Text {
        objectName: "caption"
        text: readout.caption
        font.pixelSize: 8
        font.weight: Font.DemiBold
        font.letterSpacing: 0.8
        color: StudioTokens.faint
    }
}

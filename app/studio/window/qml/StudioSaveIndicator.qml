import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Window

// The save state: an icon and a one-line label, the help text as tooltip
// and spoken label.
Row {
    id: indicator
    required property StudioSaveIndicatorModel model
    spacing: 5

    Item {
        width: 10
        height: 10
        anchors.verticalCenter: parent.verticalCenter
        StudioIcon {
            anchors.centerIn: parent
            visible: (indicator.model ? indicator.model.icon : "") === "checkmark" || (indicator.model ? indicator.model.icon : "") === "warning"
            symbol: (indicator.model ? indicator.model.icon : "") === "warning" ? "exclamationmark.triangle" : "checkmark"
            size: 10
            color: (indicator.model ? indicator.model.icon : "") === "warning" ? "orange" : StudioTokens.dim
        }
        Rectangle {
            anchors.centerIn: parent
            visible: (indicator.model ? indicator.model.icon : "") === "dot"
            width: 6
            height: 6
            radius: 3
            color: StudioTokens.dim
            opacity: 0.55
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: (indicator.model ? indicator.model.icon : "") === "spinner"
            running: visible
            width: 16
            height: 16
            scale: 0.6
        }
    }
    Text {
        objectName: "saveLabel"
        anchors.verticalCenter: parent.verticalCenter
        text: (indicator.model ? indicator.model.label : "")
        font.pixelSize: 11
        color: StudioTokens.dim
        elide: Text.ElideNone
        wrapMode: Text.NoWrap
    }

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.text: indicator.model ? indicator.model.help : ""
    Accessible.role: Accessible.StaticText
    Accessible.name: indicator.model ? indicator.model.help : ""
}

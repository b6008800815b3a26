import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Palette

// One tab of the settings strip: its symbol and title at their natural width;
// the selected one in the accent colour on a soft accent fill. Hovering
// changes only the pointer.
AbstractButton {
    id: button

    // One row of the view's tab table.
    required property int tabId
    required property string title
    required property string systemImage
    required property string helpID
    required property bool isSelected

    readonly property color accent: palette.highlight
    readonly property color ink: isSelected ? accent : palette.windowText

    leftPadding: 14
    rightPadding: 14
    topPadding: 8
    bottomPadding: 8
    implicitWidth: leftPadding + implicitContentWidth + rightPadding
    implicitHeight: Math.max(30, topPadding + implicitContentHeight + bottomPadding)
    focusPolicy: Qt.TabFocus

    Accessible.name: title
    Accessible.selected: isSelected

    contentItem: Row {
        spacing: 5
        StudioIcon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: button.systemImage
            color: button.ink
            size: 16
            width: 16
            height: 16
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.title
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            color: button.ink
            font.pixelSize: Theme.calloutPixelSize
            font.weight: Theme.calloutWeight
        }
    }
    background: Rectangle {
        radius: 6
        color: button.isSelected ? Qt.rgba(button.accent.r, button.accent.g, button.accent.b, 0.15)
                                 : "transparent"
    }

    HoverHandler {
        objectName: "tabPointer"
        cursorShape: Qt.PointingHandCursor
    }
    StudioHelpTip {
        objectName: "tabHelp"
        helpId: button.helpID
    }
}

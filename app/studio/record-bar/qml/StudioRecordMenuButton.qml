pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Palette

// A pull-down chip of the record bar: symbol, title and chevron on the raised
// fill; the menu lists `entries` ([{title, checked}]), the checked one with a
// checkmark, and reports the chosen entry's index.
AbstractButton {
    id: button

    property string symbol: ""
    property string title: ""
    // Longer titles end in an ellipsis (0: no limit); a crowded row may ask
    // for less (`squeeze` points, down to 90).
    property real maxTitleWidth: 0
    property real squeeze: 0
    readonly property real naturalTitleWidth: maxTitleWidth > 0
                                              ? Math.min(Math.ceil(titleMetrics.advanceWidth), maxTitleWidth)
                                              : Math.ceil(titleMetrics.advanceWidth)
    TextMetrics {
        id: titleMetrics
        text: button.title
        font.pixelSize: 11
        font.weight: Font.DemiBold
    }
    readonly property real naturalWidth: leftPadding + rightPadding + 9 + 7 + 2 * spacing + naturalTitleWidth
    property var entries: []
    property bool separatorAfterFirst: false
    property string helpId: ""
    property string accessibleName: ""
    property string accessibleValue: ""
    signal chosen(int index)

    focusPolicy: Qt.NoFocus
    opacity: enabled ? 1 : 0.5
    spacing: 5
    topPadding: 5
    bottomPadding: 5

    contentItem: Row {
        spacing: button.spacing
        StudioIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 9
            height: 9
            symbol: button.symbol
            size: 9
            color: StudioTokens.dim
        }
        Text {
            objectName: "title"
            anchors.verticalCenter: parent.verticalCenter
            text: button.title
            width: Math.max(Math.min(90, button.naturalTitleWidth), button.naturalTitleWidth - button.squeeze)
            elide: Text.ElideRight
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: StudioTokens.dim
            maximumLineCount: 1
            Accessible.ignored: true
        }
        StudioIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 7
            height: 7
            symbol: "chevron.down"
            size: 7
            color: StudioTokens.dim
        }
    }
    background: Rectangle {
        radius: 6
        color: StudioTokens.panelHi
        border.width: 1
        border.color: StudioTokens.stroke
    }

    onClicked: menu.open()
    StudioHelpTip { id: help; helpId: button.helpId; describesParent: false }

    Accessible.role: Accessible.ButtonMenu
    Accessible.name: button.accessibleName
    Accessible.description: help.hint.length > 0 ? button.accessibleValue + ". " + help.hint : button.accessibleValue
    Accessible.onPressAction: if (button.enabled) menu.open()

    Menu {
        id: menu
        objectName: "menu"
        y: button.height
        // The first entry, then the separator before the rest (devices).
        MenuItem {
            objectName: "entry." + text
            readonly property var entry: button.entries.length > 0 ? button.entries[0] : null
            text: entry ? entry.title : ""
            checkable: true
            checked: entry ? entry.checked : false
            onTriggered: {
                button.chosen(0)
                // The check follows the view model, not the click.
                checked = Qt.binding(() => entry ? entry.checked : false)
            }
        }
        MenuSeparator {
            objectName: "separator"
            // Sized from the condition, not from `visible`: that reads false while the
            // menu is closed, and the entries below stay where that height put them.
            readonly property bool wanted: button.separatorAfterFirst && button.entries.length > 1
            visible: wanted
            height: wanted ? implicitHeight : 0
        }
        Repeater {
            model: button.entries.slice(1)
            delegate: MenuItem {
                required property var modelData
                required property int index
                objectName: "entry." + modelData.title
                text: modelData.title
                checkable: true
                checked: modelData.checked
                onTriggered: {
                    button.chosen(index + 1)
                    checked = Qt.binding(() => modelData.checked)
                }
            }
        }
    }
}

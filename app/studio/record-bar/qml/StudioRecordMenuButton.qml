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
        Repeater {
            model: button.entries
            delegate: MenuItem {
                required property var modelData
                required property int index
                objectName: "entry." + modelData.title
                text: modelData.title
                checkable: true
                checked: modelData.checked
                onTriggered: {
                    button.chosen(index)
                    // The check follows the view model, not the click.
                    checked = Qt.binding(() => modelData.checked)
                }
            }
        }
    }
    // The separator between the default and the listed devices.
    Component {
        id: separatorComponent
        MenuSeparator { objectName: "separator" }
    }
    property MenuSeparator separator: null
    function placeSeparator() {
        const wanted = button.separatorAfterFirst && button.entries.length > 1
        if (wanted && !button.separator) {
            button.separator = separatorComponent.createObject(menu) as MenuSeparator
            menu.insertItem(1, button.separator)
        } else if (!wanted && button.separator) {
            menu.removeItem(button.separator)
            button.separator = null
        }
    }
    onSeparatorAfterFirstChanged: placeSeparator()
    onEntriesChanged: placeSeparator()
    Component.onCompleted: placeSeparator()
}

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Palette

// The toolbar's help menu: chooses how much every control explains itself.
// Its own tooltip is always the teaching text of "toolbar.help".
Item {
    id: helpMenu
    objectName: "studioHelpMenu"

    readonly property bool showing: StudioHelp.verbosity !== "off"
    readonly property string helpId: "toolbar.help"

    implicitWidth: 30
    implicitHeight: 38

    // The face: the filled question mark while tooltips show, the outline
    // in the faint colour while they are off.
    StudioIcon {
        objectName: "face"
        anchors.centerIn: parent
        symbol: helpMenu.showing ? "questionmark.circle.fill" : "questionmark.circle"
        color: helpMenu.showing ? StudioTokens.text : StudioTokens.faint
        size: 14
    }

    MouseArea {
        id: area
        objectName: "button"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: menu.open()
    }

    ToolTip.visible: area.containsMouse && !menu.visible
    ToolTip.delay: 800
    ToolTip.text: StudioHelp.menuTooltip

    Accessible.role: Accessible.ButtonMenu
    Accessible.name: "Tooltip detail"
    Accessible.description: StudioHelp.verbosityTitle
    Accessible.onPressAction: menu.open()

    component VerbosityItem: MenuItem {
        required property string raw
        required property string title
        objectName: "verbosity." + raw
        text: title
        checkable: true
        checked: StudioHelp.verbosity === raw
        onTriggered: {
            StudioHelp.verbosity = raw
            // Choosing flips `checked`: the setting decides it again.
            checked = Qt.binding(() => StudioHelp.verbosity === raw)
        }
    }

    Menu {
        id: menu
        objectName: "menu"
        y: helpMenu.height

        MenuItem {
            text: "Tooltips"
            enabled: false
        }
        VerbosityItem { raw: "teaching"; title: "Explain everything" }
        VerbosityItem { raw: "terse"; title: "Just the names" }
        VerbosityItem { raw: "off"; title: "No tooltips" }
        MenuSeparator {}
        MenuItem {
            id: line
            objectName: "line"
            text: StudioHelp.verbosityLine
            enabled: false
            // The description wraps in the menu's column instead of being cut. No ids
            // inside: an id would make the control build this item before it is asked for.
            contentItem: Item {
                implicitWidth: 260
                implicitHeight: childrenRect.height
                Text {
                    objectName: "lineText"
                    width: parent.width
                    text: line.text
                    font: line.font
                    color: line.palette.windowText
                    opacity: 0.75
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}

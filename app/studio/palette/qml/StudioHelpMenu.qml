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

    // The face: a filled question mark while tooltips show, an outline while off.
    Rectangle {
        objectName: "face"
        anchors.centerIn: parent
        width: 14
        height: 14
        radius: 7
        color: helpMenu.showing ? StudioTokens.text : "transparent"
        border.width: helpMenu.showing ? 0 : 1.2
        border.color: StudioTokens.faint
        Text {
            anchors.centerIn: parent
            text: "?"
            font.pixelSize: 10
            font.weight: Font.Bold
            color: helpMenu.showing ? StudioTokens.panel : StudioTokens.faint
        }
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
            objectName: "line"
            text: StudioHelp.verbosityLine
            enabled: false
        }
    }
}

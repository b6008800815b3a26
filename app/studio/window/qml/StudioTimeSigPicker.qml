pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Studio.Window
import Velkor.Studio.Palette

// The time signature as a readout that opens the menu of the five choices,
// the current one checked. A choice is sent also when it is already current.
Item {
    id: picker

    required property StudioReadoutsPresenter readouts

    implicitWidth: face.implicitWidth
    implicitHeight: face.implicitHeight

    StudioReadout {
        id: face
        value: picker.readouts ? picker.readouts.timeSigText : "4/4"
        caption: picker.readouts ? picker.readouts.timeSigCaption : "TIME"
    }
    MouseArea {
        objectName: "button"
        anchors.fill: parent
        onClicked: menu.open()
    }
    StudioHelpTip {
        id: help
        helpId: picker.readouts ? picker.readouts.timeSigHelpId : ""
        describesParent: false
    }

    Accessible.role: Accessible.ButtonMenu
    Accessible.name: picker.readouts ? picker.readouts.timeSigLabel : ""
    Accessible.description: {
        const spoken = picker.readouts ? picker.readouts.timeSigSpoken : ""
        return help.hint.length > 0 ? spoken + ". " + help.hint : spoken
    }
    Accessible.onPressAction: menu.open()

    Menu {
        id: menu
        objectName: "menu"
        y: picker.height
        Repeater {
            model: picker.readouts ? picker.readouts.timeSigChoices : []
            MenuItem {
                required property var modelData
                required property int index
                objectName: "choice." + modelData.text
                text: modelData.text
                checkable: true
                checked: modelData.checked
                onTriggered: {
                    picker.readouts.chooseTimeSig(index)
                    // The check follows the snapshot, not the click.
                    checked = Qt.binding(() => modelData.checked)
                }
            }
        }
    }
}

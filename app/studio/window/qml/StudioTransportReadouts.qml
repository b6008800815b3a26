import QtQuick
import Velkor.Studio.Window
import Velkor.Studio.Palette

// The transport bar's four readouts, 16 apart: position, tempo, key, time.
Row {
    id: group
    objectName: "transportReadouts"

    required property StudioReadoutsPresenter readouts

    spacing: 16

    StudioReadout {
        id: position
        objectName: "position"
        value: group.readouts ? group.readouts.positionText : "1.1.1"
        caption: group.readouts ? group.readouts.positionCaption : "POSITION"
        StudioHelpTip {
            id: positionHelp
            helpId: group.readouts ? group.readouts.positionHelpId : ""
            describesParent: false
        }
        Accessible.role: Accessible.StaticText
        Accessible.name: group.readouts ? group.readouts.positionLabel : ""
        Accessible.description: positionHelp.hint.length > 0
                                ? position.value + ". " + positionHelp.hint : position.value
    }

    StudioCommittedReadoutField {
        objectName: "tempo"
        field: group.readouts ? group.readouts.tempoField : null
        accessibleLabel: group.readouts ? group.readouts.tempoLabel : ""
        spokenValue: group.readouts ? group.readouts.tempoSpoken : ""
    }

    // The key box is 56 wide in a 48-wide slot, overhanging both sides.
    Item {
        objectName: "keySlot"
        width: 48
        height: keyField.implicitHeight
        StudioCommittedReadoutField {
            id: keyField
            objectName: "key"
            x: (48 - 56) / 2
            field: group.readouts ? group.readouts.keyField : null
            accessibleLabel: group.readouts ? group.readouts.keyLabel : ""
            spokenValue: group.readouts ? group.readouts.keySpoken : ""
        }
    }

    StudioTimeSigPicker {
        objectName: "timeSignature"
        readouts: group.readouts
    }
}

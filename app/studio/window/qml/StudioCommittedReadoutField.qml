import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Window
import Velkor.Studio.Palette

// A typed readout box over its caption. Typing changes only the draft;
// Return and every loss of focus commit it, and a newer value replaces the
// draft only while the box has no focus.
Column {
    id: fieldView

    required property StudioReadoutFieldPresenter field
    property string accessibleLabel: ""
    property string spokenValue: ""

    spacing: 1

    TextField {
        id: box
        objectName: "box"
        width: 56
        padding: 0
        background: null
        horizontalAlignment: TextInput.AlignHCenter
        font.pixelSize: 15
        font.weight: Font.Bold
        color: StudioTokens.text
        selectByMouse: true

        // A committed text longer than the box shows from its start.
        function show(t) {
            text = t
            if (!activeFocus) cursorPosition = 0
        }
        Component.onCompleted: show(fieldView.field ? fieldView.field.draft : "")
        onTextEdited: if (fieldView.field) fieldView.field.draft = text
        onAccepted: if (fieldView.field) fieldView.field.accept()
        onActiveFocusChanged: {
            if (fieldView.field) fieldView.field.focused = activeFocus
            if (!activeFocus) cursorPosition = 0
        }

        Connections {
            target: fieldView.field
            function onDraftChanged() {
                if (box.text !== fieldView.field.draft) box.show(fieldView.field.draft)
            }
        }

        Accessible.name: fieldView.accessibleLabel
        Accessible.description: help.hint.length > 0 ? fieldView.spokenValue + ". " + help.hint
                                                     : fieldView.spokenValue
        StudioHelpTip {
            id: help
            helpId: fieldView.field ? fieldView.field.helpId : ""
            describesParent: false
        }
    }
    Text {
        objectName: "caption"
        text: fieldView.field ? fieldView.field.caption : ""
        font.pixelSize: 8
        font.weight: Font.DemiBold
        font.letterSpacing: 0.8
        color: StudioTokens.faint
    }
}

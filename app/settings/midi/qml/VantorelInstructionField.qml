import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Settings.Midi

// A Vantorel binding's instruction, edited in its row: one to three lines,
// then it scrolls; Return and leaving the field hand a changed text on.
ScrollView {
    id: field
    required property string instruction
    signal commit(string text)
    readonly property bool focused: area.activeFocus
    readonly property real lineHeight: area.font.pixelSize * 1.3

    implicitWidth: 220
    implicitHeight: Math.min(Math.max(area.implicitHeight, lineHeight + area.topPadding + area.bottomPadding),
                             3 * lineHeight + area.topPadding + area.bottomPadding)
    clip: true

    VantorelInstructionModel {
        id: rule
        instruction: field.instruction
        focused: area.activeFocus
        onCommitted: (text) => field.commit(text)
    }

    TextArea {
        id: area
        objectName: "instructionArea"
        text: rule.draft
        placeholderText: qsTr("Vantorel instruction")
        wrapMode: TextArea.Wrap
        background: null
        padding: 2
        color: Theme.systemBlue
        font.pixelSize: Theme.captionPixelSize + 1
        Accessible.name: qsTr("Vantorel instruction")
        onTextChanged: rule.draft = text
        Keys.onReturnPressed: (event) => { rule.submit(); event.accepted = true }
        Keys.onEnterPressed: (event) => { rule.submit(); event.accepted = true }
    }
}

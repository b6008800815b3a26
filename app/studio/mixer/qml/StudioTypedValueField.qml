pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Mixer
import Velkor.Studio.Palette

// A numeric entry box with step arrows over its presenter: Return or losing
// focus submits the text; the arrows step from the model's value.
Item {
    id: field
    required property StudioTypedValuePresenter presenter
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    StudioHelpTip {
        helpId: field.presenter.helpID
        describesParent: false
    }
  Row {
    id: row
    spacing: 2

    TextField {
        id: box
        objectName: "typedBox"
        anchors.verticalCenter: parent.verticalCenter
        // Wide enough for every value of the range, whole.
        width: field.presenter.boxWidth
        height: 16
        padding: 0
        leftPadding: field.presenter.textPadding
        rightPadding: field.presenter.textPadding
        horizontalAlignment: TextInput.AlignHCenter
        verticalAlignment: TextInput.AlignVCenter
        font: field.presenter.font
        color: StudioTokens.text
        selectByMouse: true
        text: field.presenter.draft
        onTextEdited: field.presenter.draft = text
        onAccepted: field.presenter.submitDraft()
        onActiveFocusChanged: {
            field.presenter.focused = activeFocus
            if (!activeFocus) cursorPosition = 0
        }
        // A value wider than the box shows from its start while not edited.
        onTextChanged: if (!activeFocus) cursorPosition = 0
        background: Rectangle {
            radius: 3
            color: StudioTokens.bg
            border.width: 1
            border.color: box.activeFocus ? StudioTokens.cyan : StudioTokens.stroke
        }
        Accessible.name: field.presenter.label
        Accessible.description: field.presenter.draft
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        Repeater {
            model: [{ step: 1, symbol: "chevron.up", name: "stepUp" },
                    { step: -1, symbol: "chevron.down", name: "stepDown" }]
            delegate: Rectangle {
                id: arrow
                required property var modelData
                objectName: modelData.name
                width: 13
                height: 8
                radius: 2
                color: StudioTokens.panelHi
                StudioMixerSymbol {
                    anchors.fill: parent
                    name: arrow.modelData.symbol
                    color: StudioTokens.dim
                    size: 5
                    weight: 1.5
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: field.presenter.step(arrow.modelData.step)
                }
                StudioHelpTip { helpId: arrow.modelData.step > 0 ? "control.stepUp" : "control.stepDown" }
                Accessible.role: Accessible.Button
                Accessible.name: arrow.modelData.step > 0 ? field.presenter.increaseLabel
                                                          : field.presenter.decreaseLabel
                Accessible.onPressAction: field.presenter.step(arrow.modelData.step)
            }
        }
    }
}
}

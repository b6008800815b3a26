import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Create

// The model selection grid: the DiT model, the language model and the
// inference steps, each a card of the form's grid. Rows, descriptions, the
// step range and the step rule are the model choice presenter's; the rows are
// asked afresh whenever a picker opens.
GridLayout {
    id: grid
    required property ModelChoicePresenter choice
    required property real columnWidth
    objectName: "modelSelectionGrid"
    columnSpacing: 12
    rowSpacing: 12
    Layout.alignment: Qt.AlignLeft | Qt.AlignTop

    component Hint: Text {
        font.pixelSize: Theme.captionPixelSize
        color: Theme.secondaryText
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    // One picker row: the dot, the name, and under it the detail when there is one.
    component ModelRow: ItemDelegate {
        id: row
        required property var modelData
        required property int index
        required property string availability
        required property string detail
        width: ListView.view ? ListView.view.width : implicitWidth
        highlighted: ListView.view ? ListView.view.currentIndex === index : false
        Accessible.name: row.modelData.name + (row.detail.length > 0 ? " " + row.detail : "")
        contentItem: RowLayout {
            spacing: 8
            AvailabilityDot {
                availability: row.availability
                Layout.alignment: Qt.AlignVCenter
            }
            ColumnLayout {
                spacing: 1
                Layout.fillWidth: true
                Text {
                    Layout.alignment: Qt.AlignLeft
                    text: row.modelData.name
                    font.pixelSize: Theme.bodyPixelSize
                    color: row.availability === "unavailable" ? Theme.secondaryText : StudioTokens.text
                }
                Text {
                    Layout.alignment: Qt.AlignLeft
                    visible: row.detail.length > 0
                    text: row.detail
                    font.pixelSize: Theme.caption2PixelSize
                    color: Theme.secondaryText
                }
            }
        }
    }

    ParameterCard {
        objectName: "ditModelCard"
        title: qsTr("DiT Model")
        systemImage: "cpu"
        Layout.preferredWidth: grid.columnWidth
        Layout.alignment: Qt.AlignTop
        ComboBox {
            id: ditPicker
            objectName: "ditModelPicker"
            model: grid.choice.ditRows
            textRole: "name"
            valueRole: "id"
            currentIndex: grid.choice.ditIndex
            displayText: currentIndex < 0 ? "" : currentText
            Layout.fillWidth: true
            Accessible.name: qsTr("Generation model")
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: qsTr("Turbo is fast (4-16 steps) for quick drafts and iteration. SFT/Base uses more steps (16-100) for detailed, polished output.")
            popup.onAboutToShow: grid.choice.refresh()
            onActivated: (index) => grid.choice.chooseModel(valueAt(index))
            delegate: ModelRow {
                id: ditRow
                objectName: "ditRow_" + ditRow.modelData.id
                availability: ditRow.modelData.availability
                detail: ditRow.modelData.label
            }
        }
        Hint {
            objectName: "ditDescription"
            text: grid.choice.ditDescription
        }
        Hint { text: qsTr("Turbo = fast drafts, SFT/Base = polished output") }
    }
    ParameterCard {
        objectName: "lmModelCard"
        title: qsTr("ACE-Step LM")
        systemImage: "brain"
        Layout.preferredWidth: grid.columnWidth
        Layout.alignment: Qt.AlignTop
        ComboBox {
            objectName: "lmModelPicker"
            model: grid.choice.lmRows
            textRole: "name"
            valueRole: "id"
            currentIndex: grid.choice.lmIndex
            displayText: currentIndex < 0 ? "" : currentText
            Layout.fillWidth: true
            Accessible.name: qsTr("Language model")
            ToolTip.visible: hovered
            ToolTip.delay: 500
            ToolTip.text: qsTr("The language model interprets your prompt. 0.6B is fast but less accurate. 1.7B is a good balance. 4B gives the best prompt understanding but uses more memory.")
            popup.onAboutToShow: grid.choice.refresh()
            onActivated: (index) => grid.choice.chooseLmModel(valueAt(index))
            delegate: ModelRow {
                id: lmRow
                objectName: "lmRow_" + lmRow.modelData.id
                availability: lmRow.modelData.downloaded ? "available" : "unavailable"
                detail: lmRow.modelData.detail
            }
        }
        Hint {
            objectName: "lmDescription"
            text: grid.choice.lmDescription
        }
        Hint { text: qsTr("Larger models understand prompts better but need more memory") }
    }
    SliderCard {
        objectName: "inferenceSteps"
        title: qsTr("Inference Steps")
        systemImage: "arrow.triangle.2.circlepath"
        Layout.preferredWidth: grid.columnWidth
        Layout.alignment: Qt.AlignTop
        value: grid.choice.steps
        from: grid.choice.stepMin
        to: grid.choice.stepMax
        stepSize: 1
        readoutText: grid.choice.stepsText
        spokenText: qsTr("%1 steps").arg(grid.choice.stepsText)
        accessibleLabel: qsTr("Inference steps")
        tooltip: qsTr("Number of denoising passes. More steps refine the audio quality but take longer. Turbo: 4-16, SFT/Base: 16-100.")
        lowText: String(grid.choice.stepMin)
        highText: String(grid.choice.stepMax)
        caption: qsTr("Each step refines the audio. More = better quality, slower.")
        onMoved: (position) => grid.choice.moveInferenceSteps(position)
    }
}

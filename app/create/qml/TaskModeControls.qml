pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation
import Velkor.Create

// The task mode's own cards in the form's card grid: the presenter names the
// cards the stored mode shows (none for text to music), so the group follows
// `generationMode` alone; every field keeps its value while its card is hidden.
// Each card also holds its column's width itself: the grid leaves a hidden card
// alone, and one shown at another width would be laid out twice in its first frame.
GridLayout {
    id: grid
    required property ParameterFormPresenter form
    required property MusicParametersModel parameters
    required property real columnWidth
    readonly property TaskModePresenter modes: form.taskMode
    objectName: "taskModeControls"
    visible: modes.cards.length > 0
    columnSpacing: 12
    rowSpacing: 12
    Layout.alignment: Qt.AlignLeft | Qt.AlignTop

    // A new mode's cards are drawn on the next turn, not after the platform's wait.
    Connections {
        target: grid.parameters
        function onGenerationModeChanged() { FrameRequests.drawNow(grid) }
    }

    component Hint: Text {
        font.pixelSize: Theme.captionPixelSize
        color: Theme.secondaryText
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    component ModeCard: ParameterCard {
        Layout.alignment: Qt.AlignTop
    }
    // The chosen file's name (or "No file selected"), Browse... and, with a file, the clear button.
    component FileRow: RowLayout {
        id: row
        required property string target
        required property string fileName
        required property string clearLabel
        required property string browseLabel
        signal browse()
        signal cleared()
        Layout.fillWidth: true
        Text {
            objectName: row.target + "FileName"
            text: row.fileName.length > 0 ? row.fileName : qsTr("No file selected")
            color: row.fileName.length > 0 ? StudioTokens.text : Theme.secondaryText
            font.pixelSize: Theme.bodyPixelSize
            elide: Text.ElideMiddle
            maximumLineCount: 1
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Button {
            objectName: row.target + "BrowseButton"
            text: qsTr("Browse...")
            Accessible.name: row.browseLabel
            onClicked: row.browse()
        }
        ToolButton {
            objectName: row.target + "ClearButton"
            visible: row.fileName.length > 0
            Accessible.name: row.clearLabel
            contentItem: StudioIcon {
                symbol: "xmark.circle.fill"
                color: Theme.secondaryText
                size: Theme.bodyPixelSize + 2
            }
            onClicked: row.cleared()
        }
    }
    component TimeRow: RowLayout {
        id: timeRow
        required property string label
        required property string time
        required property string family
        Layout.fillWidth: true
        Text { text: timeRow.label; font.pixelSize: Theme.captionPixelSize; color: Theme.secondaryText }
        Item { Layout.fillWidth: true }
        Text {
            text: timeRow.time
            font.pixelSize: Theme.bodyPixelSize
            font.family: timeRow.family
            color: StudioTokens.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    ModeCard {
        objectName: "referenceAudioCard"
        visible: grid.modes.showsReference
        Layout.preferredWidth: grid.columnWidth
        width: grid.columnWidth
        title: qsTr("Reference Audio")
        systemImage: "music.note"
        FileRow {
            target: "reference"
            fileName: grid.modes.referenceFileName
            clearLabel: qsTr("Clear reference audio")
            browseLabel: grid.modes.browseLabel
            onBrowse: grid.modes.browse("reference")
            onCleared: grid.modes.clearReference()
        }
        Hint { text: grid.modes.fileHint }
    }
    SliderCard {
        objectName: "coverStrengthCard"
        visible: grid.modes.showsCoverStrength
        title: qsTr("Cover Strength")
        systemImage: "dial.medium"
        Layout.preferredWidth: grid.columnWidth
        width: grid.columnWidth
        Layout.alignment: Qt.AlignTop
        value: grid.modes.coverStrength
        from: 0
        to: 1
        stepSize: 0.05
        readoutText: grid.modes.coverStrengthText
        spokenText: grid.modes.coverStrengthSpoken
        accessibleLabel: qsTr("Cover strength")
        tooltip: qsTr("How closely the output matches the reference audio")
        lowText: qsTr("Style Transfer")
        highText: qsTr("Close Cover")
        caption: qsTr("Low = creative reinterpretation, High = faithful cover")
        onMoved: (position) => grid.modes.moveCoverStrength(position)
    }
    ModeCard {
        objectName: "sourceAudioCard"
        visible: grid.modes.showsSource
        Layout.preferredWidth: grid.columnWidth
        width: grid.columnWidth
        title: qsTr("Source Audio")
        systemImage: "waveform.badge.plus"
        FileRow {
            target: "source"
            fileName: grid.modes.sourceFileName
            clearLabel: qsTr("Clear source audio")
            browseLabel: grid.modes.browseLabel
            onBrowse: grid.modes.browse("source")
            onCleared: grid.modes.clearSource()
        }
        Hint { text: grid.modes.fileHint }
    }
    ModeCard {
        objectName: "repaintRangeCard"
        visible: grid.modes.showsRepaintRange
        Layout.preferredWidth: grid.columnWidth
        width: grid.columnWidth
        title: qsTr("Repaint Range")
        systemImage: "paintbrush"
        TimeRow { label: qsTr("Start"); time: grid.modes.repaintStartText; family: grid.modes.fixedFamily }
        Slider {
            objectName: "repaintStartSlider"
            from: 0
            to: grid.modes.repaintMax
            stepSize: 0.1
            value: grid.modes.repaintStart
            Layout.fillWidth: true
            Accessible.name: qsTr("Repaint start time")
            Accessible.description: grid.modes.repaintStartText
            onMoved: grid.modes.moveRepaintStart(value)
        }
        FormCheckBox {
            objectName: "repaintToEndToggle"
            text: qsTr("To end of track")
            checked: grid.form.repaintToEnd
            Accessible.name: qsTr("Repaint through the end of the track")
            onToggled: grid.form.setRepaintToEnd(checked)
        }
        TimeRow {
            visible: grid.modes.repaintEnd >= 0
            label: qsTr("End")
            time: grid.modes.repaintEndText
            family: grid.modes.fixedFamily
        }
        Slider {
            objectName: "repaintEndSlider"
            visible: grid.modes.repaintEnd >= 0
            from: 0
            to: grid.modes.repaintMax
            stepSize: 0.1
            value: grid.modes.repaintEnd
            Layout.fillWidth: true
            Accessible.name: qsTr("Repaint end time")
            Accessible.description: grid.modes.repaintEndText
            onMoved: grid.modes.moveRepaintEnd(value)
        }
        Hint { text: qsTr("Only this slice is regenerated. The rest of the track stays.") }
    }
    ModeCard {
        id: stemsCard
        objectName: "extractStemsCard"
        visible: grid.modes.showsExtractStems
        Layout.preferredWidth: grid.columnWidth
        width: grid.columnWidth
        title: qsTr("Stems to Extract")
        systemImage: "rectangle.3.group"
        GridLayout {
            id: stems
            columns: grid.modes.stemColumns(width)
            columnSpacing: 8
            rowSpacing: 8
            Layout.fillWidth: true
            Repeater {
                model: grid.modes.stemOptions
                delegate: FormCheckBox {
                    id: stem
                    required property var modelData
                    objectName: "stem_" + stem.modelData.name
                    text: stem.modelData.label
                    // Re-read whenever the stored list changes.
                    checked: grid.parameters.extractStems.length >= 0 && grid.form.extractStem(stem.modelData.name)
                    Accessible.name: qsTr("Extract %1").arg(stem.modelData.name)
                    onToggled: grid.form.setExtractStem(stem.modelData.name, checked)
                }
            }
        }
        Hint { text: qsTr("Choose at least one part to isolate.") }
    }
    ModeCard {
        objectName: "legoStemCard"
        visible: grid.modes.showsLegoStem
        Layout.preferredWidth: grid.columnWidth
        width: grid.columnWidth
        title: qsTr("Stem to Generate")
        systemImage: "square.stack.3d.up"
        TextField {
            objectName: "legoInstructionField"
            placeholderText: qsTr("bass, guitar, sax lead\u2026")
            text: grid.parameters.legoInstruction
            Layout.fillWidth: true
            Accessible.name: qsTr("What stem to generate")
            onTextEdited: grid.modes.setLegoInstruction(text)
        }
        GridLayout {
            columns: grid.modes.presetColumns(width)
            columnSpacing: 6
            rowSpacing: 6
            Layout.fillWidth: true
            Repeater {
                model: grid.modes.legoPresets
                delegate: Button {
                    id: preset
                    required property string modelData
                    objectName: "preset_" + preset.modelData
                    text: preset.modelData
                    font.pixelSize: Theme.captionPixelSize
                    Layout.fillWidth: true
                    Accessible.name: qsTr("Set stem to %1").arg(preset.modelData)
                    onClicked: grid.modes.setLegoInstruction(preset.modelData)
                }
            }
        }
        Hint { text: qsTr("Required. Style describes the sound; this names the part (bass, sax lead, \u2026).") }
    }
}

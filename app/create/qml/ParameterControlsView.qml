pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Create

// The generation parameter form: the task-mode card, the current mode's
// controls, the primary parameters, then the sections still to come, each
// in its place. Every control writes through the form presenter on a user
// edit only; stored values show unchanged until then.
ColumnLayout {
    id: form
    objectName: "parameterForm"

    required property MusicParametersModel parameters
    required property bool isEnhancingCaption
    required property real availableWidth
    required property QtObject llmSettings
    required property QtObject modelAvailability
    required property QtObject library
    signal enhanceCaption()

    readonly property ParameterFormPresenter p: presenter
    // From the width the workspace gives, never the form's own: a grid as wide as its
    // columns would otherwise keep the form from narrowing.
    readonly property int columns: presenter.columnCount(availableWidth)
    // Whole points: the grid rounds each column up, which would overflow by a point a column.
    readonly property real columnWidth: Math.floor(presenter.columnWidth(availableWidth))

    spacing: 12

    ParameterFormPresenter {
        id: presenter
        parameters: form.parameters
        llmSettings: form.llmSettings
        modelAvailability: form.modelAvailability
        library: form.library
        availableWidth: form.availableWidth
    }

    component Hint: Text {
        font.pixelSize: Theme.captionPixelSize
        color: Theme.secondaryText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    component Readout: Text {
        color: StudioTokens.text
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    component RangeRow: RowLayout {
        id: rr
        required property string low
        required property string high
        Layout.fillWidth: true
        Text { text: rr.low; font.pixelSize: Theme.captionPixelSize; color: Theme.secondaryText }
        Item { Layout.fillWidth: true }
        Text { text: rr.high; font.pixelSize: Theme.captionPixelSize; color: Theme.secondaryText }
    }

    // 1. The task mode.
    ParameterCard {
        objectName: "generationModeCard"
        title: qsTr("Generation Mode")
        systemImage: "wand.and.stars"
        Layout.fillWidth: true

        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true
            Accessible.name: qsTr("Generation mode")
            ComboBox {
                objectName: "taskModeMenu"
                visible: presenter.modePickerIsMenu
                Layout.fillWidth: true
                model: presenter.taskModes
                textRole: "menuTitle"
                valueRole: "mode"
                currentIndex: presenter.taskModeIndex(form.parameters.generationMode)
                Accessible.name: qsTr("Mode")
                onActivated: (index) => presenter.setGenerationMode(valueAt(index))
            }
            Row {
                objectName: "taskModeSegments"
                visible: !presenter.modePickerIsMenu
                spacing: 0
                ButtonGroup { id: segments }
                Repeater {
                    model: presenter.taskModes
                    delegate: SegmentButton {
                        id: segment
                        required property var modelData
                        objectName: "segment_" + segment.modelData.mode
                        text: segment.modelData.segmentTitle
                        checked: form.parameters.generationMode === segment.modelData.mode
                        ButtonGroup.group: segments
                        Accessible.name: text
                        onClicked: presenter.setGenerationMode(segment.modelData.mode)
                    }
                }
            }
            Text {
                objectName: "taskModeDescription"
                text: {
                    for (const m of presenter.taskModes)
                        if (m.mode === form.parameters.generationMode) return m.description
                    return ""
                }
                font.pixelSize: Theme.captionPixelSize
                color: Theme.secondaryText
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    // 2. The current mode's controls (none for text to music).
    TaskModeControls {
        form: presenter
        parameters: form.parameters
        columns: form.columns
        columnWidth: form.columnWidth
    }

    // 3. The primary parameters in the card grid.
    GridLayout {
        objectName: "primaryParameterGrid"
        columns: form.columns
        columnSpacing: 12
        rowSpacing: 12
        Layout.alignment: Qt.AlignLeft | Qt.AlignTop

        ParameterCard {
            objectName: "bpmCard"
            title: qsTr("BPM")
            systemImage: "metronome"
            Layout.preferredWidth: form.columnWidth
            Layout.alignment: Qt.AlignTop
            Readout {
                text: String(Math.trunc(form.parameters.bpm))
                font.pixelSize: Theme.title2PixelSize + 3
                font.bold: true
            }
            Slider {
                objectName: "bpmSlider"
                from: 60
                to: 160
                stepSize: 1
                snapMode: Slider.SnapAlways
                value: form.parameters.bpm
                Layout.fillWidth: true
                Accessible.name: qsTr("BPM")
                Accessible.description: qsTr("%1 beats per minute").arg(Math.trunc(form.parameters.bpm))
                ToolTip.visible: hovered
                ToolTip.delay: 500
                ToolTip.text: qsTr("Beats per minute. 60-80 = slow ballad, 90-120 = pop/rock, 120-140 = dance, 140+ = fast electronic")
                onMoved: presenter.setBpm(value)
            }
            RangeRow { low: "60"; high: "160" }
            Hint { text: qsTr("60-80 ballad, 90-120 pop/rock, 120-140 dance, 140+ electronic") }
        }

        ParameterCard {
            objectName: "keyCard"
            title: qsTr("Key")
            systemImage: "music.note"
            Layout.preferredWidth: form.columnWidth
            Layout.alignment: Qt.AlignTop
            Readout {
                objectName: "keyReadout"
                text: form.parameters.key
                font.pixelSize: Theme.title2PixelSize
                font.weight: Font.DemiBold
            }
            ComboBox {
                objectName: "keyPicker"
                model: presenter.keyOptions
                currentIndex: presenter.keyIndex(form.parameters.key)
                Layout.fillWidth: true
                Accessible.name: qsTr("Musical key")
                Accessible.description: form.parameters.key
                ToolTip.visible: hovered
                ToolTip.delay: 500
                ToolTip.text: qsTr("Musical key and scale. Major keys sound bright and happy; minor keys sound darker and moody.")
                onActivated: (index) => presenter.setKey(presenter.keyOptions[index])
            }
            Hint { text: qsTr("Major = bright/happy, Minor = dark/moody") }
        }

        ParameterCard {
            objectName: "seedCard"
            title: qsTr("Seed")
            systemImage: "dice"
            Layout.preferredWidth: form.columnWidth
            Layout.alignment: Qt.AlignTop
            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                TextField {
                    id: seedField
                    objectName: "seedField"
                    text: presenter.seedText
                    placeholderText: qsTr("Random")
                    font.pixelSize: Theme.title2PixelSize
                    font.weight: Font.DemiBold
                    Layout.fillWidth: true
                    Accessible.name: qsTr("Seed value")
                    Accessible.description: presenter.seedText.length > 0 ? presenter.seedText : qsTr("Random")
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    ToolTip.text: qsTr("A fixed seed produces the same output every time. Leave empty for a random seed each generation.")
                    onEditingFinished: {
                        presenter.commitSeed(text)
                        text = Qt.binding(() => presenter.seedText)
                    }
                }
                Button {
                    objectName: "randomSeedButton"
                    visible: presenter.seedText.length > 0
                    flat: true
                    Accessible.name: qsTr("Use random seed")
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    ToolTip.text: qsTr("Clear the seed to randomize each generation")
                    onClicked: {
                        presenter.clearSeed()
                        seedField.text = Qt.binding(() => presenter.seedText)
                    }
                    contentItem: StudioIcon {
                        symbol: "dice"
                        color: Theme.secondaryText
                        size: 16
                    }
                }
            }
            Hint { text: qsTr("Fixed seed = reproducible results. Empty = random each time.") }
        }

        ParameterCard {
            objectName: "durationCard"
            title: qsTr("Duration")
            systemImage: "clock"
            Layout.preferredWidth: form.columnWidth
            Layout.alignment: Qt.AlignTop
            Readout {
                objectName: "durationReadout"
                text: presenter.durationText
                font.pixelSize: Theme.title2PixelSize + 3
                font.bold: true
            }
            Slider {
                objectName: "durationSlider"
                from: 10
                to: presenter.maxDuration
                stepSize: 10
                snapMode: Slider.SnapAlways
                value: form.parameters.duration
                Layout.fillWidth: true
                Accessible.name: qsTr("Duration")
                Accessible.description: presenter.durationText
                ToolTip.visible: hovered
                ToolTip.delay: 500
                ToolTip.text: qsTr("Track length. Longer durations use more memory and take longer to generate. Over 2 minutes requires a capable GPU.")
                onMoved: presenter.setDuration(value)
            }
            RangeRow { low: "0:10"; high: presenter.maxDurationFormatted }
            Hint { text: qsTr("Longer tracks use more memory and time") }
            Text {
                objectName: "remoteServerNote"
                visible: presenter.maxDuration > 180
                text: qsTr("Remote server: up to 8 minutes")
                font.pixelSize: Theme.caption2PixelSize
                color: Theme.systemBlue
                Layout.alignment: Qt.AlignHCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        ParameterCard {
            objectName: "styleCard"
            title: qsTr("Style / Caption")
            systemImage: "waveform"
            Layout.preferredWidth: form.columnWidth
            Layout.alignment: Qt.AlignTop
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                TextField {
                    objectName: "styleField"
                    text: form.parameters.style
                    placeholderText: qsTr("e.g., Aggressive battle rap with heavy 808s and dark synths")
                    font.pixelSize: Theme.bodyPixelSize
                    Layout.fillWidth: true
                    Accessible.name: qsTr("Style / Caption")
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    ToolTip.text: qsTr("The main prompt for generation. Be descriptive: include genre, mood, instruments, vocal style, and energy level.")
                    onTextEdited: presenter.setStyle(text)
                }
                Button {
                    id: enhanceButton
                    objectName: "enhanceButton"
                    enabled: form.parameters.style.length > 0 && !form.isEnhancingCaption
                    implicitWidth: 32 + leftPadding + rightPadding
                    Accessible.name: form.isEnhancingCaption ? qsTr("Enhancing style description") : qsTr("Enhance style with AI")
                    ToolTip.visible: hovered
                    ToolTip.delay: 500
                    ToolTip.text: qsTr("Use AI to expand your short description into a detailed prompt")
                    onClicked: form.enhanceCaption()
                    contentItem: Item {
                        implicitWidth: 32
                        implicitHeight: 28
                        BusyIndicator {
                            objectName: "enhanceSpinner"
                            anchors.centerIn: parent
                            running: form.isEnhancingCaption
                            visible: form.isEnhancingCaption
                            scale: 0.6
                        }
                        StudioIcon {
                            anchors.centerIn: parent
                            visible: !form.isEnhancingCaption
                            symbol: "sparkles"
                            color: "white"
                            size: 16
                        }
                    }
                    background: Rectangle {
                        radius: Theme.radiusSmall
                        color: StudioTokens.purple
                        opacity: enhanceButton.enabled ? 1 : 0.45
                    }
                }
            }
            Text {
                objectName: "styleHint"
                text: form.isEnhancingCaption ? qsTr("Enhancing with AI...")
                                              : qsTr("Describe genre, mood, instruments, vocals. More detail = better results.")
                color: form.isEnhancingCaption ? StudioTokens.purple : Theme.secondaryText
                font.pixelSize: Theme.captionPixelSize
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    // 4. The model choice in the card grid.
    ModelSelectionGrid {
        choice: presenter.modelChoice
        columns: form.columns
        columnWidth: form.columnWidth
    }
    // 5. The lyrics.
    LyricsCard {
        parameters: form.parameters
        Layout.fillWidth: true
    }
    // 6. CFG guidance in the card grid.
    CfgGuidanceCard {
        presenter: presenter
        parameters: form.parameters
        columns: form.columns
        columnWidth: form.columnWidth
    }
    // 7. The advanced parameters, collapsed at first.
    AdvancedParametersSection {
        presenter: presenter
        parameters: form.parameters
        Layout.fillWidth: true
    }
    CreatePlaceholderLine {
        objectName: "libraryOrganisationPlaceholder"
        what: qsTr("Library organisation")
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: form.width
    }

    // The one audio file chooser of the form.
    FileDialog {
        id: audioDialog
        objectName: "audioFileDialog"
        fileMode: FileDialog.OpenFile
        nameFilters: presenter.audioFilePicker.nameFilters
        onAccepted: presenter.audioFilePicker.accept(audioDialog.selectedFile)
        onRejected: presenter.audioFilePicker.cancel()
    }
    Connections {
        target: presenter.audioFilePicker
        function onPresentedChanged() {
            if (presenter.audioFilePicker.presented) audioDialog.open()
        }
    }
}

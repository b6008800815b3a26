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
    readonly property OrganizationFieldsPresenter organization: organizationFields
    // The scrolling area the form sits in: a card is made when its cell first meets it. Without
    // one, every card is made at once.
    property Flickable viewport: null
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
                    delegate: Button {
                        id: segment
                        required property var modelData
                        objectName: "segment_" + segment.modelData.mode
                        text: segment.modelData.segmentTitle
                        checkable: true
                        checked: form.parameters.generationMode === segment.modelData.mode
                        ButtonGroup.group: segments
                        Accessible.name: text
                        onClicked: presenter.setGenerationMode(segment.modelData.mode)
                        contentItem: Text {
                            text: segment.text
                            font.pixelSize: Theme.bodyPixelSize
                            color: segment.checked ? "white" : StudioTokens.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            implicitWidth: 64
                            implicitHeight: 26
                            color: segment.checked ? Theme.systemBlue
                                 : (segment.hovered ? StudioTokens.panelHi : StudioTokens.panel)
                            border.width: 1
                            border.color: StudioTokens.stroke
                        }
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
    CreatePlaceholderLine {
        objectName: "taskModeControlsPlaceholder"
        visible: form.parameters.generationMode !== "text2music"
        what: qsTr("The controls of this task mode")
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: form.width
    }

    // 3. The primary parameters in the card grid.
    GridLayout {
        objectName: "primaryParameterGrid"
        columns: form.columns
        columnSpacing: 12
        rowSpacing: 12
        Layout.alignment: Qt.AlignLeft | Qt.AlignTop

        // Each card is made when its cell first comes into view.
        Repeater {
            model: ["BpmCard.qml", "KeyCard.qml", "SeedCard.qml", "DurationCard.qml", "StyleCard.qml"]
            delegate: LazyCardSlot {
                required property string modelData
                viewport: form.viewport
                card: Qt.resolvedUrl(modelData)
                cardProperties: ({ form: form })
                cellWidth: form.columnWidth
            }
        }
    }

    // 4-7. The sections still to come, in their places.
    CreatePlaceholderLine {
        objectName: "modelChoicePlaceholder"
        what: qsTr("Model choice")
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: form.width
    }
    CreatePlaceholderLine {
        objectName: "lyricsPlaceholder"
        what: qsTr("The lyrics card")
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: form.width
    }
    CreatePlaceholderLine {
        objectName: "guidancePlaceholder"
        what: qsTr("Guidance and the advanced parameters")
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: form.width
    }
    // 8. Library organisation: the artist and album, with the library's names offered.
    OrganizationFieldsPresenter {
        id: organizationFields
        parameters: form.parameters
        library: form.library
    }
    GridLayout {
        objectName: "libraryOrganizationGrid"
        columns: form.columns
        columnSpacing: 12
        rowSpacing: 12
        Layout.alignment: Qt.AlignLeft | Qt.AlignTop
        Repeater {
            // The artist's card stands above the album's, for its drop-down.
            model: [{ card: "ArtistCard.qml", z: 2 }, { card: "AlbumCard.qml", z: 1 }]
            delegate: LazyCardSlot {
                required property var modelData
                viewport: form.viewport
                card: Qt.resolvedUrl(modelData.card)
                cardProperties: ({ form: form })
                cellWidth: form.columnWidth
                z: modelData.z
            }
        }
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

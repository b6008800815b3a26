import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Create

// "Diffusion Controls": shift, the inference method, ADG and the CFG
// interval. The number fields go through the form's value bindings; the
// method and the checkbox write their fields directly.
Rectangle {
    id: section
    required property ParameterFormPresenter presenter
    required property MusicParametersModel parameters
    readonly property real inset: 12
    readonly property real innerWidth: Math.max(0, width - 2 * inset)
    readonly property int columns: presenter.columnCount(innerWidth)
    readonly property real columnWidth: Math.floor(presenter.columnWidth(innerWidth))
    objectName: "diffusionControlsSection"

    implicitHeight: column.implicitHeight + 2 * inset
    implicitWidth: 200 + 2 * inset
    radius: 10
    color: Qt.rgba(Theme.systemGray.r, Theme.systemGray.g, Theme.systemGray.b, 0.04)
    clip: true

    ColumnLayout {
        id: column
        x: section.inset
        y: section.inset
        width: section.innerWidth
        spacing: 0

        DisclosureHeader {
            objectName: "diffusionControlsHeader"
            symbol: "aqi.medium"
            label: qsTr("Diffusion Controls")
            expanded: section.presenter.showDiffusionControls
            pixelSize: Theme.calloutPixelSize
            weight: Font.Medium
            labelColor: StudioTokens.text
            onToggle: section.presenter.showDiffusionControls = !section.presenter.showDiffusionControls
        }
        Loader {
            objectName: "diffusionControlsContent"
            // Made with the section around it and kept, shown while expanded.
            asynchronous: !section.presenter.showAdvanced
            visible: section.presenter.showDiffusionControls
            // Not stretched: the grid, its item, keeps its columns' width.
            Layout.topMargin: 8
            // Made in this file's context, where `section` is known; the tooling cannot
            // see that through the Loader (binding it to its creation context stops the
            // Loader from making it in 6.4).
            // qmllint disable unqualified
            sourceComponent: GridLayout {
                objectName: "diffusionGrid"
                columns: section.columns
                columnSpacing: 12
                rowSpacing: 12
                Layout.alignment: Qt.AlignLeft | Qt.AlignTop

                ParameterCard {
                    objectName: "shiftCard"
                    title: qsTr("Shift")
                    systemImage: "dial.medium"
                    Layout.preferredWidth: section.columnWidth
                    Layout.alignment: Qt.AlignTop
                    NumberField {
                        objectName: "shiftField"
                        placeholderText: qsTr("Shift")
                        shown: section.presenter.shiftText
                        onEntered: (t) => section.presenter.commitShift(t)
                    }
                    FormCaption { text: qsTr("Timestep shift factor for diffusion scheduling.") }
                }
                ParameterCard {
                    objectName: "inferMethodCard"
                    title: qsTr("Infer Method")
                    systemImage: "arrow.triangle.branch"
                    Layout.preferredWidth: section.columnWidth
                    Layout.alignment: Qt.AlignTop
                    Row {
                        objectName: "inferMethodSegments"
                        ButtonGroup { id: methods }
                        Repeater {
                            model: section.presenter.inferMethodOptions
                            delegate: SegmentButton {
                                id: segment
                                required property var modelData
                                objectName: "inferMethod_" + segment.modelData.value
                                text: segment.modelData.text
                                checked: section.parameters.inferMethod === segment.modelData.value
                                ButtonGroup.group: methods
                                Accessible.name: text
                                onClicked: section.parameters.inferMethod = segment.modelData.value
                            }
                        }
                    }
                    FormCaption { text: qsTr("ODE is deterministic. SDE adds stochastic sampling.") }
                }
                ParameterCard {
                    objectName: "adgCard"
                    title: qsTr("ADG")
                    systemImage: "slider.horizontal.below.square.filled.and.square"
                    Layout.preferredWidth: section.columnWidth
                    Layout.alignment: Qt.AlignTop
                    FormCheckBox {
                        objectName: "adgCheckBox"
                        text: qsTr("Enable Adaptive Dual Guidance")
                        checked: section.parameters.useAdg
                        onToggled: section.parameters.useAdg = checked
                    }
                    FormCaption { text: qsTr("Best suited to supported base-model workflows.") }
                }
                ParameterCard {
                    objectName: "cfgIntervalCard"
                    title: qsTr("CFG Interval")
                    systemImage: "timeline.selection"
                    Layout.preferredWidth: section.columnWidth
                    Layout.alignment: Qt.AlignTop
                    // The two labels over their fields in one grid, not a column each.
                    GridLayout {
                        columns: 2
                        columnSpacing: 8
                        rowSpacing: 4
                        Layout.fillWidth: true
                        Text { text: qsTr("Start"); font.pixelSize: Theme.caption2PixelSize; color: Theme.secondaryText }
                        Text { text: qsTr("End"); font.pixelSize: Theme.caption2PixelSize; color: Theme.secondaryText }
                        NumberField {
                            objectName: "cfgIntervalStartField"
                            placeholderText: "0.0"
                            Accessible.name: qsTr("Start")
                            font.pixelSize: Theme.bodyPixelSize
                            font.weight: Font.Normal
                            shown: section.presenter.cfgIntervalStartText
                            onEntered: (t) => section.presenter.commitCfgIntervalStart(t)
                        }
                        NumberField {
                            objectName: "cfgIntervalEndField"
                            placeholderText: "1.0"
                            Accessible.name: qsTr("End")
                            font.pixelSize: Theme.bodyPixelSize
                            font.weight: Font.Normal
                            shown: section.presenter.cfgIntervalEndText
                            onEntered: (t) => section.presenter.commitCfgIntervalEnd(t)
                        }
                    }
                    FormCaption { text: qsTr("Normalized start and end points for applying CFG.") }
                }
            }
        // qmllint enable unqualified
        }
    }
}

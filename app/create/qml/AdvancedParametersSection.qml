import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Create

// The collapsible "Advanced Parameters": the time signature and vocal
// language, then the diffusion and language-model sub-sections. The three
// flags are the form presenter's and independent.
Rectangle {
    id: section
    required property ParameterFormPresenter presenter
    required property MusicParametersModel parameters
    readonly property real inset: 12
    // The grids follow the section's own width, which never follows them.
    readonly property real innerWidth: Math.max(0, width - 2 * inset)
    readonly property int columns: presenter.columnCount(innerWidth)
    readonly property real columnWidth: Math.floor(presenter.columnWidth(innerWidth))
    objectName: "advancedParametersSection"

    implicitHeight: column.implicitHeight + 2 * inset
    implicitWidth: 200 + 2 * inset
    radius: 12
    color: Qt.rgba(Theme.systemGray.r, Theme.systemGray.g, Theme.systemGray.b, 0.05)
    // Not clipped: what it holds stays inside its inset (its cards and
    // sub-sections clip themselves), and the software renderer walks every
    // node under a clip whose size changes, as this one's does on each expand.

    ColumnLayout {
        id: column
        x: section.inset
        y: section.inset
        width: section.width - 2 * section.inset
        spacing: 0

        DisclosureHeader {
            objectName: "advancedParametersHeader"
            symbol: "gearshape.2"
            label: qsTr("Advanced Parameters")
            expanded: section.presenter.showAdvanced
            onToggle: section.presenter.showAdvanced = !section.presenter.showAdvanced
        }
        Loader {
            objectName: "advancedParametersContent"
            // Made once, a little at a time while the section is collapsed, then shown and
            // hidden: an expand places the cards instead of making them all in one frame. An
            // expand before they are all made finishes making them at once.
            asynchronous: !section.presenter.showAdvanced
            visible: section.presenter.showAdvanced
            Layout.fillWidth: true
            Layout.topMargin: 8
            // Made in this file's context, where `section` is known; the tooling cannot
            // see that through the Loader (binding it to its creation context stops the
            // Loader from making it in 6.4).
            // qmllint disable unqualified
            sourceComponent: ColumnLayout {
                // The width it is shown at, also while hidden: the column leaves a hidden
                // item alone, so the cards are laid out as they will show before an expand.
                width: section.innerWidth
                spacing: 12

                GridLayout {
                    objectName: "musicalSettingsGrid"
                    columns: section.columns
                    columnSpacing: 12
                    rowSpacing: 12
                    Layout.alignment: Qt.AlignLeft | Qt.AlignTop

                    ParameterCard {
                        objectName: "timeSignatureCard"
                        title: qsTr("Time Signature")
                        systemImage: "music.note.list"
                        Layout.preferredWidth: section.columnWidth
                        Layout.alignment: Qt.AlignTop
                        ComboBox {
                            objectName: "timeSignaturePicker"
                            model: section.presenter.timeSignatureOptions
                            textRole: "text"
                            valueRole: "value"
                            currentIndex: section.presenter.timeSignatureIndex(section.parameters.timeSignature)
                            Layout.fillWidth: true
                            Accessible.name: qsTr("Time signature")
                            Accessible.description: section.presenter.timeSignatureSpoken(section.parameters.timeSignature)
                            ToolTip.visible: hovered
                            ToolTip.delay: 500
                            ToolTip.text: qsTr("The rhythmic pulse. 4/4 is standard for pop, rock, electronic. 3/4 for waltz, folk. 6/8 for ballads and jigs.")
                            onActivated: (index) => section.parameters.timeSignature = valueAt(index)
                        }
                        FormCaption { text: qsTr("4/4 for most genres. 3/4 for waltz/folk. 6/8 for ballads/jigs.") }
                    }
                    ParameterCard {
                        objectName: "vocalLanguageCard"
                        title: qsTr("Vocal Language")
                        systemImage: "globe"
                        Layout.preferredWidth: section.columnWidth
                        Layout.alignment: Qt.AlignTop
                        ComboBox {
                            objectName: "vocalLanguagePicker"
                            model: section.presenter.vocalLanguageOptions
                            textRole: "text"
                            valueRole: "value"
                            currentIndex: section.presenter.vocalLanguageIndex(section.parameters.vocalLanguage)
                            Layout.fillWidth: true
                            Accessible.name: qsTr("Vocal language")
                            Accessible.description: section.presenter.vocalLanguageSpoken(section.parameters.vocalLanguage)
                            ToolTip.visible: hovered
                            ToolTip.delay: 500
                            ToolTip.text: qsTr("Set the language for vocals. Auto-detect works well when lyrics are provided. Set manually if the model guesses wrong.")
                            onActivated: (index) => section.parameters.vocalLanguage = valueAt(index)
                        }
                        FormCaption { text: qsTr("Auto-detect works when lyrics are provided. Set manually if needed.") }
                    }
                }
                DiffusionControlsSection {
                    presenter: section.presenter
                    parameters: section.parameters
                    Layout.fillWidth: true
                }
                LanguageModelControlsSection {
                    presenter: section.presenter
                    parameters: section.parameters
                    Layout.fillWidth: true
                }
            }
        // qmllint enable unqualified
        }
    }
}

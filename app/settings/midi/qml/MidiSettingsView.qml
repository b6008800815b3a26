pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Foundation
import Velkor.Settings.Midi

// The MIDI tab: the engine's controller ports, maps, active bindings, MIDI
// learn and the last event, polled while the pane is on screen; every
// control sends a "midi." command and shows what the engine then reports.
ScrollView {
    id: pane
    required property MidiSettingsPresenter presenter
    contentWidth: availableWidth
    clip: true

    // Polling only while this pane is shown in a window on screen.
    Binding {
        target: pane.presenter
        property: "active"
        value: pane.visible && pane.Window.window !== null && pane.Window.visibility !== Window.Hidden
            && pane.Window.visibility !== Window.Minimized
    }

    component Faint: Label {
        color: Theme.secondaryText
        opacity: 0.8
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
    component Panel: Rectangle {
        radius: Theme.radiusMedium
        color: pane.palette.base
        Layout.fillWidth: true
    }
    component Divider: Rectangle { implicitHeight: 1; color: Theme.systemGray; opacity: 0.35; Layout.fillWidth: true }

    ColumnLayout {
        width: pane.availableWidth - 48
        x: 24
        y: 24
        spacing: 24

        ColumnLayout {
            spacing: 4
            Label { text: qsTr("MIDI Control Surface"); font.pixelSize: Theme.title2PixelSize + 4; font.weight: Font.DemiBold }
            Label {
                text: qsTr("Configure controller ports, manage bindings, and learn new assignments.")
                font.italic: true
                color: Theme.secondaryText
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }

        // Controllers
        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true
            MidiSectionHeader { title: qsTr("Controllers"); icon: "cable.connector" }
            Faint {
                visible: portRows.count === 0
                text: qsTr("No controller ports detected. Connect a MIDI device and ensure the engine is running.")
            }
            Repeater {
                id: portRows
                model: pane.presenter.ports
                delegate: Panel {
                    id: portRow
                    required property string name
                    required property bool connected
                    required property string source
                    required property string map
                    required property string override
                    required property string unsupportedReason
                    required property string portRole
                    objectName: "port_" + name
                    implicitHeight: portLine.implicitHeight + 16
                    RowLayout {
                        id: portLine
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 8
                        Rectangle {
                            width: 8; height: 8; radius: 4
                            color: portRow.connected ? Theme.systemGreen : Theme.systemGray
                        }
                        ColumnLayout {
                            spacing: 2
                            Layout.fillWidth: true
                            Label { text: portRow.name; font.weight: Font.Medium; elide: Text.ElideRight; Layout.fillWidth: true }
                            Label {
                                visible: portRow.source.length > 0
                                text: portRow.source
                                font.pixelSize: Theme.captionPixelSize + 1
                                color: Theme.secondaryText
                            }
                        }
                        Label { visible: portRow.map.length > 0; text: portRow.map; font.pixelSize: Theme.captionPixelSize + 1; color: Theme.systemBlue }
                        Label { visible: portRow.override.length > 0; text: qsTr("Override: ") + portRow.override; color: Theme.systemOrange }
                        Label { visible: portRow.unsupportedReason.length > 0; text: "⚠ " + portRow.unsupportedReason; color: Theme.systemRed }
                        RowLayout {
                            id: rolePicker
                            objectName: "rolePicker"
                            spacing: 0
                            Layout.preferredWidth: 210
                            Layout.maximumWidth: 210
                            Accessible.role: Accessible.Grouping
                            Accessible.name: qsTr("Role for ") + portRow.name
                            HoverHandler { id: roleHover }
                            ToolTip.visible: roleHover.hovered
                            ToolTip.text: qsTr("Keys play: notes go to the instrument track (note-matched control bindings are suppressed; CC bindings still work). Control surface: every binding fires and the keys make no sound.")
                            Repeater {
                                model: [{ value: "instrument", label: qsTr("Keys play") }, { value: "control", label: qsTr("Control surface") }]
                                delegate: Button {
                                    required property var modelData
                                    objectName: "role_" + modelData.value
                                    text: modelData.label
                                    checkable: false
                                    highlighted: portRow.portRole === modelData.value
                                    Layout.fillWidth: true
                                    Accessible.name: qsTr("Role for ") + portRow.name + ": " + modelData.label
                                    onClicked: pane.presenter.setPortRole(portRow.name, modelData.value)
                                }
                            }
                        }
                    }
                }
            }
        }

        Divider {}

        // Mappings
        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true
            MidiSectionHeader { title: qsTr("Mappings"); icon: "square.grid.3x2" }
            Faint {
                visible: mapRows.count === 0
                text: qsTr("No MIDI maps loaded. Import a map or connect a supported controller.")
            }
            Repeater {
                id: mapRows
                model: pane.presenter.maps
                delegate: Panel {
                    id: mapRow
                    required property string key
                    required property string name
                    required property string source
                    required property bool tested
                    required property int bindingCount
                    required property string loadError
                    objectName: "map_" + key
                    implicitHeight: mapLine.implicitHeight + 16
                    TapHandler { onTapped: pane.presenter.selectedMapKey = mapRow.key }
                    RowLayout {
                        id: mapLine
                        anchors.fill: parent
                        anchors.margins: 8
                        ColumnLayout {
                            spacing: 2
                            Layout.fillWidth: true
                            RowLayout {
                                Label { text: mapRow.name; font.weight: Font.Medium }
                                StudioIcon { visible: mapRow.tested; symbol: "checkmark.seal.fill"; color: Theme.systemGreen; size: 13 }
                            }
                            RowLayout {
                                spacing: 8
                                Label { text: mapRow.key; color: Theme.secondaryText }
                                Label { text: mapRow.bindingCount + qsTr(" bindings"); color: Theme.secondaryText; opacity: 0.8 }
                                Label { text: mapRow.source; color: Theme.systemBlue }
                            }
                        }
                        Label { visible: mapRow.loadError.length > 0; text: mapRow.loadError; color: Theme.systemRed }
                    }
                }
            }
            RowLayout {
                visible: mapRows.count > 0
                spacing: 8
                Button { objectName: "importMapButton"; text: qsTr("Import Map…"); onClicked: pane.presenter.importMap() }
                Button {
                    objectName: "exportMapButton"
                    text: qsTr("Export Map…")
                    enabled: pane.presenter.selectedMapKey.length > 0
                    onClicked: pane.presenter.exportMap()
                }
            }
        }

        Divider {}

        // Active Bindings
        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true
            MidiSectionHeader { title: qsTr("Active Bindings"); icon: "table" }
            Faint {
                visible: bindingRows.count === 0
                text: qsTr("No active MIDI bindings. Use MIDI Learn or import a map to create assignments.")
            }
            Repeater {
                id: bindingRows
                model: pane.presenter.bindings
                delegate: Panel {
                    id: bindingRow
                    required property string bindingId
                    required property string label
                    required property string controlLabel
                    required property string targetKind
                    required property string targetName
                    required property string targetSummary
                    required property string instruction
                    required property bool bindingEnabled
                    required property bool suppressedByRole
                    objectName: "binding_" + bindingId
                    implicitHeight: bindingLine.implicitHeight + 16
                    RowLayout {
                        id: bindingLine
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 8
                        Switch {
                            objectName: "bindingSwitch"
                            checked: bindingRow.bindingEnabled
                            Accessible.name: bindingRow.label
                            // The engine's value decides; the switch shows the next snapshot's.
                            onToggled: { checked = Qt.binding(() => bindingRow.bindingEnabled); pane.presenter.toggleBinding(bindingRow.bindingId) }
                        }
                        ColumnLayout {
                            spacing: 2
                            Layout.fillWidth: true
                            Label { text: bindingRow.label; font.weight: Font.Medium; elide: Text.ElideRight; Layout.fillWidth: true }
                            VantorelInstructionField {
                                visible: bindingRow.targetKind === "vantorel"
                                instruction: bindingRow.instruction
                                Layout.fillWidth: true
                                onCommit: (text) => pane.presenter.commitInstruction(bindingRow.bindingId, text)
                            }
                            Label {
                                visible: bindingRow.targetKind !== "vantorel"
                                text: bindingRow.targetSummary.length > 0 ? bindingRow.targetSummary : bindingRow.targetName
                                font.pixelSize: Theme.captionPixelSize + 1
                                color: Theme.systemBlue
                            }
                            Label {
                                visible: bindingRow.suppressedByRole
                                text: qsTr("Not firing — this key plays the instrument. Switch the port to Control surface to use it.")
                                color: Theme.systemOrange
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                        }
                        Rectangle {
                            radius: 4
                            color: Qt.rgba(0.5, 0.5, 0.5, 0.2)
                            implicitWidth: badge.implicitWidth + 10
                            implicitHeight: badge.implicitHeight + 4
                            Label { id: badge; anchors.centerIn: parent; text: bindingRow.controlLabel; font.pixelSize: Theme.captionPixelSize + 1; color: Theme.secondaryText }
                        }
                        ToolButton {
                            objectName: "clearBindingButton"
                            background: null
                            contentItem: StudioIcon { symbol: "xmark.circle.fill"; color: Theme.secondaryText; size: 14 }
                            Accessible.name: qsTr("Clear ") + bindingRow.label
                            onClicked: pane.presenter.clearBinding(bindingRow.bindingId)
                        }
                    }
                }
            }
        }

        Divider {}

        // MIDI Learn
        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true
            MidiSectionHeader { title: qsTr("MIDI Learn"); icon: "waveform.path.ecg" }
            Panel {
                implicitHeight: learnColumn.implicitHeight + 16
                ColumnLayout {
                    id: learnColumn
                    anchors.fill: parent
                    anchors.margins: 8
                    RowLayout {
                        spacing: 8
                        Rectangle { visible: pane.presenter.learnActive; width: 8; height: 8; radius: 4; color: Theme.systemRed }
                        Label { objectName: "learnState"; text: pane.presenter.learnActive ? qsTr("Listening…") : qsTr("Idle"); color: pane.presenter.learnActive ? Theme.systemOrange : Theme.secondaryText }
                        Label {
                            objectName: "learnCaptured"
                            visible: pane.presenter.learnActive && pane.presenter.learnCaptured.length > 0
                            text: qsTr("Captured: ") + pane.presenter.learnCaptured
                            color: Theme.systemGreen
                        }
                        Item { Layout.fillWidth: true }
                        Button {
                            objectName: "learnButton"
                            text: pane.presenter.learnActive ? qsTr("Stop") : qsTr("Start")
                            highlighted: true
                            palette.button: pane.presenter.learnActive ? Theme.systemRed : Theme.systemGreen
                            onClicked: pane.presenter.learnActive ? pane.presenter.stopLearn() : pane.presenter.startLearn()
                        }
                    }
                    Faint { visible: pane.presenter.learnElapsed.length > 0; text: pane.presenter.learnElapsed }
                }
            }
        }

        Divider {}

        // Monitor
        ColumnLayout {
            spacing: 8
            Layout.fillWidth: true
            Layout.bottomMargin: 24
            MidiSectionHeader { title: qsTr("Monitor"); icon: "antenna.radiowaves.left.and.right" }
            Faint { visible: !pane.presenter.hasLastEvent; text: qsTr("No MIDI events received. Wiggle a controller or send a note.") }
            Panel {
                visible: pane.presenter.hasLastEvent
                implicitHeight: monitorLine.implicitHeight + 16
                RowLayout {
                    id: monitorLine
                    objectName: "monitorRow"
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 10
                    StudioIcon { symbol: "number"; color: Theme.secondaryText; size: 12 }
                    Label { text: pane.presenter.lastEventSeq; color: Theme.secondaryText }
                    Label { text: pane.presenter.lastEventPort; color: Theme.systemBlue }
                    Label { text: pane.presenter.lastEventKind; color: Theme.systemPurple }
                    Label { visible: pane.presenter.lastEventNumber.length > 0; text: pane.presenter.lastEventNumber; color: Theme.systemOrange }
                    Label { text: pane.presenter.lastEventValue; color: Theme.systemGreen }
                    Item { Layout.fillWidth: true }
                }
            }
        }
    }

    MidiLearnSheet {
        captured: pane.presenter.learnCaptured
        visible: pane.presenter.showLearnSheet
        onDone: pane.presenter.learnDone()
    }

    FileChooserDialog { chooser: pane.presenter.mapChooser }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Studio.Window
import Velkor.Studio.Palette
import Velkor.Studio.Mixer

// The transport strip: the transport group, the readouts, snap and follow,
// the master volume and meter, the save state, the engine chip and the
// export and generate buttons. Every face comes from the presenter.
Rectangle {
    id: bar
    objectName: "transportBar"
    property StudioRootPresenter studio: null
    // Menus and popovers open here; the studio's keys wait while one is.
    readonly property bool overlayOpen: clickMenu.showing || generatePopup.visible
                                        || snapBox.popup.visible
    readonly property StudioTransportBarPresenter p: presenter
    // The groups the toolbar folded into its overflow menu (see its fold order).
    property var folded: []
    // Where the generate popover points while the button is folded.
    property Item foldedAnchor: null
    // The widths the toolbar folds by: what always stays, and each foldable
    // group's with the row's spacing before it.
    readonly property real fixedWidth: 32 + transportButtons.implicitWidth + readouts.implicitWidth
                                       + row.spacing + spacer.Layout.minimumWidth + row.spacing
                                       + exportButton.implicitWidth + row.spacing
    readonly property var groupWidths: ({
        "generate": generateButton.implicitWidth + row.spacing,
        "engine": chip.implicitWidth + row.spacing,
        "saveState": saveIndicator.implicitWidth + row.spacing,
        "snapFollow": snapAndFollow.implicitWidth + row.spacing,
        "masterLevel": masterVolume.implicitWidth + meterSlot.implicitWidth + 2 * row.spacing
    })

    function shows(group: string): bool {
        return bar.folded.indexOf(group) < 0
    }

    implicitHeight: 52
    implicitWidth: row.implicitWidth + 32
    color: StudioTokens.panel

    StudioTransportBarPresenter {
        id: presenter
        root: bar.studio
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: StudioTokens.strokeSoft
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 7
        anchors.bottomMargin: 7
        spacing: 18

        Row {
            id: transportButtons
            objectName: "transportButtons"
            spacing: 8
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: implicitWidth
            Accessible.role: Accessible.Grouping
            Accessible.name: "Transport"

            StudioTransportButton {
                objectName: "returnToStart"
                face: bar.p.returnToStart
                onActivated: bar.p.pressReturnToStart()
            }
            StudioTransportButton {
                objectName: "rewind"
                face: bar.p.rewind
                onActivated: bar.p.pressRewind()
            }
            StudioTransportButton {
                objectName: "playPause"
                face: bar.p.playPause
                onActivated: bar.p.pressPlayPause()
            }
            StudioTransportButton {
                objectName: "forward"
                face: bar.p.forward
                onActivated: bar.p.pressForward()
            }
            StudioTransportButton {
                objectName: "stop"
                face: bar.p.stop
                onActivated: bar.p.pressStop()
            }

            // Record: a square while recording, the beats left during a
            // count-in, otherwise a circle, dimmed while nothing may record.
            Rectangle {
                id: recordButton
                objectName: "record"
                readonly property var face: bar.p.record
                readonly property string helpId: face.help
                width: 30
                height: 24
                radius: 6
                color: face.active ? Qt.rgba(StudioTokens.bad.r, StudioTokens.bad.g,
                                             StudioTokens.bad.b, 0.22)
                                   : StudioTokens.panelHi
                border.width: 1
                border.color: face.active ? StudioTokens.bad : StudioTokens.stroke
                Rectangle {
                    anchors.centerIn: parent
                    visible: recordButton.face.symbol === "square"
                    width: 9
                    height: 9
                    radius: 2
                    color: StudioTokens.bad
                }
                Text {
                    anchors.centerIn: parent
                    visible: recordButton.face.symbol === "countIn"
                    text: recordButton.face.title
                    font.pixelSize: 11
                    font.weight: Font.Black
                    font.family: "monospace"
                    color: StudioTokens.bad
                }
                Rectangle {
                    objectName: "recordCircle"
                    anchors.centerIn: parent
                    visible: recordButton.face.symbol === "circle"
                    width: 12
                    height: 12
                    radius: 6
                    color: StudioTokens.bad
                    opacity: recordButton.face.dimmed ? 0.35 : 1
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: recordButton.face.enabled
                    onClicked: bar.p.pressRecord()
                }
                StudioHelpTip { helpId: recordButton.helpId }
                Accessible.role: Accessible.Button
                Accessible.name: face.label
                Accessible.onPressAction: bar.p.pressRecord()
            }

            Row {
                spacing: 2
                StudioTransportButton {
                    objectName: "metronome"
                    face: bar.p.metronome
                    onActivated: bar.p.pressMetronome()
                }
                Rectangle {
                    id: clickLevel
                    objectName: "clickLevel"
                    readonly property string helpId: bar.p.clickLevel.help
                    width: 14
                    height: 24
                    radius: 6
                    color: StudioTokens.panelHi
                    border.width: 1
                    border.color: StudioTokens.stroke
                    StudioIcon {
                        anchors.centerIn: parent
                        symbol: bar.p.clickLevel.symbol
                        size: 9
                        color: StudioTokens.dim
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: clickMenu.popup(clickLevel, 0, clickLevel.height)
                    }
                    StudioHelpTip { helpId: clickLevel.helpId }
                    Accessible.role: Accessible.ButtonMenu
                    Accessible.name: bar.p.clickLevel.label
                    Accessible.onPressAction: clickMenu.popup(clickLevel, 0, clickLevel.height)
                    StudioMenuSlot {
                        id: clickMenu
                        Menu {
                            objectName: "clickMenu"
                            Repeater {
                                model: bar.p.clickLevels
                                MenuItem {
                                    id: levelItem
                                    required property var modelData
                                    required property int index
                                    text: modelData.name
                                    checkable: true
                                    checked: modelData.checked
                                    onTriggered: bar.p.chooseClickLevel(levelItem.index)
                                }
                            }
                        }
                    }
                }
            }

            StudioTransportButton {
                objectName: "loop"
                face: bar.p.loop
                onActivated: bar.p.pressLoop()
            }
        }

        StudioTransportReadouts {
            id: readouts
            readouts: bar.p.readouts
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: implicitWidth
        }

        Item {
            id: spacer
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }

        Row {
            id: snapAndFollow
            objectName: "snapAndFollow"
            spacing: 8
            visible: bar.shows("snapFollow")
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: implicitWidth
            ComboBox {
                id: snapBox
                objectName: "snap"
                readonly property string helpId: bar.p.snap.help
                width: 96
                height: 24
                font.pixelSize: 11
                model: bar.p.snapLabels
                currentIndex: bar.p.snapIndex
                onActivated: (index) => { bar.p.snapIndex = index }
                // Our own icon: the style's arrow image stays in Qt's pixmap cache past exit.
                indicator: StudioIcon {
                    x: snapBox.width - width - 6
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "chevron.down"
                    size: 9
                    color: StudioTokens.dim
                }
                StudioHelpTip {
                    id: snapTip
                    helpId: snapBox.helpId
                    describesParent: false
                }
                Accessible.name: bar.p.snap.label
                Accessible.description: [bar.p.snap.value, snapTip.hint]
                                        .filter(t => t.length > 0).join(". ")
            }
            StudioTransportButton {
                objectName: "follow"
                face: bar.p.follow
                onActivated: bar.p.followPlayhead = !bar.p.followPlayhead
            }
        }

        StudioTransportVolumeSlider {
            id: masterVolume
            objectName: "masterVolume"
            control: bar.p.volume
            visible: bar.shows("masterLevel")
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: implicitWidth
        }

        Item {
            id: meterSlot
            objectName: "meters"
            readonly property string helpId: bar.p.meter.help
            implicitWidth: 6
            implicitHeight: 20
            visible: bar.shows("masterLevel")
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: implicitWidth
            StudioMeterBar {
                anchors.fill: parent
                visible: bar.p.hasMeterReading
                peakDB: bar.p.peakDB
                rmsDB: bar.p.rmsDB
                barWidth: 6
                Accessible.ignored: true
            }
            Rectangle {
                anchors.fill: parent
                visible: !bar.p.hasMeterReading
                radius: 3
                color: StudioTokens.bg
            }
            StudioHelpTip {
                id: meterTip
                helpId: meterSlot.helpId
                describesParent: false
            }
            Accessible.role: Accessible.ProgressBar
            Accessible.name: bar.p.meter.label
            Accessible.description: [bar.p.meter.value, meterTip.hint]
                                    .filter(t => t.length > 0).join(". ")
        }

        StudioSaveIndicator {
            id: saveIndicator
            objectName: "saveIndicator"
            visible: bar.shows("saveState")
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: implicitWidth
            model: bar.studio ? bar.studio.saveIndicator : null
        }

        // The title and the text side by side at their natural widths; the
        // row never squeezes it (it folds instead), so they cannot overlap.
        Row {
            id: chip
            objectName: "engineChip"
            readonly property string helpId: bar.p.engine.help
            spacing: 4
            visible: bar.shows("engine")
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: implicitWidth
            Text {
                text: bar.p.engine.title
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: StudioTokens.dim
                Accessible.ignored: true
            }
            Text {
                id: chipText
                objectName: "engineChipText"
                // At least as wide as a usual reading, so the row does not
                // fold and unfold as the figures change by a digit.
                width: Math.max(implicitWidth, Math.ceil(usualChip.advanceWidth))
                text: bar.p.chipText
                font.pixelSize: 10
                font.weight: Font.DemiBold
                font.family: "monospace"
                color: StudioTokens.good
                Accessible.ignored: true
                TextMetrics {
                    id: usualChip
                    font: chipText.font
                    text: "engine (offline), 00.0 ms p95, 0 underruns"
                }
            }
            StudioHelpTip {
                id: chipTip
                helpId: chip.helpId
                describesParent: false
            }
            Accessible.role: Accessible.StaticText
            Accessible.name: bar.p.engine.label
            Accessible.description: [bar.p.engine.value, chipTip.hint]
                                    .filter(t => t.length > 0).join(". ")
        }

        StudioTransportButton {
            id: exportButton
            objectName: "export"
            face: bar.p.exportButton
            iconSize: 11
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: implicitWidth
            onActivated: bar.p.pressExport()
        }

        Item {
            id: generateButton
            objectName: "generate"
            readonly property string helpId: bar.p.generate.help
            implicitWidth: generateText.implicitWidth + 28
            implicitHeight: generateText.implicitHeight + 12
            visible: bar.shows("generate")
            Layout.alignment: Qt.AlignVCenter
            Layout.minimumWidth: implicitWidth
            StudioShimmerBackground {
                anchors.fill: parent
                cornerRadius: 8
            }
            Text {
                id: generateText
                anchors.centerIn: parent
                text: bar.p.generate.title
                font.pixelSize: 12
                font.bold: true
                color: "white"
            }
            MouseArea {
                anchors.fill: parent
                onClicked: bar.p.pressGenerate()
            }
            StudioHelpTip {
                helpId: generateButton.helpId
                describesParent: false
                active: !generatePopup.visible
            }
            Accessible.role: Accessible.Button
            Accessible.name: bar.p.generate.label
            Accessible.description: bar.p.generateHint
            Accessible.onPressAction: bar.p.pressGenerate()

            Connections {
                target: bar.p
                function onGeneratePopoverChanged() {
                    if (bar.p.generatePopover)
                        generatePopup.open()
                    else
                        generatePopup.close()
                }
            }
            Popup {
                id: generatePopup
                objectName: "generatePopover"
                // Under the button, or under the overflow button while it is folded.
                parent: generateButton.visible || bar.foldedAnchor === null ? generateButton
                                                                            : bar.foldedAnchor
                y: parent ? parent.height + 4 : 0
                x: parent ? parent.width - width : 0
                padding: 12
                width: 240 + 24
                closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                // Escape reaches a popup only while it holds the focus.
                focus: true
                onClosed: bar.p.generatePopover = false
                contentItem: Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: bar.p.generateExplanation
                    wrapMode: Text.WordWrap
                    font.pixelSize: 12
                    color: StudioTokens.text
                }
                background: Rectangle {
                    color: StudioTokens.panelHi
                    border.color: StudioTokens.stroke
                    radius: 6
                }
            }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Studio.Export
import Velkor.Studio.Palette
import Velkor.Studio.PianoRoll

// The piano roll as the studio window shows it: the toolbar, a separator and
// the note grid. Every control reads and writes the controller; the pane
// keeps no state of its own.
Rectangle {
    id: pane
    required property var controller
    required property var frameStats
    required property real paneHeight

    readonly property bool live: controller !== null && controller !== undefined
    readonly property real minPxPerTick: 0.003125
    readonly property real maxPxPerTick: 0.625

    implicitHeight: paneHeight
    height: paneHeight
    color: StudioTokens.bg
    clip: true

    function clamp(v, lo, hi) {
        return Math.min(hi, Math.max(lo, v))
    }

    // One choice of the quantize amount, checked while it is the strength.
    component AmountItem: MenuItem {
        required property int amount
        objectName: "amount" + amount
        text: amount + "%"
        checkable: true
        checked: pane.live && pane.controller.quantizeStrengthPercent === amount
        onTriggered: if (pane.live) pane.controller.quantizeStrengthPercent = amount
    }

    component ToolFace: Button {
        id: face
        required property string symbol
        required property string helpId
        required property string label
        flat: true
        implicitWidth: 22
        implicitHeight: 20
        padding: 0
        Accessible.name: label
        contentItem: Item {
            StudioIcon {
                anchors.centerIn: parent
                symbol: face.symbol
                size: 12
                color: StudioTokens.text
                opacity: face.enabled ? 1 : 0.35
            }
        }
        background: Item {}
        StudioHelpTip { helpId: face.helpId }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            id: toolbar
            objectName: "pianoRollToolbar"
            // A pane too narrow for one row puts the editing tools on a second
            // row rather than cutting them off at its right edge.
            readonly property bool wrapped:
                viewTools.implicitWidth + editSeparator.implicitWidth + editTools.implicitWidth
                + 2 * toolRows.columnSpacing + 20 > width
            Layout.fillWidth: true
            Layout.preferredHeight: wrapped ? toolRows.implicitHeight + 8 : 32
            color: StudioTokens.panel

            GridLayout {
                id: toolRows
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                columns: toolbar.wrapped ? 1 : 3
                columnSpacing: 10
                rowSpacing: 4

                RowLayout {
                    id: viewTools
                    spacing: 10

                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        objectName: "pianoRollTitle"
                        text: pane.live ? pane.controller.title : "PIANO ROLL"
                        font.pixelSize: 9
                        font.weight: Font.Black
                        font.letterSpacing: 1
                        color: StudioTokens.dim
                        maximumLineCount: 1
                        Layout.minimumWidth: implicitWidth
                    }

                    Item {
                        Layout.preferredWidth: 74
                        Layout.preferredHeight: toolPicker.implicitHeight
                        StudioSegmented {
                            id: toolPicker
                            objectName: "pianoRollTool"
                            width: 74
                            options: [{name: "select", label: "\u2196"}, {name: "draw", label: "\u270E"}]
                            selection: pane.live && pane.controller.tool === 1 ? "draw" : "select"
                            onActivated: (name) => {
                                if (pane.live) pane.controller.tool = (name === "draw" ? 1 : 0)
                            }
                        }
                        StudioHelpTip { helpId: "pianoRoll.tool" }
                    }

                    ComboBox {
                        objectName: "pianoRollGrid"
                        Layout.preferredWidth: 116
                        Layout.preferredHeight: 24
                        model: pane.live ? pane.controller.gridLabels : []
                        currentIndex: pane.live ? pane.controller.grid : 0
                        displayText: "Grid: " + currentText
                        font.pixelSize: 10
                        indicator: StudioIcon {
                            x: parent.width - width - 6
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "chevron.down"
                            size: 9
                            color: StudioTokens.dim
                        }
                        Accessible.name: "Grid"
                        onActivated: (index) => {
                            if (pane.live) pane.controller.grid = index
                        }
                        StudioHelpTip { helpId: "pianoRoll.grid" }
                    }

                    ToolSeparator { Layout.preferredHeight: 16; padding: 0 }

                    ToolFace {
                        objectName: "pianoRollZoomOut"
                        symbol: "minus.magnifyingglass"; helpId: "pianoRoll.zoomOut"; label: "Zoom out"
                        onClicked: if (pane.live) pane.controller.pxPerTick =
                            pane.clamp(pane.controller.pxPerTick / 1.4, pane.minPxPerTick, pane.maxPxPerTick)
                    }
                    ToolFace {
                        objectName: "pianoRollZoomIn"
                        symbol: "plus.magnifyingglass"; helpId: "pianoRoll.zoomIn"; label: "Zoom in"
                        onClicked: if (pane.live) pane.controller.pxPerTick =
                            pane.clamp(pane.controller.pxPerTick * 1.4, pane.minPxPerTick, pane.maxPxPerTick)
                    }
                    ToolFace {
                        objectName: "pianoRollShorterRows"
                        symbol: "arrow.down.and.up"; helpId: "pianoRoll.shorterRows"; label: "Shorter rows"
                        onClicked: if (pane.live) pane.controller.rowHeight =
                            pane.clamp(pane.controller.rowHeight / 1.3, 6, 40)
                    }
                    ToolFace {
                        objectName: "pianoRollTallerRows"
                        symbol: "arrow.up.and.down"; helpId: "pianoRoll.tallerRows"; label: "Taller rows"
                        onClicked: if (pane.live) pane.controller.rowHeight =
                            pane.clamp(pane.controller.rowHeight * 1.3, 6, 40)
                    }
                }

                // Between the two groups on one row; a wrapped second row starts bare.
                ToolSeparator {
                    id: editSeparator
                    Layout.preferredHeight: 16
                    padding: 0
                    visible: !toolbar.wrapped
                }

                RowLayout {
                    id: editTools
                    Layout.fillWidth: true
                    spacing: 10

                    ToolFace {
                        objectName: "pianoRollUndo"
                        symbol: "arrow.uturn.backward"; helpId: "pianoRoll.undo"; label: "Undo note edit"
                        enabled: pane.live && pane.controller.hasSession && pane.controller.undoDepth >= 1
                        onClicked: pane.controller.undo()
                    }
                    ToolFace {
                        objectName: "pianoRollRedo"
                        symbol: "arrow.uturn.forward"; helpId: "pianoRoll.redo"; label: "Redo note edit"
                        enabled: pane.live && pane.controller.hasSession && pane.controller.redoDepth >= 1
                        onClicked: pane.controller.redo()
                    }
                    ToolFace {
                        objectName: "pianoRollDuplicate"
                        symbol: "square.on.square"; helpId: "pianoRoll.duplicate"; label: "Duplicate selection"
                        enabled: pane.live && pane.controller.selectionCount > 0
                        onClicked: pane.controller.duplicateSelection()
                    }
                    ToolFace {
                        objectName: "pianoRollDelete"
                        symbol: "trash"; helpId: "pianoRoll.delete"; label: "Delete selection"
                        enabled: pane.live && pane.controller.selectionCount > 0
                        onClicked: pane.controller.deleteSelection()
                    }
                    ToolFace {
                        id: quantizeButton
                        objectName: "pianoRollQuantize"
                        symbol: "align.horizontal.left"; helpId: "pianoRoll.quantize"; label: "Quantize"
                        implicitWidth: 26
                        onClicked: quantizeMenu.open()

                        Menu {
                            id: quantizeMenu
                            objectName: "pianoRollQuantizeMenu"
                            y: quantizeButton.height

                            MenuItem {
                                objectName: "quantizeSelection"
                                text: "Quantize Selection"
                                enabled: pane.live && pane.controller.canQuantizeSelection
                                onTriggered: pane.controller.quantizeSelection()
                            }
                            MenuItem {
                                objectName: "quantizeAll"
                                text: "Quantize All Notes in Clip"
                                enabled: pane.live && pane.controller.canQuantizeClip
                                onTriggered: pane.controller.quantizeAllNotesInClip()
                            }
                            MenuSeparator {}
                            Menu {
                                id: amountMenu
                                objectName: "quantizeAmount"
                                title: "Amount"
                                AmountItem { amount: 25 }
                                AmountItem { amount: 50 }
                                AmountItem { amount: 65 }
                                AmountItem { amount: 80 }
                                AmountItem { amount: 100 }
                            }
                            MenuItem {
                                objectName: "quantizeEnds"
                                text: "Quantize note ends too"
                                checkable: true
                                checked: pane.live && pane.controller.quantizeEnds
                                onTriggered: if (pane.live) pane.controller.quantizeEnds = checked
                            }
                            MenuSeparator {}
                            MenuItem {
                                objectName: "quantizeInfo"
                                text: pane.live ? pane.controller.quantizeInfo
                                                : "Set a Grid other than Off to quantize"
                                enabled: false
                            }
                        }
                    }

                    Item { Layout.fillWidth: true }

                    CheckBox {
                        id: laneBox
                        objectName: "pianoRollVelocityLane"
                        text: "Velocity"
                        font.pixelSize: 10
                        checked: pane.live && pane.controller.velocityLaneShown
                        onToggled: if (pane.live) pane.controller.velocityLaneShown = checked
                        StudioHelpTip { helpId: "pianoRoll.velocityLane" }
                        indicator: Rectangle {
                            implicitWidth: 12
                            implicitHeight: 12
                            x: 0
                            anchors.verticalCenter: parent.verticalCenter
                            radius: 3
                            color: laneBox.checked ? StudioTokens.purple : "transparent"
                            border.width: 1
                            border.color: StudioTokens.dim
                            Text {
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                anchors.centerIn: parent
                                visible: laneBox.checked
                                text: "\u2713"
                                font.pixelSize: 9
                                color: "white"
                            }
                        }
                        contentItem: Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            leftPadding: laneBox.indicator.width + 4
                            text: laneBox.text
                            font: laneBox.font
                            color: StudioTokens.dim
                            verticalAlignment: Text.AlignVCenter
                        }
                    }

                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        objectName: "pianoRollCount"
                        text: pane.live ? pane.controller.selectionSummary : "0 notes"
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: StudioTokens.faint
                        maximumLineCount: 1
                        Layout.minimumWidth: implicitWidth
                        StudioHelpTip { helpId: "pianoRoll.selectionCount" }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: StudioTokens.stroke
        }

        StudioPianoRollView {
            id: grid
            objectName: "pianoRollGridView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            controller: pane.live ? pane.controller : null
            frameStats: pane.frameStats ? pane.frameStats : null
            focus: true
            Accessible.role: Accessible.Canvas
            Accessible.name: "Piano roll"
            Accessible.description: "Note editor. Draw, move and resize notes. "
                                    + (pane.live ? pane.controller.selectionCount : 0) + " selected."

            PinchHandler {
                target: null
                onActiveScaleChanged: grid.magnify(activeScale, centroid.pressPosition.x)
                onActiveChanged: if (!active) grid.magnifyEnded()
            }
        }
    }

    // The pane's top edge.
    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: StudioTokens.stroke
    }
}

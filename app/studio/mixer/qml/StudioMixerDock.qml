pragma ComponentBehavior: Bound

import QtQuick
import Velkor.Theme
import Velkor.Studio.Mixer
import Velkor.Studio.Palette

// The mixer band: a header with the fold toggle, the master summary while
// folded, undo and redo; below it, while unfolded, the row of channel strips
// and the master strip, moved sideways in whole-strip steps.
Column {
    id: dock
    property alias model: dockRules.model
    required property real stripsHeight
    readonly property alias presenter: dockRules
    readonly property bool collapsed: dockRules.collapsed

    spacing: 0

    StudioMixerDockPresenter { id: dockRules }

    // The studio window's only bindings of undo and redo.
    Shortcut {
        sequence: "Ctrl+Z"
        context: Qt.WindowShortcut
        enabled: dock.visible
        onActivated: dockRules.undo()
    }
    Shortcut {
        sequence: "Ctrl+Shift+Z"
        context: Qt.WindowShortcut
        enabled: dock.visible
        onActivated: dockRules.redo()
    }

    Rectangle {
        width: dock.width
        height: 1
        color: StudioTokens.stroke
    }
    Rectangle {
        id: header
        objectName: "mixerHeader"
        width: dock.width
        height: 30
        color: StudioTokens.panel

        Row {
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Item {
                id: toggle
                objectName: "mixerToggle"
                anchors.verticalCenter: parent.verticalCenter
                width: toggleRow.implicitWidth
                height: 18
                Row {
                    id: toggleRow
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 5
                    StudioMixerSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10
                        height: 10
                        name: dock.collapsed ? "chevron.up" : "chevron.down"
                        color: StudioTokens.dim
                        size: 8
                        weight: 1.8
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: dock.collapsed ? "MIXER \u00B7 VOLUME" : "MIXER"
                        font.pixelSize: 9
                        font.weight: Font.Bold
                        font.letterSpacing: 1
                        color: StudioTokens.dim
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: dockRules.toggleCollapsed()
                }
                StudioHelpTip {
                    helpId: dock.collapsed ? "mixer.expand" : "mixer.collapse"
                }
                Accessible.role: Accessible.Button
                Accessible.name: dock.collapsed ? "Show mixer" : "Hide mixer"
                Accessible.onPressAction: dockRules.toggleCollapsed()
            }
            Item {
                objectName: "masterSummary"
                visible: dock.collapsed
                anchors.verticalCenter: parent.verticalCenter
                width: summaryRow.implicitWidth
                height: summaryRow.implicitHeight
              Row {
                id: summaryRow
                spacing: 6
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 7
                    height: 7
                    radius: 2
                    color: StudioTokens.purple
                }
                Text {
                    objectName: "masterSummaryText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: dockRules.collapsedVolumeReadout
                    font.family: StudioMixerText.fixedFamily
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    color: StudioTokens.dim
                }
              }
                StudioHelpTip {
                    helpId: "mixer.masterMini"
                    describesParent: false
                }
                Accessible.role: Accessible.StaticText
                Accessible.name: "Master volume"
                Accessible.description: dockRules.collapsedVolumeReadout
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Repeater {
                model: [{ name: "undo", symbol: "arrow.uturn.backward", spoken: "Undo" },
                        { name: "redo", symbol: "arrow.uturn.forward", spoken: "Redo" }]
                delegate: Item {
                    id: button
                    required property var modelData
                    objectName: "mixer." + modelData.name
                    width: 20
                    height: 18
                    StudioMixerSymbol {
                        anchors.fill: parent
                        name: button.modelData.symbol
                        color: StudioTokens.dim
                        size: 10
                        weight: 1.6
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: button.modelData.name === "undo" ? dockRules.undo() : dockRules.redo()
                    }
                    StudioHelpTip {
                        helpId: "mixer." + button.modelData.name
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: button.modelData.spoken
                    Accessible.onPressAction: button.modelData.name === "undo" ? dockRules.undo()
                                                                              : dockRules.redo()
                }
            }
        }
    }
    Item {
        id: area
        objectName: "mixerStrips"
        width: dock.width
        height: dock.collapsed ? 0 : dock.stripsHeight
        visible: height > 0
        clip: true
        Behavior on height {
            NumberAnimation { duration: 150; easing.type: Easing.OutQuad }
        }
        Rectangle {
            anchors.fill: parent
            color: StudioTokens.panel
        }
        // Folded, the row holds no strips at all.
        Row {
            width: area.width
            height: dock.stripsHeight
            StudioNudgeButton {
                anchors.verticalCenter: parent.verticalCenter
                direction: -1
                can: dockRules.canScrollLeft
                onNudged: dockRules.nudge(-1)
            }
            Item {
                id: viewport
                objectName: "mixerViewport"
                width: area.width - 40
                height: dock.stripsHeight
                clip: true
                onWidthChanged: if (area.visible) dockRules.viewportWidth = width
                Row {
                    id: stripRow
                    objectName: "stripRow"
                    x: -dockRules.shownOffset
                    leftPadding: 14
                    rightPadding: 14
                    topPadding: 10
                    bottomPadding: 10
                    spacing: 10
                    onImplicitWidthChanged: if (area.visible) dockRules.stripsWidth = implicitWidth
                    Repeater {
                        model: area.visible ? dockRules.strips : null
                        delegate: StudioMixerStrip { dock: dockRules }
                    }
                    Repeater {
                        model: area.visible ? 1 : 0
                        delegate: StudioMasterStrip { dock: dockRules }
                    }
                }
            }
            StudioNudgeButton {
                anchors.verticalCenter: parent.verticalCenter
                direction: 1
                can: dockRules.canScrollRight
                onNudged: dockRules.nudge(1)
            }
        }
        // Measured afresh each time the strips are shown.
        onVisibleChanged: if (visible) {
            dockRules.viewportWidth = viewport.width
            dockRules.stripsWidth = stripRow.implicitWidth
        }
        Component.onCompleted: if (visible) {
            dockRules.viewportWidth = viewport.width
            dockRules.stripsWidth = stripRow.implicitWidth
        }
    }
    Accessible.role: Accessible.Pane
    Accessible.name: "Mixer"
}

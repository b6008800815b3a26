pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Studio.Routing.View
import Velkor.Studio.Routing
import Velkor.Studio.Palette
import Velkor.Studio.Mixer

// The routing and effects panel: the hosts on the left, the focused host's
// header, chain, effect editor and sends on the right, the graph warning and
// the latest refusal above. It shows what the window's routing controller
// holds and edits only through it.
Rectangle {
    id: pane

    property StudioRoutingController controller: null
    readonly property StudioRoutingPanePresenter presenter: presenterObject
    // Counts the controller's refusals; knobs drop a pending value on each.
    property int refusals: 0

    color: StudioTokens.panel
    clip: true

    Accessible.role: Accessible.Pane
    Accessible.name: "Routing and effects"

    StudioRoutingPanePresenter {
        id: presenterObject
        controller: pane.controller
    }
    Connections {
        target: pane.controller
        function onLastRefusalChanged() {
            if (pane.controller.lastRefusal.length > 0) pane.refusals += 1
        }
    }

    Rectangle {
        width: parent.width
        height: 1
        color: StudioTokens.stroke
    }

    // ---- header ----
    Item {
        id: header
        x: 12
        y: 1
        width: parent.width - 24
        height: 30

        Row {
            id: headerLeft
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                anchors.verticalCenter: parent.verticalCenter
                text: "ROUTING & FX"
                font.pixelSize: 9
                font.weight: Font.Bold
                font.letterSpacing: 1
                color: StudioTokens.dim
            }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                objectName: "routingWarning"
                anchors.verticalCenter: parent.verticalCenter
                visible: pane.presenter.headerWarning
                text: "This engine build does not publish its routing graph, so nothing below is read back from the project."
                font.pixelSize: 9
                font.weight: Font.DemiBold
                color: StudioTokens.bad
            }
        }
        Text {
            id: refusal
            objectName: "routingRefusal"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: text.length > 0
            width: Math.max(0, Math.min(implicitWidth, header.width - headerLeft.width - 18))
            text: pane.presenter.refusal
            font.pixelSize: 9
            font.weight: Font.DemiBold
            color: StudioTokens.bad
            elide: Text.ElideMiddle
            HoverHandler { id: refusalHover }
            ToolTip.visible: refusalHover.hovered
            ToolTip.text: text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    // ---- columns ----
    Item {
        id: columns
        y: 31
        width: parent.width
        height: Math.max(0, pane.height - 31)

        // Host column.
        Item {
            id: hostColumn
            width: 176
            height: parent.height

            Flickable {
                id: hostScroll
                objectName: "hostScroll"
                width: parent.width
                height: Math.max(0, parent.height - 1 - addBar.height)
                clip: true
                contentWidth: width
                contentHeight: hostList.height
                boundsBehavior: Flickable.StopAtBounds

                Column {
                    id: hostList
                    width: hostScroll.width
                    topPadding: 6
                    bottomPadding: 6
                    spacing: 2

                    Repeater {
                        model: pane.presenter.hosts
                        delegate: Item {
                            id: hostRow
                            required property string ref
                            required property string name
                            required property color tint
                            required property bool focused
                            required property bool meterShown
                            required property real peakDB
                            required property real rmsDB
                            required property int fxCount
                            required property string accessibleLabel
                            objectName: "host." + ref
                            width: hostList.width
                            height: 23

                            Rectangle {
                                x: 6
                                width: parent.width - 12
                                height: parent.height
                                radius: 5
                                color: hostRow.focused ? StudioTokens.panelHi : "transparent"

                                Rectangle {
                                    id: swatch
                                    x: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 6
                                    height: 6
                                    radius: 2
                                    color: hostRow.tint
                                }
                                Text {
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                    anchors.left: swatch.right
                                    anchors.leftMargin: 6
                                    anchors.right: trailing.left
                                    anchors.rightMargin: 6
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: hostRow.name
                                    font.pixelSize: 10
                                    font.weight: hostRow.focused ? Font.Black : Font.DemiBold
                                    color: hostRow.focused ? StudioTokens.text : StudioTokens.dim
                                    elide: Text.ElideRight
                                }
                                Row {
                                    id: trailing
                                    anchors.right: parent.right
                                    anchors.rightMargin: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 6
                                    StudioNodeMeterBar {
                                        objectName: "hostMeter"
                                        visible: hostRow.meterShown
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 36
                                        height: 5
                                        peakDB: hostRow.peakDB
                                        rmsDB: hostRow.rmsDB
                                        label: hostRow.name
                                        StudioHelpTip { helpId: "routing.busMeter" }
                                        Accessible.role: Accessible.ProgressBar
                                        Accessible.name: accessibleName
                                        Accessible.description: accessibleValue
                                    }
                                    Text {
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                        objectName: "hostCount"
                                        visible: hostRow.fxCount > 0
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: hostRow.fxCount
                                        font.pixelSize: 8
                                        font.weight: Font.Bold
                                        color: StudioTokens.faint
                                    }
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: pane.presenter.clickHost(hostRow.ref)
                            }
                            StudioHelpTip { helpId: "routing.host" }
                            Accessible.role: Accessible.Button
                            Accessible.name: hostRow.accessibleLabel
                            Accessible.onPressAction: pane.presenter.clickHost(hostRow.ref)
                        }
                    }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        objectName: "tracksNote"
                        visible: pane.presenter.tracksNote
                        x: 8
                        width: hostList.width - 16
                        topPadding: 4
                        text: "Tracks are not addressable on this engine, so only master and buses can carry a chain."
                        font.pixelSize: 9
                        color: StudioTokens.warn
                        wrapMode: Text.WordWrap
                    }
                }
            }
            Rectangle {
                y: hostScroll.height
                width: parent.width
                height: 1
                color: StudioTokens.stroke
            }
            Row {
                id: addBar
                x: 8
                y: hostScroll.height + 1
                height: 32
                spacing: 6
                Repeater {
                    model: [{ kind: "bus", label: "Bus" }, { kind: "group", label: "Group" }]
                    delegate: StudioRoutingButton {
                        required property var modelData
                        objectName: "add." + modelData.kind
                        anchors.verticalCenter: parent.verticalCenter
                        height: 20
                        inset: 7
                        text: "+ " + modelData.label.toUpperCase()
                        fontSize: 9
                        textColor: StudioTokens.dim
                        fill: StudioTokens.panelHi
                        outline: StudioTokens.stroke
                        helpId: modelData.kind === "bus" ? "routing.addBus" : "routing.addGroup"
                        accessibleName: "Add " + modelData.label
                        onClicked: pane.presenter.addNode(modelData.kind)
                    }
                }
            }
        }

        Rectangle {
            x: hostColumn.width
            width: 1
            height: parent.height
            color: StudioTokens.stroke
        }

        // Detail column.
        Item {
            id: detail
            x: hostColumn.width + 1
            width: Math.max(0, parent.width - x)
            height: parent.height

            Item {
                id: focusHeader
                x: 12
                width: parent.width - 24
                height: 26
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        id: focusName
                        objectName: "focusName"
                        anchors.verticalCenter: parent.verticalCenter
                        text: pane.presenter.focusName
                        font.pixelSize: 12
                        font.weight: Font.Black
                        color: StudioTokens.text
                    }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        objectName: "focusSummary"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, Math.min(implicitWidth, focusHeader.width - focusName.width - 8
                                                    - (removeButton.visible ? removeButton.width + 16 : 0)))
                        text: pane.presenter.focusSummary
                        font.pixelSize: 9
                        color: StudioTokens.dim
                        elide: Text.ElideRight
                    }
                }
                StudioRoutingButton {
                    id: removeButton
                    objectName: "removeNode"
                    visible: pane.presenter.focusIsBus
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "REMOVE"
                    textColor: StudioTokens.bad
                    outline: Qt.rgba(StudioTokens.bad.r, StudioTokens.bad.g, StudioTokens.bad.b, 0.5)
                    helpId: "routing.remove"
                    accessibleName: pane.presenter.removeAccessibleLabel
                    onClicked: pane.presenter.removeFocused()
                }
            }
            Rectangle {
                y: 26
                width: parent.width
                height: 1
                color: StudioTokens.strokeSoft
            }
            StudioFxChainStrip {
                id: chainStrip
                objectName: "chainStrip"
                y: 27
                width: parent.width
                height: 62
                controller: pane.controller
            }
            Rectangle {
                y: 89
                width: parent.width
                height: 1
                color: StudioTokens.strokeSoft
            }
            Flickable {
                id: detailScroll
                objectName: "detailScroll"
                y: 90
                width: parent.width
                height: Math.max(0, parent.height - 90)
                clip: true
                contentWidth: width
                contentHeight: detailStack.height + 16
                boundsBehavior: Flickable.StopAtBounds

                Column {
                    id: detailStack
                    x: 12
                    y: 8
                    width: detailScroll.width - 24
                    spacing: 10

                    Row {
                        objectName: "busFaderRow"
                        visible: pane.presenter.focusIsBus
                        width: parent.width
                        spacing: 10
                        Accessible.role: Accessible.Grouping
                        Accessible.name: pane.presenter.faderAccessibleLabel
                        StudioKnob {
                            id: faderKnob
                            objectName: "busFader"
                            value: pane.presenter.faderGain
                            lower: -60
                            upper: 12
                            resetValue: 0
                            label: "FADER"
                            unit: "decibels"
                            accent: StudioTokens.purple
                            format: (v) => pane.presenter.faderText(v)
                            helpId: "routing.busFader"
                            refusals: pane.refusals
                            // Room for "-24.0 dB" in the typed box.
                            Component.onCompleted: presenter.field.fieldWidth = 48
                            onCommitted: (v) => pane.presenter.commitFaderGain(v)
                        }
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            width: Math.max(0, parent.width - faderKnob.width - 10)
                            topPadding: 4
                            text: "The bus fader \u2014 journaled and undoable. A gain automation lane on this bus, when one exists, takes precedence while it plays."
                            font.pixelSize: 8
                            color: StudioTokens.faint
                            wrapMode: Text.WordWrap
                        }
                    }

                    StudioFxEditor {
                        objectName: "fxEditor"
                        visible: pane.presenter.editor.shown
                        width: parent.width
                        presenter: pane.presenter.editor
                        refusals: pane.refusals
                    }
                    Text {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        objectName: "selectPrompt"
                        visible: pane.presenter.selectPrompt
                        text: "Select an effect in the chain."
                        font.pixelSize: 9
                        color: StudioTokens.faint
                    }
                    Column {
                        objectName: "emptyChain"
                        visible: pane.presenter.emptyChain
                        width: parent.width
                        spacing: 4
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            objectName: "emptyPrompt"
                            width: parent.width
                            text: pane.presenter.emptyPrompt
                            font.pixelSize: 9
                            font.weight: Font.DemiBold
                            color: StudioTokens.dim
                            wrapMode: Text.WordWrap
                        }
                        Text {
                            width: parent.width
                            text: pane.presenter.catalogText
                            font.pixelSize: 9
                            font.weight: Font.DemiBold
                            color: StudioTokens.text
                            wrapMode: Text.WordWrap
                            maximumLineCount: 2
                            StudioHelpTip { helpId: "routing.fxCatalog" }
                            Accessible.role: Accessible.StaticText
                            Accessible.name: "Available effects"
                            Accessible.description: text
                        }
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            text: "Use + Effect on the chain above to add one."
                            font.pixelSize: 9
                            color: StudioTokens.faint
                        }
                    }

                    Column {
                        objectName: "outputs"
                        width: parent.width
                        spacing: 6
                        Item {
                            width: parent.width
                            height: 18
                            Text {
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                anchors.verticalCenter: parent.verticalCenter
                                text: "SENDS & OUTPUTS"
                                font.pixelSize: 8
                                font.weight: Font.Black
                                font.letterSpacing: 0.8
                                color: StudioTokens.faint
                            }
                            StudioRoutingButton {
                                id: connectButton
                                objectName: "connectButton"
                                visible: !pane.presenter.focusIsMaster
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                inset: 0
                                text: "CONNECT TO\u2026"
                                textColor: StudioTokens.cyan
                                helpId: "routing.connect"
                                accessibleName: pane.presenter.connectAccessibleLabel
                                onClicked: connectMenu.popup(connectButton, 0, connectButton.height)

                                Menu {
                                    id: connectMenu
                                    objectName: "connectMenu"
                                    // Items made from the checks at the moment it opens.
                                    property var made: []
                                    onAboutToShow: {
                                        for (const old of made) {
                                            removeItem(old)  // which destroys it
                                        }
                                        const built = pane.presenter.connectMenu()
                                        const fresh = []
                                        for (let i = 0; i < built.items.length; ++i) {
                                            const entry = built.items[i]
                                            const item = connectItem.createObject(connectButton, {
                                                text: entry.text, enabled: entry.enabled,
                                                target: entry.target })
                                            insertItem(i, item)
                                            fresh.push(item)
                                        }
                                        made = fresh
                                        connectMaster.enabled = built.masterEnabled
                                    }
                                    MenuSeparator {}
                                    MenuItem {
                                        id: connectMaster
                                        text: "Master"
                                        onTriggered: pane.presenter.connectTo("master")
                                    }
                                }
                                Component {
                                    id: connectItem
                                    MenuItem {
                                        property string target
                                        onTriggered: pane.presenter.connectTo(target)
                                    }
                                }
                            }
                        }
                        Repeater {
                            model: pane.presenter.sends
                            delegate: StudioSendRow {
                                objectName: "send." + edgeID
                                width: parent.width
                                presenter: pane.presenter
                                refusals: pane.refusals
                            }
                        }
                        Text {
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            objectName: "outputsEmpty"
                            visible: pane.presenter.sends.count === 0
                            text: pane.presenter.outputsEmptyText
                            font.pixelSize: 9
                            color: StudioTokens.faint
                        }
                    }
                }
            }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQml.Models
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Chat.View
import Velkor.Studio.Copilot

// The assistant dock at the studio's trailing edge: header, setup hint,
// transcript or action log, status line or diagnosis card, remote-agent
// notice, pickers and input row while open; a 30-point strip while closed.
// Every value comes from the dock controller; this file only lays out.
Item {
    id: dock
    required property var studio
    required property real panelWidth
    required property bool open
    signal setOpen(bool open)

    // The studio's (its root presenter makes it over the studio's engine);
    // tests give one of their own.
    property StudioCopilotDockController controller: dock.studio && dock.studio.copilot ? dock.studio.copilot : idle
    readonly property var face: controller.face

    implicitWidth: open ? panelWidth : 30
    clip: true

    // Stands in while there is no studio: nothing is ready, nothing acts.
    StudioCopilotDockController { id: idle }
    Component.onCompleted: controller.appear()
    Component.onDestruction: controller.disappear()

    // One shortcut for both states; it acts on the Studio tab only.
    Shortcut {
        objectName: "copilotShortcut"
        sequence: "Ctrl+Alt+C"
        context: Qt.WindowShortcut
        onActivated: if (dock.controller.onStudioTab()) dock.setOpen(!dock.open)
    }

    Rectangle {
        anchors.fill: parent
        color: StudioTokens.panel
    }
    Rectangle {
        width: 1
        height: parent.height
        color: StudioTokens.stroke
    }

    // ---- collapsed ----
    AbstractButton {
        objectName: "collapsedStrip"
        visible: !dock.open
        width: 30
        height: dock.height
        onClicked: dock.setOpen(true)
        HoverHandler { id: stripHover }
        ToolTip.visible: stripHover.hovered
        ToolTip.text: "Open Vantorel (" + VantorelShortcut.text + ")"
        contentItem: Column {
            topPadding: 10
            spacing: 8
            VantorelAvatarView { size: 22; anchors.horizontalCenter: parent.horizontalCenter }
            Item {
                width: 30
                height: 70
                Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    anchors.centerIn: parent
                    rotation: 90
                    text: "VANTOREL"
                    font.pixelSize: 9
                    font.weight: Font.Black
                    font.letterSpacing: 1
                    color: StudioTokens.dim
                }
            }
        }
    }

    // ---- expanded ----
    ColumnLayout {
        id: panel
        objectName: "expandedPanel"
        visible: dock.open
        x: 11
        y: 10
        width: dock.width - 21
        height: dock.height - 20
        spacing: 8

        // Header
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Rectangle {
                visible: dock.face.isTarvix === true
                implicitWidth: 24; implicitHeight: 24
                radius: 6
                color: StudioTokens.panelHi
                StudioIcon { anchors.centerIn: parent; symbol: "cloud"; size: 12; width: 12; height: 12; color: StudioTokens.cyan }
            }
            AgentAvatarView {
                objectName: "agentAvatar"
                visible: dock.face.isTarvix !== true
                agent: dock.controller.activeAgent
                size: 24
            }
            Column {
                Layout.fillWidth: true
                Layout.preferredWidth: 10
                Text { Accessible.role: Accessible.StaticText; Accessible.name: text; objectName: "agentName"; width: parent.width; text: dock.face.headerName ?? ""; elide: Text.ElideRight; maximumLineCount: 1; font.pixelSize: 11; font.weight: Font.Black; color: StudioTokens.text }
                Text { Accessible.role: Accessible.StaticText; Accessible.name: text; objectName: "agentRole"; text: dock.face.role ?? ""; font.pixelSize: 8; font.weight: Font.DemiBold; color: StudioTokens.dim }
            }
            Rectangle {
                objectName: "statusDot"
                implicitWidth: 5; implicitHeight: 5; radius: 2.5
                color: StudioTokens[dock.face.statusDot ?? "warn"]
            }
            AbstractButton {
                id: actionsButton
                objectName: "actionsToggle"
                implicitHeight: 16
                leftPadding: 7; rightPadding: 7
                onClicked: dock.controller.showActions = !dock.controller.showActions
                HoverHandler { id: actionsHover }
                ToolTip.visible: actionsHover.hovered
                ToolTip.text: "Session action log: every command Vantorel ran"
                Accessible.name: dock.face.actionsLabel ?? "ACTIONS"
                Accessible.description: ToolTip.text
                background: Rectangle {
                    radius: height / 2
                    color: dock.controller.showActions ? Qt.rgba(StudioTokens.cyan.r, StudioTokens.cyan.g, StudioTokens.cyan.b, 0.22) : StudioTokens.panelHi
                }
                contentItem: Text {
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    text: dock.face.actionsLabel ?? "ACTIONS"
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 8; font.weight: Font.Black
                    color: dock.controller.showActions ? StudioTokens.cyan : StudioTokens.dim
                }
            }
            Repeater {
                model: [
                    { name: "settingsButton", symbol: "gearshape", help: "Vantorel settings", act: "settings" },
                    { name: "clearButton", symbol: "trash", help: "Clear chat (the action log stays)", act: "clear" },
                    { name: "closeButton", symbol: "xmark", help: "Close Vantorel (" + VantorelShortcut.text + ")", act: "close" }
                ]
                delegate: AbstractButton {
                    id: iconButton
                    required property var modelData
                    objectName: modelData.name
                    implicitWidth: 18; implicitHeight: 18
                    enabled: modelData.act !== "clear" || dock.face.running !== true
                    opacity: enabled ? 1 : 0.4
                    HoverHandler { id: iconHover }
                    ToolTip.visible: iconHover.hovered
                    ToolTip.text: modelData.help
                    Accessible.name: modelData.help
                    onClicked: {
                        if (modelData.act === "settings") dock.controller.showSettings = true
                        else if (modelData.act === "clear") dock.controller.clear()
                        else dock.setOpen(false)
                    }
                    contentItem: Item {
                        StudioIcon { anchors.centerIn: parent; symbol: iconButton.modelData.symbol; size: 9; width: 9; height: 9; color: StudioTokens.dim }
                    }
                }
            }
        }

        // Setup hint
        Rectangle {
            objectName: "setupHint"
            visible: !!dock.face.hint
            Layout.fillWidth: true
            implicitHeight: hintColumn.implicitHeight + 16
            radius: 8
            color: StudioTokens.panelHi
            Column {
                id: hintColumn
                x: 8; y: 8
                width: parent.width - 16
                spacing: 6
                Row {
                    spacing: 5
                    StudioIcon { symbol: dock.face.hint ? dock.face.hint.icon : "info.circle"; size: 11; width: 11; height: 11; color: StudioTokens[dock.face.hint ? dock.face.hint.color : "dim"]; anchors.verticalCenter: parent.verticalCenter }
                    Text { Accessible.role: Accessible.StaticText; Accessible.name: text; objectName: "hintTitle"; text: dock.face.hint ? dock.face.hint.title : ""; font.pixelSize: 11; font.weight: Font.DemiBold; color: StudioTokens[dock.face.hint ? dock.face.hint.color : "dim"] }
                }
                Text { Accessible.role: Accessible.StaticText; Accessible.name: text; width: parent.width; text: dock.face.hint ? dock.face.hint.body : ""; wrapMode: Text.Wrap; font.pixelSize: 10; color: StudioTokens.dim }
                AbstractButton {
                    objectName: "openSettingsButton"
                    visible: !!dock.face.hint && dock.face.hint.openSettings
                    onClicked: dock.controller.showSettings = true
                    Accessible.name: "Open settings"
                    contentItem: Text { text: "Open settings"; font.pixelSize: 10; font.weight: Font.DemiBold; color: StudioTokens.cyan }
                }
            }
        }

        // List area: the transcript or the action log
        ListView {
            id: transcript
            objectName: "transcript"
            visible: !dock.controller.showActions
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 6
            topMargin: 2
            bottomMargin: 2
            model: dock.controller.transcript
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            delegate: EntryDelegate { showTime: false; width: transcript.width - 12 }
            // A new or removed entry brings the bottom anchor into view; an
            // entry that changes in place does not move the list.
            property real scrollTarget: 0
            NumberAnimation on contentY { id: scrollAnimation; running: false; duration: 100; easing.type: Easing.OutQuad }
            onCountChanged: scrollLater.restart()
            // After the new row is laid out, so the content height is known.
            Timer {
                id: scrollLater
                interval: 0
                onTriggered: transcript.scrollToEnd()
            }
            // A list at its end stays there when it is made shorter or taller
            // (the dock's own layout settling after the rows were placed, a
            // window resized).
            property real heightBefore: 0
            onHeightChanged: {
                const wasAtEnd = Math.abs(contentY - (originY + contentHeight + bottomMargin - heightBefore)) < 1
                heightBefore = height
                if (wasAtEnd && count > 0 && !scrollAnimation.running) contentY = endY()
            }
            function endY() {
                return Math.max(originY - topMargin, originY + contentHeight + bottomMargin - height)
            }
            // A row or two glides into view. Many rows at once (a long
            // conversation reopened) are placed instead: the content height is
            // then an estimate from rows not yet laid out, and aiming by it can
            // land far past the last row, so the list is put on its last row
            // until it stays put; with that row laid out the end is exact, and
            // the bottom margin is added as the glide would.
            function scrollToEnd() {
                scrollAnimation.stop()
                forceLayout()
                if (Math.abs(endY() - contentY) <= height) {
                    scrollAnimation.to = endY()
                    scrollAnimation.start()
                    return
                }
                for (let i = 0; i < 8; ++i) {
                    const before = contentY
                    positionViewAtEnd()
                    forceLayout()
                    if (Math.abs(contentY - before) < 0.5) break
                }
                contentY = endY()
            }
        }
        ListView {
            id: actionLogList
            objectName: "actionLog"
            visible: dock.controller.showActions
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 4
            topMargin: 2
            bottomMargin: 2
            model: dock.controller.actionLog
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
            delegate: EntryDelegate { showTime: true; width: actionLogList.width - 12 }
        }

        // The greeting and example prompts over the top of an empty transcript.
        Column {
            objectName: "emptyState"
            parent: transcript
            visible: transcript.count === 0 && transcript.visible
            width: transcript.width
            y: 8
            spacing: 8
            Text {
                objectName: "greeting"
                width: parent.width - 12
                text: dock.face.greeting ?? ""
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: StudioTokens.dim
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Repeater {
                model: dock.face.prompts ?? []
                delegate: AbstractButton {
                    id: promptButton
                    required property string modelData
                    objectName: "prompt:" + modelData
                    width: transcript.width - 12
                    onClicked: dock.controller.usePrompt(modelData)
                    // An example prompt, pressed to put it in the field.
                    Accessible.name: promptButton.modelData
                    contentItem: Text { text: "\u201C" + promptButton.modelData + "\u201D"; wrapMode: Text.Wrap; font.pixelSize: 10; color: StudioTokens.cyan }
                }
            }
        }
        // The transcript's bottom anchor: the marker every append scrolls to.
        Item {
            objectName: "vantorel-bottom"
            parent: transcript.contentItem
            y: transcript.contentHeight
            width: 1
            height: 1
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            objectName: "noActions"
            parent: actionLogList
            visible: actionLogList.count === 0 && actionLogList.visible
            y: 8
            text: "No actions yet this session."
            font.pixelSize: 10
            color: StudioTokens.dim
        }
        // Status line: the diagnosis card, else the status text
        VantorelDockDiagnostic {
            objectName: "diagnosticCard"
            Layout.fillWidth: true
            visible: !!dock.face.diagnostic
            diagnostic: dock.face.diagnostic ?? null
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            objectName: "statusText"
            visible: !dock.face.diagnostic && !!dock.face.statusText
            Layout.fillWidth: true
            text: dock.face.statusText ?? ""
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: 10
            color: StudioTokens.warn
        }
        Text {
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            objectName: "tarvixNotice"
            visible: dock.face.isTarvix === true
            Layout.fillWidth: true
            text: dock.face.notice ?? ""
            wrapMode: Text.Wrap
            font.pixelSize: 10
            color: StudioTokens.dim
        }

        // Footer: the agent and model pickers
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            DockPicker {
                objectName: "agentPicker"
                symbol: "person.crop.rectangle.stack"
                text: dock.face.agentPill ?? "Vantorel"
                help: "Choose which agent drives the session"
                items: dock.controller.agentItems
                onChosen: (value) => dock.controller.chooseAgent(value)
            }
            DockPicker {
                objectName: "modelPicker"
                visible: dock.face.showModelPicker === true
                symbol: "cpu"
                text: dock.face.modelPill ?? "Model"
                help: "Switch the LLM driving Vantorel (takes effect next turn)"
                items: dock.controller.modelItems
                onChosen: (value) => value === "refresh" ? dock.controller.refreshModels() : dock.controller.chooseModel(value)
            }
            Item { Layout.fillWidth: true }
        }

        // Input row
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            TextField {
                id: input
                objectName: "draftField"
                Layout.fillWidth: true
                placeholderText: "Tell Vantorel what to do"
                font.pixelSize: 12
                leftPadding: 8; rightPadding: 8; topPadding: 6; bottomPadding: 6
                enabled: dock.face.running !== true && dock.face.configured === true
                text: dock.controller.draft
                onTextEdited: dock.controller.draft = text
                onAccepted: dock.controller.send()
                color: StudioTokens.text
                placeholderTextColor: StudioTokens.dim
                background: Rectangle { radius: 8; color: StudioTokens.panelHi }
            }
            AbstractButton {
                objectName: "stopButton"
                visible: dock.face.running === true
                implicitWidth: 28; implicitHeight: 28
                onClicked: dock.controller.stop()
                HoverHandler { id: stopHover }
                ToolTip.visible: stopHover.hovered
                ToolTip.text: "Stop this turn"
                Accessible.name: "Stop this turn"
                background: Rectangle { radius: 8; color: Qt.rgba(StudioTokens.warn.r, StudioTokens.warn.g, StudioTokens.warn.b, 0.25) }
                contentItem: Item { StudioIcon { anchors.centerIn: parent; symbol: "stop.fill"; size: 11; width: 11; height: 11; color: StudioTokens.warn } }
            }
            AbstractButton {
                objectName: "sendButton"
                visible: dock.face.running !== true
                enabled: dock.face.canSend === true
                implicitWidth: 28; implicitHeight: 28
                onClicked: dock.controller.send()
                HoverHandler { id: sendHover }
                ToolTip.visible: sendHover.hovered
                ToolTip.text: "Send (Return)"
                Accessible.name: "Send"
                background: Rectangle { radius: 8; color: dock.face.canSend === true ? StudioTokens.purple : StudioTokens.panelHi }
                contentItem: Item { StudioIcon { anchors.centerIn: parent; symbol: "arrow.up"; size: 11; width: 11; height: 11; color: dock.face.canSend === true ? "white" : StudioTokens.dim } }
            }
        }
    }

    VantorelSettingsView {
        id: sheet
        objectName: "settingsSheet"
        parent: Overlay.overlay
        x: parent ? (parent.width - width) / 2 : 0
        y: 60
        visible: dock.controller.showSettings
        onClosed: dock.controller.showSettings = false
    }

    // One row of either list: a bubble or a tool row.
    component EntryDelegate: Item {
        id: entry
        required property string entryId
        required property bool isTool
        required property bool isUser
        required property string text
        required property string tool
        required property string tint
        required property string tierBadge
        required property string status
        required property var argsLine
        required property var resultLine
        required property string resultColor
        required property bool showsScope
        required property string undo
        required property var time
        property bool showTime: false
        // One entry of the conversation, read as a row of the transcript: the
        // message itself, or the tool that was called.
        Accessible.role: Accessible.ListItem
        Accessible.name: entry.isTool ? entry.tool : entry.text
        implicitHeight: isTool ? toolRow.implicitHeight : bubble.implicitHeight
        height: implicitHeight
        VantorelMessageBubble {
            id: bubble
            visible: !entry.isTool
            isUser: entry.isUser
            text: entry.text
            availableWidth: entry.width
        }
        VantorelToolRow {
            id: toolRow
            visible: entry.isTool
            width: entry.width
            entryId: entry.entryId
            tool: entry.tool
            tint: entry.tint === "" ? "dim" : entry.tint
            tierBadge: entry.tierBadge
            status: entry.status
            argsLine: entry.argsLine
            resultLine: entry.resultLine
            resultColor: entry.resultColor
            showsScope: entry.showsScope
            undo: entry.undo === "" ? "none" : entry.undo
            time: entry.showTime ? entry.time : undefined
            onRevealRequested: (id) => dock.controller.reveal(id)
            onUndoRequested: (id) => dock.controller.undo(id)
        }
    }

    // A footer menu behind a pill: icon, text cut at its end, chevrons.
    component DockPicker: AbstractButton {
        id: picker
        property string symbol
        property string help
        property var items: []
        signal chosen(string value)
        implicitHeight: 22
        implicitWidth: Math.min(150, contentItem.implicitWidth + 8)
        HoverHandler { id: pickerHover }
        ToolTip.visible: pickerHover.hovered && !menu.visible
        ToolTip.text: help
        onClicked: menu.popup(picker, 0, -menu.implicitHeight)
        background: Rectangle { radius: height / 2; color: StudioTokens.panelHi; border.width: 1; border.color: StudioTokens.stroke }
        contentItem: Row {
            leftPadding: 8
            spacing: 4
            StudioIcon { symbol: picker.symbol; size: 9; width: 9; height: 9; color: StudioTokens.dim; anchors.verticalCenter: parent.verticalCenter }
            Text {
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                objectName: "pillText"
                width: Math.min(implicitWidth, 150 - 16 - 9 - 7 - 8)
                text: picker.text
                elide: Text.ElideRight
                font.pixelSize: 10; font.weight: Font.DemiBold
                color: StudioTokens.dim
                anchors.verticalCenter: parent.verticalCenter
            }
            StudioIcon { symbol: "chevron.up.chevron.down"; size: 7; width: 7; height: 7; color: StudioTokens.dim; anchors.verticalCenter: parent.verticalCenter }
        }
        Menu {
            id: menu
            objectName: picker.objectName + "Menu"
            Instantiator {
                model: picker.items
                delegate: MenuItem {
                    required property var modelData
                    text: modelData.kind === "divider" ? "" : modelData.title
                    enabled: modelData.kind === "choice" || modelData.kind === "action"
                    height: modelData.kind === "divider" ? 9 : implicitHeight
                    font.pixelSize: modelData.kind === "heading" ? 10 : 12
                    onTriggered: picker.chosen(modelData.value)
                }
                onObjectAdded: (index, object) => menu.insertItem(index, object)
                onObjectRemoved: (index, object) => menu.removeItem(object)
            }
        }
    }
}

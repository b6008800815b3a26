pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Velkor.Theme
import Velkor.Chat.View

// The agents pane of the settings window: the header with Create Agent, one
// row per agent of the store, and the last registration's line under the
// list; the editor sheet and the delete confirmation over it. Its state lives
// in its own presenter, made afresh each time the pane is made.
Item {
    id: pane
    objectName: "agentSettingsView"

    required property AgentStore agentStore
    required property ConversationStore conversationStore
    // The application's LLMProviderSettings.
    required property QtObject settings

    readonly property AgentSettingsPresenter presenter: presenterObject
    // Shown in a window that is shown: each showing starts the pane's own
    // state afresh (a single window is kept when closed, and shown again).
    readonly property bool shown: visible && Window.window !== null && Window.window.visible
    onShownChanged: if (shown) presenter.resetViewState()

    // Placed by hand rather than by layouts: the pane's geometry is fixed,
    // and its layouts were a good part of what each opening made. Each part
    // stands where the layouts put it: the header 16 inside the pane, its
    // title and subtitle left of Create Agent and centred on its height, on
    // whole pixels and whole widths; the separator under it; the list 16
    // inside what is left, over the registration line when there is one.
    readonly property real headingHeight: title.height + 4 + subtitle.height
    readonly property real headerHeight: Math.max(headingHeight, create.height)
    readonly property real headingTop: 16 + Math.round((headerHeight - headingHeight) / 2)
    // The pane's parts are completed last to first: the list before the
    // header above it knows its height. Until the header does, the list
    // takes no room, so that it builds its rows once, for the room it has.
    readonly property bool headerLaidOut: title.height > 0 && subtitle.height > 0 && create.height > 0
    // The least room the parts take, as the layouts kept it: a pane smaller
    // than that lets them run past its right and bottom edges.
    readonly property real contentWidth: Math.max(width, 16 + title.width + 12 + create.width + 16)
    readonly property real contentHeight: Math.max(height,
        16 + headerHeight + 16 + 1 + 32 + (notice.visible ? notice.height + 16 : 0))
    Text {
        id: title
        x: 16
        y: pane.headingTop
        width: Math.ceil(implicitWidth)
        height: Math.ceil(implicitHeight)
        text: "Agents"
        Accessible.role: Accessible.Heading
        Accessible.name: text
        font.pixelSize: Theme.title2PixelSize
        font.weight: Font.DemiBold
        color: StudioTokens.text
    }
    Text {
        id: subtitle
        x: 16
        y: pane.headingTop + title.height + 4
        width: create.x - 12 - 16
        height: Math.ceil(implicitHeight)
        text: "Create and manage specialized chat assistants"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        elide: Text.ElideRight
        font.pixelSize: Theme.bodyPixelSize - 1
        color: Theme.secondaryText
    }
    Button {
        id: create
        objectName: "createAgentButton"
        x: pane.contentWidth - 16 - width
        y: 16 + Math.round((pane.headerHeight - height) / 2)
        width: Math.ceil(implicitWidth)
        height: Math.ceil(implicitHeight)
        text: "Create Agent"
        Accessible.name: text
        highlighted: true
        // The symbol and the label 6 apart, each centred on the height, on
        // whole pixels, as a row layout put them.
        contentItem: Row {
            spacing: 6
            StudioIcon {
                y: Math.round((parent.height - height) / 2)
                symbol: "plus"
                size: 12
                width: 12
                height: 12
                color: StudioTokens.text
            }
            Text {
                y: Math.round((parent.height - height) / 2)
                width: Math.ceil(implicitWidth)
                text: create.text
                font: create.font
                color: StudioTokens.text
            }
        }
        onClicked: pane.presenter.createAgent()
    }

    Rectangle {
        y: 16 + pane.headerHeight + 16
        width: pane.contentWidth
        height: 1
        color: StudioTokens.stroke
    }

    // An inset list: rounded, on the panel colour, inside the pane's margins.
    Rectangle {
        x: 16
        y: 16 + pane.headerHeight + 16 + 1 + 16
        width: pane.contentWidth - 32
        height: pane.headerLaidOut ? (notice.visible ? notice.y : pane.contentHeight) - 16 - y : 0
        radius: 8
        color: StudioTokens.panel
        border.width: 1
        border.color: StudioTokens.strokeSoft
        ListView {
            id: list
            objectName: "agentList"
            anchors.fill: parent
            anchors.margins: 6
            clip: true
            // Opening the pane builds only the rows on screen; a scroll
            // makes the next one or two as they come into view.
            cacheBuffer: 0
            boundsBehavior: Flickable.StopAtBounds
            model: pane.presenter.agents
            currentIndex: -1
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            delegate: AgentSettingsRow {
                id: entry
                objectName: "agentRow-" + entry.agent.id
                presenter: pane.presenter
                width: ListView.view.width
            }
        }
    }

    Text {
        id: notice
        objectName: "tarvixNotice"
        visible: pane.presenter.hasTarvixNotice
        x: 16
        y: pane.contentHeight - 16 - height
        width: pane.contentWidth - 32
        text: pane.presenter.tarvixNotice
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        wrapMode: Text.Wrap
        font.pixelSize: Theme.captionPixelSize + 1
        color: Theme.secondaryText
    }

    // Declared after the list: a pane's bindings are first evaluated last to
    // first, so the presenter holds its stores before the list reads its
    // model, and the list is not handed a model once a store.
    AgentSettingsPresenter {
        id: presenterObject
        agentStore: pane.agentStore
        conversationStore: pane.conversationStore
        settings: pane.settings
    }

    Component {
        id: editorSheet
        AgentEditorView {
            Component.onCompleted: open()
        }
    }
    // The sheet is made for each editor the presenter opens and goes with it.
    property AgentEditorView openSheet: null
    Connections {
        target: pane.presenter
        function onEditorChanged() {
            if (pane.openSheet) {
                pane.openSheet.destroy()
                pane.openSheet = null
            }
            if (pane.presenter.editor)
                pane.openSheet = editorSheet.createObject(pane, { presenter: pane.presenter.editor }) as AgentEditorView
        }
    }

    // The confirmation is made on the first request and kept: an opening of
    // the pane makes none. The window showing the pane dresses a popup made
    // after it as it dressed the pane's own (`popupMade`).
    signal popupMade()
    property Dialog confirmation: null
    Connections {
        target: pane.presenter
        function onAgentToDeleteChanged() {
            if (pane.presenter.hasAgentToDelete) {
                if (!pane.confirmation) {
                    pane.confirmation = confirmationDialog.createObject(pane) as Dialog
                    pane.popupMade()
                }
                pane.confirmation.open()
            } else if (pane.confirmation) {
                pane.confirmation.close()
            }
        }
    }

    Component {
        id: confirmationDialog
        Dialog {
            id: confirmation
            objectName: "deleteConfirmation"
            parent: Overlay.overlay
            anchors.centerIn: parent
            width: Math.min(420, (parent ? parent.width : 420) - 40)
            modal: true
            title: "Delete Agent?"
            // Escape, a click outside, Cancel or Delete: each clears the agent.
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
            onClosed: pane.presenter.cancelDelete()
            contentItem: Text {
                objectName: "deleteMessage"
                text: pane.presenter.deleteMessage
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                wrapMode: Text.Wrap
                font.pixelSize: Theme.bodyPixelSize
                color: StudioTokens.text
            }
            footer: DialogButtonBox {
                Button {
                    objectName: "cancelDeleteButton"
                    text: "Cancel"
                    Accessible.name: text
                    onClicked: confirmation.close()
                }
                Button {
                    objectName: "confirmDeleteButton"
                    text: "Delete"
                    Accessible.name: text
                    // Destructive: in red.
                    palette.buttonText: Theme.systemRed
                    onClicked: {
                        pane.presenter.confirmDelete()
                        confirmation.close()
                    }
                }
            }
        }
    }
}

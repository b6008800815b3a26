pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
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

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                Text {
                    text: "Agents"
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    font.pixelSize: Theme.title2PixelSize
                    font.weight: Font.DemiBold
                    color: StudioTokens.text
                }
                Text {
                    text: "Create and manage specialized chat assistants"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    font.pixelSize: Theme.bodyPixelSize - 1
                    color: Theme.secondaryText
                }
            }
            Button {
                id: create
                objectName: "createAgentButton"
                text: "Create Agent"
                Accessible.name: text
                highlighted: true
                contentItem: RowLayout {
                    spacing: 6
                    StudioIcon {
                        symbol: "plus"
                        size: 12
                        width: 12
                        height: 12
                        color: StudioTokens.text
                        Layout.alignment: Qt.AlignVCenter
                    }
                    Text {
                        text: create.text
                        font: create.font
                        color: StudioTokens.text
                        Layout.alignment: Qt.AlignVCenter
                    }
                }
                onClicked: pane.presenter.createAgent()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: StudioTokens.stroke
        }

        // An inset list: rounded, on the panel colour, inside the pane's margins.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 16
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
            objectName: "tarvixNotice"
            visible: pane.presenter.hasTarvixNotice
            text: pane.presenter.tarvixNotice
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 16
            wrapMode: Text.Wrap
            font.pixelSize: Theme.captionPixelSize + 1
            color: Theme.secondaryText
        }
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

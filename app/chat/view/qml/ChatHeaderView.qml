pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Chat.View

// The strip across the top of a chat view: the agent picker, whose label is
// the selected agent, then Pop Out (where the window asks for it) and New
// Chat. Every choice goes through the stores; the editor sheet is this
// header's own.
Item {
    id: header
    objectName: "chatHeader"

    required property AgentStore agentStore
    required property ConversationStore conversationStore
    required property LLMProviderSettings settings
    required property bool showsPopoutButton
    // Pop Out asks the window that holds the chat to open a scene by its id.
    signal openWindowRequested(string id)

    readonly property ChatHeaderPresenter presenter: ChatHeaderPresenter {
        agentStore: header.agentStore
        conversationStore: header.conversationStore
        settings: header.settings
    }

    // The bordered style of Pop Out and New Chat, in the theme's colours.
    component BorderedButton: Button {
        id: bordered
        required property string symbolName
        implicitHeight: 28
        leftPadding: 10
        rightPadding: 10
        background: Rectangle {
            radius: 6
            color: bordered.down ? StudioTokens.panelHi : StudioTokens.panel
            border.width: 1
            border.color: StudioTokens.stroke
        }
        contentItem: RowLayout {
            spacing: 6
            StudioIcon {
                visible: symbol !== ""
                symbol: ChatIcons.drawable(bordered.symbolName)
                size: 13; width: 13; height: 13
                color: StudioTokens.text
            }
            Text { text: bordered.text; font.pixelSize: 12; color: StudioTokens.text }
        }
    }

    implicitHeight: row.implicitHeight + 16
    implicitWidth: row.implicitWidth + 16

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        ToolButton {
            id: picker
            objectName: "agentPicker"
            flat: true
            Accessible.name: header.presenter.agentName
            Accessible.description: header.presenter.modelLabel
            Layout.maximumWidth: Math.max(120, row.width - (popOut.visible ? popOut.width + 8 : 0) - newChat.width - 16)
            onClicked: agentMenu.open()
            contentItem: RowLayout {
                spacing: 10
                AgentAvatarView { agent: header.presenter.agent; size: 32 }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Text {
                        objectName: "agentName"
                        text: header.presenter.agentName
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: StudioTokens.text
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "modelLabel"
                        text: header.presenter.modelLabel
                        font.pixelSize: 10
                        color: StudioTokens.dim
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
                StudioIcon {
                    symbol: ChatIcons.drawable("chevron.up.chevron.down")
                    size: 10; width: 10; height: 10
                    color: StudioTokens.dim
                }
            }
            Menu {
                id: agentMenu
                objectName: "agentMenu"
                y: picker.height
                // Each entry names itself in the accessibility tree even while
                // no reader was active when the menu was made.
                MenuItem { text: qsTr("Agents"); enabled: false; font.pixelSize: 10; Accessible.name: text }
                Instantiator {
                    model: header.presenter.agentRows
                    delegate: MenuItem {
                        id: agentItem
                        required property string agentID
                        required property string name
                        objectName: "agentItem:" + agentID
                        text: name
                        Accessible.name: name
                        checkable: true
                        checked: agentID === header.presenter.selectedAgentID
                        // A click toggles `checked`; the store's choice puts it back.
                        onTriggered: {
                            header.presenter.chooseAgent(agentID)
                            agentItem.checked = Qt.binding(() => agentItem.agentID === header.presenter.selectedAgentID)
                        }
                    }
                    onObjectAdded: (index, object) => agentMenu.insertItem(index + 1, object)
                    onObjectRemoved: (index, object) => agentMenu.removeItem(object)
                }
                MenuSeparator {}
                MenuItem {
                    objectName: "createAgent"
                    text: qsTr("Create Agent…")
                    Accessible.name: text
                    onTriggered: header.presenter.createAgent()
                }
                MenuItem {
                    objectName: "editCurrentAgent"
                    text: qsTr("Edit Current Agent…")
                    Accessible.name: text
                    onTriggered: header.presenter.editCurrentAgent()
                }
            }
        }

        Item { Layout.fillWidth: true }

        BorderedButton {
            id: popOut
            objectName: "popOutButton"
            visible: header.showsPopoutButton
            text: qsTr("Pop Out")
            Accessible.name: text
            symbolName: "rectangle.on.rectangle"
            ToolTip.visible: hovered
            ToolTip.text: header.presenter.popOutToolTip
            Accessible.description: header.presenter.popOutToolTip
            onClicked: header.openWindowRequested(header.presenter.popOutWindowID)
        }
        BorderedButton {
            id: newChat
            objectName: "newChatButton"
            text: qsTr("New Chat")
            Accessible.name: text
            symbolName: "plus.message"
            onClicked: header.presenter.newChat()
        }
    }

    Loader {
        objectName: "agentEditorLoader"
        active: header.presenter.showingEditor
        sourceComponent: AgentEditorView {
            presenter: header.presenter.editor
            Component.onCompleted: open()
        }
    }
}

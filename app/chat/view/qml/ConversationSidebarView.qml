pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Chat.View

// The selected agent's conversations, newest first: a click opens one, "+"
// starts another, a right click offers "Delete". It keeps nothing: the list,
// the highlight and every change are the stores'.
ColumnLayout {
    id: sidebar
    objectName: "conversationSidebar"

    required property AgentStore agentStore
    required property ConversationStore conversationStore

    readonly property ConversationSidebarPresenter presenter: ConversationSidebarPresenter {
        agentStore: sidebar.agentStore
        conversationStore: sidebar.conversationStore
    }

    implicitWidth: 250
    Layout.preferredWidth: 250
    Layout.maximumWidth: 250
    Layout.fillHeight: true
    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.margins: 8
        ColumnLayout {
            spacing: 2
            Text {
                text: qsTr("Conversations")
                Accessible.role: Accessible.Heading
                Accessible.name: text
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: StudioTokens.text
            }
            Text {
                objectName: "sidebarAgentName"
                text: sidebar.presenter.agentName
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pixelSize: 11
                color: StudioTokens.dim
                elide: Text.ElideRight
                Layout.maximumWidth: 120
            }
        }
        Item { Layout.fillWidth: true }
        AgentAvatarView { objectName: "sidebarAvatar"; agent: sidebar.presenter.agent; size: 24 }
        Item { Layout.fillWidth: true }
        ToolButton {
            objectName: "newConversationButton"
            flat: true
            Accessible.name: qsTr("New conversation")
            implicitWidth: 28
            implicitHeight: 28
            onClicked: sidebar.presenter.newConversation()
            contentItem: StudioIcon { symbol: ChatIcons.drawable("plus"); size: 14; width: 14; height: 14; color: StudioTokens.text }
        }
    }
    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: StudioTokens.stroke }

    ListView {
        id: list
        objectName: "conversationList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        model: sidebar.presenter.conversations
        currentIndex: sidebar.presenter.currentRow
        // The current row is the store's: keys do not move it past the binding.
        keyNavigationEnabled: false
        ScrollBar.vertical: ScrollBar {}

        delegate: ItemDelegate {
            id: entry
            required property string conversationID
            required property string title
            required property int messageCount
            required property double updatedAt
            objectName: "conversation:" + conversationID
            width: list.width
            topPadding: 4 + 4
            bottomPadding: 4 + 4
            leftPadding: 12
            rightPadding: 12
            highlighted: ListView.isCurrentItem
            // The highlight follows the current conversation, drawn by the row itself.
            background: Rectangle {
                objectName: "rowHighlight"
                radius: 6
                color: entry.highlighted ? StudioTokens.panelHi : "transparent"
            }
            Accessible.name: title
            onClicked: sidebar.presenter.open(conversationID)
            contentItem: ConversationRowView {
                title: entry.title
                messageCount: entry.messageCount
                updatedText: sidebar.presenter.updatedText(entry.updatedAt)
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: rowMenu.popup()
            }
            Menu {
                id: rowMenu
                objectName: "conversationMenu"
                MenuItem {
                    objectName: "deleteConversation"
                    text: qsTr("Delete")
                    // Destructive: in the warning colour, and at once.
                    palette.windowText: StudioTokens.warn
                    onTriggered: sidebar.presenter.deleteConversation(entry.conversationID)
                }
            }
        }
    }
}

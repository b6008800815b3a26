import QtQuick
import Velkor.Chat.View

// The assistant chat window's content: a second copy of the chat view over
// the application's stores (the same objects as the main window's), with no
// Pop Out button, filling the window and never smaller than 560 x 420.
Item {
    id: root
    objectName: "vantorelChatWindowView"

    required property AgentStore agentStore
    required property ConversationStore conversationStore
    required property LLMProviderSettings settings
    required property QtObject backend
    required property QtObject library
    required property QtObject studioCoordinator

    readonly property int minimumWidth: 560
    readonly property int minimumHeight: 420
    implicitWidth: 640
    implicitHeight: 720

    EnhancedChatView {
        anchors.fill: parent
        agentStore: root.agentStore
        conversationStore: root.conversationStore
        settings: root.settings
        backend: root.backend
        studioCoordinator: root.studioCoordinator
        showsPopoutButton: false
    }
}

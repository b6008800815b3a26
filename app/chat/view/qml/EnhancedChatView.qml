import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velkor.Theme
import Velkor.Chat.View

// The chat screen: the conversation list beside the header, the messages
// with the empty state and the reply in progress, the override bar and the
// input. Each copy (the Chat tab's, the assistant window's) keeps its own
// typed text and overrides; the stores and the bridge are shared.
// (No `ComponentBehavior: Bound` here: with it, Qt 6.4 makes no list header
// or footer, "Component is not ready".)
Item {
    id: view
    objectName: "enhancedChatView"

    required property AgentStore agentStore
    required property ConversationStore conversationStore
    required property LLMProviderSettings settings
    // The back-end bridge.
    required property QtObject backend
    // The cross-tab coordinator: extracted parameters go to the Create tab through it.
    required property QtObject studioCoordinator
    required property bool showsPopoutButton
    signal openWindowRequested(string id)

    readonly property ChatViewPresenter presenter: ChatViewPresenter {
        agentStore: view.agentStore
        conversationStore: view.conversationStore
        settings: view.settings
        backend: view.backend
        studioCoordinator: view.studioCoordinator
        onScrollToBottom: view.scrollToEnd()
    }

    // To the bottom anchor, eased out over 0.15 s.
    function scrollToEnd() {
        const end = Math.max(messageList.originY, messageList.contentHeight + messageList.originY - messageList.height)
        scrollAnimation.stop()
        scrollAnimation.to = end
        scrollAnimation.start()
    }

    Component.onCompleted: presenter.viewShown()

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal

        ConversationSidebarView {
            agentStore: view.agentStore
            conversationStore: view.conversationStore
            visible: view.presenter.showSidebar
            SplitView.minimumWidth: 200
            SplitView.preferredWidth: 250
            SplitView.maximumWidth: 400
        }

        ColumnLayout {
            SplitView.fillWidth: true
            SplitView.minimumWidth: 360
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                spacing: 0
                ToolButton {
                    objectName: "sidebarToggle"
                    flat: true
                    Layout.leftMargin: 8
                    implicitWidth: 28
                    implicitHeight: 28
                    Accessible.name: view.presenter.sidebarToggleToolTip
                    ToolTip.visible: hovered
                    ToolTip.text: view.presenter.sidebarToggleToolTip
                    onClicked: view.presenter.toggleSidebar()
                    contentItem: StudioIcon {
                        symbol: ChatIcons.drawable(view.presenter.sidebarToggleSymbol)
                        size: 16; width: 16; height: 16
                        color: StudioTokens.text
                    }
                }
                ChatHeaderView {
                    Layout.fillWidth: true
                    agentStore: view.agentStore
                    conversationStore: view.conversationStore
                    settings: view.settings
                    showsPopoutButton: view.showsPopoutButton
                    onOpenWindowRequested: id => view.openWindowRequested(id)
                }
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: StudioTokens.stroke }

            ListView {
                id: messageList
                objectName: "messageList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 12
                topMargin: 12
                bottomMargin: 12
                leftMargin: 12
                rightMargin: 12
                model: view.presenter.messages
                // Rows are made as they come into sight, keyed by message id.
                reuseItems: false
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                NumberAnimation {
                    id: scrollAnimation
                    target: messageList
                    property: "contentY"
                    duration: 150
                    easing.type: Easing.OutQuad
                }

                // The header, rows and footer read this file's ids; without the
                // pragma (see the top) the tooling cannot see that they are bound.
                // qmllint disable unqualified
                header: headerComponent
                footer: footerComponent
                Component {
                    id: headerComponent
                    Item {
                        width: messageList.width - messageList.leftMargin - messageList.rightMargin
                        height: view.presenter.showsEmptyState ? emptyState.implicitHeight : 0
                        visible: view.presenter.showsEmptyState
                        EmptyStateView {
                            id: emptyState
                            objectName: "chatEmptyState"
                            anchors.fill: parent
                            agent: view.presenter.currentConversationAgent
                            onSuggestionTapped: text => view.presenter.sendSuggestion(text)
                        }
                    }
                }

                delegate: MessageRowView {
                    required property string messageID
                    objectName: "messageRow:" + messageID
                    width: messageList.width - messageList.leftMargin - messageList.rightMargin
                    viewport: messageList
                    onEdit: text => view.presenter.editMessage(messageID, text)
                    onDeleteRequested: view.presenter.deleteMessage(messageID)
                }

                Component {
                    id: footerComponent
                    Column {
                        width: messageList.width - messageList.leftMargin - messageList.rightMargin
                        topPadding: view.presenter.showsReplyRow ? 12 : 0
                    Item {
                            objectName: "streaming-bottom"
                            visible: view.presenter.showsReplyRow
                            width: parent.width
                            height: visible ? Math.max(streaming.visible ? streaming.implicitHeight : 0,
                                                       typing.visible ? typing.implicitHeight : 0) : 0
                            StreamingMessageView {
                                id: streaming
                                objectName: "streamingReply"
                                width: parent.width
                                visible: view.presenter.partialReply !== ""
                                text: view.presenter.partialReply
                                agent: view.presenter.currentConversationAgent
                            }
                            TypingIndicatorView {
                                id: typing
                                objectName: "typingIndicator"
                                visible: view.presenter.partialReply === ""
                                agent: view.presenter.currentConversationAgent
                            }
                        }
                        Item { objectName: "chat-bottom-anchor"; width: parent.width; height: 1 }
                    }
                }
                // qmllint enable unqualified
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: StudioTokens.stroke }

            ConversationOverrideBar {
                Layout.fillWidth: true
                presenter: view.presenter
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: StudioTokens.stroke }

            ChatInputView {
                objectName: "chatInput"
                Layout.fillWidth: true
                inputText: view.presenter.inputText
                isGenerating: view.presenter.isGenerating
                canGenerate: view.presenter.canGenerate
                onSend: view.presenter.sendMessage()
                onGenerate: view.presenter.extractAndGenerate()
            }
        }
    }
}

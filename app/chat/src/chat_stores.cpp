#include "velkor/chat/chat_stores.hpp"

#include "velkor/foundation/toast_manager.hpp"

namespace velkor::chat {

std::optional<ChatAgent> AgentStore::agent(const std::optional<QUuid>& id) const {
    if (!id) return std::nullopt;
    for (const auto& a : agents_)
        if (a.id == *id) return a;
    return std::nullopt;
}

void ConversationStore::createNewConversation(const QUuid&) {
    foundation::ToastManager::shared().show(kChatNotBuilt, foundation::Toasts::Style::Info, 3);
}

}  // namespace velkor::chat

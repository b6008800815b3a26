#include "velkor/chat/chat_stores.hpp"

#include "velkor/foundation/toast_manager.hpp"

namespace velkor::chat {

void ConversationStore::createNewConversation(const QUuid&) {
    foundation::ToastManager::shared().show(kChatNotBuilt, foundation::Toasts::Style::Info, 3);
}

}  // namespace velkor::chat

/*
 * Holds what one message row shows and edits: the message, a draft text, and the hover, editing
 * and copied flags. Each setter ignores an equal value and stores before it emits, so handlers
 * read the new state. Starting and cancelling an edit refill the draft from the message, while
 * saving emits the draft and leaves the message itself alone. Copying raises a flag that a
 * scheduler callback lowers again, and resets_ tracks the callbacks still pending.
 */
#include "velkor/chat/view/message_row_state.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <algorithm>

#include "velkor/foundation/date_text.hpp"
#include "velkor/foundation/scheduler.hpp"

namespace velkor::chat {

MessageRowState::MessageRowState(QObject* parent) : QObject(parent) {}

MessageRowState::~MessageRowState() {
    // A row that leaves the list takes its pending resets with it.
    for (auto id : resets_) foundation::app_scheduler().cancel(id);
}

void MessageRowState::setMessage(const ChatMessage& message) {
    if (message == message_) return;
    message_ = message;
    emit messageChanged();
}

QString MessageRowState::timeText() const {
    return foundation::shortTimeText(chatDateTime(message_.timestamp));
}

void MessageRowState::setEditedContent(const QString& text) {
    if (text == editedContent_) return;
    editedContent_ = text;
    emit editedContentChanged();
}

void MessageRowState::setHovered(bool hovered) {
    if (hovered == isHovered_) return;
    isHovered_ = hovered;
    emit isHoveredChanged();
}

void MessageRowState::setEditing(bool editing) {
    if (editing == isEditing_) return;
    isEditing_ = editing;
    emit isEditingChanged();
}

void MessageRowState::setDidCopy(bool copied) {
    if (copied == didCopy_) return;
    didCopy_ = copied;
    emit didCopyChanged();
}

void MessageRowState::beginEditing() {
    setEditedContent(message_.contentText());
    setEditing(true);
}

void MessageRowState::save() {
    // The local copy keeps the emitted text stable even if a handler of saved changes
    // editedContent_.
    const QString text = editedContent_;
    emit saved(text);
    setEditing(false);
}

void MessageRowState::cancelEditing() {
    setEditing(false);
    setEditedContent(message_.contentText());
}

void MessageRowState::copyMessageToClipboard() {
    auto* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(message_.contentText());
    setDidCopy(true);
    QPointer<MessageRowState> self(this);
    // The id exists only after the callback has been handed over, so the shared holder delivers
    // it; the callback then drops its own id from resets_.
    auto holder = std::make_shared<std::uint64_t>(0);
    const auto id = foundation::app_scheduler().after(kCopyFeedbackSeconds, [self, holder] {
        if (!self) return;
        std::erase(self->resets_, *holder);
        self->setDidCopy(false);
    });
    *holder = id;
    resets_.push_back(id);
}

}  // namespace velkor::chat

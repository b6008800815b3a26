/*
 * Decides what the Return key does in the chat input, words its hints and labels, and asks for
 * focus shortly after the editor appears. The focus request waits on a scheduler timer whose id is
 * kept so that it can be cancelled.
 */
#include "velkor/chat/view/chat_input_presenter.hpp"

#include <QKeySequence>
#include <QPointer>

#include "velkor/foundation/scheduler.hpp"

namespace velkor::chat::view {

ReturnKeyDecision returnKeyDecision(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    // The keypad's Enter is a different key, Key_Enter, and goes to the editor.
    if (key != Qt::Key_Return) return ReturnKeyDecision::passToEditor;
    if (modifiers & Qt::ShiftModifier) return ReturnKeyDecision::passToEditor;
    // Blank: nothing left once white space and line breaks are trimmed.
    if (text.trimmed().isEmpty()) return ReturnKeyDecision::passToEditor;
    return ReturnKeyDecision::send;
}

QString chatInputKeyHint() {
    const QString send = QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText);
    const QString newLine =
        QKeySequence(Qt::SHIFT | Qt::Key_Return).toString(QKeySequence::NativeText);
    return send + QStringLiteral(" to send \u2022 ") + newLine + QStringLiteral(" for new line");
}

ChatInputPresenter::ChatInputPresenter(QObject* parent) : QObject(parent) {}

ChatInputPresenter::~ChatInputPresenter() {
    if (focusTimer_) foundation::app_scheduler().cancel(focusTimer_);
}

void ChatInputPresenter::editorShown() {
    // Showing the editor again restarts the delay, so only one request is pending.
    if (focusTimer_) foundation::app_scheduler().cancel(focusTimer_);
    QPointer<ChatInputPresenter> self(this);
    focusTimer_ = foundation::app_scheduler().after(kFocusDelaySeconds, [self] {
        if (!self) return;
        // Cleared before the signal, so a slot that calls editorShown() does not cancel a timer
        // that has already fired.
        self->focusTimer_ = 0;
        emit self->focusRequested();
    });
}

bool ChatInputPresenter::sendsOnReturn(int key, int modifiers, const QString& text) {
    return returnKeyDecision(key, Qt::KeyboardModifiers(modifiers), text) ==
           ReturnKeyDecision::send;
}

QString ChatInputPresenter::generateLabel(bool isGenerating) {
    return isGenerating ? QStringLiteral("Sending...") : QStringLiteral("Send to The Engineer");
}

}  // namespace velkor::chat::view

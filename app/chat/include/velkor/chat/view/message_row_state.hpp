#pragma once
// The state of one message row: the inline editor, the pointer over the row
// and the copy feedback. The row changes no store: Save hands the edited text
// on through `saved`, and the chat view decides what it does.

#include <QObject>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include "velkor/chat/chat_models.hpp"

namespace velkor::chat {

struct ChatMessageForeign {
    Q_GADGET
    QML_FOREIGN(velkor::chat::ChatMessage)
    QML_VALUE_TYPE(chatMessage)
};

class MessageRowState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::chat::ChatMessage message READ message WRITE setMessage NOTIFY messageChanged FINAL)
    Q_PROPERTY(QString timeText READ timeText NOTIFY messageChanged FINAL)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY isEditingChanged FINAL)
    Q_PROPERTY(QString editedContent READ editedContent WRITE setEditedContent NOTIFY
                   editedContentChanged FINAL)
    Q_PROPERTY(bool isHovered READ isHovered WRITE setHovered NOTIFY isHoveredChanged FINAL)
    Q_PROPERTY(bool didCopy READ didCopy NOTIFY didCopyChanged FINAL)

  public:
    // How long the check mark shows after a copy.
    static constexpr double kCopyFeedbackSeconds = 1.2;

    explicit MessageRowState(QObject* parent = nullptr);
    ~MessageRowState() override;

    const ChatMessage& message() const { return message_; }
    void setMessage(const ChatMessage& message);
    // The message's time in the short time style, without the date.
    QString timeText() const;
    bool isEditing() const { return isEditing_; }
    const QString& editedContent() const { return editedContent_; }
    void setEditedContent(const QString& text);
    bool isHovered() const { return isHovered_; }
    void setHovered(bool hovered);
    bool didCopy() const { return didCopy_; }

    // Edit: the editor starts from the message's content.
    Q_INVOKABLE void beginEditing();
    // Save: `saved` with the text exactly as typed (even unchanged or empty),
    // then back to the bubble.
    Q_INVOKABLE void save();
    // Cancel: back to the bubble, the typed text dropped.
    Q_INVOKABLE void cancelEditing();
    // The content on the clipboard, the check mark for 1.2 s; every copy
    // schedules its own reset and none is cancelled.
    Q_INVOKABLE void copyMessageToClipboard();

  signals:
    void messageChanged();
    void isEditingChanged();
    void editedContentChanged();
    void isHoveredChanged();
    void didCopyChanged();
    void saved(const QString& text);

  private:
    void setEditing(bool editing);
    void setDidCopy(bool copied);

    ChatMessage message_;
    bool isEditing_ = false;
    QString editedContent_;
    bool isHovered_ = false;
    bool didCopy_ = false;
    std::vector<std::uint64_t> resets_;  // pending timers, dropped with the row
};

}  // namespace velkor::chat

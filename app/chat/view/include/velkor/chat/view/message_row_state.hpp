#pragma once
// The state of one message row: the inline editor, the pointer over the row
// and the copy feedback. The row changes no store: Save hands the edited text
// on through `saved`, and the chat view decides what it does.

#include <QFontMetricsF>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "velkor/chat/chat_models.hpp"

namespace velkor::chat::view {

struct ChatMessageForeign {
    Q_GADGET
    QML_FOREIGN(velkor::chat::ChatMessage)
    QML_VALUE_TYPE(chatMessage)
};

// A text this long is shown in pieces (see `longTextPieces`): laid out whole, 200 KB take
// many frames, while a screen shows a few kilobytes of it.
inline constexpr qsizetype kLongMessageChars = 16 * 1024;
// The least length of a piece (but the last).
inline constexpr qsizetype kMessagePieceChars = 4 * 1024;

// A long text cut at line ends into pieces of at least `pieceChars` characters, the line
// end between two pieces dropped: pieces stacked one under the other wrap and read exactly
// as the whole text, since wrapping never crosses a line end. Empty for a text under
// `longChars`, which is shown whole. A line longer than a piece stays in one piece.
QStringList longTextPieces(const QString& text, qsizetype longChars = kLongMessageChars,
                           qsizetype pieceChars = kMessagePieceChars);

// The height a piece will take when laid out `width` wide in `pixelSize` type, estimated
// from the font's average character width without laying it out: at least one line per
// line of the text.
qreal estimatedTextHeight(const QString& text, qreal width, int pixelSize);
// The same estimate in the type `metrics` measure.
qreal estimatedTextHeight(const QString& text, qreal width, const QFontMetricsF& metrics);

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
    // What the row shows of the message, read here once: each read of the message itself
    // from QML copies all its text.
    Q_PROPERTY(bool fromUser READ fromUser NOTIFY messageChanged FINAL)
    Q_PROPERTY(QString content READ content NOTIFY messageChanged FINAL)
    // The content's pieces when it is long (then the row lays out only those it shows),
    // else empty; and how many.
    Q_PROPERTY(QStringList pieces READ pieces NOTIFY messageChanged FINAL)
    Q_PROPERTY(int pieceCount READ pieceCount NOTIFY messageChanged FINAL)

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
    bool fromUser() const { return message_.isFromUser(); }
    const QString& content() const { return content_; }
    const QStringList& pieces() const { return pieces_; }
    int pieceCount() const { return int(pieces_.size()); }
    // The text at `index` of `pieces` (empty past the last).
    Q_INVOKABLE QString piece(int index) const { return pieces_.value(index); }
    // The `estimatedTextHeight` of `pieces` at `index`, the type measured once for them all.
    Q_INVOKABLE qreal pieceHeight(int index, qreal width, int pixelSize) const;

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
    QString content_;
    QStringList pieces_;
    // The type those heights were last estimated in, and its size.
    mutable std::optional<QFontMetricsF> pieceMetrics_;
    mutable int pieceMetricsSize_ = 0;
    std::vector<std::uint64_t> resets_;  // pending timers, dropped with the row
};

}  // namespace velkor::chat::view

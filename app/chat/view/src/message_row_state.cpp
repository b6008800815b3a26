/*
 * Holds the state of one message row: its text, the split of a long text into pieces with
 * estimated heights, and the hover, edit and copy flags. setMessage() derives text and pieces
 * together, so they match the message. Editing works on a separate draft that leaves the row only
 * through the saved signal; the message itself is changed by whoever handles that.
 */
#include "velkor/chat/view/message_row_state.hpp"

#include <QClipboard>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "velkor/foundation/date_text.hpp"
#include "velkor/foundation/scheduler.hpp"

namespace velkor::chat::view {

QStringList longTextPieces(const QString& text, qsizetype longChars, qsizetype pieceChars) {
    QStringList pieces;
    if (text.size() < longChars) return pieces;
    qsizetype start = 0;
    // With pieceChars at 5, "aaaaaa\nbb\ncc" gives "aaaaaa" and "bb\ncc": the newline at 6 closes
    // the first piece and belongs to neither. The bound includes the text's end, so a final
    // newline that closes a piece is followed by an empty one, and joining the pieces with
    // newlines restores the text.
    while (start <= text.size()) {
        // The first line end at or after the piece's least length closes it.
        const qsizetype end = start + pieceChars >= text.size() ? -1 : text.indexOf(u'\n', start + pieceChars);
        if (end < 0) {
            pieces.append(text.mid(start));
            break;
        }
        pieces.append(text.mid(start, end - start));
        start = end + 1;
    }
    return pieces;
}

namespace {

QFontMetricsF metricsOfSize(int pixelSize) {
    QFont font;
    // Qt accepts only pixel sizes above zero, hence the lower bound.
    font.setPixelSize(std::max(1, pixelSize));
    return QFontMetricsF(font);
}

}  // namespace

qreal estimatedTextHeight(const QString& text, qreal width, int pixelSize) {
    return estimatedTextHeight(text, width, metricsOfSize(pixelSize));
}

qreal estimatedTextHeight(const QString& text, qreal width, const QFontMetricsF& metrics) {
    // An estimate from the average character width, without real line breaking. At width 100 and 8
    // per character, 12.5 characters fit, so a line of 30 counts as 3; an empty line still counts
    // as 1.
    const qreal perLine = std::max<qreal>(1, width) / std::max<qreal>(1, metrics.averageCharWidth());
    qreal lines = 0;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = text.indexOf(u'\n', start);
        const qsizetype length = (end < 0 ? text.size() : end) - start;
        lines += std::max<qreal>(1, std::ceil(qreal(length) / perLine));
        if (end < 0) break;
        start = end + 1;
    }
    return lines * metrics.height();
}

MessageRowState::MessageRowState(QObject* parent) : QObject(parent) {}

MessageRowState::~MessageRowState() {
    // A row that leaves the list takes its pending resets with it.
    for (auto id : resets_) foundation::app_scheduler().cancel(id);
}

void MessageRowState::setMessage(const ChatMessage& message) {
    if (message == message_) return;
    message_ = message;
    content_ = message_.contentText();
    pieces_ = longTextPieces(content_);
    emit messageChanged();
}

qreal MessageRowState::pieceHeight(int index, qreal width, int pixelSize) const {
    // The metrics are kept until the pixel size changes, so asking for many pieces in a row builds
    // the font only once. An index out of range reads as empty text and gives the height of one
    // line.
    if (!pieceMetrics_ || pieceMetricsSize_ != pixelSize) {
        pieceMetrics_ = metricsOfSize(pixelSize);
        pieceMetricsSize_ = pixelSize;
    }
    return estimatedTextHeight(pieces_.value(index), width, *pieceMetrics_);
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
    // The draft is filled before the editing flag changes, so an editor that opens on the signal
    // finds the text ready.
    setEditedContent(content_);
    setEditing(true);
}

void MessageRowState::save() {
    // Copied first, because a handler of saved may change the draft while the signal is still
    // being delivered.
    const QString text = editedContent_;
    emit saved(text);
    setEditing(false);
}

void MessageRowState::cancelEditing() {
    setEditing(false);
    setEditedContent(content_);
}

void MessageRowState::copyMessageToClipboard() {
    auto* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(content_);
    setDidCopy(true);
    QPointer<MessageRowState> self(this);
    auto holder = std::make_shared<std::uint64_t>(0);
    const auto id = foundation::app_scheduler().after(kCopyFeedbackSeconds, [self, holder] {
        if (!self) return;
        std::erase(self->resets_, *holder);
        self->setDidCopy(false);
    });
    *holder = id;
    // Recorded so that the destructor can cancel it; the callback removes its own entry through
    // the shared holder, which gets the id only after scheduling.
    resets_.push_back(id);
}

}  // namespace velkor::chat::view

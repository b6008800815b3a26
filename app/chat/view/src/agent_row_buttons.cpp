/*
 * Shows a row's action buttons, up to two framed labels and an ellipsis symbol, as one picture
 * handed to the scene graph. Setters store what changed, measuring a label when it is one, and go
 * through changed(), which recomputes the implicit width and schedules a repaint. updatePaintNode
 * then looks the picture up by everything the setters control and paints it only on a miss. The
 * caches are shared by the whole process, each behind its own mutex. Painting a frame takes the
 * corner cache's lock while the picture cache's lock is held, so code under the corner lock must
 * not ask for a button picture.
 */
#include "velkor/chat/view/agent_row_buttons.hpp"

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QTextLayout>

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "velkor/chat/view/agent_row_tile.hpp"
#include "velkor/theme/studio_icons.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::chat::view {

namespace {

// At a pixel ratio of 1 this makes a corner picture of 10 by 10 pixels, each quarter 5 by 5.
constexpr int kRadius = 5;

// The frame's corners (roundedCorners with the stroke), once for the process.
const QImage& cornerPicture(const QColor& fill, const QColor& stroke, qreal dpr) {
    // Pictures may be drawn on a window's render thread: one lock for every window.
    static std::mutex lock;
    static std::map<std::tuple<QRgb, QRgb, qreal>, QImage> drawn;
    const std::lock_guard hold(lock);
    const auto key = std::make_tuple(fill.rgba(), stroke.rgba(), dpr);
    auto it = drawn.find(key);
    if (it == drawn.end()) it = drawn.emplace(key, roundedCorners(kRadius, fill, &stroke, dpr)).first;
    // The reference is used after the lock is released. That holds because a std::map leaves its
    // elements in place on insert and nothing here erases one; evicting entries would leave
    // callers with a dangling picture.
    return it->second;
}

}  // namespace

void paintButtonFrame(QPainter& p, const QRect& frame, const QColor& fill, const QColor& stroke,
                      qreal dpr) {
    const int r = kRadius;
    const int x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    const bool smooth = p.testRenderHint(QPainter::Antialiasing);
    // With antialiasing on, edges that fall between device pixels would be blended and show as
    // seams between the pieces. The caller's setting is put back at the end.
    p.setRenderHint(QPainter::Antialiasing, false);
    // The stroke's straight sides, between the corners.
    p.fillRect(QRectF(x + r, y, w - 2 * r, 1), stroke);
    p.fillRect(QRectF(x + r, y + h - 1, w - 2 * r, 1), stroke);
    p.fillRect(QRectF(x, y + r, 1, h - 2 * r), stroke);
    p.fillRect(QRectF(x + w - 1, y + r, 1, h - 2 * r), stroke);
    drawCorners(p, frame, r, cornerPicture(fill, stroke, dpr), dpr);
    // The inside: a middle band the whole height and the two sides between
    // the corners.
    p.fillRect(QRectF(x + r, y + 1, w - 2 * r, h - 2), fill);
    p.fillRect(QRectF(x + 1, y + r, r - 1, h - 2 * r), fill);
    p.fillRect(QRectF(x + w - r, y + r, r - 1, h - 2 * r), fill);
    p.setRenderHint(QPainter::Antialiasing, smooth);
}

namespace {

// The label laid out as a Text lays out a line of plain text: design
// metrics, no wrapping, centred in `width` when it is given.
void layOutLabel(QTextLayout& layout, double width) {
    QFont font;
    font.setPixelSize(11);
    layout.setFont(font);
    QTextOption option(Qt::AlignHCenter);
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Measuring passes 0 and leaves the line width unset, so the natural width read afterwards is
    // not tied to any frame.
    if (width > 0) line.setLineWidth(width);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
}

}  // namespace

// Gives the natural width unrounded; the label setters round it up and add the padding.
double buttonLabelWidth(const QString& label) {
    // Laid out once per label for the process: every row has the same two.
    static std::mutex lock;
    static std::map<QString, double> widths;
    const std::lock_guard hold(lock);
    auto it = widths.find(label);
    if (it == widths.end()) {
        // Clearing comes before the insert, so the iterator taken from emplace stays valid for the
        // return. The map never holds more than 257 entries.
        if (widths.size() > 256) widths.clear();
        QTextLayout layout(label);
        layOutLabel(layout, 0);
        it = widths.emplace(label, layout.lineAt(0).naturalTextWidth()).first;
    }
    return it->second;
}

void paintButtonLabel(QPainter& p, const QString& label, const QRect& frame, const QColor& color) {
    QTextLayout layout(label);
    layOutLabel(layout, frame.width() - 20);
    const QTextLine line = layout.lineAt(0);
    const QPointF at(frame.x() + 10, frame.y() + 2 + (frame.height() - 4 - line.height()) / 2);
    p.setPen(color);
    for (const QGlyphRun& run : layout.glyphRuns()) p.drawGlyphRun(at, run);
}

AgentRowButtons::AgentRowButtons(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    setImplicitHeight(kHeight);
    // Gives the item an implicit width before any label is set.
    changed();
}

void AgentRowButtons::setUseLabel(const QString& s) {
    if (s == useLabel_) return;
    useLabel_ = s;
    // A label 33.2 wide gives 34 + 20 = 54. Rounding up keeps the space left after padding no
    // narrower than the text. Width 0 for an empty label is what removes this button and its gap
    // from the row.
    useWidth_ = s.isEmpty() ? 0 : int(std::ceil(buttonLabelWidth(s))) + 20;
    changed();
}

void AgentRowButtons::setEditLabel(const QString& s) {
    if (s == editLabel_) return;
    editLabel_ = s;
    editWidth_ = s.isEmpty() ? 0 : int(std::ceil(buttonLabelWidth(s))) + 20;
    changed();
}

void AgentRowButtons::setUseLook(Look l) {
    if (l == useLook_) return;
    useLook_ = l;
    changed();
}

void AgentRowButtons::setEditLook(Look l) {
    if (l == editLook_) return;
    editLook_ = l;
    changed();
}

void AgentRowButtons::setActionsHovered(bool h) {
    if (h == actionsHovered_) return;
    actionsHovered_ = h;
    changed();
}

void AgentRowButtons::changed() {
    // updatePaintNode repeats this sum for the picture's width, so the two must change together.
    setImplicitWidth((useWidth_ > 0 ? useWidth_ + kGap : 0) + editWidth_ + kGap + kHeight);
    emit looksChanged();
    update();
}

// Qt blocks the GUI thread while this runs, so the item's own members can be read freely; the lock
// is for the map, which items in other windows share.
QSGNode* AgentRowButtons::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    using theme::studio_token;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const int use = useWidth_;
    const int edit = editWidth_;
    // Drawn once per labels, looks and pixel ratio for the process: every row
    // of a list shows the same few.
    static std::mutex lock;
    static std::map<std::tuple<QString, QString, int, int, bool, qreal>, QImage> drawn;
    const std::lock_guard hold(lock);
    // A new property that alters the picture must join this key, or rows would show a picture
    // drawn for another value.
    const auto key = std::make_tuple(useLabel_, editLabel_, int(useLook_), int(editLook_),
                                     actionsHovered_, dpr);
    auto it = drawn.find(key);
    if (it == drawn.end()) {
        if (drawn.size() > 256) drawn.clear();
        const int width = (use > 0 ? use + kGap : 0) + edit + kGap + kHeight;
        // Rounded up so the last partial pixel is kept: 101 wide at a ratio of 1.25 is 126.25,
        // which makes 127 pixels.
        QImage img(int(std::ceil(width * dpr)), int(std::ceil(kHeight * dpr)),
                   QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        // A new QImage has undefined pixels, and the gaps and the outsides of the corners are not
        // painted afterwards.
        img.fill(Qt::transparent);
        {
            // The painter lives in its own scope so that it is finished before the image is moved
            // into the cache.
            QPainter ip(&img);
            const QColor stroke = studio_token("stroke");
            auto fillOf = [](Look l) {
                return studio_token(l == Down ? "clipBase" : l == Hovered ? "panelHi" : "panel");
            };
            const QColor text = studio_token("text");
            int x = 0;
            if (use > 0) {
                const QRect frame(0, 0, use, kHeight);
                paintButtonFrame(ip, frame, fillOf(useLook_), stroke, dpr);
                paintButtonLabel(ip, useLabel_, frame, text);
                x = use + kGap;
            }
            const QRect frame(x, 0, edit, kHeight);
            paintButtonFrame(ip, frame, fillOf(editLook_), stroke, dpr);
            paintButtonLabel(ip, editLabel_, frame, text);
            x += edit + kGap;
            theme::paintStudioIcon(ip, QStringLiteral("ellipsis.circle"),
                                   studio_token(actionsHovered_ ? "text" : "dim"),
                                   QRectF(x, 0, kHeight, kHeight), dpr);
        }
        it = drawn.emplace(key, std::move(img)).first;
    }
    // The lock is still held, so no other window can clear the map while this picture is read.
    return pictureNode(this, old, it->second, shown_);
}

}  // namespace velkor::chat::view

#include "velkor/chat/view/agent_row_badge.hpp"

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

namespace velkor::chat::view {

namespace {

// The label laid out as a Text lays out a line of plain text: design
// metrics, no wrapping, from its left.
void layOutBadgeLabel(QTextLayout& layout, int pixelSize) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::DemiBold);
    layout.setFont(font);
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
}

// Half an anchored item's extent as centring takes it: an odd whole part
// counts one more, so that the centred item stands on a whole pixel.
double centredHalf(double extent) {
    const int whole = int(extent);
    return whole % 2 ? (extent + 1) / 2 : extent / 2;
}

}  // namespace

AgentRowBadge::AgentRowBadge(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    measure();
}

void AgentRowBadge::setLabel(const QString& s) {
    if (s == label_) return;
    label_ = s;
    measure();
    changed();
}

void AgentRowBadge::setPixelSize(int px) {
    if (px == pixelSize_) return;
    pixelSize_ = px;
    measure();
    changed();
}

void AgentRowBadge::setTint(const QColor& c) {
    if (c == tint_) return;
    tint_ = c;
    changed();
}

void AgentRowBadge::setBackdrop(const QColor& c) {
    if (c == backdrop_) return;
    backdrop_ = c;
    changed();
}

void AgentRowBadge::measure() {
    // Laid out once per label and size for the process: a list shows three.
    static std::mutex lock;
    static std::map<std::pair<QString, int>, QSizeF> sizes;
    QSizeF label;
    {
        const std::lock_guard hold(lock);
        const auto key = std::make_pair(label_, pixelSize_);
        auto it = sizes.find(key);
        if (it == sizes.end()) {
            if (sizes.size() > 64) sizes.clear();
            QTextLayout layout(label_);
            layOutBadgeLabel(layout, pixelSize_);
            const QTextLine line = layout.lineAt(0);
            it = sizes.emplace(key, QSizeF(line.naturalTextWidth(), line.height())).first;
        }
        label = it->second;
    }
    const double w = std::ceil(label.width() + 12);
    const double h = label.height() + 4;
    labelRect_ = QRectF(centredHalf(w) - centredHalf(label.width()), centredHalf(h) - centredHalf(label.height()),
                        label.width(), label.height());
    setImplicitSize(w, h);
}

void AgentRowBadge::changed() {
    emit looksChanged();
    update();
}

QSGNode* AgentRowBadge::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const int w = int(implicitWidth());
    const int h = int(std::ceil(implicitHeight()));
    // A window may make its nodes on its render thread: one lock for every window.
    static std::mutex lock;
    static std::map<std::tuple<QString, int, QRgb, QRgb, qreal>, QImage> drawn;
    const std::lock_guard hold(lock);
    const auto key = std::make_tuple(label_, pixelSize_, tint_.rgba(), backdrop_.rgba(), dpr);
    auto it = drawn.find(key);
    if (it == drawn.end()) {
        if (drawn.size() > 256) drawn.clear();
        QImage img(int(std::ceil(w * dpr)), int(std::ceil(h * dpr)), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        {
            QPainter ip(&img);
            ip.setCompositionMode(QPainter::CompositionMode_Source);
            ip.fillRect(QRectF(0, 0, w, h), backdrop_);
            ip.setCompositionMode(QPainter::CompositionMode_SourceOver);
            paintRoundedFill(ip, QRect(0, 0, w, h), kRadius,
                             QColor::fromRgbF(tint_.redF(), tint_.greenF(), tint_.blueF(), 0.14f), dpr);
            QTextLayout layout(label_);
            layOutBadgeLabel(layout, pixelSize_);
            ip.setPen(tint_);
            for (const QGlyphRun& run : layout.glyphRuns()) ip.drawGlyphRun(labelRect_.topLeft(), run);
        }
        it = drawn.emplace(key, std::move(img)).first;
    }
    return pictureNode(this, old, it->second, shown_);
}

}  // namespace velkor::chat::view

/*
 * Fills a rounded rectangle with the studio gradient, whose line slides to and fro over nine
 * seconds. Each paint works out the phase from the wall clock, so items painted at the same moment
 * agree and no animation position is stored. A timer asks for repaints while the item is visible
 * in a window, and reduced motion holds the line still.
 */
#include "velkor/theme/studio_shimmer.hpp"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainterPath>

#include <cmath>

#include "velkor/theme/studio_tokens.hpp"

namespace velkor::theme {

namespace {
// 2001-01-01T00:00:00Z in Unix seconds.
constexpr double kReferenceEpoch = 978307200.0;
// A local static is made on first use, so a source can be installed before this file's globals
// would be set up.
std::function<bool()>& reduce_motion_source() {
    static std::function<bool()> f;
    return f;
}
}  // namespace

// Rises from 0 to 1 and falls back within each cycle: 2.25 s in gives 0.5, 4.5 s gives 1, 6.75 s
// gives 0.5 again.
double shimmer_phase(double unixSeconds) {
    double t = std::fmod(unixSeconds - kReferenceEpoch, 9.0);
    // fmod keeps the sign of its first argument, so a time before the reference comes out
    // negative: -1 becomes 8.
    if (t < 0) t += 9.0;
    const double s = t / 9.0;
    return s < 0.5 ? 2.0 * s : 2.0 - 2.0 * s;
}

// In units of the bounds. The line spans two widths, x from -1 to 1 at phase 0 and from 0 to 2 at
// phase 1.
ShimmerLine shimmer_line(double phase, bool reduceMotion) {
    if (reduceMotion) return {QPointF(0, 0), QPointF(1, 1)};
    return {QPointF(phase - 1.0, 0), QPointF(phase + 1.0, 1)};
}

void drawShimmer(QPainter& p, const QRectF& bounds, double cornerRadius, ShimmerLine line) {
    auto at = [&](QPointF u) {
        return QPointF(bounds.left() + u.x() * bounds.width(),
                       bounds.top() + u.y() * bounds.height());
    };
    QLinearGradient g(at(line.start), at(line.end));
    for (const auto& s : kStudioGradientStops)
        g.setColorAt(s.location, studio_rgb(s.rgb));
    QPainterPath path;
    path.addRoundedRect(bounds, cornerRadius, cornerRadius);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(path, g);
}

void install_reduce_motion(std::function<bool()> source) {
    reduce_motion_source() = std::move(source);
}

bool reduce_motion() {
    const auto& f = reduce_motion_source();
    return f ? f() : false;
}

StudioShimmerBackground::StudioShimmerBackground(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // At most 12 frames a second, never the display's full rate.
    frames_.setInterval(1000 / 12 + 1);
    connect(&frames_, &QTimer::timeout, this, [this] {
        // The timer keeps running under reduced motion, so a change of that setting is noticed at
        // the next tick.
        if (!reduce_motion()) update();
    });
}

void StudioShimmerBackground::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    // Visibility changes reach every item below the one hidden or shown.
    if (change == ItemVisibleHasChanged) followShowing(window() != nullptr);
    if (change == ItemSceneChange) followShowing(value.window != nullptr);
}

void StudioShimmerBackground::followShowing(bool inWindow) {
    const bool showing = inWindow && isVisible();
    // Starting a running timer would restart its interval, so a notice that changes nothing is
    // dropped here.
    if (showing == frames_.isActive()) return;
    if (!showing) {
        frames_.stop();
        return;
    }
    frames_.start();
    // Paints at once instead of waiting for the first tick.
    update();
}

void StudioShimmerBackground::setCornerRadius(double r) {
    if (r == cornerRadius_) return;
    cornerRadius_ = r;
    emit cornerRadiusChanged();
    update();
}

void StudioShimmerBackground::paint(QPainter* painter) {
    const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    const bool still = reduce_motion();
    drawShimmer(*painter, QRectF(0, 0, width(), height()), cornerRadius_,
                shimmer_line(shimmer_phase(now), still));
}

}  // namespace velkor::theme

/*
 * Paints a row of rating stars as a single item, using the same icon painter as the studio icons.
 * Property setters go through set(), which on a real change calls changed() to update the size,
 * signal and repaint. paint() then reads the stored fields and draws the stars from left to right.
 */
#include "velkor/create/rating_stars.hpp"

#include <QQuickWindow>

#include "velkor/create/variant_card_rules.hpp"
#include "velkor/theme/studio_icons.hpp"

namespace velkor::create {

RatingStarsItem::RatingStarsItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // As a StudioIcon draws, so that the stars' pixels are the icons' own.
    setAntialiasing(true);
    changed();
}

// The width has one gap fewer than there are stars, as none follows the last. The constructor
// calls this too, so the default fields have a size.
void RatingStarsItem::changed() {
    setImplicitSize(kStars * size_ + (kStars - 1) * spacing_, size_);
    emit looksChanged();
    update();
}

// Equal values return early, so rewriting a property causes no signal or repaint.
template <class T>
void RatingStarsItem::set(T& field, const T& value) {
    if (value == field) return;
    field = value;
    changed();
}

void RatingStarsItem::setRating(int r) { set(rating_, r); }
void RatingStarsItem::setSize(double s) { set(size_, s); }
void RatingStarsItem::setSpacing(double s) { set(spacing_, s); }
void RatingStarsItem::setFilledColor(const QColor& c) { set(filled_, c); }
void RatingStarsItem::setEmptyColor(const QColor& c) { set(empty_, c); }

void RatingStarsItem::paint(QPainter* painter) {
    // Without a window there is no screen scale to ask for, so 1.0 is used.
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    for (int i = 0; i < kStars; ++i) {
        const bool filled = starIsFilled(i, rating_);
        theme::paintStudioIcon(*painter, filled ? QStringLiteral("star.fill") : QStringLiteral("star"),
                               filled ? filled_ : empty_, QRectF(i * (size_ + spacing_), 0, size_, size_), dpr);
    }
}

}  // namespace velkor::create

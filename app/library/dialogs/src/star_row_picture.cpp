#include "velkor/library/dialogs/star_row_picture.hpp"

#include <QQuickWindow>

#include "velkor/theme/studio_icons.hpp"

namespace velkor::library::dialogs {

namespace {

// The centre anchors align to: an odd whole length's centre is taken half a
// point further, so that a centred item lands on whole pixels.
double centreOf(double length) {
    const int whole = int(length);
    return whole % 2 ? (length + 1) / 2 : length / 2;
}

}  // namespace

StarRowPicture::StarRowPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // As a StudioIcon draws, so that the stars' pixels are the icons' own.
    setAntialiasing(true);
    setImplicitSize(kStars * kCellWidth, kCellHeight);
}

template <class T>
void StarRowPicture::set(T& field, const T& value) {
    if (value == field) return;
    field = value;
    emit looksChanged();
    update();
}

void StarRowPicture::setRating(int r) { set(rating_, r); }
void StarRowPicture::setStarSize(double s) { set(starSize_, s); }
void StarRowPicture::setFilledColor(const QColor& c) { set(filled_, c); }
void StarRowPicture::setEmptyColor(const QColor& c) { set(empty_, c); }

QRectF StarRowPicture::starSquare(int n, double starSize) {
    const double x = (n - 1) * kCellWidth + centreOf(kCellWidth) - centreOf(starSize);
    const double y = centreOf(kCellHeight) - centreOf(starSize);
    return {x, y, starSize, starSize};
}

void StarRowPicture::paint(QPainter* painter) {
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    for (int n = 1; n <= kStars; ++n) {
        const bool filled = n <= rating_;
        theme::paintStudioIcon(*painter, filled ? QStringLiteral("star.fill") : QStringLiteral("star"),
                               filled ? filled_ : empty_, starSquare(n, starSize_), dpr);
    }
}

}  // namespace velkor::library::dialogs

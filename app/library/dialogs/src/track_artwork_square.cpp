/*
 * Paints one track's square artwork as a Qt Quick item: the decoded picture when there is one,
 * otherwise a drawing made from the seed. The setters store a value, announce it with looksChanged
 * and ask for a repaint. paint() then works from what they stored and the item's current size.
 */
#include "velkor/library/dialogs/track_artwork_square.hpp"

#include <QPainter>
#include <QPainterPath>

#include "velkor/library/artwork/album_art.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"

namespace velkor::library::dialogs {

TrackArtworkSquare::TrackArtworkSquare(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void TrackArtworkSquare::setImagePath(const QString& path) {
    if (path == imagePath_) return;
    imagePath_ = path;
    // Cleared before the lookup, so an empty path or one that yields no picture leaves a null
    // image, and paint() falls back to the seed drawing.
    image_ = {};
    if (!path.isEmpty())
        if (auto img = artwork::ArtworkDecodeCache::image(path)) image_ = *img;
    emit looksChanged();
    update();
}

void TrackArtworkSquare::setSeed(const QString& seed) {
    if (seed == seed_) return;
    seed_ = seed;
    emit looksChanged();
    update();
}

void TrackArtworkSquare::setRadius(double r) {
    if (r == radius_) return;
    radius_ = r;
    emit looksChanged();
    update();
}

void TrackArtworkSquare::paint(QPainter* painter) {
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty()) return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, radius_, radius_);
    painter->setClipPath(clip);
    if (image_.isNull()) {
        artwork::drawAlbumArt(*painter, seed_, std::min(box.width(), box.height()));
        return;
    }
    // Fill the square keeping the aspect ratio; the overflow is cropped.
    const QSizeF src = image_.size();
    // The larger ratio covers both sides: a 200×100 picture in a 50×50 box gives max(0.25, 0.5) =
    // 0.5, so shown is 100×100 and from starts at x = 50.
    const double scale = std::max(box.width() / src.width(), box.height() / src.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    const QRectF from((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2,
                      shown.width(), shown.height());
    painter->drawImage(box, image_, from);
}

}  // namespace velkor::library::dialogs

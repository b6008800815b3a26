/*
 * Paints one square of artwork from a type, an image URL, a size and a corner radius. A new URL
 * goes through loadImageIfNeeded, which answers from the cache or decodes on a small shared pool
 * and posts the result back to the GUI thread. The other setters store their value, signal and ask
 * for a redraw. updatePolish then copies the live values into the drawn fields, which are what
 * paint reads.
 */
#include "velkor/library/view/artwork_image_view.hpp"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

#include "velkor/library/artwork/artwork_cache.hpp"

namespace velkor::library::view {

// A few decodes at a time, so a grid of covers coming into view cannot take
// every core. Owned by the application, whose end waits for the decodes
// under way.
QThreadPool& artworkDecodePool() {
    static QPointer<QThreadPool> pool;
    // The pointer clears itself when the application deletes the pool, so a later application
    // object gets a new one.
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName("velkor-artwork");
        // Half the cores, within 1 to 4: 6 threads give 3, one gives 1, 16 give 4.
        pool->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
    }
    return *pool;
}

artwork::ArtworkType artworkTypeFromMap(const QVariantMap& map) {
    // The order decides: a track wins over an album, an album over an artist, and an empty map
    // gives an artist with no name.
    if (map.contains("track")) return artwork::TrackArtwork{QUuid::fromString(map.value("track").toString())};
    if (map.contains("album"))
        return artwork::AlbumArtwork{map.value("artist").toString(), map.value("album").toString()};
    return artwork::ArtistArtwork{map.value("artist").toString()};
}

ArtworkImageView::ArtworkImageView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void ArtworkImageView::setTypeMap(const QVariantMap& map) {
    if (map == typeMap_) return;
    typeMap_ = map;
    type_ = artworkTypeFromMap(map);
    emit typeChanged();
    redraw();
}

void ArtworkImageView::setArtworkType(const artwork::ArtworkType& type) {
    if (type == type_) return;
    type_ = type;
    emit typeChanged();
    redraw();
}

void ArtworkImageView::setImageURL(const QUrl& url) {
    if (url == imageURL_) return;
    imageURL_ = url;
    emit imageURLChanged();
    // Before completion nothing is loaded; componentComplete starts the load with the URL set by
    // then.
    if (isComponentComplete()) loadImageIfNeeded();
}

void ArtworkImageView::setSize(double size) {
    if (size == size_) return;
    size_ = size;
    setImplicitWidth(std::max(size, 0.0));
    setImplicitHeight(std::max(size, 0.0));
    emit sizeChanged();
    redraw();
}

void ArtworkImageView::setCornerRadius(double radius) {
    if (radius == cornerRadius_) return;
    cornerRadius_ = radius;
    emit cornerRadiusChanged();
    redraw();
}

void ArtworkImageView::componentComplete() {
    QQuickPaintedItem::componentComplete();
    loadImageIfNeeded();
}

void ArtworkImageView::loadImageIfNeeded() {
    // A cleared URL and a cache hit take a new number too, so an older decode still under way
    // cannot overwrite them.
    const std::uint64_t generation = ++loadGeneration_;
    if (imageURL_.isEmpty()) {
        setLoadedImage({});
        return;
    }
    const QString path = artwork::ArtworkDecodeCache::pathOf(imageURL_);
    if (auto hit = artwork::ArtworkDecodeCache::cached(path)) {
        setLoadedImage(*hit);
        return;
    }
    ++backgroundLoads_;
    QPointer<ArtworkImageView> self = this;
    QThreadPool* pool = &artworkDecodePool();
    pool->start([self, path, generation, pool] {
        const QImage decoded = artwork::ArtworkDecodeCache::image(path).value_or(QImage());
        // The pool lives on the GUI thread and outlives its jobs: the result
        // lands there, for the load of the URL still set only.
        QMetaObject::invokeMethod(
            pool,
            [self, decoded, generation] {
                // The item is touched only here, on the GUI thread; the worker merely carries the
                // pointer.
                if (self && self->loadGeneration_ == generation) self->setLoadedImage(decoded);
            },
            Qt::QueuedConnection);
    });
}

void ArtworkImageView::setLoadedImage(const QImage& image) {
    // The key tells whether two images share the same data; pixels are not compared.
    const bool changed = image.cacheKey() != loadedImage_.cacheKey() ||
                         image.isNull() != loadedImage_.isNull();
    loadedImage_ = image;
    if (!changed) return;
    emit loadedImageChanged();
    redraw();
}

void ArtworkImageView::redraw() {
    // Both are needed: polish renews the drawn copies, update has them painted.
    polish();
    update();
}

void ArtworkImageView::updatePolish() {
    drawnType_ = type_;
    drawnImage_ = loadedImage_;
    drawnSize_ = size_;
    drawnCornerRadius_ = cornerRadius_;
}

void ArtworkImageView::paint(QPainter* painter) {
    // Centred in the item when it is larger than the square.
    painter->save();
    painter->translate((width() - drawnSize_) / 2, (height() - drawnSize_) / 2);
    artwork::drawArtwork(*painter, drawnType_, drawnImage_, drawnSize_, drawnCornerRadius_);
    painter->restore();
}

}  // namespace velkor::library::view

#include "velkor/library/view/artwork_image_view.hpp"

#include <QPainter>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

#include "velkor/library/artwork/artwork_cache.hpp"

namespace velkor::library {

namespace {

// Decodes away from the GUI thread; a few at a time, so a grid of covers
// coming into view cannot take every core.
QThreadPool& artworkPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setObjectName("velkor-artwork");
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
        return p;
    }();
    return *pool;
}

QString localPath(const QUrl& url) {
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

}  // namespace

ArtworkType artworkTypeFromMap(const QVariantMap& map) {
    if (map.contains("track")) return TrackArtwork{QUuid::fromString(map.value("track").toString())};
    if (map.contains("album"))
        return AlbumArtwork{map.value("artist").toString(), map.value("album").toString()};
    return ArtistArtwork{map.value("artist").toString()};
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

void ArtworkImageView::setArtworkType(const ArtworkType& type) {
    if (type == type_) return;
    type_ = type;
    emit typeChanged();
    redraw();
}

void ArtworkImageView::setImageURL(const QUrl& url) {
    if (url == imageURL_) return;
    imageURL_ = url;
    emit imageURLChanged();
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

void ArtworkImageView::componentComplete() {
    QQuickPaintedItem::componentComplete();
    loadImageIfNeeded();
}

void ArtworkImageView::loadImageIfNeeded() {
    const std::uint64_t generation = ++loadGeneration_;
    if (imageURL_.isEmpty()) {
        setLoadedImage({});
        return;
    }
    const QString path = localPath(imageURL_);
    if (auto hit = ArtworkDecodeCache::cached(path)) {
        setLoadedImage(*hit);
        return;
    }
    ++backgroundLoads_;
    QPointer<ArtworkImageView> self = this;
    artworkPool().start([self, path, generation] {
        const QImage decoded = ArtworkDecodeCache::image(path).value_or(QImage());
        QMetaObject::invokeMethod(
            qApp,
            [self, decoded, generation] {
                // Only the load for the URL still set lands.
                if (self && self->loadGeneration_ == generation) self->setLoadedImage(decoded);
            },
            Qt::QueuedConnection);
    });
}

void ArtworkImageView::setLoadedImage(const QImage& image) {
    const bool changed = image.cacheKey() != loadedImage_.cacheKey() ||
                         image.isNull() != loadedImage_.isNull();
    loadedImage_ = image;
    if (!changed) return;
    emit loadedImageChanged();
    redraw();
}

void ArtworkImageView::redraw() {
    polish();
    update();
}

void ArtworkImageView::updatePolish() {
    drawnType_ = type_;
    drawnImage_ = loadedImage_;
    drawnSize_ = size_;
}

void ArtworkImageView::paint(QPainter* painter) {
    // Centred in the item when it is larger than the square.
    painter->save();
    painter->translate((width() - drawnSize_) / 2, (height() - drawnSize_) / 2);
    drawArtwork(*painter, drawnType_, drawnImage_, drawnSize_);
    painter->restore();
}

}  // namespace velkor::library

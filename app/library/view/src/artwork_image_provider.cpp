/*
 * Serves covers from the decode cache to QML as an image provider; the percent-decoded id is the
 * lookup key, and a miss gives a null image.
 */
#include "velkor/library/view/artwork_image_provider.hpp"

#include <QQmlEngine>
#include <QUrl>

#include "velkor/library/artwork/artwork_cache.hpp"

namespace velkor::library::view {

QImage ArtworkCacheImageProvider::requestImage(const QString& id, QSize* size,
                                               const QSize& requestedSize) {
    std::optional<QImage> img = artwork::ArtworkDecodeCache::image(QUrl::fromPercentEncoding(id.toUtf8()));
    if (!img) return {};
    if (size) *size = img->size();
    // Fills the requested box: 200x100 asked for at 50x50 comes back as 100x50.
    if (requestedSize.isValid() && !requestedSize.isEmpty())
        return img->scaled(requestedSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return *img;
}

void ArtworkCacheImageProvider::install(QQmlEngine* engine) {
    // The engine owns the provider it is given.
    if (engine && !engine->imageProvider(name)) engine->addImageProvider(name, new ArtworkCacheImageProvider);
}

}  // namespace velkor::library::view

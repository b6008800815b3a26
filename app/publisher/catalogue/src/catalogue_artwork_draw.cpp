#include "velkor/publisher/catalogue/catalogue_artwork_draw.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "velkor/foundation/plain_name.hpp"
#include "velkor/library/artwork/album_art.hpp"

namespace velkor::publisher::catalogue {

void drawCatalogueArtwork(QPainter& painter, const CatalogueArtworkFrame& frame) {
    const double size = frame.size;
    if (!(size > 0) || !std::isfinite(size)) return;
    // The content is made in device pixels and laid into the rounded square as
    // a brush, so the edge is antialiased (a clip path is not).
    const QTransform t = painter.deviceTransform();
    const double scale = std::max(std::hypot(t.m11(), t.m12()), 1e-6);
    const int px = std::max(1, int(std::ceil(size * scale)));
    QImage content(px, px, QImage::Format_ARGB32_Premultiplied);
    content.fill(Qt::transparent);
    {
        QPainter cp(&content);
        cp.setRenderHint(QPainter::SmoothPixmapTransform);
        cp.scale(double(px) / size, double(px) / size);
        const QImage& image = frame.image;
        if (!image.isNull() && image.width() > 0 && image.height() > 0) {
            const double iw = image.width(), ih = image.height();
            const double fill = std::max(size / iw, size / ih);
            cp.drawImage(QRectF((size - iw * fill) / 2, (size - ih * fill) / 2, iw * fill,
                                ih * fill),
                         image);
        } else {
            library::drawAlbumArt(cp, frame.trackId, size);
        }
    }
    QPainterPath shape;
    // The plain rounded rectangle stands for the continuous corner.
    shape.addRoundedRect(QRectF(0, 0, size, size), catalogueArtworkRadius, catalogueArtworkRadius);
    QBrush brush(content);
    brush.setTransform(QTransform::fromScale(size / double(px), size / double(px)));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPath(shape);
    painter.restore();
}

std::optional<QString> catalogueArtworkFileName(const QString& trackId, bool thumbnail) {
    if (!foundation::isPlainName(trackId.toStdString())) return std::nullopt;
    return (thumbnail ? QStringLiteral("catalogue-thumb-") : QStringLiteral("catalogue-")) +
           trackId + QStringLiteral(".jpg");
}

}  // namespace velkor::publisher::catalogue

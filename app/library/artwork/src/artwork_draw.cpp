/*
 * Paints an artwork square in two steps. The picture or its placeholder is first drawn into an
 * offscreen image at device resolution, then that image fills a disc or rounded square as a brush.
 * `drawArtwork` only translates an artwork type into placeholder text and shape for
 * `drawArtworkShape`, which does the painting and restores the painter's state afterwards.
 */
#include "velkor/library/artwork/artwork_draw.hpp"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "velkor/foundation/id_text.hpp"
#include "velkor/library/artwork/album_art.hpp"

namespace velkor::library::artwork {

QString artworkPlaceholderText(const ArtworkType& type) {
    // One overload per alternative, so a type added to the variant does not compile until it has
    // its text here.
    struct {
        QString operator()(const ArtistArtwork& a) const { return a.name; }
        QString operator()(const AlbumArtwork& a) const { return a.artist + "|" + a.album; }
        QString operator()(const TrackArtwork& t) const {
            return foundation::idText(t.id);
        }
    } text;
    return std::visit(text, type);
}

void drawArtwork(QPainter& painter, const ArtworkType& type, const QImage& image, double size,
                 double cornerRadius) {
    // An artist becomes a disc, for which the corner radius is ignored.
    drawArtworkShape(painter, image, artworkPlaceholderText(type), size, cornerRadius,
                     std::holds_alternative<ArtistArtwork>(type));
}

void drawArtworkShape(QPainter& painter, const QImage& image, QStringView placeholderText,
                      double size, double cornerRadius, bool disc) {
    if (!(size > 0) || !std::isfinite(size)) return;
    const QRectF square(0, 0, size, size);
    // The content is made in device pixels, then laid into the clip shape as
    // a brush, so that the shape's edge is antialiased (a clip path is not).
    const QTransform t = painter.deviceTransform();
    const double scale = std::max(std::hypot(t.m11(), t.m12()), 1e-6);
    const int px = std::max(1, int(std::ceil(size * scale)));
    QImage content(px, px, QImage::Format_ARGB32_Premultiplied);
    content.fill(Qt::transparent);
    {
        QPainter cp(&content);
        cp.setRenderHint(QPainter::SmoothPixmapTransform);
        // Maps `size` points onto exactly `px` pixels despite the rounding up: size 33 at scale
        // 1.25 needs 41.25, so 42 pixels and a factor of 42/33.
        cp.scale(double(px) / size, double(px) / size);
        if (!image.isNull() && image.width() > 0 && image.height() > 0) {
            // Fill with the aspect kept; the overflow is cut off evenly.
            const double iw = image.width(), ih = image.height();
            // The larger ratio covers the square: 400 × 200 into 100 gives 0.5, so 200 × 100
            // placed at x = -50, losing 50 points on each side.
            const double fill = std::max(size / iw, size / ih);
            const QRectF target((size - iw * fill) / 2, (size - ih * fill) / 2, iw * fill,
                                ih * fill);
            cp.drawImage(target, image);
        } else {
            drawAlbumArt(cp, placeholderText, size);
        }
    }
    QPainterPath shape;
    if (disc)
        shape.addEllipse(square);
    else
        // Continuous corners approximated by circular arcs.
        shape.addRoundedRect(square, cornerRadius, cornerRadius);
    QBrush brush(content);
    // Undoes the scaling above, so the brush's `px` pixels span `size` points again and line up
    // with the shape.
    brush.setTransform(QTransform::fromScale(size / double(px), size / double(px)));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPath(shape);
    painter.restore();
}

}  // namespace velkor::library::artwork

/*
 * Turns a text into a placeholder picture that needs no image file. The text is hashed, and the
 * hash picks a two-colour palette, a pattern and a seed; `draw` then paints a diagonal gradient
 * and lays the shapes from `patternShapes` over it. The choice depends on the text and the
 * process's hash seed, not on the size, so one text keeps its palette and pattern at whatever size
 * it is drawn.
 */
#include "velkor/library/artwork/album_art.hpp"

#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QRandomGenerator>

#include <cmath>
#include <limits>

namespace velkor::library::artwork {

namespace AlbumArtGenerator {

namespace {

QColor rgb(double r, double g, double b) {
    return QColor::fromRgbF(float(r), float(g), float(b), 1.0f);
}

// Drawn once per process: the same text keeps its art for the whole run.
std::size_t processHashSeed() {
    // A function-local static is set once even when threads race to the first call. Another run
    // draws its own seed, so a choice means nothing beyond the process.
    static const std::size_t seed = std::size_t(QRandomGenerator::system()->generate64());
    return seed;
}

}  // namespace

const std::array<Palette, 15> colorPalettes = {{
    {rgb(0.98, 0.50, 0.45), rgb(0.85, 0.32, 0.31)},
    {rgb(0.96, 0.64, 0.38), rgb(0.85, 0.42, 0.20)},
    {rgb(0.95, 0.77, 0.30), rgb(0.80, 0.58, 0.20)},
    {rgb(0.20, 0.60, 0.86), rgb(0.10, 0.45, 0.70)},
    {rgb(0.40, 0.75, 0.85), rgb(0.20, 0.55, 0.65)},
    {rgb(0.30, 0.50, 0.70), rgb(0.15, 0.30, 0.50)},
    {rgb(0.70, 0.30, 0.85), rgb(0.50, 0.20, 0.65)},
    {rgb(0.85, 0.35, 0.75), rgb(0.70, 0.20, 0.60)},
    {rgb(0.60, 0.40, 0.80), rgb(0.40, 0.25, 0.60)},
    {rgb(0.30, 0.75, 0.55), rgb(0.15, 0.60, 0.40)},
    {rgb(0.50, 0.80, 0.40), rgb(0.35, 0.65, 0.25)},
    {rgb(0.20, 0.60, 0.50), rgb(0.10, 0.45, 0.35)},
    {rgb(0.85, 0.45, 0.65), rgb(0.65, 0.25, 0.50)},
    {rgb(0.60, 0.50, 0.80), rgb(0.40, 0.35, 0.60)},
    {rgb(0.75, 0.60, 0.45), rgb(0.60, 0.45, 0.30)},
}};

std::int64_t hashOf(QStringView text) {
    static_assert(sizeof(std::size_t) == 8, "the placeholder hash is 64 bits");
    const auto h = std::int64_t(qHash(text, processHashSeed()));
    // The smallest value has no positive counterpart in 64 bits, so negating it would overflow; it
    // becomes 0.
    if (h == std::numeric_limits<std::int64_t>::min()) return 0;
    return h < 0 ? -h : h;
}

AlbumArtChoice chooseForHash(std::int64_t h) {
    if (h == std::numeric_limits<std::int64_t>::min()) h = 0;
    if (h < 0) h = -h;
    // Palette and pattern come from separate digits of the hash: 1234567 % 15 = 7, then 82304 % 10
    // = 4. The 15 has to follow the length of `colorPalettes`, or added palettes are not picked.
    return {int(h % 15), int((h / 15) % 10), h};
}

AlbumArtChoice choose(QStringView text) {
    return chooseForHash(hashOf(text));
}

void draw(QPainter& painter, const AlbumArtChoice& choice, double size) {
    // Written as a negated comparison so that NaN is turned away too.
    if (!(size > 0) || !std::isfinite(size)) return;
    const QRectF square(0, 0, size, size);
    const Palette& p = colorPalettes[size_t(choice.palette) % colorPalettes.size()];
    QLinearGradient gradient(square.topLeft(), square.bottomRight());
    gradient.setColorAt(0, p.start);
    gradient.setColorAt(1, p.end);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(square, gradient);

    const auto shapes = patternShapes(choice.pattern, choice.seed, size, size);
    if (!shapes.empty()) {
        // The layer in device pixels, so that the overlay blends at the
        // resolution the picture is shown in.
        const QTransform t = painter.deviceTransform();
        // The length of the transformed x unit, which a rotation leaves unchanged: size 40 at
        // scale 2 gives an 80-pixel layer. The lower bound keeps a collapsed transform from giving
        // a pixel ratio of 0.
        const double scale = std::max(std::hypot(t.m11(), t.m12()), 1e-6);
        const int px = std::max(1, int(std::ceil(size * scale)));
        QImage layer(px, px, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(scale);
        layer.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the layer is drawn below.
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            for (const ArtShape& s : shapes) {
                QColor white(255, 255, 255);
                white.setAlphaF(float(s.alpha));
                if (s.paint == ArtShape::Paint::fill) {
                    lp.fillPath(s.path, white);
                } else {
                    QPen pen(white, s.width);
                    pen.setCapStyle(Qt::FlatCap);
                    pen.setJoinStyle(Qt::MiterJoin);
                    lp.strokePath(s.path, pen);
                }
            }
        }
        // Multiplied in, so a caller's own fade carries on: 0.5 becomes 0.425.
        painter.setOpacity(painter.opacity() * 0.85);
        // Overlay blends with what is already there, so the gradient has to be painted first.
        painter.setCompositionMode(QPainter::CompositionMode_Overlay);
        painter.drawImage(square, layer);
    }
    painter.restore();
}

}  // namespace AlbumArtGenerator

void drawAlbumArt(QPainter& painter, QStringView text, double size) {
    AlbumArtGenerator::draw(painter, AlbumArtGenerator::choose(text), size);
}

}  // namespace velkor::library::artwork

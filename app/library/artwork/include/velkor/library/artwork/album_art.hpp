#pragma once
// Placeholder cover art for anything without a picture of its own: a
// two-colour diagonal gradient with one of ten white patterns over it, chosen
// by a hash of a text. The hash is keyed once per process, so a text keeps its
// picture during a run and may get another at the next launch.

#include <QColor>
#include <QPainterPath>
#include <QStringView>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

class QPainter;

namespace velkor::library::artwork {

// What one text draws: palette H mod 15, pattern (H div 15) mod 10, seed H.
struct AlbumArtChoice {
    int palette = 0;
    int pattern = 0;
    std::int64_t seed = 0;
    bool operator==(const AlbumArtChoice&) const = default;
};

// One shape of a pattern, in canvas points (origin top-left, y down), drawn
// in white at `alpha`: filled, or stroked with a plain pen of `width`.
struct ArtShape {
    enum class Paint { fill, stroke };
    QPainterPath path;
    Paint paint = Paint::stroke;
    double alpha = 1;
    double width = 0;  // stroke only
};

namespace AlbumArtGenerator {

struct Palette {
    QColor start;  // top-left
    QColor end;    // bottom-right
};
extern const std::array<Palette, 15> colorPalettes;

// The process's keyed 64-bit hash of `text`, as a signed number made
// non-negative (the most negative value, which has no counterpart, gives 0).
std::int64_t hashOf(QStringView text);
// The choice for a hash already made non-negative (tests give H directly).
AlbumArtChoice chooseForHash(std::int64_t h);
AlbumArtChoice choose(QStringView text);

// The shapes of pattern `pattern` (9 and above: the starburst) for `seed` on
// a canvas of w by h points, in drawing order. Nothing for a canvas of zero
// or negative width or height, where the steps of most patterns would be 0.
std::vector<ArtShape> patternShapes(int pattern, std::int64_t seed, double w, double h);

// The picture of `choice` in the square (0, 0, size, size) of `painter`:
// the gradient, then the pattern layer at opacity 0.85 in overlay mode.
// A size of 0 or less draws nothing; an unusable pattern size draws the
// gradient only.
void draw(QPainter& painter, const AlbumArtChoice& choice, double size);

}  // namespace AlbumArtGenerator

// The placeholder of `text` at `size` points.
void drawAlbumArt(QPainter& painter, QStringView text, double size);

// Calls f(v) for "v from a up to b by d": a + k·d (one rounding) while below
// b, then b itself when a value equals it. No value when d is not positive.
template <class F>
void forEachStep(double a, double b, double d, F&& f) {
    if (!(d > 0)) return;
    for (std::int64_t k = 0;; ++k) {
        const double v = std::fma(double(k), d, a);
        if (v < b) {
            f(v);
            // A step too small to move the value would never end.
            if (k > 0 && v == std::fma(double(k - 1), d, a)) return;
        } else {
            if (v == b) f(b);
            return;
        }
    }
}

}  // namespace velkor::library::artwork

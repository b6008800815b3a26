// The ten patterns as shape lists. Seeds are non-negative; sums that could
// pass the largest 64-bit value wrap, and a remainder of a wrapped (negative)
// sum is taken as the non-negative one, so every radius stays in its range.

#include <cmath>
#include <numbers>

#include "velkor/library/artwork/album_art.hpp"

namespace velkor::library::artwork::AlbumArtGenerator {

namespace {

using Paint = ArtShape::Paint;

// Signed overflow is undefined, so the sum is made in unsigned arithmetic, where it wraps, and
// converted back.
std::int64_t wrappingAdd(std::int64_t s, std::int64_t k) {
    return std::int64_t(std::uint64_t(s) + std::uint64_t(k));
}

// The built-in remainder takes the sign of `v`: -3 % 10 is -3, which becomes 7 here.
std::int64_t floorMod(std::int64_t v, std::int64_t m) {
    const std::int64_t r = v % m;
    return r < 0 ? r + m : r;
}

// A seed's phase taken within one turn before small angles are added to it:
// a hash-sized seed gives phases near 10^17, where a double's step is 16
// radians, so the wave's x term and the rays' spacing would round away
// (flat waves, rays falling onto one or two angles). The same angle, kept
// precise; for small seeds it changes nothing but the last bits.
double turnRemainder(double phase) {
    return std::fmod(phase, 2 * std::numbers::pi);
}

ArtShape stroked(QPainterPath path, double alpha, double width) {
    return {std::move(path), Paint::stroke, alpha, width};
}

QPainterPath line(double x0, double y0, double x1, double y1) {
    QPainterPath p;
    p.moveTo(x0, y0);
    p.lineTo(x1, y1);
    return p;
}

QPainterPath circle(double cx, double cy, double r) {
    QPainterPath p;
    p.addEllipse(QRectF(cx - r, cy - r, 2 * r, 2 * r));
    return p;
}

// Five to seven discs whose centres stay within 0.2 to 0.8 of each side, since sine and cosine
// plus 1 run from 0 to 2.
void circles(std::vector<ArtShape>& out, std::int64_t s, double w, double h) {
    const int n = int(s % 3) + 5;
    for (int k = 0; k < n; ++k) {
        const double theta = double(wrappingAdd(s, 37 * std::int64_t(k))) * 0.001;
        const double x = ((std::sin(theta) + 1) * 0.3 + 0.2) * w;
        const double y = ((std::cos(theta) + 1) * 0.3 + 0.2) * h;
        // The last digit of the sum sets the radius, from 0.15 to 0.33 of the width. With seed
        // 1000 the second circle has 1017, digit 7, so 0.29.
        const double r = (double(floorMod(wrappingAdd(s, 17 * std::int64_t(k)), 10)) * 0.02 + 0.15) * w;
        const QPainterPath p = circle(x, y, r);
        // Fill and outline go in as a pair, so a later disc is painted over the outlines of
        // earlier ones.
        out.push_back({p, Paint::fill, 0.4, 0});
        out.push_back(stroked(p, 0.6, 2));
    }
}

// Three to five lines, each with one to three full swings across the width. Seed 1000 at height
// 100 gives 4 lines with base heights 0, 25, 50 and 75, two swings each.
void waves(std::vector<ArtShape>& out, std::int64_t s, double w, double h) {
    const int n = int(s % 3) + 3;
    const double cycles = double(s % 3 + 1);
    for (int i = 0; i < n; ++i) {
        const double y0 = i * h / n;
        const double phase = turnRemainder(double(wrappingAdd(s, i)) * 0.1);
        QPainterPath p;
        p.moveTo(0, y0);
        // The run begins at x = 0 again, so the path first goes straight from the base height to
        // the wave. The step is 2 points at each size, so a wider canvas gets more points rather
        // than coarser curves.
        forEachStep(0, w, 2, [&](double x) {
            p.lineTo(x, y0 + 0.1 * h * std::sin(phase + (x / w) * std::numbers::pi * 2 * cycles));
        });
        out.push_back(stroked(std::move(p), 0.5, 3));
    }
}

void grid(std::vector<ArtShape>& out, std::int64_t s, double w, double h) {
    // One step, taken from the width, serves both directions, so the cells are square even when
    // the height differs. Seed 1000 at width 100 gives 20.
    const double d = w / double(s % 3 + 4);
    forEachStep(0, w, d, [&](double x) { out.push_back(stroked(line(x, 0, x, h), 0.5, 1)); });
    forEachStep(0, h, d, [&](double y) { out.push_back(stroked(line(0, y, w, y), 0.5, 1)); });
}

void diagonals(std::vector<ArtShape>& out, std::int64_t s, double w, double h) {
    const double d = w / double(s % 4 + 6);
    // Each line moves right by `h` on its way down, so the run starts at -h; starting at 0 would
    // leave the lower left triangle empty.
    forEachStep(-h, w + h, d,
                [&](double x) { out.push_back(stroked(line(x, 0, x + h, h), 0.25, 2)); });
}

void dots(std::vector<ArtShape>& out, std::int64_t s, double w, double h) {
    const double d = w / double(s % 3 + 6);
    // The radius is 2 to 4 points and does not grow with the canvas, unlike the spacing; the
    // half-step start centres each dot in its cell.
    const double r = double(s % 3 + 2);
    forEachStep(d / 2, w, d, [&](double x) {
        forEachStep(d / 2, h, d,
                    [&](double y) { out.push_back({circle(x, y, r), Paint::fill, 0.4, 0}); });
    });
}

void hexagons(std::vector<ArtShape>& out, std::int64_t s, double w, double h) {
    const double c = w / double(s % 2 + 4);
    const double r = c / 2;
    const auto rows = std::int64_t(std::floor(h / c));
    const auto cols = std::int64_t(std::floor(w / c));
    // Corner angles in degrees. As y grows downwards, -90 is the top corner, so the hexagons stand
    // on a point.
    static constexpr double kAngles[] = {-90, -30, 30, 90, 150, 210};
    for (std::int64_t j = 0; j <= rows; ++j)
        for (std::int64_t k = 0; k <= cols; ++k) {
            const double y = c * double(j) * 0.866;
            // Odd rows move right by half a cell, and rows stand 0.866 of a cell apart, which
            // gives the honeycomb layout.
            const double x = c * double(k) + (j % 2 == 1 ? r : 0);
            QPainterPath p;
            for (int a = 0; a < 6; ++a) {
                const double rad = kAngles[a] * std::numbers::pi / 180;
                const QPointF pt(x + r * std::cos(rad), y + r * std::sin(rad));
                if (a == 0)
                    p.moveTo(pt);
                else
                    p.lineTo(pt);
            }
            p.closeSubpath();
            out.push_back(stroked(std::move(p), 0.5, 2.5));
        }
}

void triangles(std::vector<ArtShape>& out, std::int64_t s, double w, double h) {
    const double t = w / double(s % 2 + 3);
    // The loops include the last index to cover a height that is no whole number of cells: with t
    // = 25 and h = 110, row 4 spans 100 to 125, and the drawing layer cuts the excess.
    const auto rows = std::int64_t(std::floor(h / t));
    const auto cols = std::int64_t(std::floor(w / t));
    for (std::int64_t j = 0; j <= rows; ++j)
        for (std::int64_t k = 0; k <= cols; ++k) {
            const double x = double(k) * t, y = double(j) * t;
            QPainterPath p;
            // Parity survives the wrap of a sum near the largest value.
            if (((std::uint64_t(s) + std::uint64_t(j) + std::uint64_t(k)) & 1) == 0) {
                // Even parity points up, odd points down, so neighbours in a row or a column
                // alternate.
                p.moveTo(x, y + t);
                p.lineTo(x + t / 2, y);
                p.lineTo(x + t, y + t);
            } else {
                p.moveTo(x, y);
                p.lineTo(x + t, y);
                p.lineTo(x + t / 2, y + t);
            }
            p.closeSubpath();
            out.push_back(stroked(std::move(p), 0.5, 2.5));
        }
}

void concentric(std::vector<ArtShape>& out, std::int64_t s, double w, double h) {
    const int n = int(s % 3) + 5;
    const double cx = (double(s % 40) * 0.01 + 0.3) * w;
    // Dividing by 40 first takes the next digit of the seed, so y varies independently of x. Seed
    // 1000 gives 0 and 25, a centre at 0.30 of the width and 0.55 of the height.
    const double cy = (double((s / 40) % 40) * 0.01 + 0.3) * h;
    for (int i = 0; i < n; ++i)
        out.push_back(stroked(circle(cx, cy, (i * 0.12 + 0.15) * w), 0.5, 2.5));
}

void zigzag(std::vector<ArtShape>& out, std::int64_t s, double w, double h) {
    const int m = int(s % 3);
    const double g = w / double(m + 5);
    const double q = h / double(m + 4);
    for (int i = 0; i < m + 4; ++i) {
        QPainterPath p;
        p.moveTo(0, i * q);
        // Flips at each point, so corners lie half a row below and above the base line in turn; at
        // h = 100 with m = 1, that is 10 points either way.
        double sigma = 1;
        forEachStep(0, w, g, [&](double x) {
            p.lineTo(x, i * q + 0.5 * q * sigma);
            sigma = -sigma;
        });
        out.push_back(stroked(std::move(p), 0.4, 2));
    }
}

void starburst(std::vector<ArtShape>& out, std::int64_t s, double w, double h) {
    // Eight to fifteen rays, a full turn divided evenly; their ends lie on the ellipse that
    // touches the canvas sides.
    const int n = int(s % 8) + 8;
    for (int i = 0; i < n; ++i) {
        const double a = turnRemainder(double(s) * 0.01) + i * 2 * std::numbers::pi / n;
        out.push_back(stroked(
            line(w / 2, h / 2, w / 2 + (w / 2) * std::cos(a), h / 2 + (h / 2) * std::sin(a)), 0.5,
            2.5));
    }
}

}  // namespace

// The one entry to the pattern functions, which rely on its checks: they divide by the sides and
// steps without testing them, and take remainders of a seed they expect to be non-negative. Shapes
// come back in painting order.
std::vector<ArtShape> patternShapes(int pattern, std::int64_t seed, double w, double h) {
    std::vector<ArtShape> out;
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return out;
    // Brought to the same seed `chooseForHash` would give; a negative remainder would change the
    // shape counts and steps.
    if (seed < 0) seed = chooseForHash(seed).seed;
    switch (pattern) {
        case 0: circles(out, seed, w, h); break;
        case 1: waves(out, seed, w, h); break;
        case 2: grid(out, seed, w, h); break;
        case 3: diagonals(out, seed, w, h); break;
        case 4: dots(out, seed, w, h); break;
        case 5: hexagons(out, seed, w, h); break;
        case 6: triangles(out, seed, w, h); break;
        case 7: concentric(out, seed, w, h); break;
        case 8: zigzag(out, seed, w, h); break;
        // Takes pattern 9 and also numbers outside the range, so an unknown pattern still draws.
        default: starburst(out, seed, w, h); break;
    }
    return out;
}

}  // namespace velkor::library::artwork::AlbumArtGenerator

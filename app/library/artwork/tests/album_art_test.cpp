// The placeholder art: choice from the hash, the ten patterns as shape data,
// and the composed picture.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <tuple>
#include <string>

#include "velkor/library/artwork/album_art.hpp"

using namespace velkor::library::artwork;
namespace gen = velkor::library::artwork::AlbumArtGenerator;

namespace album_art_test {

// Every point of a path, in order.
std::vector<QPointF> pointsOf(const QPainterPath& p) {
    std::vector<QPointF> out;
    for (int i = 0; i < p.elementCount(); ++i)
        out.emplace_back(p.elementAt(i).x, p.elementAt(i).y);
    return out;
}

QRectF boundsOf(const ArtShape& s) {
    return s.path.boundingRect();
}

// A seed whose pattern-selecting remainders are `mod3` (and `mod2`, `mod4`, `mod8`, `mod40`).
std::int64_t seedWithMod3(int mod3) {
    return 3000 + mod3;  // 3000 is divisible by 3
}

TEST(AlbumArtChoice, AHashOf1234567IsPalette7DotsSeed1234567) {
    const auto c = gen::chooseForHash(1234567);
    EXPECT_EQ(c.palette, 7);
    EXPECT_EQ(c.pattern, 4);
    EXPECT_EQ(c.seed, 1234567);
}

TEST(AlbumArtChoice, TheMostNegativeHashIsZeroAndOthersTheirAbsoluteValue) {
    EXPECT_EQ(gen::chooseForHash(std::numeric_limits<std::int64_t>::min()),
              (AlbumArtChoice{0, 0, 0}));
    EXPECT_EQ(gen::chooseForHash(-1234567), gen::chooseForHash(1234567));
    const auto top = gen::chooseForHash(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(top.seed, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(top.palette, int(std::numeric_limits<std::int64_t>::max() % 15));
}

TEST(AlbumArtChoice, OneTextKeepsItsChoiceDuringARunAndAtEverySize) {
    const auto a = gen::choose(u"Nova Lights|Blue Hour");
    EXPECT_EQ(a, gen::choose(u"Nova Lights|Blue Hour"));
    EXPECT_GE(a.seed, 0);
    EXPECT_EQ(a, gen::chooseForHash(gen::hashOf(u"Nova Lights|Blue Hour")));
    // Different texts usually differ: of 200, far more than one choice.
    std::set<std::tuple<int, int, std::int64_t>> seen;
    for (int i = 0; i < 200; ++i) {
        const auto c = gen::choose(QString("Artist %1").arg(i));
        seen.insert({c.palette, c.pattern, c.seed});
        EXPECT_GE(c.palette, 0);
        EXPECT_LT(c.palette, 15);
        EXPECT_GE(c.pattern, 0);
        EXPECT_LT(c.pattern, 10);
    }
    EXPECT_GT(seen.size(), 190u);
}

// Shape count and first shape of each pattern for seed 1000 on a 100-point
// canvas (1000 mod 2 = 0, mod 3 = 1, mod 4 = 0, mod 8 = 0, mod 40 = 0).
TEST(AlbumArtPatterns, ShapeCountAndFirstShapeOfEachOfTheTen) {
    struct Row {
        int pattern;
        size_t count;
        ArtShape::Paint paint;
        double alpha;
        double width;
        QRectF firstBounds;
    };
    const double sin1 = std::sin(1.0), cos1 = std::cos(1.0);
    const double cx = ((sin1 + 1) * 0.3 + 0.2) * 100, cy = ((cos1 + 1) * 0.3 + 0.2) * 100;
    const double r0 = 0.15 * 100;  // (1000 mod 10) = 0
    const Row rows[] = {
        // circles: 1000 mod 3 + 5 = 6, filled then outlined
        {0, 12, ArtShape::Paint::fill, 0.4, 0, QRectF(cx - r0, cy - r0, 2 * r0, 2 * r0)},
        // waves: 4 lines; the first is a line at y0 = 0 swinging by 10
        {1, 4, ArtShape::Paint::stroke, 0.5, 3, QRectF()},
        // grid: step 100/5 = 20 → 6 vertical and 6 horizontal lines
        {2, 12, ArtShape::Paint::stroke, 0.5, 1, QRectF(0, 0, 0, 100)},
        // diagonals: step 100/6, from -100 up to 200 → 18 lines
        {3, 18, ArtShape::Paint::stroke, 0.25, 2, QRectF(-100, 0, 100, 100)},
        // dots: step 100/7, radius 3, 7 × 7
        {4, 49, ArtShape::Paint::fill, 0.4, 0, QRectF(50.0 / 7 - 3, 50.0 / 7 - 3, 6, 6)},
        // hexagons: cell 25, rows and columns 0…4
        {5, 25, ArtShape::Paint::stroke, 0.5, 2.5, QRectF(-12.5 * 0.866025, -12.5, 25 * 0.866025, 25)},
        // triangles: cell 100/3, rows and columns 0…3 (100 / (100/3) rounds
        // to 3); seed even → the first points up
        {6, 16, ArtShape::Paint::stroke, 0.5, 2.5, QRectF(0, 0, 100.0 / 3, 100.0 / 3)},
        // concentric: 6 rings around (30, (25 mod 40)·1 + 30 = 55)
        {7, 6, ArtShape::Paint::stroke, 0.5, 2.5, QRectF(30 - 15, 55 - 15, 30, 30)},
        // zigzag: m = 1 → 5 lines, segments of 100/6
        // points at x = 0 … 100 by 100/6 (6 · 100/6 rounds to 100 exactly)
        {8, 5, ArtShape::Paint::stroke, 0.4, 2, QRectF(0, -10, 100, 20)},
        // starburst: 8 rays
        {9, 8, ArtShape::Paint::stroke, 0.5, 2.5, QRectF()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("pattern " + std::to_string(row.pattern));
        const auto shapes = gen::patternShapes(row.pattern, 1000, 100, 100);
        ASSERT_EQ(shapes.size(), row.count);
        EXPECT_EQ(shapes[0].paint, row.paint);
        EXPECT_DOUBLE_EQ(shapes[0].alpha, row.alpha);
        EXPECT_DOUBLE_EQ(shapes[0].width, row.width);
        if (!row.firstBounds.isNull()) {
            const QRectF b = boundsOf(shapes[0]);
            EXPECT_NEAR(b.left(), row.firstBounds.left(), 1e-3);
            EXPECT_NEAR(b.top(), row.firstBounds.top(), 1e-3);
            EXPECT_NEAR(b.width(), row.firstBounds.width(), 1e-3);
            EXPECT_NEAR(b.height(), row.firstBounds.height(), 1e-3);
        }
    }
    // The first wave starts at (0, 0) and its first point is sin(1000 · 0.1) high.
    const auto wave = pointsOf(gen::patternShapes(1, 1000, 100, 100)[0].path);
    ASSERT_GE(wave.size(), 3u);
    EXPECT_EQ(wave[0], QPointF(0, 0));
    EXPECT_NEAR(wave[1].y(), 0.1 * 100 * std::sin(100.0), 1e-9);
    EXPECT_EQ(wave.size(), 2u + 50u);  // the start, then x = 0, 2, …, 100
    // The first ray runs from the centre at angle 1000 · 0.01 = 10.
    const auto ray = pointsOf(gen::patternShapes(9, 1000, 100, 100)[0].path);
    EXPECT_EQ(ray[0], QPointF(50, 50));
    EXPECT_NEAR(ray[1].x(), 50 + 50 * std::cos(10.0), 1e-9);
    EXPECT_NEAR(ray[1].y(), 50 + 50 * std::sin(10.0), 1e-9);
}

TEST(AlbumArtPatterns, NineAndAboveAndBelowZeroAreTheStarburst) {
    const auto star = gen::patternShapes(9, 77, 100, 100);
    for (int pattern : {10, 11, 999, -1}) {
        const auto other = gen::patternShapes(pattern, 77, 100, 100);
        ASSERT_EQ(other.size(), star.size()) << pattern;
        for (size_t i = 0; i < star.size(); ++i)
            EXPECT_EQ(pointsOf(other[i].path), pointsOf(star[i].path));
    }
    EXPECT_EQ(star.size(), size_t(77 % 8 + 8));
}

TEST(AlbumArtPatterns, GridAtWidth100WithSeedMod3ZeroHasVerticalLinesAt0To100) {
    const auto shapes = gen::patternShapes(2, seedWithMod3(0), 100, 100);
    std::vector<double> vertical;
    for (const auto& s : shapes) {
        const auto pts = pointsOf(s.path);
        if (pts[0].x() == pts[1].x()) vertical.push_back(pts[0].x());
    }
    EXPECT_EQ(vertical, (std::vector<double>{0, 25, 50, 75, 100}));
    EXPECT_EQ(shapes.size(), 10u);
}

TEST(AlbumArtPatterns, CirclesWithSeedMod3TwoAreSevenFilledThenOutlined) {
    const auto shapes = gen::patternShapes(0, seedWithMod3(2), 100, 100);
    ASSERT_EQ(shapes.size(), 14u);
    for (size_t i = 0; i < 14; i += 2) {
        EXPECT_EQ(shapes[i].paint, ArtShape::Paint::fill);
        EXPECT_DOUBLE_EQ(shapes[i].alpha, 0.4);
        EXPECT_EQ(shapes[i + 1].paint, ArtShape::Paint::stroke);
        EXPECT_DOUBLE_EQ(shapes[i + 1].alpha, 0.6);
        EXPECT_DOUBLE_EQ(shapes[i + 1].width, 2);
        EXPECT_EQ(boundsOf(shapes[i]), boundsOf(shapes[i + 1]));
    }
}

TEST(AlbumArtPatterns, HexagonOddRowsShiftHalfACellAndRowsStand0866CellsApart) {
    const double c = 25;  // seed 1000: 100 / (0 + 4)
    const auto shapes = gen::patternShapes(5, 1000, 100, 100);
    ASSERT_EQ(shapes.size(), 25u);
    auto centre = [&](size_t i) { return boundsOf(shapes[i]).center(); };
    // Row 0, column 0 and row 1, column 0 (row by row, five columns each).
    EXPECT_NEAR(centre(0).x(), 0, 1e-9);
    EXPECT_NEAR(centre(5).x(), c / 2, 1e-9);
    EXPECT_NEAR(centre(10).x(), 0, 1e-9);
    // The top corner is a corner: y − r, which puts the centre at y.
    const auto top0 = pointsOf(shapes[0].path)[0];
    const auto top1 = pointsOf(shapes[5].path)[0];
    EXPECT_NEAR(top1.y() - top0.y(), c * 0.866, 1e-9);
    EXPECT_NEAR(top0.y(), -c / 2, 1e-9);
    EXPECT_EQ(pointsOf(shapes[0].path).size(), 7u);  // six corners, closed
}

TEST(AlbumArtPatterns, EveryLengthScalesWithSizeButDotRadiusAndWidths) {
    for (int pattern = 0; pattern < 10; ++pattern)
        for (std::int64_t seed : {std::int64_t(1000), std::int64_t(1234567), std::int64_t(42)}) {
            SCOPED_TRACE("pattern " + std::to_string(pattern) + " seed " + std::to_string(seed));
            const auto small = gen::patternShapes(pattern, seed, 40, 40);
            const auto large = gen::patternShapes(pattern, seed, 200, 200);
            if (pattern == 1) {
                // Waves step x by 2 points whatever the size: more points, same lines.
                EXPECT_EQ(small.size(), large.size());
                continue;
            }
            // A run's last value may land exactly on its limit at one size and
            // one rounding past it at the other (diagonals of seed 1000 end on
            // x = 80 at 40 points, not on 400 at 200): one line more or less.
            const size_t common = std::min(small.size(), large.size());
            EXPECT_LE(std::max(small.size(), large.size()) - common, pattern == 3 ? 1u : 0u);
            for (size_t i = 0; i < common; ++i) {
                EXPECT_EQ(small[i].width, large[i].width);
                EXPECT_EQ(small[i].alpha, large[i].alpha);
                if (pattern == 4) {
                    // The dot's centre scales, its radius does not.
                    const QRectF a = boundsOf(small[i]), b = boundsOf(large[i]);
                    EXPECT_NEAR(b.center().x(), a.center().x() * 5, 1e-9);
                    EXPECT_NEAR(b.center().y(), a.center().y() * 5, 1e-9);
                    EXPECT_NEAR(a.width(), b.width(), 1e-9);
                    EXPECT_NEAR(a.width(), 2.0 * double(seed % 3 + 2), 1e-9);
                    continue;
                }
                const auto pa = pointsOf(small[i].path), pb = pointsOf(large[i].path);
                ASSERT_EQ(pa.size(), pb.size());
                for (size_t k = 0; k < pa.size(); ++k) {
                    EXPECT_NEAR(pb[k].x(), pa[k].x() * 5, 1e-9);
                    EXPECT_NEAR(pb[k].y(), pa[k].y() * 5, 1e-9);
                }
            }
        }
}

TEST(AlbumArtPatterns, ExtremeSeedsAndEmptyCanvasesDoNotFail) {
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    for (int pattern = 0; pattern < 10; ++pattern) {
        SCOPED_TRACE(pattern);
        const auto shapes = gen::patternShapes(pattern, top, 100, 100);
        EXPECT_FALSE(shapes.empty());
        for (const auto& s : shapes)
            for (const auto& p : pointsOf(s.path)) {
                EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
                EXPECT_LT(std::fabs(p.x()), 1000);
            }
        EXPECT_TRUE(gen::patternShapes(pattern, top, 0, 0).empty());
        EXPECT_TRUE(gen::patternShapes(pattern, 1000, -5, -5).empty());
        EXPECT_TRUE(gen::patternShapes(pattern, 1000, std::nan(""), 10).empty());
    }
    // Circles near the top wrap their sums and keep radii within 0.15…0.33 of the width.
    for (const auto& s : gen::patternShapes(0, top, 100, 100)) {
        const double r = boundsOf(s).width() / 2;
        EXPECT_GE(r, 15 - 1e-9);
        EXPECT_LE(r, 33 + 1e-9);
    }
}

// Hash-sized seeds (up to 2^63) keep the waves wavy and the rays apart.
TEST(AlbumArtPatterns, HashSizedSeedsStillDrawWavesAndEvenlySpacedRays) {
    const std::int64_t big = 8'646'911'284'551'352'320;  // about 0.94 · 2^63
    for (const auto& wave : gen::patternShapes(1, big, 200, 200)) {
        double low = 1e9, high = -1e9;
        for (const auto& p : pointsOf(wave.path)) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
        EXPECT_GT(high - low, 0.19 * 200 * 0.9);  // swings by ±0.1 h
    }
    const auto rays = gen::patternShapes(9, big, 200, 200);
    ASSERT_EQ(rays.size(), size_t(big % 8 + 8));
    const double step = 2 * std::numbers::pi / double(rays.size());
    for (size_t i = 1; i < rays.size(); ++i) {
        const auto a = pointsOf(rays[i - 1].path)[1] - QPointF(100, 100);
        const auto b = pointsOf(rays[i].path)[1] - QPointF(100, 100);
        const double turn = std::remainder(std::atan2(b.y(), b.x()) - std::atan2(a.y(), a.x()),
                                           2 * std::numbers::pi);
        EXPECT_NEAR(turn, step, 1e-9);
    }
}

TEST(AlbumArtRuns, StepsEndBelowTheLimitOrOnIt) {
    std::vector<double> got;
    forEachStep(0, 100, 25, [&](double v) { got.push_back(v); });
    EXPECT_EQ(got, (std::vector<double>{0, 25, 50, 75, 100}));
    got.clear();
    forEachStep(0, 10, 3, [&](double v) { got.push_back(v); });
    EXPECT_EQ(got, (std::vector<double>{0, 3, 6, 9}));
    got.clear();
    forEachStep(0, 10, 0, [&](double v) { got.push_back(v); });
    forEachStep(0, 10, -1, [&](double v) { got.push_back(v); });
    forEachStep(1e300, 2e300, 1, [&](double v) { got.push_back(v); });
    EXPECT_LE(got.size(), 2u);  // a step too small to move stops at once
}

QImage renderArt(const AlbumArtChoice& c, int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    gen::draw(p, c, size);
    return img;
}

TEST(AlbumArtPicture, GradientRunsFromThePalettesFirstToItsSecondColourUnderThePattern) {
    for (int palette : {0, 7, 14}) {
        // Concentric rings of seed 0 leave the two far corners untouched.
        const QImage img = renderArt({palette, 7, 0}, 200);
        const QColor tl = img.pixelColor(0, 0), br = img.pixelColor(199, 199);
        const auto& pal = gen::colorPalettes[size_t(palette)];
        EXPECT_NEAR(tl.redF(), pal.start.redF(), 0.02);
        EXPECT_NEAR(tl.greenF(), pal.start.greenF(), 0.02);
        EXPECT_NEAR(br.redF(), pal.end.redF(), 0.02);
        EXPECT_NEAR(br.blueF(), pal.end.blueF(), 0.02);
        EXPECT_EQ(tl.alpha(), 255);
    }
}

TEST(AlbumArtPicture, ThePatternLightensTheGradientInOverlay) {
    // Dots of seed 0: step 200/6, radius 2, the first centred at (16.7, 16.7).
    const QImage img = renderArt({3, 4, 0}, 200);
    const QColor onLine = img.pixelColor(16, 16), beside = img.pixelColor(30, 16);
    EXPECT_GT(onLine.lightness(), beside.lightness() + 10);
    // Not opaque white: overlay keeps the hue.
    EXPECT_LT(onLine.red(), 250);
}

TEST(AlbumArtPicture, EveryPatternDrawsAndSizeZeroDrawsNothing) {
    for (int pattern = 0; pattern < 10; ++pattern) {
        const QImage plain = renderArt({5, 7, 0}, 120);
        const QImage img = renderArt({5, pattern, 1000}, 120);
        EXPECT_NE(img, renderArt({5, (pattern + 1) % 10, 1000}, 120)) << pattern;
        EXPECT_EQ(img.pixelColor(60, 0).alpha(), 255);
        (void)plain;
    }
    QImage img(4, 4, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    gen::draw(p, gen::chooseForHash(std::numeric_limits<std::int64_t>::min()), 0);
    gen::draw(p, gen::chooseForHash(std::numeric_limits<std::int64_t>::max()), -3);
    p.end();
    EXPECT_EQ(img.pixelColor(1, 1).alpha(), 0);
    // The largest seed draws whole at a real size.
    const QImage top = renderArt(gen::chooseForHash(std::numeric_limits<std::int64_t>::max()), 64);
    EXPECT_EQ(top.pixelColor(32, 32).alpha(), 255);
}

TEST(AlbumArtPicture, OneTextDrawsTheSamePixelsEveryTime) {
    auto draw = [](const QString& text) {
        QImage img(80, 80, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        drawAlbumArt(p, text, 80);
        return img;
    };
    EXPECT_EQ(draw("Neon Getaway"), draw("Neon Getaway"));
}

}  // namespace album_art_test

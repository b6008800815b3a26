/*
 * Checks the input meter and the scope trace by drawing them on small transparent images and
 * reading pixels back. The meter starts at x = 10, so a pixel at 10 + n lies n points into the
 * bar. Colours are compared with a tolerance for gradients and smoothed edges, while whole images
 * are compared exactly where two inputs must draw the same.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

#include "velkor/studio/record_bar/draw.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio {
namespace {

using theme::studio_token;

// The meter drawn at (10, 5) on a 170 × 20 transparent picture, 150 × 10.
QImage meter_picture(const StudioInputLevelFrame& f) {
    QImage img(170, 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    drawInputLevelMeter(p, QRectF(10, 5, 150, 10), f);
    return img;
}

// Alpha is not compared, so tests that care about coverage check it separately.
bool near_colour(QColor a, QColor b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(DrawInputLevelMeter, PeakBarFollowsTheScaleGradient) {
    const QImage img = meter_picture({1.0, 0, 0});
    // Plain green over the first 62 %, red at the trailing end.
    EXPECT_TRUE(near_colour(img.pixelColor(10 + 20, 10), studio_token("good")));
    // 90 of 150 points is 60 %, just inside the plain green part; 123 is 82 % and 148 is about 99
    // %.
    EXPECT_TRUE(near_colour(img.pixelColor(10 + 90, 10), studio_token("good")));
    EXPECT_TRUE(near_colour(img.pixelColor(10 + 123, 10), studio_token("warn"), 20));
    EXPECT_TRUE(near_colour(img.pixelColor(10 + 148, 10), studio_token("bad"), 20));
}

TEST(DrawInputLevelMeter, EachBarsGradientRunsOverItsOwnWidth) {
    // A half bar ends red at its own end, not green.
    const QImage img = meter_picture({0.5, 0, 0});
    // Half of 150 is 75 points, so 73 is close to this bar's own end. At 110 there is no bar, only
    // the base colour.
    EXPECT_TRUE(near_colour(img.pixelColor(10 + 73, 10), studio_token("bad"), 30));
    EXPECT_TRUE(near_colour(img.pixelColor(10 + 110, 10), studio_token("clipBase")));
}

TEST(DrawInputLevelMeter, NoHoldMarkAtOneHundredthAFullScaleMarkReachesPastTheEnd) {
    const QColor mark = [] {
        QColor c = studio_token("text");
        return c;
    }();
    const QImage none = meter_picture({0, 0, 0.01});
    const QImage base = meter_picture({0, 0, 0});
    // A hold of 0.01 must leave the picture identical to one with no hold at all.
    EXPECT_EQ(none, base);
    const QImage full = meter_picture({0, 0, 1.0});
    // The 2-point mark spans [W - 1, W + 1): one point inside the bar, one beyond it.
    EXPECT_GT(full.pixelColor(10 + 149, 10).lightness(), 150);
    // Beyond the bar the picture is transparent, so any alpha here comes from the mark.
    EXPECT_GT(full.pixelColor(10 + 150, 10).alpha(), 150);
    EXPECT_TRUE(near_colour(full.pixelColor(10 + 150, 10), mark, 30));
    EXPECT_EQ(full.pixelColor(10 + 151, 10).alpha(), 0);
    // Half scale: centred on x = 75.
    const QImage half = meter_picture({0, 0, 0.5});
    EXPECT_GT(half.pixelColor(10 + 74, 10).lightness(), 150);
    EXPECT_GT(half.pixelColor(10 + 75, 10).lightness(), 150);
    // The mark covers 74 and 75, so 77 is clear of it and shows the dark base.
    EXPECT_LT(half.pixelColor(10 + 77, 10).lightness(), 60);
}

TEST(DrawInputLevelMeter, BrokenReadingsDrawClamped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Not-a-number reads as 0, whereas positive infinity reads as full scale and negative infinity
    // as 0.
    EXPECT_EQ(meter_picture({nan, nan, nan}), meter_picture({0, 0, 0}));
    EXPECT_EQ(meter_picture({inf, -inf, inf}), meter_picture({1, 0, 1}));
    EXPECT_EQ(meter_picture({7, -3, 2}), meter_picture({1, 0, 1}));
}

QImage scope_picture(const std::vector<double>& h, bool active) {
    QImage img(120, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    drawInputScopeTrace(p, QRectF(0, 0, 120, 40), h, active);
    return img;
}

TEST(DrawInputScope, TraceIsSymmetricAboutTheCentre) {
    std::vector<double> h(120);
    for (size_t i = 0; i < h.size(); ++i)
        h[i] = 0.5 + 0.5 * std::sin(double(i) / 7.0);
    const QImage img = scope_picture(h, true);
    // Rows pair up around y = 20: for dy = 2 they are 17 and 22. The tolerance of 40 allows for
    // uneven smoothing at the edges.
    for (int x = 0; x < 120; x += 3)
        for (int dy = 2; dy < 19; ++dy)
            EXPECT_NEAR(img.pixelColor(x, 20 - 1 - dy).alpha(), img.pixelColor(x, 20 + dy).alpha(),
                        40)
                << x << "," << dy;
    // Full scale stops a point short of the edges.
    std::vector<double> full(120, 1.0);
    const QImage f = scope_picture(full, true);
    EXPECT_LT(f.pixelColor(60, 0).alpha(), 10);
    EXPECT_GT(f.pixelColor(60, 2).alpha(), 150);
}

TEST(DrawInputScope, RecordColourWhenActiveFaintWhenNotAt85Percent) {
    // A steady 0.8 reaches about 15 points either side of the centre, so row 10 lies well inside
    // the trace.
    std::vector<double> h(120, 0.8);
    const QImage on = scope_picture(h, true);
    const QImage off = scope_picture(h, false);
    const QColor a = on.pixelColor(30, 10), b = off.pixelColor(30, 10);
    EXPECT_NEAR(a.alphaF(), 0.85, 0.02);
    EXPECT_NEAR(b.alphaF(), 0.85, 0.02);
    // pixelColor() undoes the premultiplication, so the colour can be compared with the token
    // despite the 85 % opacity.
    EXPECT_TRUE(near_colour(a, studio_token("bad"), 4));
    EXPECT_TRUE(near_colour(b, studio_token("faint"), 4));
}

TEST(DrawInputScope, FewerThanTwoSamplesDrawNoTrace) {
    QImage blank(120, 40, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    EXPECT_EQ(scope_picture({}, true), blank);
    EXPECT_EQ(scope_picture({1.0}, true), blank);
}

}  // namespace
}  // namespace velkor::studio

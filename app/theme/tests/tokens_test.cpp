// The token table, the colour mix and the shimmer's geometry.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "velkor/theme/studio_shimmer.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::theme {
namespace {

// Checks both ways to read a colour, by name through studio_token() and by accessor on
// StudioTokens, against literal components.
TEST(StudioTokens, NamedColoursHoldTheirComponents) {
    struct Case {
        const char* name;
        int r, g, b;
    } cases[] = {{"bg", 15, 15, 23},           {"panel", 24, 24, 34},
                 {"strokeSoft", 35, 35, 49},   {"cyan", 77, 204, 250},
                 {"faderCap", 207, 208, 228},  {"stemBass", 139, 92, 246},
                 {"sectionBridge", 35, 60, 74}};
    StudioTokens tokens;
    for (const Case& c : cases) {
        const QColor color = studio_token(c.name);
        EXPECT_EQ(color, QColor(c.r, c.g, c.b)) << c.name;
        EXPECT_EQ(color.alpha(), 255) << c.name;
    }
    // Two names share one colour here, so changing either alone fails the test.
    EXPECT_EQ(tokens.stemBass(), tokens.purple());
    EXPECT_EQ(tokens.sectionVerse(), QColor(51, 65, 85));
}

TEST(StudioTokens, GradientStopsRunInOrder) {
    // Each stop is a map with a "location" and a "color" key; the size is asserted first because
    // the loop indexes four stops.
    const QVariantList stops = StudioTokens().gradientStops();
    ASSERT_EQ(stops.size(), 4);
    const double locations[] = {0, 0.45, 0.8, 1};
    const QColor colours[] = {QColor(77, 163, 255), studio_token("purple"),
                              studio_token("stemVocals"), studio_token("stemOther")};
    for (int i = 0; i < 4; ++i) {
        const QVariantMap m = stops[i].toMap();
        EXPECT_DOUBLE_EQ(m["location"].toDouble(), locations[i]);
        EXPECT_EQ(m["color"].value<QColor>(), colours[i]);
    }
}

TEST(StudioTokens, MixedBlendsPerChannelAndIgnoresTheTopByte) {
    // The last argument is the share of the first colour: 1.0 gives the first, 0.0 the second.
    // White over black at 0.5 is stored as about 32768 / 65535, hence the tolerance.
    const QColor half = studio_mixed(0xFFFFFF, 0x000000, 0.5);
    EXPECT_NEAR(half.redF(), 0.5, 1e-4);  // QColor keeps 16 bits a channel
    EXPECT_NEAR(half.greenF(), 0.5, 1e-4);
    EXPECT_NEAR(half.blueF(), 0.5, 1e-4);
    EXPECT_EQ(half.alphaF(), 1.0f);
    EXPECT_EQ(studio_mixed(0x4DCCFA, 0x12121C, 1.0), QColor(77, 204, 250));
    EXPECT_EQ(studio_mixed(0x4DCCFA, 0x12121C, 0.0), QColor(18, 18, 28));
    // With 0xAB and 0x7F on top the result must stay the same, so a colour that carries an alpha
    // byte still mixes as plain RGB.
    EXPECT_EQ(studio_mixed(0xAB4DCCFA, 0x7F12121C, 0.3), studio_mixed(0x4DCCFA, 0x12121C, 0.3));
}

TEST(StudioShimmer, PhaseIsATriangleWaveOverNineSeconds) {
    const double epoch = 978307200.0;
    struct Case {
        // Times are seconds after epoch. The phase climbs for 4.5 s and falls for 4.5 s: 2.25 /
        // 4.5 = 0.5 going up, (9 - 6.75) / 4.5 = 0.5 coming down. The last case is a thousand
        // whole periods later, at the peak.
        double at, phase;
    } cases[] = {{0, 0}, {2.25, 0.5}, {4.5, 1}, {6.75, 0.5}, {9, 0}, {9 * 1000 + 4.5, 1}};
    for (const Case& c : cases)
        EXPECT_NEAR(shimmer_phase(epoch + c.at), c.phase, 1e-6) << c.at;
    // Moving, the line spans two widths and slides one width to the right between phase 0 and 1:
    // its start goes from x = -1 to 0, its end from 1 to 2.
    const ShimmerLine atZero = shimmer_line(0, false);
    EXPECT_EQ(atZero.start, QPointF(-1, 0));
    EXPECT_EQ(atZero.end, QPointF(1, 1));
    const ShimmerLine atOne = shimmer_line(1, false);
    EXPECT_EQ(atOne.start, QPointF(0, 0));
    EXPECT_EQ(atOne.end, QPointF(2, 1));
    // Reduced motion: the still diagonal, whatever the phase.
    const ShimmerLine still = shimmer_line(0.7, true);
    EXPECT_EQ(still.start, QPointF(0, 0));
    EXPECT_EQ(still.end, QPointF(1, 1));
}

TEST(StudioShimmer, StillFormPaintsTheFirstStopAtTopLeftAndTheLastAtBottomRight) {
    QImage img(100, 40, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; cleared, a spot the shimmer misses fails the colour
    // checks below.
    img.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&img);
        drawShimmer(p, QRectF(0, 0, 100, 40), 0, shimmer_line(0.3, true));
    }
    // Pixel centres lie just inside the corners, so their colours are slightly past the end stops;
    // a red of 77 accepts 66 to 88.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
               std::abs(a.blue() - b.blue()) < 12;
    };
    EXPECT_TRUE(near(img.pixelColor(0, 0), QColor(77, 163, 255)))
        << img.pixelColor(0, 0).name().toStdString();
    EXPECT_TRUE(near(img.pixelColor(99, 39), QColor(43, 217, 199)))
        << img.pixelColor(99, 39).name().toStdString();
}

}  // namespace
}  // namespace velkor::theme

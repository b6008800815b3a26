// The level meter and the lane waveform drawn into images, the ruler's step
// and ticks, the seek arithmetic and the ruler's labels; no Quick.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "velkor/stem_sessions/stem_breakout_layout.hpp"
#include "velkor/stem_sessions/stem_lane_render.hpp"
#include "velkor/stem_sessions/views/stem_lane_row_presenter.hpp"
#include "velkor/studio/view_model/waveform_tile_store.hpp"

namespace velkor::stem_sessions::views {
namespace {

// Renders one meter frame at 1:1 onto a transparent image six pixels high. The meter's width is
// set apart from the image's, so a test can make the image wider than the meter and see whether
// paint spills past its end.
QImage meterImage(float peak, float rms, double width = 200, int imageWidth = 200) {
    QImage img(imageWidth, 6, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    LevelMeterFrame f;
    f.peak = peak;
    f.rms = rms;
    f.size = QSizeF(width, 6);
    drawLevelMeter(p, f);
    return img;
}

// The colour at a pixel as drawn over transparency.
QColor at(const QImage& img, int x, int y = 3) {
    // fromRgba keeps the pixel's alpha; building a QColor directly from the QRgb would make it
    // opaque, and the alpha checks would all read 1.
    return QColor::fromRgba(img.pixel(x, y));
}

// The limit of 0.8 lies far above the bare track's 0.15, so a lit pixel must belong to the
// coloured bar.
bool lit(const QImage& img, int x) {
    return at(img, x).alphaF() > 0.8;
}

TEST(LevelMeterDrawing, EachReadingUncoversItsBarAndPlacesItsTick) {
    // Silence: the track alone, everywhere.
    {
        const QImage img = meterImage(0, 0);
        for (int x : {3, 50, 100, 150, 196})
            EXPECT_NEAR(at(img, x).alphaF(), 0.15, 0.02) << x;
    }
    // Full scale and beyond: the whole width coloured, blue at the start,
    // pink at the end.
    for (float rms : {1.0f, 3.0f}) {
        // An RMS of 3.0 is above full scale and must be held to the same full bar as 1.0.
        const QImage img = meterImage(0, rms);
        for (int x : {3, 50, 100, 150, 196})
            EXPECT_TRUE(lit(img, x)) << rms << " at " << x;
        EXPECT_GT(at(img, 4).blue(), at(img, 4).red());
        EXPECT_GT(at(img, 195).red(), at(img, 195).blue());
    }
    // -60 dB: nothing uncovered.
    {
        // 20 * log10(0.001) is -60 dB, the bottom of the scale, so this must look the same as
        // silence.
        const QImage img = meterImage(0, 0.001f);
        for (int x : {3, 50, 100, 196})
            EXPECT_NEAR(at(img, x).alphaF(), 0.15, 0.02) << x;
    }
    // -30 dB: half the bar.
    {
        // 10^(-30/20) is about 0.032, halfway up a 60 dB scale, so the colour ends at x = 100 of
        // 200. The samples at 90 and 110 sit on either side of that edge.
        const QImage img = meterImage(0, float(std::pow(10.0, -30.0 / 20)));
        EXPECT_TRUE(lit(img, 90));
        EXPECT_NEAR(at(img, 110).alphaF(), 0.15, 0.02);
    }
}

TEST(LevelMeterDrawing, ThePeakTickIsRedAtFullScaleAndNeverLeavesTheBar) {
    // One peak reading with the x where its tick must start on a 200-point bar, and whether the
    // tick is red.
    struct Case {
        float peak;
        double leadingEdge;
        bool red;
    };
    // The tick is two points wide and centred on the reading. A peak of 1.0 would start at 200 * 1
    // - 1 = 199 and is held to 198 so that both points fit; 0.001 would start at -1 and is held to
    // 0. The 0.999 row shares the position of 1.0 but not its colour, because red begins only at
    // full scale.
    const std::vector<Case> table{
        {1.0f, 198, true},    {4.0f, 198, true},
        {0.999f, 198, false}, {0.5f, 200 * levelMeterFraction(0.5) - 1, false},
        {0.001f, 0, false},   {0.0005f, 0, false}};
    for (const Case& c : table) {
        EXPECT_NEAR(levelMeterPeakX(c.peak, 200), c.leadingEdge, 1e-9) << c.peak;
        const QImage img = meterImage(c.peak, 0);
        // The edge can fall inside a pixel, which is then only partly covered. The next pixel lies
        // wholly within the tick: an edge of 198 is sampled at 199, and one near 178.9 at 179.
        const int inside = int(std::floor(c.leadingEdge)) + 1;
        const QColor tick = at(img, inside);
        if (c.red) {
            EXPECT_GT(tick.red(), 200) << c.peak;
            EXPECT_LT(tick.green(), 100) << c.peak;
            EXPECT_GT(tick.alphaF(), 0.9) << c.peak;
        } else {
            // The primary colour at 55 % over the track.
            EXPECT_GT(tick.alphaF(), 0.5) << c.peak;
            // 55 % laid over the 15 % track gives 0.55 + 0.45 * 0.15, about 0.62, which lies
            // between the two limits.
            EXPECT_LT(tick.alphaF(), 0.75) << c.peak;
            // Nearly equal red and blue mean a neutral tick, which tells it apart from the
            // full-scale red.
            EXPECT_NEAR(tick.red(), tick.blue(), 20) << c.peak;
        }
    }
    // No peak, no tick.
    EXPECT_NEAR(at(meterImage(0, 0), 198).alphaF(), 0.15, 0.02);
}

TEST(LevelMeterDrawing, AWidthUnderOnePointIsDrawnAsOne) {
    EXPECT_EQ(levelMeterPeakX(1, 0.5), -1) << "w - 2 with w = 1";
    // The upper limit, w - 2, wins over the lower limit of 0: with w = 1 even the quietest peak
    // gives -1. Swapping the order of the two limits would give 0 here.
    EXPECT_EQ(levelMeterPeakX(0.001, 0.5), -1);
    // The image is four pixels wide for a half-point meter, so the pixels after the first show any
    // overrun.
    const QImage img = meterImage(0, 1, 0.5, 4);
    EXPECT_GT(at(img, 0).alphaF(), 0.5) << "one point coloured";
    EXPECT_EQ(at(img, 1).alpha(), 0) << "and no more";
    EXPECT_EQ(at(img, 3).alpha(), 0);
}

// A flat outline of full height: every column the waveform covers is filled
// over the whole drawn height.
StemLaneWaveformFrame flatWaveform(double fraction, double progress, bool dimmed) {
    // 400 bins on a 400-point lane give one bin per pixel. With every height at 1 the outline has
    // no dips, so the alpha at a pixel depends only on the shade drawn there.
    const std::vector<float> heights(400, 1.0f);
    StemLaneWaveformFrame f;
    f.outline = studio::StudioWaveformTileStore::buildPathFromHeights(heights);
    f.binCount = 400;
    f.color = QColor(255, 0, 0);
    f.widthFraction = fraction;
    f.progress = progress;
    f.dimmed = dimmed;
    f.size = QSizeF(400, 40);
    return f;
}

QImage waveformImage(const StemLaneWaveformFrame& f) {
    QImage img(400, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    drawStemLaneWaveform(p, f);
    return img;
}

TEST(StemLaneWaveformDrawing, ShadesSplitAtThePlayheadOverTheStemsShareOfTheLane) {
    // A frame's inputs and the opacity expected in each quarter of the lane.
    struct Case {
        double fraction, progress;
        bool dimmed;
        // Alpha at x = 50, 150, 250, 350 (0 where nothing is drawn).
        std::array<double, 4> alphas;
    };
    // Progress counts along the stem's own share, not along the lane. With fraction 0.5 and
    // progress 0.5 the stem covers 200 of 400 points and the shades split at 100: x = 50 is
    // played, 150 is not, and 250 and 350 stay empty. Both inputs are held to 0..1, so 1.7 draws
    // as 1 and -3 as nothing played.
    const std::vector<Case> table{
        {1, 0, false, {0.28, 0.28, 0.28, 0.28}},
        {1, 1, false, {0.75, 0.75, 0.75, 0.75}},
        {1, 2, false, {0.75, 0.75, 0.75, 0.75}},
        {1, 0.5, false, {0.75, 0.75, 0.28, 0.28}},
        {1, 0.5, true, {0.28, 0.28, 0.14, 0.14}},
        {0.5, 0.5, false, {0.75, 0.28, 0, 0}},
        {1.7, 0.25, false, {0.75, 0.28, 0.28, 0.28}},
        {0, 0.5, false, {0, 0, 0, 0}},
        {-1, 0.5, false, {0, 0, 0, 0}},
        {1, -3, true, {0.14, 0.14, 0.14, 0.14}},
    };
    for (const Case& c : table) {
        const QImage img = waveformImage(flatWaveform(c.fraction, c.progress, c.dimmed));
        // One sample from the middle of each quarter keeps clear of the split points at 100 and
        // 200. Row 20 is the centre line.
        const int xs[] = {50, 150, 250, 350};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(at(img, xs[i], 20).alphaF(), c.alphas[size_t(i)], 0.02)
                << "fraction " << c.fraction << " progress " << c.progress << " dimmed " << c.dimmed
                << " x " << xs[i];
    }
    // The two shades meet exactly at the playhead: no gap, no overlap.
    const QImage img = waveformImage(flatWaveform(1, 0.5, false));
    // An overlap would blend to about 0.75 + 0.25 * 0.28 = 0.82 and a gap would read lower, so
    // both fall outside the tolerance.
    EXPECT_NEAR(at(img, 199, 20).alphaF(), 0.75, 0.02);
    EXPECT_NEAR(at(img, 200, 20).alphaF(), 0.28, 0.02);
    // The outline fills 92 % of each half around the centre line.
    EXPECT_EQ(at(img, 100, 0).alpha(), 0);
    // Half the height is 20, and 92 % of that is 18.4, so the outline's top lies at 1.6: row 0 is
    // clear and row 2 is covered.
    EXPECT_GT(at(img, 100, 2).alpha(), 0);
}

// A varied outline, so edges and spikes are compared too.
StemLaneWaveformFrame variedWaveform(double fraction, double progress, bool dimmed) {
    std::vector<float> heights(400);
    // Heights run between 0.1 and 1.0 in humps about 15 bins long, which gives the comparison
    // slopes and sharp dips.
    for (size_t i = 0; i < heights.size(); ++i)
        heights[i] = float(0.1 + 0.9 * std::abs(std::sin(double(i) * 0.21)));
    StemLaneWaveformFrame f = flatWaveform(fraction, progress, dimmed);
    f.outline = studio::StudioWaveformTileStore::buildPathFromHeights(heights);
    f.color = QColor(0x2B, 0xD9, 0xC7);
    return f;
}

// Draws each frame twice, once as two path fills and once from a prepared raster, and compares
// them pixel by pixel.
TEST(StemLaneWaveformDrawing, TheRasterBlitsDrawWhatTheTwoFillsDraw) {
    struct Case {
        double fraction, progress;
        bool dimmed;
    };
    for (const Case& c : std::vector<Case>{{1, 0.37, false},
                                           {1, 0.37, true},
                                           {0.5, 0.8, false},
                                           {1.7, 1, true},
                                           {1, 0, false},
                                           {0.3, 0, true}}) {
        const StemLaneWaveformFrame f = variedWaveform(c.fraction, c.progress, c.dimmed);
        const QImage filled = waveformImage(f);
        // The raster is made without progress or dimming: they stay the blits' own.
        const QImage raster = rasterStemLaneOutline(variedWaveform(c.fraction, 0.9, false));
        QImage blitted(400, 40, QImage::Format_ARGB32_Premultiplied);
        blitted.fill(Qt::transparent);
        {
            QPainter p(&blitted);
            drawStemLaneWaveformRaster(p, raster, f);
        }
        // The largest difference in any channel of any pixel. Up to 3 of 255 is accepted, since
        // the two routes round their blending at different points.
        int worst = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 400; ++x) {
                const QRgb a = filled.pixel(x, y), b = blitted.pixel(x, y);
                worst =
                    std::max({worst, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                              std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 3) << "fraction " << c.fraction << " progress " << c.progress << " dimmed "
                            << c.dimmed;
    }
    // A stem with no share of the lane yields a null image, so there is nothing to blit.
    EXPECT_TRUE(rasterStemLaneOutline(variedWaveform(0, 0.5, false)).isNull());
}

TEST(StemLaneWaveformDrawing, NothingIsDrawnWithoutBinsOrRoom) {
    StemLaneWaveformFrame none = flatWaveform(1, 0.5, false);
    none.binCount = 0;
    none.outline = QPainterPath();
    StemLaneWaveformFrame flat = flatWaveform(1, 0.5, false);
    // This frame keeps its bins and outline but has zero width, so each of the two reasons to draw
    // nothing is tested alone.
    flat.size = QSizeF(0, 40);
    for (const StemLaneWaveformFrame& f : {none, flat}) {
        const QImage img = waveformImage(f);
        for (int x : {10, 100, 300})
            EXPECT_EQ(at(img, x, 20).alpha(), 0);
    }
}

TEST(StemBreakoutLayoutRules, TheRulerStepGrowsWithTheDuration) {
    // The values fit the smallest step that leaves at most eight intervals: 40 / 5 is 8 and keeps
    // 5, while 41 / 5 is 8.2 and moves on to 10. Past 2400 seconds the step stays at 300 and the
    // number of intervals grows.
    const std::vector<std::pair<double, double>> table{
        {0.1, 5},  {8, 5},    {40, 5},    {41, 10},    {80, 10},    {81, 15},  {120, 15},
        {200, 30}, {400, 60}, {960, 120}, {2400, 300}, {3000, 300}, {1e6, 300}};
    for (auto [d, step] : table)
        EXPECT_EQ(StemBreakoutLayout::rulerStep(d), step) << d;
}

TEST(StemBreakoutLayoutRules, TicksRunFromZeroToTheDurationAndTheLastLabelStaysInside) {
    EXPECT_EQ(StemBreakoutLayout::rulerTickTimes(40),
              (std::vector<double>{0, 5, 10, 15, 20, 25, 30, 35, 40}));
    // 42 seconds takes a step of 10, and the last tick is the last multiple that fits, 40, not the
    // duration itself.
    EXPECT_EQ(StemBreakoutLayout::rulerTickTimes(42), (std::vector<double>{0, 10, 20, 30, 40}));
    EXPECT_EQ(StemBreakoutLayout::rulerTickTimes(3000).size(), 11u);
    EXPECT_EQ(StemBreakoutLayout::rulerTickTimes(3000).back(), 3000);
    for (double d : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()})
        EXPECT_TRUE(StemBreakoutLayout::rulerTickTimes(d).empty()) << d;
    // Up to 40 minutes at most nine ticks.
    for (double d = 1; d <= 2400; d += 7)
        EXPECT_LE(StemBreakoutLayout::rulerTickTimes(d).size(), 9u) << d;

    EXPECT_EQ(StemBreakoutLayout::rulerTickX(0, 40, 500), 0);
    EXPECT_EQ(StemBreakoutLayout::rulerTickX(20, 40, 500), 250);
    EXPECT_EQ(StemBreakoutLayout::rulerTickX(40, 40, 500), 474) << "w - 26";
    EXPECT_EQ(StemBreakoutLayout::rulerTickX(80, 40, 500), 474);
    // The right limit of w - 26 also applies at time 0: with w = 1 it gives -25, so it wins over
    // the left edge.
    EXPECT_EQ(StemBreakoutLayout::rulerTickX(0, 40, 0), -25) << "w taken as 1";
    EXPECT_EQ(StemBreakoutLayout::playheadX(10, 40, 400), 100);
    // Unlike a tick with its label, the playhead may reach the full width.
    EXPECT_EQ(StemBreakoutLayout::playheadX(90, 40, 400), 400);
    EXPECT_EQ(StemBreakoutLayout::playheadX(10, 0, 400), 0);
}

TEST(StemBreakoutLayoutRules, ASeekPointerIsHeldToTheSession) {
    struct Case {
        double x, width, duration, time;
    };
    // Time is x / width * duration, held to 0..duration. A zero width counts as 1, so x = 0.5 over
    // 10 seconds gives 5, and x = 3 is held to 10. A zero duration gives 0.
    const std::vector<Case> table{{50, 200, 200, 50}, {200, 200, 200, 200}, {260, 200, 200, 200},
                                  {-30, 200, 200, 0}, {100, 200, 0, 0},     {0.5, 0, 10, 5},
                                  {3, 0, 10, 10}};
    for (const Case& c : table)
        EXPECT_DOUBLE_EQ(StemBreakoutLayout::seekTime(c.x, c.width, c.duration), c.time)
            << c.x << " of " << c.width << " over " << c.duration;
}

TEST(StemRulerLabels, WholeMinutesAndSeconds) {
    // Seconds are cut, not rounded: 65.9 reads 1:05. Minutes run on past an hour, as 3700 = 61 *
    // 60 + 40 shows. Negative, non-finite and huge values read 0:00.
    const std::vector<std::pair<double, QString>> table{
        {-3, "0:00"},
        {0, "0:00"},
        {59.99, "0:59"},
        {60, "1:00"},
        {65.9, "1:05"},
        {3700, "61:40"},
        {1e30, "0:00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"}};
    for (const auto& [s, text] : table)
        EXPECT_EQ(StemLaneRowPresenter::rulerLabel(s), text) << s;
}

}  // namespace
}  // namespace velkor::stem_sessions::views

// The meter bar and the mini EQ: their rules, and their drawing into a QImage.
#include <QImage>
#include <QPainter>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>
#include "velkor/render/fx_eq.hpp"
#include "velkor/studio/mixer/controls.hpp"
#include "velkor/studio/mixer/draw.hpp"
#include "velkor/studio/mixer/eq_mini.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio::testing {
namespace {

using theme::studio_token;

QImage blank_image(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Column 3 is the middle of the 7-pixel bar, and with 120 rows for 60 dB one row is half a
// decibel.
QImage meter_image(double peak, double rms, int h = 120) {
    QImage img = blank_image(7, h);
    QPainter p(&img);
    drawMeterBar(p, QRectF(0, 0, 7, h), peak, rms);
    return img;
}

// Colour distance per channel, largest.
int distance(QColor a, QColor b) {
    // The worst channel decides. Alpha is left out, so an unpainted transparent pixel counts as
    // black.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// Mostly covered by the white peak line.
bool is_white(QColor c) {
    return c.red() > 180 && c.green() > 180 && c.blue() > 180;
}

// The fill grows from the bottom, so one pixel near each end tells full, half and empty apart. NaN
// counts as empty.
TEST(StudioMeterBarTest, FillFollowsTheRmsLevel) {
    struct Row {
        double rms;
        bool filledAtTop;
        bool filledAtBottom;
    };
    // -30 dB fills (-30 + 60) / 60 = 0.5 of the 120 rows, so row 116 is filled and row 4 is not. 6
    // dB would give 1.1 and is held at 1.
    const Row rows[] = {{0, true, true},     {6, true, true},     {-60, false, false},
                        {-80, false, false}, {NAN, false, false}, {-30, false, true}};
    for (const auto& r : rows) {
        // A peak of -120 dB draws no line, so the sampled pixels show the fill or the background
        // alone.
        const QImage img = meter_image(-120, r.rms);
        const QColor top = img.pixelColor(3, 4);
        const QColor bottom = img.pixelColor(3, 116);
        EXPECT_EQ(distance(top, studio_token("bg")) > 10, r.filledAtTop) << r.rms;
        EXPECT_EQ(distance(bottom, studio_token("bg")) > 10, r.filledAtBottom) << r.rms;
    }
    EXPECT_DOUBLE_EQ(studio_meter_fraction(-30), 0.5);
    EXPECT_DOUBLE_EQ(studio_meter_fraction(NAN), 0);
    EXPECT_DOUBLE_EQ(studio_meter_fraction(3), 1);
}

// The colours belong to the fill's own height, not to fixed levels. Laid over all 120 rows, the
// gradient would be at 59 / 120, about 0.49, in row 61 and still show the good colour there.
TEST(StudioMeterBarTest, GradientIsStretchedOverTheFill) {
    // A fill of half the bar shows the whole gradient in its 60 rows.
    const QImage img = meter_image(-120, -30);
    EXPECT_LT(distance(img.pixelColor(3, 118), studio_token("good")), 12);
    EXPECT_LT(distance(img.pixelColor(3, 120 - 36), studio_token("good")), 12);  // 0.6 of the fill
    EXPECT_LT(distance(img.pixelColor(3, 120 - 53), studio_token("warn")), 20);  // 0.88
    EXPECT_LT(distance(img.pixelColor(3, 61), studio_token("bad")), 20);         // the fill's top
    EXPECT_LT(distance(img.pixelColor(3, 55), studio_token("bg")), 4);           // above it
}

// Text and line share one rule for silence, -60 dB and below, applied before rounding: -59.6 dB
// reads as -60 dB but still gets its line.
TEST(StudioMeterBarTest, PeakLineAndSpokenValue) {
    struct Row {
        double peak;
        const char* spoken;
        int whiteRow;  // -1: no line anywhere
    };
    // For -59.6 dB the height is 0.4 / 60 * 120 = 0.8 rows, so the line is centred at y = 119.2,
    // in row 119. For -0.4 dB it is at 0.8, in row 0, and the rounded text keeps its minus sign.
    const Row rows[] = {
        {-60, "silent", -1},      {-75, "silent", -1},     {-59.6, "peak -60 dB", 119},
        {-30, "peak -30 dB", 59}, {-0.4, "peak -0 dB", 0},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(studio_meter_value_text(r.peak), QString::fromLatin1(r.spoken)) << r.peak;
        const QImage img = meter_image(r.peak, -120);
        int whiteRows = 0;
        for (int y = 0; y < img.height(); ++y)
            whiteRows += is_white(img.pixelColor(3, y));
        if (r.whiteRow < 0) {
            EXPECT_EQ(whiteRows, 0) << r.peak;
        } else {
            EXPECT_TRUE(is_white(img.pixelColor(3, r.whiteRow))) << r.peak;
            // The line can straddle two rows, as it does at -30 dB.
            EXPECT_LE(whiteRows, 2) << r.peak;
        }
    }
    // -30 dB: the line's centre on the half height, rows 59 and 60 alike.
    const QImage half = meter_image(-30, -120);
    EXPECT_EQ(half.pixelColor(3, 59), half.pixelColor(3, 60));
    EXPECT_FALSE(is_white(half.pixelColor(3, 57)));
    EXPECT_FALSE(is_white(half.pixelColor(3, 62)));
}

StudioEqMini strip_eq(std::vector<StudioEqBand> bands) {
    StudioEqMini eq;
    eq.bands = std::move(bands);
    return eq;
}

// Takes one point per path element, which suits straight segments; a curve segment would add its
// control points.
std::vector<QPointF> points_of(const QPainterPath& path) {
    std::vector<QPointF> out;
    for (int i = 0; i < path.elementCount(); ++i)
        out.emplace_back(path.elementAt(i));
    return out;
}

// The engine's own filter at one frequency, in dB.
double engine_response_db(const std::vector<StudioEqBand>& bands, double f, double sr) {
    // The bands act in series: their magnitudes multiply, so their decibels add up.
    double sum = 0;
    for (const auto& b : bands) {
        if (std::abs(b.gainDB) < 0.000001) continue;
        // The type follows the band's index, not its place in the vector, so a set holding just
        // index 1 is one peaking band.
        const auto type = b.index == 0   ? render::EqBandType::LowShelf
                          : b.index == 3 ? render::EqBandType::HighShelf
                                         : render::EqBandType::Peaking;
        const render::Biquad k = render::eq_design(type, sr, b.freqHz, b.gainDB, b.q);
        const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * f / sr);
        const std::complex<double> z2 = z1 * z1;
        // The filter's transfer function at f, with z1 as a delay of one sample. The coefficients
        // are normalised, hence the plain 1.0 in the denominator. The casts match the double
        // operands that the complex operators require.
        const auto num = double(k.b0) + double(k.b1) * z1 + double(k.b2) * z2;
        const auto den = 1.0 + double(k.a1) * z1 + double(k.a2) * z2;
        sum += 20 * std::log10(std::abs(num) / std::abs(den));
    }
    return sum;
}

TEST(StudioEqMiniTest, CurveAgreesWithTheEnginesFilterAtEverySample) {
    // Beside ordinary settings the sets hold edge cases: a Q of 0, 0.1 and 50, a band at 0 dB, and
    // centres at 5 Hz and at 30000 Hz, which is above half the sample rate.
    const std::vector<std::vector<StudioEqBand>> sets = {
        {{0, 80, 4, 0.7}, {1, 1000, -6, 2}, {2, 2500, 3, 0.5}, {3, 8000, -5, 1}},
        {{0, 20, 12, 1}, {1, 250, 9, 10}, {2, 15000, -12, 0.1}, {3, 30000, 6, 3}},
        {{0, 200, -15, 0}, {1, 5, 3, 50}, {2, 700, 0, 1}, {3, 4000, 15, 0.3}},
    };
    const double w = 157;
    const double h = 34;
    for (const auto& bands : sets) {
        const StudioEqMini eq = strip_eq(bands);
        const auto pts = points_of(eq.curvePath(bands, w, h));
        ASSERT_EQ(pts.size(), 53u);  // 157 / 3 = 52 segments
        for (const QPointF& pt : pts) {
            const double f = eq.frequencyAt(pt.x(), w);
            const double ours = eq.responseDB(bands, f);
            EXPECT_NEAR(ours, engine_response_db(bands, f, 48000), 0.1) << f;
            EXPECT_NEAR(pt.y(), eq.yOf(ours, h), 1e-9);
        }
    }
}

// A peaking filter has its set gain at its centre. The bound of 0.005 is half of the last digit in
// the printed text.
TEST(StudioEqMiniTest, APeakingBandReadsItsGainAtItsFrequency) {
    const std::vector<StudioEqBand> bands = {{1, 1000, 6, 1}};
    const StudioEqMini eq = strip_eq(bands);
    EXPECT_NEAR(eq.responseDB(bands, 1000), 6.0, 0.005);
    EXPECT_EQ(QString::asprintf("%+.2f dB", eq.responseDB(bands, 1000)),
              QStringLiteral("+6.00 dB"));
}

TEST(StudioEqMiniTest, FlatCurvesAndTheirDots) {
    // No bands, and bands within a millionth of a dB of 0: the middle line.
    for (const auto& bands :
         {std::vector<StudioEqBand>{},
          std::vector<StudioEqBand>{
              {0, 80, 1e-7, 1}, {1, 250, -5e-7, 1}, {2, 2500, 0, 1}, {3, 8000, 9e-7, 1}}}) {
        const StudioEqMini eq = strip_eq(bands);
        // 60 / 3 would give 20 segments, so the minimum of 24 applies and makes 25 points. A width
        // of 100 gives 33 segments and 34 points.
        EXPECT_EQ(points_of(eq.curvePath(bands, 60, 34)).size(), 25u);  // at least 24 segments
        const auto pts = points_of(eq.curvePath(bands, 100, 34));
        EXPECT_EQ(pts.size(), 34u);
        for (const auto& p : pts)
            EXPECT_DOUBLE_EQ(p.y(), 17);
        QImage img = blank_image(157, 34);
        QPainter painter(&img);
        drawEqMini(painter, QRectF(0, 0, 157, 34), eq);
        painter.end();
        for (const auto& b : bands) {
            // Two rows above the middle the pixel is still in the dot but off the flat curve, so
            // the curve's colour cannot pass for the dot's.
            const QColor dot = img.pixelColor(int(eq.xOf(b.freqHz, 157)), 17 - 2);
            EXPECT_LT(distance(dot, studio_token("faderCap")), 20) << b.index;
        }
        if (bands.empty()) {
            // Nothing but the background, the middle line and the curve on it.
            for (int y : {5, 10, 24, 29})
                EXPECT_LT(distance(img.pixelColor(78, y), studio_token("bg")), 3) << y;
        }
    }
}

// The frequency axis runs from 30 to 18000 Hz, and dots beyond it stay on its ends. In a height of
// 34, 0 dB is at y = 17 and the dots are held between 3 and 31, which stand for +15 and -15 dB.
TEST(StudioEqMiniTest, DotsSitOnTheAxesPinnedToTheEdges) {
    const StudioEqMini eq = strip_eq({});
    EXPECT_DOUBLE_EQ(eq.xOf(20, 157), 0);
    EXPECT_DOUBLE_EQ(eq.xOf(30, 157), 0);
    EXPECT_DOUBLE_EQ(eq.xOf(25000, 157), 157);
    EXPECT_NEAR(eq.frequencyAt(157, 157), 18000, 1e-6);
    EXPECT_NEAR(eq.frequencyAt(0, 0), 30, 1e-9);  // a width of 0 counts as 1
    EXPECT_DOUBLE_EQ(eq.yOf(18.2, 34), 3);
    EXPECT_DOUBLE_EQ(eq.yOf(-40, 34), 31);
    // The curve still uses a band's own frequency beyond the axis.
    const std::vector<StudioEqBand> low = {{1, 20, 6, 1}};
    // If the curve moved 20 Hz to the axis's start as the dot does, both sets would give the same
    // response at 40 Hz.
    const std::vector<StudioEqBand> axis = {{1, 30, 6, 1}};
    EXPECT_GT(std::abs(eq.responseDB(low, 40) - eq.responseDB(axis, 40)), 0.1);
}

// dragChanged picks a band and tracks its new values, effectiveBands shows them meanwhile, and
// dragEnded hands the change back once and clears the drag.
TEST(StudioEqMiniTest, DragsPickTheNearestBandAndCommitOnce) {
    const std::vector<StudioEqBand> bands = {
        {0, 80, 0, 0.7}, {1, 1000, 0, 0}, {2, 1000, 0, 2}, {3, 8000, 0, 50}};
    StudioEqMini eq = strip_eq(bands);
    const double w = 157, h = 34;
    // Equal frequencies: the earlier band wins.
    EXPECT_EQ(eq.nearestBand({eq.xOf(1000, w), 30}, w, h), 1);
    // A click without movement moves the band nearest horizontally there.
    const QPointF click(eq.xOf(900, w), 9);
    eq.dragChanged(click, click, w, h);
    const auto during = eq.effectiveBands();
    EXPECT_NEAR(during[1].freqHz, 900, 1e-6);
    // 14 rows stand for 15 dB, so y = 9, which is 8 rows above the middle at 17, gives 8 * 15 /
    // 14, about 8.57 dB.
    EXPECT_NEAR(during[1].gainDB, 15 * 8 / 14.0, 1e-9);
    EXPECT_DOUBLE_EQ(during[1].q, 0);
    // The spoken value keeps the committed bands during the drag.
    EXPECT_EQ(eq.accessibilityValue(),
              QStringLiteral("80 Hz 0 dB, 1000 Hz 0 dB, 1000 Hz 0 dB, 8000 Hz 0 dB"));
    const auto c = eq.dragEnded();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->index, 1);
    EXPECT_NEAR(c->freqHz, 900, 1e-6);
    EXPECT_DOUBLE_EQ(c->q, 0);  // the stored Q, not the curve's 0.05
    EXPECT_FALSE(eq.drag());
    EXPECT_FALSE(eq.dragEnded());  // a release without a drag commits nothing

    // To the top edge of a 34-point control: about 18.2 dB, unclamped; the dot at +15.
    eq.dragChanged({eq.xOf(8000, w), 20}, {eq.xOf(8000, w), -30}, w, h);
    const auto top = eq.dragEnded();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->index, 3);
    // y = -30 is held at the top edge, 0, which is 17 rows above the middle. The gain may pass 15
    // dB; the dot's position is what stops there.
    EXPECT_NEAR(top->gainDB, 15.0 * 17 / 14, 1e-9);
    EXPECT_DOUBLE_EQ(top->q, 50);
    EXPECT_DOUBLE_EQ(eq.yOf(top->gainDB, h), eq.yOf(15, h));
}

// With no band to pick, index 0 and a Q of 1 stand in. Frequency and gain come from the current
// point (60, 12), not the start: 5 rows above the middle is about 5.36 dB.
TEST(StudioEqMiniTest, WithoutBandsADragCommitsIndexZeroAndQOne) {
    StudioEqMini eq = strip_eq({});
    eq.dragChanged({50, 10}, {60, 12}, 157, 34);
    const auto c = eq.dragEnded();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->index, 0);
    EXPECT_NEAR(c->freqHz, eq.frequencyAt(60, 157), 1e-9);
    EXPECT_NEAR(c->gainDB, eq.gainAt(12, 34), 1e-9);
    EXPECT_DOUBLE_EQ(c->q, 1);
}

// The curve reads a Q of 0 as 0.05 and one of 50 as 10. The stored Q stays as it is, since a drag
// commits it unchanged.
TEST(StudioEqMiniTest, QIsLimitedOnlyInTheCurve) {
    const StudioEqMini eq = strip_eq({});
    for (auto [q, as] : {std::pair{0.0, 0.05}, std::pair{50.0, 10.0}}) {
        const std::vector<StudioEqBand> raw = {{1, 1000, 6, q}};
        const std::vector<StudioEqBand> limited = {{1, 1000, 6, as}};
        for (double f : {200.0, 900.0, 1100.0, 5000.0})
            EXPECT_DOUBLE_EQ(eq.responseDB(raw, f), eq.responseDB(limited, f)) << q << " " << f;
    }
}

TEST(StudioDrawTest, FaderThumbAndKnobArcLandWhereTheRulesSay) {
    const QColor accent = studio_token("stemDrums");
    for (double db : {-60.0, 0.0, 12.0, -90.0}) {
        QImage img = blank_image(22, 96);
        QPainter p(&img);
        drawFader(p, QRectF(0, 0, 22, 96), db, accent);
        p.end();
        const double centre = studio_fader_thumb_top(db, 96) + 3;  // above the bg line
        EXPECT_LT(distance(img.pixelColor(4, int(centre)), accent), 8) << db;
    }
    // The arc: at full scale it reaches the lower right, at zero nothing is lit there.
    const QColor arc = studio_token("cyan");
    // The knob sweeps three quarters of a circle, so full scale is 0.75 and ends at 135 + 270 =
    // 405 degrees, the same direction as 45. At 0 the arc has no length and stays at 135 degrees,
    // the lower left.
    for (auto [fraction, lit] : {std::pair{0.75, true}, std::pair{0.0, false}}) {
        QImage img = blank_image(30, 30);
        QPainter p(&img);
        drawKnob(p, QRectF(0, 0, 30, 30), fraction, 135 + fraction * 360, arc);
        p.end();
        // 45° below the x axis on the right: the arc's end at full scale.
        const QPoint end(int(15 + 14.5 * std::cos(std::numbers::pi / 4)),
                         int(15 + 14.5 * std::sin(std::numbers::pi / 4)));
        // The sampled pixel is (25, 25), as 15 + 14.5 * 0.707 is 25.25. The bound of 60 allows for
        // a blended edge pixel.
        EXPECT_EQ(distance(img.pixelColor(end), arc) < 60, lit) << fraction;
    }
}

}  // namespace
}  // namespace velkor::studio::testing

// The painted meter bar and chain row read back as pixels, and the numbers
// behind them: meter scale, send level in dB, chain scrolling.
#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include "routing_drawing.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio {
namespace {

using theme::studio_token;

// Paints one bar on a transparent image, so whatever colour is read back was put there by
// drawNodeMeterBar. A test hides the tick or the fill by passing −120 for its level.
QImage meter_image(double peak, double rms, int w = 200, int h = 10) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    drawNodeMeterBar(p, StudioChannelMeter{peak, rms}, w, h);
    return img;
}

// Compares red, green and blue one by one and ignores alpha, so a fully transparent pixel would
// pass as black.
bool near_colour(QColor a, QColor b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

bool is_white(QColor c) {
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
}

// Gives the leftmost white column in row 5, the middle of a bar 10 high, or −1 if there is none. A
// column the tick covers in part blends with what is behind it and may not count as white.
int white_column(const QImage& img) {
    for (int x = 0; x < img.width(); ++x)
        if (is_white(img.pixelColor(x, 5))) return x;
    return -1;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(RoutingMeterBar, TheRmsFillFollowsTheScale) {
    const QColor bg = studio_token("bg");
    struct Case {
        double rms;
        int lastFilled;  // -1: none
    };
    // The scale is linear from −60 to 0 dB across the width: −30 gives 30 / 60 × 200 = 100
    // columns, so the last filled one is 99. Levels above 0 fill the bar, and levels at or below
    // −60, or NaN, leave it empty.
    const Case cases[] = {{0, 199}, {6, 199}, {-60, -1}, {-75, -1}, {kNaN, -1}, {-30, 99}};
    for (const auto& c : cases) {
        const QImage img = meter_image(-120, c.rms);
        if (c.lastFilled < 0) {
            for (int x = 1; x < 199; ++x)
                ASSERT_TRUE(near_colour(img.pixelColor(x, 5), bg, 2)) << c.rms << " at " << x;
            continue;
        }
        // Samples one column inside the expected end and two beyond it, which leaves room for a
        // softened edge. A full bar has no column beyond it, so the second sample is skipped.
        EXPECT_FALSE(near_colour(img.pixelColor(c.lastFilled - 1, 5), bg, 2)) << c.rms;
        if (c.lastFilled + 2 < 200)
            EXPECT_TRUE(near_colour(img.pixelColor(c.lastFilled + 2, 5), bg, 2)) << c.rms;
    }
    // Green all along at -30 dB.
    const QImage half = meter_image(-120, -30);
    for (int x = 1; x < 99; ++x)
        ASSERT_TRUE(near_colour(half.pixelColor(x, 5), studio_token("good"), 3)) << x;
    // At -3 dB the fill ends at 95 %, between orange and red there.
    const QImage hot = meter_image(-120, -3);
    // 57 / 60 × 200 = 190, so column 192 must be background and column 188 still fill.
    EXPECT_TRUE(near_colour(hot.pixelColor(192, 5), bg, 2));
    const QColor end = hot.pixelColor(188, 5);
    EXPECT_FALSE(near_colour(end, bg, 2));
    const QColor warn = studio_token("warn"), bad = studio_token("bad");
    // The green channel serves as the measure of the blend: it has to lie strictly between that of
    // the two end colours.
    EXPECT_LT(end.green(), warn.green());
    EXPECT_GT(end.green(), bad.green());
}

TEST(RoutingMeterBar, ThePeakTickStaysInsideTheBar) {
    // At the bottom of the scale, or with no number at all, the tick is left out altogether, not
    // drawn at the left end.
    EXPECT_EQ(white_column(meter_image(-60, -120)), -1);
    EXPECT_EQ(white_column(meter_image(kNaN, -120)), -1);
    // −59.6 dB is just above the bottom, at 0.4 / 60 × 200 = 1.33, so a tick must appear and touch
    // one of the first two columns.
    const int low = white_column(meter_image(-59.6, -120));
    EXPECT_GE(low, 0);
    EXPECT_LE(low, 1);
    // Centred on 200, half of the tick would fall outside. It is pushed left to start at 198.5,
    // which covers column 199 fully; 3 dB is held to the same place.
    EXPECT_TRUE(is_white(meter_image(0, -120).pixelColor(199, 5)));
    EXPECT_TRUE(is_white(meter_image(3, -120).pixelColor(199, 5)));
    // -30 dB centres the 1.5-point tick on the middle.
    const auto mid = node_meter_geometry({-30, -120}, 200);
    // 100 − 0.75 = 99.25, half the tick's width left of the centre.
    EXPECT_DOUBLE_EQ(mid.tickX, 99.25);
    const QImage centred = meter_image(-30, -120);
    // The tick spans 99.25 to 100.75 and covers three quarters of both columns. They come out
    // bright but not white, so lightness is tested here and not is_white.
    EXPECT_GT(centred.pixelColor(99, 5).lightness(), 150);
    EXPECT_GT(centred.pixelColor(100, 5).lightness(), 150);
    EXPECT_LT(centred.pixelColor(97, 5).lightness(), 40);
    EXPECT_LT(centred.pixelColor(102, 5).lightness(), 40);
    EXPECT_DOUBLE_EQ(node_meter_geometry({0, -120}, 36).tickX, 36 - 1.5);
    // In a bar 36 wide the centre is at 0.24, which would put the left edge at −0.51, so it is
    // held at 0.
    EXPECT_DOUBLE_EQ(node_meter_geometry({-59.6, -120}, 36).tickX, 0);
}

TEST(RoutingMeterBar, TheSpokenValue) {
    struct Case {
        double peak;
        const char* text;
    };
    // Silence is decided on the level before rounding: −59.6 reads as −60 in the text but is still
    // a peak, while exactly −60 is silent.
    const Case cases[] = {
        {-60, "silent"},        {-80, "silent"},        {kNaN, "silent"},
        {-59.6, "peak -60 dB"}, {-12.4, "peak -12 dB"}, {0, "peak 0 dB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(node_meter_value_text({c.peak, -120}), c.text) << c.peak;
}

TEST(RoutingSendLevel, ShownInDecibelsAndCommittedAsGain) {
    struct Shown {
        double level;
        const char* text;
    };
    // The level is a gain, shown as 20 × log10: 0.5 gives −6.02. A gain of 0.001 is exactly −60 dB
    // and already reads "-inf", as do zero, negative gains and NaN.
    const Shown shown[] = {{1, "0.0 dB"},  {0.5, "-6.0 dB"}, {2, "6.0 dB"},
                           {4, "12.0 dB"}, {0.001, "-inf"},  {0.0004, "-inf"},
                           {0, "-inf"},    {-1, "-inf"},     {kNaN, "-inf"}};
    for (const auto& s : shown)
        EXPECT_EQ(send_level_text(send_level_shown_db(s.level)), s.text) << s.level;
    EXPECT_DOUBLE_EQ(send_level_shown_db(4), 12);  // the knob's top
    // 10^(12 / 20) = 3.981. A gain of 4 is really 12.04 dB and is shown as 12, so committing that
    // shown value does not give back exactly 4.
    EXPECT_NEAR(send_level_committed(12), 3.981, 0.001);
    EXPECT_DOUBLE_EQ(send_level_committed(-60), 0);
    EXPECT_DOUBLE_EQ(send_level_committed(-75), 0);
    EXPECT_DOUBLE_EQ(send_level_committed(0), 1);  // the reset value
    // 40 dB would be a gain of 100; the result is capped at 4.
    EXPECT_DOUBLE_EQ(send_level_committed(40), 4);
}

TEST(RoutingChainLayout, ChevronsStepOneSlotWithinTheLimit) {
    const auto stored = fx_chain_starting_layout();
    EXPECT_DOUBLE_EQ(fx_chain_max_scroll(stored, 5, 300), 246);
    // Empty: from 86 points nothing scrolls.
    EXPECT_DOUBLE_EQ(fx_chain_max_scroll(stored, 0, 86), 0);
    // One point less than the 86 of the add slot is one point of scroll.
    EXPECT_DOUBLE_EQ(fx_chain_max_scroll(stored, 0, 85), 1);
    EXPECT_DOUBLE_EQ(fx_chain_max_scroll(stored, 0, 0), 85);  // a viewport counts as 1 at least
    auto layout = stored;
    std::vector<double> seen;
    for (int i = 0; i < 3; ++i) {
        // The stored scroll is first fitted to the current count and width, and the step is taken
        // from that result. Only scrollX is written back to the stored layout.
        const auto cur = fx_chain_current_layout(layout, 5, 300);
        layout.scrollX = fx_chain_nudged(cur, +1, fx_chain_max_scroll(stored, 5, 300));
        seen.push_back(layout.scrollX);
    }
    for (int i = 0; i < 3; ++i) {
        const auto cur = fx_chain_current_layout(layout, 5, 300);
        layout.scrollX = fx_chain_nudged(cur, -1, fx_chain_max_scroll(stored, 5, 300));
        seen.push_back(layout.scrollX);
    }
    EXPECT_EQ(seen, (std::vector<double>{92, 184, 246, 154, 62, 0}));
    // A chain that shrank draws at its new maximum; the next left press starts there.
    layout.scrollX = 246;
    // The count comes from the argument. With three effects the limit is 3 × 92 + 86 − 300 = 62,
    // so the stored 246 is cut to that.
    const auto shrunk = fx_chain_current_layout(layout, 3, 300);
    EXPECT_DOUBLE_EQ(shrunk.scrollX, 62);
    EXPECT_EQ(shrunk.count, 3);
    EXPECT_DOUBLE_EQ(fx_chain_nudged(shrunk, -1, 62), 0);
}

TEST(RoutingChainLayout, BypassCountsFromOneHalf) {
    struct Case {
        std::optional<double> bypass;
        bool bypassed;
    };
    const Case cases[] = {{0.5, true}, {0.49, false}, {1, true}, {std::nullopt, false}};
    for (const auto& c : cases) {
        StudioFx fx{"f", StudioFxKind::eq, {}, std::nullopt};
        // The parameter is written just when the case has one, so the last case tests a missing
        // entry and not a stored zero. In the failure message −1 stands for missing.
        if (c.bypass) fx.params["bypass"] = *c.bypass;
        EXPECT_EQ(fx_bypassed(fx), c.bypassed) << c.bypass.value_or(-1);
    }
}

// The image is as high as the row, 46, and starts out black, so gaps and breaks in a dashed line
// read back as black.
QImage chain_image(const FxChainFrame& frame, int w = 600) {
    QImage img(w, 46, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    drawFxChain(p, frame);
    return img;
}

// Counts pixels close to the warn colour, with a wide tolerance of 40. QRect's right and bottom
// are the last pixels inside it, hence the <= in both loops. The rectangle must lie within the
// image.
int warn_pixels(const QImage& img, QRect r) {
    int n = 0;
    const QColor warn = studio_token("warn");
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (near_colour(img.pixelColor(x, y), warn, 40)) ++n;
    return n;
}

// Builds a frame from the starting layout, with no selection and no drag unless they are given.
FxChainFrame chain_frame_of(std::vector<StudioFx> chain, std::optional<std::string> selected = {},
                            std::optional<StudioFxChainDrag> drag = {}) {
    return fx_chain_frame(chain, fx_chain_starting_layout(), selected, drag);
}

TEST(RoutingChainPainting, BypassedSlotsAreDarkAndStruck) {
    // 0.5 and 0.49 sit on the two sides of the bypass limit, so the two slots differ in that
    // alone.
    StudioFx off{"eq", StudioFxKind::eq, {{"bypass", 0.5}}, std::nullopt};
    StudioFx on{"eq2", StudioFxKind::eq, {{"bypass", 0.49}}, std::nullopt};
    const QImage img = chain_image(chain_frame_of({off, on}));
    EXPECT_TRUE(near_colour(img.pixelColor(20, 41), studio_token("panel"), 2));
    // The same spot in the second slot, one pitch of 92 further right.
    EXPECT_TRUE(near_colour(img.pixelColor(92 + 20, 41), studio_token("panelHi"), 2));
    // The strike line across the middle.
    for (int y : {22, 23}) {
        // Rows 22 and 23 meet at the middle of the 46-high slot. Being lighter than the panel by
        // more than 10 is enough; the line's exact colour is not tested.
        EXPECT_GT(img.pixelColor(12, y).lightness(), studio_token("panel").lightness() + 10) << y;
        EXPECT_TRUE(near_colour(img.pixelColor(92 + 12, y), studio_token("panelHi"), 2)) << y;
    }
}

TEST(RoutingChainPainting, LatencyOnlyOnTheLimiterAndKeyOnKeyedSlots) {
    // Runs over all the kinds, so one added later is also expected to leave the corner free of the
    // warn colour.
    for (auto kind : engine_client::StudioFxKinds::allCases()) {
        const QImage img = chain_image(chain_frame_of({StudioFx{"x", kind, {}, std::nullopt}}));
        // The top right corner of the 86-wide slot, columns 62 to 85.
        const int corner = warn_pixels(img, QRect(86 - 24, 0, 24, 14));
        // Text pixels depend on the font, so a few are enough to prove the label is there, while
        // its absence must be exact.
        if (kind == StudioFxKind::limiter)
            EXPECT_GT(corner, 3);
        else
            EXPECT_EQ(corner, 0) << static_cast<int>(kind);
        // None of these effects has a sidechain, so the key's area low in the slot must be clear
        // for every kind, compressor and gate included.
        EXPECT_EQ(warn_pixels(img, QRect(20, 35, 46, 10)), 0);
    }
    StudioFx keyed{"c", StudioFxKind::compressor, {}, engine_client::StudioNodeRefs::bus("b")};
    EXPECT_GT(warn_pixels(chain_image(chain_frame_of({keyed})), QRect(20, 35, 46, 10)), 3);
}

TEST(RoutingChainPainting, SelectionDragMarkerAndAddSlot) {
    const std::vector<StudioFx> chain{{"a", StudioFxKind::eq, {}, std::nullopt},
                                      {"b", StudioFxKind::gate, {}, std::nullopt}};
    const QImage plain = chain_image(chain_frame_of(chain));
    // Column 0 at mid height is the left border of the first slot, and its colour tells the slot's
    // state.
    EXPECT_TRUE(near_colour(plain.pixelColor(0, 23), studio_token("stroke"), 4));
    const QImage sel = chain_image(chain_frame_of(chain, "a"));
    EXPECT_TRUE(near_colour(sel.pixelColor(0, 23), studio_token("cyan"), 30));
    // "a" is both selected and dragged here; the drag's purple wins over the selection's cyan.
    const QImage drag = chain_image(chain_frame_of(chain, "a", StudioFxChainDrag{"a", 2}));
    EXPECT_TRUE(near_colour(drag.pixelColor(0, 23), studio_token("purple"), 30));
    // The marker in the middle of the gap before slot 2: x = 2 × 92 − 3.
    EXPECT_TRUE(near_colour(drag.pixelColor(181, 23), studio_token("purple"), 30));
    // The same pixel without a drag, which proves that the purple above comes from the marker.
    EXPECT_FALSE(near_colour(plain.pixelColor(181, 23), studio_token("purple"), 30));
    // The add slot's left edge is dashed: stroke and gaps along it.
    int lit = 0, dark = 0;
    // Stays 8 rows away from the top and bottom, so the corners do not take part in the count.
    for (int y = 8; y < 38; ++y) {
        // 184 = 2 × 92, where the add slot starts after two effects.
        const QColor c = plain.pixelColor(184, y);
        if (near_colour(c, studio_token("stroke"), 12)) ++lit;
        if (near_colour(c, Qt::black, 6)) ++dark;
    }
    EXPECT_GT(lit, 8);
    EXPECT_GT(dark, 8);
    // An empty chain: the add slot alone, at −scrollX.
    auto empty = chain_frame_of({});
    // The scroll is set on the frame itself. By the usual limit an empty chain in a 600-wide view
    // could not scroll at all.
    empty.layout.scrollX = 40;
    const QImage shifted = chain_image(empty);
    int edge = 0;
    for (int y = 8; y < 38; ++y)
        if (near_colour(shifted.pixelColor(45, y), studio_token("stroke"), 12)) ++edge;
    EXPECT_GT(edge, 8);  // right edge at 86 − 40 − 0.5
}

}  // namespace
}  // namespace velkor::studio

// The drawing against today's (`drawPianoRollToday`, kept as it was): the
// notes and velocity heads reach the raster engine in fewer, cheaper steps
// and aliased fills get their shapes in another order, which must not move
// a pixel. Zooms, fractional scrolls and offsets, row heights, smoothing,
// target formats, a selection, labels, a marquee and shapes the quick way
// refuses, and scaled painters, over a 2,000-note clip.
#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "todays_piano_roll.hpp"
#include "velkor/studio/piano_roll/piano_roll_draw.hpp"

namespace velkor::studio {
namespace {

using roll_testing::drawPianoRollToday;

// Notes 120 ticks apart over 40 pitches, most of them 240 long (3 points
// wide at the far zoom, their corners as round as half their width), some
// of length 0, some long enough for labels, overlapping ones, velocities
// below and above the range.
std::vector<StudioNote> clip_notes() {
    std::vector<StudioNote> out;
    for (int i = 0; i < 2000; ++i) {
        const int64_t length = i % 97 == 0 ? 0 : i % 31 == 0 ? 2400 : 240;
        out.push_back({"n" + std::to_string(i), i * 120, length,
                       static_cast<uint8_t>(40 + i % 40), i % 53 == 0 ? -7 : i % 59 == 0 ? 300
                                                                                         : 20 + i % 100});
    }
    // One that starts far before the view and reaches into it.
    out.push_back({"long", -40'000'000, 40'100'000, 60, 90});
    return out;
}

PianoRollFrame clip_frame() {
    PianoRollFrame f;
    f.layout.pxPerTick = 1.0 / 180;
    f.layout.rowHeight = 6;
    f.layout.scrollY = 6 * (127 - 85);
    f.layout.size = {1400, 420};
    f.hasSession = true;
    f.clipLengthTicks = 3840 * 64;
    f.kind = engine_client::StudioStemKind::vocals;
    f.notes = clip_notes();
    for (int i = 0; i < 2000; i += 7)
        f.selection.insert("n" + std::to_string(i));
    f.barGrid = make_bar_grid({4, 4}, 0);
    return f;
}

QImage draw(const PianoRollFrame& f, bool smooth, QImage::Format format, bool today) {
    QImage img(f.layout.size.toSize(), format);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, smooth);
    if (today)
        drawPianoRollToday(p, f);
    else
        drawPianoRoll(p, f);
    return img;
}

int pixels_differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

struct Case {
    const char* what;
    std::function<void(PianoRollFrame&)> change;
};

void expect_todays(const PianoRollFrame& f, bool smooth, QImage::Format format) {
    const QImage ours = draw(f, smooth, format, false);
    const QImage want = draw(f, smooth, format, true);
    EXPECT_TRUE(ours == want) << pixels_differing(ours, want) << " pixels apart"
                              << (smooth ? " (smoothed)" : "");
}

}  // namespace

TEST(PianoRollTodaysPixels, ZoomsAndFractionalOffsetsAlikeSmoothedOrNot) {
    // A wheel step of zoom at a time, as the zooming frames do, then
    // arbitrary factors; each with the view scrolled by part of a tick's
    // width and part of a row.
    std::vector<double> factors;
    for (int k = 0; k <= 100; k += 9)
        factors.push_back(std::pow(1.0035, k));
    for (const double x : {0.37, 2.9, 7.3, 18.0, 55.5})
        factors.push_back(x);
    for (const double factor : factors) {
        for (const bool smooth : {false, true}) {
            SCOPED_TRACE(std::to_string(factor) + (smooth ? " smoothed" : ""));
            PianoRollFrame f = clip_frame();
            f.layout.pxPerTick *= factor;
            f.layout.scrollTicks = static_cast<int64_t>(factor * 1000) % 7919;
            f.layout.scrollY += std::fmod(factor * 3.71, 1.0);
            f.clipStartTicks = 17;
            f.visible = f.layout.culled(f.notes, f.clipStartTicks);
            ASSERT_FALSE(f.visible.empty());
            expect_todays(f, smooth, QImage::Format_ARGB32_Premultiplied);
        }
    }
}

TEST(PianoRollTodaysPixels, RowsFormatsAndShapesTheQuickWayRefuses) {
    const Case cases[] = {
        {"labelled rows of 13", [](auto& f) {
             f.layout.pxPerTick = 0.05;
             f.layout.rowHeight = 13;
             f.layout.scrollY = 13 * (127 - 75) + 0.5;
         }},
        {"rows of 9.5 and a fractional gutter and ruler", [](auto& f) {
             f.layout.pxPerTick = 0.021;
             f.layout.rowHeight = 9.5;
             f.layout.scrollY = 9.5 * (127 - 82) + 0.25;
             f.layout.gutterWidth = 54.3;
             f.layout.rulerHeight = 20.6;
         }},
        {"rows of 2.5", [](auto& f) {
             f.layout.rowHeight = 2.5;
             f.layout.scrollY = 2.5 * (127 - 100);
         }},
        {"rows of 40 and no velocity lane", [](auto& f) {
             f.layout.pxPerTick = 0.2;
             f.layout.rowHeight = 40;
             f.layout.scrollY = 40 * (127 - 70);
             f.layout.velocityLaneHeight = 0;
         }},
        {"rows of no height (no rounded corners)", [](auto& f) { f.layout.rowHeight = 0; }},
        {"a marquee and nothing selected", [](auto& f) {
             f.selection.clear();
             f.dragKind = StudioNoteDragKind::marquee;
             f.dragDidMove = true;
             f.dragStart = {300.5, 80.25};
             f.dragCurrent = {911.75, 260.5};
         }},
        {"a few notes only", [](auto& f) { f.notes.resize(40); }},
        {"a fractional size", [](auto& f) { f.layout.size = {1311.4, 402.7}; }},
    };
    for (const auto& c : cases) {
        PianoRollFrame f = clip_frame();
        c.change(f);
        f.visible = f.layout.culled(f.notes, f.clipStartTicks);
        for (const auto format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32,
                                  QImage::Format_ARGB32, QImage::Format_RGBA8888_Premultiplied})
            for (const bool smooth : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + ", format " +
                             std::to_string(static_cast<int>(format)) +
                             (smooth ? ", smoothed" : ""));
                expect_todays(f, smooth, format);
            }
    }
}

// A high-density screen scales the painter; the raster engine then works
// in device pixels, where the order of an aliased fill's shapes still does
// not matter.
TEST(PianoRollTodaysPixels, ScaledPainters) {
    PianoRollFrame f = clip_frame();
    f.layout.size = {700, 300};
    f.visible = f.layout.culled(f.notes, f.clipStartTicks);
    for (const double scale : {2.0, 1.5, 1.25})
        for (const bool smooth : {false, true}) {
            SCOPED_TRACE(std::to_string(scale) + (smooth ? " smoothed" : ""));
            auto drawn = [&](bool today) {
                QImage img((f.layout.size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
                img.fill(Qt::black);
                QPainter p(&img);
                p.setRenderHint(QPainter::Antialiasing, smooth);
                p.scale(scale, scale);
                if (today)
                    drawPianoRollToday(p, f);
                else
                    drawPianoRoll(p, f);
                return img;
            };
            const QImage ours = drawn(false);
            const QImage want = drawn(true);
            EXPECT_TRUE(ours == want) << pixels_differing(ours, want) << " pixels apart";
        }
}

}  // namespace velkor::studio

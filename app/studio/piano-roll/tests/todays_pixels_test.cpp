// The drawing against today's (`drawPianoRollToday`, kept as it was): the
// notes and velocity heads reach the raster engine in fewer, cheaper steps
// and aliased fills get their shapes in another order, which must not move
// a pixel; where an aliased painter draws on a premultiplied image (or one
// without alpha) the lines, notes, stems and heads are laid as device
// pixels instead, which may move an edge by a pixel and no more, and must
// lose nothing. Zooms, fractional scrolls and offsets, row heights,
// smoothing, target formats, a selection, labels, a marquee and shapes the
// quick way refuses, and scaled painters, over a 2,000-note clip.
#include <QImage>
#include <QPainter>

#include <algorithm>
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

// How many levels a channel may differ where nothing moved: colours blended
// here as the engine blends them, give or take its rounding.
constexpr int kLevels = 4;

bool alike(quint32 a, quint32 b) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xff) -
                     static_cast<int>((b >> shift) & 0xff)) > kLevels)
            return false;
    return true;
}

quint32 at(const QImage& img, int x, int y) {
    return reinterpret_cast<const quint32*>(img.constScanLine(y))[x];
}

// Whether `colour` is within a pixel of (x, y) in `img`.
bool near_in(const QImage& img, int x, int y, quint32 colour) {
    for (int v = std::max(y - 1, 0); v <= std::min(y + 1, img.height() - 1); ++v)
        for (int u = std::max(x - 1, 0); u <= std::min(x + 1, img.width() - 1); ++u)
            if (alike(at(img, u, v), colour)) return true;
    return false;
}

// Whether an edge of `img`'s shapes lies within a pixel of (x, y): not all
// around it is its colour there.
bool near_edge(const QImage& img, int x, int y) {
    const quint32 c = at(img, x, y);
    for (int v = std::max(y - 1, 0); v <= std::min(y + 1, img.height() - 1); ++v)
        for (int u = std::max(x - 1, 0); u <= std::min(x + 1, img.width() - 1); ++u)
            if (!alike(at(img, u, v), c)) return true;
    return false;
}

// Whether `ours` shows `today`'s picture with edges moved by a pixel at
// most: each pixel apart from today's lies within a pixel of an edge of
// today's shapes; `colours`, each one's colour in either picture also
// shows within a pixel of it in the other, so that nothing today shows is
// lost or turned into another colour. (Where translucent shapes overlap,
// an edge a pixel off blends over what lies under it there, in colours
// neither picture has near: there only the edges are held.)
::testing::AssertionResult within_a_pixel(const QImage& ours, const QImage& today, bool colours) {
    if (ours.size() != today.size() || ours.format() != today.format() || ours.depth() != 32)
        return ::testing::AssertionFailure() << "sizes or formats differ";
    int far = 0;
    QPoint first;
    std::pair<quint32, quint32> seen;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const quint32 a = at(ours, x, y), b = at(today, x, y);
            if (alike(a, b)) continue;
            if (colours ? near_in(ours, x, y, b) && near_in(today, x, y, a)
                        : near_edge(today, x, y))
                continue;
            if (far++ == 0) {
                first = {x, y};
                seen = {b, a};
            }
        }
    if (far == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << far << " pixels further than a pixel from today's"
           << (colours ? " colours" : " edges") << ", the first at " << first.x() << ","
           << first.y() << " (" << std::hex << seen.first << " today, " << seen.second << " now)";
}

using Paint = std::function<QImage(const PianoRollFrame&, bool today)>;

// Whether `f` painted by `paint` (ours, or today's) shows what today's
// drawing shows, within a pixel: without its notes (rows, grid, octave
// lines, ruler, keyboard) by edges and colours; with them by edges, and
// each note body and velocity head today's picture shows (its pixels apart
// from the picture without notes) showing in ours within a pixel of its
// box. `scale` is the pictures' device pixels per point.
::testing::AssertionResult draws_like_today(const PianoRollFrame& f, const Paint& paint,
                                            double scale) {
    PianoRollFrame bare = f;
    bare.visible.clear();
    const QImage ours = paint(f, false), today = paint(f, true);
    const QImage oursBare = paint(bare, false), todayBare = paint(bare, true);
    if (auto r = within_a_pixel(oursBare, todayBare, true); !r) return r << " without notes";
    if (auto r = within_a_pixel(ours, today, false); !r) return r;
    const QRect all(QPoint(0, 0), ours.size());
    auto box = [&](const QRectF& r) {
        return QRect(QPoint(static_cast<int>(std::floor(r.left() * scale)),
                            static_cast<int>(std::floor(r.top() * scale))),
                     QPoint(static_cast<int>(std::ceil(r.right() * scale)) - 1,
                            static_cast<int>(std::ceil(r.bottom() * scale)) - 1)) &
               all;
    };
    auto shows = [](const QImage& with, const QImage& without, const QRect& in) {
        for (int y = in.top(); y <= in.bottom(); ++y)
            for (int x = in.left(); x <= in.right(); ++x)
                if (!alike(at(with, x, y), at(without, x, y))) return true;
        return false;
    };
    const StudioPianoRollLayout& l = f.layout;
    const QRectF area = l.noteAreaRect(), lane = l.velocityLaneRect();
    int seen = 0;
    for (const auto& n : f.visible) {
        const QRectF body = StudioPianoRollGeometry::noteRect(n, l, f.clipStartTicks) & area;
        const double x =
            std::round(l.xForTicks(saturating_add(f.clipStartTicks, n.startTicks))) + 0.5;
        const double y = lane.bottom() - 2 -
                         (std::clamp(n.velocity, 0, 127) / 127.0) * (l.velocityLaneHeight - 4);
        const QRectF head = QRectF(x - 2, y - 2, 4, 4) & lane;
        for (const auto& [what, shape] : {std::pair{"body", body}, std::pair{"head", head}}) {
            if (shape.isEmpty()) continue;
            const QRect in = box(shape);
            if (!shows(today, todayBare, in)) continue;
            ++seen;
            if (!shows(ours, oursBare, in.adjusted(-1, -1, 1, 1) & all))
                return ::testing::AssertionFailure()
                       << "the " << what << " of note " << n.id << " at " << shape.x() << ","
                       << shape.y() << " is missing";
        }
    }
    if (seen == 0) return ::testing::AssertionFailure() << "today's picture shows no note";
    return ::testing::AssertionSuccess();
}

// Smoothed painters and other targets draw as today, pixel for pixel; an
// aliased one on a premultiplied image or one without alpha within a pixel
// of today's edges, losing nothing.
void expect_todays(const PianoRollFrame& f, bool smooth, QImage::Format format) {
    if (smooth ||
        (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32)) {
        const QImage ours = draw(f, smooth, format, false);
        const QImage want = draw(f, smooth, format, true);
        EXPECT_TRUE(ours == want) << pixels_differing(ours, want) << " pixels apart"
                                  << (smooth ? " (smoothed)" : "");
        return;
    }
    EXPECT_TRUE(draws_like_today(
        f, [&](const PianoRollFrame& g, bool today) { return draw(g, smooth, format, today); }, 1));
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
// A 2× screen's image of its own ratio scales the painter as well.
TEST(PianoRollTodaysPixels, ScaledPainters) {
    for (const double zoom : {1.0, 0.37, 7.3})
        for (const double scale : {2.0, 1.5, 1.25})
            for (const bool ratio : {false, true})
                for (const bool smooth : {false, true}) {
                    if (ratio && scale != 2) continue;
                    SCOPED_TRACE(std::to_string(zoom) + " zoom, " + std::to_string(scale) +
                                 (ratio ? " as the image's ratio" : "") +
                                 (smooth ? " smoothed" : ""));
                    PianoRollFrame f = clip_frame();
                    f.layout.size = {700, 300};
                    f.layout.pxPerTick *= zoom;
                    f.layout.scrollY += 0.3;
                    f.visible = f.layout.culled(f.notes, f.clipStartTicks);
                    const Paint drawn = [&](const PianoRollFrame& g, bool today) {
                        QImage img((g.layout.size * scale).toSize(),
                                   QImage::Format_ARGB32_Premultiplied);
                        img.fill(Qt::black);
                        if (ratio) img.setDevicePixelRatio(scale);
                        QPainter p(&img);
                        p.setRenderHint(QPainter::Antialiasing, smooth);
                        if (!ratio) p.scale(scale, scale);
                        if (today)
                            drawPianoRollToday(p, g);
                        else
                            drawPianoRoll(p, g);
                        return img;
                    };
                    if (!smooth) {
                        EXPECT_TRUE(draws_like_today(f, drawn, scale));
                        continue;
                    }
                    const QImage ours = drawn(f, false);
                    const QImage want = drawn(f, true);
                    EXPECT_TRUE(ours == want) << pixels_differing(ours, want) << " pixels apart";
                }
}

}  // namespace velkor::studio

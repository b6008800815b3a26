// The view's kept picture against the reference, `drawPianoRoll`, over a
// 2,000-note clip through a recorded run of changes: the same pixels, and
// the picture kept exactly when only the playhead moved.
#include <QImage>
#include <QPainter>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "velkor/studio/piano_roll/piano_roll_draw.hpp"

namespace velkor::studio {
namespace {

// Notes start every 120 ticks and last 240, so each overlaps the next by half. Pitches cycle
// through 40 to 79 and velocities through 20 to 119, which leaves room for the cases that add 1 to
// either. Note n1999 starts at 239880 and ends at 240120.
std::vector<StudioNote> spread_notes() {
    std::vector<StudioNote> out;
    for (int i = 0; i < 2000; ++i)
        out.push_back({"n" + std::to_string(i), i * 120, 240, static_cast<uint8_t>(40 + i % 40),
                       20 + i % 100});
    return out;
}

// A null `cache` selects the reference drawing. Otherwise the frame goes through the caller's
// cache, which keeps its picture from one call to the next, so the order of calls matters to the
// counters checked afterwards.
QImage paint(const PianoRollFrame& f, PianoRollLayerCache* cache,
             QImage::Format format = QImage::Format_ARGB32) {
    QImage img(f.layout.size.toSize(), format);
    // A new QImage holds uninitialised memory; without the fill, any pixel the drawing leaves
    // alone could differ between two correct pictures.
    img.fill(Qt::black);
    QPainter p(&img);
    if (cache)
        cache->paint(p, f);
    else
        drawPianoRoll(p, f);
    return img;
}

// Where two pictures differ: the count and the box of the pixels, for a
// failure's message.
std::string pixels_apart(const QImage& a, const QImage& b) {
    // Checked first because the loop reads both images at the coordinates of `a`, which must exist
    // in `b` as well.
    if (a.size() != b.size() || a.format() != b.format()) return "sizes or formats differ";
    int n = 0;
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++n;
                // Uniting with a null QRect gives the other rectangle, so the first differing
                // pixel sets the box and later ones grow it. Identical pixels report 0 apart in an
                // empty box.
                box |= QRect(x, y, 1, 1);
            }
    return std::to_string(n) + " pixels apart in " + std::to_string(box.x()) + "," +
           std::to_string(box.y()) + " " + std::to_string(box.width()) + "x" +
           std::to_string(box.height());
}

// The 2,000-note clip the scroll runs start from, a seventh of it selected.
PianoRollFrame scroll_fixture(engine_client::StudioStemKind kind) {
    // At 180 ticks to a point, the 1346 points right of the 54-point gutter span 242280 ticks,
    // more than the 240120 the notes reach. The rows run from pitch 85 down to about 30, so all
    // 2,000 notes are in view at this zoom.
    PianoRollFrame f;
    f.layout.pxPerTick = 1.0 / 180;
    f.layout.rowHeight = 6;
    f.layout.scrollY = 6 * (127 - 85);
    f.layout.size = {1400, 420};
    f.hasSession = true;
    // 245760 ticks, a little past the end of the last note, so no note crosses the clip's end.
    f.clipLengthTicks = 3840 * 64;
    f.kind = kind;
    f.notes = spread_notes();
    // Selects n0, n7, n14 and so on up to n1995, 286 notes in all, so selected and plain notes lie
    // side by side in the pictures.
    for (int i = 0; i < 2000; i += 7)
        f.selection.insert("n" + std::to_string(i));
    f.barGrid = make_bar_grid({4, 4}, 0);
    return f;
}

// One change in a run and whether it should slide. Steps act on the same frame and build on each
// other, so moving or dropping one changes what the later ones start from.
struct ScrollStep {
    const char* what;
    std::function<void()> change;
    // Compared with the growth of `slidPaints()`: true wants exactly one more, false wants none.
    bool slides;
};

// Each step's frame painted through one kept picture and drawn whole, with
// or without smoothing: the same pixels, and a slide exactly where told.
void expect_todays_pixels(PianoRollFrame& f, bool smooth, const std::vector<ScrollStep>& steps) {
    // One cache serves the whole run, since a slide needs the picture left by the step before. It
    // starts empty, so the first step of a run has nothing to slide and must be marked false.
    PianoRollLayerCache cache;
    auto paintWith = [&](PianoRollLayerCache* c) {
        QImage img(f.layout.size.toSize(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        QPainter p(&img);
        // Set on the reference painter too, so that both drawings round their edges alike and
        // exact equality is a fair test.
        p.setRenderHint(QPainter::Antialiasing, smooth);
        if (c)
            c->paint(p, f);
        else
            drawPianoRoll(p, f);
        return img;
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // The notes in view depend on the layout and the notes, so they are culled again after the
        // change and before painting. With a stale list the slide would be refused, as the cases
        // on `shiftedPianoRollLayer` show.
        f.visible = f.layout.culled(f.notes, f.clipStartTicks);
        // The counter runs for the life of the cache, so each step is judged by the difference and
        // not by the total.
        const int before = cache.slidPaints();
        const QImage kept = paintWith(&cache);
        const QImage want = paintWith(nullptr);
        // Exact equality decides the result; `pixels_apart` is only worked out for the message
        // when it fails.
        EXPECT_TRUE(kept == want) << pixels_apart(kept, want);
        EXPECT_EQ(cache.slidPaints() - before, step.slides ? 1 : 0);
    }
}

}  // namespace

// Runs one cache through changes that add up and checks two things at each step: the pixels equal
// the reference, and the kept picture was made anew only where it had to be. Pixels alone would
// not notice a cache that repaints every time.
TEST(PianoRollLayers, TheViewPaintsTodaysPixelsThroughARunOfChanges) {
    PianoRollFrame f;
    f.layout.pxPerTick = 1.0 / 180;
    f.layout.rowHeight = 6;
    f.layout.scrollY = 6 * (127 - 85);
    f.layout.size = {1400, 420};
    f.hasSession = true;
    f.clipLengthTicks = 3840 * 64;
    f.kind = engine_client::StudioStemKind::drums;
    f.notes = spread_notes();
    f.barGrid = make_bar_grid({4, 4}, 0);
    PianoRollLayerCache cache;
    struct Step {
        const char* what;
        std::function<void()> change;
        // True when the cache must reuse its picture, so `freshPaints()` stays put; false when it
        // must rise by exactly one.
        bool keepsPicture;
    };
    const std::vector<Step> steps = {
        {"the first frame", [] {}, false},
        {"the playhead moves", [&] { f.playheadTicks += 960; }, true},
        {"and moves again", [&] { f.playheadTicks += 7; }, true},
        {"a note is selected", [&] { f.selection.insert("n12"); }, false},
        {"scrolled by part of a point", [&] { f.layout.scrollY += 0.5; }, false},
        {"zoomed in",
         [&] {
             // From here 1346 points cover 26920 ticks instead of the whole clip. Note 1900, at
             // tick 228000, is therefore out of view and can change without a repaint, while note
             // 20, at tick 2400, is still in view for the step that moves it.
             f.layout.pxPerTick = 0.05;
             f.layout.rowHeight = 13;
             f.layout.scrollY = 13 * (127 - 75);
         },
         false},
        {"a note out of view moves", [&] { f.notes[1900].pitch += 1; }, true},
        {"a note moves",
         [&] {
             // Moves to tick 2430 and pitch 61, both within the zoomed view, so the culled list
             // changes and the picture with it.
             f.notes[20].startTicks += 30;
             f.notes[20].pitch += 1;
         },
         false},
        {"a marquee",
         [&] {
             // The marquee stays set for the rest of the run. The next step relies on that: a
             // drawn marquee does not stop a playhead move from reusing the picture.
             f.dragKind = StudioNoteDragKind::marquee;
             f.dragDidMove = true;
             f.dragStart = {300, 100};
             f.dragCurrent = {520.5, 260.25};
         },
         false},
        {"the playhead during the marquee", [&] { f.playheadTicks += 500; }, true},
        {"the grid goes off", [&] { f.grid = StudioNoteGrid::off; }, false},
        {"no velocity lane", [&] { f.layout.velocityLaneHeight = 0; }, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Culling again is what lets the step with the note out of view keep its picture:
        // `f.notes` has changed, but the list in view comes out the same.
        f.visible = f.layout.culled(f.notes, f.clipStartTicks);
        const int before = cache.freshPaints();
        EXPECT_TRUE(paint(f, &cache) == paint(f, nullptr));
        EXPECT_EQ(cache.freshPaints() - before, step.keepsPicture ? 0 : 1);
    }
}

// The view paints on a thread of the pool (where the raster engine fills in
// place): zoomed frames, each painted whole, with note labels and a
// selection in view, are today's pixels drawn here.
TEST(PianoRollLayers, ZoomedFramesPaintedOnThePoolAreTodaysPixels) {
    // The first round fits all 2,000 notes in view; the second zooms in so that each note is 12
    // points wide and 13 high and fewer are shown.
    for (const bool labelled : {false, true}) {
        SCOPED_TRACE(labelled ? "labelled" : "2,000 notes in view");
        PianoRollFrame f = scroll_fixture(engine_client::StudioStemKind::bass);
        if (labelled) {
            f.layout.pxPerTick = 0.05;
            f.layout.rowHeight = 13;
            f.layout.scrollY = 13 * (127 - 75);
        }
        PianoRollLayerCache cache;
        // Factors multiply up, giving about 1, 1.0035, 1.007, 1.0035, 1.254 and 1.0035 times the
        // starting zoom. The first leaves the zoom alone but meets an empty cache; each later one
        // differs from the zoom before it, so all six must paint afresh.
        for (const double factor : {1.0, 1.0035, 1.0035, 1 / 1.0035, 1.25, 0.8}) {
            f.layout.pxPerTick *= factor;
            f.visible = f.layout.culled(f.notes, f.clipStartTicks);
            QImage pooled(f.layout.size.toSize(), QImage::Format_ARGB32_Premultiplied);
            pooled.fill(Qt::black);
            const int before = cache.freshPaints();
            {
                // The inner block ends the painter before the image is read, so the drawing is
                // complete when the pictures are compared.
                QPainter p(&pooled);
                paintPianoRoll(p, f, cache);
            }
            // Drawn in the same premultiplied format as `pooled`, because QImage equality also
            // requires equal formats.
            const QImage want = paint(f, nullptr, QImage::Format_ARGB32_Premultiplied);
            EXPECT_TRUE(pooled == want) << factor << ": " << pixels_apart(pooled, want);
            EXPECT_EQ(cache.freshPaints() - before, 1);
        }
    }
}

// Checks that a kept picture reaches each of three target formats unchanged, then that a painter
// with a scale on it bypasses the cache altogether.
TEST(PianoRollLayers, EveryTargetFormatAndPlainTargetsOnly) {
    PianoRollFrame f;
    f.layout.size = {900, 300};
    f.layout.scrollY = 13 * (127 - 80);
    f.hasSession = true;
    f.clipLengthTicks = 3840 * 8;
    f.notes = spread_notes();
    f.visible = f.layout.culled(f.notes, 0);
    f.barGrid = make_bar_grid({4, 4}, 0);
    for (const auto format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied,
                              QImage::Format_RGBA8888_Premultiplied}) {
        SCOPED_TRACE(static_cast<int>(format));
        // A new cache for each format, so the count of one below belongs to that format alone.
        PianoRollLayerCache cache;
        const QImage want = paint(f, nullptr, format);
        EXPECT_TRUE(paint(f, &cache, format) == want);
        // The same frame a second time: the first call makes the picture and this one must reuse
        // it, which is why the count ends at 1 and not 2.
        EXPECT_TRUE(paint(f, &cache, format) == want);
        EXPECT_EQ(cache.freshPaints(), 1);
    }
    // A scaled painter is painted directly, and nothing is kept.
    PianoRollLayerCache cache;
    auto scaled = [&](bool kept) {
        QImage img(900, 300, QImage::Format_ARGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        // Halves the drawing, so the 900 by 300 frame lands in the top left 450 by 150 and the
        // rest stays black in both images.
        p.scale(0.5, 0.5);
        if (kept)
            cache.paint(p, f);
        else
            drawPianoRoll(p, f);
        return img;
    };
    EXPECT_TRUE(scaled(true) == scaled(false));
    // This cache has seen only the scaled painter, so zero shows that the direct path made no
    // picture to keep.
    EXPECT_EQ(cache.freshPaints(), 0);
}

// Pins down what `samePianoRollLayer` compares. A difference it misses would leave an old picture
// on screen, and one it reports needlessly would cost a repaint.
TEST(PianoRollLayers, OnlyWhatIsPaintedTellsFramesApart) {
    PianoRollFrame base;
    base.layout.size = {900, 300};
    base.layout.scrollY = 13 * (127 - 80);
    base.hasSession = true;
    base.notes = spread_notes();
    base.visible = base.layout.culled(base.notes, 0);
    // One case below changes `visible[0]`, which needs at least one note there.
    ASSERT_FALSE(base.visible.empty());
    struct Case {
        const char* what;
        std::function<void(PianoRollFrame&)> change;
        bool same;
    };
    // The changes leave `visible` as it was culled for `base`. That is why changing the last of
    // `notes` still counts as the same layer, while changing `visible[0]` does not. The size case
    // shows that even a billionth of a point tells frames apart.
    const Case cases[] = {
        {"the playhead", [](auto& f) { f.playheadTicks += 1; }, true},
        {"the notes not in view", [](auto& f) { f.notes.back().pitch += 1; }, true},
        {"a note in view", [](auto& f) { f.visible[0].velocity += 1; }, false},
        {"the size by a hair", [](auto& f) { f.layout.size.rwidth() += 1e-9; }, false},
        {"the scroll", [](auto& f) { f.layout.scrollTicks += 1; }, false},
        {"the selection", [](auto& f) { f.selection.insert("n1"); }, false},
        {"the clip's kind", [](auto& f) { f.kind = engine_client::StudioStemKind::vocals; }, false},
        {"the drag point", [](auto& f) { f.dragCurrent.rx() += 0.25; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PianoRollFrame f = base;
        // Each change is made to a new copy of `base`, so unlike the scroll runs these cases do
        // not add up.
        c.change(f);
        EXPECT_EQ(samePianoRollLayer(base, f), c.same);
    }
}

// Scrolled sideways by whole points, the view slides its kept picture and
// paints only what enters, the ends, the ruler, the keyboard and the lane's
// caption: today's pixels through scrolls both ways, with and without
// smoothing, labels and a selection in view; what cannot slide (part of a
// point, a long way, a marquee, too many labels) is painted whole.
TEST(PianoRollLayers, ScrolledFramesSlideTheKeptPictureToTodaysPixels) {
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "smoothed" : "plain");
        PianoRollFrame f = scroll_fixture(engine_client::StudioStemKind::bass);
        // The inner lambda copies `points`, a parameter gone by the time the step runs, but refers
        // to `f`, so it uses the zoom of that moment: one point is 180 ticks at first, and three
        // points are 20 ticks at a zoom of 0.15. Rounding matters because 1.0 / 180 is inexact and
        // truncating could lose a tick.
        auto scrollBy = [&](double points) {
            return [&, points] {
                f.layout.scrollTicks +=
                    static_cast<int64_t>(std::llround(points / f.layout.pxPerTick));
            };
        };
        // Sideways it is the distance that must be whole, not the position: 90 ticks is half a
        // point and paints whole, yet a full point on from that half position slides again. The
        // 900-point step is refused because it is most of the 1346-point width.
        const std::vector<ScrollStep> steps = {
            {"the first frame", [] {}, false},
            {"a point on", scrollBy(1), true},
            {"and another", scrollBy(1), true},
            {"four points on", scrollBy(4), true},
            {"three points back", scrollBy(-3), true},
            {"part of a point", [&] { f.layout.scrollTicks += 90; }, false},
            {"a point on from there", scrollBy(1), true},
            {"most of the view", scrollBy(900), false},
            {"back past the clip's start", [&] { f.layout.scrollTicks = -180 * 3; }, false},
            {"a point on towards it", scrollBy(1), true},
            {"zoomed in, where notes have labels",
             [&] {
                 // A note of 240 ticks is now 36 points wide. Zoom, row height and scroll all
                 // change here, so this step paints whole and gives the labelled slides a picture
                 // to start from.
                 f.layout.pxPerTick = 0.15;
                 f.layout.rowHeight = 13;
                 f.layout.scrollY = 13 * (127 - 75);
                 f.layout.scrollTicks = 3000;
             },
             false},
            {"three points on with labels", scrollBy(3), true},
            {"six points back", scrollBy(-6), true},
            {"no velocity lane", [&] { f.layout.velocityLaneHeight = 0; }, false},
            {"three points on without it", scrollBy(3), true},
            {"a marquee",
             [&] {
                 f.dragKind = StudioNoteDragKind::marquee;
                 f.dragDidMove = true;
                 f.dragStart = {300, 100};
                 f.dragCurrent = {520.5, 260.25};
             },
             false},
            {"a point on under it", scrollBy(1), false},
        };
        expect_todays_pixels(f, smooth, steps);
    }
}

// Scrolled up or down by whole points, the view slides the note area and
// paints the keyboard, the ruler, what enters and a strip at either end;
// the velocity lane stays while the same notes show and is painted when
// notes leave or enter: today's pixels with and without smoothing, labels
// and a selection in view; part of a point, a long way, both ways at once
// or a marquee paint whole.
TEST(PianoRollLayers, FramesScrolledUpOrDownSlideTheKeptPictureToTodaysPixels) {
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "smoothed" : "plain");
        PianoRollFrame f = scroll_fixture(engine_client::StudioStemKind::drums);
        auto scrollBy = [&](double points) { return [&, points] { f.layout.scrollY += points; }; };
        // Up and down, the position must be whole too: after the half point, a full point further
        // still paints whole, and so does the half point back. The forty-point step takes scrollY
        // from 256 to 296, past the row of pitch 79 at 288 to 294, so its notes leave; seventy
        // points up, at 226, they are back.
        const std::vector<ScrollStep> steps = {
            {"the first frame", [] {}, false},
            {"a point down", scrollBy(1), true},
            {"and another", scrollBy(1), true},
            {"a row down", scrollBy(6), true},
            {"four points up", scrollBy(-4), true},
            {"forty points down: the top rows leave", scrollBy(40), true},
            {"seventy points up: they come back", scrollBy(-70), true},
            {"part of a point", scrollBy(0.5), false},
            {"a point down from there", scrollBy(1), false},
            {"back to whole points", scrollBy(-0.5), false},
            {"a point down", scrollBy(1), true},
            {"most of the view", scrollBy(300), false},
            {"sideways and down at once",
             [&] {
                 // 180 ticks is one whole point at this zoom. Either move could slide alone, so it
                 // is the two together that force a whole paint.
                 f.layout.scrollTicks += 180;
                 f.layout.scrollY += 1;
             },
             false},
            {"zoomed in, where notes have labels",
             [&] {
                 f.layout.pxPerTick = 0.15;
                 f.layout.rowHeight = 13;
                 f.layout.scrollY = 13 * (127 - 75);
                 f.layout.scrollTicks = 3000;
             },
             false},
            {"three points down with labels", scrollBy(3), true},
            {"a row up", scrollBy(-13), true},
            {"no velocity lane", [&] { f.layout.velocityLaneHeight = 0; }, false},
            {"three points down without it", scrollBy(3), true},
            {"a marquee",
             [&] {
                 f.dragKind = StudioNoteDragKind::marquee;
                 f.dragDidMove = true;
                 f.dragStart = {300, 100};
                 f.dragCurrent = {520.5, 260.25};
             },
             false},
            {"a point down under it", scrollBy(1), false},
        };
        expect_todays_pixels(f, smooth, steps);
    }
}

// Checks the plan for a vertical slide directly, without painting: the distance, the band that
// moves, the part left alone, and the changes that must give no plan.
TEST(PianoRollLayers, OnlyAVerticalScrollOfWholePointsSlidesUpOrDown) {
    PianoRollFrame base;
    base.layout.pxPerTick = 0.05;
    base.layout.rowHeight = 13;
    base.layout.size = {900, 300};
    base.layout.scrollY = 13 * (127 - 80);
    base.hasSession = true;
    base.notes = spread_notes();
    base.visible = base.layout.culled(base.notes, 0);
    PianoRollFrame next = base;
    next.layout.scrollY += 5;
    next.visible = next.layout.culled(next.notes, 0);
    // The arguments are the frame already pictured, then the frame wanted; `dy` is the growth in
    // scrollY, so scrolling down gives a positive value.
    const auto s = shiftedPianoRollLayer(base, next);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->dx, 0);
    EXPECT_EQ(s->dy, 5);
    // The note area alone: right of the 54-point gutter, 900 - 54 = 846 wide, and between the
    // 20-point ruler and the 66-point velocity lane, 300 - 20 - 66 = 214 high.
    EXPECT_EQ(s->band, QRect(54, 20, 846, 214));
    // The same notes show: the velocity lane stays.
    ASSERT_EQ(base.visible, next.visible);
    // The lane starts where the band ends, 20 + 214 = 234, and fills the last 66 points. Five
    // points of scroll leave pitches 64 to 80 in view as before, so it can stay.
    EXPECT_EQ(s->stay, std::vector<QRect>{QRect(54, 234, 846, 66)});
    // A row's notes leave the view: the lane is painted.
    PianoRollFrame far = base;
    // Four rows take pitches 77 to 79 out of the top and bring lower ones in. The notes can still
    // slide, but the lane shows different velocities, so nothing is listed to stay.
    far.layout.scrollY += 13 * 4;
    far.visible = far.layout.culled(far.notes, 0);
    ASSERT_NE(far.visible, base.visible);
    const auto t = shiftedPianoRollLayer(base, far);
    ASSERT_TRUE(t.has_value());
    EXPECT_TRUE(t->stay.empty());
    struct Case {
        const char* what;
        std::function<void(PianoRollFrame&)> change;
    };
    // Stricter than `samePianoRollLayer`: a change to a note out of view blocks the slide here,
    // though it does not tell two layers apart there. Selecting n1, whose pitch 41 lies below the
    // rows in view, blocks it as well. The last case scrolls 5 + 120 = 125 points, over half of
    // 214.
    const Case cases[] = {
        {"no scroll", [&](auto& f) { f.layout.scrollY = base.layout.scrollY; }},
        {"part of a point",
         [](auto& f) {
             f.layout.scrollY += 0.25;
             f.visible = f.layout.culled(f.notes, 0);
         }},
        {"sideways too",
         [](auto& f) {
             f.layout.scrollTicks += 20;
             f.visible = f.layout.culled(f.notes, 0);
         }},
        {"a note out of view", [](auto& f) { f.notes.back().pitch += 1; }},
        {"notes in view not the culled ones", [](auto& f) { f.visible.pop_back(); }},
        {"the selection", [](auto& f) { f.selection.insert("n1"); }},
        {"more than half the notes' height",
         [](auto& f) {
             f.layout.scrollY += 120;
             f.visible = f.layout.culled(f.notes, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from `next`, which has just been shown to slide from `base`, so a refusal comes
        // from the change made here.
        PianoRollFrame f = next;
        c.change(f);
        EXPECT_FALSE(shiftedPianoRollLayer(base, f).has_value());
    }
}

TEST(PianoRollLayers, OnlyAScrollOfWholePointsSlides) {
    PianoRollFrame base;
    base.layout.pxPerTick = 0.05;
    base.layout.rowHeight = 13;
    base.layout.size = {900, 300};
    base.layout.scrollY = 13 * (127 - 80);
    base.hasSession = true;
    base.notes = spread_notes();
    base.visible = base.layout.culled(base.notes, 0);
    PianoRollFrame next = base;
    // 60 ticks at 0.05 points a tick is 3 points, the `dx` expected below.
    next.layout.scrollTicks += 60;
    next.visible = next.layout.culled(next.notes, 0);
    const auto s = shiftedPianoRollLayer(base, next);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->dx, 3);
    struct Case {
        const char* what;
        std::function<void(PianoRollFrame&)> change;
    };
    // Adding 10 ticks to the 60 already scrolled makes 3.5 points. Half a point more gutter puts
    // the left edge of the note area between pixels, so it is refused even though the scroll
    // itself is whole.
    const Case cases[] = {
        {"no scroll", [&](auto& f) { f.layout.scrollTicks = base.layout.scrollTicks; }},
        {"part of a point", [](auto& f) { f.layout.scrollTicks += 10; }},
        {"a note out of view", [](auto& f) { f.notes.back().pitch += 1; }},
        {"notes in view not the culled ones", [](auto& f) { f.visible.pop_back(); }},
        {"the selection", [](auto& f) { f.selection.insert("n1"); }},
        {"the row height", [](auto& f) { f.layout.rowHeight += 1; }},
        {"a gutter of part of a point", [](auto& f) { f.layout.gutterWidth += 0.5; }},
        {"a marquee",
         [](auto& f) {
             f.dragKind = StudioNoteDragKind::marquee;
             f.dragDidMove = true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PianoRollFrame f = next;
        c.change(f);
        EXPECT_FALSE(shiftedPianoRollLayer(base, f).has_value());
    }
    // More notes to label than take labels: which get one depends on the view.
    for (const int count : {90, 200}) {
        PianoRollFrame a = base;
        a.notes.clear();
        // Each note is 30 points long and they start half a point apart, on pitches 70 to 79, all
        // within the rows in view. Even 200 of them fit, and the 3-point scroll pushes none out,
        // so only their number separates the two rounds.
        for (int i = 0; i < count; ++i)
            a.notes.push_back(
                {"m" + std::to_string(i), i * 10, 600, static_cast<uint8_t>(70 + i % 10), 90});
        a.visible = a.layout.culled(a.notes, 0);
        PianoRollFrame b = a;
        b.layout.scrollTicks += 60;
        b.visible = b.layout.culled(b.notes, 0);
        // The limit on labels lies somewhere from 90 up to below 200: 90 notes must slide and 200
        // must not.
        EXPECT_EQ(shiftedPianoRollLayer(a, b).has_value(), count == 90) << count;
    }
}

}  // namespace velkor::studio

// The view's kept picture against the reference, `drawPianoRoll`, over a
// 2,000-note clip through a recorded run of changes: the same pixels, and
// the picture kept exactly when only the playhead moved.
#include <QImage>
#include <QPainter>

#include <functional>

#include <gtest/gtest.h>

#include "velkor/studio/piano_roll/piano_roll_draw.hpp"

namespace velkor::studio {
namespace {

std::vector<StudioNote> spread_notes() {
    std::vector<StudioNote> out;
    for (int i = 0; i < 2000; ++i)
        out.push_back({"n" + std::to_string(i), i * 120, 240, static_cast<uint8_t>(40 + i % 40),
                       20 + i % 100});
    return out;
}

QImage paint(const PianoRollFrame& f, PianoRollLayerCache* cache,
             QImage::Format format = QImage::Format_ARGB32) {
    QImage img(f.layout.size.toSize(), format);
    img.fill(Qt::black);
    QPainter p(&img);
    if (cache)
        cache->paint(p, f);
    else
        drawPianoRoll(p, f);
    return img;
}

}  // namespace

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
             f.layout.pxPerTick = 0.05;
             f.layout.rowHeight = 13;
             f.layout.scrollY = 13 * (127 - 75);
         },
         false},
        {"a note out of view moves", [&] { f.notes[1900].pitch += 1; }, true},
        {"a note moves",
         [&] {
             f.notes[20].startTicks += 30;
             f.notes[20].pitch += 1;
         },
         false},
        {"a marquee",
         [&] {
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
        f.visible = f.layout.culled(f.notes, f.clipStartTicks);
        const int before = cache.freshPaints();
        EXPECT_TRUE(paint(f, &cache) == paint(f, nullptr));
        EXPECT_EQ(cache.freshPaints() - before, step.keepsPicture ? 0 : 1);
    }
}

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
        PianoRollLayerCache cache;
        const QImage want = paint(f, nullptr, format);
        EXPECT_TRUE(paint(f, &cache, format) == want);
        EXPECT_TRUE(paint(f, &cache, format) == want);
        EXPECT_EQ(cache.freshPaints(), 1);
    }
    // A scaled painter is painted directly, and nothing is kept.
    PianoRollLayerCache cache;
    auto scaled = [&](bool kept) {
        QImage img(900, 300, QImage::Format_ARGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        p.scale(0.5, 0.5);
        if (kept)
            cache.paint(p, f);
        else
            drawPianoRoll(p, f);
        return img;
    };
    EXPECT_TRUE(scaled(true) == scaled(false));
    EXPECT_EQ(cache.freshPaints(), 0);
}

TEST(PianoRollLayers, OnlyWhatIsPaintedTellsFramesApart) {
    PianoRollFrame base;
    base.layout.size = {900, 300};
    base.layout.scrollY = 13 * (127 - 80);
    base.hasSession = true;
    base.notes = spread_notes();
    base.visible = base.layout.culled(base.notes, 0);
    ASSERT_FALSE(base.visible.empty());
    struct Case {
        const char* what;
        std::function<void(PianoRollFrame&)> change;
        bool same;
    };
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
        c.change(f);
        EXPECT_EQ(samePianoRollLayer(base, f), c.same);
    }
}

}  // namespace velkor::studio

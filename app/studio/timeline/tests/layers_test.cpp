// The canvas's way of painting (the build cache, the kept picture under the
// playhead) against the reference, `drawTimeline` over a frame built afresh:
// the same pixels on the 64 × 50 project through a recorded run of changes,
// on every target format, and on targets the kept picture cannot stand in for.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>
#include <string>

#include "fake_engine.hpp"
#include "todays_timeline.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/studio/timeline/timeline_frame.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

using namespace velkor::studio;
using velkor::engine_client::StudioClipSnapshot;
using velkor::engine_client::StudioNoteSessionSnapshot;
using velkor::engine_client::StudioProjectSnapshot;
using velkor::engine_client::StudioStemKind;
using velkor::engine_client::StudioTileKey;
using velkor::engine_client::StudioTrackSnapshot;
using velkor::engine_client::StudioWaveformTile;
using velkor::engine_client::Uuid;
using velkor::studio::timeline_testing::drawsLikeToday;
using velkor::studio::timeline_testing::TileEngine;

namespace {

Uuid big_id(int track, int clip) {
    Uuid u{};
    u.bytes[0] = static_cast<uint8_t>(track);
    u.bytes[1] = static_cast<uint8_t>(clip);
    u.bytes[15] = 7;
    return u;
}

// 64 tracks of 50 clips, every fourth track MIDI, as the benchmarks have it.
StudioProjectSnapshot big_project() {
    StudioProjectSnapshot s;
    s.revision = 1;
    s.lengthBars = 400;
    s.timeSignature = {4, 4};
    for (int t = 0; t < 64; ++t) {
        StudioTrackSnapshot track;
        track.id = big_id(t, 255);
        track.kind = static_cast<StudioStemKind>(t % 5);
        track.height = 40;
        for (int c = 0; c < 50; ++c) {
            StudioClipSnapshot clip;
            clip.id = big_id(t, c);
            clip.name = "Clip " + std::to_string(c);
            clip.startTicks = c * 7680;
            clip.lengthTicks = 7000;
            clip.waveformSeed = static_cast<uint64_t>(t * 100 + c);
            clip.isMidi = (t % 4) == 3;
            clip.fadeInTicks = 480;
            clip.fadeOutTicks = c % 3 == 0 ? 900 : 0;
            clip.generative = c % 7 == 2;
            track.clips.push_back(clip);
        }
        s.tracks.push_back(track);
    }
    s.sections.push_back({"s1", "Verse", 2, 4, velkor::engine_client::StudioSectionRole::verse});
    return s;
}

// Notes for every MIDI clip: a spread of pitches and velocities.
struct SpreadNotes final : velkor::engine_client::StudioNoteEngineProtocol {
    QFuture<std::optional<StudioNoteSessionSnapshot>> noteSession(
        Uuid clip, std::optional<uint64_t>) override {
        StudioNoteSessionSnapshot s;
        s.revision = 1;
        for (int i = 0; i < 120; ++i)
            s.clip.notes.push_back({std::to_string(i), i * 55, 40 + (i * 13) % 200,
                                    static_cast<uint8_t>(48 + (i * 5 + clip.bytes[1]) % 30),
                                    (i * 29) % 128});
        return QtFuture::makeReadyFuture(std::optional(s));
    }
    QFuture<velkor::engine_client::StudioCommandResult> send(
        velkor::engine_client::StudioNoteCommand) override {
        return QtFuture::makeReadyFuture(velkor::engine_client::StudioCommandResult{});
    }
    QFuture<bool> undo() override { return QtFuture::makeReadyFuture(false); }
    QFuture<bool> redo() override { return QtFuture::makeReadyFuture(false); }
};

void settle() {
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

struct BigRig {
    std::shared_ptr<TileEngine> engine = std::make_shared<TileEngine>();
    SpreadNotes notes;
    velkor::foundation::VirtualScheduler sched;
    std::unique_ptr<StudioViewModel> model;
    TimelineBuildCache buildCache;
    TimelineLayerCache layers;
    QSizeF size{1600, 900};
    double uptime = 100;
    double wall = 0;
    bool reduceMotion = true;

    BigRig() {
        engine->autoAnswer = [](const StudioTileKey& key) {
            std::vector<float> peaks(256);
            for (int i = 0; i < 256; ++i)
                peaks[i] = static_cast<float>((i * 37 + key.tileIndex * 11 + key.seed) % 100) / 100;
            return std::optional(StudioWaveformTile{key, peaks, int64_t{120} << key.bucket});
        };
        StudioViewModelSeams seams;
        seams.scheduler = &sched;
        model = std::make_unique<StudioViewModel>(engine, seams);
        model->setSnapshot(big_project());
        model->setPxPerTick(0.02);
        // Twice: the first frame asks for every tile and note list.
        for (int i = 0; i < 2; ++i) {
            (void)build(nullptr);
            settle();
        }
    }
    TimelineFrame build(TimelineBuildCache* cache) {
        return buildTimelineFrame(*model, size, {uptime, wall, reduceMotion, &notes, cache});
    }
    static QImage blank(QSizeF size, QImage::Format format) {
        QImage img(size.toSize(), format);
        img.fill(Qt::black);
        return img;
    }
    // Both ways paint on this thread: Qt's font engines are the thread's own,
    // and one decides how finely it places glyphs by the first it renders, so
    // text painted on two threads can differ in the last bit.
    // The canvas's drawing of a frame built afresh, drawn whole.
    QImage drawn(QImage::Format format = QImage::Format_ARGB32) {
        QImage img = blank(size, format);
        QPainter p(&img);
        drawTimeline(p, build(nullptr));
        return img;
    }
    // Whether the canvas's drawing of a frame built afresh draws as a person
    // sees today's.
    ::testing::AssertionResult likeToday(QImage::Format format = QImage::Format_ARGB32,
                                         double dpr = 1) {
        return drawsLikeToday(
            build(nullptr),
            [&](void (*draw)(QPainter&, const TimelineFrame&), const TimelineFrame& f) {
                QImage img((size * dpr).toSize(), format);
                img.setDevicePixelRatio(dpr);
                img.fill(Qt::black);
                QPainter p(&img);
                draw(p, f);
                return img;
            },
            dpr);
    }
    // The canvas's way, with its caches kept from frame to frame; pooled, on
    // a thread of the pool as the canvas item paints.
    QImage canvas(QImage::Format format = QImage::Format_ARGB32, bool pooled = false) {
        QImage img = blank(size, format);
        const TimelineFrame f = build(&buildCache);
        QPainter p(&img);
        if (pooled)
            paintTimeline(p, f, &layers);
        else
            layers.paint(p, f);
        return img;
    }
};

// Where two pictures differ: the count and the box of the pixels, for a
// failure's message.
std::string pixels_apart(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format()) return "sizes or formats differ";
    int n = 0;
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++n;
                box |= QRect(x, y, 1, 1);
            }
    return std::to_string(n) + " pixels apart in " + std::to_string(box.x()) + "," +
           std::to_string(box.y()) + " " + std::to_string(box.width()) + "x" +
           std::to_string(box.height());
}

StudioProjectSnapshot edited(const StudioViewModel& model,
                             const std::function<void(StudioProjectSnapshot&)>& edit) {
    StudioProjectSnapshot s = *model.snapshot();
    ++s.revision;
    edit(s);
    return s;
}

struct ScrollStep {
    const char* what;
    std::function<void()> change;
    bool slides;
    bool pooled = false;  // painted on a pool thread
};

// What the scroll runs keep in view: a selection, a loop, fades, badges and
// a name running far past its clip's end.
void dress_for_scrolling(StudioViewModel& m,
                         const std::function<void(StudioProjectSnapshot&)>& more = {}) {
    m.setSelection({{big_id(0, 1), big_id(3, 2), big_id(5, 0)}, std::nullopt});
    m.setSnapshot(edited(m, [&](auto& s) {
        s.transport.loopRegion = velkor::engine_client::StudioTickRange{3840, 3840 * 6};
        s.tracks[2].clips[1].name = std::string(40, 'W');
        if (more) more(s);
    }));
}

// A step's change, and the stores filled for it: the fake engine answers
// at once, so a first look fills them.
void take_step(BigRig& rig, const std::function<void()>& change) {
    change();
    (void)rig.build(nullptr);
    settle();
}

// Each step's frame painted the canvas's way and drawn whole: the same
// pixels, and a slide of the kept picture exactly where told.
void expect_todays_pixels(BigRig& rig, QImage::Format format,
                          const std::vector<ScrollStep>& steps) {
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        take_step(rig, step.change);
        const int before = rig.layers.slidPaints();
        const QImage canvas = rig.canvas(format, step.pooled);
        const QImage want = rig.drawn(format);
        EXPECT_TRUE(canvas == want) << pixels_apart(canvas, want);
        EXPECT_EQ(rig.layers.slidPaints() - before, step.slides ? 1 : 0);
    }
}

// A step of a run of frames, and how many of them it paints afresh.
struct PaintStep {
    const char* what;
    std::function<void()> change;
    int freshPaints;
};

// The transport playing from `ticks` since the rig's first moment.
void play_from(StudioViewModel& m, int64_t ticks) {
    m.setSnapshot(edited(m, [&](auto& s) {
        s.transport.isPlaying = true;
        s.transport.capturedAtHostTime = 100;
        s.transport.positionTicks = ticks;
    }));
}

}  // namespace

TEST(TimelineLayers, TheCanvasPaintsTodaysPixelsThroughARunOfChanges) {
    BigRig rig;
    auto& m = *rig.model;
    struct Step {
        const char* what;
        std::function<void()> change;
        bool keepsPicture;  // only the playhead is new
    };
    const std::vector<Step> steps = {
        {"the first frame", [] {}, false},
        {"the same frame again", [] {}, true},
        {"the transport plays",
         [&] {
             m.setSnapshot(edited(m, [](auto& s) {
                 s.transport.isPlaying = true;
                 s.transport.capturedAtHostTime = 100;
                 s.transport.positionTicks = 4000;
             }));
         },
         true},
        {"the playhead moves", [&] { rig.uptime += 1.0 / 60; }, true},
        {"and moves again", [&] { rig.uptime += 0.5; }, true},
        {"a new state with nothing else changed",
         [&] { m.setSnapshot(edited(m, [](auto& s) { s.revision -= 1; })); }, true},
        {"a clip is selected",
         [&] {
             m.setSelection({{big_id(2, 3)}, std::nullopt});
         },
         false},
        {"a clip is muted",
         [&] { m.setSnapshot(edited(m, [](auto& s) { s.tracks[1].clips[2].muted = true; })); },
         false},
        {"scrolled by a point", [&] { m.setScrollTicks(50); }, false},
        {"scrolled down by a point", [&] { m.setScrollY(13); }, false},
        {"the shimmer moves with motion on",
         [&] {
             rig.reduceMotion = false;
             rig.wall = 1.5;
         },
         false},
        {"and moves on", [&] { rig.wall = 2.5; }, false},
        {"zoomed in", [&] { m.setPxPerTick(0.005); }, false},
        {"the playhead moves at the new zoom", [&] { rig.uptime += 0.25; }, true},
        {"the phase moves where no badge is wide enough", [&] { rig.wall = 3.5; }, true},
        // A run of zoom steps keeps no picture past its first step.
        {"zoomed in a step", [&] { m.setPxPerTick(0.0055); }, false},
        {"and a step more", [&] { m.setPxPerTick(0.006); }, false},
        {"the playhead moves once the zoom stops", [&] { rig.uptime += 0.25; }, false},
        {"and moves again", [&] { rig.uptime += 0.25; }, true},
        {"a loop is set",
         [&] {
             m.setSnapshot(edited(m, [](auto& s) {
                 s.transport.loopRegion = velkor::engine_client::StudioTickRange{3840, 3840 * 6};
             }));
         },
         false},
        {"a revise region",
         [&] {
             m.setSelection({{}, StudioRegionSelection{3840 * 2, 3840 * 5, {big_id(0, 255)}}});
         },
         false},
        {"a rubber band",
         [&] {
             m.setSelection(StudioSelection::empty);
             StudioDragState d;
             d.kind = StudioDragKind::rubberBand;
             d.startPoint = {100, 120};
             d.currentPoint = {420.5, 300.25};
             m.setDrag(d);
         },
         false},
        {"a clip moved to another track",
         [&] {
             StudioDragState d;
             d.kind = StudioDragKind::clipMove;
             d.provisionalClip = m.snapshot()->tracks[0].clips[1];
             d.provisionalClip->startTicks += 333;
             d.targetTrackID = big_id(3, 255);
             m.setDrag(d);
         },
         false},
        {"the playhead during the move", [&] { rig.uptime += 0.1; }, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Both builds below see the stores as they are: the fake engine
        // answers at once, so a first look fills them.
        (void)rig.build(nullptr);
        settle();
        const int before = rig.layers.freshPaints();
        EXPECT_TRUE(rig.canvas() == rig.drawn());
        // What paints afresh draws as today's.
        if (!step.keepsPicture) EXPECT_TRUE(rig.likeToday());
        EXPECT_EQ(rig.layers.freshPaints() - before, step.keepsPicture ? 0 : 1);
    }
    EXPECT_FALSE(rig.buildCache.oldNotes.empty());
    EXPECT_FALSE(rig.buildCache.oldOutlines.empty());
}

TEST(TimelineLayers, EveryTargetFormatGetsTodaysPixels) {
    for (const auto format : {QImage::Format_RGB32, QImage::Format_ARGB32,
                              QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBX8888,
                              QImage::Format_RGBA8888, QImage::Format_RGBA8888_Premultiplied}) {
        SCOPED_TRACE(static_cast<int>(format));
        BigRig rig;
        rig.model->setSelection({{big_id(0, 1), big_id(3, 2)}, std::nullopt});
        EXPECT_TRUE(rig.likeToday(format));
        const QImage want = rig.drawn(format);
        EXPECT_TRUE(rig.canvas(format) == want);
        EXPECT_TRUE(rig.canvas(format) == want);  // from the kept picture
        EXPECT_EQ(rig.layers.freshPaints(), 1);
    }
}

// A scaled, moved or clipped painter, or a target of another size, is
// painted directly: the same pixels, and nothing kept.
TEST(TimelineLayers, TargetsThePictureCannotStandForArePaintedDirectly) {
    struct Case {
        const char* what;
        QSize image;
        std::function<void(QPainter&)> setup;
    };
    const Case cases[] = {
        {"scaled", {1600, 900}, [](QPainter& p) { p.scale(0.5, 0.5); }},
        {"moved", {1600, 900}, [](QPainter& p) { p.translate(3, 1); }},
        {"clipped", {1600, 900}, [](QPainter& p) { p.setClipRect(10, 10, 500, 400); }},
        {"larger", {1700, 950}, [](QPainter&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BigRig rig;
        const TimelineFrame f = rig.build(nullptr);
        auto paint = [&](bool canvas) {
            QImage img(c.image, QImage::Format_ARGB32);
            img.fill(Qt::black);
            QPainter p(&img);
            c.setup(p);
            if (canvas)
                rig.layers.paint(p, f);
            else
                drawTimeline(p, f);
            return img;
        };
        EXPECT_TRUE(paint(true) == paint(false));
        EXPECT_EQ(rig.layers.freshPaints(), 0);
    }
}

// A target of more device pixels a point than one (a 2× screen's painted
// item scales its painter; an image may carry the ratio itself) keeps its
// picture in device pixels: what only moves the playhead is copied back,
// the same pixels as drawn whole; a scroll is painted whole.
TEST(TimelineLayers, AScaledTargetKeepsItsPictureInDevicePixels) {
    struct Case {
        const char* what;
        double scale;
        bool imageRatio;
    };
    const Case cases[] = {
        {"a painter scaled twice", 2, false},
        {"an image of ratio 2", 2, true},
        {"a painter scaled 1.5 times", 1.5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BigRig rig;
        auto& m = *rig.model;
        play_from(m, 4000);
        auto paint = [&](bool canvas) {
            QImage img((rig.size * c.scale).toSize(), QImage::Format_ARGB32_Premultiplied);
            if (c.imageRatio) img.setDevicePixelRatio(c.scale);
            img.fill(Qt::black);
            QPainter p(&img);
            if (!c.imageRatio) p.scale(c.scale, c.scale);
            if (canvas)
                rig.layers.paint(p, rig.build(&rig.buildCache));
            else
                drawTimeline(p, rig.build(nullptr));
            return img;
        };
        const PaintStep steps[] = {
            {"the first frame", [] {}, 1},
            {"the playhead moves", [&] { rig.uptime += 0.25; }, 0},
            {"and moves again", [&] { rig.uptime += 0.25; }, 0},
            {"a clip is selected", [&] { m.setSelection({{big_id(2, 3)}, std::nullopt}); }, 1},
            {"scrolled by a point", [&] { m.setScrollTicks(50); }, 1},
            {"the playhead moves there", [&] { rig.uptime += 0.25; }, 0},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            take_step(rig, step.change);
            const int before = rig.layers.freshPaints();
            const QImage canvas = paint(true), drawn = paint(false);
            EXPECT_TRUE(canvas == drawn) << pixels_apart(canvas, drawn);
            EXPECT_EQ(rig.layers.freshPaints() - before, step.freshPaints);
        }
        EXPECT_EQ(rig.layers.slidPaints(), 0);
    }
}

// The canvas's item hands back the image it painted last: the kept picture
// then puts back only where the playhead was. An image handed over anew (a
// copy of it, another of the same size) is given the whole picture.
TEST(TimelineLayers, AnImageHandedBackGetsThePlayheadMovedOnIt) {
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        BigRig rig;
        auto& m = *rig.model;
        play_from(m, 4000);
        QImage target((rig.size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::black);
        QImage held;  // another holder of the target's pixels: painting copies them
        auto drawn = [&] {
            QImage img(target.size(), target.format());
            img.fill(Qt::black);
            QPainter p(&img);
            p.scale(scale, scale);
            drawTimeline(p, rig.build(nullptr));
            return img;
        };
        const PaintStep steps[] = {
            {"the first frame", [] {}, 1},
            {"the playhead moves a little", [&] { rig.uptime += 1.0 / 60; }, 0},
            {"and far on", [&] { rig.uptime += 5; }, 0},
            {"while another holds the image", [&] {
                 held = target;
                 rig.uptime += 1.0 / 60;
             }, 0},
            {"a new image of the same size", [&] {
                 held = QImage();
                 target = QImage(target.size(), target.format());
                 target.fill(Qt::darkRed);
                 rig.uptime += 1.0 / 60;
             }, 0},
            {"the playhead moves back", [&] { rig.uptime -= 3; }, 0},
            {"scrolled past the playhead", [&] { m.setScrollTicks(60000); }, 1},
            {"the playhead moves out of view", [&] { rig.uptime += 1.0 / 60; }, 0},
            {"scrolled back to it", [&] { m.setScrollTicks(0); }, 1},
            {"and it moves in view", [&] { rig.uptime += 1.0 / 60; }, 0},
            {"a clip is selected", [&] { m.setSelection({{big_id(2, 3)}, std::nullopt}); }, 1},
            {"the playhead moves after it", [&] { rig.uptime += 0.5; }, 0},
            {"scrolled by a point", [&] { m.setScrollTicks(50); }, 1},
            {"and a point more", [&] { m.setScrollTicks(100); }, 1},
            {"the playhead moves there", [&] { rig.uptime += 0.25; }, 0},
            {"a new image after the slides", [&] {
                 target = QImage(target.size(), target.format());
                 target.fill(Qt::darkRed);
                 rig.uptime += 1.0 / 60;
             }, 1},
            {"a clip is muted", [&] {
                 m.setSnapshot(edited(m, [](auto& s) { s.tracks[1].clips[2].muted = true; }));
             }, 1},
            {"a copy of the image after it", [&] {
                 held = target;
                 rig.uptime += 1.0 / 60;
             }, 1},
            {"and the playhead moves on it", [&] {
                 held = QImage();
                 rig.uptime += 1.0 / 60;
             }, 0},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            take_step(rig, step.change);
            const int before = rig.layers.freshPaints();
            {
                QPainter p(&target);
                p.scale(scale, scale);
                rig.layers.paint(p, rig.build(&rig.buildCache));
            }
            const QImage want = drawn();
            EXPECT_TRUE(target == want) << pixels_apart(target, want);
            EXPECT_EQ(rig.layers.freshPaints() - before, step.freshPaints);
        }
    }
}

TEST(TimelineLayers, OnlyWhatIsPaintedTellsFramesApart) {
    BigRig rig;
    const TimelineFrame base = rig.build(nullptr);
    ASSERT_FALSE(base.rows.empty());
    ASSERT_FALSE(base.rows[0].clips.empty());
    struct Case {
        const char* what;
        std::function<void(TimelineFrame&)> change;
        bool same;
    };
    const Case cases[] = {
        {"the playhead", [](auto& f) { f.playheadTick += 960; }, true},
        {"scrubbing", [](auto& f) { f.scrubbing = true; }, true},
        {"the scroll", [](auto& f) { f.scroll += 1; }, false},
        {"a clip's name", [](auto& f) { f.rows[0].clips[0].clip.name += "!"; }, false},
        {"a clip's frame by a hair",
         [](auto& f) { f.rows[0].clips[0].frame.moveLeft(f.rows[0].clips[0].frame.left() + 1e-9); },
         false},
        {"a bin of a waveform by a hair",
         [](auto& f) {
             auto& t = f.rows[0].clips[0].waveform.tiles.at(0);
             QPainterPath copy;
             for (int i = 0; i < t.path.elementCount(); ++i) {
                 const auto e = t.path.elementAt(i);
                 const double y = i == 3 ? e.y + 1e-9 : e.y;
                 if (e.isMoveTo())
                     copy.moveTo(e.x, y);
                 else
                     copy.lineTo(e.x, y);
             }
             t.path = copy;
         },
         false},
        {"a row's top", [](auto& f) { f.rows[1].top += 0.5; }, false},
        {"the loop",
         [](auto& f) {
             f.loop = velkor::engine_client::StudioTickRange{0, 3840};
         },
         false},
        {"the sections", [](auto& f) { f.sections.clear(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TimelineFrame f = base;
        c.change(f);
        EXPECT_EQ(sameTimelineLayer(base, f), c.same);
    }
    // A generative clip in view paints the phase; none in view does not.
    TimelineFrame shimmering = base;
    shimmering.shimmerPhase = base.shimmerPhase + 0.25;
    EXPECT_FALSE(sameTimelineLayer(base, shimmering));
    TimelineFrame plain = base;
    for (auto& row : plain.rows)
        for (auto& c : row.clips)
            c.clip.generative = false;
    TimelineFrame plainMoved = plain;
    plainMoved.shimmerPhase += 0.25;
    EXPECT_TRUE(sameTimelineLayer(plain, plainMoved));
}

// Scrolled sideways by whole points, the canvas slides its kept picture and
// paints only what enters the view, the ruler and the ends: the pixels stay
// today's through scrolls both ways, at two zooms, with a selection, a loop,
// fades and badges in view, on the scene graph's targets; whatever cannot
// slide (part of a point, a long way, a revise region, a rubber band) is
// painted whole.
TEST(TimelineLayers, ScrolledFramesSlideTheKeptPictureToTodaysPixels) {
    for (const auto format : {QImage::Format_ARGB32_Premultiplied,
                              QImage::Format_RGBA8888_Premultiplied, QImage::Format_RGB32}) {
        SCOPED_TRACE(static_cast<int>(format));
        BigRig rig;
        auto& m = *rig.model;
        dress_for_scrolling(m);
        int64_t scroll = 1000;
        auto scrollBy = [&](int64_t ticks) {
            return [&, ticks] {
                scroll += ticks;
                m.setScrollTicks(scroll);
            };
        };
        const std::vector<ScrollStep> steps = {
            {"the first frame", scrollBy(0), false},
            {"a point on", scrollBy(50), true},
            {"and another", scrollBy(50), true},
            {"three points on", scrollBy(150), true},
            {"two points back", scrollBy(-100), true},
            {"seven points on", scrollBy(350), true},
            // Clips come into view whose tiles and notes the stores then take in.
            {"a clip's start passes the left edge", scrollBy(50 * 120), false},
            {"a point on past it", scrollBy(50), true},
            {"part of a point", scrollBy(10), false},
            {"a point on from there", scrollBy(50), true},
            {"half the view and more", scrollBy(50 * 900), false},
            {"a revise region",
             [&] {
                 m.setSelection(
                     {{}, StudioRegionSelection{3840 * 30, 3840 * 34, {big_id(0, 255)}}});
             },
             false},
            {"a point on with it", scrollBy(50), false},
            {"the region goes", [&] { m.setSelection(StudioSelection::empty); }, false},
            {"a point on without it", scrollBy(50), true},
            {"the playhead moves", [&] { rig.uptime += 0.25; }, false},
            {"zoomed out", [&] { m.setPxPerTick(0.0125); }, false},
            {"a point on at that zoom", scrollBy(80), true},
            {"five points back", scrollBy(-400), true},
            {"a rubber band",
             [&] {
                 StudioDragState d;
                 d.kind = StudioDragKind::rubberBand;
                 d.startPoint = {100, 120};
                 d.currentPoint = {420.5, 300.25};
                 m.setDrag(d);
             },
             false},
            {"a point on under the band", scrollBy(80), false},
        };
        expect_todays_pixels(rig, format, steps);
    }
}

// A zoom changes every clip's width and place, so each frame is painted
// whole, each clip name laid out once and placed at every clip bearing it:
// today's pixels
// through wheel steps in and out about the middle (names appearing and
// going as clips pass 40 points), larger steps, a renamed clip, a new
// application face and frames painted on the pool's threads in between.
TEST(TimelineLayers, ZoomedFramesPaintTodaysPixels) {
    for (const auto format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32}) {
        SCOPED_TRACE(static_cast<int>(format));
        BigRig rig;
        auto& m = *rig.model;
        dress_for_scrolling(m);
        m.setScrollTicks(1000);
        const QFont face = QGuiApplication::font();
        auto wheel = [&](double factor, int steps) {
            return [&, factor, steps] {
                for (int i = 0; i < steps; ++i)
                    m.zoom(factor, 800);
            };
        };
        expect_todays_pixels(
            rig, format,
            {
                {"the first frame", [] {}, false},
                {"a wheel step in", wheel(1.0035, 1), false},
                {"and another", wheel(1.0035, 1), false},
                {"three more", wheel(1.0035, 3), false},
                {"a step out", wheel(1 / 1.0035, 1), false},
                {"on a pool thread", wheel(1.0035, 1), false, true},
                {"and back here", wheel(1.0035, 1), false},
                {"far out: the names go", wheel(0.8, 3), false},
                {"a wheel step there", wheel(1.0035, 1), false},
                {"back in: the names come back", wheel(1.25, 4), false},
                // Under the middle of the view, where the zoom holds still.
                {"a clip renamed",
                 [&] {
                     m.setSnapshot(
                         edited(m, [](auto& s) { s.tracks[1].clips[5].name = "Renamed"; }));
                 },
                 false},
                {"a wheel step with it", wheel(1 / 1.0035, 1), false},
                // Every tile of every clip anew: outlines of other shapes.
                {"every clip's audio changes",
                 [&] {
                     m.setSnapshot(edited(m, [](auto& s) {
                         for (auto& t : s.tracks)
                             for (auto& c : t.clips)
                                 c.waveformSeed += 7;
                     }));
                 },
                 false},
                {"and a wheel step on a pool thread", wheel(1.0035, 1), false, true},
                // A face of other heights moves the names' baseline. The kept
                // picture does not follow the face by itself: a step of zoom
                // comes with each change.
                {"the application's face changes",
                 [&] {
                     QFont other = face;
                     other.setFamilies({QStringLiteral("DejaVu Math TeX Gyre")});
                     QGuiApplication::setFont(other);
                     m.zoom(1.0035, 800);
                 },
                 false},
                {"the face as it was",
                 [&] {
                     QGuiApplication::setFont(face);
                     m.zoom(1.0035, 800);
                 },
                 false},
                // Clips with no fade, audio and notes (every fourth track).
                {"the first rows' fades go",
                 [&] {
                     m.setSnapshot(edited(m, [](auto& s) {
                         for (int t = 0; t < 8; ++t)
                             for (auto& c : s.tracks[t].clips)
                                 c.fadeInTicks = c.fadeOutTicks = 0;
                     }));
                     m.zoom(1.0035, 800);
                 },
                 false},
                {"far in", wheel(1.5, 3), false},
                {"a wheel step far in", wheel(1 / 1.0035, 1), false, true},
            });
        QGuiApplication::setFont(face);
        EXPECT_EQ(rig.layers.slidPaints(), 0);
    }
}

// The canvas fills waveforms and note bars as device pixels: on the 64 × 50
// project, from far out to far in and on screens of one and two device
// pixels a point, with a selection, a loop, fades, badges, a muted clip and
// a long name in view, everything else is today's pixel for pixel, no
// pixel of a waveform or note bar lies more than a pixel off today's
// shape, and nothing today shows is missing.
TEST(TimelineLayers, EveryZoomDrawsTodaysShapesWithinAPixel) {
    BigRig rig;
    auto& m = *rig.model;
    dress_for_scrolling(m, [](auto& s) { s.tracks[4].clips[2].muted = true; });
    m.setScrollTicks(1000);
    for (const double pxPerTick : {0.0004, 0.002, 0.0075, 0.02, 0.08}) {
        m.setPxPerTick(pxPerTick);
        (void)rig.build(nullptr);
        settle();
        for (const double dpr : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << pxPerTick << " points a tick at " << dpr << "x");
            EXPECT_TRUE(rig.likeToday(QImage::Format_ARGB32_Premultiplied, dpr));
        }
    }
}

// Scrolled up or down by whole points, the kept picture slides the rows
// and paints only the ruler, what enters at the top or bottom and a strip
// at either end: today's pixels through scrolls both ways, with a selection,
// a loop, fades, badges and a long name in view; a part of a point, a long
// way, both ways at once, a rubber band or a revise region paint whole.
TEST(TimelineLayers, FramesScrolledUpOrDownSlideTheKeptPictureToTodaysPixels) {
    for (const auto format : {QImage::Format_ARGB32_Premultiplied,
                              QImage::Format_RGBA8888_Premultiplied, QImage::Format_RGB32}) {
        SCOPED_TRACE(static_cast<int>(format));
        BigRig rig;
        auto& m = *rig.model;
        dress_for_scrolling(m, [](auto& s) {
            // Rows of other heights pass the edges too.
            s.tracks[6].height = 73;
            s.tracks[9].height = 28;
        });
        m.setScrollTicks(1000);
        double y = 0;
        auto scrollBy = [&](double points) {
            return [&, points] {
                y += points;
                m.setScrollY(y);
            };
        };
        const std::vector<ScrollStep> steps = {
            {"the first frame", scrollBy(0), false},
            {"a point down", scrollBy(1), true},
            {"and another", scrollBy(1), true},
            {"seven points down", scrollBy(7), true},
            {"three points up", scrollBy(-3), true},
            {"forty points down: rows enter and leave", scrollBy(40), true},
            // Rows come into view whose tiles and notes the stores then take in.
            {"a row's height down", scrollBy(73), false},
            {"a point down past it", scrollBy(1), true},
            {"half the view and more", scrollBy(500), false},
            {"a point up from there", scrollBy(-1), true},
            {"sideways and down at once",
             [&] {
                 m.setScrollTicks(1050);
                 scrollBy(1)();
             },
             false},
            {"a rubber band",
             [&] {
                 StudioDragState d;
                 d.kind = StudioDragKind::rubberBand;
                 d.startPoint = {100, 120};
                 d.currentPoint = {420.5, 300.25};
                 m.setDrag(d);
             },
             false},
            {"a point down under the band", scrollBy(1), false},
            {"the band goes", [&] { m.setDrag(StudioDragState{}); }, false},
            {"a revise region",
             [&] {
                 m.setSelection({{}, StudioRegionSelection{3840 * 2, 3840 * 5, {big_id(0, 255)}}});
             },
             false},
            {"a point down with it", scrollBy(1), false},
            {"the region goes", [&] { m.setSelection(StudioSelection::empty); }, false},
            {"two points up without it", scrollBy(-2), true},
            {"back to the top", [&] { m.setScrollY(0); }, false},
        };
        expect_todays_pixels(rig, format, steps);
    }
}

// On a target that keeps its alpha apart from its colour the raster engine
// shades a fade a step apart once moved: such a target is painted whole.
TEST(TimelineLayers, TargetsOfStraightAlphaArePaintedWholeWhenScrolled) {
    for (const auto format : {QImage::Format_ARGB32, QImage::Format_RGBA8888}) {
        SCOPED_TRACE(static_cast<int>(format));
        BigRig rig;
        for (const int64_t scroll : {1000, 1150, 1500}) {
            rig.model->setScrollTicks(scroll);
            const QImage canvas = rig.canvas(format);
            const QImage want = rig.drawn(format);
            EXPECT_TRUE(canvas == want) << pixels_apart(canvas, want);
        }
        EXPECT_EQ(rig.layers.freshPaints(), 3);
        EXPECT_EQ(rig.layers.slidPaints(), 0);
    }
}

// What keeps a frame from sliding: anything but the scroll painted
// differently, or a clip in view that the other frame lacks or shows apart.
TEST(TimelineLayers, OnlyAScrollOfWholePointsSlides) {
    BigRig rig;
    rig.model->setScrollTicks(1000);
    const TimelineFrame base = rig.build(nullptr);
    rig.model->setScrollTicks(1100);
    const TimelineFrame next = rig.build(nullptr);
    ASSERT_FALSE(next.rows.empty());
    ASSERT_FALSE(next.rows[0].clips.empty());
    const auto s = shiftedTimelineLayer(base, next);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->dx, 2);
    EXPECT_EQ(s->band, QRect(0, 52, 1600, 848));
    struct Case {
        const char* what;
        std::function<void(TimelineFrame&)> change;
    };
    const Case cases[] = {
        {"no scroll", [&](auto& f) { f.scroll = base.scroll; }},
        {"part of a point", [](auto& f) { f.scroll += 7; }},
        {"a clip's name", [](auto& f) { f.rows[0].clips[0].clip.name += "!"; }},
        {"a clip's frame by a hair",
         [](auto& f) {
             f.rows[0].clips[0].frame.setWidth(f.rows[0].clips[0].frame.width() + 1e-9);
         }},
        {"a clip left out", [](auto& f) { f.rows[0].clips.erase(f.rows[0].clips.begin() + 1); }},
        {"a clip selected", [](auto& f) { f.rows[0].clips[1].selected = true; }},
        {"a tile arrived", [](auto& f) { ++f.tileEpoch; }},
        {"notes arrived", [](auto& f) { ++f.noteEpoch; }},
        {"a store moved during the build", [](auto& f) { f.storesMoved = true; }},
        {"a row's top", [](auto& f) { f.rows[1].top += 1; }},
        {"the loop",
         [](auto& f) {
             f.loop = velkor::engine_client::StudioTickRange{0, 3840};
         }},
        {"a rubber band", [](auto& f) { f.rubberBand = QRectF(10, 60, 100, 100); }},
        {"an automation lane", [](auto& f) { f.rows[0].kind = TimelineRowDraw::Kind::automation; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TimelineFrame f = next;
        c.change(f);
        EXPECT_FALSE(shiftedTimelineLayer(base, f).has_value());
    }
}

// Up or down: the rows a kept part shows must be there in both frames, the
// same way apart, with the same clips.
TEST(TimelineLayers, OnlyAVerticalScrollOfWholePointsSlidesUpOrDown) {
    BigRig rig;
    // The stores first take in what both views show.
    for (const double y : {103.0, 100.0}) {
        rig.model->setScrollY(y);
        (void)rig.build(nullptr);
        settle();
    }
    const TimelineFrame base = rig.build(nullptr);
    rig.model->setScrollY(103);
    const TimelineFrame next = rig.build(nullptr);
    ASSERT_GT(next.rows.size(), 3u);
    ASSERT_FALSE(next.rows[3].clips.empty());
    const auto s = shiftedTimelineLayer(base, next);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->dx, 0);
    EXPECT_EQ(s->dy, 3);
    EXPECT_EQ(s->band, QRect(0, 52, 1600, 848));
    struct Case {
        const char* what;
        std::function<void(TimelineFrame&)> change;
    };
    const Case cases[] = {
        {"no scroll", [&](auto& f) { f.scrollY = base.scrollY; }},
        {"part of a point", [](auto& f) { f.scrollY += 0.5; }},
        {"a clip's name", [](auto& f) { f.rows[3].clips[0].clip.name += "!"; }},
        {"a clip's frame by a hair",
         [](auto& f) {
             f.rows[3].clips[0].frame.moveTop(f.rows[3].clips[0].frame.top() + 1e-4);
         }},
        {"a clip left out", [](auto& f) { f.rows[3].clips.erase(f.rows[3].clips.begin() + 1); }},
        {"a clip selected", [](auto& f) { f.rows[3].clips[1].selected = true; }},
        {"a row's top", [](auto& f) { f.rows[3].top += 1; }},
        {"a row's height", [](auto& f) { f.rows[3].height += 1; }},
        {"a row left out", [](auto& f) { f.rows.erase(f.rows.begin() + 3); }},
        {"an automation lane", [](auto& f) { f.rows[3].kind = TimelineRowDraw::Kind::automation; }},
        {"a tile arrived", [](auto& f) { ++f.tileEpoch; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TimelineFrame f = next;
        c.change(f);
        EXPECT_FALSE(shiftedTimelineLayer(base, f).has_value());
    }
}

// While the view follows the playhead, its left edge moves on from where the
// view stood by whole device pixels, at or before the followed position and
// less than a device pixel from it; anywhere else it is the view model's.
TEST(TimelineLayers, AFollowedViewMovesByWholeDevicePixels) {
    BigRig rig;
    auto& m = *rig.model;
    m.setScrollTicks(1000);
    m.setSnapshot(edited(m, [](auto& s) {
        s.transport.isPlaying = true;
        s.transport.capturedAtHostTime = 100;
        s.transport.positionTicks = 60000;
    }));
    struct Case {
        const char* what;
        double pxPerTick, dpr, later;  // seconds after the transport's time
        bool follow;
    };
    const Case cases[] = {
        {"at a point each 50 ticks", 0.02, 1, 0.01, true},
        {"at an awkward zoom", 0.0213, 1, 0.37, true},
        {"two pixels a point", 0.0213, 2, 0.37, true},
        {"zoomed far in", 5.0 / 24, 1.5, 1.23, true},
        {"follow off", 0.0213, 1, 0.37, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m.setPxPerTick(c.pxPerTick);
        m.setFollowPlayhead(c.follow);
        const double now = 100 + c.later;
        const int64_t followed = m.effectiveScrollTicks(now, 1600);
        const TimelineDrawnScroll d = timelineDrawnScroll(m, now, 1600, c.dpr);
        if (!c.follow) {
            EXPECT_EQ(d.ticks, 1000);
            EXPECT_EQ(d.shift, 0);
            continue;
        }
        ASSERT_GT(followed, 1000);
        EXPECT_EQ(d.from, 1000);
        const double pixels = d.shift * c.dpr;
        EXPECT_EQ(pixels, std::round(pixels));
        // At or before the followed edge, by less than a device pixel.
        const double want = static_cast<double>(followed - 1000) * c.pxPerTick * c.dpr;
        EXPECT_LE(pixels, want);
        EXPECT_GT(pixels, want - 1);
        // The left edge's tick: the last one at or before it.
        const double edge = d.shift / c.pxPerTick;
        EXPECT_LE(static_cast<double>(d.ticks - 1000), edge);
        EXPECT_GT(static_cast<double>(d.ticks - 1000), edge - 1);
    }
    // Not yet at the middle: where the view stood.
    m.setFollowPlayhead(true);
    m.setPxPerTick(0.02);
    m.setSnapshot(edited(m, [](auto& s) { s.transport.positionTicks = 2000; }));
    const TimelineDrawnScroll still = timelineDrawnScroll(m, 100.1, 1600, 1);
    EXPECT_EQ(still.ticks, 1000);
    EXPECT_EQ(still.shift, 0);
}

// Played with the view following, each frame shows the one before moved by
// whole pixels: the kept picture slides (or stays, under a playhead that
// moved less than a pixel) to the pixels of each frame drawn afresh, and is
// painted whole only after the stores took in what a clip coming into view
// asked for; the playhead stays within a pixel of the middle. At a zoom of
// whole ticks a point and at one of none.
TEST(TimelineLayers, PlayingFollowedSlidesTheKeptPictureToTodaysPixels) {
    for (const double pxPerTick : {0.02, 0.0213}) {
        SCOPED_TRACE(pxPerTick);
        BigRig rig;
        auto& m = *rig.model;
        // A name past its clip's end stays out: the clip leaving the view
        // takes it along, which the picture cannot slide.
        dress_for_scrolling(m, [](auto& s) { s.tracks[2].clips[1].name = "Clip 1"; });
        m.setScrollTicks(1000);
        m.setPxPerTick(pxPerTick);
        m.setSnapshot(edited(m, [](auto& s) {
            s.transport.isPlaying = true;
            s.transport.capturedAtHostTime = 100;
            s.transport.positionTicks = 60000;
        }));
        // Half a second on: the note lists asked for before the transport's
        // new state are asked for again and in.
        rig.uptime = 100.5;
        for (int i = 0; i < 2; ++i) {
            (void)rig.build(nullptr);
            settle();
        }
        (void)rig.canvas(QImage::Format_ARGB32_Premultiplied);
        TimelineFrame shown = rig.build(nullptr);
        int slides = 0;
        for (int frame = 1; frame <= 24; ++frame) {
            SCOPED_TRACE(frame);
            rig.uptime = 100.5 + frame / 60.0;
            (void)rig.build(nullptr);
            settle();
            const int fresh = rig.layers.freshPaints(), slid = rig.layers.slidPaints();
            const QImage canvas = rig.canvas(QImage::Format_ARGB32_Premultiplied);
            const QImage want = rig.drawn(QImage::Format_ARGB32_Premultiplied);
            EXPECT_TRUE(canvas == want) << pixels_apart(canvas, want);
            slides += rig.layers.slidPaints() - slid;
            const TimelineFrame f = rig.build(nullptr);
            if (f.tileEpoch == shown.tileEpoch && f.noteEpoch == shown.noteEpoch)
                EXPECT_EQ(rig.layers.freshPaints() - fresh, rig.layers.slidPaints() - slid);
            const double x = f.tickX(f.playheadTick);
            const double middle =
                static_cast<double>(static_cast<int64_t>(1600 / pxPerTick) / 2) * pxPerTick;
            EXPECT_GE(x, middle - 1e-6);
            EXPECT_LT(x, middle + 1);
            shown = f;
        }
        EXPECT_GT(slides, 12);
    }
}

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <cmath>
#include <functional>
#include <memory>

#include "fake_engine.hpp"
#include "todays_timeline.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/studio/timeline/counting_paint_device.hpp"
#include "velkor/studio/timeline/timeline_frame.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/theme/studio_tokens.hpp"

using namespace velkor::studio;
using velkor::engine_client::StudioClipSnapshot;
using velkor::engine_client::StudioProjectSnapshot;
using velkor::engine_client::StudioStemKind;
using velkor::engine_client::StudioTileKey;
using velkor::engine_client::StudioTrackSnapshot;
using velkor::engine_client::StudioWaveformTile;
using velkor::engine_client::Uuid;
using velkor::studio::timeline_testing::TileEngine;
using Kind = StudioPaintCall::Kind;

namespace {

Uuid draw_uuid(int n) {
    Uuid u{};
    u.bytes[0] = 0xD0;
    u.bytes[15] = static_cast<uint8_t>(n);
    return u;
}

// A view model over the fake engine with one 4/4 project of eight bars.
struct DrawRig {
    std::shared_ptr<TileEngine> engine = std::make_shared<TileEngine>();
    velkor::foundation::VirtualScheduler sched;
    std::unique_ptr<StudioViewModel> model;
    DrawRig() {
        StudioViewModelSeams seams;
        seams.scheduler = &sched;
        model = std::make_unique<StudioViewModel>(engine, seams);
    }
    static StudioProjectSnapshot project() {
        StudioProjectSnapshot s;
        s.revision = 1;
        s.lengthBars = 8;
        s.timeSignature = {4, 4};
        StudioTrackSnapshot t;
        t.id = draw_uuid(1);
        t.kind = StudioStemKind::vocals;
        s.tracks.push_back(t);
        return s;
    }
    TimelineFrame frame(QSizeF size = {800, 300}) {
        return buildTimelineFrame(*model, size, {sched.uptime(), 0, true, nullptr});
    }
};

StudioClipSnapshot clip_at(int n, int64_t start, int64_t length) {
    StudioClipSnapshot c;
    c.id = draw_uuid(100 + n);
    c.name = "Clip";
    c.startTicks = start;
    c.lengthTicks = length;
    c.waveformSeed = 42;
    return c;
}

// A frame painted by `draw` on a black target of the frame's size.
QImage paint_with(void (*draw)(QPainter&, const TimelineFrame&), const TimelineFrame& f) {
    QImage img(f.size.toSize(), QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    draw(p, f);
    return img;
}

// The frame as the canvas draws it: `drawTimeline`, which must draw as a
// person sees today's drawing, and the canvas's kept picture (painted
// afresh, then copied), which must match it pixel for pixel.
QImage canvas_picture(const TimelineFrame& f) {
    const QImage img = paint_with(drawTimeline, f);
    EXPECT_TRUE(velkor::studio::timeline_testing::drawsLikeToday(f, paint_with));
    TimelineLayerCache cache;
    for (int i = 0; i < 2; ++i) {
        QImage kept(f.size.toSize(), QImage::Format_ARGB32);
        kept.fill(Qt::black);
        QPainter p(&kept);
        cache.paint(p, f);
        p.end();
        EXPECT_TRUE(kept == img);
    }
    return img;
}

// Today's drawing of the frame, checked on the way against the canvas's.
QImage render(const TimelineFrame& f) {
    (void)canvas_picture(f);
    return paint_with(velkor::studio::timeline_testing::drawTimelineToday, f);
}

QColor over_bg(uint32_t rgb, double alpha) {
    return velkor::theme::studio_mixed(rgb, 0x0F0F17, alpha);
}

::testing::AssertionResult near_colour(QColor got, QColor want, int tolerance = 3) {
    if (std::abs(got.red() - want.red()) <= tolerance &&
        std::abs(got.green() - want.green()) <= tolerance &&
        std::abs(got.blue() - want.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << got.name().toStdString() << " is not " << want.name().toStdString();
}

int count_drawn(const TimelineFrame& f, void (*routine)(QPainter&, const TimelineFrame&), Kind kind,
                QColor colour) {
    StudioCountingPaintDevice dev(static_cast<int>(f.size.width()),
                                  static_cast<int>(f.size.height()));
    QPainter p(&dev);
    routine(p, f);
    p.end();
    return dev.count(kind, colour);
}

QColor white_at(double a) {
    QColor c(255, 255, 255);
    c.setAlphaF(static_cast<float>(a));
    return c;
}

}  // namespace

TEST(TimelineDraw, StridesShadesAndBuckets) {
    struct Stride {
        double barPx;
        int64_t ruler, grid;
    } strides[] = {{44, 1, 1},  {96, 1, 1},   {22, 2, 1},    {43.9, 2, 1}, {11, 4, 1},
                   {5.5, 8, 2}, {10.9, 8, 2}, {2.75, 16, 4}, {5.4, 16, 4}};
    for (const auto& s : strides) {
        EXPECT_EQ(ruler_stride(s.barPx), s.ruler) << s.barPx;
        EXPECT_EQ(grid_stride(s.barPx), s.grid) << s.barPx;
    }
    EXPECT_EQ(velocity_shade(127), 5);
    EXPECT_EQ(velocity_shade(21), 0);
    EXPECT_EQ(velocity_shade(22), 1);
    EXPECT_EQ(velkor::engine_client::StudioTileScheme::bucket(0.025), 0);
    EXPECT_EQ(velkor::engine_client::StudioTileScheme::bucket(0.01), 1);
    EXPECT_EQ(velkor::engine_client::StudioTileScheme::bucket(0.0001), 7);
}

TEST(TimelineDraw, PlayheadDrawnFromMinusEight) {
    DrawRig rig;
    rig.model->setSnapshot(DrawRig::project());
    for (auto [draft, drawn] : {std::pair<int64_t, bool>{0, true}, {-320, true}, {-360, false}}) {
        rig.model->setPlayheadDraft(draft);  // x = 0.025 × draft: 0, −8, −9
        const auto f = rig.frame();
        EXPECT_EQ(count_drawn(f, drawPlayhead, Kind::stroke, QColor(255, 255, 255)) > 0, drawn)
            << draft;
    }
}

TEST(TimelineDraw, ReviseLabelsNameTheirBars) {
    DrawRig rig;
    rig.model->setSnapshot(DrawRig::project());
    rig.model->setSelection({{}, StudioRegionSelection{4 * 3840, 5 * 3840, {}}});
    EXPECT_EQ(rig.frame().reviseLabel, "Revise bars 5-5  R");
    rig.model->setSelection({{}, StudioRegionSelection{4 * 3840, 6 * 3840, {}}});
    EXPECT_EQ(rig.frame().reviseLabel, "Revise bars 5-6  R");
    // The wash lies over the region in purple at 8 %.
    const QImage img = render(rig.frame());
    const double x = (4 * 3840) * 0.025 + 40;
    EXPECT_TRUE(near_colour(img.pixelColor(static_cast<int>(x), 200), over_bg(0x8B5CF6, 0.08)));
}

TEST(TimelineDraw, GridBatchesOneStrokePerStyleAndStopsAtTheSongEnd) {
    DrawRig rig;
    auto s = DrawRig::project();
    s.sections.push_back({"sec", "Verse", 2, 2, velkor::engine_client::StudioSectionRole::verse});
    rig.model->setSnapshot(s);
    rig.model->setPxPerTick(0.025);
    const auto f = rig.frame({1600, 300});
    EXPECT_EQ(count_drawn(f, drawGrid, Kind::stroke, white_at(0.06)), 1);
    EXPECT_EQ(count_drawn(f, drawGrid, Kind::stroke, white_at(0.12)), 1);
    EXPECT_EQ(count_drawn(f, drawGrid, Kind::stroke, white_at(0.03)), 1);
    // The ruler numbers bars 1 … 9: the last line is at 30720.
    StudioCountingPaintDevice dev(1600, 300);
    {
        QPainter p(&dev);
        drawRuler(p, f);
    }
    QStringList texts;
    for (const auto& c : dev.calls())
        if (c.kind == Kind::text) texts << c.text;
    EXPECT_EQ(texts.last(), "9");
    EXPECT_FALSE(texts.contains("10"));
    EXPECT_TRUE(texts.contains("Verse"));
    EXPECT_EQ(dev.count(Kind::stroke, white_at(0.13)), 1);
    // At a bar of half a point there is no grid and no ruler numbers.
    auto tiny = rig.frame({1600, 300});
    tiny.pxPerTick = 0.5 / 3840.0;
    StudioCountingPaintDevice none(1600, 300);
    {
        QPainter p(&none);
        drawGrid(p, tiny);
    }
    EXPECT_TRUE(none.calls().empty());
    StudioCountingPaintDevice ruler(1600, 300);
    {
        QPainter p(&ruler);
        drawRuler(p, tiny);
    }
    EXPECT_EQ(ruler.count(Kind::text), 0);  // the section is a point wide: no name either
    EXPECT_EQ(ruler.count(Kind::fill, velkor::theme::studio_token("panel")), 1);
}

TEST(TimelineDraw, TakesLoopAndClipBodyAtTheirPixels) {
    DrawRig rig;
    auto s = DrawRig::project();
    s.tracks[0].takeLane = velkor::engine_client::StudioTakeLaneSnapshot{};
    s.tracks[0].takeLane->regionStartTicks = 0;
    s.tracks[0].takeLane->regionLengthTicks = 3840;
    for (int k = 0; k < 3; ++k)
        s.tracks[0].takeLane->takes.push_back(
            {draw_uuid(50 + k), "Take", velkor::engine_client::StudioTakeRendering{}, k == 0});
    auto midi = clip_at(1, 3840 * 2, 3840 * 2);
    midi.isMidi = true;
    s.tracks[0].clips.push_back(midi);
    s.transport.loopRegion = velkor::engine_client::StudioTickRange{3840 * 6, 3840 * 6};
    rig.model->setSnapshot(s);
    rig.model->toggleTakeLane(draw_uuid(1));
    const auto f = rig.frame();
    ASSERT_EQ(f.rows.size(), 2u);
    ASSERT_EQ(f.rows[1].takes.size(), 3u);
    const double top = f.rows[1].top;
    EXPECT_EQ(f.rows[1].takes[0].rect.top() - top, 4);
    EXPECT_EQ(f.rows[1].takes[1].rect.top() - top, 34);
    EXPECT_EQ(f.rows[1].takes[2].rect.top() - top, 64);
    EXPECT_EQ(f.rows[1].takes[2].rect.height(), 24);

    const QImage img = render(f);
    // A zero-length loop still shows a 2-point bar: purple at 55 % over the loop strip.
    const int loopX = static_cast<int>(3840 * 6 * 0.025);
    EXPECT_TRUE(near_colour(img.pixelColor(loopX, 45), QColor(0x8B5CF6), 40));
    EXPECT_TRUE(near_colour(img.pixelColor(loopX + 6, 45), QColor(0x12121C)));
    // The MIDI clip's body away from its centre line and label.
    const QPointF body(3840 * 2 * 0.025 + 100, 52 + 5 + 60);
    EXPECT_TRUE(near_colour(img.pixelColor(body.toPoint()),
                            velkor::theme::studio_mixed(0xFF5FA2, 0x12121C, 0.16)));
    // Plain row space is the background.
    EXPECT_TRUE(near_colour(img.pixelColor(700, 52 + 50), QColor(0x0F0F17)));
}

TEST(TimelineDraw, NoteThumbnailRowsAndBatching) {
    DrawRig rig;
    auto s = DrawRig::project();
    s.tracks[0].height = 80;  // frame 70 high
    auto midi = clip_at(1, 0, 3840);
    midi.isMidi = true;
    s.tracks[0].clips.push_back(midi);
    auto far = clip_at(2, 3840 * 100, 3840);  // off screen
    far.isMidi = true;
    s.tracks[0].clips.push_back(far);
    rig.model->setSnapshot(s);
    // Fill the note store through a table engine: 200 notes on one pitch.
    struct OnePitch final : velkor::engine_client::StudioNoteEngineProtocol {
        QFuture<std::optional<velkor::engine_client::StudioNoteSessionSnapshot>> noteSession(
            Uuid, std::optional<uint64_t>) override {
            velkor::engine_client::StudioNoteSessionSnapshot out;
            out.revision = 1;
            for (int i = 0; i < 200; ++i)
                out.clip.notes.push_back({std::to_string(i), i * 19, 10, 60, (i * 7) % 128});
            return QtFuture::makeReadyFuture(std::optional(out));
        }
        QFuture<velkor::engine_client::StudioCommandResult> send(
            velkor::engine_client::StudioNoteCommand) override {
            return QtFuture::makeReadyFuture(velkor::engine_client::StudioCommandResult{});
        }
        QFuture<bool> undo() override { return QtFuture::makeReadyFuture(false); }
        QFuture<bool> redo() override { return QtFuture::makeReadyFuture(false); }
    } notes;
    rig.model->midiNotes().request(midi.id, 1, &notes, 1);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    auto f = rig.frame({1600, 300});
    ASSERT_EQ(f.rows[0].clips.size(), 1u);  // the far clip is not even built
    {
        const auto& c = f.rows[0].clips[0];
        ASSERT_TRUE(c.notes.bars);
        const auto& quiet = c.notes.bars->shades[velocity_shade(0)];
        ASSERT_FALSE(quiet.empty());
        const QRectF first = TimelineNoteLayout(c.frame, c.notes.bars->rows, f.pxPerTick)
                                 .rect(quiet.front());
        EXPECT_NEAR(first.height(), 70.0 / 1 - 6 - 64.0 / 12 * 11 - 1, 0.01);  // one row, minus 1
        EXPECT_NEAR(first.width(), 1.5, 1e-9);  // ten ticks: the narrowest bar
    }
    StudioCountingPaintDevice dev(1600, 300);
    {
        QPainter p(&dev);
        drawClip(p, f, f.rows[0].clips[0]);
    }
    int noteFills = 0;
    for (const auto& c : dev.calls())
        if (c.kind == Kind::fill && QColor(c.color.rgb()) == QColor(0xFF5FA2)) ++noteFills;
    EXPECT_LE(noteFills, 6);
    EXPECT_GE(noteFills, 1);

    // A 40-point frame: rows of 2.83 points are not narrowed.
    auto s2 = s;
    s2.tracks[0].height = 50;
    rig.model->setSnapshot(s2);
    f = rig.frame({1600, 300});
    {
        const auto& c = f.rows[0].clips[0];
        ASSERT_TRUE(c.notes.bars);
        const TimelineNoteLayout at(c.frame, c.notes.bars->rows, f.pxPerTick);
        for (const auto& shade : c.notes.bars->shades)
            for (const auto& bar : shade)
                EXPECT_NEAR(at.rect(bar).height(), 34.0 / 12, 0.01);
    }
}

// A shade's bars come by their start whatever order the clip's notes arrive
// in (a paint stops at the first bar past its view), notes starting together
// in the order they came. Each note's length names it.
TEST(TimelineDraw, NoteBarsComeByTheirStartWhateverOrderTheNotesArriveIn) {
    struct Note {
        int64_t start, length;
        int velocity;
    };
    struct Case {
        const char* name;
        std::vector<Note> notes;
        std::vector<int64_t> quiet, loud;  // the bars' lengths, in order
    };
    const Case cases[] = {
        {"in order", {{0, 1, 0}, {10, 2, 0}, {20, 3, 127}, {30, 4, 0}}, {1, 2, 4}, {3}},
        {"backwards", {{30, 4, 0}, {20, 3, 127}, {10, 2, 0}, {0, 1, 0}}, {1, 2, 4}, {3}},
        {"one shade out of order",
         {{0, 1, 0}, {10, 2, 0}, {40, 3, 127}, {5, 4, 127}, {20, 5, 127}},
         {1, 2},
         {4, 5, 3}},
        {"starting together", {{10, 1, 0}, {0, 2, 0}, {10, 3, 0}, {10, 4, 0}}, {2, 1, 3, 4}, {}},
    };
    struct Table final : velkor::engine_client::StudioNoteEngineProtocol {
        std::vector<Note> notes;
        QFuture<std::optional<velkor::engine_client::StudioNoteSessionSnapshot>> noteSession(
            Uuid, std::optional<uint64_t>) override {
            velkor::engine_client::StudioNoteSessionSnapshot out;
            out.revision = 1;
            int id = 0;
            for (const Note& n : notes)
                out.clip.notes.push_back({std::to_string(id++), n.start, n.length, 60,
                                          n.velocity});
            return QtFuture::makeReadyFuture(std::optional(out));
        }
        QFuture<velkor::engine_client::StudioCommandResult> send(
            velkor::engine_client::StudioNoteCommand) override {
            return QtFuture::makeReadyFuture(velkor::engine_client::StudioCommandResult{});
        }
        QFuture<bool> undo() override { return QtFuture::makeReadyFuture(false); }
        QFuture<bool> redo() override { return QtFuture::makeReadyFuture(false); }
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DrawRig rig;
        auto s = DrawRig::project();
        auto midi = clip_at(1, 0, 3840);
        midi.isMidi = true;
        s.tracks[0].clips.push_back(midi);
        rig.model->setSnapshot(s);
        Table engine;
        engine.notes = k.notes;
        rig.model->midiNotes().request(midi.id, 1, &engine, 1);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const auto f = rig.frame();
        ASSERT_EQ(f.rows[0].clips.size(), 1u);
        const auto& bars = f.rows[0].clips[0].notes.bars;
        ASSERT_TRUE(bars);
        const auto lengths = [&](int velocity) {
            std::vector<int64_t> out;
            for (const auto& bar : bars->shades[velocity_shade(velocity)])
                out.push_back(bar.lengthTicks);
            return out;
        };
        EXPECT_EQ(lengths(0), k.quiet);
        EXPECT_EQ(lengths(127), k.loud);
    }
}

TEST(TimelineDraw, AMovedClipIsDrawnOnceDimmedOnTheTargetRow) {
    DrawRig rig;
    auto s = DrawRig::project();
    StudioTrackSnapshot second;
    second.id = draw_uuid(2);
    second.kind = StudioStemKind::drums;
    s.tracks.push_back(second);
    const auto c = clip_at(1, 0, 3840);
    s.tracks[0].clips.push_back(c);
    rig.model->setSnapshot(s);
    StudioDragState drag;
    drag.kind = StudioDragKind::clipMove;
    drag.provisionalClip = c;
    drag.provisionalClip->startTicks = 960;
    drag.targetTrackID = second.id;
    rig.model->setDrag(drag);
    const auto f = rig.frame();
    ASSERT_EQ(f.rows.size(), 2u);
    EXPECT_TRUE(f.rows[0].clips.empty());
    ASSERT_EQ(f.rows[1].clips.size(), 1u);
    EXPECT_TRUE(f.rows[1].clips[0].provisional);
    EXPECT_EQ(f.rows[1].clips[0].frame.left(), 960 * 0.025);
    EXPECT_EQ(f.rows[1].clips[0].stemHex, 0xFFB020u);
}

// The frame finds each row's track by its id, whatever order the tracks'
// ids run in down the project.
TEST(TimelineDraw, EachRowShowsItsOwnTracksClipsWhateverOrderTheIdsRunIn) {
    DrawRig rig;
    StudioProjectSnapshot s = DrawRig::project();
    s.tracks.clear();
    const struct {
        int id;
        StudioStemKind kind;
        uint32_t hex;
    } tracks[] = {{9, StudioStemKind::drums, 0xFFB020u},
                  {2, StudioStemKind::bass, 0x8B5CF6u},
                  {5, StudioStemKind::other, 0x2BD9C7u},
                  {1, StudioStemKind::vocals, 0xFF5FA2u}};
    for (size_t i = 0; i < std::size(tracks); ++i) {
        StudioTrackSnapshot t;
        t.id = draw_uuid(tracks[i].id);
        t.kind = tracks[i].kind;
        t.clips.push_back(clip_at(static_cast<int>(i), 480 * static_cast<int64_t>(i + 1), 1920));
        s.tracks.push_back(t);
    }
    rig.model->setSnapshot(s);
    const auto f = rig.frame({800, 600});
    ASSERT_EQ(f.rows.size(), std::size(tracks));
    for (size_t i = 0; i < std::size(tracks); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.rows[i].stemHex, tracks[i].hex);
        ASSERT_EQ(f.rows[i].clips.size(), 1u);
        EXPECT_EQ(f.rows[i].clips[0].clip.id, s.tracks[i].clips[0].id);
        EXPECT_EQ(f.rows[i].clips[0].stemHex, tracks[i].hex);
    }
}

TEST(TimelineDraw, TheCentreLineUntilTheTileLands) {
    DrawRig rig;
    auto s = DrawRig::project();
    s.tracks[0].clips.push_back(clip_at(1, 0, 1000));
    rig.model->setSnapshot(s);
    auto f = rig.frame();
    ASSERT_EQ(f.rows[0].clips.size(), 1u);
    EXPECT_EQ(f.rows[0].clips[0].waveform.missing, 1);
    ASSERT_EQ(rig.engine->asked.size(), 1u);
    EXPECT_EQ(rig.engine->asked[0], (StudioTileKey{42, 0, 0}));
    int epochs = 0;
    QObject::connect(&rig.model->tiles(), &StudioWaveformTileStore::tileEpochChanged,
                     [&] { ++epochs; });
    rig.engine->answer(0, StudioWaveformTile{{42, 0, 0}, std::vector<float>(256, 1.f), 120});
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(epochs, 1);
    f = rig.frame();
    EXPECT_EQ(f.rows[0].clips[0].waveform.missing, 0);
    ASSERT_EQ(f.rows[0].clips[0].waveform.tiles.size(), 1u);
    // Full peaks fill the clip to 3 points inside its edges in the stem colour at 75 %.
    const QImage img = render(f);
    const QColor wave = img.pixelColor(12, 52 + 5 + 10);
    EXPECT_TRUE(near_colour(
        wave, velkor::theme::studio_mixed(
                  0xFF5FA2, velkor::theme::studio_mixed(0xFF5FA2, 0x12121C, 0.16).rgb(), 0.75)));
}

// Clips whose tiles or notes have not landed show their centre lines over
// bodies covered pixel by pixel: as today's, lines clipped smoothly to the
// body, at every place within a pixel, with fades, dimmed, muted and
// selected, cut by the view's ends, on screens of one to two pixels a point.
TEST(TimelineDraw, ClipsWaitingForTilesOrNotesShowTodaysCentreLines) {
    DrawRig rig;  // its engine never answers a tile
    auto s = DrawRig::project();
    s.tracks[0].height = 46;
    for (int k = 0; k < 7; ++k) {
        auto c = clip_at(k, 60 + 1237 * k, 700 + 97 * k);
        c.waveformSeed = 100 + static_cast<uint64_t>(k);
        c.fadeInTicks = k % 2 ? 240 : 0;
        c.fadeOutTicks = k % 3 ? 0 : 300;
        c.muted = k == 4;
        s.tracks[0].clips.push_back(c);
    }
    StudioTrackSnapshot midi = s.tracks[0];
    midi.id = draw_uuid(2);
    midi.kind = StudioStemKind::bass;
    midi.height = 41;
    for (auto& c : midi.clips) {
        c.id.bytes[1] = 2;
        c.isMidi = true;
    }
    s.tracks.push_back(midi);
    rig.model->setSnapshot(s);
    for (const double scroll : {0.0, 0.37, 5.5}) {
        rig.model->setScrollTicks(static_cast<int64_t>(scroll / 0.025));
        TimelineFrame f = rig.frame({190.5, 200});
        ASSERT_EQ(f.rows.size(), 2u);
        int waiting = 0;
        for (auto& row : f.rows)
            for (auto& clip : row.clips) {
                clip.provisional = clip.clip.id.bytes[15] % 3 == 1;
                clip.selected = clip.clip.id.bytes[15] % 4 == 2;
                waiting += clip.clip.isMidi ? clip.notes.kind == TimelineNotesDraw::Kind::unknown
                                            : clip.waveform.missing > 0;
            }
        ASSERT_GT(waiting, 8);
        for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
            SCOPED_TRACE(testing::Message() << "scroll " << scroll << ", scale " << scale);
            auto paint = [&](void (*draw)(QPainter&, const TimelineFrame&),
                             const TimelineFrame& frame) {
                QImage img((f.size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
                img.fill(Qt::black);
                QPainter p(&img);
                p.scale(scale, scale);
                draw(p, frame);
                return img;
            };
            EXPECT_TRUE(velkor::studio::timeline_testing::drawsLikeToday(f, paint, scale));
        }
    }
}

TEST(TimelineDraw, OnlyTheDraggedLaneShowsTheProvisionalPoint) {
    DrawRig rig;
    auto s = DrawRig::project();
    s.tracks[0].volumeAutomation.push_back({"v1", 0, -6});
    s.tracks[0].panAutomation.push_back({"p1", 0, 0.5});
    rig.model->setSnapshot(s);
    StudioDragState d;
    d.kind = StudioDragKind::automationPoint;
    d.autoTrackID = draw_uuid(1);
    d.autoTarget = velkor::engine_client::StudioAutoTarget::pan;
    d.autoProvisional = velkor::engine_client::StudioAutoPoint{"p1", 960, -0.5};
    rig.model->setDrag(d);
    const auto f = rig.frame();
    ASSERT_EQ(f.rows.size(), 3u);
    EXPECT_EQ(f.rows[1].target, velkor::engine_client::StudioAutoTarget::volume);
    EXPECT_FALSE(f.rows[1].dragProvisional.has_value());
    ASSERT_TRUE(f.rows[2].dragProvisional.has_value());
    EXPECT_EQ(f.rows[2].dragProvisional->positionTicks, 960);
}

TEST(TimelineDraw, WithoutASnapshotOnlyLoadingIsDrawn) {
    DrawRig rig;
    const auto f = rig.frame();
    EXPECT_TRUE(f.loading);
    StudioCountingPaintDevice dev(800, 300);
    {
        QPainter p(&dev);
        drawTimeline(p, f);
    }
    ASSERT_EQ(dev.count(Kind::text), 1);
    EXPECT_EQ(dev.calls().back().text, "Loading project");
    EXPECT_EQ(dev.count(Kind::fill), 1);
}

// A clip shows only part of a tile: what it draws is exactly the whole
// outline seen through the clip, whether the tile is cut by the clip's own
// ends, by a tile boundary or by the canvas edges.
TEST(TimelineDraw, AClipShowingPartOfATileDrawsExactlyItsBins) {
    struct Case {
        const char* what;
        double pxPerTick;
        int64_t scroll, start, length, sourceOffset;
    };
    const Case cases[] = {
        {"inside one tile", 0.05, 0, 2000, 3000, 5000},
        {"across two tiles", 0.05, 0, 1000, 3000, 256 * 120 - 1500},
        {"cut by the left edge", 0.05, 3000, 1000, 6000, 700},
        {"cut by the right edge", 0.05, 0, 14000, 8000, 0},
        {"a coarser bucket, odd offsets", 0.011, 0, 777, 20000, 12345},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DrawRig rig;
        rig.engine->autoAnswer = [](const StudioTileKey& key) {
            std::vector<float> peaks(256);
            for (int i = 0; i < 256; ++i)
                peaks[i] =
                    i % 7 == 0 ? 1.f : static_cast<float>((i * 37 + key.tileIndex) % 100) / 100;
            return std::optional(StudioWaveformTile{key, peaks, int64_t{120} << key.bucket});
        };
        rig.model->setPxPerTick(c.pxPerTick);
        rig.model->setScrollTicks(c.scroll);
        auto s = DrawRig::project();
        s.lengthBars = 64;
        auto clip = clip_at(1, c.start, c.length);
        clip.sourceOffsetTicks = c.sourceOffset;
        s.tracks[0].clips.push_back(clip);
        rig.model->setSnapshot(s);
        (void)rig.frame();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const TimelineFrame f = rig.frame();
        ASSERT_EQ(f.rows[0].clips.size(), 1u);
        const auto& drawn = f.rows[0].clips[0];
        ASSERT_EQ(drawn.waveform.missing, 0);
        ASSERT_FALSE(drawn.waveform.tiles.empty());

        // The same frame with every tile's whole outline from the store.
        TimelineFrame whole = f;
        bool cut = false;
        const int bucket = velkor::engine_client::StudioTileScheme::bucket(c.pxPerTick);
        const double tilePx = 256.0 * static_cast<double>(int64_t{120} << bucket) * c.pxPerTick;
        for (auto& t : whole.rows[0].clips[0].waveform.tiles) {
            const double ticks = (t.x - drawn.frame.left()) / c.pxPerTick + c.sourceOffset;
            const int index = static_cast<int>(std::llround(ticks * c.pxPerTick / tilePx));
            const StudioTilePath* full = rig.model->tiles().cachedPath({42, bucket, index});
            ASSERT_NE(full, nullptr);
            cut = cut || t.path.elementCount() < full->path.elementCount();
            t.path = full->path;
        }
        EXPECT_TRUE(cut);
        EXPECT_TRUE(render(f) == render(whole));
        EXPECT_TRUE(canvas_picture(f) == canvas_picture(whole));
    }
}

// The canvas's way of painting (on a pool thread when one is free) paints the
// very picture `drawTimeline` paints in place, text and all.
TEST(TimelineDraw, PaintingOnAPoolThreadPaintsTheSamePicture) {
    DrawRig rig;
    rig.engine->autoAnswer = [](const StudioTileKey& key) {
        return std::optional(StudioWaveformTile{key, std::vector<float>(256, 0.6f), 120});
    };
    auto s = DrawRig::project();
    for (int i = 0; i < 6; ++i)
        s.tracks[0].clips.push_back(clip_at(i, i * 3000, 2500));
    s.tracks[0].clips[2].muted = true;
    s.tracks[0].clips[3].generative = true;
    rig.model->setSnapshot(s);
    (void)rig.frame();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const TimelineFrame f = rig.frame();
    const QImage inPlace = canvas_picture(f);
    QImage pooled(f.size.toSize(), QImage::Format_ARGB32);
    pooled.fill(Qt::black);
    QPainter p(&pooled);
    paintTimeline(p, f);
    p.end();
    EXPECT_TRUE(pooled == inPlace);
}

// A generative clip's badge writes its label in a face and a colour of its
// own: the names of the clips painted after it in the same paint are still
// written in the names' face and their own stem's ink, on every row (the
// rows' stems apart), as today's drawing writes each clip's name afresh.
TEST(TimelineDraw, NamesAfterABadgeAreWrittenInTheNamesFace) {
    DrawRig rig;
    auto s = DrawRig::project();
    StudioTrackSnapshot drums = s.tracks[0];
    drums.id = draw_uuid(2);
    drums.kind = StudioStemKind::drums;
    s.tracks.push_back(drums);
    for (int t = 0; t < 2; ++t)
        for (int i = 0; i < 6; ++i) {
            StudioClipSnapshot c = clip_at(10 * t + i, i * 3000, 2500);
            c.name = "Take " + std::to_string(i);
            c.generative = t == 0 && i % 2 == 0;
            s.tracks[t].clips.push_back(c);
        }
    rig.model->setSnapshot(s);
    rig.model->setPxPerTick(0.05);  // 125 points a clip: wide enough for a badge
    const TimelineFrame f = rig.frame();
    int badges = 0;
    for (const auto& row : f.rows)
        for (const auto& clip : row.clips)
            badges += clip.clip.generative && clip.frame.width() > 64 ? 1 : 0;
    ASSERT_EQ(badges, 3);
    EXPECT_TRUE(velkor::studio::timeline_testing::drawsLikeToday(f, paint_with));
    QImage pooled(f.size.toSize(), QImage::Format_ARGB32);
    pooled.fill(Qt::black);
    QPainter p(&pooled);
    paintTimeline(p, f);
    p.end();
    EXPECT_TRUE(pooled == paint_with(drawTimeline, f));
}

// A track row's bottom line is filled as one row of pixels where it lies on
// whole points and nothing scales the painter: today's hairline pixels on
// every target format, rows on whole and part points, whole and part view
// sizes, and a painter scaled for a dense screen (which strokes as before).
TEST(TimelineDraw, RowLinesFillTheHairlinesPixels) {
    DrawRig rig;
    rig.engine->autoAnswer = [](const StudioTileKey& key) {
        return std::optional(StudioWaveformTile{key, std::vector<float>(256, 0.7f), 120});
    };
    auto s = DrawRig::project();
    s.tracks[0].height = 40;
    s.tracks[0].clips.push_back(clip_at(0, 400, 2500));
    for (const int height : {37, 52, 45, 61}) {
        StudioTrackSnapshot t = s.tracks[0];
        t.id = draw_uuid(10 + height);
        t.height = height;
        t.clips = {clip_at(height, 1000 + 30 * height, 3000)};
        s.tracks.push_back(t);
    }
    rig.model->setSnapshot(s);
    (void)rig.frame();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const auto formats = {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32,
                          QImage::Format_RGB32, QImage::Format_RGBA8888_Premultiplied};
    for (const double scrollY : {0.0, 13.0, 2.5, 0.25, 7.75, 31.0}) {
        rig.model->setScrollY(scrollY);
        for (const QSizeF size : {QSizeF(800, 200), QSizeF(801, 200), QSizeF(800.5, 200.5)}) {
            const TimelineFrame f = rig.frame(size);
            ASSERT_EQ(f.scrollY, scrollY);  // not held back by the rows' end
            for (const auto format : formats) {
                for (const int scale : {1, 2}) {
                    SCOPED_TRACE(testing::Message()
                                 << "scrollY " << scrollY << ", width " << size.width()
                                 << ", format " << format << ", scale " << scale);
                    auto paint = [&](void (*draw)(QPainter&, const TimelineFrame&),
                                     const TimelineFrame& frame) {
                        QImage img((size * scale).toSize(), format);
                        img.fill(Qt::black);
                        QPainter p(&img);
                        p.scale(scale, scale);
                        draw(p, frame);
                        return img;
                    };
                    EXPECT_TRUE(velkor::studio::timeline_testing::drawsLikeToday(f, paint, scale));
                }
            }
        }
    }
}

// Note bars of a clip hundreds of device pixels wide: bars longer than a
// run of 64 columns, starting and ending on either side of every 64th
// column, bars of one shade overlapping (blended once), a bar through the
// clip's rounded corners and bars of one column. Each lies within a pixel of
// today's and none is missing, on screens of one and two pixels a point.
TEST(TimelineDraw, WideNoteBarsFillAsTodaysAcrossTheClip) {
    DrawRig rig;
    auto s = DrawRig::project();
    s.tracks[0].height = 80;
    auto midi = clip_at(1, 240, 3840 * 2);
    midi.isMidi = true;
    s.tracks[0].clips.push_back(midi);
    rig.model->setSnapshot(s);
    rig.model->setPxPerTick(0.09);  // the clip about 690 points wide
    struct WideNotes final : velkor::engine_client::StudioNoteEngineProtocol {
        QFuture<std::optional<velkor::engine_client::StudioNoteSessionSnapshot>> noteSession(
            Uuid, std::optional<uint64_t>) override {
            velkor::engine_client::StudioNoteSessionSnapshot out;
            out.revision = 1;
            struct Bar {
                int64_t start, length;
                int pitch, velocity;
            };
            const Bar bars[] = {
                {0, 3840 * 2, 60, 127},  // the whole clip, into its corners
                {700, 1422, 62, 127},    // from before the 64th column to past the 192nd
                {711, 711, 64, 100},     // about 64 columns, ending near the 128th
                {1400, 2000, 64, 100},   // overlapping it: the same shade
                {2000, 1000, 64, 101},  {5000, 11, 66, 20},  // a column wide
                {5011, 11, 66, 20},                          // its neighbour
                {6000, 1700, 70, 64},   {7600, 400, 58, 5},  // past the clip's end
            };
            int n = 0;
            for (const Bar& b : bars)
                out.clip.notes.push_back({std::to_string(n++), b.start, b.length,
                                          static_cast<uint8_t>(b.pitch), b.velocity});
            return QtFuture::makeReadyFuture(std::optional(out));
        }
        QFuture<velkor::engine_client::StudioCommandResult> send(
            velkor::engine_client::StudioNoteCommand) override {
            return QtFuture::makeReadyFuture(velkor::engine_client::StudioCommandResult{});
        }
        QFuture<bool> undo() override { return QtFuture::makeReadyFuture(false); }
        QFuture<bool> redo() override { return QtFuture::makeReadyFuture(false); }
    } notes;
    rig.model->midiNotes().request(midi.id, 1, &notes, 1);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    for (const double scroll : {0.0, 3.3, 117.7}) {
        rig.model->setScrollTicks(static_cast<int64_t>(scroll / 0.09));
        const TimelineFrame f = rig.frame({900, 200});
        ASSERT_EQ(f.rows[0].clips.size(), 1u);
        ASSERT_EQ(f.rows[0].clips[0].notes.kind, TimelineNotesDraw::Kind::notes);
        for (const int scale : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "scroll " << scroll << ", scale " << scale);
            auto paint = [&](void (*draw)(QPainter&, const TimelineFrame&),
                             const TimelineFrame& frame) {
                QImage img((f.size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
                img.fill(Qt::black);
                QPainter p(&img);
                p.scale(scale, scale);
                draw(p, frame);
                return img;
            };
            EXPECT_TRUE(velkor::studio::timeline_testing::drawsLikeToday(f, paint, scale));
        }
    }
}

// A pool whose one thread stays taken does not hold the frame: it is
// painted on the caller, once, and the call returns; the pool's task
// then runs as before.
TEST(TimelineDraw, APoolWhoseThreadStaysTakenPaintsOnTheCaller) {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore busy, release;
    pool->start([&] {
        busy.release();
        release.acquire();
    });
    busy.acquire();  // the pool's one thread is taken until released
    int paints = 0;
    bool onPool = true;
    paintOnPoolThread([&] {
        onPool = pool->contains(QThread::currentThread());
        ++paints;
    });
    EXPECT_EQ(paints, 1);
    EXPECT_FALSE(onPool);
    release.release();
    pool->waitForDone();
    EXPECT_EQ(paints, 1);  // not painted a second time by the pool
    // With the thread free again the frame paints there.
    paintOnPoolThread([&] {
        onPool = pool->contains(QThread::currentThread());
        ++paints;
    });
    EXPECT_EQ(paints, 2);
    EXPECT_TRUE(onPool);
    pool->setMaxThreadCount(threads);
}

// A clip's outline along rows of pixel centres is filled there and stroked
// only at its ends: today's pixels for clips starting on whole and part
// points, a few points wider than their corners and wide, on rows of whole
// and part points (where it strokes as before), a point either side of as
// low as its corners allow (frames 10 points lower than their track),
// provisional, on every target format.
TEST(TimelineDraw, ClipOutlinesAreTodaysPixels) {
    DrawRig rig;
    rig.engine->autoAnswer = [](const StudioTileKey& key) {
        return std::optional(StudioWaveformTile{key, std::vector<float>(256, 0.5f), 120});
    };
    auto s = DrawRig::project();
    s.tracks[0].height = 40;
    struct Shape {
        int64_t start, length;
    };
    // At 0.05 points a tick: starts on whole points and between them; 12.5 to 400 points wide.
    const Shape shapes[] = {{0, 8000},    {8013, 250},  {8700, 300},  {9400, 333},
                            {10007, 371}, {11000, 517}, {12345, 2000}};
    int n = 0;
    for (const int height : {40, 23, 24, 25, 57}) {
        StudioTrackSnapshot t = s.tracks[0];
        t.id = draw_uuid(40 + height);
        t.height = height;
        t.clips.clear();
        for (const Shape& shape : shapes)
            t.clips.push_back(clip_at(n++, shape.start, shape.length));
        t.clips[2].fadeInTicks = 100;
        t.clips[5].fadeOutTicks = 200;
        s.tracks.push_back(t);
    }
    s.tracks.erase(s.tracks.begin());
    rig.model->setSnapshot(s);
    rig.model->setPxPerTick(0.05);
    (void)rig.frame();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const auto formats = {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32,
                          QImage::Format_RGB32, QImage::Format_RGBA8888_Premultiplied};
    for (const double scrollY : {0.0, 2.5, 7.0}) {
        rig.model->setScrollY(scrollY);
        TimelineFrame f = rig.frame({900, 260});
        ASSERT_EQ(f.rows.size(), 5u);
        for (auto& row : f.rows)
            for (auto& clip : row.clips)
                clip.provisional = clip.clip.startTicks == 9400;
        for (const auto format : formats) {
            SCOPED_TRACE(testing::Message() << "scrollY " << scrollY << ", format " << format);
            auto paint = [&](void (*draw)(QPainter&, const TimelineFrame&),
                             const TimelineFrame& frame) {
                QImage img(f.size.toSize(), format);
                img.fill(Qt::black);
                QPainter p(&img);
                draw(p, frame);
                return img;
            };
            EXPECT_TRUE(velkor::studio::timeline_testing::drawsLikeToday(f, paint));
        }
    }
}

// The 64-track project of 50 clips a track as a person zooms through it:
// five zoom levels about the view's middle, on screens of one and two
// pixels a point, with fades at both ends, selected and muted clips, audio
// and MIDI rows. The canvas's paint of the rows draws bodies, names, fades,
// selection, grid, ruler and playhead as today's drawing does, puts no
// pixel of a waveform or note bar more than a device pixel from today's
// shape, and leaves out no note bar or waveform peak today's shows.
TEST(TimelineDraw, TheBigProjectZoomsAsToday) {
    auto engine = std::make_shared<TileEngine>();
    engine->autoAnswer = [](const StudioTileKey& key) {
        std::vector<float> peaks(256);
        for (int i = 0; i < 256; ++i)
            peaks[i] = 0.1f + 0.8f *
                                  static_cast<float>((i * 37 + static_cast<int>(key.seed % 7) * 11 +
                                                      key.tileIndex * 5) %
                                                     100) /
                                  100;
        return std::optional(StudioWaveformTile{key, peaks, int64_t{120} << key.bucket});
    };
    struct Notes final : velkor::engine_client::StudioNoteEngineProtocol {
        QFuture<std::optional<velkor::engine_client::StudioNoteSessionSnapshot>> noteSession(
            Uuid clip, std::optional<uint64_t>) override {
            velkor::engine_client::StudioNoteSessionSnapshot s;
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
    } notes;
    StudioProjectSnapshot s;
    s.revision = 1;
    s.lengthBars = 400;
    s.timeSignature = {4, 4};
    for (int t = 0; t < 64; ++t) {
        StudioTrackSnapshot track;
        track.id = draw_uuid(t);
        track.id.bytes[1] = 0xFF;
        track.kind = static_cast<StudioStemKind>(t % 5);
        track.height = 40;
        for (int c = 0; c < 50; ++c) {
            StudioClipSnapshot clip;
            clip.id = draw_uuid(t);
            clip.id.bytes[1] = static_cast<uint8_t>(c);
            clip.name = "Clip " + std::to_string(c);
            clip.startTicks = c * 7680;
            clip.lengthTicks = 7000;
            clip.waveformSeed = static_cast<uint64_t>(t * 100 + c + 1);
            clip.isMidi = t % 4 == 3;
            clip.fadeInTicks = 480;
            clip.fadeOutTicks = c % 3 == 0 ? 900 : 0;
            clip.muted = (t + c) % 17 == 0;
            track.clips.push_back(clip);
        }
        s.tracks.push_back(track);
    }
    s.sections.push_back({"s1", "Verse", 2, 4, velkor::engine_client::StudioSectionRole::verse});
    s.transport.loopRegion = velkor::engine_client::StudioTickRange{3840, 3840 * 6};
    const QSizeF size(1000, 600);
    for (const double zoom : {0.25, 0.5, 1.0, 2.0, 4.0}) {
        velkor::foundation::VirtualScheduler sched;
        StudioViewModelSeams seams;
        seams.scheduler = &sched;
        StudioViewModel vm(engine, seams);
        vm.setSnapshot(s);
        vm.setPxPerTick(0.02);
        vm.setScrollTicks(1000);
        vm.zoom(zoom, size.width() / 2);
        const TimelineFrameInputs in{sched.uptime(), 0, true, &notes};
        for (int i = 0; i < 3; ++i) {
            (void)buildTimelineFrame(vm, size, in);
            for (int k = 0; k < 5; ++k)
                QCoreApplication::processEvents();
        }
        TimelineFrame f = buildTimelineFrame(vm, size, in);
        f.playheadTick = f.scroll + static_cast<int64_t>(300 / f.pxPerTick);
        int clips = 0, midi = 0;
        for (auto& row : f.rows)
            for (auto& clip : row.clips) {
                ++clips;
                clip.selected = clip.clip.id.bytes[1] % 7 == 2;
                ASSERT_EQ(clip.waveform.missing, 0);
                if (clip.clip.isMidi) {
                    ASSERT_EQ(clip.notes.kind, TimelineNotesDraw::Kind::notes);
                    ++midi;
                }
            }
        ASSERT_GT(midi, 0);
        ASSERT_GT(clips, 20);
        for (const int scale : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << ", scale " << scale);
            auto paint = [&](void (*draw)(QPainter&, const TimelineFrame&),
                             const TimelineFrame& frame) {
                QImage img((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
                img.fill(Qt::black);
                QPainter p(&img);
                p.scale(scale, scale);
                draw(p, frame);
                return img;
            };
            EXPECT_TRUE(velkor::studio::timeline_testing::drawsLikeToday(f, paint, scale));
        }
    }
}

// A waveform of one height all along, over a clip whose tiles meet within
// it, painted straight into a premultiplied image: every column between
// the corners, laid with the body in one pass or blended over it after
// (the column just inside a corner, and the second tile's columns, whose
// first column the first tile also reaches), shows the very same pixels
// down the body's wholly covered rows, on screens of one and two pixels a
// point, from whole and part points.
TEST(TimelineDraw, AFlatWaveformsColumnsAreAlikeAcrossTheBody) {
    struct Case {
        const char* what;
        int64_t start;
        float peak;
    };
    const Case cases[] = {
        {"on a whole point", 1000, 0.5f},
        {"on a part point", 1007, 0.5f},
        {"high peaks, part point", 1013, 0.9f},
    };
    for (const auto& c : cases) {
        DrawRig rig;
        rig.engine->autoAnswer = [peak = c.peak](const StudioTileKey& key) {
            return std::optional(
                StudioWaveformTile{key, std::vector<float>(256, peak), int64_t{120} << key.bucket});
        };
        rig.model->setPxPerTick(0.05);
        auto s = DrawRig::project();
        s.lengthBars = 64;
        auto clip = clip_at(1, c.start, 6000);
        clip.name = "";  // nothing over the body but the waveform
        // The second tile starts 3000 ticks (150 points) into the clip.
        clip.sourceOffsetTicks = 256 * 120 - 3000;
        s.tracks[0].clips.push_back(clip);
        rig.model->setSnapshot(s);
        (void)rig.frame();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        TimelineFrame f = rig.frame();
        f.playheadTick = f.scroll + 100000;  // past the view's end
        ASSERT_EQ(f.rows[0].clips.size(), 1u);
        const auto& drawn = f.rows[0].clips[0];
        ASSERT_EQ(drawn.waveform.missing, 0);
        ASSERT_EQ(drawn.waveform.tiles.size(), 2u);
        const QRectF r = drawn.frame;
        for (const int scale : {1, 2}) {
            SCOPED_TRACE(testing::Message() << c.what << ", scale " << scale);
            QImage img((f.size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::black);
            {
                QPainter p(&img);
                p.scale(scale, scale);
                drawTimeline(p, f);
            }
            // Past the left corner's arc, within its box of pixels.
            const int left = static_cast<int>(std::floor(scale * r.left()));
            const int right = static_cast<int>(std::floor(scale * r.right()));
            const int inset = static_cast<int>(std::ceil(6.0 * scale)) + 1;
            const int reference = left + inset;
            // The body's rows below and above its outline's.
            const int top = static_cast<int>(std::ceil(scale * r.top())) + 2;
            const int bottom = static_cast<int>(std::floor(scale * r.bottom())) - 3;
            // A tile's outline ends at its last bin's start: the last bin
            // before the next tile shows no waveform.
            const double edge = scale * drawn.waveform.tiles[1].x;
            const double lastBin = scale * drawn.waveform.tiles[0].binWidth;
            auto column = [&](int x) {
                std::vector<QRgb> px;
                for (int y = top; y <= bottom; ++y)
                    px.push_back(img.pixel(x, y));
                return px;
            };
            const std::vector<QRgb> want = column(reference);
            // The waveform shows in it, and the body above and below.
            ASSERT_NE(want.front(), want[want.size() / 2]);
            ASSERT_EQ(want.front(), want.back());
            int compared = 0;
            for (int x = reference + 1; x <= right - inset; ++x) {
                if (x + 0.5 > edge - lastBin - 1.5 && x + 0.5 < edge + 1.5) continue;
                ASSERT_EQ(column(x), want) << "column " << x;
                ++compared;
            }
            EXPECT_GT(compared, 250 * scale);
        }
    }
}

// Two tiles lying over the same columns (a tile's outline reaching over the
// next one's start): each column's waveform is blended twice, the one laid
// with the body and blended again in the core as beside it, at the left
// corner's box where both are blended, on screens of one and two pixels a point.
TEST(TimelineDraw, TilesOverTheSameColumnsBlendTwiceAcrossTheBody) {
    DrawRig rig;
    rig.engine->autoAnswer = [](const StudioTileKey& key) {
        return std::optional(
            StudioWaveformTile{key, std::vector<float>(256, 0.5f), int64_t{120} << key.bucket});
    };
    rig.model->setPxPerTick(0.05);
    auto s = DrawRig::project();
    s.lengthBars = 64;
    auto clip = clip_at(1, 1007, 6000);
    clip.name = "";  // nothing over the body but the waveform
    s.tracks[0].clips.push_back(clip);
    rig.model->setSnapshot(s);
    (void)rig.frame();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    TimelineFrame f = rig.frame();
    f.playheadTick = f.scroll + 100000;  // past the view's end
    ASSERT_EQ(f.rows[0].clips.size(), 1u);
    ASSERT_EQ(f.rows[0].clips[0].waveform.tiles.size(), 1u);
    const TimelineFrame once = f;
    auto& tiles = f.rows[0].clips[0].waveform.tiles;
    tiles.push_back(tiles[0]);
    const QRectF r = f.rows[0].clips[0].frame;
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        auto paint = [&](const TimelineFrame& frame) {
            QImage img((frame.size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::black);
            QPainter p(&img);
            p.scale(scale, scale);
            drawTimeline(p, frame);
            p.end();
            return img;
        };
        const QImage twice = paint(f), single = paint(once);
        const int left = static_cast<int>(std::floor(scale * r.left()));
        const int right = static_cast<int>(std::floor(scale * r.right()));
        const int inset = static_cast<int>(std::ceil(6.0 * scale)) + 1;
        const int reference = left + inset;
        const int top = static_cast<int>(std::ceil(scale * r.top())) + 2;
        const int bottom = static_cast<int>(std::floor(scale * r.bottom())) - 3;
        auto column = [&](const QImage& img, int x) {
            std::vector<QRgb> px;
            for (int y = top; y <= bottom; ++y)
                px.push_back(img.pixel(x, y));
            return px;
        };
        const std::vector<QRgb> want = column(twice, reference);
        // The waveform shows darker blended twice, the body above and below as it was.
        const size_t mid = want.size() / 2;
        ASSERT_NE(want[mid], column(single, reference)[mid]);
        ASSERT_EQ(want.front(), column(single, reference).front());
        // The tile's last bin shows no waveform: the columns before its end.
        const int end = static_cast<int>(std::floor(
            scale * (tiles[0].x + tiles[0].binWidth * (tiles[0].path.boundingRect().right() - 1))));
        int compared = 0;
        for (int x = reference + 1; x <= std::min(right - inset, end - 2); ++x) {
            ASSERT_EQ(column(twice, x), want) << "column " << x;
            ++compared;
        }
        EXPECT_GT(compared, 250 * scale);
    }
}

/*
 * Exercises the MIDI note store: when it fetches a clip's notes from an engine, what it keeps once
 * an answer lands, and how timeline frames reuse the bars made from those notes. A typical test
 * fills a table engine with sessions, sends requests at made-up uptimes, runs the event loop so
 * the answers land, then reads the content or the epoch. Uptime is passed in as an argument, so
 * request spacing is checked without real waiting. The last test goes through the view model and
 * whole frames instead, comparing builds with and without a cache.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <memory>

#include "fake_engine.hpp"

#include "velkor/engine_client/mock_note_engine.hpp"
#include "velkor/engine_client_qt/studio_note_engine.hpp"
#include "velkor/studio/timeline/timeline_frame.hpp"
#include "velkor/studio/view_model/midi_note_store.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

using namespace velkor::studio;
using velkor::engine_client::StudioNote;
using velkor::engine_client::StudioNoteEngineProtocol;
using velkor::engine_client::StudioNoteSessionSnapshot;
using velkor::engine_client::Uuid;

namespace {
// Answers from a table, counting the calls; a clip missing from the table
// has no session.
class TableNoteEngine final : public StudioNoteEngineProtocol {
  public:
    std::map<Uuid, StudioNoteSessionSnapshot> sessions;
    int calls = 0;
    std::vector<std::optional<uint64_t>> sinceAsked;
    // The revision asked about is recorded but does not filter the answer: a clip in the table
    // gets its whole session back even when nothing is newer. The future is already finished when
    // it is returned.
    QFuture<std::optional<StudioNoteSessionSnapshot>> noteSession(
        Uuid clip, std::optional<uint64_t> ifNewerThan) override {
        ++calls;
        sinceAsked.push_back(ifNewerThan);
        auto it = sessions.find(clip);
        std::optional<StudioNoteSessionSnapshot> out;
        if (it != sessions.end()) out = it->second;
        return QtFuture::makeReadyFuture(out);
    }
    QFuture<velkor::engine_client::StudioCommandResult> send(
        velkor::engine_client::StudioNoteCommand) override {
        return QtFuture::makeReadyFuture(velkor::engine_client::StudioCommandResult{});
    }
    QFuture<bool> undo() override { return QtFuture::makeReadyFuture(false); }
    QFuture<bool> redo() override { return QtFuture::makeReadyFuture(false); }
};

// Spreads the number over the last two bytes so ids stay distinct past 255. Clip 512 gets bytes 2
// and 0; with the low byte alone it would equal clip 0, and the eviction test needs 513 different
// ids.
Uuid note_clip(int n) {
    Uuid u{};
    u.bytes[14] = static_cast<uint8_t>(n >> 8);
    u.bytes[15] = static_cast<uint8_t>(n);
    return u;
}
StudioNoteSessionSnapshot session_with(uint64_t revision, std::vector<StudioNote> notes) {
    StudioNoteSessionSnapshot s;
    s.revision = revision;
    s.clip.notes = std::move(notes);
    return s;
}
// Makes a fixed five passes over the event loop without waiting for time to pass, which suits
// futures that are finished when handed out. An engine that answers later needs a wait on a
// condition, as in the demo clip test.
void settle_notes() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
}  // namespace

TEST(NoteStore, RequestsAreSpacedAndGatedByRevision) {
    TableNoteEngine engine;
    const Uuid c = note_clip(1);
    engine.sessions[c] = session_with(3, {{"a", 0, 240, 64, 100}});
    StudioMidiNoteStore store;
    // This read comes before the stamp check on purpose: looking up an unknown clip must not
    // create an entry for it.
    EXPECT_EQ(store.content(c), StudioMidiClipContent(StudioMidiClipUnknown{}));
    EXPECT_EQ(store.accessStamp(c), std::nullopt);  // never requested: nothing touched

    store.request(c, 3, &engine, 10.0);
    settle_notes();
    store.request(c, 4, &engine, 10.1);  // 0.1 s after the first: nothing
    EXPECT_EQ(engine.calls, 1);
    store.request(c, 4, &engine, 10.3);  // 0.3 s, newer revision, none running
    settle_notes();
    EXPECT_EQ(engine.calls, 2);
    EXPECT_EQ(engine.sinceAsked.back(), 3u);  // asks with the entry's revision
    // At or below the cached revision nothing starts, whatever the time.
    store.request(c, 4, &engine, 100.0);
    store.request(c, 2, &engine, 200.0);
    // The table answered with revision 3 both times, yet asking for 4 again starts nothing: the
    // entry counts as current up to the revision that was requested.
    EXPECT_EQ(engine.calls, 2);
    store.request(c, 9, nullptr, 300.0);  // no engine
    EXPECT_EQ(engine.calls, 2);
}

TEST(NoteStore, NoSessionMarksUnavailableOrConfirmsNotes) {
    TableNoteEngine engine;
    const Uuid gone = note_clip(2), kept = note_clip(3);
    StudioMidiNoteStore store;
    store.request(gone, 5, &engine, 1.0);
    settle_notes();
    EXPECT_EQ(store.content(gone), StudioMidiClipContent(StudioMidiClipUnknown{}));
    // Eight seconds have passed, so spacing is not what holds this back; the answer without a
    // session already settled revision 5.
    store.request(gone, 5, &engine, 9.0);  // same revision: nothing
    EXPECT_EQ(engine.calls, 1);

    engine.sessions[kept] = session_with(2, {{"n", 0, 100, 70, 90}});
    store.request(kept, 2, &engine, 1.0);
    settle_notes();
    // The next answer finds no session while a note is cached. The note must survive, and its
    // revision must move from 2 to the requested 6.
    engine.sessions.erase(kept);
    store.request(kept, 6, &engine, 2.0);
    settle_notes();
    const auto content = store.content(kept);
    ASSERT_TRUE(std::holds_alternative<StudioClipNotes>(content));
    EXPECT_EQ(std::get<StudioClipNotes>(content).revision, 6u);
    EXPECT_EQ(std::get<StudioClipNotes>(content).notes.size(), 1u);
    // One answer landed for the first clip and two for the second; those without a session advance
    // the epoch too.
    EXPECT_EQ(store.epoch(), 3u);
}

TEST(NoteStore, AnEmptyClipIsEmptyAtPitchSixty) {
    TableNoteEngine engine;
    const Uuid c = note_clip(4);
    engine.sessions[c] = session_with(1, {});
    StudioMidiNoteStore store;
    store.request(c, 1, &engine, 1.0);
    settle_notes();
    EXPECT_EQ(store.content(c), StudioMidiClipContent(StudioMidiClipEmpty{}));
    // Without notes there is no lowest or highest pitch, so both bounds fall back to 60 and still
    // form a valid range.
    const StudioClipNotes none({}, 0);
    EXPECT_EQ(none.lowPitch, 60);
    EXPECT_EQ(none.highPitch, 60);
}

TEST(NoteStore, TheClipAfterCapacityEvictsTheLeastRecentlyTouched) {
    TableNoteEngine engine;
    StudioMidiNoteStore store;
    for (int i = 0; i < 513; ++i)
        engine.sessions[note_clip(i)] = session_with(1, {{"n", 0, 1, 60, 1}});
    // These requests share one uptime, so the eviction order has to come from the order of
    // touches, not from the clock.
    for (int i = 0; i < 512; ++i)
        store.request(note_clip(i), 1, &engine, 1.0);
    settle_notes();
    (void)store.content(note_clip(0));  // touched: clip 1 is now the oldest
    store.request(note_clip(512), 1, &engine, 1.0);
    settle_notes();
    EXPECT_EQ(store.clipCount(), 512u);
    EXPECT_NE(store.accessStamp(note_clip(0)), std::nullopt);
    EXPECT_EQ(store.accessStamp(note_clip(1)), std::nullopt);
    EXPECT_EQ(store.content(note_clip(1)), StudioMidiClipContent(StudioMidiClipUnknown{}));
}

TEST(NoteStore, PitchWindow) {
    struct Case {
        uint8_t low, high;
        // Both ends are inclusive. A lone pitch 60 gets 5 below and 6 above, 12 in all. Near 0 or
        // 127 the window slides inward instead of shrinking, so 125 to 127 becomes 116 to 127.
        // Reversed bounds are put in order, and 50 to 70, already 21 pitches, is not widened.
        StudioPitchWindow want;
    } cases[] = {{60, 60, {55, 66}},
                 {0, 2, {0, 11}},
                 {125, 127, {116, 127}},
                 {70, 50, {50, 70}},
                 {0, 127, {0, 127}}};
    // The cast makes a failure print the pitch as a number; a uint8_t would be streamed as a
    // character.
    for (const auto& c : cases)
        EXPECT_EQ(StudioMidiClipGeometry::pitchWindow(c.low, c.high, 12), c.want) << int(c.low);
}

TEST(NoteStore, ThePreviewNoteEngineFillsAThumbnail) {
    velkor::engine_client::AsyncNoteEngine engine(
        velkor::engine_client::StudioMockNoteEngine::demoSession());
    const Uuid demo = velkor::engine_client::StudioMockNoteEngine::demoClipID();
    StudioMidiNoteStore store;
    store.request(demo, 1, &engine, 1.0);
    // The result of the wait is dropped: on a timeout the assertion below fails and prints the
    // epoch and the content's index.
    QTest::qWaitFor([&] { return store.epoch() > 0; }, 60000);
    const auto content = store.content(demo);
    ASSERT_TRUE(std::holds_alternative<StudioClipNotes>(content))
        << "epoch " << store.epoch() << " index " << content.index();
    const auto& notes = std::get<StudioClipNotes>(content);
    EXPECT_FALSE(notes.notes.empty());
    EXPECT_LE(notes.lowPitch, notes.highPitch);
    EXPECT_FALSE(store.isInFlight(demo));
    // Nothing newer: a second fetch keeps the notes.
    store.request(demo, notes.revision + 1, &engine, 5.0);
    QTest::qWaitFor([&] { return store.epoch() > 1; }, 60000);
    EXPECT_EQ(store.epoch(), 2u);
    EXPECT_TRUE(std::holds_alternative<StudioClipNotes>(store.content(demo)));
}

// A MIDI clip's bars are taken again from build to build while another
// clip's notes land (a zoom out brings clips into view, and their notes
// land, every few frames); its own notes changed are barred anew, and drawn
// as a frame built afresh draws them.
TEST(NoteStore, AClipsBarsStayWhileOtherNotesLandAndGoWithItsOwn) {
    TableNoteEngine notes;
    const Uuid a = note_clip(1), b = note_clip(2);
    notes.sessions[a] = session_with(1, {{"a", 0, 480, 60, 100}, {"b", 960, 480, 64, 20}});
    notes.sessions[b] = session_with(1, {{"c", 0, 960, 55, 70}});
    auto engine = std::make_shared<velkor::studio::timeline_testing::TileEngine>();
    StudioViewModel vm(engine);
    velkor::engine_client::StudioProjectSnapshot s;
    s.revision = 1;
    s.lengthBars = 200;
    velkor::engine_client::StudioTrackSnapshot track;
    track.id.bytes[15] = 9;
    track.height = 60;
    // At 0.02 px per tick the starts scale to 19.2 px and 4000 px, against a view 400 px wide. At
    // 0.0015 the second start scales to 300 px, which brings it into view.
    for (const auto& [id, start] : {std::pair{a, int64_t{960}}, std::pair{b, int64_t{200000}}}) {
        velkor::engine_client::StudioClipSnapshot clip;
        clip.id = id;
        clip.name = "Keys";
        clip.isMidi = true;
        clip.startTicks = start;
        clip.lengthTicks = 7000;
        track.clips.push_back(clip);
    }
    s.tracks.push_back(track);
    vm.setSnapshot(s);
    vm.setPxPerTick(0.02);  // the second clip lies past the view
    const QSizeF size(400, 200);
    double uptime = 1;
    TimelineBuildCache cache;
    auto build = [&](bool cached) {
        return buildTimelineFrame(vm, size, {uptime, 0, true, &notes, cached ? &cache : nullptr});
    };
    // Returns the address of the bars, so callers can tell reused bars from equal ones. Null means
    // the clip is not in the frame or has no bars yet.
    auto bars = [&](const TimelineFrame& f, const Uuid& clip) -> const TimelineNoteBars* {
        for (const auto& row : f.rows)
            for (const auto& c : row.clips)
                if (c.clip.id == clip) return c.notes.bars.get();
        return nullptr;
    };
    auto drawn = [&](const TimelineFrame& f) {
        QImage img(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        QPainter p(&img);
        drawTimeline(p, f);
        return img;
    };
    (void)build(false);
    // The build above requested the notes in view; they must land before the next build can make
    // bars from them.
    settle_notes();
    const TimelineFrame first = build(true);
    ASSERT_NE(bars(first, a), nullptr);
    ASSERT_EQ(bars(first, b), nullptr);

    // Zoomed out: the second clip comes into view and its notes land.
    vm.setPxPerTick(0.0015);
    (void)build(true);
    settle_notes();
    const uint64_t epoch = vm.midiNotes().epoch();
    const TimelineFrame wider = build(true);
    ASSERT_NE(bars(wider, b), nullptr);
    // Same address, not just equal bars: neither the new zoom nor the other clip's notes may cause
    // a rebuild.
    EXPECT_EQ(bars(wider, a), bars(first, a));
    EXPECT_TRUE(drawn(wider) == drawn(build(false)));

    // Its own notes edited: fetched again at the next revision.
    notes.sessions[a] = session_with(2, {{"a", 0, 480, 60, 100}, {"d", 2000, 900, 70, 127}});
    s.revision = 2;
    vm.setSnapshot(s);
    // Moves past the store's request spacing; at an unchanged uptime the new fetch could be held
    // back.
    uptime += 1;
    (void)build(true);
    settle_notes();
    ASSERT_GT(vm.midiNotes().epoch(), epoch);
    const TimelineFrame edited = build(true);
    const TimelineFrame fresh = build(false);
    ASSERT_NE(bars(edited, a), nullptr);
    ASSERT_NE(bars(fresh, a), nullptr);
    // The first frame is still alive and holds its bars, so a new set cannot land at the same
    // address and hide a rebuild.
    EXPECT_NE(bars(edited, a), bars(first, a));
    EXPECT_EQ(*bars(edited, a), *bars(fresh, a));
    // The zoom is the same in both frames, so the difference comes from the edited notes.
    EXPECT_NE(*bars(edited, a), *bars(wider, a));
    EXPECT_TRUE(drawn(edited) == drawn(fresh));
}

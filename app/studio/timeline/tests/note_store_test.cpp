#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "velkor/engine_client/mock_note_engine.hpp"
#include "velkor/engine_client_qt/studio_note_engine.hpp"
#include "velkor/studio/view_model/midi_note_store.hpp"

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
    store.request(gone, 5, &engine, 9.0);  // same revision: nothing
    EXPECT_EQ(engine.calls, 1);

    engine.sessions[kept] = session_with(2, {{"n", 0, 100, 70, 90}});
    store.request(kept, 2, &engine, 1.0);
    settle_notes();
    engine.sessions.erase(kept);
    store.request(kept, 6, &engine, 2.0);
    settle_notes();
    const auto content = store.content(kept);
    ASSERT_TRUE(std::holds_alternative<StudioClipNotes>(content));
    EXPECT_EQ(std::get<StudioClipNotes>(content).revision, 6u);
    EXPECT_EQ(std::get<StudioClipNotes>(content).notes.size(), 1u);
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
    const StudioClipNotes none({}, 0);
    EXPECT_EQ(none.lowPitch, 60);
    EXPECT_EQ(none.highPitch, 60);
}

TEST(NoteStore, TheClipAfterCapacityEvictsTheLeastRecentlyTouched) {
    TableNoteEngine engine;
    StudioMidiNoteStore store;
    for (int i = 0; i < 513; ++i)
        engine.sessions[note_clip(i)] = session_with(1, {{"n", 0, 1, 60, 1}});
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
        StudioPitchWindow want;
    } cases[] = {{60, 60, {55, 66}},
                 {0, 2, {0, 11}},
                 {125, 127, {116, 127}},
                 {70, 50, {50, 70}},
                 {0, 127, {0, 127}}};
    for (const auto& c : cases)
        EXPECT_EQ(StudioMidiClipGeometry::pitchWindow(c.low, c.high, 12), c.want) << int(c.low);
}

TEST(NoteStore, ThePreviewNoteEngineFillsAThumbnail) {
    velkor::engine_client::AsyncNoteEngine engine(
        velkor::engine_client::StudioMockNoteEngine::demoSession());
    const Uuid demo = velkor::engine_client::StudioMockNoteEngine::demoClipID();
    StudioMidiNoteStore store;
    store.request(demo, 1, &engine, 1.0);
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

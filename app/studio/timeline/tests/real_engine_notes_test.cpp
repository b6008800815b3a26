/*
 * Runs a note store against a real engine on a throwaway project, from adding an instrument track
 * to reading back its clip's notes. Engine calls return futures and the store answers later, so
 * each step waits in a running event loop before the next reads its result.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>

#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/studio/view_model/midi_note_store.hpp"

using namespace velkor::engine_client;
using velkor::studio::StudioClipNotes;
using velkor::studio::StudioMidiClipContent;
using velkor::studio::StudioMidiClipUnknown;
using velkor::studio::StudioMidiNoteStore;

namespace {
template <class T>
T real_wait(QFuture<T> f) {
    // Spins the event loop instead of blocking, so work posted to this thread can still run while
    // the future is pending.
    QTest::qWaitFor([&] { return f.isFinished(); }, 60000);
    return f.result();
}
}  // namespace

// The note store over the real engine's note seam: a MIDI clip with notes
// fills its thumbnail, an unknown clip is unavailable and not asked again
// at the same revision.
TEST(RealEngineNotes, AClipWithNotesFillsItsThumbnail) {
    setenv("JACK_NO_START_SERVER", "1", 1);
    QTemporaryDir dir;
    RealStudioEngineSeams seams;
    seams.log = [](const std::string&) {};
    auto made = RealStudioEngine::create(dir.filePath("Notes.vstudio").toStdString(), false, seams);
    ASSERT_TRUE(made) << made.error().description();
    AsyncStudioEngine engine(std::move(*made));
    ASSERT_TRUE(engine.hasNoteEngine());
    const auto inst = real_wait(engine.addInstrumentTrack("Keys", 4 * 3840));
    ASSERT_TRUE(inst.ok && inst.clipID);
    // Both notes lie inside the clip: the later one ends at 960 + 480 = 1440 of 15360 ticks.
    notecmd::Add add{*inst.clipID, {{"a", 0, 480, 62, 100}, {"b", 960, 480, 67, 20}}};
    ASSERT_TRUE(real_wait(engine.send(StudioNoteCommand{add})).ok);
    // Taken after the add has been answered, so the revision passed to the store already covers
    // the notes.
    const auto snap = real_wait(engine.snapshot(std::nullopt));
    ASSERT_TRUE(snap);

    StudioMidiNoteStore store;
    store.request(*inst.clipID, snap->revision, &engine, 1.0);
    QTest::qWaitFor([&] { return store.epoch() > 0; }, 60000);
    const auto content = store.content(*inst.clipID);
    ASSERT_TRUE(std::holds_alternative<StudioClipNotes>(content));
    const auto& notes = std::get<StudioClipNotes>(content);
    EXPECT_EQ(notes.notes.size(), 2u);
    EXPECT_EQ(notes.lowPitch, 62);
    EXPECT_EQ(notes.highPitch, 67);
    EXPECT_GE(notes.revision, snap->revision);

    Uuid unknown{};
    unknown.bytes[0] = 0xEE;
    store.request(unknown, snap->revision, &engine, 1.0);
    // The first answer took the epoch past 0, so this waits for a further one.
    QTest::qWaitFor([&] { return store.epoch() > 1; }, 60000);
    EXPECT_EQ(store.content(unknown), StudioMidiClipContent(StudioMidiClipUnknown{}));
    // Same revision, later time: the passing of time alone must not start another fetch.
    store.request(unknown, snap->revision, &engine, 5.0);
    EXPECT_FALSE(store.isInFlight(unknown));
}

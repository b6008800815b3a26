// Keeping and throwing away notes played live, on the real engine and on the
// factory's stand-in: the counts, the bar, the long tail for a clip moved
// after the last content, and the kept clip selected for the piano roll.

#include <QElapsedTimer>

#include "record_fixture.hpp"
#include "velkor/engine_client/stand_in_engine.hpp"

namespace velkor::studio::testing {
namespace {

class PlayedNotesTest : public RecordFixture {
  protected:
    // One-shot notes on the track's instrument, as the keyboard plays them.
    void play(const Uuid& track, std::vector<uint8_t> pitches) {
        // Each note is waited for before the next, so all of them have reached the engine when a
        // test goes on to keep or discard. An empty list plays nothing.
        for (uint8_t p : pitches) {
            // run hands over the engine core itself, because previewNote is called on the concrete
            // class. The static_cast is valid only while the fixture's engine is a
            // RealStudioEngine.
            auto f = engine->inner().run([track, p](engine_client::StudioEngineCore& core) {
                return static_cast<RealStudioEngine&>(core).previewNote(
                    track, p, 100, engine_client::StudioNoteAuditionGate::oneShot);
            });
            f.waitForFinished();
        }
    }
};

TEST_F(PlayedNotesTest, AKeptPerformanceIsTheSelectedClipWhateverCameFirst) {
    struct Case {
        const char* what;
        int notes;
        int64_t playedAt;
        std::string text;
        double seconds;
        int64_t keptAt;
    };
    // In the first case 7680 / 3840 = 2 full bars lie before the playhead, so the notes go to bar
    // 3, where they were played. In the second 76800 is the start of bar 21, far beyond the only
    // clip, which ends at 3840; the notes go there instead, at the start of bar 2, and the longer
    // text stays up for 5 seconds rather than 3.
    const Case cases[] = {
        {"one note near the music", 1, 7680, "Kept 1 note at bar 3. Ctrl+Z takes it back.", 3, 7680},
        {"three notes far past it", 3, 76800,
         "Kept 3 notes at bar 2. The transport had run a long way past your music, so this went "
         "after the last thing in the project instead. Ctrl+Z takes it back.",
         5, 3840},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new engine for each case: a clip kept in the first would otherwise count as music in
        // the second and move the place where its notes land.
        makeEngine(false);
        // An older MIDI clip on a track before the instrument's.
        const auto [oldTrack, oldClip] = midiTrack("Old", 0, 3840);
        const Uuid keys = instrumentTrack("Keys", false);
        adopt();
        StudioSelection older;
        older.clipIDs = {oldClip};
        // Selecting the older clip first shows that keeping replaces the selection and does not
        // add to it.
        vm->setSelection(older);
        // The seek goes straight to the engine and sets the position that the notes are played at.
        ASSERT_TRUE(direct(cmd::TransportSeek{c.playedAt}).ok);
        // Round brackets make c.notes copies of pitch 60. The toast therefore counts notes played,
        // not different pitches.
        play(keys, std::vector<uint8_t>(static_cast<size_t>(c.notes), 60));
        waitFor(vm->keepPerformance());
        EXPECT_EQ(toastText(), c.text);
        EXPECT_EQ(toastStyle(), foundation::ToastStyle::Success);
        EXPECT_EQ(toastSeconds(), c.seconds);
        // Only the instrument's track is searched. It had no clip before, so a MIDI clip found
        // there is the kept one, while the clip on the first track cannot be mistaken for it.
        std::optional<Uuid> keptClip;
        for (const auto& t : vm->snapshot()->tracks)
            if (t.id == keys)
                for (const auto& cl : t.clips)
                    if (cl.isMidi) keptClip = cl.id;
        ASSERT_TRUE(keptClip);
        EXPECT_EQ(vm->selection().clipIDs, std::set<Uuid>{*keptClip});
        // The same id has to appear in both places, the selection and the marker for a newly
        // created clip.
        EXPECT_EQ(vm->newlyCreatedMidiClipID(), keptClip);
        for (const auto& t : vm->snapshot()->tracks)
            for (const auto& cl : t.clips)
                if (cl.id == *keptClip) EXPECT_EQ(cl.startTicks, c.keptAt);
    }
}

TEST_F(PlayedNotesTest, DiscardingSaysHowManyAndNothingPlayedIsAWarning) {
    const Uuid keys = instrumentTrack("Keys", false);
    adopt();
    struct Case {
        const char* what;
        int notes;
        bool keep;
        std::string text;
        foundation::ToastStyle style;
        double seconds;
    };
    // The cases share one engine, so their order matters. The first two need an engine that has
    // played nothing, and the last reports 1 note, not 3, only because the discard before it
    // emptied what was held.
    const Case cases[] = {
        {"keep of nothing", 0, true, "Nothing has been played yet.",
         foundation::ToastStyle::Warning, 3},
        {"discard of nothing", 0, false, "Nothing has been played yet.",
         foundation::ToastStyle::Warning, 3},
        {"discard of two", 2, false,
         "Threw away 2 notes. Nothing in your project changed, so there is nothing to undo — "
         "just play again.",
         foundation::ToastStyle::Success, 5},
        {"discard of one", 1, false,
         "Threw away 1 note. Nothing in your project changed, so there is nothing to undo — "
         "just play again.",
         foundation::ToastStyle::Success, 5},
    };
    for (const auto& c : cases) {
        // With 0 notes this does nothing, which sets up the two warnings.
        play(keys, std::vector<uint8_t>(static_cast<size_t>(c.notes), 64));
        SCOPED_TRACE(c.what);
        waitFor(c.keep ? vm->keepPerformance() : vm->discardPerformance());
        EXPECT_EQ(toastText(), c.text) << c.what;
        EXPECT_EQ(toastStyle(), c.style) << c.what;
        EXPECT_EQ(toastSeconds(), c.seconds) << c.what;
    }
    // Nothing was kept: the project holds no clip.
    for (const auto& t : current().tracks)
        EXPECT_TRUE(t.clips.empty()) << t.name;
}

TEST_F(PlayedNotesTest, TheStandInEngineHasNothingToKeepOrThrowAway) {
    // A second view model on its own engine, sharing the fixture's scheduler and saver. No notes
    // are played here: play() casts to the real engine and may not be used with this one.
    auto standIn = std::make_shared<engine_client::AsyncStudioEngine>(
        std::make_unique<engine_client::StudioStandInEngine>());
    StudioViewModelSeams vs;
    vs.scheduler = &scheduler;
    vs.saver = &saver;
    StudioViewModel onStandIn(standIn, vs);
    struct Case {
        bool keep;
        std::string text;
    };
    for (const auto& c :
         {Case{true, "This build is running on the mock engine, so there is nothing to keep."},
          Case{false,
               "This build is running on the mock engine, so there is nothing to throw away."}}) {
        auto f = c.keep ? onStandIn.keepPerformance() : onStandIn.discardPerformance();
        QElapsedTimer bound;
        bound.start();
        // The answer needs the event loop, so events are pumped for at most 30 s; running out of
        // time fails the assertion below instead of hanging.
        while (!f.isFinished() && bound.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(f.isFinished());
        EXPECT_EQ(toastText(), c.text);
        EXPECT_EQ(toastStyle(), foundation::ToastStyle::Warning);
        EXPECT_EQ(toastSeconds(), 3);
    }
}

}  // namespace
}  // namespace velkor::studio::testing

// A sound dropped from the sounds panel: the tick the real engine adapter is
// handed for each grid, the toasts, and the state placing leaves alone.
#include "studio_fixture.hpp"

#include <cstdlib>
#include <fstream>


namespace velkor::studio {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Reads the process-wide toast manager, the one the view model reports to. With no toast showing
// the answer is an empty string.
std::string toast() {
    const auto& t = foundation::ToastManager::shared().currentToast();
    return t ? t->message.toStdString() : std::string();
}

class PlaceSoundTest : public StudioFixture {
  protected:
    // Needs the sox program: it writes 0.2 s of a 60 Hz sine as 48 kHz mono, 16 bits. The path is
    // in single quotes because the names contain spaces.
    std::string kick(const std::string& name = "Kick 01.wav") {
        const fs::path p = dir.path() / name;
        const std::string sox =
            "sox -n -r 48000 -c 1 -b 16 '" + p.string() + "' synth 0.2 sine 60 vol 0.4 2>/dev/null";
        EXPECT_EQ(std::system(sox.c_str()), 0) << sox;
        return p.string();
    }
    // The startTicks of the last import that crossed into the engine.
    std::optional<int64_t> sentTicks() {
        // Later imports overwrite earlier ones, and nullopt means that no import was sent at all.
        std::optional<int64_t> out;
        for (const auto& c : crossed())
            if (c.name == "import.audio") out = c.params["startTicks"].get<int64_t>();
        return out;
    }
    // Changes the metre and anchor only in the view model's own copy of the snapshot; no command
    // tells the engine. A snapshot must have been adopted first, since it is dereferenced
    // unchecked.
    void placeWith(engine_client::StudioTimeSignature ts, int64_t anchor, StudioSnapMode mode,
                   const std::string& path, const Uuid& track, int64_t ticks) {
        auto s = *vm->snapshot();
        s.timeSignature = ts;
        s.phaseAnchorTicks = anchor;
        vm->setSnapshot(s);
        vm->setSnapMode(mode);
        vm->placeSound(path, track, ticks);
        settle();
        QCoreApplication::processEvents();
    }
};

TEST_F(PlaceSoundTest, TheAdapterIsHandedTheSnappedTick) {
    auto [track, clip] = midiTrack("Keys", 0, 3840);
    startPolling();
    poll();
    ASSERT_TRUE(vm->snapshot());
    const std::string path = kick();
    // Ties go to the earlier line: 5760 is halfway between 3840 and 7680 and lands on 3840, one
    // tick more on 7680. The beat follows the metre's unit, 480 ticks in 6/8, and a division is a
    // quarter of that, so 181 goes to 240. Snapping comes before the clamp at zero: -5000 goes to
    // -3840 and then to 0.
    const struct {
        engine_client::StudioTimeSignature ts;
        int64_t anchor;
        StudioSnapMode mode;
        int64_t drop, expected;
    } cases[] = {
        {{4, 4}, 0, StudioSnapMode::bar, 5000, 3840},
        {{4, 4}, 0, StudioSnapMode::bar, 5760, 3840},
        {{4, 4}, 0, StudioSnapMode::bar, 5761, 7680},
        {{4, 4}, 100, StudioSnapMode::bar, 50, 100},
        {{4, 4}, 0, StudioSnapMode::off, 12345, 12345},
        {{4, 4}, 0, StudioSnapMode::off, -40, 0},
        {{4, 4}, 0, StudioSnapMode::bar, -5000, 0},
        {{6, 8}, 0, StudioSnapMode::beat, 700, 480},
        {{6, 8}, 0, StudioSnapMode::division, 181, 240},
        {{6, 8}, 0, StudioSnapMode::bar, 1500, 2880},
        {{7, 4}, 0, StudioSnapMode::bar, 3361, 6720},
        {{4, 4}, 0, StudioSnapMode::beat, 1439, 960},
        {{4, 4}, 0, StudioSnapMode::division, 121, 240},
        // A beat under 4 ticks snaps the division to single ticks.
        {{4, 1024}, 0, StudioSnapMode::division, 17, 17},
        // No beat unit: nothing snaps.
        {{4, 0}, 0, StudioSnapMode::bar, 999, 999},
    };
    for (const auto& c : cases) {
        // Without this, a drop that sent nothing would be judged by the import of the case before
        // it.
        clear_crossed();
        placeWith(c.ts, c.anchor, c.mode, path, track, c.drop);
        EXPECT_EQ(sentTicks(), c.expected) << c.ts.beatsPerBar << "/" << c.ts.beatUnit << " anchor "
                                           << c.anchor << " drop " << c.drop;
    }
}

TEST_F(PlaceSoundTest, TheGridStepsInTicks) {
    using M = StudioSnapMode;
    EXPECT_EQ(sound_drop_ticks(1000, {6, 8}, M::beat, 0), 960);
    // A 6/8 division is 480 / 4 = 120 ticks and 1000 / 120 is about 8.3, so the answer is 8 * 120
    // = 960, here the same as for the beat.
    EXPECT_EQ(sound_drop_ticks(1000, {6, 8}, M::division, 0), 960);
    EXPECT_EQ(sound_drop_ticks(61, {6, 8}, M::division, 0), 120);
    EXPECT_EQ(sound_drop_ticks(6000, {7, 4}, M::bar, 0), 6720);
    // The lines around -7000 are -8000 and -4160. The nearer one is -8000, which is then raised to
    // 0.
    EXPECT_EQ(sound_drop_ticks(-7000, {4, 4}, M::bar, -8000), 0);
    // One bar before the anchor is 3740 - 3840 = -100, so the drop is already on a line, yet it
    // still may not start before 0.
    EXPECT_EQ(sound_drop_ticks(-100, {4, 4}, M::bar, 3740), 0);
    // The beat is 3840 / 2048, cut to 1 tick, so each tick is a line and 3 stays where it is.
    EXPECT_EQ(sound_drop_ticks(3, {4, 2048}, M::beat, 0), 3);
}

TEST_F(PlaceSoundTest, PlacingLeavesSelectionPlayheadAndImportStatusAlone) {
    auto [track, clip] = midiTrack("Keys", 0, 3840);
    startPolling();
    poll();
    ASSERT_TRUE(vm->snapshot());
    StudioSelection sel;
    sel.clipIDs = {clip};
    vm->setSelection(sel);
    // A playhead away from 0 and a non-empty selection are set up first, so that a reset to the
    // defaults would show.
    vm->seek(960);
    settle();
    poll();
    const auto selection = vm->selection();
    const auto head = vm->playheadTicks(scheduler.uptime());
    const auto status = vm->importStatus();
    const size_t clips = vm->snapshot()->tracks[0].clips.size();
    vm->setSnapMode(StudioSnapMode::bar);
    vm->placeSound(kick(), track, 5000);
    settle();
    poll();
    EXPECT_EQ(vm->selection(), selection);
    EXPECT_EQ(vm->playheadTicks(scheduler.uptime()), head);
    EXPECT_EQ(vm->importStatus(), status);
    // The toast names the file without its folder and its .wav ending.
    EXPECT_EQ(toast(), "Added Kick 01. Undo takes it straight back off.");
    ASSERT_EQ(vm->snapshot()->tracks[0].clips.size(), clips + 1);
    // The drop at 5000 snaps to 3840, exactly where the MIDI clip ends, so the two clips do not
    // overlap.
    EXPECT_EQ(vm->snapshot()->tracks[0].clips.back().startTicks, 3840);
}

TEST_F(PlaceSoundTest, RefusalsAreToldAndSendNothing) {
    clear_crossed();
    // Nothing has been adopted yet, so the missing project is reported before the track id
    // matters. The second half has a project, and there the unknown track is the reason.
    vm->placeSound(kick(), Uuid{}, 0);
    settle();
    EXPECT_EQ(toast(), "Create or open a project before adding a sound.");
    EXPECT_FALSE(sentTicks());

    midiTrack("Keys", 0, 3840);
    startPolling();
    poll();
    ASSERT_TRUE(vm->snapshot());
    const auto before = current();
    Uuid unknown;
    // An id that is not all zeros but names no track, so the refusal must come from looking it up
    // in the project.
    unknown.bytes.fill(0x5A);
    vm->placeSound(kick(), unknown, 0);
    settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(toast(), "No target track is selected.");
    // The log was cleared only at the top, so this covers both attempts.
    EXPECT_FALSE(sentTicks());
    poll();
    EXPECT_EQ(current().tracks[0].clips.size(), before.tracks[0].clips.size());
}

TEST_F(PlaceSoundTest, ANameWithoutAnExtensionIsToldWhole) {
    auto [track, clip] = midiTrack("Keys", 0, 3840);
    startPolling();
    poll();
    ASSERT_TRUE(vm->snapshot());
    // sox picks the output format from the file's ending, so the sound is made as a .wav and loses
    // the ending by renaming.
    const fs::path wav = kick("Kick 02.wav");
    const fs::path bare = dir.path() / "Kick 02";
    fs::rename(wav, bare);
    vm->setSnapMode(StudioSnapMode::bar);
    vm->placeSound(bare.string(), track, 5000);  // past the track's clip
    settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(toast(), "Added Kick 02. Undo takes it straight back off.");
}

TEST_F(PlaceSoundTest, AFileTheEngineCannotReadIsRefusedWithItsMessage) {
    auto [track, clip] = midiTrack("Keys", 0, 3840);
    startPolling();
    poll();
    const fs::path bogus = dir.path() / "Snare";
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // file is placed.
    std::ofstream(bogus) << "not audio";
    vm->setSnapMode(StudioSnapMode::bar);
    vm->placeSound(bogus.string(), track, 5000);  // past the track's clip: only the file is wrong
    settle();
    QCoreApplication::processEvents();
    // The message is taken once and checked three ways. The last check, rfind from position 0, is
    // a prefix test: what follows the path is left open because its wording is not fixed here.
    const std::string said = toast();
    EXPECT_FALSE(said.empty());
    EXPECT_EQ(said.find("Added"), std::string::npos) << said;
    // The engine's own sentence, naming the file it could not read.
    EXPECT_EQ(said.rfind("decode error: probe " + bogus.string() + ": ", 0), 0u) << said;
    poll();
    // Only the MIDI clip is left, so the failed import put nothing on the track.
    EXPECT_EQ(current().tracks[0].clips.size(), 1u);
}

}  // namespace
}  // namespace velkor::studio

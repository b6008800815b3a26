// The commands on the real engine: each committed through the flow, checked
// in the next snapshot, the note state or the routing state.

#include <QElapsedTimer>
#include <QRegularExpression>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "studio_fixture.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/studio/piano_roll/piano_roll_controller.hpp"
#include "velkor/studio/routing/routing_controller.hpp"
#include "velkor/studio/view_model/musical_time.hpp"
#include "velkor/studio/palette/commands/palette_commands.hpp"

namespace velkor::studio {
namespace {

using studio::testing::StudioFixture;
using K = StudioPaletteStep::Kind;
namespace cmd = engine_client::cmd;
using engine_client::StudioFxKind;
using engine_client::Uuid;

// Drives palette commands the way the palette does, through the flow's steps, and then reads the
// outcome back from the view model, the piano roll or the routing controller. The two controllers
// start out null, which stands for a closed panel, and a test opens the ones it needs.
class PaletteCommands : public StudioFixture {
  protected:
    // Both controllers were built on the fixture's engine, so they are released before the base
    // class takes its own parts down.
    void TearDown() override {
        routing.reset();
        roll.reset();
        StudioFixture::TearDown();
    }
    // Holds raw pointers to whatever is open at this moment. Build it again after opening or
    // resetting a controller, because an earlier context does not follow the change.
    StudioPaletteContext context() { return {vm.get(), roll.get(), routing.get()}; }
    const StudioPaletteCommand& command(const char* name) {
        const auto* c = StudioPaletteCommands::find(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return *c;
    }
    // Picks the command, gives `typed` when it asks and confirms when it
    // asks; runs it on commit. Returns the last step.
    StudioPaletteStep run(const char* name, const QString& typed = {}) {
        // The first step is a pick from the list. A command that is blocked or commits at once
        // ends there, and `typed` is then not used.
        const auto& c = command(name);
        auto s = StudioPaletteFlow::step(c, StudioPaletteStage::browsing(), {}, context());
        if (s.kind == K::askForArgument)
            s = StudioPaletteFlow::step(c, StudioPaletteStage::argument(c.name), typed, context());
        else if (s.kind == K::askForConfirmation)
            s = StudioPaletteFlow::step(c, StudioPaletteStage::confirming(c.name), {}, context());
        // Only a commit reaches the engine. A blocked or rejected step is returned as it is, so
        // the caller can check its text.
        if (s.kind == K::commit) c.perform(context(), s.value);
        // Settling comes before polling so that the snapshot the caller reads next already
        // contains the command's effect.
        settle();
        poll();
        return s;
    }
    // Until this is called the context carries a null routing pointer, and fx.add answers "Open
    // the Effects panel first."
    void openRouting() {
        routing = std::make_unique<studio::StudioRoutingController>(engine);
        reloadRouting();
    }
    // The routing controller keeps its own state, which run() does not refresh. The first settle
    // lets the last command land before the reload, the second lets the reload finish before the
    // state is read.
    void reloadRouting() {
        settle();
        routing->reload();
        settle();
    }
    // Seeks the engine's play head and lets the view model adopt it.
    void playheadAt(int64_t tick) {
        vm->seek(tick);
        settle();
        poll();
        // A failed ASSERT leaves only this helper, not the test that called it. The comparison is
        // exact, so the transport has to stand still here.
        ASSERT_EQ(vm->playheadTicks(vm->uptimeNow()), tick);
    }
    // The reference points into the snapshot the view model holds now, so fetch it again after
    // each run() instead of keeping it. An unknown id records a failure and falls back to the
    // first track, which needs a project with at least one track.
    const engine_client::StudioTrackSnapshot& track(const Uuid& id) {
        for (const auto& t : vm->snapshot()->tracks)
            if (t.id == id) return t;
        ADD_FAILURE() << "no such track";
        return vm->snapshot()->tracks.front();
    }
    // Searches the clips of every track, because callers know only the clip's id. The rule for
    // track() holds here too: the reference belongs to the current snapshot.
    const engine_client::StudioClipSnapshot& clip(const Uuid& id) {
        for (const auto& t : vm->snapshot()->tracks)
            for (const auto& c : t.clips)
                if (c.id == id) return c;
        ADD_FAILURE() << "no such clip";
        return vm->snapshot()->tracks.front().clips.front();
    }

    // The piano roll on the clip with these notes, open and settled.
    void openRoll(const Uuid& clipID, const std::vector<engine_client::StudioNote>& notes) {
        // The notes go straight to the inner engine, past the palette and the roll, so the roll
        // finds them when it opens.
        auto added = engine->inner().send(engine_client::notecmd::Add{clipID, notes});
        added.waitForFinished();
        // A future can finish without a result; resultCount() is tested first so that result() is
        // not read from an empty one.
        ASSERT_TRUE(added.resultCount() && added.result().ok);
        // The aliasing constructor of shared_ptr: the roll is given a pointer to the inner engine
        // but shares ownership of the outer one, which keeps both alive while the roll exists.
        roll = std::make_unique<studio::StudioPianoRollController>(
            std::shared_ptr<engine_client::StudioNoteEngineProtocol>(engine, &engine->inner()));
        // Opening is asynchronous: the session arrives later through the event loop, hence the
        // wait before hasSession() is checked.
        roll->open(clipID);
        rollIdle();
        ASSERT_TRUE(roll->hasSession());
    }
    // Bounded: the roll's edit road drained and its session read.
    void rollIdle() {
        QElapsedTimer bound;
        bound.start();
        // Events have to be processed while waiting, since the roll's answers arrive on this
        // thread; a plain sleep would hold them back. The loop gives up after 20 seconds.
        while ((!roll->hasSession() || roll->busy()) && bound.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_FALSE(roll->busy()) << "the piano roll did not finish in time";
    }
    // The clip's notes as the engine holds them, by id.
    std::map<std::string, engine_client::StudioNote> notesOf(const Uuid& clipID) {
        // Asks the engine itself rather than the roll, so a test sees what was stored and not what
        // the roll shows. A missing session gives an empty map.
        auto f = engine->inner().noteSession(clipID, std::nullopt);
        f.waitForFinished();
        std::map<std::string, engine_client::StudioNote> out;
        if (f.resultCount() && f.result())
            for (const auto& n : f.result()->clip.notes)
                out[n.id] = n;
        return out;
    }

    std::unique_ptr<studio::StudioPianoRollController> roll;
    std::unique_ptr<studio::StudioRoutingController> routing;
};

TEST_F(PaletteCommands, ProjectSettings) {
    startPolling();
    // 500 is above the range and is clamped to 300, not refused.
    EXPECT_EQ(run("project.setTempo", "500").kind, K::commit);
    EXPECT_DOUBLE_EQ(vm->snapshot()->tempoBPM, 300);
    run("project.setTempo", "96");
    EXPECT_DOUBLE_EQ(vm->snapshot()->tempoBPM, 96);
    run("project.setTimeSig", "6 / 8");
    EXPECT_EQ(vm->snapshot()->timeSignature.beatsPerBar, 6);
    EXPECT_EQ(vm->snapshot()->timeSignature.beatUnit, 8);
    // Accepted by the flow, read by nothing: no change, no message.
    const auto revision = vm->snapshot()->revision;
    // The flow commits this text as typed; the signature is parsed only when the command is
    // performed. A beat unit of 3 does not parse, so nothing is sent and the revision stays the
    // same.
    EXPECT_EQ(run("project.setTimeSig", "13/3").kind, K::commit);
    EXPECT_EQ(vm->snapshot()->timeSignature.beatUnit, 8);
    EXPECT_EQ(vm->snapshot()->revision, revision);
    run("project.setKey", "D minor");
    EXPECT_EQ(vm->snapshot()->key, "D minor");
}

TEST_F(PaletteCommands, SeekCountsBarsFromOne) {
    // One 4/4 bar is 3840 ticks, 960 for each beat, so this clip makes the project eight bars long
    // and leaves room for every seek below.
    midiTrack("Long", 0, 3840 * 8);  // the play head stops at the project's end
    startPolling();
    const auto grid = vm->barGrid();
    // Typed bars count from 1 and indices from 0, so "3" goes to index 2. "0" lies below the first
    // bar and is clamped to it, giving the same index as "1".
    for (const auto& [bar, index] : {std::pair{"0", 0}, {"1", 0}, {"2", 1}, {"3", 2}}) {
        run("transport.seek", QString::fromLatin1(bar));
        EXPECT_EQ(vm->snapshot()->transport.positionTicks, studio::tick_for_bar_index(grid, index))
            << bar;
    }
    // The starting answer is the bar that holds the play head.
    EXPECT_EQ(StudioPaletteFlow::step(command("transport.seek"), StudioPaletteStage::browsing(), {},
                                      context())
                  .startingAnswer,
              "3");
}

TEST_F(PaletteCommands, AddedTrackComesLastWithAMintedId) {
    midiTrack("First", 0, 3840);
    startPolling();
    // Forgets the commands sent so far, so the track.add found below is the one this test runs.
    studio::testing::clear_crossed();
    EXPECT_EQ(run("track.add", "Track").kind, K::commit);
    ASSERT_EQ(vm->snapshot()->tracks.size(), 2u);
    EXPECT_EQ(vm->snapshot()->tracks.back().name, "Track");
    std::string minted;
    for (const auto& c : studio::testing::crossed())
        if (c.name == "track.add") minted = c.params.value("trackId", "");
    // The palette supplies the id itself: "trk_" and then exactly twelve uppercase hexadecimal
    // digits.
    EXPECT_TRUE(
        QRegularExpression("^trk_[0-9A-F]{12}$").match(QString::fromStdString(minted)).hasMatch())
        << minted;
}

TEST_F(PaletteCommands, TrackToggleInputAndInstrument) {
    const auto [t, c] = midiTrack("One", 0, 3840);
    ASSERT_TRUE(direct(cmd::TrackSetInputChannel{t, 3}).ok);
    startPolling();
    // Track commands act on a target track; selecting a clip makes its track the target.
    vm->setSelection({{c}, std::nullopt});
    EXPECT_EQ(StudioPaletteFlow::step(command("track.setInputChannel"),
                                      StudioPaletteStage::browsing(), {}, context())
                  .startingAnswer,
              "4");
    // Channels are stored from 0 and shown from 1: the stored 3 was offered as "4", and a typed
    // "1" is stored as 0.
    run("track.setInputChannel", "1");
    EXPECT_EQ(track(t).inputChannel, 0);
    run("track.mute");
    EXPECT_TRUE(track(t).muted);
    run("track.mute");
    EXPECT_FALSE(track(t).muted);
    run("track.solo");
    EXPECT_TRUE(track(t).soloed);

    // Two instruments are put on the track directly, because device.add refuses as soon as one is
    // there.
    ASSERT_TRUE(direct(cmd::DeviceAdd{t, "inst_a", "synth"}).ok);
    ASSERT_TRUE(direct(cmd::DeviceAdd{t, "inst_b", "synth"}).ok);
    poll();
    EXPECT_EQ(run("device.add").text, "This track already has an instrument on it.");
    // Takes the first of the two instruments, so inst_b is the one left.
    EXPECT_EQ(run("device.remove").kind, K::commit);
    settle();
    poll();
    ASSERT_EQ(track(t).devices.size(), 1u);
    EXPECT_EQ(track(t).devices.front().id, "inst_b");
}

TEST_F(PaletteCommands, RecordingReasons) {
    startPolling();
    EXPECT_EQ(run("record.rotate").text, "Nothing is recording right now.");
    EXPECT_EQ(run("record.start").text, "Arm a track first — the round red button on its header.");
    EXPECT_EQ(run("record.inputListen").kind, K::commit);
    // Only the view model's copy of the snapshot says that a recording runs; the engine captures
    // nothing. The checks below therefore call step() and not run(), which would perform a commit
    // and poll the real state back in.
    auto snap = *vm->snapshot();
    snap.transport.recording = true;
    vm->setSnapshot(snap);
    EXPECT_EQ(StudioPaletteFlow::step(command("record.start"), {}, {}, context()).text,
              "Already recording.");
    EXPECT_EQ(StudioPaletteFlow::step(command("record.inputListen"), {}, {}, context()).text,
              "Stop recording first.");
    // Throwing a take away asks for a second Return, and is offered only while the snapshot says
    // recording.
    EXPECT_EQ(StudioPaletteFlow::step(command("record.cancel"), {}, {}, context()).kind,
              K::askForConfirmation);
}

TEST_F(PaletteCommands, MoveTakesTheEarlierOfTwoClips) {
    const auto [t1, late] = midiTrack("One", 7680, 3840);
    const auto [t2, early] = midiTrack("Two", 3840, 3840);
    startPolling();
    playheadAt(960);
    // The earlier clip is on the second track and is also listed second, so neither track order
    // nor selection order can explain the result.
    vm->setSelection({{late, early}, std::nullopt});
    run("clip.move");
    // The clip moves from 3840 to the play head at 960; the other selected clip keeps its place at
    // 7680.
    EXPECT_EQ(clip(early).startTicks, 960);
    EXPECT_EQ(clip(late).startTicks, 7680);
    // Now the target starts at the play head.
    EXPECT_EQ(run("clip.move").text, "The clip already starts at the play head.");
    (void)t1;
    (void)t2;
}

TEST_F(PaletteCommands, TrimIsBlockedAtTheClipsEdgesAndCutsInside) {
    const auto [t, c] = midiTrack("One", 3840, 3840);
    startPolling();
    vm->setSelection({{c}, std::nullopt});
    // The same reason is given at both edges: the clip covers 3840 to 7680, and a new end has to
    // lie strictly between them.
    const QString inside =
        "Put the play head inside the clip first — that is where the new end goes.";
    playheadAt(3840);
    EXPECT_EQ(run("clip.trim").text, inside);
    playheadAt(7680);
    EXPECT_EQ(run("clip.trim").text, inside);
    playheadAt(5760);
    EXPECT_EQ(run("clip.trim").kind, K::commit);
    EXPECT_EQ(clip(c).startTicks, 3840);
    // The start stays and the end moves to the play head: 5760 - 3840 = 1920.
    EXPECT_EQ(clip(c).lengthTicks, 1920);
    (void)t;
}

TEST_F(PaletteCommands, SplitNeedsThePlayheadInAClip) {
    const auto [t, c] = midiTrack("One", 3840, 3840);
    startPolling();
    vm->setSelection({{c}, std::nullopt});
    // Tick 0 lies before the clip, which starts at 3840, so having the clip selected is not enough
    // for a split.
    playheadAt(0);
    EXPECT_EQ(run("clip.split").text,
              "Put the play head inside a clip first — the cut happens where the line is.");
    playheadAt(5760);
    EXPECT_EQ(run("clip.split").kind, K::commit);
    settle();
    poll();
    // The cut at 5760 lies inside the clip, so the track now holds a piece on either side of it.
    EXPECT_EQ(track(t).clips.size(), 2u);
}

TEST_F(PaletteCommands, FadeInInBeatsKeepsTheFadeOut) {
    const auto [t, c] = audioTrack("Audio", 4.0);
    // The engine's command carries both fades at once, so setting one from the palette has to send
    // the other along. The 480 would be lost if it were sent as 0.
    ASSERT_TRUE(direct(cmd::ClipFadeSet{c, 0, 480}).ok);
    startPolling();
    vm->setSelection({{c}, std::nullopt});
    run("clip.fade.set", "1.5");
    // The answer is in beats: 1.5 beats of 960 ticks are 1440.
    EXPECT_EQ(clip(c).fadeInTicks, 1440);
    EXPECT_EQ(clip(c).fadeOutTicks, 480);
    (void)t;
}

TEST_F(PaletteCommands, MixingAndAutomation) {
    const auto [t, c] = midiTrack("One", 0, 3840);
    startPolling();
    vm->setSelection({{c}, std::nullopt});
    run("mix.gain", "-6 dB");
    EXPECT_NEAR(track(t).volumeDB, -6, 1e-9);
    // Pan is typed as a side with a percentage: L30 is 30 percent to the left, stored as -0.3.
    run("mix.pan", "L30");
    EXPECT_NEAR(track(t).pan, -0.3, 1e-9);
    run("mix.send", "65%");
    EXPECT_NEAR(track(t).sendA, 0.65, 1e-9);
    run("mix.master.gain", "40");
    // 40 is above the master's range and is clamped to 12 dB.
    EXPECT_NEAR(vm->snapshot()->master.volumeDB, 12, 1e-9);
    // Read before the toggle, so the check does not depend on the limiter's starting state.
    const bool limiter = vm->snapshot()->master.limiterEnabled;
    run("mix.limiter.set");
    EXPECT_EQ(vm->snapshot()->master.limiterEnabled, !limiter);
    playheadAt(1920);
    // The point takes its position from the play head and its value from the track's volume, which
    // was set to -6 dB above.
    run("autopoint.add");
    ASSERT_EQ(track(t).volumeAutomation.size(), 1u);
    EXPECT_EQ(track(t).volumeAutomation.front().positionTicks, 1920);
    EXPECT_NEAR(track(t).volumeAutomation.front().value, -6, 1e-9);
    run("autolane.clear");
    EXPECT_TRUE(track(t).volumeAutomation.empty());
}

TEST_F(PaletteCommands, QuantizeSetsTheStrengthAndTheGridOffBlocks) {
    startPolling();
    // The roll exists here but has no clip open, which still blocks the command; a null roll
    // pointer is not the only case.
    roll = std::make_unique<studio::StudioPianoRollController>(
        std::shared_ptr<engine_client::StudioNoteEngineProtocol>(engine, &engine->inner()));
    const auto& q = command("note.quantize");
    EXPECT_EQ(StudioPaletteFlow::step(q, {}, {}, context()).text,
              "Open the piano roll on a MIDI clip first.");
    // The strength is set before quantizing, whatever the roll then does.
    q.perform(context(), StudioPaletteValue::ofNumber(0.65));
    EXPECT_EQ(roll->quantizeStrengthPercent(), 65);
    q.perform(context(), StudioPaletteValue::ofNumber(0.655));
    // The strength is kept in whole percent, rounded: 0.655 is 65.5 percent and becomes 66.
    EXPECT_EQ(roll->quantizeStrengthPercent(), 66);
    // Offered again as the starting answer.
    EXPECT_EQ(StudioPaletteFormat::text(q.initialNumber(context()), StudioParamUnit::percent),
              "66%");
    // With no roll there is no strength to read, and the command falls back to its default of 80
    // percent.
    roll.reset();
    EXPECT_DOUBLE_EQ(q.initialNumber(context()), 0.8);
}

TEST_F(PaletteCommands, EffectsOnTheFocusedChain) {
    startPolling();
    EXPECT_EQ(run("fx.add", "reverb").text, "Open the Effects panel first.");
    openRouting();
    // The panel starts focused on the master, so the effects added below land in masterFx.
    ASSERT_TRUE(engine_client::StudioNodeRefs::isMaster(routing->focus()));
    EXPECT_EQ(run("route.node.remove").text,
              "Open a bus in the Effects panel first — the master and the tracks cannot be "
              "deleted.");
    EXPECT_EQ(run("fx.remove").text, "Click an effect in the Effects panel first.");
    run("fx.add", "Compressor");
    reloadRouting();
    ASSERT_EQ(routing->state().masterFx.size(), 1u);
    EXPECT_EQ(routing->state().masterFx[0].kind, StudioFxKind::compressor);
    // An unknown effect name commits but adds nothing, and it does so silently: one effect stays
    // and no toast appears.
    run("fx.add", "fuzz");
    reloadRouting();
    EXPECT_EQ(routing->state().masterFx.size(), 1u);
    EXPECT_FALSE(foundation::ToastManager::shared().hasToast());

    run("fx.add", "delay");
    reloadRouting();
    ASSERT_EQ(routing->state().masterFx.size(), 2u);
    // A copy of the id, because the state it comes from is replaced by the next reload.
    const std::string second = routing->state().masterFx[1].id;
    // The effect commands act on the selected effect. The selection goes by id, so it stays on the
    // same effect while its position changes below.
    routing->setSelectedFxID(second);
    EXPECT_EQ(run("fx.sidechain.clear").text, "This effect is not listening to anything.");
    // Positions count from 1: the effect at index 1 is offered as "2".
    EXPECT_EQ(StudioPaletteFlow::step(command("fx.move"), {}, {}, context()).startingAnswer, "2");
    run("fx.move", "1");
    reloadRouting();
    EXPECT_EQ(routing->state().masterFx[0].id, second);
    // Position 0 is position 1: no change from the front.
    run("fx.move", "0");
    reloadRouting();
    EXPECT_EQ(routing->state().masterFx[0].id, second);
    run("fx.move", "2");
    reloadRouting();
    EXPECT_EQ(routing->state().masterFx[1].id, second);
    // Removes the effect selected above, which is now the last in the chain; the other one stays.
    run("fx.remove");
    reloadRouting();
    EXPECT_EQ(routing->state().masterFx.size(), 1u);
}

TEST_F(PaletteCommands, BusesOfTheEffectsPanel) {
    startPolling();
    openRouting();
    run("route.node.add", "Verb");
    reloadRouting();
    ASSERT_EQ(routing->state().nodes.size(), 1u);
    // Copied, since the node list is read anew on each reload and is empty at the end.
    const auto id = routing->state().nodes[0].id;
    EXPECT_EQ(routing->state().nodes[0].name, "Verb");
    // Gain and removal act on the focused bus. Adding the bus is not enough, so the test moves the
    // focus there from the master.
    routing->setFocus(engine_client::StudioNodeRefs::bus(id));
    run("route.node.set", "-12");
    reloadRouting();
    EXPECT_NEAR(routing->state().nodes[0].gainDB, -12, 1e-9);
    run("route.node.remove");
    reloadRouting();
    EXPECT_TRUE(routing->state().nodes.empty());
}

TEST_F(PaletteCommands, AnEngineRefusalLeavesTheProjectAndShowsTheToast) {
    const auto [t, c] = midiTrack("One", 3840, 3840);
    startPolling();
    vm->setSelection({{c}, std::nullopt});
    // The play head is inside the clip, so the flow has no reason of its own to block the trim and
    // the engine gets to decide.
    playheadAt(5760);
    const auto before = *vm->snapshot();
    // The clip went away behind the view model's back: the engine refuses.
    auto stale = before;
    ASSERT_TRUE(direct(cmd::ClipRemove{c}).ok);
    // Puts the old snapshot back, so the flow still finds the clip and commits. Without it the
    // command could be stopped before reaching the engine.
    vm->setSnapshot(stale);
    EXPECT_EQ(run("clip.trim").kind, K::commit);
    const auto& toast = foundation::ToastManager::shared().currentToast();
    ASSERT_TRUE(toast);
    // Only the start of the message is fixed here; it tells the user that nothing in the project
    // was changed.
    EXPECT_TRUE(toast->message.startsWith(studio::kNothingAltered)) << toast->message.toStdString();
    (void)t;
}

TEST_F(PaletteCommands, TogglesFlipAndFlipBack) {
    const auto [t, c] = midiTrack("One", 0, 3840);
    startPolling();
    vm->setSelection({{c}, std::nullopt});
    // The state is a function and not a value because it has to be read again from the current
    // snapshot after each run.
    struct Toggle {
        const char* name;
        std::function<bool()> state;
    };
    // `t = t` gives a lambda its own copy of the track id instead of capturing the structured
    // binding itself.
    const std::vector<Toggle> toggles = {
        {"track.arm", [&, t = t] { return track(t).armed; }},
        {"transport.metronome", [&] { return vm->snapshot()->transport.metronomeEnabled; }},
        {"autolane.show",
         [&, t = t] { return vm->isAutoLaneShown(track(t), engine_client::StudioAutoTarget::volume); }},
    };
    // Each toggle is compared with its own earlier state, so the test does not assume which way it
    // starts.
    for (const auto& g : toggles) {
        const bool before = g.state();
        EXPECT_EQ(run(g.name).kind, K::commit) << g.name;
        EXPECT_NE(g.state(), before) << g.name;
        run(g.name);
        EXPECT_EQ(g.state(), before) << g.name << " again";
    }
    // The lane's visibility reached the engine both times.
    std::vector<bool> shown;
    // Looks through all commands sent during the test; the two runs of autolane.show leave one
    // true and one false, in that order.
    for (const auto& x : studio::testing::crossed())
        if (x.name == "autolane.show") shown.push_back(x.params.value("visible", false));
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
}

TEST_F(PaletteCommands, AnchorStopAndSave) {
    // Eight bars, 30720 ticks, so that the play head can stand at 1920 and 5760.
    midiTrack("Long", 0, 3840 * 8);
    saver.attach(engine);
    startPolling();
    playheadAt(1920);
    run("project.setPhaseAnchor");
    EXPECT_EQ(vm->snapshot()->phaseAnchorTicks, 1920);
    playheadAt(5760);
    vm->play();
    settle();
    poll();
    EXPECT_TRUE(vm->snapshot()->transport.isPlaying);
    run("transport.stop");
    EXPECT_FALSE(vm->snapshot()->transport.isPlaying);
    // Stopping returns the play head to the start, not to 5760 where playback began.
    EXPECT_EQ(vm->snapshot()->transport.positionTicks, 0);
    // An edit leaves a revision past the checkpoint; the save checkpoints it.
    run("project.setTempo", "100");
    ASSERT_TRUE(saver.hasUnsavedRevisions());
    studio::testing::clear_crossed();
    run("project.save");
    // The save sends exactly one command, so it makes no edit that would raise the revision again.
    EXPECT_EQ(studio::testing::crossed_names(), std::vector<std::string>{"project.save"});
    EXPECT_FALSE(saver.hasUnsavedRevisions());
    EXPECT_EQ(saver.checkpointedRevision(), vm->snapshot()->revision);
    EXPECT_EQ(saver.status().kind, studio::StudioProjectSaver::StatusKind::saved);
}

TEST_F(PaletteCommands, RemoveTakesTheTargetTrackAfterItsConfirmation) {
    const auto [keep, kc] = midiTrack("Keep", 0, 3840);
    const auto [gone, gc] = midiTrack("Gone", 0, 3840);
    startPolling();
    // The selected clip lies on the second track, so the command has to follow the selection and
    // not take the first track.
    vm->setSelection({{gc}, std::nullopt});
    EXPECT_EQ(StudioPaletteFlow::step(command("track.remove"), {}, {}, context()).kind,
              K::askForConfirmation);
    // Asking for confirmation has removed nothing: both tracks are still there.
    ASSERT_EQ(vm->snapshot()->tracks.size(), 2u);
    EXPECT_EQ(run("track.remove").kind, K::commit);
    settle();
    poll();
    ASSERT_EQ(vm->snapshot()->tracks.size(), 1u);
    EXPECT_EQ(vm->snapshot()->tracks[0].id, keep);
    (void)kc;
    (void)gone;
}

// Checked in the engine's next snapshot: the view model's idle poll hands
// out no snapshot for a change of the MIDI state alone.
TEST_F(PaletteCommands, MidiLearnAndReload) {
    startPolling();
    ASSERT_TRUE(current().midi);
    run("midi.learn.start");
    EXPECT_TRUE(current().midi->learn.active);
    run("midi.learn.stop");
    EXPECT_FALSE(current().midi->learn.active);
    // A map put beside the project after launch is listed once reloaded.
    const auto has_map = [&] {
        for (const auto& m : current().midi->maps)
            if (m.name == "Palette Pads" && m.source == "user") return true;
        return false;
    };
    std::filesystem::create_directories(dir.path() / "midi-maps");
    std::ofstream(dir.path() / "midi-maps" / "palette-pads.json")
        << R"({"version": 1, "name": "Palette Pads", "device": {}, "bindings": []})";
    // The file alone is not enough: the engine does not list the map until it is told to reload.
    EXPECT_FALSE(has_map());
    run("midi.reload");
    EXPECT_TRUE(has_map());
}

// The note commands on the open piano roll, each checked in the engine's
// notes of the clip. The roll's grid is a sixteenth (240 ticks).
TEST_F(PaletteCommands, NoteCommandsOnTheOpenRoll) {
    const auto [t, c] = midiTrack("Keys", 3840, 15360);
    startPolling();
    // Each note is given as id, start, length, pitch and velocity. Both starts lie off the
    // 240-tick grid so that quantizing has something to move.
    openRoll(c, {{"a", 130, 240, 60, 100}, {"b", 1000, 480, 64, 90}});
    EXPECT_EQ(StudioPaletteFlow::step(command("note.move"), {}, {}, context()).text,
              "Select some notes in the piano roll first.");
    roll->setSelection({"a", "b"});
    using Notes = std::map<std::string, engine_client::StudioNote>;
    struct Case {
        const char* name;
        const char* typed;
        std::function<void(const Notes&)> check;
    };
    // The cases run in this order on the same two notes, each starting from what the one before
    // left. Changing one case therefore changes the expected numbers of those after it.
    const std::vector<Case> cases = {
        {"note.quantize", "100%",
         [](const Notes& n) {
             EXPECT_EQ(n.at("a").startTicks, 240);  // 130 to the nearest sixteenth
             // 1000 is 40 ticks past 960 and 200 short of 1200, so it goes back to 960.
             EXPECT_EQ(n.at("b").startTicks, 960);
             EXPECT_EQ(n.at("b").lengthTicks, 480);
         }},
        {"note.move", "2",
         [](const Notes& n) {
             // The typed number counts grid steps: 2 steps of 240 are 480 ticks.
             EXPECT_EQ(n.at("a").startTicks, 240 + 480);
             EXPECT_EQ(n.at("b").startTicks, 960 + 480);
         }},
        {"note.move", "-1",
         [](const Notes& n) {
             // One step back from 720 and from 1440.
             EXPECT_EQ(n.at("a").startTicks, 480);
             EXPECT_EQ(n.at("b").startTicks, 1200);
         }},
        {"note.resize", "1",
         [](const Notes& n) {
             // The answer is added to each length and does not replace it: 240 + 240 and 480 +
             // 240.
             EXPECT_EQ(n.at("a").lengthTicks, 480);
             EXPECT_EQ(n.at("b").lengthTicks, 720);
         }},
        {"note.velocity.set", "-10",
         [](const Notes& n) {
             // Also a difference, so the two notes stay 10 apart: 100 becomes 90 and 90 becomes
             // 80.
             EXPECT_EQ(n.at("a").velocity, 90);
             EXPECT_EQ(n.at("b").velocity, 80);
         }},
        // The selection spans 480 to 1920: the copies follow it, a whole
        // number of grid steps later.
        {"note.duplicate", "",
         [](const Notes& n) {
             ASSERT_EQ(n.size(), 4u);
             // The copies get ids the test does not know, so the starts are compared instead; a
             // multiset would also show two notes on the same tick.
             std::multiset<int64_t> starts;
             for (const auto& [id, note] : n)
                 starts.insert(note.startTicks);
             // The second note ends at 1200 + 720 = 1920, so the span is 1440 ticks or six steps,
             // and the copies start at 480 + 1440 and 1200 + 1440.
             EXPECT_EQ(starts, (std::multiset<int64_t>{480, 1200, 1920, 2640}));
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " " + k.typed);
        EXPECT_EQ(run(k.name, QString::fromLatin1(k.typed)).kind, K::commit);
        // The roll sends its edits on its own road, which run() does not wait for; reading the
        // notes earlier could show the state before the edit.
        rollIdle();
        k.check(notesOf(c));
    }
    // The copies are selected; the delete asks first and takes only them.
    ASSERT_EQ(roll->selection().size(), 2u);
    EXPECT_EQ(StudioPaletteFlow::step(command("note.remove"), {}, {}, context()).kind,
              K::askForConfirmation);
    EXPECT_EQ(run("note.remove").kind, K::commit);
    rollIdle();
    const auto left = notesOf(c);
    ASSERT_EQ(left.size(), 2u);
    // The originals keep their ids, which shows that only the copies were deleted.
    EXPECT_TRUE(left.contains("a") && left.contains("b"));
    // The deleted notes took the selection with them, so the command is blocked again.
    EXPECT_EQ(StudioPaletteFlow::step(command("note.remove"), {}, {}, context()).text,
              "Select some notes in the piano roll first.");
    (void)t;
}

// Recording for real: a JACK server with its dummy driver (run_live.sh of
// the view model's tests names it), the capture on the armed track.
class LivePaletteRecording : public PaletteCommands {
  protected:
    // The skip comes before the base SetUp, so nothing is built without a server. GoogleTest still
    // calls TearDown afterwards, where resetting the null controllers does nothing.
    void SetUp() override {
        if (std::getenv("VELKOR_LIVE_JACK_SERVER") == nullptr)
            GTEST_SKIP() << "no JACK server for this run";
        PaletteCommands::SetUp();
    }
    // Polls until the capture holds `frames` more than `from` (bounded, real time).
    int64_t captureFrom(int64_t from, int64_t frames) {
        QElapsedTimer bound;
        bound.start();
        int64_t now = 0;
        while (bound.elapsed() < 30000) {
            poll();
            // The meter can be absent from a snapshot, and that counts as 0 frames.
            const auto& m = vm->snapshot()->inputMeter;
            now = m ? m->capturedFrames : 0;
            if (now >= from + frames) break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_GE(now, from + frames) << "the capture did not grow in time";
        // The total is returned so that the next call can measure on from there.
        return now;
    }
    // Polls until the transport says `recording` (bounded, real time).
    void recordingIs(bool recording) {
        QElapsedTimer bound;
        bound.start();
        // The transport changes some time after the command was accepted, so the snapshot is
        // polled for up to 30 seconds.
        while (vm->snapshot()->transport.recording != recording && bound.elapsed() < 30000)
            poll();
        ASSERT_EQ(vm->snapshot()->transport.recording, recording);
    }
    size_t clipsOn(const Uuid& t) { return track(t).clips.size(); }
};

TEST_F(LivePaletteRecording, StartRotateStopAndCancel) {
    // The MIDI clip lies far from where the takes land.
    const auto [t, c] = midiTrack("Voice", 3840 * 16, 3840);
    startPolling();
    // Without a count-in the capture starts at once and the transport does not wait out extra
    // bars.
    vm->setCountInBeats(0);
    vm->setSelection({{c}, std::nullopt});
    run("track.arm");
    ASSERT_TRUE(track(t).armed);

    EXPECT_EQ(run("record.start").kind, K::commit);
    recordingIs(true);
    EXPECT_EQ(vm->snapshot()->transport.recordingTrackID, t);
    EXPECT_EQ(run("record.start").text, "Already recording.");
    int64_t frames = captureFrom(0, 24000);
    EXPECT_EQ(run("record.rotate").kind, K::commit);
    // Rotating ends one take and goes on with the next, so the transport must still say recording.
    recordingIs(true);
    frames = captureFrom(frames, 12000);
    EXPECT_EQ(run("record.stop").kind, K::commit);
    recordingIs(false);
    EXPECT_FALSE(vm->snapshot()->transport.recordingTrackID);
    // The take lands as an audio clip on the armed track.
    QElapsedTimer bound;
    bound.start();
    // The clip may arrive after the transport has stopped, so it needs a wait of its own.
    while (clipsOn(t) < 2 && bound.elapsed() < 30000)
        poll();
    // The MIDI clip is one of these, which leaves at least one recorded take.
    ASSERT_GE(clipsOn(t), 2u);
    for (const auto& k : track(t).clips)
        if (k.id != c) EXPECT_FALSE(k.isMidi);
    EXPECT_EQ(run("record.stop").text, "Nothing is recording right now.");

    // A second capture thrown away: nothing more lands.
    const size_t kept = clipsOn(t);
    EXPECT_EQ(run("record.start").kind, K::commit);
    recordingIs(true);
    // Counts from the meter's present reading, so 12000 new frames are needed whatever it already
    // shows.
    captureFrom(vm->snapshot()->inputMeter ? vm->snapshot()->inputMeter->capturedFrames : 0, 12000);
    EXPECT_EQ(StudioPaletteFlow::step(command("record.cancel"), {}, {}, context()).kind,
              K::askForConfirmation);
    EXPECT_EQ(run("record.cancel").kind, K::commit);
    recordingIs(false);
    // Polls on for a while, so a clip that arrived late would still be noticed by the next check.
    poll(30);
    EXPECT_EQ(clipsOn(t), kept);
    EXPECT_EQ(run("record.cancel").text, "Nothing is recording right now.");
}

}  // namespace
}  // namespace velkor::studio

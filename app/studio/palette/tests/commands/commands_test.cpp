// The commands on the real engine: each committed through the flow, checked
// in the next snapshot, the note state or the routing state.

#include <QRegularExpression>

#include "studio_fixture.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/studio/musical_time.hpp"
#include "velkor/studio/piano_roll/piano_roll_controller.hpp"
#include "velkor/studio_palette/palette_commands.hpp"
#include "velkor/studio_routing/routing_controller.hpp"

namespace velkor::studio_palette {
namespace {

using studio::testing::StudioFixture;
using K = StudioPaletteStep::Kind;
namespace cmd = engine_client::cmd;
using engine_client::StudioFxKind;
using engine_client::Uuid;

// Drives palette commands against the fixture's engine and reads the outcome back from the view
// model or the controllers. roll and routing stay null until a test creates them, and that is how
// the tests present a palette with no piano roll or Effects panel open.
class PaletteCommands : public StudioFixture {
  protected:
    void TearDown() override {
        // Both controllers are built on the fixture's engine, so they are destroyed before the
        // base class takes its own state down.
        routing.reset();
        roll.reset();
        StudioFixture::TearDown();
    }
    // Built anew from the raw pointers on each call, so a controller created or reset in the
    // middle of a test shows up in the next step.
    StudioPaletteContext context() { return {vm.get(), roll.get(), routing.get()}; }
    const StudioPaletteCommand& command(const char* name) {
        const auto* c = StudioPaletteCommands::find(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return *c;
    }
    // Picks the command, gives `typed` when it asks and confirms when it
    // asks; runs it on commit. Returns the last step.
    StudioPaletteStep run(const char* name, const QString& typed = {}) {
        const auto& c = command(name);
        auto s = StudioPaletteFlow::step(c, StudioPaletteStage::browsing(), {}, context());
        if (s.kind == K::askForArgument)
            s = StudioPaletteFlow::step(c, StudioPaletteStage::argument(c.name), typed, context());
        else if (s.kind == K::askForConfirmation)
            s = StudioPaletteFlow::step(c, StudioPaletteStage::confirming(c.name), {}, context());
        // A step that ends in anything but a commit changes nothing; its reason stays in text,
        // which the tests compare with the expected message.
        if (s.kind == K::commit) c.perform(context(), s.value);
        settle();
        poll();
        return s;
    }
    void openRouting() {
        routing = std::make_unique<studio::StudioRoutingController>(engine);
        reloadRouting();
    }
    void reloadRouting() {
        // Settles on both sides of the reload: first so that work already under way is finished
        // before the state is asked for, then so that the reload itself is finished before a test
        // reads it.
        settle();
        routing->reload();
        settle();
    }
    // Seeks the engine's play head and lets the view model adopt it.
    void playheadAt(int64_t tick) {
        vm->seek(tick);
        settle();
        poll();
        // A failed ASSERT returns from this helper alone; the test that called it carries on.
        ASSERT_EQ(vm->playheadTicks(vm->uptimeNow()), tick);
    }
    // The reference leads into the snapshot read at the time of the call, so tests look the track
    // up again after each command. For an unknown id it records a failure and falls back to the
    // first track, which must therefore exist.
    const engine_client::StudioTrackSnapshot& track(const Uuid& id) {
        for (const auto& t : vm->snapshot()->tracks)
            if (t.id == id) return t;
        ADD_FAILURE() << "no such track";
        return vm->snapshot()->tracks.front();
    }
    // Searches the clips of all tracks. The fallback after a failure needs a first track with at
    // least one clip.
    const engine_client::StudioClipSnapshot& clip(const Uuid& id) {
        for (const auto& t : vm->snapshot()->tracks)
            for (const auto& c : t.clips)
                if (c.id == id) return c;
        ADD_FAILURE() << "no such clip";
        return vm->snapshot()->tracks.front().clips.front();
    }

    std::unique_ptr<studio::StudioPianoRollController> roll;
    std::unique_ptr<studio::StudioRoutingController> routing;
};

TEST_F(PaletteCommands, ProjectSettings) {
    startPolling();
    // A tempo above the range is not refused: 500 commits and is stored as 300.
    EXPECT_EQ(run("project.setTempo", "500").kind, K::commit);
    EXPECT_DOUBLE_EQ(vm->snapshot()->tempoBPM, 300);
    run("project.setTempo", "96");
    EXPECT_DOUBLE_EQ(vm->snapshot()->tempoBPM, 96);
    // The spaces around the slash are accepted.
    run("project.setTimeSig", "6 / 8");
    EXPECT_EQ(vm->snapshot()->timeSignature.beatsPerBar, 6);
    EXPECT_EQ(vm->snapshot()->timeSignature.beatUnit, 8);
    // Accepted by the flow, read by nothing: no change, no message.
    const auto revision = vm->snapshot()->revision;
    EXPECT_EQ(run("project.setTimeSig", "13/3").kind, K::commit);
    EXPECT_EQ(vm->snapshot()->timeSignature.beatUnit, 8);
    // An unchanged revision shows that the project was not touched at all, beyond the beat unit
    // keeping its value.
    EXPECT_EQ(vm->snapshot()->revision, revision);
    run("project.setKey", "D minor");
    EXPECT_EQ(vm->snapshot()->key, "D minor");
}

TEST_F(PaletteCommands, SeekCountsBarsFromOne) {
    midiTrack("Long", 0, 3840 * 8);  // the play head stops at the project's end
    startPolling();
    const auto grid = vm->barGrid();
    // Typed bars count from one and grid indices from zero, so "3" goes to index 2. "0" is taken
    // as the first bar, the same as "1".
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
    // With one track already present, the test can tell appending from inserting at the front.
    midiTrack("First", 0, 3840);
    startPolling();
    // Forgets the calls recorded during the setup, so that the id found below comes from the
    // palette's own track.add.
    studio::testing::clear_crossed();
    EXPECT_EQ(run("track.add", "Track").kind, K::commit);
    ASSERT_EQ(vm->snapshot()->tracks.size(), 2u);
    EXPECT_EQ(vm->snapshot()->tracks.back().name, "Track");
    std::string minted;
    for (const auto& c : studio::testing::crossed())
        if (c.name == "track.add") minted = c.params.value("trackId", "");
    // The id must be "trk_" followed by exactly twelve digits or capital letters from A to F.
    EXPECT_TRUE(
        QRegularExpression("^trk_[0-9A-F]{12}$").match(QString::fromStdString(minted)).hasMatch())
        << minted;
}

TEST_F(PaletteCommands, TrackToggleInputAndInstrument) {
    const auto [t, c] = midiTrack("One", 0, 3840);
    // Channels are stored from zero and shown from one: the stored 3 is offered as "4", and the
    // typed "1" is stored as 0.
    ASSERT_TRUE(direct(cmd::TrackSetInputChannel{t, 3}).ok);
    startPolling();
    // Just a clip is selected; the track commands below act on the track that holds it.
    vm->setSelection({{c}, std::nullopt});
    EXPECT_EQ(StudioPaletteFlow::step(command("track.setInputChannel"),
                                      StudioPaletteStage::browsing(), {}, context())
                  .startingAnswer,
              "4");
    run("track.setInputChannel", "1");
    EXPECT_EQ(track(t).inputChannel, 0);
    run("track.mute");
    EXPECT_TRUE(track(t).muted);
    // The same command run twice returns to the unmuted state, since it flips the current value
    // and takes no argument.
    run("track.mute");
    EXPECT_FALSE(track(t).muted);
    run("track.solo");
    EXPECT_TRUE(track(t).soloed);

    // Both instruments go straight to the engine, because the palette refuses to add one to a
    // track that already has one. Having two shows which of them device.remove takes: inst_a, the
    // first, goes and inst_b stays.
    ASSERT_TRUE(direct(cmd::DeviceAdd{t, "inst_a", "synth"}).ok);
    ASSERT_TRUE(direct(cmd::DeviceAdd{t, "inst_b", "synth"}).ok);
    poll();
    EXPECT_EQ(run("device.add").text, "This track already has an instrument on it.");
    EXPECT_EQ(run("device.remove").kind, K::commit);
    settle();
    poll();
    ASSERT_EQ(track(t).devices.size(), 1u);
    EXPECT_EQ(track(t).devices.front().id, "inst_b");
}

TEST_F(PaletteCommands, RecordingReasons) {
    startPolling();
    EXPECT_EQ(run("record.rotate").text, "Nothing is recording right now.");
    // No track exists in this test, so none can be armed.
    EXPECT_EQ(run("record.start").text, "Arm a track first — the round red button on its header.");
    EXPECT_EQ(run("record.inputListen").kind, K::commit);
    // Recording is simulated by editing a copy of the snapshot and handing it back to the view
    // model. The checks that follow therefore concern what the flow reads from the snapshot, not a
    // real take.
    auto snap = *vm->snapshot();
    snap.transport.recording = true;
    vm->setSnapshot(snap);
    // Stepped directly instead of through run, which would poll afterwards and could replace the
    // edited snapshot.
    EXPECT_EQ(StudioPaletteFlow::step(command("record.start"), {}, {}, context()).text,
              "Already recording.");
    EXPECT_EQ(StudioPaletteFlow::step(command("record.inputListen"), {}, {}, context()).text,
              "Stop recording first.");
    // The flow stops at the question, and as no confirming step follows, nothing is cancelled.
    EXPECT_EQ(StudioPaletteFlow::step(command("record.cancel"), {}, {}, context()).kind,
              K::askForConfirmation);
}

TEST_F(PaletteCommands, MoveTakesTheEarlierOfTwoClips) {
    const auto [t1, late] = midiTrack("One", 7680, 3840);
    const auto [t2, early] = midiTrack("Two", 3840, 3840);
    startPolling();
    playheadAt(960);
    // The later clip is listed first, so picking the earlier one cannot come from the order of the
    // selection. The clip at 3840 moves to 960 and the one at 7680 stays.
    vm->setSelection({{late, early}, std::nullopt});
    run("clip.move");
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
    const QString inside =
        "Put the play head inside the clip first — that is where the new end goes.";
    // The clip covers 3840 to 7680, and neither edge counts as inside: a cut at the start would
    // leave a length of zero, and one at the end would change nothing.
    playheadAt(3840);
    EXPECT_EQ(run("clip.trim").text, inside);
    playheadAt(7680);
    EXPECT_EQ(run("clip.trim").text, inside);
    // From the start at 3840 to the play head at 5760 leaves a length of 1920, half the clip,
    // while the start stays where it was.
    playheadAt(5760);
    EXPECT_EQ(run("clip.trim").kind, K::commit);
    EXPECT_EQ(clip(c).startTicks, 3840);
    EXPECT_EQ(clip(c).lengthTicks, 1920);
    (void)t;
}

TEST_F(PaletteCommands, SplitNeedsThePlayheadInAClip) {
    const auto [t, c] = midiTrack("One", 3840, 3840);
    startPolling();
    vm->setSelection({{c}, std::nullopt});
    // The clip is selected but begins at 3840, so a selection alone is not enough: the play head
    // must lie within the clip.
    playheadAt(0);
    EXPECT_EQ(run("clip.split").text,
              "Put the play head inside a clip first — the cut happens where the line is.");
    // The middle of the clip, 1920 ticks from either edge; the track then holds two clips in place
    // of one.
    playheadAt(5760);
    EXPECT_EQ(run("clip.split").kind, K::commit);
    settle();
    poll();
    EXPECT_EQ(track(t).clips.size(), 2u);
}

TEST_F(PaletteCommands, FadeInInBeatsKeepsTheFadeOut) {
    const auto [t, c] = audioTrack("Audio", 4.0);
    // The engine command carries both fades, so a fade-out is put in place first. Setting the
    // fade-in must pass the existing 480 along, or it would be lost.
    ASSERT_TRUE(direct(cmd::ClipFadeSet{c, 0, 480}).ok);
    startPolling();
    vm->setSelection({{c}, std::nullopt});
    run("clip.fade.set", "1.5");
    // The answer is given in beats of 960 ticks: 1.5 times 960 is 1440.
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
    // Left is negative and the number is a percentage, so L30 becomes -0.3.
    run("mix.pan", "L30");
    EXPECT_NEAR(track(t).pan, -0.3, 1e-9);
    run("mix.send", "65%");
    EXPECT_NEAR(track(t).sendA, 0.65, 1e-9);
    // A master gain above the range is stored as the highest value, 12 dB.
    run("mix.master.gain", "40");
    EXPECT_NEAR(vm->snapshot()->master.volumeDB, 12, 1e-9);
    // The starting state is read instead of assumed, as the command flips whatever it finds.
    const bool limiter = vm->snapshot()->master.limiterEnabled;
    run("mix.limiter.set");
    EXPECT_EQ(vm->snapshot()->master.limiterEnabled, !limiter);
    playheadAt(1920);
    // The new point takes its position from the play head, 1920, and its value from the track's
    // volume, which mix.gain set to -6 above.
    run("autopoint.add");
    ASSERT_EQ(track(t).volumeAutomation.size(), 1u);
    EXPECT_EQ(track(t).volumeAutomation.front().positionTicks, 1920);
    EXPECT_NEAR(track(t).volumeAutomation.front().value, -6, 1e-9);
    run("autolane.clear");
    EXPECT_TRUE(track(t).volumeAutomation.empty());
}

TEST_F(PaletteCommands, QuantizeSetsTheStrengthAndTheGridOffBlocks) {
    startPolling();
    // The aliasing constructor yields a pointer to the inner engine that shares ownership of the
    // outer one, so the outer engine lives at least as long as the roll uses it.
    roll = std::make_unique<studio::StudioPianoRollController>(
        std::shared_ptr<engine_client::StudioNoteEngineProtocol>(engine, &engine->inner()));
    const auto& q = command("note.quantize");
    // A roll exists here but no clip has been opened in it, and that is enough for the flow to
    // block the command.
    EXPECT_EQ(StudioPaletteFlow::step(q, {}, {}, context()).text,
              "Open the piano roll on a MIDI clip first.");
    // The strength is set before quantizing, whatever the roll then does.
    q.perform(context(), StudioPaletteValue::ofNumber(0.65));
    EXPECT_EQ(roll->quantizeStrengthPercent(), 65);
    // Strength is kept in whole percent, so 65.5 is rounded up to 66.
    q.perform(context(), StudioPaletteValue::ofNumber(0.655));
    EXPECT_EQ(roll->quantizeStrengthPercent(), 66);
    // Offered again as the starting answer.
    EXPECT_EQ(StudioPaletteFormat::text(q.initialNumber(context()), StudioParamUnit::percent),
              "66%");
    // With no roll there is no strength to read, and the initial number falls back to 0.8, which
    // is 80%.
    roll.reset();
    EXPECT_DOUBLE_EQ(q.initialNumber(context()), 0.8);
}

TEST_F(PaletteCommands, EffectsOnTheFocusedChain) {
    startPolling();
    // The routing controller has not been created yet, so the context carries null and the command
    // is blocked before the effect's name matters.
    EXPECT_EQ(run("fx.add", "reverb").text, "Open the Effects panel first.");
    openRouting();
    // The focus starts on the master. The refusal to delete a node and the later checks on
    // masterFx both depend on this.
    ASSERT_TRUE(engine_client::StudioNodeRefs::isMaster(routing->focus()));
    EXPECT_EQ(run("route.node.remove").text,
              "Open a bus in the Effects panel first — the master and the tracks cannot be "
              "deleted.");
    EXPECT_EQ(run("fx.remove").text, "Click an effect in the Effects panel first.");
    // The capital letter does not matter: the name still finds the compressor kind.
    run("fx.add", "Compressor");
    reloadRouting();
    ASSERT_EQ(routing->state().masterFx.size(), 1u);
    EXPECT_EQ(routing->state().masterFx[0].kind, StudioFxKind::compressor);
    // An unknown effect name is dropped silently: the chain keeps its single effect and no toast
    // appears.
    run("fx.add", "fuzz");
    reloadRouting();
    EXPECT_EQ(routing->state().masterFx.size(), 1u);
    EXPECT_FALSE(foundation::ToastManager::shared().hasToast());

    run("fx.add", "delay");
    reloadRouting();
    ASSERT_EQ(routing->state().masterFx.size(), 2u);
    // Copied as a string, because the reloads below refresh the routing state while the id is
    // still needed to follow this effect.
    const std::string second = routing->state().masterFx[1].id;
    routing->setSelectedFxID(second);
    EXPECT_EQ(run("fx.sidechain.clear").text, "This effect is not listening to anything.");
    // Positions are offered from one, so the effect at index 1 starts with the answer "2".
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
    // Acts on the effect selected earlier; the selection still holds after the moves and reloads.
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
    const auto id = routing->state().nodes[0].id;
    EXPECT_EQ(routing->state().nodes[0].name, "Verb");
    // The bus commands work on the focused node, so the focus leaves the master before the gain is
    // set and the bus is removed.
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
    // Inside the clip, which covers 3840 to 7680, so the flow itself finds no reason to block the
    // trim.
    playheadAt(5760);
    const auto before = *vm->snapshot();
    // The clip went away behind the view model's back: the engine refuses.
    auto stale = before;
    ASSERT_TRUE(direct(cmd::ClipRemove{c}).ok);
    // Puts the old snapshot back, so the flow still sees the clip and commits. The refusal can
    // then come from the engine alone, and it is reported through the toast, not through the
    // step's kind.
    vm->setSnapshot(stale);
    EXPECT_EQ(run("clip.trim").kind, K::commit);
    const auto& toast = foundation::ToastManager::shared().currentToast();
    ASSERT_TRUE(toast);
    // Just the opening of the message is compared, so the reason after it may vary.
    EXPECT_TRUE(toast->message.startsWith(studio::kNothingAltered)) << toast->message.toStdString();
    (void)t;
}

}  // namespace
}  // namespace velkor::studio_palette

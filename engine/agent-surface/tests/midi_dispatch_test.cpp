// MIDI events into the studio host: notes on instrument ports, bindings,
// built-in actions, the assistant queue and the "midi: " lines.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/host_cell.hpp"
#include "velkor/agent_surface/midi/midi.hpp"
#include "velkor/timeline_core/journal.hpp"

namespace velkor::agent_surface {
namespace {

namespace tc = velkor::timeline_core;
using midi::ControlType;
using midi::MidiEvent;
using nlohmann::json;

// Records what the dispatcher asked of the played-notes seams.
class NoteRecord final : public RecordState {
  public:
    // The fixed id "made" lets a test recognise the answer again as the trackId of the preview
    // call that follows.
    std::expected<std::string, StudioError> instrument_target_for_note(StudioHost&) override {
        calls.push_back("create");
        return std::string("made");
    }
    void midi_record_event(StudioHost&, std::uint8_t pitch, std::uint8_t velocity,
                           bool on) override {
        // fmt prints a bool as true or false, so a press of key 36 at velocity 90 is recorded as
        // "take 36 90 true".
        calls.push_back(fmt::format("take {} {} {}", pitch, velocity, on));
    }
    std::expected<json, StudioError> preview_note(StudioHost&, const json& args) override {
        // A json object keeps its keys sorted, so dump() gives the same compact text whatever
        // order the dispatcher filled the arguments in, and whole strings can be compared.
        calls.push_back("preview " + args.dump());
        return json{{"audible", true}};
    }
    std::vector<std::string> calls;
};

// A host with tracks t1 and t2, a synth on t2 unless the caller passes false, a recorder in place
// of the played-notes code and a MIDI state without a data folder. Events are dispatched on the
// test's own thread; no pump runs.
struct DispatchRig {
    StudioHost host{
        tc::Session::with_sink(default_project("Dispatch"), std::make_unique<tc::MemoryJournal>())};
    // Both pointers borrow objects the host owns. A test that puts another object in host.record
    // must not read notes afterwards.
    NoteRecord* notes = nullptr;
    StudioMidiState* midi = nullptr;

    explicit DispatchRig(bool instrument = true) {
        add("track.add", {{"trackId", "t1"}, {"name", "One"}});
        add("track.add", {{"trackId", "t2"}, {"name", "Two"}});
        if (instrument)
            add("device.add", {{"trackId", "t2"}, {"deviceId", "synth1"}, {"kind", "synth"}});
        // The plain pointer is taken before the move, because rec is empty once the host has it.
        auto rec = std::make_unique<NoteRecord>();
        notes = rec.get();
        host.record = std::move(rec);
        auto state = std::make_unique<StudioMidiState>(std::nullopt);
        midi = state.get();
        host.midi = std::move(state);
    }
    void add(std::string_view name, json params) {
        // Setup commands are journaled under the app's actor, which keeps them apart from entries
        // whose actor is named "midi". A failed ASSERT leaves add alone; the constructor or test
        // that called it goes on.
        auto r = host.submit(app_actor(), name, params);
        ASSERT_TRUE(r) << r.error().text();
    }
    void send(std::string_view port, MidiEvent e) {
        dispatch_event(host, *midi->shared(), port, e);
    }
    void role(std::string_view port, midi::PortRole r) {
        // The temporary that write() returns lives to the end of this statement, so nothing is
        // still held when the next event is sent.
        midi->shared()->registry.write()->port_roles[std::string(port)] = r;
    }
    void pin(std::string_view port, std::string key) {
        midi->shared()->registry.write()->set_override(std::string(port), key);
    }
    // Needs a journal that is not empty, which the track.add calls of the constructor provide. Ask
    // again after each event to see its entry.
    const tc::Envelope& last_entry() { return host.session.entries().back(); }
};

// Channel 0 and velocity 90 unless the test names another velocity.
constexpr MidiEvent note_on(std::uint8_t n, int v = 90) {
    return {ControlType::NoteOn, 0, n, v};
}

TEST(MidiDispatch, NotesOnAnInstrumentPortPlayEvenWhenBound) {
    DispatchRig rig;
    // Taken after the rig is built, so the setup commands do not count and any later difference
    // would come from the notes.
    const auto seq = rig.host.session.seq();
    rig.send("USB MIDI Interface", note_on(36));  // bound to transport.toggle by the map
    rig.send("USB MIDI Interface", {ControlType::NoteOff, 0, 36, 0});
    // Each event makes two calls, first to the take and then to the preview. They treat the
    // release differently: the take gets the event's own velocity 0, while the preview gets 100
    // with the gate off.
    EXPECT_EQ(
        rig.notes->calls,
        (std::vector<std::string>{
            "take 36 90 true", R"(preview {"gate":"on","pitch":36,"trackId":"t2","velocity":90})",
            "take 36 0 false",
            R"(preview {"gate":"off","pitch":36,"trackId":"t2","velocity":100})"}));
    EXPECT_FALSE(rig.host.playing);
    // Playing notes commits nothing to the session, so the sequence number stands still.
    EXPECT_EQ(rig.host.session.seq(), seq);
    EXPECT_TRUE(rig.host.held_pitches.empty());
}

TEST(MidiDispatch, WithTheControlRoleTheBindingFiresAndNothingSounds) {
    DispatchRig rig;
    // The same port and key 36 as in the test above; the role alone decides that the binding now
    // runs instead of the note.
    rig.role("USB MIDI Interface", midi::PortRole::Control);
    rig.send("USB MIDI Interface", note_on(36));
    EXPECT_TRUE(rig.notes->calls.empty());
    EXPECT_TRUE(rig.host.playing);
    rig.send("USB MIDI Interface", note_on(62));  // an assistant instruction
    // The queue stays locked until the test ends, so no event may be sent below this point.
    auto q = rig.midi->shared()->instruction_queue.lock();
    ASSERT_EQ(q->size(), 1u);
    EXPECT_EQ((*q)[0]["bindingId"], "vantorel-add-layer");
    EXPECT_EQ((*q)[0]["port"], "USB MIDI Interface");
}

TEST(MidiDispatch, AControlChangeFiresOnAnInstrumentPortJournaledAsMidi) {
    DispatchRig rig;
    // No role is set for this port, so it counts as an instrument port. That diverts notes but not
    // control changes, which still reach their bindings.
    rig.pin("Knobs", "generic-controller");
    rig.send("Knobs", {ControlType::ControlChange, 0, 21, 127});
    const auto& e = rig.last_entry();
    EXPECT_EQ(e.name, "mix.gain");
    EXPECT_EQ(e.actor.kind, tc::ActorKind::User);
    EXPECT_EQ(e.actor.name, "midi");
    EXPECT_EQ(e.params["trackId"], "t1");
    // The controller's highest value, 127, lands on the top of the gain range, 12 dB.
    EXPECT_DOUBLE_EQ(e.params["gainDb"].get<double>(), 12.0);
    // track_gains follows track order, so index 0 is t1, the first track added. The context must
    // agree with what was journaled.
    EXPECT_DOUBLE_EQ(midi_dispatch_ctx(rig.host).track_gains[0], 12.0);
}

TEST(MidiDispatch, NudgeAndUndoThroughTheBuiltinMap) {
    DispatchRig rig;
    rig.role("USB MIDI Interface", midi::PortRole::Control);
    rig.send("USB MIDI Interface", note_on(50));  // track 1 +1 dB
    // The nudge is journaled as the resulting gain, not as a step: 0 dB plus 1 dB gives 1.0.
    EXPECT_EQ(rig.last_entry().params["gainDb"], 1.0);
    EXPECT_EQ(rig.last_entry().actor.name, "midi");
    rig.send("USB MIDI Interface", note_on(40));  // undo
    // The undo takes back the nudge, from 1.0 to 0.0, and the redo below brings it to 1.0 again.
    EXPECT_DOUBLE_EQ(midi_dispatch_ctx(rig.host).track_gains[0], 0.0);
    rig.send("USB MIDI Interface", note_on(41));  // redo
    EXPECT_DOUBLE_EQ(midi_dispatch_ctx(rig.host).track_gains[0], 1.0);
    rig.send("USB MIDI Interface", note_on(39));  // metronome
    EXPECT_TRUE(rig.host.metronome);
    rig.send("USB MIDI Interface", note_on(37));  // record toggle: nothing armed
    // With no track armed the toggle reaches neither recorder call, and under the control role
    // none of the keys above sounded either.
    EXPECT_TRUE(rig.notes->calls.empty());
}

TEST(MidiDispatch, FailuresAreTheThreeMidiLines) {
    DispatchRig rig(false);
    // The real played-notes road: a release with no instrument ends quietly,
    // a key makes the instrument and plays it (unheard on this host).
    rig.host.record = std::make_unique<RecordState>();
    ::testing::internal::CaptureStderr();
    rig.send("Keys", {ControlType::NoteOff, 0, 60, 0});
    // Counted after the release and before the press, so the one extra track expected below
    // belongs to the press alone.
    const auto tracks = rig.host.session.project().tracks.size();
    rig.send("Keys", note_on(60));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(rig.host.session.project().tracks.size(), tracks + 1);
    ASSERT_TRUE(rig.host.performance.has_value());
    // Key 60 is still down: one open note under that pitch, waiting for its release.
    EXPECT_EQ(rig.host.performance->open.count(60), 1u);

    {
        // The inner block ends the write access before the next event is sent, since dispatch
        // needs the same registry.
        auto reg = rig.midi->shared()->registry.write();
        midi::MidiMap map;
        map.name = "Bad";
        midi::Binding b;
        b.id = "promote";
        b.match = {ControlType::ControlChange, 0, 1};
        // No take called "nope" exists in this project, so the binding matches but its command
        // fails.
        b.target = midi::CommandTarget{"take.promote", {{"takeId", "nope"}, {"targetClipId", "c"}}};
        map.bindings.push_back(b);
        reg->maps["bad"] = midi::LoadedMap{"bad", map, "user", std::nullopt};
        reg->set_override("Knobs", "bad");
    }
    ::testing::internal::CaptureStderr();
    rig.send("Knobs", {ControlType::ControlChange, 0, 1, 1});
    const std::string line = ::testing::internal::GetCapturedStderr();
    // Only the start is compared, because the rest is the failed command's own error text.
    EXPECT_TRUE(line.starts_with("midi: command take.promote failed: ")) << line;
}

TEST(MidiDispatch, ANoteWithNoInstrumentAsksForOne) {
    DispatchRig rig(false);
    rig.send("Keys", note_on(64, 0));
    // A NoteOn with velocity 0 still counts as a key press here: the instrument is asked for
    // first, and the id it returns is carried to the third call, the preview.
    ASSERT_EQ(rig.notes->calls.size(), 3u);
    EXPECT_EQ(rig.notes->calls[0], "create");
    EXPECT_NE(rig.notes->calls[2].find("\"trackId\":\"made\""), std::string::npos);
}

TEST(MidiDispatch, APoisonedRegistryDropsTheEvent) {
    DispatchRig rig;
    // Without the registry the dispatcher knows neither role nor binding. The same key makes two
    // recorder calls in the first test and none here.
    rig.midi->shared()->registry.poison();
    rig.send("USB MIDI Interface", note_on(36));
    EXPECT_TRUE(rig.notes->calls.empty());
}

TEST(MidiDispatch, InstrumentRule) {
    DispatchRig rig;
    // With nothing armed and one instrument in the project, the track that holds it is chosen.
    EXPECT_EQ(instrument_track(rig.host.session.project()), "t2");
    rig.add("device.add", {{"trackId", "t1"}, {"deviceId", "s"}, {"kind", "synth"}});
    // Both tracks now have a synth, and the earlier one in track order wins.
    EXPECT_EQ(instrument_track(rig.host.session.project()), "t1");
    rig.add("track.arm", {{"trackId", "t2"}, {"armed", true}});
    // An armed track comes before track order, so the choice goes back to t2.
    EXPECT_EQ(instrument_track(rig.host.session.project()), "t2");
    EXPECT_EQ(midi_dispatch_ctx(rig.host).armed_track, "t2");
}

// The pump starts once per host, over the host's weak handle, and stops with it.
TEST(MidiPumpStart, TwiceIsOneThreadAndAPoisonedHostIsRefused) {
    auto host = StudioHost(
        tc::Session::with_sink(default_project("Pump"), std::make_unique<tc::MemoryJournal>()));
    auto state = std::make_unique<StudioMidiState>(std::nullopt);
    auto backend = std::make_shared<midi::ScriptedBackend>();
    state->backend_factory = [backend] { return backend; };
    state->diagnostic = [](std::string_view) {};
    // Moving the unique_ptr and then the host leaves the state at the same address, so this
    // pointer stays good until the cell is reset.
    StudioMidiState* midi = state.get();
    host.midi = std::move(state);
    auto cell = std::make_shared<HostCell>(std::move(host));
    ASSERT_TRUE(start_pump(cell));
    EXPECT_TRUE(midi->pump_running());
    int factory_calls = 0;
    // Put in after the first start, so a count of 0 shows that the second start built no backend.
    // The lambda refers to a local counter, which is one more reason to reset the cell before the
    // test returns.
    midi->backend_factory = [&] {
        ++factory_calls;
        return backend;
    };
    ASSERT_TRUE(start_pump(cell));
    EXPECT_EQ(factory_calls, 0);

    auto poisoned = std::make_shared<HostCell>(StudioHost(
        tc::Session::with_sink(default_project("P"), std::make_unique<tc::MemoryJournal>())));
    try {
        // An exception that leaves the callback poisons the cell. It also reaches the caller, so
        // it is caught here to let the test go on.
        poisoned->with_host([](StudioHost&) -> int { throw std::runtime_error("x"); });
    } catch (const std::runtime_error&) {
    }
    auto r = start_pump(poisoned);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "host lock poisoned");
    cell.reset();  // drops the state and joins the pump thread
}

}  // namespace
}  // namespace velkor::agent_surface

/*
 * Follows a MIDI message from raw bytes to what the rest of the program sees. decode_message turns
 * bytes into a MidiEvent, and resolve finds the binding for that event and fills in its target,
 * giving a prepared command, a prepared instruction or nothing. Around that path, LearnSession
 * captures a control and resolve_control checks the coordinates of one. The later cases work on
 * MidiShared, whose parts sit behind separate locks: queue_instruction and record_last_event write
 * to it, and snapshot_json reads it all into one JSON object.
 */
#include <gtest/gtest.h>

#include "velkor/midi/learn.hpp"
#include "velkor/midi/resolve.hpp"

namespace velkor::midi {
namespace {

using nlohmann::json;

// The id doubles as the label, so a result that carries either one shows which binding produced
// it.
Binding bind(std::string id, ControlMatch m, Target t, bool enabled = true) {
    Binding b;
    b.id = std::move(id);
    b.label = b.id;
    b.match = m;
    b.target = std::move(t);
    b.enabled = enabled;
    return b;
}

// The shared pair for most cases: controller 7 on channel 0, with the event at 64 out of 127, or
// about 0.504 once scaled.
const ControlMatch kCc7{ControlType::ControlChange, 0, 7};
const MidiEvent kCc7At64{ControlType::ControlChange, 0, 7, 64};

// track_ids and track_gains run in parallel: the gain at an index belongs to the id at the same
// index, so both need the same length.
DispatchCtx one_track(double gain = 0.0) {
    DispatchCtx ctx;
    ctx.track_ids = {"t1"};
    ctx.track_gains = {gain};
    return ctx;
}

// Gives nullopt for an empty result, for more than one entry and for an instruction alike, so a
// failed check on it does not tell these apart.
std::optional<PreparedCommand> command_of(const std::vector<Prepared>& p) {
    if (p.size() != 1 || !std::holds_alternative<PreparedCommand>(p[0])) return std::nullopt;
    return std::get<PreparedCommand>(p[0]);
}

TEST(Decode, Table) {
    using B = std::vector<std::uint8_t>;
    // The high four bits of the first byte give the type and the low four the channel. A note-on
    // with velocity 0 decodes as a note-off. Pitch bend sends its low seven bits first and is
    // centred on zero: 0x00 0x40 is 64 * 128 - 8192 = 0, and 0x7F 0x7F is 16383 - 8192 = 8191.
    // Other kinds of message, and bytes that start without a status byte, give nothing.
    struct Case {
        B bytes;
        std::optional<MidiEvent> expect;
    } cases[] = {
        {{0x90, 0x3C, 0x00}, MidiEvent{ControlType::NoteOff, 0, 60, 0}},
        {{0x93, 0x3C, 0x40}, MidiEvent{ControlType::NoteOn, 3, 60, 64}},
        {{0x80, 0x3C, 0x10}, MidiEvent{ControlType::NoteOff, 0, 60, 16}},
        {{0xB1, 0x07, 0x64}, MidiEvent{ControlType::ControlChange, 1, 7, 100}},
        {{0xE0, 0x00, 0x40}, MidiEvent{ControlType::PitchBend, 0, 0, 0}},
        {{0xE0, 0x7F, 0x7F}, MidiEvent{ControlType::PitchBend, 0, 0, 8191}},
        {{0xE0, 0x00, 0x00}, MidiEvent{ControlType::PitchBend, 0, 0, -8192}},
        {{0xC0, 0x05}, std::nullopt},
        {{0xA0, 0x3C, 0x40}, std::nullopt},
        {{0x3C, 0x40, 0x00}, std::nullopt},
        {{0xF8, 0x00, 0x00}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode_message(c.bytes), c.expect);
    // The value is left out of the id, so all positions of one control share it. Pitch bend has no
    // number either, which leaves just its channel.
    EXPECT_EQ(event_id(kCc7At64), "cc_0_7");
    EXPECT_EQ(event_id(MidiEvent{ControlType::PitchBend, 3, 0, 5}), "pb_3");
    EXPECT_EQ(event_id(MidiEvent{ControlType::NoteOff, 1, 60, 0}), "note_off_1_60");
}

TEST(Learn, OfferAndJson) {
    LearnSession s;
    // An inactive session refuses the event and captures nothing.
    EXPECT_FALSE(s.offer("A", kCc7At64));
    EXPECT_FALSE(s.captured);
    s.active = true;
    s.device = "A";
    s.started = Nanos(1'000'000'000);
    EXPECT_FALSE(s.offer("a", kCc7At64));  // another port by letter case
    json j = s.json(Nanos(3'500'000'000));
    EXPECT_TRUE(j["captured"].is_null());
    // The age is the time passed in minus the start: 3.5 s - 1.0 s = 2.5 s.
    EXPECT_DOUBLE_EQ(j["ageSeconds"].get<double>(), 2.5);
    EXPECT_TRUE(s.offer("A", kCc7At64));
    // A later offer replaces the earlier capture. A note-off is stored as "noteOn", so letting go
    // of a key still names the note that a binding should match.
    EXPECT_TRUE(s.offer("A", MidiEvent{ControlType::NoteOff, 0, 61, 30}));
    EXPECT_EQ(*s.captured, json::parse(R"({"channel": 0, "device": "A", "number": 61,
        "type": "noteOn", "value": 30, "valueShape": "button"})"));
    EXPECT_TRUE(s.offer("A", MidiEvent{ControlType::PitchBend, 2, 0, -8192}));
    EXPECT_EQ((*s.captured)["number"], nullptr);
    EXPECT_EQ((*s.captured)["value"], -8192);
    EXPECT_EQ((*s.captured)["valueShape"], "bipolar14");
    // Ending the session does not clear the capture: it is still reported under "current", while
    // age and device become null along with the fields they come from.
    s.active = false;
    s.device.reset();
    s.started.reset();
    j = s.json(Nanos(0));
    EXPECT_EQ(j["active"], false);
    EXPECT_TRUE(j["ageSeconds"].is_null());
    EXPECT_TRUE(j["device"].is_null());
    EXPECT_EQ(j["current"], *s.captured);
}

TEST(Resolve, FirstMatchWinsAndADisabledOneHidesTheRest) {
    const std::vector<Binding> two = {bind("a", kCc7, AssistantTarget{"first"}),
                                      bind("b", kCc7, AssistantTarget{"second"})};
    auto p = resolve(kCc7At64, one_track(), two);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(std::get<PreparedInstruction>(p[0]), (PreparedInstruction{"first", "a"}));
    const std::vector<Binding> hidden = {bind("a", kCc7, AssistantTarget{"first"}, false),
                                         bind("b", kCc7, AssistantTarget{"second"})};
    // The search stops at the first binding that matches, even a disabled one, so "b" is not
    // reached and nothing comes out.
    EXPECT_TRUE(resolve(kCc7At64, one_track(), hidden).empty());
    EXPECT_TRUE(resolve(MidiEvent{ControlType::ControlChange, 1, 7, 1}, one_track(), two).empty());
}

TEST(Resolve, ValuesThroughValueMaps) {
    // A default ValueMap keeps the range 0 to 1, so the curve alone shapes the input x = 64 / 127
    // = 0.504. The expected figures agree with x for linear, x * x = 0.254 for exponential and
    // log10(1 + 9x) = 0.743 for logarithmic.
    for (auto [curve, expect] : {std::pair{Curve::Linear, 0.504},
                                 {Curve::Exponential, 0.254},
                                 {Curve::Logarithmic, 0.743}}) {
        Binding b = bind("g", kCc7, CommandTarget{"mix.master.gain", {{"gainDb", "$value"}}});
        b.value_map = ValueMap{};
        b.value_map->curve = curve;
        auto c = command_of(resolve(kCc7At64, one_track(), {b}));
        ASSERT_TRUE(c);
        EXPECT_NEAR(c->params["gainDb"].get<double>(), expect, 0.0005);
    }
    Binding raw = bind("g", kCc7, CommandTarget{"mix.master.gain", {{"gainDb", "$value"}}});
    // Without a value map the binding still yields the scaled value, not the raw 64.
    EXPECT_DOUBLE_EQ(binding_value(raw, kCc7At64), 64.0 / 127.0);
    Binding bend = bind("b", ControlMatch{ControlType::PitchBend, 0, 0},
                        CommandTarget{"mix.master.gain", {{"gainDb", "$value"}}});
    bend.value_map = ValueMap{};
    // Pitch bend is scaled over its whole signed span, so its lowest value, -8192, maps to 0 and
    // not to a negative number.
    EXPECT_EQ(binding_value(bend, MidiEvent{ControlType::PitchBend, 0, 0, -8192}), 0.0);
}

TEST(Resolve, TrackPlaceholders) {
    struct Case {
        const char* placeholder;
        std::optional<std::string> expect;
    } cases[] = {{"$track:0", "t1"},          {"$track:+0", "t1"},
                 {"$track:-0", std::nullopt}, {"$track:1", std::nullopt},
                 {"$track:", std::nullopt},   {"$track:99999999999999999999999", std::nullopt},
                 {"$track:0x", std::nullopt}};
    for (const auto& c : cases) {
        Binding b =
            bind("g", kCc7,
                 CommandTarget{"mix.gain", {{"trackId", c.placeholder}, {"gainDb", "$value"}}});
        auto cmd = command_of(resolve(kCc7At64, one_track(), {b}));
        // A placeholder that cannot be resolved drops the whole command, so no command goes out
        // with the placeholder text as its track id.
        EXPECT_EQ(cmd.has_value(), c.expect.has_value()) << c.placeholder;
        if (cmd && c.expect) {
            EXPECT_EQ(cmd->params["trackId"], *c.expect);
        }
    }
    // The search goes down through arrays and objects, but a string has to equal "$value" in full;
    // "$values" does not count.
    json deep = {{"a", json::array({json{{"b", "$value"}}})}};
    EXPECT_TRUE(contains_value(deep));
    EXPECT_FALSE(contains_value(json{{"a", "$values"}}));
}

TEST(Resolve, Builtins) {
    auto fire = [](const std::string& name, json params, const DispatchCtx& ctx) {
        return command_of(resolve(kCc7At64, ctx, {bind("x", kCc7, BuiltinTarget{name, params})}));
    };
    const json nudge_up = {{"trackId", "$track:0"}, {"deltaDb", 1}};
    // The result is held between -60 and 12 dB: 11.5 + 1 = 12.5 is cut to 12, and 0 - 100 becomes
    // -60 below.
    EXPECT_EQ(fire("mix.gain.nudge", nudge_up, one_track(11.5))->params["gainDb"], 12.0);
    EXPECT_EQ(fire("mix.gain.nudge", {{"trackId", "t1"}, {"deltaDb", -100}}, one_track())
                  ->params["gainDb"],
              -60.0);
    // A missing deltaDb is accepted, and the limit still applies to the gain the track already
    // has: 20 comes out as 12.
    EXPECT_EQ(fire("mix.gain.nudge", {{"trackId", "t1"}}, one_track(20))->params["gainDb"], 12.0);
    EXPECT_FALSE(fire("mix.gain.nudge", {{"trackId", "nope"}}, one_track()));
    EXPECT_FALSE(fire("mix.gain.nudge", {{"trackId", "$track:1"}}, one_track()));

    DispatchCtx ctx = one_track();
    // With no armed track there is nothing to record on, so the toggle yields no command. The
    // context is then changed step by step, and each check builds on the fields set before it.
    EXPECT_FALSE(fire("record.toggle", json::object(), ctx));
    ctx.armed_track = "t1";
    EXPECT_EQ(*fire("record.toggle", json::object(), ctx),
              (PreparedCommand{"record.start", {{"trackId", "t1"}}}));
    ctx.recording = true;
    EXPECT_EQ(fire("record.toggle", json::object(), ctx)->name, "record.stop");
    ctx.metronome = true;
    EXPECT_EQ(*fire("metronome.toggle", json::object(), ctx),
              (PreparedCommand{"transport.metronome", {{"enabled", false}}}));
    // Recording is set by now, but playing is not, and the toggle looks at playing alone.
    EXPECT_EQ(fire("transport.toggle", json::object(), ctx)->name, "transport.play");
    ctx.playing = true;
    EXPECT_EQ(fire("transport.toggle", json::object(), ctx)->name, "transport.stop");
    EXPECT_EQ(fire("undo", json::object(), ctx)->name, "undo");
}

TEST(Resolve, ControlCoordinates) {
    json control = {{"type", "controlChange"}, {"channel", 1}, {"number", 74}};
    json captured = {{"type", "pitchBend"}, {"channel", 2}, {"number", nullptr}};
    auto c = resolve_control(&control, &captured);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->type, "controlChange");
    EXPECT_EQ(c->number, std::optional<std::uint8_t>(74));
    json null_control = nullptr;
    // A JSON null counts as no control given, so the captured one is used, and its null number
    // comes through as no number.
    c = resolve_control(&null_control, &captured);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->channel, 2);
    EXPECT_FALSE(c->number);
    EXPECT_EQ(resolve_control(nullptr, nullptr).error(),
              "no control given and no captured control");
    json no_type = {{"channel", 1}};
    EXPECT_EQ(resolve_control(&no_type, nullptr).error(), "control.type is required");
    // A negative channel gets the same message as a missing one.
    json bad_channel = {{"type", "noteOn"}, {"channel", -1}};
    EXPECT_EQ(resolve_control(&bad_channel, nullptr).error(), "control.channel is required");
}

TEST(Queue, SeventeenthInstructionPushesOutTheOldest) {
    MidiShared shared(MapRegistry::bundled());
    // Sequence numbers start at 0, so 17 calls use 0 to 16. The queue holds 16 entries, so number
    // 0 is dropped and the front is 1; the counter then stands at 17, the next number to give out.
    for (int i = 0; i < 17; ++i)
        queue_instruction(shared, "P", {"do " + std::to_string(i), "b"});
    auto q = shared.instruction_queue.lock();
    ASSERT_EQ(q->size(), 16u);
    EXPECT_EQ(q->front()["seq"], 1);
    EXPECT_EQ(q->back()["seq"], 16);
    EXPECT_EQ(shared.next_instruction_seq.load(), 17u);
}

TEST(LastEvent, PitchBendHasNoNumber) {
    MidiShared shared(MapRegistry::bundled());
    record_last_event(shared, "P", MidiEvent{ControlType::PitchBend, 0, 0, -100});
    // The second event replaces the first, and its seq of 1 shows that the count goes on from 0.
    // The number is null although the event struct holds 0 there.
    record_last_event(shared, "P", MidiEvent{ControlType::PitchBend, 0, 0, -200});
    auto last = shared.last_event.lock();
    EXPECT_EQ(**last, json::parse(R"({"channel": 0, "number": null, "port": "P", "seq": 1,
                                      "type": "pitchBend", "value": -200})"));
}

// The snapshot's edge cases, and its fallbacks when a lock is poisoned.
class SnapshotTest : public ::testing::Test {
  protected:
    MidiShared shared{MapRegistry::bundled()};
    // The lock lives in a temporary that ends with this statement, so a following snap() can take
    // it again.
    void ports(std::vector<PortState> p) { *shared.ports.lock() = std::move(p); }
    json snap() { return snapshot_json(shared); }
};

TEST_F(SnapshotTest, NewStateHasNoPortsAndBothBuiltins) {
    json s = snap();
    EXPECT_TRUE(s["ports"].empty());
    EXPECT_TRUE(s["activeBindings"].empty());
    EXPECT_EQ(s["maps"].size(), 2u);
    EXPECT_TRUE(s["lastEvent"].is_null());
    EXPECT_EQ(s["vantorel"], json::parse(R"({"nextSeq": 0, "pending": []})"));
    EXPECT_EQ(s["enabled"], true);
}

TEST_F(SnapshotTest, PortsRolesAndSuppression) {
    // The second port is listed but not connected. Its longer name still gets a map, since a
    // pattern may fit just a part of the port name.
    ports({{"USB MIDI Interface", true}, {"Listed Only USB MIDI Interface", false}});
    json s = snap();
    ASSERT_EQ(s["ports"].size(), 2u);
    EXPECT_EQ(s["ports"][1]["mapKey"], "sx-kc211");
    EXPECT_EQ(s["ports"][0]["role"], "instrument");
    ASSERT_EQ(s["activeBindings"].size(), 16u);
    for (const auto& b : s["activeBindings"])
        EXPECT_EQ(b["suppressedByRole"], true);
    // Only the first port's role changes, yet no binding stays suppressed afterwards. All 16
    // therefore come from that port, and the unconnected one adds none.
    shared.registry.write()->port_roles["USB MIDI Interface"] = PortRole::Control;
    s = snap();
    for (const auto& b : s["activeBindings"])
        EXPECT_EQ(b["suppressedByRole"], false);
    EXPECT_EQ(s["activeBindings"][0]["targetSummary"], "builtin transport.toggle");

    ports({{"Pads", true}});
    shared.registry.write()->set_override("Pads", "generic-controller");
    s = snap();
    ASSERT_EQ(s["activeBindings"].size(), 5u);
    int suppressed = 0;
    for (const auto& b : s["activeBindings"])
        suppressed += b["suppressedByRole"].get<bool>();
    // The Instrument role need not silence a whole map: here it holds back 3 of the 5 bindings,
    // while all 16 were held back above.
    EXPECT_EQ(suppressed, 3);
}

TEST_F(SnapshotTest, OverrideNoneStillReportsAnUnsupportedFit) {
    {
        // The inner block releases the write lock before snap() runs, because the snapshot reads
        // the registry too.
        auto reg = shared.registry.write();
        MidiMap dead;
        dead.name = "Dead";
        dead.device.name_patterns = {"usb"};
        dead.unsupported_reason = "no driver";
        reg->maps["dead"] = LoadedMap{"dead", dead, "user", std::nullopt};
        // "none" takes the map away from the port but does not hide the reason: the dead map's
        // pattern "usb" still fits the port name.
        reg->set_override("USB MIDI Interface", "none");
    }
    ports({{"USB MIDI Interface", true}});
    json p = snap()["ports"][0];
    EXPECT_TRUE(p["map"].is_null());
    EXPECT_TRUE(p["tested"].is_null());
    EXPECT_EQ(p["override"], "none");
    EXPECT_EQ(p["unsupportedReason"], "no driver");
}

TEST_F(SnapshotTest, PoisonedLocksFallBack) {
    ports({{"USB MIDI Interface", true}});
    queue_instruction(shared, "P", {"x", "b"});
    record_last_event(shared, "P", kCc7At64);
    // Losing the registry empties the maps and bindings, but the port stays listed, with the
    // default role and no map key.
    shared.registry.poison();
    json s = snap();
    EXPECT_TRUE(s["maps"].empty());
    EXPECT_TRUE(s["activeBindings"].empty());
    EXPECT_EQ(s["ports"][0]["role"], "instrument");
    EXPECT_TRUE(s["ports"][0]["mapKey"].is_null());

    // A second state with a healthy registry lets the other four locks be poisoned apart from the
    // first case.
    MidiShared other(MapRegistry::bundled());
    *other.ports.lock() = {{"A", true}};
    queue_instruction(other, "P", {"x", "b"});
    record_last_event(other, "P", kCc7At64);
    other.ports.poison();
    other.learn.poison();
    other.last_event.poison();
    other.instruction_queue.poison();
    s = snapshot_json(other);
    EXPECT_TRUE(s["ports"].empty());
    EXPECT_EQ(s["learn"], json::object());
    EXPECT_TRUE(s["lastEvent"].is_null());
    EXPECT_TRUE(s["vantorel"]["pending"].empty());
    // The pending list is lost with its lock, but the counter is kept outside it and still shows
    // the one instruction queued above.
    EXPECT_EQ(s["vantorel"]["nextSeq"], 1);
}

}  // namespace
}  // namespace velkor::midi

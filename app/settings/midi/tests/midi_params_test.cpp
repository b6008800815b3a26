// The MIDI pane's command objects and texts as tables: a binding with every
// target field and one with none, an empty port, a pitch-bend control, the
// switch's flag, the clear and learn-start devices; the control and capture
// texts, the elapsed time.
#include <gtest/gtest.h>

#include "velkor/settings/midi/midi_params.hpp"

using namespace velkor;
using namespace velkor::settings_midi;
using engine_client::StudioMidiPort;
using engine_client::StudioMidiTargetKind;
using nlohmann::json;

namespace {

// Every field that the parameter builders read is set here, and so are id and targetSummary, which
// the test then expects to be left out. The port "Keys:in" matches no name given to withPorts()
// below, so a device of that name can only come from the binding itself.
StudioMidiBinding fullBinding() {
    StudioMidiBinding b;
    b.id = "b-1";
    b.label = "Volume";
    // The order is type, channel, number, as the expected control object shows.
    b.match = {"controlChange", 0, 7};
    b.target.kind = StudioMidiTargetKind::command;
    b.target.name = "track.volume.set";
    b.target.params = json{{"track", "t1"}, {"scale", 1.5}};
    b.target.instruction = "turn it up";
    b.targetSummary = "Track 1 volume";
    b.port = "Keys:in";
    return b;
}

// Sets nothing but the names. An empty list gives a snapshot that exists but has no ports, which
// is a different case from std::nullopt.
StudioMidiSnapshot withPorts(std::initializer_list<const char*> names) {
    StudioMidiSnapshot midi;
    for (const char* n : names) {
        StudioMidiPort p;
        p.name = n;
        midi.ports.push_back(p);
    }
    return midi;
}

}  // namespace

TEST(MidiParams, TheBindingObject) {
    // The enabled value comes from the second argument, not from the binding: false here, true for
    // the bare one.
    const json full = bindingSetParams(fullBinding(), false);
    EXPECT_EQ(full, json::parse(R"({"label":"Volume","enabled":false,"device":"Keys:in",
        "control":{"type":"controlChange","channel":0,"number":7},
        "target":{"kind":"command","name":"track.volume.set",
                  "params":{"track":"t1","scale":1.5},"instruction":"turn it up"}})"));
    EXPECT_FALSE(full.contains("id"));
    EXPECT_FALSE(full.contains("targetSummary"));

    // No target fields, no port, a pitch bend on channel 3 (hardware channel 4).
    StudioMidiBinding bare;
    bare.id = "b-2";
    bare.label = "Bend";
    // With no number the key must be missing altogether. The comparison covers the whole object,
    // so a null or empty value for number, device, name, params or instruction would fail too.
    bare.match = {"pitchBend", 3, std::nullopt};
    bare.target.kind = StudioMidiTargetKind::vantorel;
    EXPECT_EQ(bindingSetParams(bare, true), json::parse(R"({"label":"Bend","enabled":true,
                  "control":{"type":"pitchBend","channel":3},"target":{"kind":"vantorel"}})"));
    // Hardware channel 1 is sent as 0.
    EXPECT_EQ(controlParams({"noteOn", 0, 60})["channel"], 0);
}

// The device is the binding's own port, else the first port of the snapshot, else an empty string.
TEST(MidiParams, TheClearAndLearnDevices) {
    StudioMidiBinding onPort = fullBinding();
    StudioMidiBinding noPort = fullBinding();
    noPort.port.clear();
    // One control object serves all four rows, because the two bindings differ only in their port.
    const json control = controlParams(onPort.match);
    struct Case {
        const char* name;
        const StudioMidiBinding& binding;
        std::optional<StudioMidiSnapshot> midi;
        const char* device;
    };
    // In the first row the snapshot lists only A and B, yet "Keys:in" is kept: the binding's port
    // is not checked against the ports present.
    for (const Case& c : {Case{"its own port", onPort, withPorts({"A", "B"}), "Keys:in"},
                          Case{"the first port", noPort, withPorts({"A", "B"}), "A"},
                          Case{"no ports", noPort, withPorts({}), ""},
                          Case{"no snapshot", noPort, std::nullopt, ""}})
        EXPECT_EQ(clearParams(c.binding, c.midi),
                  (json{{"device", c.device}, {"control", control}}))
            << c.name;
    // Learning has no binding to ask, so its choice starts at the first port.
    EXPECT_EQ(learnStartParams(withPorts({"A", "B"})), (json{{"device", "A"}}));
    EXPECT_EQ(learnStartParams(withPorts({})), (json{{"device", ""}}));
    EXPECT_EQ(learnStartParams(std::nullopt), (json{{"device", ""}}));
}

TEST(MidiParams, TheTexts) {
    EXPECT_EQ(controlLabel({"controlChange", 0, 7}), "controlChange ch0 #7");
    EXPECT_EQ(controlLabel({"pitchBend", 3, std::nullopt}), "pitchBend ch3");
    // A captured message may have any shape and still gives a text. A channel that is missing or
    // not a number reads as 0, and a number that is not an integer (60.5 or "60") is left out. A
    // type that is not a string becomes empty, which is why " ch1 #1" starts with a space.
    const std::vector<std::pair<const char*, const char*>> captured{
        {R"({"type":"controlChange","channel":0,"number":7,"value":64})", "controlChange ch0 #7"},
        {R"({"type":"pitchBend","channel":3})", "pitchBend ch3"},
        {R"({"type":"noteOn","number":60})", "noteOn ch0 #60"},
        {R"({"type":"noteOn","channel":2,"number":60.5})", "noteOn ch2"},
        {R"({"type":"noteOn","channel":"2","number":"60"})", "noteOn ch0"},
        {R"({"type":7,"channel":1,"number":1})", " ch1 #1"},
        {R"({})", " ch0"},
        {R"([1,2])", " ch0"},
    };
    for (const auto& [text, desc] : captured)
        EXPECT_EQ(captureDesc(json::parse(text)), desc) << text;
    // One decimal is shown even for a whole value: 3.24 gives 3.2 and 0 gives 0.0.
    EXPECT_EQ(elapsedText(3.24), "3.2s elapsed");
    EXPECT_EQ(elapsedText(0), "0.0s elapsed");
}

// The "midi." commands over a MIDI state with and without a data directory.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "velkor/agent_surface/facade/engine.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/agent_surface/midi/midi.hpp"
#include "velkor/timeline_core/journal.hpp"

namespace velkor::agent_surface {
namespace {

namespace fs = std::filesystem;
namespace tc = velkor::timeline_core;
using nlohmann::json;

// Reads the bytes unchanged, so files can be compared exactly. A file that does not exist gives an
// empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void spit(const fs::path& p, const std::string& s) {
    // Replaces what the file held. The temporary stream is closed at the end of the statement, so
    // the text is on disk before the next command reads it.
    std::ofstream(p, std::ios::binary) << s;
}

// Keeps the MIDI state beside the host instead of inside it and calls apply directly, so a test
// meets the commands without the host's own submit in between.
struct MidiRig {
    fs::path dir = fs::temp_directory_path() / ("velkor-midi-state-" + new_ulid());
    StudioHost host{
        tc::Session::with_sink(default_project("Midi"), std::make_unique<tc::MemoryJournal>())};
    std::unique_ptr<StudioMidiState> state;

    // The folder and host.data_dir are set up in both cases, and with_dir decides whether the
    // state is told of them. A test without it can then check that nothing was written there.
    explicit MidiRig(bool with_dir = true) {
        fs::create_directories(dir);
        host.data_dir = dir;
        state = std::make_unique<StudioMidiState>(with_dir ? std::optional(dir) : std::nullopt);
    }
    ~MidiRig() {
        std::error_code ec;
        // The error code form does not throw when the folder cannot be removed, which matters in a
        // destructor.
        fs::remove_all(dir, ec);
    }
    // Commands run as the person at the studio unless a test passes another caller; the file
    // access rule depends on this.
    std::expected<json, StudioError> run(std::string_view name, json params = json::object(),
                                         PathCaller caller = PathCaller::person()) {
        return state->apply(host, name, params, caller);
    }
    json ok(std::string_view name, json params = json::object()) {
        // For commands that must succeed. A failure is reported with the error's text, and the
        // test goes on with a null value.
        auto r = run(name, std::move(params));
        EXPECT_TRUE(r) << name << ": " << (r ? "" : r.error().text());
        return r ? *r : json();
    }
    std::string err(std::string_view name, json params = json::object()) {
        // For commands that must be refused; returns the bare message, without the error code.
        auto r = run(name, std::move(params));
        EXPECT_FALSE(r) << name;
        return r ? std::string() : r.error().message();
    }
    // Returns a copy, so no lock stays held and later commands do not change it. Pointers from
    // find or resolve point into that copy, so keep it in a variable for as long as they are used.
    midi::MapRegistry registry() { return *state->shared()->registry.read(); }
};

// The smallest valid target, for tests where the action itself does not matter.
const json kUndo = {{"kind", "builtin"}, {"name", "undo"}};
json cc(int channel, int number) {
    return {{"type", "controlChange"}, {"channel", channel}, {"number", number}};
}

TEST(MidiCommands, DeviceSelect) {
    MidiRig rig;
    // The map may be given by its display name. The answer repeats that name, while the registry
    // and the settings file store the key, generic-controller.
    EXPECT_EQ(rig.ok("midi.device.select", {{"device", "P"}, {"map", "Generic MIDI Controller"}}),
              json::parse(R"({"device": "P", "map": "Generic MIDI Controller", "ok": true})"));
    EXPECT_EQ(rig.registry().overrides.at("P"), "generic-controller");
    EXPECT_NE(slurp(rig.dir / "midi-settings.json").find("generic-controller"), std::string::npos);
    // "none" is a stored choice, unlike a missing entry, which means that the map is picked
    // automatically.
    rig.ok("midi.device.select", {{"device", "P"}, {"map", "none"}});
    EXPECT_EQ(rig.registry().overrides.at("P"), "none");
    // Leaving out the map removes the stored choice and is answered with "auto".
    EXPECT_EQ(rig.ok("midi.device.select", {{"device", "P"}})["map"], "auto");
    EXPECT_FALSE(rig.registry().overrides.contains("P"));
    EXPECT_EQ(rig.err("midi.device.select", {{"device", "P"}, {"map", "nope"}}),
              "unknown map 'nope'");
    EXPECT_EQ(rig.err("midi.device.select", json::object()), "missing string param 'device'");
}

TEST(MidiCommands, PortRole) {
    MidiRig rig;
    EXPECT_EQ(rig.ok("midi.port.role.set", {{"port", "P"}, {"role", "control"}}),
              json::parse(R"({"ok": true, "port": "P", "role": "control"})"));
    rig.ok("midi.port.role.set", {{"port", "Q"}, {"role", "instrument"}});
    EXPECT_EQ(rig.registry().port_roles.size(), 2u);
    // Role names are compared exactly, so a capital letter is enough for a refusal.
    EXPECT_EQ(rig.err("midi.port.role.set", {{"port", "P"}, {"role", "Control"}}),
              "role must be instrument|control, got Control");
}

TEST(MidiCommands, LearnStartStopKeepsTheCapture) {
    MidiRig rig;
    EXPECT_EQ(rig.ok("midi.learn.start", {{"device", "P"}}),
              json::parse(R"({"device": "P", "learning": true, "ok": true})"));
    // Stands in for a control moved on the device while learning is on.
    rig.state->shared()->learn.lock()->offer("P", {midi::ControlType::ControlChange, 0, 1, 5});
    EXPECT_EQ(rig.ok("midi.learn.stop"), json::parse(R"({"learning": false, "ok": true})"));
    auto learn = rig.state->shared()->learn.lock();
    // Stopping clears the active flag but not the capture, which midi.binding.set can still use
    // afterwards.
    EXPECT_FALSE(learn->active);
    EXPECT_TRUE(learn->captured);
}

TEST(MidiCommands, BindingSetFromTheCaptureAndIds) {
    MidiRig rig;
    // The refusals that follow show the order of the checks: first the target, then the control,
    // then the device.
    EXPECT_EQ(rig.err("midi.binding.set", json::object()), "midi.binding.set requires target");
    EXPECT_TRUE(
        rig.err("midi.binding.set", {{"target", {{"kind", "x"}}}}).starts_with("invalid target: "));
    EXPECT_EQ(rig.err("midi.binding.set", {{"target", kUndo}}),
              "no control given and no captured control");
    EXPECT_EQ(rig.err("midi.binding.set", {{"target", kUndo}, {"control", cc(0, 1)}}),
              "no device given and no captured control");
    // A note needs its key number. A pitch bend, bound further down, is accepted without one.
    EXPECT_EQ(rig.err("midi.binding.set", {{"target", kUndo},
                                           {"device", "P"},
                                           {"control", {{"type", "noteOn"}, {"channel", 0}}}}),
              "control.number required for noteOn");
    EXPECT_EQ(rig.err("midi.binding.set", {{"target", kUndo},
                                           {"device", "P"},
                                           {"control", {{"type", "aftertouch"}, {"channel", 0}}}}),
              "unknown control type 'aftertouch'");
    EXPECT_TRUE(rig.err("midi.binding.set", {{"target", kUndo},
                                             {"device", "P"},
                                             {"control", cc(0, 1)},
                                             {"valueMap", {{"curve", "cubic"}}}})
                    .starts_with("invalid valueMap: "));

    // No device is named, so a control from any port may be captured.
    rig.ok("midi.learn.start");
    rig.state->shared()->learn.lock()->offer("My Keys",
                                             {midi::ControlType::ControlChange, 0, 1, 5});
    // Control and device come from the capture. The label gives the id: lower case, each run of
    // other characters turned into one dash, none at the ends. The port name gives the map key,
    // with its space as an underscore.
    json r = rig.ok("midi.binding.set", {{"target", kUndo}, {"label", "  Mod Wheel (CC1)!"}});
    EXPECT_EQ(
        r,
        json::parse(
            R"({"binding": "mod-wheel-cc1", "device": "My Keys", "map": "My_Keys", "ok": true})"));
    EXPECT_TRUE(fs::exists(rig.dir / "midi-maps" / "My_Keys.json"));
    const auto reg = rig.registry();
    const auto* m = reg.find("My_Keys");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->source, "user");
    EXPECT_EQ(m->map.author, std::optional<std::string>("User"));
    // The new map lists the port's own name as its pattern, which ties it to that device.
    EXPECT_EQ(m->map.device.name_patterns, std::vector<std::string>{"My Keys"});

    const json dev = {{"device", "My Keys"}, {"target", kUndo}};
    // Starts from the common device and target and adds or replaces the given keys, leaving dev as
    // it was.
    auto with = [&](json extra) {
        json p = dev;
        p.update(extra);
        return p;
    };
    // A label without a letter or digit leaves nothing to build an id from, so the id falls back
    // to "binding".
    EXPECT_EQ(rig.ok("midi.binding.set", with({{"control", cc(0, 2)}, {"label", "?!"}}))["binding"],
              "binding");
    // Accented letters leave nothing usable either. "binding" is already taken by CC 2, so the
    // control is appended: channel 0, number 3.
    EXPECT_EQ(rig.ok("midi.binding.set",
                     with({{"control", cc(0, 3)}, {"label", "\xC3\xA9\xC3\xA9"}}))["binding"],
              "binding-cc-0-3");
    // CC 1 already has a binding from the capture, so this one takes its place.
    EXPECT_EQ(rig.ok("midi.binding.set",
                     with({{"control", cc(0, 1)}, {"label", "Filter Cutoff"}}))["binding"],
              "filter-cutoff");
    // The id is taken by CC 1, so this one gets the suffix for channel 0, number 74.
    EXPECT_EQ(rig.ok("midi.binding.set",
                     with({{"control", cc(0, 74)}, {"label", "Filter Cutoff"}}))["binding"],
              "filter-cutoff-cc-0-74");
    // CC 1 was replaced, not added: mod wheel gone, filter-cutoff on CC 1 kept.
    const auto bindings = rig.registry().find("My_Keys")->map.bindings;
    // The four are CC 2, CC 3, CC 1 and CC 74. The replacement was put at the end instead of in
    // the old place, which is why CC 1 sits at index 2 and not 0.
    ASSERT_EQ(bindings.size(), 4u);
    EXPECT_EQ(bindings[2].id, "filter-cutoff");
    // A default label names the control.
    EXPECT_EQ(rig.ok("midi.binding.set",
                     with({{"control", {{"type", "pitchBend"}, {"channel", 3}}}}))["binding"],
              "pitchbend-ch3");
    // A third clash is refused by validation and nothing is stored.
    rig.ok("midi.binding.set", with({{"control", cc(0, 90)}, {"label", "X CC 0 5"}}));
    // Takes the id "x". The label before it was chosen to give "x-cc-0-5", the very id that X on
    // CC 5 would fall back to.
    rig.ok("midi.binding.set", with({{"control", cc(0, 91)}, {"label", "X"}}));
    EXPECT_EQ(rig.err("midi.binding.set", with({{"control", cc(0, 5)}, {"label", "X"}})),
              "duplicate binding id x-cc-0-5");
    // Four from before plus the pitch bend, CC 90 and CC 91; the refused binding left no trace.
    EXPECT_EQ(rig.registry().find("My_Keys")->map.bindings.size(), 7u);
}

TEST(MidiCommands, BindingOnABuiltinMapCopiesItWhole) {
    MidiRig rig;
    // The port has no map of its own and matches a built-in one. The change is written to a copy
    // with "-user" added to the key, and the built-in map stays as it was.
    json r = rig.ok("midi.binding.set",
                    {{"device", "USB MIDI Interface"}, {"control", cc(0, 7)}, {"target", kUndo}});
    EXPECT_EQ(r["map"], "sx-kc211-user");
    const auto reg = rig.registry();
    const auto* m = reg.find("sx-kc211-user");
    ASSERT_TRUE(m);
    // The built-in map has 16 bindings and none on this control, so the copy has one more.
    EXPECT_EQ(m->map.bindings.size(), 17u);
    EXPECT_EQ(m->map.name, "SX-KC211 (Studio)");
    // No choice is stored for this port, yet the user copy is preferred to the built-in map that
    // matches the same name.
    EXPECT_EQ(rig.registry().resolve("USB MIDI Interface")->key, "sx-kc211-user");
}

// A port pinned to a built-in map: switching a binding off writes the user
// copy, and the port's choice follows it, so the change is what plays after a
// reload and a second change builds on the first.
TEST(MidiCommands, ChangingAChosenBuiltinMapMovesTheChoiceToTheCopy) {
    MidiRig rig;
    rig.ok("midi.device.select", {{"device", "P"}, {"map", "generic-controller"}});
    // A second port with the same choice, to show at the end that it is not moved along.
    rig.ok("midi.device.select", {{"device", "Q"}, {"map", "generic-controller"}});
    const json master = {
        {"kind", "command"}, {"name", "mix.master.gain"}, {"params", {{"gainDb", "$value"}}}};
    EXPECT_EQ(rig.ok("midi.binding.set", {{"device", "P"},
                                          {"control", cc(0, 7)},
                                          {"label", "Master volume (CC)"},
                                          {"target", master},
                                          {"enabled", false}})["map"],
              "generic-controller-user");
    rig.ok("midi.reload");
    // Tells whether the first binding on CC 7 is switched off. A map without such a binding gives
    // false, so a lost binding fails the check too.
    auto off_at_cc7 = [](const midi::LoadedMap& m) {
        for (const auto& b : m.map.bindings)
            if (b.match.type == midi::ControlType::ControlChange && b.match.number == 7)
                return !b.enabled;
        return false;
    };
    {
        // The copy must stay in scope while playing is used, because that pointer leads into it.
        const auto reg = rig.registry();
        EXPECT_EQ(reg.overrides.at("P"), "generic-controller-user");
        const midi::LoadedMap* playing = reg.resolve("P");
        ASSERT_TRUE(playing);
        EXPECT_EQ(playing->key, "generic-controller-user");
        EXPECT_TRUE(off_at_cc7(*playing));
    }
    // By now P points at the copy, so this change must be added there. Starting again from the
    // built-in map would bring CC 7 back switched on.
    rig.ok("midi.binding.set", {{"device", "P"}, {"control", cc(0, 90)}, {"target", kUndo}});
    rig.ok("midi.reload");
    const auto reg = rig.registry();
    const midi::LoadedMap* playing = reg.resolve("P");
    ASSERT_TRUE(playing);
    EXPECT_EQ(playing->key, "generic-controller-user");
    EXPECT_TRUE(off_at_cc7(*playing));
    // CC 7 was replaced and CC 90 added, so the copy is one binding longer than the built-in map.
    EXPECT_EQ(playing->map.bindings.size(),
              reg.find("generic-controller")->map.bindings.size() + 1);
    // Another port's choice of the built-in map is left as it was.
    EXPECT_EQ(reg.overrides.at("Q"), "generic-controller");
}

TEST(MidiCommands, BindingClear) {
    MidiRig rig;
    // Clearing works on user maps alone. A port served by a built-in map is refused with the same
    // message as a port without any map.
    EXPECT_EQ(
        rig.err("midi.binding.clear", {{"device", "USB MIDI Interface"}, {"control", cc(0, 7)}}),
        "no user overlay map to clear for 'USB MIDI Interface'");
    EXPECT_EQ(rig.err("midi.binding.clear", {{"device", "Nothing"}, {"control", cc(0, 7)}}),
              "no user overlay map to clear for 'Nothing'");
    rig.ok("midi.binding.set", {{"device", "K"}, {"control", cc(0, 7)}, {"target", kUndo}});
    EXPECT_EQ(rig.err("midi.binding.clear", {{"device", "K"}, {"control", cc(0, 8)}}),
              "no matching binding to clear");
    EXPECT_EQ(rig.ok("midi.binding.clear", {{"device", "K"}, {"control", cc(0, 7)}}),
              json::parse(R"({"cleared": true, "device": "K", "ok": true})"));
    // Clearing the last binding leaves the map registered, just empty.
    EXPECT_TRUE(rig.registry().find("K")->map.bindings.empty());
}

TEST(MidiCommands, ImportIsAByteCopyRefusedTwiceWithoutOverwrite) {
    MidiRig rig;
    // The uneven spacing and the extra field "x" would not survive parsing and writing the map
    // again, so equal bytes prove a plain copy.
    const std::string text =
        R"({"version": 1, "name": "Pads", "device": {"namePatterns": ["pads"]}, "bindings": [],   "x": 1})";
    spit(rig.dir / "my pads.json", text);
    // The target file is named after the source file, with its space as an underscore, and not
    // after the map's name.
    json r = rig.ok("midi.map.import", {{"sourcePath", (rig.dir / "my pads.json").string()}});
    EXPECT_EQ(r, json::parse(R"({"bindings": 0, "file": "my_pads.json", "name": "Pads", "ok": true,
                                  "replacedFile": false, "shadowsBundled": false})"));
    EXPECT_EQ(slurp(rig.dir / "midi-maps" / "my_pads.json"), text);
    // The map is ready at once without a reload, and find accepts its display name.
    EXPECT_TRUE(rig.registry().find("Pads"));
    EXPECT_EQ(rig.err("midi.map.import", {{"sourcePath", (rig.dir / "my pads.json").string()}}),
              "a map named my_pads.json already exists; pass overwrite:true to replace it");
    r = rig.ok("midi.map.import",
               {{"sourcePath", (rig.dir / "my pads.json").string()}, {"overwrite", true}});
    EXPECT_EQ(r["replacedFile"], true);

    // The contents are the same as before. What makes this import shadow a bundled map is its file
    // name.
    spit(rig.dir / "sx-kc211.json", text);
    EXPECT_EQ(rig.ok("midi.map.import", {{"sourcePath", (rig.dir / "sx-kc211.json").string()},
                                         {"overwrite", true}})["shadowsBundled"],
              true);
    spit(rig.dir / "bad.json", "{");
    EXPECT_TRUE(rig.err("midi.map.import", {{"sourcePath", (rig.dir / "bad.json").string()}})
                    .starts_with("source is not a valid midi map: "));
    // Uses run instead of err because the error code is what matters here: a missing source is an
    // io_error, not a bad map.
    auto missing = rig.run("midi.map.import", {{"sourcePath", (rig.dir / "none.json").string()}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code(), "io_error");
}

// Import and export name files; callers from outside (MIDI bindings, agents,
// MCP clients) are held to the allowed folders.
TEST(MidiCommands, OutsideCallersGetTheFileAccessRule) {
    MidiRig rig;
    // A sibling of the rig's folder, not inside it, so the data folder's permission does not cover
    // it.
    const fs::path outside = fs::temp_directory_path() / ("velkor-midi-outside-" + new_ulid());
    fs::create_directories(outside);
    spit(outside / "m.json", R"({"version": 1, "name": "O", "device": {}, "bindings": []})");
    auto imported = rig.run("midi.map.import", {{"sourcePath", (outside / "m.json").string()}},
                            PathCaller::outside());
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error().code(), "invalid_argument");
    auto exported = rig.run("midi.map.export",
                            {{"map", "sx-kc211"}, {"outputPath", (outside / "x.json").string()}},
                            PathCaller::outside());
    ASSERT_FALSE(exported);
    // The refusal has to come before the output file is opened, or an empty file would be left
    // behind.
    EXPECT_FALSE(fs::exists(outside / "x.json"));
    // Inside the data folder the same caller may read.
    spit(rig.dir / "in.json", R"({"version": 1, "name": "I", "device": {}, "bindings": []})");
    // The caller is the same outsider as above; only the place of the file differs.
    EXPECT_TRUE(rig.run("midi.map.import", {{"sourcePath", (rig.dir / "in.json").string()}},
                        PathCaller::outside()));
    fs::remove_all(outside);
}

TEST(MidiCommands, ExportWritesTheFileOrTheEmbeddedText) {
    MidiRig rig;
    const fs::path out = rig.dir / "out.json";
    json r =
        rig.ok("midi.map.export", {{"map", "SX-KC211 (Studio)"}, {"outputPath", out.string()}});
    EXPECT_EQ(r["bindings"], 16);
    EXPECT_EQ(r["map"], "SX-KC211 (Studio)");
    // The export gives the map's text byte for byte instead of writing it again from the parsed
    // map.
    EXPECT_EQ(slurp(out), *midi::builtin_text("sx-kc211"));
    // Changes the file behind the registry's back, without a reload. The next export must show the
    // new text, so it reads the file and not the loaded map.
    spit(rig.dir / "midi-maps" / "sx-kc211.json",
         R"({"version": 1, "name": "Edited", "device": {}, "bindings": []})");
    rig.ok("midi.map.export", {{"map", "sx-kc211"}, {"outputPath", out.string()}});
    EXPECT_EQ(slurp(out), R"({"version": 1, "name": "Edited", "device": {}, "bindings": []})");
    EXPECT_EQ(rig.err("midi.map.export", {{"map", "nope"}, {"outputPath", out.string()}}),
              "unknown map 'nope'");

    // Without a folder there is no map file to read, so the text comes from the program itself.
    MidiRig memory(false);
    memory.ok("midi.map.export", {{"map", "generic-controller"}, {"outputPath", out.string()}});
    EXPECT_EQ(slurp(out), *midi::builtin_text("generic-controller"));
}

TEST(MidiCommands, InMemoryStateKeepsBindingsUntilReload) {
    MidiRig rig(false);
    // Refused for the missing data folder before the path is looked at; otherwise the absent file
    // would give a different error.
    EXPECT_EQ(rig.err("midi.map.import", {{"sourcePath", "/x.json"}}),
              "midi.map.import needs a data dir; unavailable on an in-memory host");
    rig.ok("midi.binding.set", {{"device", "K"}, {"control", cc(0, 7)}, {"target", kUndo}});
    EXPECT_TRUE(rig.registry().find("K"));
    EXPECT_FALSE(fs::exists(rig.dir / "midi-maps"));
    // The two maps are the built-in ones. The reload builds the registry afresh, and K existed in
    // memory alone.
    EXPECT_EQ(rig.ok("midi.reload"), json::parse(R"({"maps": 2, "ok": true})"));
    EXPECT_FALSE(rig.registry().find("K"));
}

TEST(MidiCommands, UnknownNameAndPoisonedLocks) {
    MidiRig rig;
    auto r = rig.run("midi.foo");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), "unsupported");
    EXPECT_EQ(r.error().message(), "unknown midi command midi.foo");
    rig.state->shared()->learn.poison();
    // A poisoned lock turns into an ordinary error for the caller, not an exception.
    EXPECT_EQ(rig.err("midi.learn.start"), "midi state lock poisoned");
    // A poisoned learn lock means "no capture" to a binding, not a refusal.
    EXPECT_TRUE(
        rig.run("midi.binding.set", {{"device", "K"}, {"control", cc(0, 7)}, {"target", kUndo}}));
    // The registry, unlike the learn state, cannot be done without, so both commands are refused.
    rig.state->shared()->registry.poison();
    for (auto name : {"midi.reload", "midi.device.select"})
        EXPECT_EQ(rig.err(name, {{"device", "P"}}), "midi state lock poisoned");
}

// Only the engine's own host loads its MIDI folder; a host opened over a
// package (a landing's, a project switch's) writes nothing beside it.
TEST(MidiCommands, PackageHostsStayInMemory) {
    const fs::path dir = fs::temp_directory_path() / ("velkor-midi-pkg-" + new_ulid());
    auto host = StudioHost::create_at(dir / "p.vstudio", "P");
    ASSERT_TRUE(host) << host.error().text();
    EXPECT_FALSE(fs::exists(dir / "midi-maps"));
    // Goes through the host's submit this time, so the answer comes from the MIDI state that
    // create_at gave the host.
    auto r = host->submit(app_actor(), "midi.map.import", {{"sourcePath", "/x.json"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "midi.map.import needs a data dir; unavailable on an in-memory host");
    fs::remove_all(dir);
}

// With neither an ALSA sequencer nor a JACK server the engine starts, its
// own host seeds the MIDI folder beside its package, and the pump only reports.
TEST(MidiEngine, StartsWithoutAnyMidiService) {
    // With a sequencer present the list of ports might not be empty, and the check below would
    // depend on the machine.
    if (fs::exists("/dev/snd/seq")) GTEST_SKIP() << "this machine has a sequencer";
    ::setenv("JACK_DEFAULT_SERVER", "velkor-no-such-server", 1);
    const fs::path dir = fs::temp_directory_path() / ("velkor-midi-engine-" + new_ulid());
    {
        // The engine lives in an inner block, so it has shut down before the environment is
        // restored and its folder removed.
        auto engine = VelkorEngine::initialize((dir / "a.vstudio").string());
        ASSERT_TRUE(engine);
        const json snap = json::parse((*engine)->snapshot(std::nullopt).value());
        // MIDI still counts as enabled; the missing services show up as an empty list of ports.
        EXPECT_EQ(snap["midi"]["enabled"], true);
        EXPECT_EQ(snap["midi"]["maps"].size(), 2u);
        EXPECT_TRUE(snap["midi"]["ports"].empty());
        EXPECT_TRUE(fs::exists(dir / "midi-maps" / "sx-kc211.json"));
    }
    ::unsetenv("JACK_DEFAULT_SERVER");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace velkor::agent_surface

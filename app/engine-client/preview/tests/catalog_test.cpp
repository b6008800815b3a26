// Catalogue commands as undo and redo replay them (straight to the
// application step, past the schema), then a few through `send`.
#include <functional>

#include "preview_world.hpp"

namespace velkor::engine_client {
namespace {

using preview_testing::catalog;
using preview_testing::counting_uuid;
using preview_testing::PreviewWorld;
using J = nlohmann::json;

// Runs a table of catalogue commands and checks the verdict and the state each one leaves. Each
// row gets a world of its own: an optional setup prepares it, a builder makes the command from its
// ids, and the runner hands that to `applyForTesting`, so the clamps and fallbacks of the
// application step show through. A refusal must also leave the whole snapshot as it was. The tests
// after the table cover the section roles by name, the order of refusals in `send`, and a learn
// that captures as the world's clock advances.
struct CatalogCase {
    const char* label;
    // May be left empty. An ASSERT inside ends only the lambda, so the runner has to ask for a
    // fatal failure before it goes on.
    std::function<void(PreviewWorld&)> setup;
    // Takes the world because track and clip ids exist only there; it runs after the setup.
    std::function<cmd::Catalog(PreviewWorld&)> command;
    bool ok;
    // Runs after an accepted and after a refused command alike; empty where the verdict and the
    // unchanged snapshot say enough.
    std::function<void(PreviewWorld&)> check;
};

// Builds the command without applying it, so a row can use it as setup, as the command under test,
// or alter its params first. It passes no root pitch, which lets a row see the default.
cmd::Catalog zone_add(PreviewWorld& w, const std::string& device, const std::string& zone, int lo,
                      int hi) {
    return catalog("device.zone.add", {{"trackId", w.trackID(0).text()},
                                       {"deviceId", device},
                                       {"zoneId", zone},
                                       {"sourceId", "src"},
                                       {"loPitch", lo},
                                       {"hiPitch", hi}});
}

// Returns void because ASSERT_TRUE needs that. A failure here leaves this helper alone; the setup
// that called it runs on until the runner notices.
void add_device(PreviewWorld& w, const std::string& id, const std::string& kind) {
    ASSERT_TRUE(w.engine.applyForTesting(catalog(
        "device.add", {{"trackId", w.trackID(0).text()}, {"deviceId", id}, {"kind", kind}})));
}

// Takes the last device, which is the one the setup just added, whether or not the track had
// others. Read the reference before another command can change the list.
const StudioDeviceSnapshot& device0(PreviewWorld& w) {
    return w.track(0).devices.back();
}

// The channel is fixed at 1, so two calls with the same number give equal controls, which the
// rebinding row depends on.
J control(int number) {
    return {{"type", "controlChange"}, {"channel", 1}, {"number", number}};
}

std::vector<CatalogCase> catalog_cases() {
    return {
        {"project.save changes nothing",
         {},
         [](auto&) { return catalog("project.save", J::object()); },
         true,
         {}},
        {"import names the clip after the file and starts it at 0",
         {},
         [](PreviewWorld& w) {
             // The directory and the extension are dropped from the path to make the name, and the
             // negative start is raised to 0 instead of being refused.
             return catalog("import.audio", {{"sourcePath", "/takes/Take 3.wav"},
                                             {"targetTrackId", w.trackID(1).text()},
                                             {"clipId", counting_uuid(7001).text()},
                                             {"startTicks", -500}});
         },
         true,
         [](PreviewWorld& w) {
             const auto& c = w.track(1).clips.back();
             EXPECT_EQ(c.id, counting_uuid(7001));
             EXPECT_EQ(c.name, "Take 3");
             EXPECT_EQ(c.startTicks, 0);
             // Four bars of 3840 ticks. The command gives no length, so this is the engine's own
             // default.
             EXPECT_EQ(c.lengthTicks, 15360);
             EXPECT_FALSE(c.isMidi);
         }},
        {"import past the end lengthens the song",
         {},
         [](PreviewWorld& w) {
             // Starts eight bars past the current end. The cast comes before the multiplication so
             // that it is done in 64 bits.
             return catalog("import.audio",
                            {{"sourcePath", "loop"},
                             {"targetTrackId", w.trackID(1).text()},
                             {"clipId", counting_uuid(7002).text()},
                             {"startTicks", int64_t(w.engine.lengthBars() + 8) * 3840}});
         },
         true,
         [](PreviewWorld& w) {
             EXPECT_EQ(w.track(1).clips.back().name, "loop");
             // The song grows to the end of the new clip: its start in bars plus its four bars.
             // From 92 bars the clip starts after bar 100 and the song becomes 104 bars long.
             EXPECT_EQ(w.engine.lengthBars(), w.track(1).clips.back().startTicks / 3840 + 4);
         }},
        {"import without a clip id",
         {},
         [](PreviewWorld& w) {
             // The clip id must come with the command; none is made up for it, unlike the binding
             // ids further down.
             return catalog("import.audio",
                            {{"sourcePath", "/a.wav"}, {"targetTrackId", w.trackID(1).text()}});
         },
         false,
         {}},
        {"import with a start of the wrong type reads it as absent",
         {},
         [](PreviewWorld& w) {
             // The start is text, not a number. It is neither parsed to 9000 nor a reason to
             // refuse: the clip lands at 0, as if no start had been given.
             return catalog("import.audio", {{"sourcePath", "/a.wav"},
                                             {"targetTrackId", w.trackID(1).text()},
                                             {"clipId", counting_uuid(7003).text()},
                                             {"startTicks", "9000"}});
         },
         true,
         [](PreviewWorld& w) { EXPECT_EQ(w.track(1).clips.back().startTicks, 0); }},
        {"a synth takes no zones",
         [](PreviewWorld& w) { add_device(w, "syn", "synth"); },
         [](PreviewWorld& w) { return zone_add(w, "syn", "z1", 10, 20); },
         false,
         {}},
        {"a drum pad spans one key",
         [](PreviewWorld& w) { add_device(w, "dr", "drum"); },
         [](PreviewWorld& w) { return zone_add(w, "dr", "z1", 36, 38); },
         false,
         {}},
        {"the same pad twice under a new id",
         [](PreviewWorld& w) {
             // The device must exist before its first zone, and that zone must be in place for the
             // second to collide with.
             add_device(w, "dr", "drum");
             ASSERT_TRUE(w.engine.applyForTesting(zone_add(w, "dr", "z1", 36, 36)));
         },
         [](PreviewWorld& w) { return zone_add(w, "dr", "z2", 36, 36); }, false,
         [](PreviewWorld& w) { EXPECT_EQ(device0(w).zones.size(), 1u); }},
        {"an overlapping sampler range",
         [](PreviewWorld& w) {
             // The second range, 30 to 40, lies wholly inside the first, 30 to 50. A sampler keeps
             // both, where a drum refuses a key already taken.
             add_device(w, "smp", "sampler");
             ASSERT_TRUE(w.engine.applyForTesting(zone_add(w, "smp", "z1", 30, 50)));
         },
         [](PreviewWorld& w) { return zone_add(w, "smp", "z2", 30, 40); }, true,
         [](PreviewWorld& w) { EXPECT_EQ(device0(w).zones.size(), 2u); }},
        {"zones sort by low key, then id",
         [](PreviewWorld& w) {
             // Added in the order b, a, c, so the expected order can't come from insertion. Both b
             // and a start at 10; b ends lower, at 20 against 30, so a tie broken by the high key
             // would put b first.
             add_device(w, "smp", "sampler");
             ASSERT_TRUE(w.engine.applyForTesting(zone_add(w, "smp", "b", 10, 20)));
             ASSERT_TRUE(w.engine.applyForTesting(zone_add(w, "smp", "a", 10, 30)));
         },
         [](PreviewWorld& w) { return zone_add(w, "smp", "c", 5, 8); }, true,
         [](PreviewWorld& w) {
             const auto& z = device0(w).zones;
             // Stops the check here if the count is off, since the lines below index three zones.
             ASSERT_EQ(z.size(), 3u);
             EXPECT_EQ(z[0].id, "c");
             EXPECT_EQ(z[1].id, "a");
             EXPECT_EQ(z[2].id, "b");
             // `zone_add` sends no root pitch, so 60 is the default.
             EXPECT_EQ(z[0].rootPitch, 60);
         }},
        {"a key range of the wrong type reads as the default",
         [](PreviewWorld& w) { add_device(w, "dr", "drum"); },
         [](PreviewWorld& w) {
             // With the low key sent as text, the fallback takes its place and the range no longer
             // is the single key 36, so the drum refuses it.
             auto c = zone_add(w, "dr", "z1", 36, 36);
             c.params["loPitch"] = "36";
             return c;
         },
         false, [](PreviewWorld& w) { EXPECT_TRUE(device0(w).zones.empty()); }},
        {"a device id taken on the track",
         [](PreviewWorld& w) { add_device(w, "d", "synth"); },
         [](PreviewWorld& w) {
             // The kind differs from that of the existing device, which shows that the id alone
             // decides.
             return catalog(
                 "device.add",
                 {{"trackId", w.trackID(0).text()}, {"deviceId", "d"}, {"kind", "drum"}});
         },
         false,
         {}},
        {"the same device id on another track",
         [](PreviewWorld& w) { add_device(w, "d", "synth"); },
         [](PreviewWorld& w) {
             // Device ids need to be unique only within a track. The kind is left out as well, and
             // comes out as synth.
             return catalog("device.add", {{"trackId", w.trackID(1).text()}, {"deviceId", "d"}});
         },
         true, [](PreviewWorld& w) { EXPECT_EQ(w.track(1).devices.back().kind, "synth"); }},
        {"volume is no device parameter",
         [](PreviewWorld& w) { add_device(w, "d", "synth"); },
         [](PreviewWorld& w) {
             return catalog("device.param.set", {{"trackId", w.trackID(0).text()},
                                                 {"deviceId", "d"},
                                                 {"key", "volume"},
                                                 {"value", 1}});
         },
         false,
         {}},
        {"cutoff is stored", [](PreviewWorld& w) { add_device(w, "d", "synth"); },
         [](PreviewWorld& w) {
             // The value goes in as an integer and is read back as a double.
             return catalog("device.param.set", {{"trackId", w.trackID(0).text()},
                                                 {"deviceId", "d"},
                                                 {"key", "cutoff"},
                                                 {"value", 1200}});
         },
         true, [](PreviewWorld& w) { EXPECT_EQ(device0(w).params.at("cutoff"), 1200.0); }},
        {"clearing a key never set",
         [](PreviewWorld& w) { add_device(w, "d", "synth"); },
         [](PreviewWorld& w) {
             // Clearing a parameter that was never set is a refusal, while clearing a control
             // without a binding further down is accepted.
             return catalog(
                 "device.param.clear",
                 {{"trackId", w.trackID(0).text()}, {"deviceId", "d"}, {"key", "cutoff"}});
         },
         false,
         {}},
        {"one binding per control keeps the first id",
         [](PreviewWorld& w) {
             // Neither this command nor the one under test carries a label, so the id has to come
             // from somewhere else; the check finds a UUID.
             ASSERT_TRUE(w.engine.applyForTesting(catalog(
                 "midi.binding.set",
                 {{"control", control(70)}, {"target", {{"kind", "builtin"}, {"name", "play"}}}})));
         },
         [](PreviewWorld&) {
             return catalog("midi.binding.set",
                            {{"control", control(70)},
                             {"target", {{"kind", "command"}, {"name", "transport.stop"}}}});
         },
         true,
         [](PreviewWorld& w) {
             // Counts by channel and number, not by id, so a second binding for the same control
             // would show up as 2.
             const auto n = std::count_if(
                 w.engine.midiBindings().begin(), w.engine.midiBindings().end(),
                 [](const auto& b) { return b.match.number == 70 && b.match.channel == 1; });
             EXPECT_EQ(n, 1);
             // Only one binding matches the control, and the last one carries the new target, so
             // the second command replaced the first.
             const auto& b = w.engine.midiBindings().back();
             EXPECT_EQ(b.targetSummary, "transport.stop");
             EXPECT_EQ(b.label, "");
             EXPECT_TRUE(Uuid::parse(b.id));
         }},
        {"no control binds noteOn on channel 0 without a number",
         {},
         [](PreviewWorld&) {
             // The instruction is 60 characters long; the summary keeps the first 40 after its
             // prefix.
             return catalog(
                 "midi.binding.set",
                 {{"label", "pad"},
                  {"target", {{"kind", "vantorel"}, {"instruction", std::string(60, 'x')}}}});
         },
         true,
         [](PreviewWorld& w) {
             const auto& b = w.engine.midiBindings().back();
             EXPECT_EQ(b.match, (StudioMidiControl{"noteOn", 0, std::nullopt}));
             // Here the label serves as the id; with no label the id is a UUID.
             EXPECT_EQ(b.id, "pad");
             EXPECT_EQ(b.targetSummary, "Vantorel: " + std::string(40, 'x'));
         }},
        {"a channel given as a real number reads as absent",
         {},
         [](PreviewWorld&) {
             // The JSON library keeps 2.0 as a floating-point value, distinct from the integer 2.
             // The channel therefore falls back to 0, though the number is whole.
             return catalog("midi.binding.set",
                            {{"control", {{"type", "noteOn"}, {"channel", 2.0}, {"number", 5}}}});
         },
         true,
         [](PreviewWorld& w) { EXPECT_EQ(w.engine.midiBindings().back().match.channel, 0); }},
        {"clearing a control with no binding",
         {},
         [](PreviewWorld&) {
             return catalog("midi.binding.clear", {{"control", control(99)}});
         },
         true,
         {}},
        {"clearing without a control",
         {},
         [](PreviewWorld&) { return catalog("midi.binding.clear", J::object()); },
         false,
         {}},
        {"a marker at 5000 lands in bar 1, then is updated",
         [](PreviewWorld& w) {
             // Bars count from 0 here: 5000 / 3840 is 1 in whole numbers, so the marker belongs to
             // bar 1.
             ASSERT_TRUE(w.engine.applyForTesting(catalog(
                 "marker.set", {{"markerId", "m"}, {"label", "Hook"}, {"positionTicks", 5000}})));
             ASSERT_EQ(w.engine.markers().size(), 1u);
             EXPECT_EQ(w.engine.markers()[0].bar, 1);
         },
         [](PreviewWorld&) {
             // The same id updates the marker in place. 8000 / 3840 gives bar 2, and the check
             // compares the whole list, so a leftover copy would fail.
             return catalog("marker.set",
                            {{"markerId", "m"}, {"label", "Drop"}, {"positionTicks", 8000}});
         },
         true,
         [](PreviewWorld& w) {
             EXPECT_EQ(w.engine.markers(), (std::vector<StudioMarker>{{"m", "Drop", 2}}));
         }},
        {"removing an unknown marker",
         {},
         [](PreviewWorld&) {
             return catalog("marker.remove", {{"markerId", "nope"}});
         },
         false,
         {}},
        {"removing an unknown section",
         {},
         [](PreviewWorld&) {
             return catalog("section.remove", {{"sectionId", "nope"}});
         },
         false,
         {}},
        {"a section is stored upper case with its role",
         {},
         [](PreviewWorld&) {
             // The start falls exactly on a bar line, 2 * 3840, and belongs to the bar that begins
             // there.
             return catalog("section.set",
                            {{"sectionId", "pc"}, {"name", "Pre-Chorus 2"}, {"startTicks", 7680}});
         },
         true,
         [](PreviewWorld& w) {
             const auto& s = w.engine.sections();
             // Looks the section up by id, so the row doesn't depend on what other sections the
             // demo has or where this one is placed.
             auto it = std::find_if(s.begin(), s.end(), [](const auto& x) { return x.id == "pc"; });
             ASSERT_NE(it, s.end());
             EXPECT_EQ(it->name, "PRE-CHORUS 2");
             EXPECT_EQ(it->role, StudioSectionRole::chorus);
             EXPECT_EQ(it->startBar, 2);
         }},
        {"reorder to the track count",
         {},
         [](PreviewWorld& w) {
             // The demo has eight tracks, so the valid places are 0 to 7. The count itself is
             // refused, not pulled back to the last place.
             return catalog("track.reorder", {{"trackId", w.trackID(0).text()}, {"newIndex", 8}});
         },
         false,
         {}},
        {"reorder to the last place",
         {},
         [](PreviewWorld& w) {
             return catalog("track.reorder", {{"trackId", w.trackID(0).text()}, {"newIndex", 7}});
         },
         true,
         [](PreviewWorld& w) { EXPECT_EQ(w.track(7).name, "Vocals"); }},
        {"a height above the range",
         {},
         [](PreviewWorld&) {
             // Two rules at once: 500 is cut to 400, and the height is kept under an id that
             // belongs to no track. Heights are a map by track id, and this step doesn't look the
             // track up.
             return catalog("track.setHeight",
                            {{"trackId", counting_uuid(5555).text()}, {"heightPx", 500}});
         },
         true,
         [](PreviewWorld& w) { EXPECT_EQ(w.engine.trackHeights().at(counting_uuid(5555)), 400); }},
        {"a height below the range",
         {},
         [](PreviewWorld& w) {
             // The lower bound of the same range, 24 to 400.
             return catalog("track.setHeight",
                            {{"trackId", w.trackID(2).text()}, {"heightPx", 10}});
         },
         true,
         [](PreviewWorld& w) { EXPECT_EQ(w.engine.trackHeights().at(w.trackID(2)), 24); }},
        {"a fractional height is truncated",
         {},
         [](PreviewWorld& w) {
             // Rounding would give 121; the fraction is cut off instead.
             return catalog("track.setHeight",
                            {{"trackId", w.trackID(2).text()}, {"heightPx", 120.9}});
         },
         true,
         [](PreviewWorld& w) { EXPECT_EQ(w.engine.trackHeights().at(w.trackID(2)), 120); }},
        {"a height past 64 bits",
         {},
         [](PreviewWorld& w) {
             // A 64-bit integer ends near 9.2e18, and converting a larger double to one is
             // undefined in C++. The value is refused before any clamp, so no height of 400
             // appears.
             return catalog("track.setHeight",
                            {{"trackId", w.trackID(2).text()}, {"heightPx", 1e30}});
         },
         false,
         [](PreviewWorld& w) { EXPECT_TRUE(w.engine.trackHeights().empty()); }},
        {"clip gain is capped at 12",
         {},
         [](PreviewWorld& w) {
             return catalog("clip.setGain", {{"clipId", w.clipID(0, 0).text()}, {"gainDb", 20}});
         },
         true,
         [](PreviewWorld& w) { EXPECT_EQ(w.track(0).clips[0].gainDB, 12.0); }},
        {"clip gain is floored at -60",
         {},
         [](PreviewWorld& w) {
             // Together with the row above this gives the range, -60 to 12. Out-of-range gains are
             // accepted and clamped, so the caller sees success with a different value.
             return catalog("clip.setGain", {{"clipId", w.clipID(0, 0).text()}, {"gainDb", -100}});
         },
         true,
         [](PreviewWorld& w) { EXPECT_EQ(w.track(0).clips[0].gainDB, -60.0); }},
        {"clip mute reads a number as a flag",
         {},
         [](PreviewWorld& w) {
             // The flag is lenient about its type: the number 1 counts as true, with no JSON
             // boolean needed.
             return catalog("clip.mute", {{"clipId", w.clipID(0, 0).text()}, {"muted", 1}});
         },
         true,
         [](PreviewWorld& w) { EXPECT_TRUE(w.track(0).clips[0].muted); }},
        {"a track name of the wrong type",
         {},
         [](PreviewWorld& w) {
             // A name of the wrong type is a refusal, whereas a wrongly typed start, key range or
             // channel above falls back to a default.
             return catalog("track.rename", {{"trackId", w.trackID(0).text()}, {"name", 5}});
         },
         false,
         {}},
        {"a colour for no track",
         {},
         [](PreviewWorld&) {
             // Unlike a height, a colour needs a track that exists.
             return catalog("track.setColor",
                            {{"trackId", counting_uuid(5555).text()}, {"color", "#FF0000"}});
         },
         false,
         {}},
        {"track.add in the generic form",
         {},
         [](PreviewWorld& w) {
             // Adding a track is done by the typed `cmd::TrackAdd`. The generic form is refused
             // even with an id that is free.
             return catalog("track.add", {{"trackId", counting_uuid(66).text()}, {"name", "x"}});
         },
         false,
         [](PreviewWorld& w) { EXPECT_EQ(w.engine.tracks().size(), 8u); }},
        {"note.add in the generic form",
         {},
         [](PreviewWorld& w) {
             return catalog("note.add", {{"clipId", w.clipID(0, 0).text()}});
         },
         false,
         {}},
        {"midi.port.role.set in the generic form",
         {},
         [](PreviewWorld&) {
             return catalog("midi.port.role.set", {{"port", "p"}, {"role", "control"}});
         },
         false,
         {}},
    };
}

// Each row starts from a new world, so rows can be added, removed or reordered without affecting
// one another.
TEST(PreviewCatalog, EdgeCases) {
    for (const CatalogCase& c : catalog_cases()) {
        SCOPED_TRACE(c.label);
        PreviewWorld w;
        if (c.setup) c.setup(w);
        // Leaves the whole test, not just the row: after a failed setup the verdict would say
        // nothing about the command.
        if (testing::Test::HasFatalFailure()) return;
        const cmd::Catalog command = c.command(w);
        // Taken after the setup and after the command is built, so the comparison covers the
        // command alone.
        const auto before = w.engine.currentSnapshot();
        const bool ok = w.engine.applyForTesting(command);
        EXPECT_EQ(ok, c.ok);
        if (!ok) {
            auto after = w.engine.currentSnapshot();
            // Compares the complete snapshot, so a command that changes something first and
            // refuses afterwards is caught even in rows without a check.
            EXPECT_EQ(after, before);
        }
        if (c.check) c.check(w);
    }
}

TEST(PreviewCatalog, SectionRoles) {
    // The first two names are the ones to watch: "Pre-Chorus" counts as chorus, and a name holding
    // both words gives verse. The upper-case entry shows that case doesn't matter.
    const std::pair<const char*, StudioSectionRole> cases[] = {
        {"Pre-Chorus 2", StudioSectionRole::chorus}, {"Verse / Chorus", StudioSectionRole::verse},
        {"Big Drop", StudioSectionRole::chorus},     {"Intro", StudioSectionRole::neutral},
        {"BRIDGE", StudioSectionRole::bridge},
    };
    for (const auto& [name, role] : cases)
        EXPECT_EQ(StudioMockEngine::sectionRole(name), role) << name;
}

// A command passes two gates in `send`, the schema and then the application step, and this test
// tells them apart by the message.
TEST(PreviewCatalog, SendRefusesWhatTheSchemaRefusesFirst) {
    PreviewWorld w;
    const uint64_t rev = w.engine.revision();
    const auto r =
        w.send(catalog("track.setHeight", {{"trackId", w.trackID(0).text()}, {"heightPx", 500}}));
    EXPECT_FALSE(r.ok);
    // The table above has the application step accept a height of 500 and clamp it, so this
    // refusal comes from the schema. Only the difference from the step's own wording is fixed
    // here, not the schema's text.
    EXPECT_NE(r.message, "track.setHeight: rejected");
    EXPECT_EQ(w.engine.revision(), rev);
    // This one is well formed, so it gets past the schema and is refused by the application step,
    // with that step's message.
    EXPECT_EQ(w.send(catalog("marker.remove", {{"markerId", "x"}})),
              (StudioCommandResult{false, "marker.remove: rejected"}));
    EXPECT_EQ(w.send(catalog("project.save", J::object())), (StudioCommandResult{true, {}}));
    // Saving changes no content but still counts as an accepted command, and so adds one revision.
    // The two refusals before it added none.
    EXPECT_EQ(w.engine.revision(), rev + 1);
}

TEST(PreviewCatalog, LearnCapturesOnceAfterItsDelay) {
    PreviewWorld w;
    // Read before the learn starts, because the captured event is expected to use up exactly this
    // number.
    const int seqBefore = w.engine.currentSnapshot().midi->vantorel->nextSeq;
    ASSERT_TRUE(w.accepted(catalog("midi.learn.start", {{"device", "Pad"}})));
    // One second is not yet enough. Together with the next step this puts the delay above 1.0 and
    // at or below 1.3 seconds, so a changed delay may need both steps moved.
    w.advance(1.0);
    auto s = w.engine.currentSnapshot();
    ASSERT_TRUE(s.midi);
    EXPECT_TRUE(s.midi->learn.active);
    EXPECT_FALSE(s.midi->learn.captured);
    EXPECT_EQ(s.midi->learn.device, "Pad");
    w.advance(0.3);
    s = w.engine.currentSnapshot();
    // Must come before the dereference below, which is undefined on an empty optional.
    ASSERT_TRUE(s.midi->learn.captured);
    const nlohmann::json captured = *s.midi->learn.captured;
    // The fallbacks differ from the expected values, so a missing key shows up as a failed
    // expectation, not as an exception.
    EXPECT_EQ(captured.value("type", ""), "noteOn");
    EXPECT_EQ(captured.value("number", -1), 36);
    ASSERT_TRUE(s.midi->lastEvent);
    EXPECT_EQ(s.midi->lastEvent->value, 100);
    const int seq = s.midi->lastEvent->seq;
    EXPECT_EQ(seq, seqBefore);
    EXPECT_EQ(s.midi->lastEvent->port, s.midi->ports.at(0).name);
    // Far longer than the first delay, with learning still active. An unchanged sequence number
    // proves that the capture doesn't repeat.
    w.advance(2.0);
    s = w.engine.currentSnapshot();
    EXPECT_EQ(s.midi->lastEvent->seq, seq) << "a second capture";
    ASSERT_TRUE(w.accepted(catalog("midi.learn.stop", J::object())));
    EXPECT_FALSE(w.engine.currentSnapshot().midi->learn.active);
}

}  // namespace
}  // namespace velkor::engine_client

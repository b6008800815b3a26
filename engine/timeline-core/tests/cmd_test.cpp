/*
 * Pins down the command set from three sides: the tables of names, the JSON that commands write,
 * and the value behaviour of Cmd. The table tests come first and establish that a name, an index
 * and a record type all lead to one another. The write tests then run the shared samples and a
 * list of hand-written cases through params_value() and envelope(), comparing keys or exact text.
 * The remaining tests cover equality, copying, the per-record field tables and the enumeration
 * names. Several tests index the samples by command index, so they depend on the samples being in
 * index order.
 */
#include "velkor/timeline_core/cmd.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "catalog_names.hpp"
#include "cmd_samples.hpp"

namespace velkor::timeline_core {
namespace {

using testing::sample_commands;
using testing::sample_f;
using testing::sample_obj;
using testing::sample_u;

// Derives the alternative name from the wire name independently of the table it checks. Dots are
// dropped and the letter after each is raised, as is the first letter: "midi.port.role.set" gives
// "MidiPortRoleSet". Capitals inside a segment are kept, so "project.setKey" gives
// "ProjectSetKey".
std::string alt_name_by_rule(std::string_view wire) {
    std::string out;
    bool upper = true;
    for (char c : wire) {
        if (c == '.') {
            upper = true;
            continue;
        }
        // The cast is required: passing std::toupper a negative char value is undefined behaviour.
        out.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
        upper = false;
    }
    return out;
}

// Reads the keys from the field table of R without needing an instance; the caller names R
// explicitly. A record without members gives an empty list.
template <class R>
std::vector<std::string> keys_in_declared_order() {
    std::vector<std::string> keys;
    for_each_field_info<R>([&](const auto& field) { keys.emplace_back(field.key); });
    return keys;
}

TEST(CmdTable, NamesFollowTheWireRules) {
    // Fatal, so that the fixed positions below are not read from a table of another size.
    ASSERT_EQ(cmd_count, 119u);
    EXPECT_EQ(cmd_names.front(), "project.new");
    // Fixed positions in the middle catch an insertion or removal that leaves the first and last
    // names in place.
    EXPECT_EQ(cmd_names[74], "mix.gain");
    EXPECT_EQ(cmd_names[105], "route.node.add");
    EXPECT_EQ(cmd_names.back(), "studio.importStemSession");

    std::set<std::string_view> distinct;
    // Indexed directly by the number of segments, 2 to 4, so slots 0 and 1 stay unused.
    int segments_count[5] = {};
    for (std::size_t i = 0; i < cmd_count; ++i) {
        const std::string_view name = cmd_names[i];
        SCOPED_TRACE(std::string(name));
        distinct.insert(name);
        // The bounds are tight: "mix.eq" has 6 characters and "studio.importStemSession" has 24.
        EXPECT_GE(name.size(), 6u);
        EXPECT_LE(name.size(), 24u);
        // Area word of lower-case letters, then lower-camel-case segments of letters.
        int segments = 1;
        bool at_segment_start = true;
        for (char c : name) {
            if (c == '.') {
                ++segments;
                at_segment_start = true;
                continue;
            }
            EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(c)));
            // In the area word every letter must be lower case; in later segments only the first
            // must be. The K in "project.setKey" passes because it is in segment 2 and not at its
            // start.
            if (at_segment_start || segments == 1) {
                EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)));
            }
            at_segment_start = false;
        }
        // These two checks are fatal because the count is used as an array index right after them.
        ASSERT_GE(segments, 2);
        ASSERT_LE(segments, 4);
        ++segments_count[segments];
        EXPECT_EQ(cmd_alt_names[i], alt_name_by_rule(name));
        EXPECT_EQ(Cmd::name(i), name);
        EXPECT_EQ(Cmd::alt_name(i), cmd_alt_names[i]);
    }
    EXPECT_EQ(distinct.size(), cmd_count);
    // The three counts add up to 119, the size of the table. The one name with four segments is
    // "midi.port.role.set".
    EXPECT_EQ(segments_count[2], 89);
    EXPECT_EQ(segments_count[3], 29);
    EXPECT_EQ(segments_count[4], 1);
    EXPECT_EQ(cmd_alt_names[cmd_index_v<ClipPhaseAnchorSet>], "ClipPhaseAnchorSet");
    EXPECT_EQ(cmd_alt_names[cmd_index_v<MixEq>], "MixEq");
    // Compares addresses: names() must return a reference to the table itself, not a copy of it.
    EXPECT_EQ(&Cmd::names(), &cmd_names);
}

TEST(CmdTable, IndexOrderIsTheCommandSetOrder) {
    // Callers see this order: apply dispatch and the unknown-command message. It is
    // the catalogue's order in these blocks (first and last name of each, inclusive).
    const std::vector<std::pair<std::string_view, std::string_view>> blocks = {
        {"project.new", "project.setTimeSig"},
        {"project.setPhaseAnchor", "project.setPhaseAnchor"},
        {"project.setKey", "transport.metronome"},
        {"record.start", "midi.reload"},
        {"track.add", "device.param.clear"},
        {"clip.place", "clip.placeMidi"},
        {"note.add", "note.quantize"},
        {"clip.move", "clip.rename"},
        {"autolane.show", "txn.commit"},
        {"route.node.add", "fx.sidechain.clear"},
        {"studio.importStemSession", "studio.importStemSession"}};
    const auto& catalogue = testing::catalog_command_names;
    // Uses a non-fatal check because GoogleTest's fatal assertions work only in functions
    // returning void, and this lambda returns an iterator.
    const auto at = [&](std::string_view name) {
        const auto it = std::find(catalogue.begin(), catalogue.end(), name);
        EXPECT_NE(it, catalogue.end()) << name;
        return it;
    };
    std::vector<std::string_view> expected;
    for (const auto& [first, last] : blocks) {
        const auto from = at(first);
        const auto to = at(last);
        // A block whose last name came before its first would form an invalid iterator range, so
        // the test stops before the insert.
        ASSERT_LE(from, to) << first << " .. " << last;
        // Blocks include their last name, hence the + 1. A block that names the same command
        // twice, such as project.setPhaseAnchor, contributes exactly one entry.
        expected.insert(expected.end(), from, to + 1);
    }
    // A gap or an overlap between blocks would change the total, which is reported here before the
    // long comparison of names.
    ASSERT_EQ(expected.size(), 119u);
    EXPECT_EQ(std::vector<std::string_view>(cmd_names.begin(), cmd_names.end()), expected);
}

// The lookup neither trims, folds case nor accepts prefixes. Among the near misses,
// "project.setkey" differs from a real name in one letter's case, and "mix.eq." has one dot too
// many.
TEST(CmdTable, LookupIsExactBytes) {
    EXPECT_EQ(cmd_index_of("project.new"), 0u);
    EXPECT_EQ(cmd_index_of("midi.port.role.set"), 23u);
    EXPECT_EQ(cmd_index_of("studio.importStemSession"), 118u);
    for (const char* near_miss :
         {"Project.new", "project.New", "project.setkey", " project.new", "project.new ",
          "project_new", "project", "", "clip.splat", "mix.eq."}) {
        EXPECT_EQ(cmd_index_of(near_miss), std::nullopt) << '"' << near_miss << '"';
    }
    // Round trip over the whole table. It would also fail on a duplicate name, since one name
    // cannot map to two indices.
    for (std::size_t i = 0; i < cmd_count; ++i)
        EXPECT_EQ(cmd_index_of(cmd_names[i]), i);
}

TEST(CmdTable, IndexDispatchReachesEachRecordType) {
    for (std::size_t i = 0; i < cmd_count; ++i) {
        // Checks two routes to the index: the compile-time constant for R, and the index reported
        // by a Cmd built from a default R. Every record must therefore be default-constructible,
        // and the lambda must return the same pair type for all of them.
        const auto [index, built] = visit_cmd_type(i, []<class R>(std::type_identity<R>) {
            return std::pair{cmd_index_v<R>, Cmd{R{}}.index()};
        });
        EXPECT_EQ(index, i);
        EXPECT_EQ(built, i);
    }
}

TEST(CmdSamples, OneSamplePerCommandInIndexOrder) {
    const auto samples = sample_commands();
    // Fatal, because the loop indexes the samples up to cmd_count. The order proved here is what
    // lets other tests write samples[cmd_index_v<NoteAdd>].
    ASSERT_EQ(samples.size(), cmd_count);
    for (std::size_t i = 0; i < cmd_count; ++i) {
        EXPECT_EQ(samples[i].index(), i);
        EXPECT_EQ(samples[i].name(), cmd_names[i]);
        EXPECT_EQ(samples[i].alt_name(), cmd_alt_names[i]);
    }
}

TEST(CmdWrite, FullyPopulatedRecordsWriteEveryMember) {
    // Samples set every optional member, so the written keys are the record's
    // whole field table, and every value has a JSON type its form allows.
    for (const Cmd& cmd : sample_commands()) {
        SCOPED_TRACE(std::string(cmd.name()));
        const nlohmann::json params = cmd.params_value();
        ASSERT_TRUE(params.is_object());
        std::set<std::string> expected;
        // Recovers the record type from the command, then collects its keys. Sets are compared
        // because plain nlohmann::json sorts members by key, so the declared order is not visible
        // in the params.
        cmd.visit([&]<class R>(const R&) {
            for (auto& k : keys_in_declared_order<R>())
                expected.insert(k);
        });
        std::set<std::string> written;
        for (const auto& [key, value] : params.items()) {
            written.insert(key);
            // An unset optional must be absent, not written as null.
            EXPECT_FALSE(value.is_null()) << key;
        }
        EXPECT_EQ(written, expected);
    }
}

TEST(CmdWrite, NineCommandsWithoutMembersWriteEmptyObject) {
    std::size_t empty = 0;
    for (const Cmd& cmd : sample_commands()) {
        const auto params = cmd.params_value();
        if (params.empty()) {
            ++empty;
            // empty() is also true for a JSON null, whose text is "null"; comparing the text makes
            // sure that an object was written.
            EXPECT_EQ(params.dump(), "{}") << cmd.name();
        }
    }
    // The nine are ProjectSave, TransportPlay, TransportStop, TransportLoopClear, RecordRotate,
    // RecordStop, RecordCancel, MidiLearnStop and MidiReload. Giving one of them a member, or
    // adding another record without members, changes this count.
    EXPECT_EQ(empty, 9u);
    EXPECT_EQ(Cmd{ProjectSave{}}.envelope().dump(), R"({"name":"project.save","params":{}})");
}

// One exact-text case: a label printed when the case fails, the command, and the params text it
// must write.
struct WriteCase {
    const char* what;
    Cmd cmd;
    const char* params;
};

TEST(CmdWrite, WrittenFormsAreExact) {
    const std::string h(64, 'a');
    // Expected texts are compact and have their keys in alphabetical order, at nested levels too,
    // while lists keep the order given. The cases pin the line between unset and set: an unset
    // optional leaves no key, but 0, false, "" and [] are written. They also pin the number form,
    // so 120 and 120.0 are different outputs, and the integer limits INT64_MIN and UINT64_MAX must
    // appear digit for digit.
    const std::vector<WriteCase> cases = {
        {"project.new keeps its own name member", ProjectNew{.name = "Demo"}, R"({"name":"Demo"})"},
        {"unset colour is left out", SectionSet{.section_id = "s", .name = "A", .start_ticks = 0},
         R"({"name":"A","sectionId":"s","startTicks":0})"},
        {"set colour is written",
         MarkerSet{.marker_id = "m", .position_ticks = 5, .label = "L", .color = "#000000"},
         R"({"color":"#000000","label":"L","markerId":"m","positionTicks":5})"},
        {"index 0 is written", TrackAdd{.track_id = "t", .name = "N", .index = 0},
         R"({"index":0,"name":"N","trackId":"t"})"},
        {"unset index is left out", TrackAdd{.track_id = "t", .name = "N"},
         R"({"name":"N","trackId":"t"})"},
        {"integer tempo", ProjectSetTempo{.bpm = sample_u(120)}, R"({"bpm":120})"},
        {"float tempo keeps its fraction", ProjectSetTempo{.bpm = sample_f(120.0)},
         R"({"bpm":120.0})"},
        {"fractional tempo", ProjectSetTempo{.bpm = sample_f(120.5)}, R"({"bpm":120.5})"},
        {"float pitch stays float",
         DeviceZoneAdd{.track_id = "t",
                       .device_id = "d",
                       .zone_id = "z",
                       .source_id = "s",
                       .root_pitch = sample_f(60.0),
                       .lo_pitch = sample_u(0),
                       .hi_pitch = sample_u(127)},
         R"({"deviceId":"d","hiPitch":127,"loPitch":0,"rootPitch":60.0,"sourceId":"s","trackId":"t","zoneId":"z"})"},
        {"members sorted by key",
         ClipPlace{.clip_id = "c",
                   .track_id = "t",
                   .asset_hash = "h",
                   .start_ticks = 1,
                   .length_ticks = 2,
                   .source_offset_ticks = 3},
         R"({"assetHash":"h","clipId":"c","lengthTicks":2,"sourceOffsetTicks":3,"startTicks":1,"trackId":"t"})"},
        {"nested notes sorted by key, list order kept",
         NoteAdd{.clip_id = "c",
                 .notes = {NoteSpec{.note_id = "b",
                                    .start_ticks = 9,
                                    .length_ticks = 1,
                                    .pitch = 255,
                                    .velocity = sample_f(64.5)},
                           NoteSpec{.note_id = "a",
                                    .start_ticks = 0,
                                    .length_ticks = 2,
                                    .pitch = 0,
                                    .velocity = sample_u(1)}}},
         R"({"clipId":"c","notes":[{"lengthTicks":1,"noteId":"b","pitch":255,"startTicks":9,"velocity":64.5},)"
         R"({"lengthTicks":2,"noteId":"a","pitch":0,"startTicks":0,"velocity":1}]})"},
        {"note timings",
         NoteTimingSet{.clip_id = "c",
                       .notes = {NoteTiming{.note_id = "n", .start_ticks = 3, .length_ticks = 4}}},
         R"({"clipId":"c","notes":[{"lengthTicks":4,"noteId":"n","startTicks":3}]})"},
        {"negative deltas",
         NoteMove{.clip_id = "c", .note_ids = {"x", "a"}, .delta_ticks = -960, .delta_pitch = -12},
         R"({"clipId":"c","deltaPitch":-12,"deltaTicks":-960,"noteIds":["x","a"]})"},
        {"extreme widths",
         NoteVelocitySet{.clip_id = "c", .note_ids = {"n"}, .delta_velocity = INT64_MIN},
         R"({"clipId":"c","deltaVelocity":-9223372036854775808,"noteIds":["n"]})"},
        {"u64 max", TransportSeek{.position_ticks = UINT64_MAX},
         R"({"positionTicks":18446744073709551615})"},
        {"small enumerations by name",
         ClipTrim{.clip_id = "c", .edge = TrimEdgeWire::End, .delta_ticks = 1},
         R"({"clipId":"c","deltaTicks":1,"edge":"end"})"},
        {"fade edge and curve",
         ClipFadeSet{.clip_id = "c",
                     .edge = FadeEdge::In,
                     .length_ticks = 0,
                     .shape = FadeCurve::EqualPower},
         R"({"clipId":"c","edge":"in","lengthTicks":0,"shape":"equalPower"})"},
        {"note edge",
         NoteResize{.clip_id = "c", .note_ids = {"n"}, .edge = NoteEdge::Leading, .delta_ticks = 0},
         R"({"clipId":"c","deltaTicks":0,"edge":"leading","noteIds":["n"]})"},
        {"send bus", MixSend{.track_id = "t", .bus = SendBus::A, .amount = sample_u(1)},
         R"({"amount":1,"bus":"a","trackId":"t"})"},
        {"crossfade without shape",
         ClipCrossfadeSet{.clip_id_a = "a", .clip_id_b = "b", .length_ticks = 0},
         R"({"clipIdA":"a","clipIdB":"b","lengthTicks":0})"},
        {"conform warp without ratio", ClipWarpSet{.clip_id = "c", .mode = WarpMode::Conform},
         R"({"clipId":"c","mode":"conform"})"},
        {"eq without q",
         MixEq{.track_id = "t", .band = 0, .freq_hz = sample_u(80), .gain_db = sample_u(0)},
         R"({"band":0,"freqHz":80,"gainDb":0,"trackId":"t"})"},
        {"limiter keeps unset settings out", MixLimiterSet{.enabled = false},
         R"({"enabled":false})"},
        {"parameter path as text",
         AutolaneClear{.track_id = "t", .target = testing::sample_path("bus.b1.fx.f1.mix")},
         R"({"target":"bus.b1.fx.f1.mix","trackId":"t"})"},
        {"master host", FxAdd{.target = NodeRef::master(), .fx_id = "f", .kind = FxKind::Limiter},
         R"({"fxId":"f","kind":"limiter","target":"master"})"},
        {"bus host", FxRemove{.target = NodeRef::bus("b1"), .fx_id = "f"},
         R"({"fxId":"f","target":"bus.b1"})"},
        {"routing from master",
         RouteConnect{.edge_id = "e",
                      .from = NodeRef::master(),
                      .to = NodeRef::track("t"),
                      .level = sample_u(1),
                      .tap = Tap::Post},
         R"({"edgeId":"e","from":"master","level":1,"tap":"post","to":"track.t"})"},
        {"node kind", RouteNodeAdd{.node_id = "n", .kind = NodeKind::Bus, .name = "FX"},
         R"({"kind":"bus","name":"FX","nodeId":"n"})"},
        {"scope as text",
         GenRevise{.request_id = "r",
                   .clip_id = "c",
                   .region_start_ticks = 0,
                   .region_end_ticks = 1,
                   .scope = "vocals",
                   .request = sample_obj(R"({"instruction":"x"})")},
         R"({"clipId":"c","regionEndTicks":1,"regionStartTicks":0,"request":{"instruction":"x"},"requestId":"r","scope":"vocals"})"},
        {"scope as list keeps order",
         GenRevise{.request_id = "r",
                   .clip_id = "c",
                   .region_start_ticks = 0,
                   .region_end_ticks = 1,
                   .scope = nlohmann::json::array({"drums", "bass"}),
                   .request = sample_obj("{}")},
         R"({"clipId":"c","regionEndTicks":1,"regionStartTicks":0,"request":{},"requestId":"r","scope":["drums","bass"]})"},
        {"landed without latency, identity as given",
         GenLanded{
             .request_id = "r",
             .source_command = "gen.song",
             .take_id = "k",
             .asset_hashes = {{"mix", "h"}, {"bass", "g"}},
             .engine_identity = nlohmann::json::parse(R"({"seed":-1,"model":"m","device":"cpu"})")},
         R"({"assetHashes":{"bass":"g","mix":"h"},"engineIdentity":{"device":"cpu","model":"m","seed":-1},)"
         R"("requestId":"r","sourceCommand":"gen.song","takeId":"k"})"},
        {"binding target as given",
         MidiBindingSet{
             .target = sample_obj(
                 R"({"params":{"trackId":"$track:1","gainDb":"$value"},"kind":"command","name":"mix.gain"})")},
         R"({"target":{"kind":"command","name":"mix.gain","params":{"gainDb":"$value","trackId":"$track:1"}}})"},
        {"import with only the required members",
         ImportAudio{.source_path = "/a.wav", .target_track_id = "t"},
         R"({"sourcePath":"/a.wav","targetTrackId":"t"})"},
        {"record start with explicit zero", RecordStart{.track_id = "t", .start_ticks = 0},
         R"({"startTicks":0,"trackId":"t"})"},
        {"empty reason is written", TxnBegin{.txn_id = "x", .reason = ""},
         R"({"reason":"","txnId":"x"})"},
        {"no reason", TxnBegin{.txn_id = "x"}, R"({"txnId":"x"})"},
        {"empty stem list is written",
         ExportStems{.output_dir = "/o", .format = "wav", .stems = std::vector<std::string>{}},
         R"({"format":"wav","outputDir":"/o","stems":[]})"},
        {"metadata object",
         PublishTrack{
             .asset_hash = "h", .title = "T", .metadata = sample_obj(R"({"b":[1,2],"a":null})")},
         R"({"assetHash":"h","metadata":{"a":null,"b":[1,2]},"title":"T"})"},
    };
    for (const auto& c : cases) {
        // Compares text rather than JSON values, because nlohmann::json treats 120 and 120.0 as
        // equal and would hide a changed number form.
        EXPECT_EQ(c.cmd.params_value().dump(), c.params) << c.what;
        const auto env = c.cmd.envelope();
        // The envelope holds exactly two members, name and params.
        EXPECT_EQ(env.size(), 2u) << c.what;
        EXPECT_EQ(env.at("name"), std::string(c.cmd.name())) << c.what;
    }
    // ProjectNew has a member called name as well. It must stay inside params and not collide with
    // the command name in the envelope.
    EXPECT_EQ(Cmd{ProjectNew{.name = "Demo"}}.envelope().dump(),
              R"({"name":"project.new","params":{"name":"Demo"}})");
}

// Equality takes the number form into account, not just the numeric value. The two commands write
// 120 and 120.0, so treating them as equal would let one replace the other and change the written
// text.
TEST(CmdValue, TempoShapesAreDifferentCommands) {
    const Cmd a = ProjectSetTempo{.bpm = sample_u(120)};
    const Cmd b = ProjectSetTempo{.bpm = sample_f(120.0)};
    EXPECT_NE(a, b);
    EXPECT_EQ(a, Cmd{ProjectSetTempo{.bpm = sample_u(120)}});
}

TEST(CmdValue, CopyIsDeep) {
    const auto samples = sample_commands();
    // Indexing by cmd_index_v works because the samples are in index order.
    Cmd copy = samples[cmd_index_v<NoteAdd>];
    EXPECT_EQ(copy, samples[cmd_index_v<NoteAdd>]);
    // get_if returns a pointer into the command itself, so this changes the copy in place. A copy
    // that shared its notes with the sample would alter both, and the next two checks would fail.
    copy.get_if<NoteAdd>()->notes[0].note_id = "changed";
    EXPECT_NE(copy, samples[cmd_index_v<NoteAdd>]);
    EXPECT_EQ(samples[cmd_index_v<NoteAdd>].get_if<NoteAdd>()->notes[0].note_id, "n1");
    // Asking for a record type that the command does not hold gives nullptr.
    EXPECT_EQ(copy.get_if<TrackAdd>(), nullptr);

    // Repeats the check for a JSON object member, which has storage of its own apart from the list
    // of notes. The sample's caption is "dreamy synth pop", so writing "other" must make the two
    // differ.
    Cmd req = samples[cmd_index_v<GenSong>];
    req.get_if<GenSong>()->request["caption"] = "other";
    EXPECT_NE(req, samples[cmd_index_v<GenSong>]);
}

TEST(CmdFields, TablesListMembersInDeclaredOrderWithPresence) {
    EXPECT_EQ(keys_in_declared_order<ClipPlace>(),
              (std::vector<std::string>{"clipId", "trackId", "assetHash", "startTicks",
                                        "lengthTicks", "sourceOffsetTicks"}));
    EXPECT_EQ(
        keys_in_declared_order<NoteSpec>(),
        (std::vector<std::string>{"noteId", "startTicks", "lengthTicks", "pitch", "velocity"}));
    EXPECT_EQ(keys_in_declared_order<NoteTiming>(),
              (std::vector<std::string>{"noteId", "startTicks", "lengthTicks"}));
    EXPECT_TRUE(keys_in_declared_order<ProjectSave>().empty());

    // Presence flags follow the declared order: track_id is required, and the device, start and
    // punch-out after it are optional.
    std::vector<bool> required;
    for_each_field_info<RecordStart>(
        [&](const auto& field) { required.push_back(field.required); });
    EXPECT_EQ(required, (std::vector<bool>{true, false, false, false}));
    // Checked while compiling: the size of a field table is a constant expression.
    static_assert(field_count_v<MidiBindingSet> == 6);
}

TEST(CmdFields, MutableVisitReachesTheMembers) {
    TrackRename rec{.track_id = "t1", .name = "Old"};
    // The visitor receives the member by reference, so appending to it changes rec. Adding the key
    // to the text shows that each key is paired with its own member: "t1" becomes "t1|trackId".
    for_each_field(rec, [](std::string_view key, auto& member) {
        // if constexpr drops the append for members that are not strings, where it might not
        // compile. The reference has to be stripped first, because decltype(member) is a reference
        // type and would never equal std::string.
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(member)>, std::string>)
            member += "|" + std::string(key);
    });
    EXPECT_EQ(rec.track_id, "t1|trackId");
    EXPECT_EQ(rec.name, "Old|name");
}

TEST(CmdVocab, SmallEnumerationsHaveTheirWireNames) {
    EXPECT_EQ(vocab_name(SendBus::A), "a");
    EXPECT_EQ(vocab_name(SendBus::B), "b");
    EXPECT_EQ(vocab_name(FadeEdge::In), "in");
    EXPECT_EQ(vocab_name(FadeEdge::Out), "out");
    EXPECT_EQ(vocab_name(NoteEdge::Leading), "leading");
    EXPECT_EQ(vocab_name(NoteEdge::Trailing), "trailing");
    EXPECT_EQ(vocab_name(TrimEdgeWire::Start), "start");
    EXPECT_EQ(vocab_name(TrimEdgeWire::End), "end");
    // Parsing is case-sensitive: the wire name is "a", so "A" gives no value rather than
    // SendBus::A.
    EXPECT_EQ(parse_vocab<SendBus>("A"), std::nullopt);
    EXPECT_EQ(parse_vocab<TrimEdgeWire>("end"), TrimEdgeWire::End);
}

}  // namespace
}  // namespace velkor::timeline_core

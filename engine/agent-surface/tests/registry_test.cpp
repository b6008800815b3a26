/*
 * Pins down what the tool registry promises: which tools exist, their order and names, and each
 * one's tier, kind and argument schema. Most tests build a list with registry::tool_defs() and
 * hold it against the timeline catalogue and against kHandWritten, the tools that no catalogue
 * command backs. def_named picks single definitions out of such a list, and the last test runs a
 * table of arguments through tc::schema::validate. The totals are written out as numbers, so
 * adding a command or a tool means changing them here too. The tests share only constant data, so
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/timeline_core/catalog.hpp"
#include "velkor/timeline_core/schema.hpp"

namespace velkor::agent_surface {
namespace {

using nlohmann::json;
namespace tc = velkor::timeline_core;

// Order matters here: the first test compares these names with the definitions index by index,
// straight after the command tools, so a misplaced entry fails even when the set of names is
// right. A new tool goes at the position where the registry emits it.
const std::vector<std::string> kHandWritten = {
    "studio_snapshot",
    "studio_journal",
    "studio_engine_stats",
    "studio_meters",
    "studio_capabilities",
    "studio_manifest",
    "studio_waveform",
    "studio_takes",
    "studio_lineage",
    "studio_purge_takes",
    "gen_submit",
    "gen_status",
    "gen_cancel",
    "gen_capabilities",
    "studio_open_in_studio",
    "studio_revise",
    "studio_audition",
    "studio_commit",
    "studio_finalize",
    "studio_discard",
    "studio_extend",
    "studio_commit_extend",
    "studio_layer",
    "studio_commit_layer",
    "studio_undo",
    "studio_redo",
    "studio_metronome_set",
    "studio_note_preview",
    "studio_performance_keep",
    "studio_performance_discard",
};

// The result refers into defs, so the caller has to keep the list in a named variable for as long
// as it uses the definition; passing tool_defs() directly would leave the reference dangling.
const ToolDef& def_named(const std::vector<ToolDef>& defs, std::string_view name) {
    for (const auto& d : defs) {
        if (d.name == name) return d;
    }
    // A missing name is recorded as a non-fatal failure, so the calling test carries on. The
    // static default definition gives it something valid to refer to after this function has
    // returned.
    ADD_FAILURE() << "no tool " << name;
    static const ToolDef none;
    return none;
}

TEST(ToolRegistry, CommandToolsFollowTheCatalogueThenTheHandWrittenOnes) {
    const auto defs = registry::tool_defs();
    // 148 is 119 catalogue commands, less the one excluded, plus the 30 entries of kHandWritten.
    ASSERT_EQ(defs.size(), 148u);
    const auto& names = tc::Catalog::get().names();
    ASSERT_EQ(names.size(), 119u);
    std::size_t i = 0;
    for (const auto& command : names) {
        // The excluded command is skipped without advancing i, so the definitions after it must
        // close up with no gap. From that point on, i lags one behind the position in the
        // catalogue.
        if (command == "gen.landed") continue;
        // Stops the test before defs[i] could read past the end, should the registry be shorter
        // than the catalogue suggests.
        ASSERT_LT(i, defs.size());
        EXPECT_EQ(defs[i].catalogCommand, command);
        EXPECT_EQ(defs[i].name, registry::tool_name_for(command));
        EXPECT_EQ(defs[i].kind, ToolKind::Command);
        ++i;
    }
    EXPECT_EQ(i, 118u);
    for (const auto& name : kHandWritten) {
        ASSERT_LT(i, defs.size());
        EXPECT_EQ(defs[i].name, name);
        // The absence of a catalogue command is what tells a hand-written tool from a generated
        // one, whatever its name looks like.
        EXPECT_FALSE(defs[i].catalogCommand.has_value()) << name;
        ++i;
    }
    EXPECT_EQ(defs.front().name, "studio_project_new");
    EXPECT_EQ(defs.back().name, "studio_performance_discard");

    std::set<std::string> unique;
    for (const auto& d : defs) {
        // insert reports false in .second when the name is already in the set. This catches a
        // hand-written name colliding with one derived from a command, which the positional checks
        // would accept if both lists expected it.
        EXPECT_TRUE(unique.insert(d.name).second) << "duplicate " << d.name;
        EXPECT_TRUE(d.inputSchema.is_object()) << d.name;
        // Every schema must be one the validator understands: an empty object
        // or the tool's own minimal arguments never report an unknown keyword.
        for (const auto& msg : tc::schema::validate(d.inputSchema, json::object())) {
            // Other messages are expected and let through: a tool with required arguments rightly
            // complains about an empty object. Only the wording that shows a schema using a
            // keyword the validator does not know counts as a failure.
            EXPECT_EQ(msg.find("unsupported"), std::string::npos) << d.name << ": " << msg;
            EXPECT_EQ(msg.find("unknown keyword"), std::string::npos) << d.name << ": " << msg;
        }
    }
    EXPECT_FALSE(unique.contains("studio_gen_landed"));
}

TEST(ToolRegistry, NamingRule) {
    // The rule these rows trace: prefix "studio_", turn dots into underscores, and put an
    // underscore before a capital while lowering it. A run of capitals counts as one word (setBPM
    // gives set_bpm), a capital right after a dot gets no second underscore (a.B gives a_b), and a
    // digit ends a word (mix2Gain gives mix2_gain). The prefix is added even when the command
    // already starts with "studio.", hence studio_studio_import_stem_session.
    const std::pair<const char*, const char*> cases[] = {
        {"track.add", "studio_track_add"},
        {"clip.fade.set", "studio_clip_fade_set"},
        {"project.setTimeSig", "studio_project_set_time_sig"},
        {"record.inputListen", "studio_record_input_listen"},
        {"take.auditionMix", "studio_take_audition_mix"},
        {"studio.importStemSession", "studio_studio_import_stem_session"},
        {"note.velocity.set", "studio_note_velocity_set"},
        {"clip.placeMidi", "studio_clip_place_midi"},
        {"project.setBPM", "studio_project_set_bpm"},
        {"a.B", "studio_a_b"},
        {"mix2Gain", "studio_mix2_gain"},
    };
    for (const auto& [command, tool] : cases) {
        EXPECT_EQ(registry::tool_name_for(command), tool) << command;
    }
}

TEST(ToolRegistry, TiersKindsAndConfirmation) {
    const auto defs = registry::tool_defs();
    // The full list of command tools that need confirmation. The loop checks it in both
    // directions, so a command tool that gains or loses the requirement fails until this set is
    // changed.
    const std::set<std::string> confirm = {
        "studio_track_remove",    "studio_clip_remove",   "studio_take_purge",
        "studio_export_master",   "studio_export_stems",  "studio_export_region",
        "studio_export_manifest", "studio_publish_track", "studio_midi_map_export"};
    int maintenance = 0;
    for (const auto& d : defs) {
        if (d.kind == ToolKind::Command) {
            const bool listed = confirm.contains(d.name);
            EXPECT_EQ(d.confirmRequired, listed) << d.name;
            // For command tools, tier and confirmation go together: Manage exactly when
            // confirmation is required, otherwise Perform.
            EXPECT_EQ(d.tier, listed ? ToolTier::Manage : ToolTier::Perform) << d.name;
            // The definitions are const, and operator[] on a const json value needs the key to
            // exist, since it cannot insert one. That is why "confirm" is read only after the
            // listed check.
            const auto& props = d.inputSchema["properties"];
            EXPECT_EQ(props.contains("confirm"), listed) << d.name;
            if (listed) {
                // The const keyword makes true the sole accepted value, so a call with confirm set
                // to false is turned down by the schema itself. SchemaCases shows this for
                // studio_take_purge, along with the string "true".
                EXPECT_EQ(props["confirm"]["const"], true);
                EXPECT_EQ(props["confirm"]["type"], "boolean");
                // A JSON array may hold the same string twice, so the entries are counted rather
                // than merely searched; "confirm" has to be appended once and not repeated.
                int count = 0;
                for (const auto& r : d.inputSchema["required"])
                    count += r == "confirm";
                EXPECT_EQ(count, 1) << d.name;
            }
        }
        if (d.kind == ToolKind::Maintenance) ++maintenance;
    }
    EXPECT_EQ(maintenance, 1);
    const auto& purge = def_named(defs, "studio_take_purge");
    // JSON arrays compare in order, so this also fixes that "confirm" comes after the command's
    // own required arguments.
    EXPECT_EQ(purge.inputSchema["required"], json({"takeId", "confirm"}));

    const auto& purge_takes = def_named(defs, "studio_purge_takes");
    EXPECT_EQ(purge_takes.kind, ToolKind::Maintenance);
    EXPECT_EQ(purge_takes.tier, ToolTier::Manage);
    EXPECT_TRUE(purge_takes.confirmRequired);
    // The whole property is compared, which shows there is no const keyword here, unlike in the
    // command tools. A false value therefore passes this schema, as the maintenance rows of
    // SchemaCases expect, and has to be dealt with when the tool runs.
    EXPECT_EQ(purge_takes.inputSchema["properties"]["confirm"],
              json({{"type", "boolean"},
                    {"description", "Must be true (destructive: deletes take audio)."}}));

    for (const auto& name : kHandWritten) {
        const auto& d = def_named(defs, name);
        // Kind alone does not settle the tier. Read tools and studio_audition are expected at Read
        // and studio_purge_takes at Manage; the rest fall through to Perform, including
        // gen_status, whose kind is Gen.
        const ToolTier want = d.kind == ToolKind::Read || name == "studio_audition" ? ToolTier::Read
                              : name == "studio_purge_takes" ? ToolTier::Manage
                                                             : ToolTier::Perform;
        EXPECT_EQ(d.tier, want) << name;
        EXPECT_EQ(d.inputSchema["type"], "object") << name;
        EXPECT_EQ(d.inputSchema["additionalProperties"], false) << name;
        EXPECT_TRUE(d.inputSchema["required"].is_array()) << name;
    }
    // One sample for each of four kinds. Together with Command, Maintenance and Read, these are
    // the seven kinds that SchemaCases counts.
    EXPECT_EQ(def_named(defs, "studio_open_in_studio").kind, ToolKind::Landing);
    EXPECT_EQ(def_named(defs, "gen_status").kind, ToolKind::Gen);
    EXPECT_EQ(def_named(defs, "studio_undo").kind, ToolKind::Session);
    EXPECT_EQ(def_named(defs, "studio_commit").kind, ToolKind::Revise);
}

TEST(ToolRegistry, ImportAudioPlacementHints) {
    const auto defs = registry::tool_defs();
    const auto& d = def_named(defs, "studio_import_audio");
    EXPECT_EQ(d.tier, ToolTier::Perform);
    EXPECT_FALSE(d.confirmRequired);
    const auto& props = d.inputSchema["properties"];
    // An empty clip id and a negative or fractional start are refused by the schema, before the
    // command sees them.
    EXPECT_EQ(props["clipId"]["minLength"], 1);
    EXPECT_EQ(props["startTicks"]["minimum"], 0);
    EXPECT_EQ(props["startTicks"]["type"], "integer");
    // The schema still offers these two switches, so the description has to tell a caller that
    // they have no effect yet. The tests fix only the opening words and leave the rest free.
    EXPECT_TRUE(props["separate"]["description"].get<std::string>().starts_with("NOT IMPLEMENTED"));
    EXPECT_TRUE(props["conform"]["description"].get<std::string>().starts_with("NOT IMPLEMENTED"));
    const auto& original = tc::Catalog::get().spec("import.audio")->params_schema["properties"];
    // Properties the tool does not reword must equal the catalogue's, description included. For
    // "separate" only the type is compared, because its description differs on purpose.
    EXPECT_EQ(props["sourcePath"], original["sourcePath"]);
    EXPECT_EQ(props["targetTrackId"], original["targetTrackId"]);
    EXPECT_EQ(props["separate"]["type"], original["separate"]["type"]);
}

TEST(ToolRegistry, LookupIsExact) {
    EXPECT_EQ(registry::tool_by_name("studio_snapshot")->kind, ToolKind::Read);
    // Lookup neither folds case nor trims spaces, and the name that the excluded command would
    // have had finds nothing.
    EXPECT_FALSE(registry::tool_by_name("Studio_snapshot").has_value());
    EXPECT_FALSE(registry::tool_by_name("studio_snapshot ").has_value());
    EXPECT_FALSE(registry::tool_by_name("studio_gen_landed").has_value());
}

TEST(ToolRegistry, Manifest) {
    const json m = registry::tools_manifest();
    EXPECT_EQ(m["catalogVersion"], "2.0");
    EXPECT_EQ(m["excludedCommands"], json({"gen.landed"}));
    // The count is stored as a value of its own in the manifest, so it is checked against the
    // array as well as against the expected total.
    EXPECT_EQ(m["toolCount"], m["tools"].size());
    EXPECT_EQ(m["toolCount"], 148);
    const json& first = m["tools"].front();
    EXPECT_EQ(first["catalogCommand"], "project.new");
    EXPECT_EQ(first["kind"], "command");
    EXPECT_EQ(first["tier"], "perform");
    const json& last = m["tools"].back();
    // For a tool without a command the key is left out altogether, not written as null.
    EXPECT_FALSE(last.contains("catalogCommand"));
    EXPECT_EQ(last["kind"], "session");

    const std::string pretty = registry::tools_manifest_pretty();
    // Guards the size() - 2 index below, which would wrap around on a shorter string.
    ASSERT_GE(pretty.size(), 2u);
    EXPECT_EQ(pretty.back(), '\n');
    // With the line above, this demands exactly one newline at the end.
    EXPECT_NE(pretty[pretty.size() - 2], '\n');
    EXPECT_TRUE(
        pretty.starts_with("{\n  \"catalogVersion\": \"2.0\",\n  \"excludedCommands\": [\n"));
    // Keys of a tool object in sorted order.
    const auto a = pretty.find("\"catalogCommand\": \"project.new\"");
    const auto b = pretty.find("\"confirmRequired\"", a);
    const auto c = pretty.find("\"description\"", b);
    const auto d = pretty.find("\"inputSchema\"", c);
    const auto e = pretty.find("\"kind\"", d);
    // Each search starts at the previous hit, and a search from npos gives npos again, so a key
    // missing early breaks one of the strict comparisons. Only the last needs its own test,
    // because d < npos would hold.
    EXPECT_TRUE(a < b && b < c && c < d && d < e && e != std::string::npos);
}

// One table of (tool, arguments, valid?) across every tool kind.
struct Case {
    const char* tool;
    json args;
    bool valid;
};

TEST(ToolRegistry, SchemaCases) {
    // Limits are probed on both sides: a journal limit of 1 or 500 passes while 0 and 501 fail,
    // and declaredBpm takes 0.5 but not 0, so that bound is exclusive. In the braces, a list made
    // only of pairs that start with a string becomes an object and other lists become arrays; the
    // extra brace level around a promotion is what makes an array holding one object.
    const Case cases[] = {
        // command tools
        {"studio_take_purge", {{"takeId", "tk1"}, {"confirm", true}}, true},
        {"studio_take_purge", {{"takeId", "tk1"}}, false},
        {"studio_take_purge", {{"takeId", "tk1"}, {"confirm", false}}, false},
        {"studio_take_purge", {{"takeId", "tk1"}, {"confirm", "true"}}, false},
        {"studio_track_add", {{"trackId", "t1"}, {"confirm", true}}, false},
        // read
        {"studio_snapshot", json::object(), true},
        {"studio_snapshot", {{"sinceSeq", 0}}, true},
        {"studio_snapshot", {{"sinceSeq", -1}}, false},
        {"studio_journal", {{"limit", 1}}, true},
        {"studio_journal", {{"limit", 500}}, true},
        {"studio_journal", {{"limit", 0}}, false},
        {"studio_journal", {{"limit", 501}}, false},
        {"studio_meters", json::object(), true},
        {"studio_meters", {{"x", 1}}, false},
        {"studio_engine_stats", {{"x", 1}}, false},
        {"studio_capabilities", {{"x", 1}}, false},
        {"studio_manifest", {{"x", 1}}, false},
        {"studio_waveform", {{"clipId", "c1"}}, true},
        {"studio_waveform", json::object(), false},
        {"studio_waveform", {{"clipId", 7}}, false},
        {"studio_waveform", {{"clipId", "c1"}, {"zoom", 17}}, false},
        {"studio_waveform", {{"clipId", "c1"}, {"maxBins", 0}}, false},
        {"studio_waveform", {{"clipId", "c1"}, {"maxBins", 2049}}, false},
        {"studio_waveform", {{"clipId", "c1"}, {"startBin", -1}}, false},
        {"studio_takes", {{"kind", "landing"}}, true},
        {"studio_takes", {{"kind", "song"}}, false},
        // Recorded takes list with kind "record", but the filter has no such word.
        {"studio_takes", {{"kind", "record"}}, false},
        {"studio_takes", {{"clipId", ""}}, false},
        {"studio_takes", {{"requestId", ""}}, false},
        {"studio_lineage", json::object(), false},
        // maintenance
        {"studio_purge_takes", {{"confirm", false}}, true},
        {"studio_purge_takes", json::object(), false},
        {"studio_purge_takes", {{"confirm", true}, {"takeId", ""}}, false},
        {"studio_purge_takes", {{"confirm", true}, {"requestId", ""}}, false},
        // gen
        {"gen_submit", {{"op", "generate"}, {"request", {{"anything", 1}}}}, true},
        {"gen_submit", {{"op", "remix"}, {"request", json::object()}}, false},
        {"gen_submit", {{"op", "generate"}, {"request", "x"}}, false},
        {"gen_submit", {{"op", "generate"}, {"request", json::array()}}, false},
        {"gen_status", {{"jobId", ""}}, false},
        {"gen_cancel", json::object(), false},
        {"gen_capabilities", json::object(), true},
        {"gen_capabilities", {{"x", 1}}, false},
        // landing
        {"studio_open_in_studio", {{"sourceAudioRef", "/a.wav"}}, true},
        {"studio_open_in_studio", {{"sourceAudioRef", "/a.wav"}, {"declaredBpm", 0}}, false},
        {"studio_open_in_studio", {{"sourceAudioRef", "/a.wav"}, {"declaredBpm", 0.5}}, true},
        {"studio_open_in_studio",
         {{"sourceAudioRef", "/a.wav"}, {"separator", "interleave-fixture"}},
         false},
        {"studio_open_in_studio", {{"sourceAudioRef", "/a.wav"}, {"genDevice", "tpu"}}, false},
        {"studio_open_in_studio",
         {{"sourceAudioRef", "/a.wav"}, {"sectionTimes", {1, "x"}}},
         false},
        {"studio_open_in_studio",
         {{"sourceAudioRef", "/a.wav"},
          {"stems", {{"vocals", "v"}, {"drums", "d"}, {"bass", "b"}}}},
         false},
        {"studio_open_in_studio",
         {{"sourceAudioRef", "/a.wav"},
          {"stems", {{"vocals", "v"}, {"drums", "d"}, {"bass", "b"}, {"other", "o"}}}},
         true},
        {"studio_open_in_studio",
         {{"sourceAudioRef", "/a.wav"},
          {"stems", {{"vocals", "v"}, {"drums", "d"}, {"bass", "b"}, {"other", "o"}, {"x", "y"}}}},
         false},
        // revise
        {"studio_revise",
         {{"regionStartTicks", 0}, {"regionEndTicks", 960}, {"scope", "vocals"}},
         true},
        {"studio_revise",
         {{"regionStartTicks", 0}, {"regionEndTicks", 960}, {"scope", {"vocals", "bass"}}},
         true},
        {"studio_revise", {{"regionStartTicks", 0}, {"regionEndTicks", 960}}, false},
        {"studio_revise",
         {{"regionStartTicks", 0}, {"regionEndTicks", 960}, {"scope", "x"}, {"variants", 9}},
         false},
        // The revise request's own bound: 1 to 5 variants.
        {"studio_revise",
         {{"regionStartTicks", 0}, {"regionEndTicks", 960}, {"scope", "x"}, {"variants", 5}},
         true},
        {"studio_revise",
         {{"regionStartTicks", 0}, {"regionEndTicks", 960}, {"scope", "x"}, {"variants", 6}},
         false},
        {"studio_revise",
         {{"regionStartTicks", 0}, {"regionEndTicks", 960}, {"scope", "x"}, {"crossfadeMs", 4.9}},
         false},
        {"studio_revise",
         {{"regionStartTicks", 0}, {"regionEndTicks", 960}, {"scope", "x"}, {"engine", "gen-node"}},
         true},
        {"studio_commit",
         {{"promotions", {{{"takeId", "t"}, {"clipId", "c"}, {"extra", 1}}}}},
         true},
        {"studio_commit", {{"promotions", {{{"takeId", ""}, {"clipId", "c"}}}}}, false},
        {"studio_commit", {{"promotions", {{{"takeId", "t"}}}}}, false},
        {"studio_finalize", {{"draftTakeIds", "t"}}, false},
        {"studio_finalize", {{"draftTakeIds", {"t"}}, {"rung", "full"}}, true},
        {"studio_finalize", {{"draftTakeIds", {"t"}}, {"rung", "max"}}, false},
        {"studio_discard", json::object(), true},
        {"studio_discard", {{"takeIds", json::array()}}, true},
        {"studio_extend", {{"clipId", "c"}, {"addedDurationSeconds", 0}}, false},
        {"studio_extend", {{"clipId", "c"}, {"addedDurationSeconds", 0.25}}, true},
        {"studio_layer",
         {{"instruction", ""}, {"regionStartTicks", 0}, {"regionEndTicks", 1}},
         false},
        {"studio_layer",
         {{"instruction", "bass"},
          {"regionStartTicks", 0},
          {"regionEndTicks", 1},
          {"stem", "keys"}},
         false},
        {"studio_commit_layer",
         {{"takeId", "t"}, {"regionStartTicks", 0}, {"color", "#aBcD09"}},
         true},
        {"studio_commit_layer",
         {{"takeId", "t"}, {"regionStartTicks", 0}, {"color", "#abcde"}},
         false},
        {"studio_commit_layer",
         {{"takeId", "t"}, {"regionStartTicks", 0}, {"color", "abcdef"}},
         false},
        {"studio_audition", {{"regionStartTicks", 0}, {"regionEndTicks", 1}}, true},
        // session
        {"studio_undo", json::object(), true},
        {"studio_redo", {{"x", 1}}, false},
        {"studio_performance_keep", {{"x", 1}}, false},
        {"studio_metronome_set", json::object(), true},
        {"studio_metronome_set", {{"levelDb", -40}, {"countInBeats", 16}}, true},
        {"studio_metronome_set", {{"levelDb", 6}, {"countInBeats", 0}}, true},
        {"studio_metronome_set", {{"levelDb", -40.5}}, false},
        {"studio_metronome_set", {{"levelDb", 6.5}}, false},
        {"studio_metronome_set", {{"countInBeats", 17}}, false},
        {"studio_note_preview", {{"pitch", 60}}, true},
        {"studio_note_preview", json::object(), false},
        {"studio_note_preview", {{"pitch", 128}}, false},
        {"studio_note_preview", {{"pitch", 60}, {"velocity", -1}}, false},
        {"studio_note_preview", {{"pitch", 60}, {"holdMs", 0}}, false},
        {"studio_note_preview", {{"pitch", 60}, {"holdMs", 5001}}, false},
        {"studio_note_preview", {{"pitch", 60}, {"gate", "hold"}}, false},
    };
    const auto defs = registry::tool_defs();
    std::set<ToolKind> kinds;
    for (const auto& c : cases) {
        const auto& d = def_named(defs, c.tool);
        kinds.insert(d.kind);
        const auto errors = tc::schema::validate(d.inputSchema, c.args);
        // Only whether there are errors is compared, not their text. The first message is printed
        // on a mismatch, and the check for empty keeps front() from being called on an empty list.
        EXPECT_EQ(errors.empty(), c.valid)
            << c.tool << " " << c.args.dump() << ": " << (errors.empty() ? "" : errors.front());
    }
    // Makes sure the table keeps at least one row for every kind of tool; dropping the last row of
    // a kind fails here.
    EXPECT_EQ(kinds.size(), 7u);
}

}  // namespace
}  // namespace velkor::agent_surface

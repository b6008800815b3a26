/*
 * Exercises the path of a tool call from its name and JSON arguments to the host, the journal or a
 * backend. dispatch_tool takes a name from the registry, while dispatch_def takes a definition
 * made here, which lets a test slip past a schema and reach the checks behind it.
 * RecordingBackends notes what arrives at the metronome, revise and purge calls. Many refusal
 * tests also compare the session's seq before and after, to show that a refused call left no
 * journal entry.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/snapshot.hpp"
#include "velkor/agent_surface/host/tile_queries.hpp"
#include "velkor/timeline_core/schema.hpp"

namespace velkor::agent_surface {
namespace {

namespace tc = velkor::timeline_core;
using nlohmann::json;

// Rig sets itself up with app_actor(), so an entry bearing this actor must have come from the
// dispatched call.
const tc::Actor kAgent{tc::ActorKind::Agent, "vantorel"};

// Records each backend call with what it was given.
class RecordingBackends final : public ToolBackends {
  public:
    // Mutable because the backend methods are const yet have to record.
    mutable std::vector<json> calls;

    std::expected<json, StudioError> set_metronome(
        StudioHost&, std::optional<bool> enabled, std::optional<double> level_db,
        std::optional<std::uint32_t> count) const override {
        json c = {{"call", "metronome"}};
        // An absent argument is recorded as null, which keeps it apart from an explicit false or
        // 0.
        c["enabled"] = enabled ? json(*enabled) : json();
        c["levelDb"] = level_db ? json(*level_db) : json();
        c["countInBeats"] = count ? json(*count) : json();
        calls.push_back(c);
        return json{{"ok", true}};
    }
    std::expected<json, StudioError> revise(std::string_view tool, StudioHost&,
                                            const tc::Actor& actor,
                                            const json& args) const override {
        calls.push_back({{"call", tool}, {"actor", actor.name}, {"args", args}});
        // The reply echoes the tool name, so a test can see that the backend's answer comes back
        // unchanged.
        return json{{"revised", tool}};
    }
    std::expected<json, StudioError> purge_takes(StudioHost& host,
                                                 const json& args) const override {
        calls.push_back({{"call", "purge"}, {"args", args}});
        // Recording comes first and then the base class does the real purge. An empty call list
        // therefore means that the refusal happened before the backend was reached.
        return ToolBackends::purge_takes(host, args);
    }
};

// A host with one track, t1. Adding it already leaves a journal entry, so tests take seq after
// building the rig and compare against that.
struct Rig {
    StudioHost host{
        tc::Session::with_sink(default_project("Tools"), std::make_unique<tc::MemoryJournal>())};
    Rig() {
        // The non-fatal form is needed: the fatal one contains a return statement that a
        // constructor does not allow.
        EXPECT_TRUE(host.submit(app_actor(), "track.add", {{"trackId", "t1"}, {"name", "One"}}));
    }
    std::uint64_t seq() const { return host.session.seq(); }
};

// The default schema is an empty object, which accepts any arguments. The catalogue command and
// the confirm flag stay at their defaults until a test sets them.
ToolDef custom(std::string name, ToolKind kind, json schema = json::object()) {
    ToolDef d;
    d.name = std::move(name);
    d.kind = kind;
    d.inputSchema = std::move(schema);
    return d;
}

// Checks both the kind and the exact message. The streamed r->dump() is evaluated just when the
// assertion fails, which is when r does hold a value.
void expect_error(const std::expected<json, StudioError>& r, StudioErrorKind kind,
                  std::string_view message) {
    ASSERT_FALSE(r.has_value()) << r->dump();
    EXPECT_EQ(r.error().kind(), kind) << r.error().text();
    EXPECT_EQ(r.error().message(), message);
}

TEST(ToolDispatch, UnknownNamesAreRefusedByExactMatch) {
    Rig rig;
    // Differs from the registered studio_snapshot by its capital letter alone, so names are not
    // folded to one case.
    expect_error(dispatch_tool(rig.host, kAgent, "Studio_snapshot", json::object()),
                 StudioErrorKind::InvalidArgument, "unknown tool: Studio_snapshot");
    expect_error(dispatch_tool(rig.host, kAgent, "studio_gen_landed", json::object()),
                 StudioErrorKind::InvalidArgument, "unknown tool: studio_gen_landed");
}

TEST(ToolDispatch, SchemaViolationsAreJoinedInValidatorOrder) {
    Rig rig;
    // Both values break the tool's schema, which gives two messages to join.
    const json args = {{"pitch", 128}, {"holdMs", 0}};
    const auto def = registry::tool_by_name("studio_note_preview");
    // The expected text comes from running the validator itself. The test thus fixes the tool name
    // prefix, the order and the separator, but not the wording of each violation.
    const auto errors = tc::schema::validate(def->inputSchema, args);
    ASSERT_EQ(errors.size(), 2u);
    expect_error(dispatch_tool(rig.host, kAgent, "studio_note_preview", args),
                 StudioErrorKind::InvalidArgument,
                 fmt::format("studio_note_preview: {}", fmt::join(errors, "; ")));
}

TEST(ToolDispatch, ConfirmedCommandReachesTheHostWithoutTheConfirmMember) {
    Rig rig;
    const auto before = rig.seq();
    // The schema refuses a missing or false confirmation first.
    for (const json& args :
         {json{{"trackId", "t1"}}, json{{"trackId", "t1"}, {"confirm", false}}}) {
        // Both calls stop at the tool's own schema, so the kind is InvalidArgument and not
        // ConfirmationRequired.
        const auto r = dispatch_tool(rig.host, kAgent, "studio_track_remove", args);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), StudioErrorKind::InvalidArgument);
    }
    // An unchanged seq shows that neither refusal reached the journal.
    EXPECT_EQ(rig.seq(), before);

    const auto ok = dispatch_tool(rig.host, kAgent, "studio_track_remove",
                                  {{"trackId", "t1"}, {"confirm", true}});
    ASSERT_TRUE(ok.has_value()) << ok.error().text();
    EXPECT_EQ((*ok)["ok"], true);
    ASSERT_EQ(rig.seq(), before + 1);
    // Exactly one entry was added, so the last one belongs to this call.
    const auto& entry = rig.host.session.entries().back();
    EXPECT_EQ(entry.name, "track.remove");
    // The confirm member is stripped before the submit. Left in, it would reach a command that
    // does not list it, and such members are refused.
    EXPECT_EQ(entry.params, json({{"trackId", "t1"}}));
    EXPECT_EQ(entry.actor, kAgent);
}

TEST(ToolDispatch, CommandToolSubmitsItsCatalogueCommandWithTheCallersActor) {
    Rig rig;
    const json args = {{"trackId", "t1"}, {"gainDb", -3.5}};
    const auto r = dispatch_tool(rig.host, kAgent, "studio_mix_gain", args);
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_EQ((*r)["journaled"], true);
    // rig.seq() is read after the call, so the reply has to report the seq as it stands once the
    // command is journaled.
    EXPECT_EQ((*r)["seq"], rig.seq());
    const auto& entry = rig.host.session.entries().back();
    EXPECT_EQ(entry.name, "mix.gain");
    // Without a confirm flag nothing is taken out: the journal holds the arguments exactly as
    // given.
    EXPECT_EQ(entry.params, args);
    EXPECT_EQ(entry.actor, kAgent);
}

TEST(ToolDispatch, ConfirmationRuleStandsBehindASchemaThatOmitsIt) {
    Rig rig;
    // The empty schema lets a missing confirmation through, so the dispatcher's own rule has to
    // answer, with a kind of its own.
    ToolDef def = custom("studio_track_remove", ToolKind::Command);
    def.catalogCommand = "track.remove";
    def.confirmRequired = true;
    const auto before = rig.seq();
    // Nothing but the JSON boolean true counts as confirmation. The string "true" and the number 1
    // are refused just like false or a missing member.
    for (const json& args :
         {json{{"trackId", "t1"}}, json{{"trackId", "t1"}, {"confirm", false}},
          json{{"trackId", "t1"}, {"confirm", "true"}}, json{{"trackId", "t1"}, {"confirm", 1}}}) {
        expect_error(dispatch_def(rig.host, kAgent, def, args),
                     StudioErrorKind::ConfirmationRequired,
                     "studio_track_remove requires confirm: true (Manage tier)");
    }
    EXPECT_EQ(rig.seq(), before);

    // A tool without the flag passes its arguments on untouched: the command
    // refuses the member it does not list.
    ToolDef plain = custom("studio_track_rename", ToolKind::Command);
    plain.catalogCommand = "track.rename";
    const auto r = dispatch_def(rig.host, kAgent, plain,
                                {{"trackId", "t1"}, {"name", "x"}, {"confirm", true}});
    ASSERT_FALSE(r.has_value());
    // The kind Command shows that the call got past the dispatcher and was turned down by the
    // command itself.
    EXPECT_EQ(r.error().kind(), StudioErrorKind::Command);
    EXPECT_EQ(rig.seq(), before);

    // A command tool without a catalogue command has nothing to submit, and this is refused before
    // the host is asked.
    ToolDef nameless = custom("studio_x", ToolKind::Command);
    expect_error(dispatch_def(rig.host, kAgent, nameless, json::object()),
                 StudioErrorKind::InvalidArgument, "command tool missing catalog name");
}

TEST(ToolDispatch, UndoAndRedoReplies) {
    // Rig would not do here, because its track.add could be undone. This host starts with nothing
    // to undo.
    StudioHost host{
        tc::Session::with_sink(default_project("Empty"), std::make_unique<tc::MemoryJournal>())};
    auto r = dispatch_tool(host, kAgent, "studio_undo", json::object());
    ASSERT_TRUE(r.has_value());
    // Having nothing to undo is not an error: ok stays true and undone tells the difference.
    EXPECT_EQ(*r, json({{"ok", true}, {"seq", host.session.seq()}, {"undone", false}}));

    ASSERT_TRUE(host.submit(app_actor(), "track.add", {{"trackId", "t1"}, {"name", "One"}}));
    r = dispatch_tool(host, kAgent, "studio_undo", json::object());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ((*r)["undone"], true);
    EXPECT_EQ((*r)["seq"], host.session.seq());
    // The reply alone could claim success, so the project is checked for the missing track as
    // well.
    EXPECT_TRUE(host.session.project().tracks.empty());
    r = dispatch_tool(host, kAgent, "studio_redo", json::object());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, json({{"ok", true}, {"redone", true}, {"seq", host.session.seq()}}));
}

// Each reply is compared with the host query called directly, so these checks cover routing,
// argument reading and defaults, not the content of the queries.
TEST(ToolDispatch, ReadToolsAnswerWithTheHostQueries) {
    Rig rig;
    EXPECT_EQ(*dispatch_tool(rig.host, kAgent, "studio_snapshot", json::object()),
              snapshot(rig.host, std::nullopt));
    EXPECT_EQ(*dispatch_tool(rig.host, kAgent, "studio_snapshot", {{"sinceSeq", rig.seq()}}),
              snapshot(rig.host, rig.seq()));
    // With no arguments the journal tool must read from the start with a page size of 100.
    EXPECT_EQ(*dispatch_tool(rig.host, kAgent, "studio_journal", json::object()),
              *rig.host.journal_page(std::nullopt, 100));
    // The first entry's id serves as the cursor; limit 1 then has to reach the query in place of
    // the default.
    const auto first = rig.host.session.entries().front().id;
    EXPECT_EQ(
        *dispatch_tool(rig.host, kAgent, "studio_journal", {{"afterId", first}, {"limit", 1}}),
        *rig.host.journal_page(first, 1));
    EXPECT_EQ(*dispatch_tool(rig.host, kAgent, "studio_capabilities", json::object()),
              capabilities());

    // The same unknown clip goes through the tool and the host. Comparing the two outcomes keeps
    // this test independent of the error's wording.
    const auto lineage = dispatch_tool(rig.host, kAgent, "studio_lineage", {{"clipId", "nope"}});
    const auto direct = rig.host.lineage("nope");
    ASSERT_EQ(lineage.has_value(), direct.has_value());
    if (!direct) {
        EXPECT_EQ(lineage.error(), direct.error());
    }

    const auto wave = dispatch_tool(rig.host, kAgent, "studio_waveform", {{"clipId", "nope"}});
    // The three numbers are the values the tool has to fill in when the call names just a clip.
    const auto wave_direct = waveform(rig.host, "nope", 0, 0, 2048);
    ASSERT_EQ(wave.has_value(), wave_direct.has_value());
    if (!wave_direct) {
        EXPECT_EQ(wave.error(), wave_direct.error());
    }

    // Only a schema that lets a non-string clip id through reaches the read.
    const auto loose = custom("studio_waveform", ToolKind::Read);
    expect_error(dispatch_def(rig.host, kAgent, loose, {{"clipId", 7}}),
                 StudioErrorKind::InvalidArgument, "missing string arg 'clipId'");
    const auto takes = dispatch_tool(rig.host, kAgent, "studio_takes", json::object());
    ASSERT_TRUE(takes.has_value()) << takes.error().text();
    // With no takes in the project the tool still answers with the takes member, holding an empty
    // array and not null.
    EXPECT_EQ(*takes, json({{"takes", json::array()}}));
}

// The name x is paired with each kind through dispatch_def, since dispatch_tool would refuse an
// unregistered name before looking at a kind. Each kind names itself in its message.
TEST(ToolDispatch, UnknownNamesWithinAKind) {
    Rig rig;
    const std::pair<ToolKind, const char*> cases[] = {
        {ToolKind::Read, "unknown read tool: x"},
        {ToolKind::Session, "unknown session tool: x"},
        {ToolKind::Revise, "unknown revise tool: x"},
        {ToolKind::Maintenance, "unknown maintenance tool: x"},
    };
    for (const auto& [kind, message] : cases) {
        expect_error(dispatch_def(rig.host, kAgent, custom("x", kind), json::object()),
                     StudioErrorKind::InvalidArgument, message);
    }
    // The generation proxy answers names it does not know itself.
    expect_error(dispatch_def(rig.host, kAgent, custom("gen_foo", ToolKind::Gen), json::object()),
                 StudioErrorKind::Gen, "unknown gen tool: gen_foo");
}

TEST(ToolDispatch, MetronomeArgumentsAreReadAsTheirForms) {
    Rig rig;
    RecordingBackends backends;
    // An empty argument object is valid, and all three settings must then arrive as absent, not as
    // defaults.
    ASSERT_TRUE(dispatch_tool(rig.host, kAgent, "studio_metronome_set", json::object(), backends));
    ASSERT_TRUE(dispatch_tool(rig.host, kAgent, "studio_metronome_set",
                              {{"enabled", true}, {"levelDb", -6}, {"countInBeats", 4}}, backends));
    ASSERT_EQ(backends.calls.size(), 2u);
    EXPECT_EQ(backends.calls[0], json({{"call", "metronome"},
                                       {"enabled", nullptr},
                                       {"levelDb", nullptr},
                                       {"countInBeats", nullptr}}));
    // The call passes the integer -6. Equality with -6.0 would hold for an integer too, so the
    // type check is what shows the conversion to double.
    EXPECT_TRUE(backends.calls[1]["levelDb"].is_number_float());
    EXPECT_EQ(backends.calls[1]["levelDb"], -6.0);
    EXPECT_EQ(backends.calls[1]["enabled"], true);
    EXPECT_EQ(backends.calls[1]["countInBeats"], 4);
}

TEST(ToolDispatch, ReviseToolsPassTheActorAndArguments) {
    Rig rig;
    RecordingBackends backends;
    // The innermost braces form one object and the pair around them makes promotions an array of
    // one. With a pair less, it would be a plain object.
    const json args = {{"promotions", {{{"takeId", "tk"}, {"clipId", "c"}}}}};
    const auto r = dispatch_tool(rig.host, kAgent, "studio_commit", args, backends);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, json({{"revised", "studio_commit"}}));
    ASSERT_EQ(backends.calls.size(), 1u);
    // The actor's name and the complete arguments must both get through, with nothing removed or
    // added.
    EXPECT_EQ(backends.calls[0],
              json({{"call", "studio_commit"}, {"actor", "vantorel"}, {"args", args}}));
}

TEST(ToolDispatch, PurgeTakesKeepsConfirmAndChecksItItself) {
    Rig rig;
    RecordingBackends backends;
    // This tool's schema lets confirm: false pass, so the refusal carries the purge's own message.
    // Naming a single take does not relax the rule.
    for (const json& args :
         {json{{"confirm", false}}, json{{"confirm", false}, {"takeId", "tk"}}}) {
        expect_error(dispatch_tool(rig.host, kAgent, "studio_purge_takes", args, backends),
                     StudioErrorKind::InvalidArgument,
                     "purge_takes requires confirm: true (it deletes take audio to reclaim space)");
    }
    // The refusal must come before the backend is called, since the backend is what deletes audio.
    EXPECT_TRUE(backends.calls.empty());
    // A definition whose schema lets other values through meets the same test.
    const auto loose = custom("studio_purge_takes", ToolKind::Maintenance);
    // With the schema out of the way, a missing confirm, the string "true" and the number 1 are
    // still refused.
    for (const json& args : {json::object(), json{{"confirm", "true"}}, json{{"confirm", 1}}}) {
        expect_error(dispatch_def(rig.host, kAgent, loose, args, backends),
                     StudioErrorKind::InvalidArgument,
                     "purge_takes requires confirm: true (it deletes take audio to reclaim space)");
    }
    EXPECT_TRUE(backends.calls.empty());
    const auto purged =
        dispatch_tool(rig.host, kAgent, "studio_purge_takes", {{"confirm", true}}, backends);
    // The recording backend forwards to the real purge. The rig has no takes, so success here
    // means an empty list and zero counts.
    ASSERT_TRUE(purged.has_value()) << purged.error().text();
    EXPECT_EQ((*purged)["purgedTakeIds"], json::array());
    EXPECT_EQ((*purged)["assetsDeleted"], 0);
    EXPECT_EQ((*purged)["bytesReclaimed"], 0);
    ASSERT_EQ(backends.calls.size(), 1u);
    // Unlike the command tools, the member stays in the arguments.
    EXPECT_EQ(backends.calls[0]["args"], json({{"confirm", true}}));
}

// The revise tools reach the built region revise through the default
// backends: each answers its own refusal and journals nothing.
TEST(ToolDispatch, ReviseToolsReachTheBuiltService) {
    Rig rig;
    // The arguments satisfy each tool's schema, so the refusal must come from the service behind
    // it. Examples are a region whose start and end are both 960, which is empty, and an
    // instruction made of a single blank, which counts as missing.
    const std::tuple<const char*, json, std::string> cases[] = {
        {"studio_revise",
         {{"regionStartTicks", 0}, {"regionEndTicks", 960}, {"scope", "all-stems"}},
         "clipId or clipIds is required"},
        {"studio_audition",
         {{"regionStartTicks", 960}, {"regionEndTicks", 960}},
         "regionStartTicks must be before regionEndTicks"},
        {"studio_commit", {{"promotions", json::array()}}, "promotions is empty"},
        {"studio_finalize", {{"draftTakeIds", json::array()}}, "draftTakeIds is empty"},
        {"studio_extend", {{"clipId", "c"}, {"addedDurationSeconds", 1}}, "unknown clip c"},
        {"studio_commit_extend", {{"clipId", "c"}, {"takeId", "t"}}, "unknown take t"},
        {"studio_layer",
         {{"instruction", " "}, {"regionStartTicks", 0}, {"regionEndTicks", 1}},
         "instruction is required (e.g. 'warm analog bass')"},
        {"studio_commit_layer",
         {{"takeId", "t"}, {"regionStartTicks", 0}},
         "targetTrackId is required (the track studio_layer prepared)"},
    };
    const auto before = rig.seq();
    for (const auto& [name, args, message] : cases) {
        // No backends are passed, which selects the default ones.
        const auto r = dispatch_tool(rig.host, kAgent, name, args);
        ASSERT_FALSE(r.has_value()) << name;
        EXPECT_EQ(r.error(), StudioError::invalid_argument(message)) << name;
    }
    // Discarding with nothing to discard succeeds, so it stands outside the table of refusals and
    // is checked for an empty kept list.
    const auto discarded = dispatch_tool(rig.host, kAgent, "studio_discard", json::object());
    ASSERT_TRUE(discarded.has_value());
    EXPECT_EQ((*discarded)["kept"], json::array());
    // One comparison covers the refused calls and the discard together.
    EXPECT_EQ(rig.seq(), before);
}

}  // namespace
}  // namespace velkor::agent_surface

namespace velkor::agent_surface {
namespace {

// The metronome tool reaches the live link's settings without a running engine.
TEST(ToolDispatch, MetronomeSetsTheHostsSettings) {
    StudioHost host(timeline_core::Session::with_sink(
        default_project("M"), std::make_unique<timeline_core::MemoryJournal>()));
    const timeline_core::Actor agent{timeline_core::ActorKind::Agent, "copilot"};
    // The reply must echo the new setting while reporting live as false, because no engine is
    // running.
    auto r = dispatch_tool(host, agent, "studio_metronome_set",
                           {{"enabled", true}, {"levelDb", -6}, {"countInBeats", 4}});
    ASSERT_TRUE(r.has_value()) << r.error().text();
    EXPECT_EQ(r->at("enabled"), true);
    EXPECT_EQ(r->at("live"), false);
    // Read from the host and not from the reply, to show that the setting was stored.
    EXPECT_TRUE(host.metronome_settings().enabled);
}

}  // namespace
}  // namespace velkor::agent_surface

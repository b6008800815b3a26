// The takes listing and the purge over a host whose project holds take
// records and whose decoded-asset cache says which audio is present.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "deliver_fixture.hpp"
#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/agent_surface/record/takes.hpp"

namespace velkor::agent_surface {
namespace {

namespace fs = std::filesystem;
namespace tc = velkor::timeline_core;
using nlohmann::json;

std::string hash_of(char c) {
    return std::string(64, c);
}

tc::TakeRecord take_record(std::string id, std::string request, std::string source,
                    std::map<std::string, std::string> hashes,
                    tc::TakeStatus status = tc::TakeStatus::Candidate) {
    tc::TakeRecord t;
    t.take_id = std::move(id);
    t.request_id = std::move(request);
    t.source_command = std::move(source);
    t.asset_hashes = std::move(hashes);
    // The "other" key is here to show that lineage copies only the identity keys it knows, while
    // model and seed come through.
    t.engine_identity = json{{"model", "m1"}, {"seed", 7}, {"other", true}};
    t.status = status;
    return t;
}

// A host over `takes`, with a track "t1" whose clips use `clip_hashes`,
// every hash of `present` decoded, and the package folder `package` (when
// given) holding a file of `size_of(hash)` bytes for each present hash.
StudioHost takes_host(std::vector<tc::TakeRecord> takes, std::vector<std::string> clip_hashes,
                      std::vector<std::string> present,
                      std::optional<fs::path> package = std::nullopt) {
    auto project = default_project("Takes");
    project.tracks.push_back(tc::Track::create("t1", "Lead"));
    // Clips are 960 ticks long and start 1920 apart, so they never overlap: c0 starts at 0, c1 at
    // 1920.
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < clip_hashes.size(); ++i) {
        auto clip = tc::Clip::new_catalog("c" + std::to_string(i), clip_hashes[i], at, 960, 0);
        // Uses the project's tempo and sample rate, so it has to run before the project is moved
        // into the session below.
        clip.rematerialize(project.tempo, project.sample_rate);
        project.tracks[0].clips.push_back(std::move(clip));
        at += 1920;
    }
    project.takes = std::move(takes);
    StudioHost host(
        tc::Session::with_sink(std::move(project), std::make_unique<tc::MemoryJournal>()));
    host.package_dir = package;
    for (const auto& h : present) {
        // An empty buffer is enough, because these tests ask only whether the cache holds the
        // hash.
        host.asset_cache[h] = std::make_shared<render::AudioBuf>();
        if (package) {
            fs::create_directories(*package / "audio");
            // The size grows with the letter: 100 bytes for 'a', 101 for 'b', 103 for 'd'. Since
            // the sizes differ, a byte total also shows which files were deleted.
            std::ofstream(*package / "audio" / (h + ".wav"))
                << std::string(100 + (h[0] - 'a'), 'x');
        }
    }
    return host;
}

TEST(Takes, KindsFlagsStemsAndFilters) {
    // Built outside the list because promoted_into has to be set as well; the helper takes only
    // the status.
    auto promoted =
        take_record("p", "r2", "gen.revise", {{"mix", hash_of('c')}}, tc::TakeStatus::Promoted);
    promoted.promoted_into = "c0";
    StudioHost host = takes_host(
        {
            take_record("land", "r1", "gen.song", {{"vocals", hash_of('a')}, {"bass", hash_of('b')}}),
            promoted,
            take_record("rec", "r3", "record.commit", {{"mix", hash_of('d')}}),
            take_record("gone", "r3", "gen.layer", {{"mix", hash_of('e')}}),
            take_record("bare", "r4", "mystery", {}),
        },
        {hash_of('c')}, {hash_of('a'), hash_of('c'), hash_of('d')});
    const json all = list_takes(host, json::object())["takes"];
    ASSERT_EQ(all.size(), 5u);
    struct Row {
        const char* kind;
        const char* stem;
        const char* status;
        bool auditionable, provenance, offline;
    };
    // One row per take, in stored order. The landing's stem is "bass", the first name in its
    // sorted map, and it is not offline although only its vocals are present. The promoted take
    // has its audio but is not auditionable. "gone" is offline because its one asset is not in the
    // cache. "bare" has no assets, which does not count as offline, and its stem falls back to
    // "mix".
    const Row rows[] = {
        {"landing", "bass", "candidate", false, true, false},
        {"revise", "mix", "promoted", false, false, false},
        {"record", "mix", "candidate", true, false, false},
        {"layer", "mix", "candidate", false, false, true},
        {"other", "mix", "candidate", false, false, false},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        const json& t = all[i];
        EXPECT_EQ(t["kind"], rows[i].kind) << t.dump();
        EXPECT_EQ(t["stem"], rows[i].stem) << t.dump();
        EXPECT_EQ(t["status"], rows[i].status) << t.dump();
        EXPECT_EQ(t["auditionable"], rows[i].auditionable) << t.dump();
        EXPECT_EQ(t["provenance"], rows[i].provenance) << t.dump();
        EXPECT_EQ(t["offline"], rows[i].offline) << t.dump();
        // These records were put straight into the project, so there is no landing entry from
        // which a sequence number could be read.
        EXPECT_EQ(t["createdSeq"], nullptr);
        EXPECT_EQ(t["lineage"],
                  (json{{"sourceCommand", t["sourceCommand"]}, {"model", "m1"}, {"seed", 7}}));
    }
    EXPECT_EQ(all[1]["promotedInto"], "c0");
    // The hashes are reported in full, including the bass, whose audio is not in the cache.
    EXPECT_EQ(all[0]["assetHashes"], (json{{"bass", hash_of('b')}, {"vocals", hash_of('a')}}));

    const auto ids = [&](const json& args) {
        std::vector<std::string> out;
        // The reply is kept in a variable so that it outlives the loop. Looping over a member of a
        // temporary would read freed memory.
        const json listed = list_takes(host, args);
        for (const auto& t : listed["takes"])
            out.push_back(t["takeId"]);
        return out;
    };
    using V = std::vector<std::string>;
    // Take "p" is tied to c0 twice, by promoted_into and by the hash the clip uses.
    EXPECT_EQ(ids({{"clipId", "c0"}}), V{"p"});
    EXPECT_EQ(ids({{"requestId", "r3"}}), (V{"rec", "gone"}));
    EXPECT_EQ(ids({{"kind", "other"}}), V{"bare"});
    EXPECT_EQ(ids({{"auditionableOnly", true}}), V{"rec"});
    // Only "gone" drops out. "bare" stays, since a take that never had audio is not treated as
    // purged.
    EXPECT_EQ(ids({{"includePurged", false}}), (V{"land", "p", "rec", "bare"}));
}

// Requests and their landings journaled through the host's own submit: the
// lineage and the creation facts are read back from those entries.
TEST(Takes, LineageAndCreationComeFromTheJournaledRequest) {
    StudioHost host(
        tc::Session::with_sink(default_project("Lineage"), std::make_unique<tc::MemoryJournal>()));
    // A failed ASSERT here leaves only the lambda, so the message names the command that was
    // refused.
    const auto ok = [&](std::string_view name, const json& params) {
        auto r = host.submit(app_actor(), name, params);
        ASSERT_TRUE(r.has_value()) << name << ": " << r.error().text();
    };
    ok("track.add", {{"trackId", "t1"}, {"name", "Lead"}});
    // Places the clip that the revise and extend requests below refer to, so it must come first.
    ok("clip.placeMidi",
       {{"clipId", "c1"}, {"trackId", "t1"}, {"startTicks", 0}, {"lengthTicks", 3840}});
    struct Case {
        const char* take;
        const char* command;  // the request's command; none: a landing without a request
        json request;         // the request's parameters beyond its id
        json identity;
        json lineage;  // without "sourceCommand"
    };
    // Carries no seed or steps, so the lineages expected from it have none either.
    const json cpu = {{"model", "m1"}, {"device", "cpu"}};
    // In the first case the instruction inside "request" becomes the prompt and the region ticks
    // are copied, while scope and variants are left out. The negative seed must come back as -3.
    // The remaining cases go through the other sources of a prompt, down to none at all.
    const std::vector<Case> cases = {
        {"rev",
         "gen.revise",
         {{"clipId", "c1"},
          {"regionStartTicks", 960},
          {"regionEndTicks", 1920},
          {"scope", "all-stems"},
          {"request", {{"instruction", "brighter"}, {"variants", 2}}}},
         {{"model", "m2"}, {"device", "mps"}, {"seed", -3}, {"steps", 8}},
         {{"prompt", "brighter"},
          {"regionStartTicks", 960},
          {"regionEndTicks", 1920},
          {"model", "m2"},
          {"device", "mps"},
          {"seed", -3},
          {"steps", 8}}},
        // No request instruction: its caption.
        {"ext",
         "gen.extend",
         {{"clipId", "c1"},
          {"addedDurationSeconds", 4},
          {"request", {{"caption", "longer outro"}}}},
         cpu,
         {{"prompt", "longer outro"}, {"model", "m1"}, {"device", "cpu"}}},
        // An instruction that is not text gives way to the top-level one,
        // and a request without one to none.
        {"lay",
         "gen.layer",
         {{"targetTrackId", "t1"},
          {"instruction", "add a bass line"},
          {"request", {{"instruction", 5}, {"caption", "not this"}}}},
         cpu,
         {{"prompt", "add a bass line"}, {"model", "m1"}, {"device", "cpu"}}},
        {"odd",
         "gen.extend",
         {{"clipId", "c1"},
          {"addedDurationSeconds", 1},
          {"request", {{"instruction", 5}, {"caption", "not this"}}}},
         cpu,
         {{"model", "m1"}, {"device", "cpu"}}},
        // The landing is the request's only entry: nothing to read a prompt from.
        {"bare", nullptr, json::object(), cpu, {{"model", "m1"}, {"device", "cpu"}}},
    };
    std::map<std::string, std::size_t> landed_at;
    for (const auto& c : cases) {
        // A new id per case, so each landing is matched with its own request and not with an
        // earlier one.
        const std::string request = new_ulid();
        const std::string source = c.command ? c.command : "gen.revise";
        if (c.command) {
            json params = c.request;
            params["requestId"] = request;
            ok(source, params);
        }
        ok("gen.landed", {{"requestId", request},
                          {"sourceCommand", source},
                          {"takeId", c.take},
                          {"assetHashes", {{"mix", hash_of('a')}}},
                          {"engineIdentity", c.identity}});
        // The landing is the last entry at this moment, so its index is the size minus one. It has
        // to be noted before the next command is submitted.
        landed_at[c.take] = host.session.entries().size() - 1;
        // Later entries of the same request change nothing.
        ok("mix.gain", {{"trackId", "t1"}, {"gainDb", -1.5}});
    }
    // Goes through the tool dispatcher as an agent, not directly to list_takes, so the tool's name
    // and reply are covered too.
    auto listed =
        dispatch_tool(host, tc::Actor{tc::ActorKind::Agent, "a"}, "studio_takes", json::object());
    ASSERT_TRUE(listed.has_value()) << listed.error().text();
    const json& takes = (*listed)["takes"];
    ASSERT_EQ(takes.size(), cases.size());
    const auto& entries = host.session.entries();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const json& t = takes[i];
        const auto& c = cases[i];
        EXPECT_EQ(t["takeId"], c.take);
        json lineage = c.lineage;
        // Added here because it follows one rule in every case: the request's command, or
        // gen.revise for the landing without a request.
        lineage["sourceCommand"] = c.command ? c.command : "gen.revise";
        EXPECT_EQ(t["lineage"], lineage) << c.take;
        EXPECT_EQ(t["engineIdentity"], c.identity) << c.take;
        const std::size_t at = landed_at[c.take];
        EXPECT_EQ(entries[at].name, "gen.landed");
        // createdSeq is the zero-based index of the landing entry, not of the request before it,
        // and the timestamp is read from the same entry.
        EXPECT_EQ(t["createdSeq"], at) << c.take;
        EXPECT_EQ(t["createdTs"], entries[at].ts) << c.take;
    }
}

TEST(Takes, PurgeDeletesOnlyWhatNothingElseNeeds) {
    auto promoted =
        take_record("prom", "r9", "gen.revise", {{"mix", hash_of('f')}}, tc::TakeStatus::Promoted);
    // Makes 'g' the asset the promoted take replaced. Take "prior" uses the same audio, which must
    // therefore outlive that take's purge.
    promoted.prior_asset = hash_of('g');
    // Each take stands for one rule: s1 and s2 share an asset, "placed" is used by a clip, "land"
    // is a landing, "prior" shares the promoted take's earlier audio, and nothing else needs what
    // "own" holds.
    const std::vector<tc::TakeRecord> takes = {
        take_record("s1", "r1", "gen.revise", {{"mix", hash_of('a')}}),
        take_record("s2", "r2", "gen.revise", {{"mix", hash_of('a')}}),
        take_record("placed", "r3", "gen.layer", {{"mix", hash_of('b')}}),
        take_record("land", "r4", "gen.song", {{"mix", hash_of('c')}}),
        take_record("prior", "r5", "gen.extend", {{"mix", hash_of('g')}}),
        take_record("own", "r6", "record.commit", {{"mix", hash_of('d')}}),
        promoted,
    };
    const std::vector<std::string> present = {hash_of('a'), hash_of('b'), hash_of('c'),
                                              hash_of('d'), hash_of('f'), hash_of('g')};
    struct Case {
        json args;
        std::vector<std::string> purged;
        std::vector<char> deleted;
    };
    // Purging everything skips the landing and the promoted take. It lists five takes but deletes
    // only 'a' and 'd', 100 + 103 = 203 bytes, because the clip keeps 'b' and prior_asset keeps
    // 'g'. Purging s1 alone deletes nothing, since s2 still needs 'a'. Naming the landing by id
    // does not get round the rule that protects it.
    const std::vector<Case> cases = {
        {{{"confirm", true}}, {"s1", "s2", "placed", "prior", "own"}, {'a', 'd'}},
        {{{"confirm", true}, {"takeId", "s1"}}, {"s1"}, {}},
        {{{"confirm", true}, {"requestId", "r6"}}, {"own"}, {'d'}},
        {{{"confirm", true}, {"takeId", "land"}}, {}, {}},
    };
    // A purge removes files and cache entries, so each case needs its own folder and host.
    for (const auto& c : cases) {
        testing::TempDir dir;
        StudioHost host = takes_host(takes, {hash_of('b')}, present, dir.path);
        const auto before = host.session.entries().size();
        const auto records = host.session.project().takes;
        auto r = purge_takes(host, c.args);
        ASSERT_TRUE(r.has_value()) << r.error().text();
        EXPECT_EQ((*r)["purgedTakeIds"], json(c.purged)) << c.args.dump();
        EXPECT_EQ((*r)["assetsDeleted"], c.deleted.size()) << c.args.dump();
        std::uint64_t bytes = 0;
        for (char h : c.deleted) {
            // Must follow the same size formula as takes_host, or the byte totals stop matching.
            bytes += 100 + (h - 'a');
            EXPECT_FALSE(fs::exists(dir.path / "audio" / (hash_of(h) + ".wav")));
            EXPECT_FALSE(host.asset_cache.contains(hash_of(h)));
        }
        EXPECT_EQ((*r)["bytesReclaimed"], bytes) << c.args.dump();
        // Nothing beyond the expected assets may go: six are present, so the first case leaves
        // four.
        EXPECT_EQ(host.asset_cache.size(), present.size() - c.deleted.size());
        // A purge writes no journal entry and leaves the take records as they were; only the audio
        // goes.
        EXPECT_EQ(host.session.entries().size(), before);
        EXPECT_EQ(host.session.project().takes, records);
    }
}

TEST(Takes, PurgedTakesReadOfflineAndDropOutWhenAsked) {
    // No package folder is given here, so only the cache holds the audio.
    StudioHost host =
        takes_host({take_record("s1", "r1", "gen.revise", {{"mix", hash_of('a')}})}, {}, {hash_of('a')});
    ASSERT_TRUE(purge_takes(host, {{"confirm", true}}).has_value());
    const json t = list_takes(host, json::object())["takes"][0];
    EXPECT_EQ(t["offline"], true);
    EXPECT_EQ(t["auditionable"], false);
    // The stored status does not change with a purge. That a take was purged shows only in its
    // assets no longer being there.
    EXPECT_EQ(t["status"], "candidate");
    EXPECT_TRUE(list_takes(host, {{"includePurged", false}})["takes"].empty());
}

TEST(Takes, APurgedTakeIsNotPurgedAgain) {
    testing::TempDir dir;
    StudioHost host = takes_host({take_record("s1", "r1", "gen.revise", {{"mix", hash_of('a')}}),
                                  take_record("s2", "r2", "gen.revise", {{"mix", hash_of('b')}})},
                                 {}, {hash_of('a'), hash_of('b')}, dir.path);
    auto first = purge_takes(host, {{"confirm", true}, {"takeId", "s1"}});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ((*first)["assetsDeleted"], 1);
    auto all = purge_takes(host, {{"confirm", true}});
    ASSERT_TRUE(all.has_value());
    // The braces make an array holding one string. s1 still has its record, but its audio is
    // already gone, so it is not listed again.
    EXPECT_EQ((*all)["purgedTakeIds"], json({"s2"}));
    EXPECT_EQ((*all)["assetsDeleted"], 1);
    // Only the file for 'b' is counted, 101 bytes; the 100 bytes reclaimed for 'a' belong to the
    // first purge.
    EXPECT_EQ((*all)["bytesReclaimed"], 101);
    auto again = purge_takes(host, {{"confirm", true}});
    ASSERT_TRUE(again.has_value());
    // With nothing left to purge the call still succeeds and returns an empty list.
    EXPECT_EQ((*again)["purgedTakeIds"], json::array());
    EXPECT_EQ((*again)["assetsDeleted"], 0);
}

TEST(Takes, AClipUndoCanPlaceBackKeepsItsAudio) {
    StudioHost host = takes_host({take_record("s1", "r1", "gen.revise", {{"mix", hash_of('a')}})},
                                 {hash_of('a')}, {hash_of('a')});
    // After this no clip in the project uses the asset; only the undo history still refers to it.
    ASSERT_TRUE(host.submit(app_actor(), "clip.remove", {{"clipId", "c0"}}).has_value());
    auto r = purge_takes(host, {{"confirm", true}});
    ASSERT_TRUE(r.has_value());
    // The take is listed as purged even though its asset was kept, so the two counts need not
    // agree.
    EXPECT_EQ((*r)["purgedTakeIds"], json({"s1"}));
    EXPECT_EQ((*r)["assetsDeleted"], 0);
    // value_or(false) makes the test stop both on an error and when there was nothing to undo.
    ASSERT_TRUE(host.undo(app_actor()).value_or(false));
    EXPECT_TRUE(host.asset_cache.contains(hash_of('a')));
}

// What redo can put back keeps its audio too: an undone placement of the
// take's asset, an undone promotion of the take itself.
TEST(Takes, ARedoCanPlaceBackKeepsItsAudio) {
    struct Case {
        const char* name;
        const char* command;
        json params;
    };
    // The placement starts at 7680, well clear of c0, which ends at 960. The promotion targets c0,
    // which plays different audio.
    const std::vector<Case> cases = {
        {"placement",
         "clip.place",
         {{"clipId", "placed"},
          {"trackId", "t1"},
          {"assetHash", hash_of('a')},
          {"startTicks", 7680},
          {"lengthTicks", 960}}},
        {"promotion", "take.promote", {{"takeId", "s1"}, {"targetClipId", "c0"}}},
    };
    for (const auto& c : cases) {
        // Clip c0 uses 'b', so once the command is undone only the redo history can be what keeps
        // 'a'.
        StudioHost host = takes_host({take_record("s1", "r1", "gen.revise", {{"mix", hash_of('a')}})},
                                     {hash_of('b')}, {hash_of('a'), hash_of('b')});
        ASSERT_TRUE(host.submit(app_actor(), c.command, c.params).has_value()) << c.name;
        ASSERT_TRUE(host.undo(app_actor()).value_or(false)) << c.name;
        // The undo must have returned the take to Candidate. A take still promoted would be passed
        // over by the purge, and the checks below would prove nothing about redo.
        ASSERT_EQ(host.session.project().takes[0].status, tc::TakeStatus::Candidate) << c.name;
        auto r = purge_takes(host, {{"confirm", true}});
        ASSERT_TRUE(r.has_value()) << r.error().text();
        EXPECT_EQ((*r)["purgedTakeIds"], json({"s1"})) << c.name;
        EXPECT_EQ((*r)["assetsDeleted"], 0) << c.name;
        ASSERT_TRUE(host.redo(app_actor()).value_or(false)) << c.name;
        EXPECT_TRUE(host.asset_cache.contains(hash_of('a'))) << c.name;
        // After the redo the take must still find its audio, although the purge listed it.
        EXPECT_EQ(list_takes(host, json::object())["takes"][0]["offline"], false) << c.name;
    }
}

TEST(Takes, RefusedWithoutConfirm) {
    StudioHost host =
        takes_host({take_record("s1", "r1", "gen.revise", {{"mix", hash_of('a')}})}, {}, {hash_of('a')});
    // A confirm that is present but false is refused, and the cache check at the end shows that
    // nothing was deleted first.
    auto r = purge_takes(host, {{"confirm", false}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(),
              "purge_takes requires confirm: true (it deletes take audio to reclaim space)");
    EXPECT_TRUE(host.asset_cache.contains(hash_of('a')));
}

}  // namespace
}  // namespace velkor::agent_surface

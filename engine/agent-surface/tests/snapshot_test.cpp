/*
 * Tests the JSON snapshot of a project session, the short reply given when nothing has changed,
 * the labels worked out for tracks and takes, and the text the JSON is written as. A session comes
 * from one of two helpers: fresh_session starts with an empty log, so only commands submitted in
 * the test count, while session_over supplies a log of chosen entries over a project that already
 * holds their result. The last two tests put one StudioHost through a list of changes in order, so
 * each step works on the state left by the step before it.
 */
#include "velkor/agent_surface/host/snapshot.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "read_fixtures.hpp"
#include "velkor/agent_surface/json_text.hpp"

namespace {

using namespace velkor::agent_surface;
namespace tc = velkor::timeline_core;
using nlohmann::json;
using test::audio_clip;
using test::entry;
using test::midi_clip;

// The entry id is built from n, so meta(2) gives "e2". A test that submits several commands must
// pass a new n each time to keep the ids distinct; the timestamp is the same for all of them.
tc::EntryMeta meta(int n, std::string actor = "app") {
    return tc::EntryMeta{"e" + std::to_string(n), "2026-12-16T21:00:00Z",
                         tc::Actor{tc::ActorKind::User, std::move(actor)}};
}

// Takes ownership of the project and journals to memory. Whatever the project already holds is
// plain state with no log entry behind it, so it adds nothing to seq or to the undo depth.
tc::Session fresh_session(tc::Project p = test::project()) {
    return tc::Session::with_sink(std::move(p), std::make_unique<tc::MemoryJournal>());
}

TEST(Snapshot, UnchangedAnswerIsDecidedFromTheChangeLog) {
    auto s = fresh_session();
    // A fresh session has an empty change log: every cursor is unchanged.
    auto a = unchanged_answer(s, std::nullopt, 0);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, (json{{"liveRenderError", nullptr}, {"seq", 0}, {"unchanged", true}}));

    // Two accepted commands move seq from 0 to 2, which is the number the cursors below are
    // measured against.
    ASSERT_TRUE(s.submit_json(meta(1), "track.add", json{{"trackId", "t1"}, {"name", "A"}}));
    ASSERT_TRUE(s.submit_json(meta(2), "track.add", json{{"trackId", "t2"}, {"name", "B"}}));
    // A cursor equal to seq (2) and one past the end of the log (7) both count as unchanged. The
    // reply carries the session's own seq, 2, and not the cursor that was sent.
    for (std::uint64_t since : {2u, 7u}) {
        auto u = unchanged_answer(s, std::string("boom"), since);
        ASSERT_TRUE(u) << since;
        EXPECT_EQ(*u, (json{{"liveRenderError", "boom"}, {"seq", 2}, {"unchanged", true}}));
    }
    // Cursor 1 lies behind seq 2, so one entry is new and there is no short answer. A call without
    // a cursor has nothing to compare and gets none either.
    EXPECT_FALSE(unchanged_answer(s, std::nullopt, 1));
    EXPECT_FALSE(unchanged_answer(s, std::nullopt, std::nullopt));
}

TEST(Snapshot, ProjectMembersAdded) {
    auto p = test::project();
    p.tempo = tc::TempoMap::single(tc::Bpm::from_int(140).value());
    p.time_sig = {3, 8};
    p.phase_anchor_ticks = 480;
    p.tracks.push_back(tc::Track::create("t1", "Lead"));
    p.tracks[0].clips.push_back(audio_clip("c1", std::string(64, 'a')));
    p.tracks[0].clips.push_back(midi_clip("m1", 960));
    p.tracks.push_back(tc::Track::create("t2", "Empty"));
    auto s = fresh_session(std::move(p));
    // This third track arrives through a command, while the other two were placed in the project
    // directly. That is why trackCount below is 3 but undoDepth is 1.
    ASSERT_TRUE(s.submit_json(meta(1), "track.add", json{{"trackId", "t3"}, {"name", "C"}}));

    AssetCache cache;
    // The key is the same 64-letter hash that clip c1 uses. The buffer of 1000 frames is what
    // loadedSources reports as lenFrames.
    cache[std::string(64, 'a')] = velkor::render::AudioBuf::from_samples(
        std::vector<velkor::render::Frame2>(1000, {0.0f, 0.0f}), "/pkg/audio/aaa.wav");

    const auto j = snapshot_project_json(s, cache);
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["trackCount"], 3);
    EXPECT_EQ(j["clipCount"], 2);
    EXPECT_EQ(
        j["loadedSources"],
        (json{{std::string(64, 'a'), {{"lenFrames", 1000}, {"path", "/pkg/audio/aaa.wav"}}}}));
    EXPECT_EQ(j["phaseAnchorTicks"], 480);
    // Compared as text because JSON equality treats 140 and 140.0 as the same number. The text
    // pins bpm as a float and the exact fraction 140/1 as integers.
    EXPECT_EQ(reply_text(j["tempoMap"]),
              R"([{"bpm":140.0,"bpmDen":1,"bpmNum":140,"startTicks":0}])");
    EXPECT_EQ(j["ppq"], 960);
    EXPECT_EQ(j["timeSignature"], (json{{"denominator", 8}, {"numerator", 3}}));
    EXPECT_EQ(j["undoDepth"], 1);
    EXPECT_EQ(j["redoDepth"], 0);
    // With no landing in the log and no extra project key there is no value to report, and the
    // member is then left out instead of being null.
    EXPECT_FALSE(j.contains("tempoConfidence"));
    // Clip origins by position; every track gets its (here empty) lanes.
    EXPECT_EQ(j["tracks"][0]["clips"][0]["origin"], "imported");
    EXPECT_EQ(j["tracks"][0]["clips"][1]["origin"], "authored");
    // Covers t2 and t3, which have no clips, as well as t1, whose clips match no take.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(j["tracks"][i]["takeLanes"], json::array());
}

// A session whose journal holds exactly these entries (already applied).
tc::Session session_over(tc::Project p, std::vector<tc::Envelope> entries) {
    // Each entry's hash depends on the one before it, starting from the genesis hash. The entries
    // must therefore be finalized in log order, and each finalized entry must replace its draft
    // before its hash is passed on.
    std::string prev(tc::kGenesisHash);
    for (auto& e : entries) {
        e = e.finalize(prev).value();
        prev = e.hash;
    }
    // The size is read before the entries are moved. Inside the call below, the order in which
    // arguments are evaluated is not fixed, so the vector could already be empty by then.
    const auto n = entries.size();
    return tc::Session::resume(std::move(p), std::move(entries), n).value();
}

TEST(Snapshot, TrackOriginsFollowActorsAndTransactionReason) {
    auto p = test::project();
    // The tracks have to be put in the project by hand, since the entries below are taken as
    // already applied. Their order here gives the indexes used at the end: "lay" is 0 and "redo"
    // is 4.
    for (const char* id : {"lay", "perf", "imp", "plain", "redo"}) {
        p.tracks.push_back(tc::Track::create(id, id));
    }
    auto s = session_over(
        std::move(p),
        {entry("txn.begin", json{{"txnId", "x"}, {"reason", "add-a-layer track"}}),
         entry("track.add", json{{"trackId", "lay"}}),
         entry("track.add", json{{"trackId", "perf"}}, "performance"),
         entry("txn.commit", json{{"txnId", "x"}}),
         entry("track.add", json{{"trackId", "imp"}}, "import"),
         entry("track.add", json{{"trackId", "plain"}}),
         entry("track.add", json{{"trackId", "redo"}}, "import"),
         entry("txn.begin", json{{"txnId", "y"}, {"reason", "add-a-layer track"}}),
         entry("track.add", json{{"trackId", "redo"}}), entry("txn.commit", json{{"txnId", "y"}})});
    const auto j = snapshot_project_json(s, {});
    const auto& t = j["tracks"];
    EXPECT_EQ(t[0]["origin"], "layered");
    // "perf" was added inside the same layering transaction as "lay", yet it reads as played: the
    // performance actor outweighs the transaction's reason.
    EXPECT_EQ(t[1]["origin"], "played");
    EXPECT_EQ(t[2]["origin"], "imported");
    // An add by the default actor outside a transaction gives no label, so the member is absent.
    EXPECT_FALSE(t[3].contains("origin"));
    // "redo" was added twice, first by an import and later inside a layering transaction. The
    // later add decides.
    EXPECT_EQ(t[4]["origin"], "layered");
}

// Builds a take record for the lane tests. Status and promoted_into are set separately, so a take
// can name a clip and still be a Candidate, which the lane test relies on.
tc::TakeRecord snapshot_take(std::string id, std::string request, std::string source,
                    std::map<std::string, std::string> hashes,
                    tc::TakeStatus status = tc::TakeStatus::Candidate,
                    std::optional<std::string> promoted = std::nullopt) {
    tc::TakeRecord t;
    t.take_id = std::move(id);
    t.request_id = std::move(request);
    t.source_command = std::move(source);
    t.asset_hashes = std::move(hashes);
    t.status = status;
    t.promoted_into = std::move(promoted);
    return t;
}

TEST(Snapshot, TakeLanesPickPromotedOrLastAndSeedFromSmallestHash) {
    auto p = test::project();
    p.tracks.push_back(tc::Track::create("t1", "Gen"));
    // Three clips of 960 ticks end to end. The hashes tie c1 to take tk-b and c2 to tk-x; "none"
    // belongs to no take, so c3 gets no lane and only two lanes are expected.
    p.tracks[0].clips.push_back(audio_clip("c1", "h1", 0, 960));
    p.tracks[0].clips.push_back(audio_clip("c2", "h5", 960, 960));
    p.tracks[0].clips.push_back(audio_clip("c3", "none", 1920, 960));
    // The ids are out of order on purpose, because lanes are sorted by take id. One matching take
    // brings in its whole request: h1 finds tk-b, and r1 adds tk-a and tk-c, even though tk-c has
    // no audio. Lane c2 gets tk-x and tk-z through r2, and tk-y through its promoted_into.
    p.takes = {
        snapshot_take("tk-b", "r1", "gen.song", {{"mix", "h1"}}),
        snapshot_take("tk-a", "r1", "gen.revise", {{"mix", "h2"}, {"vox", "a"}}, tc::TakeStatus::Promoted),
        snapshot_take("tk-c", "r1", "record.commit", {}),
        snapshot_take("tk-z", "r2", "gen.layer", {{"mix", "h6"}}),
        snapshot_take("tk-y", "r3", "other.cmd", {{"mix", "h7"}}, tc::TakeStatus::Candidate, "c2"),
        snapshot_take("tk-x", "r2", "gen.extend", {{"mix", "h5"}}),
    };
    auto s = fresh_session(std::move(p));
    const auto lanes = snapshot_project_json(s, {})["tracks"][0]["takeLanes"];
    ASSERT_EQ(lanes.size(), 2u);
    EXPECT_EQ(lanes[0]["clipId"], "c1");
    EXPECT_EQ(lanes[0]["regionStartTicks"], 0);
    EXPECT_EQ(lanes[0]["regionLengthTicks"], 960);
    const auto& t1 = lanes[0]["takes"];
    ASSERT_EQ(t1.size(), 3u);
    EXPECT_EQ(t1[0]["takeId"], "tk-a");
    EXPECT_EQ(t1[0]["kind"], "revise");
    EXPECT_TRUE(t1[0]["picked"].get<bool>());
    // FNV-1a 64 of "a" (the smaller of "h2" and "a") is 0xaf63dc4c8601ec8c; low bit set.
    EXPECT_EQ(t1[0]["seed"].get<std::uint64_t>(), 0xaf63dc4c8601ec8dull);
    EXPECT_EQ(t1[1]["kind"], "landing");
    // tk-b holds the very audio that clip c1 uses, but the promoted tk-a takes the pick from it.
    EXPECT_FALSE(t1[1]["picked"].get<bool>());
    EXPECT_EQ(t1[2]["kind"], "record");
    EXPECT_FALSE(t1[2]["picked"].get<bool>());
    // No promoted take: only the greatest take id is picked.
    const auto& t2 = lanes[1]["takes"];
    ASSERT_EQ(t2.size(), 3u);
    EXPECT_EQ(t2[0]["takeId"], "tk-x");
    EXPECT_EQ(t2[2]["takeId"], "tk-z");
    EXPECT_EQ(t2[1]["kind"], "other");
    // tk-y names clip c2 in promoted_into but its status is Candidate, so it does not count as
    // promoted. The pick falls to tk-z, the last id in the lane.
    EXPECT_EQ((std::vector<bool>{t2[0]["picked"], t2[1]["picked"], t2[2]["picked"]}),
              (std::vector<bool>{false, false, true}));
}

TEST(Snapshot, TempoConfidenceFromNewestLandingThenExtraKeys) {
    // The extra key 0.25 is the fallback. Its value differs from those in the landings, so each
    // expected number shows which source it came from.
    auto with_extra = [] {
        auto p = test::project();
        p.extra["tempoConfidence"] = 0.25;
        return p;
    };
    {
        auto s = session_over(with_extra(), {entry("gen.landed", json{{"tempoConfidence", 0.5}}),
                                             entry("gen.landed", json{{"tempoConfidence", 1}})});
        const auto j = snapshot_project_json(s, {});
        // The landing holds the integer 1. The type needs its own check, because the equality on
        // the next line would hold for 1 as well as for 1.0.
        EXPECT_TRUE(j["tempoConfidence"].is_number_float());
        EXPECT_EQ(j["tempoConfidence"], 1.0);
    }
    {
        auto s = session_over(with_extra(), {entry("gen.landed", json{{"tempoConfidence", 0.5}}),
                                             entry("gen.landed", json{{"tempoConfidence", "hi"}})});
        // The newest landing holds text, so the value comes from the extra key, 0.25. The search
        // does not go back to the older landing's 0.5.
        EXPECT_EQ(snapshot_project_json(s, {})["tempoConfidence"], 0.25);
    }
    {
        auto p = test::project();
        p.extra["tempoConfidence"] = "n/a";
        auto s = session_over(std::move(p), {});
        // An extra value that is not a number is dropped, and the member is then absent.
        EXPECT_FALSE(snapshot_project_json(s, {}).contains("tempoConfidence"));
    }
}

TEST(Snapshot, PerformanceObject) {
    EXPECT_EQ(
        reply_text(performance_json(std::nullopt)),
        R"({"endTicks":null,"keepableNotes":0,"sounding":[],"startTicks":null,"trackId":null})");
    MidiCapture cap("t1", 5000, false, 0, 120, 1);
    // Open notes are keyed by pitch and inserted here as 64, then 60, but "sounding" lists them in
    // ascending order. Notes still held are not keepable and set neither start nor end.
    cap.open[64] = {5000, 100};
    cap.open[60] = {5000, 100};
    EXPECT_EQ(
        reply_text(performance_json(cap)),
        R"({"endTicks":null,"keepableNotes":0,"sounding":[60,64],"startTicks":null,"trackId":"t1"})");
    // Each note is start, end, pitch and velocity. The earliest start, 480, belongs to the second
    // note, so the result cannot simply come from the first in the list.
    cap.completed = {{960, 1920, 60, 100}, {480, 1000, 62, 90}};
    auto j = performance_json(cap);
    EXPECT_EQ(j["keepableNotes"], 2);
    EXPECT_EQ(j["startTicks"], 480);
    EXPECT_EQ(j["endTicks"], 5001);  // the anchor tick + 1 beats the last note end
    cap.anchor_ticks = 0;
    // With the anchor at 0, the anchor plus one is just 1, so the latest note end, 1920, is the
    // larger value and wins.
    EXPECT_EQ(performance_json(cap)["endTicks"], 1920);
}

TEST(Snapshot, TakeKinds) {
    // Only gen.song gets a different word, "landing"; the other gen commands listed keep the part
    // after the dot. The record prefix alone is not enough, since record.start gives "other", as
    // does an empty command.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"gen.song", "landing"},
        {"gen.revise", "revise"},
        {"gen.extend", "extend"},
        {"gen.layer", "layer"},
        {"gen.retake", "retake"},
        {"gen.cover", "cover"},
        {"gen.finalize", "finalize"},
        {"gen.autocomplete", "autocomplete"},
        {"record.commit", "record"},
        {"record.start", "other"},
        {"", "other"}};
    for (const auto& [cmd, kind] : cases)
        EXPECT_EQ(take_kind(cmd), kind) << cmd;
}

TEST(Snapshot, InvalidUtf8InStoredTextIsWrittenNotThrown) {
    auto p = test::project();
    // The bytes ff and fe never occur in valid UTF-8, and each becomes its own replacement
    // character, hence two of them in the text expected below. The lone c3 in the track name
    // starts a two-byte sequence that never ends and becomes one.
    p.name = std::string("Demo \xff\xfe take");
    p.tracks.push_back(tc::Track::create("t1", std::string("bad \xc3")));
    auto s = fresh_session(std::move(p));
    const auto j = snapshot_project_json(s, {});
    // A plain dump is strict and throws on such bytes. This shows that the JSON still holds them
    // and that the replacing is done by reply_text.
    EXPECT_THROW((void)j.dump(), json::type_error);
    std::string text;
    ASSERT_NO_THROW(text = reply_text(j));
    EXPECT_NE(text.find("Demo \xef\xbf\xbd\xef\xbf\xbd take"), std::string::npos);
    EXPECT_NE(text.find("bad \xef\xbf\xbd"), std::string::npos);
}

}  // namespace

namespace {

// The poll read is the snapshot without its project, and its key moves
// exactly when the project member's text would.
TEST(Snapshot, PollStateIsTheSnapshotWithoutTheProject) {
    StudioHost host(fresh_session());
    ASSERT_TRUE(
        host.session.submit_json(meta(1), "track.add", json{{"trackId", "t1"}, {"name", "A"}}));
    json poll = poll_state(host);
    json whole = snapshot(host, std::nullopt);
    ASSERT_TRUE(poll["projectKey"].is_number_unsigned());
    // Each side loses the one member the other lacks; the rest must then match byte for byte.
    poll.erase("projectKey");
    whole.erase("project");
    EXPECT_EQ(reply_text(poll), reply_text(whole));

    struct Step {
        const char* what;
        std::function<void(StudioHost&)> change;
        bool projectMoves;
    };
    // Starts above the number already used for the first command. The lambdas count it up by
    // reference, so ids stay distinct across steps.
    int n = 10;
    const Step steps[] = {
        {"nothing", [](StudioHost&) {}, false},
        {"the playhead", [](StudioHost& h) { h.position_ticks = 960; }, false},
        {"a journaled command",
         [&](StudioHost& h) {
             // A failed ASSERT returns only from this lambda; the loop below would still go on to
             // compare texts and keys.
             ASSERT_TRUE(h.session.submit_json(meta(++n), "track.add",
                                               json{{"trackId", "t2"}, {"name", "B"}}));
         },
         true},
        {"an extra member, no entry",
         [](StudioHost& h) { h.session.set_project_extra("tempoConfidence", 0.5); }, true},
        {"a loaded source",
         [](StudioHost& h) {
             h.asset_cache["h1"] = velkor::render::AudioBuf::from_samples({{0.f, 0.f}}, "a.wav");
         },
         true},
        {"a source of another length",
         [](StudioHost& h) {
             // Replaces the one-frame buffer under the same key and path. The number of sources
             // stays at one, so a key that only counted them would miss the change in length.
             h.asset_cache["h1"] =
                 velkor::render::AudioBuf::from_samples({{0.f, 0.f}, {0.f, 0.f}}, "a.wav");
         },
         true},
        {"an undo",
         [](StudioHost& h) {
             ASSERT_TRUE(h.undo(tc::Actor{tc::ActorKind::User, "app"}));
         },
         true},
        {"another host over the same journal length",
         [&](StudioHost& h) {
             StudioHost other(fresh_session());
             // The other host gets as many commands as this one has entries, so both have the same
             // seq. The key must still differ, which it could not if it rested on seq alone.
             for (std::uint64_t i = 0; i < h.session.seq(); ++i)
                 ASSERT_TRUE(other.session.submit_json(
                     meta(++n), "track.add",
                     json{{"trackId", "x" + std::to_string(i)}, {"name", "X"}}));
             h.replace_with(std::move(other));
         },
         true},
    };
    for (const auto& step : steps) {
        const json key = poll_state(host)["projectKey"];
        const std::string before = reply_text(snapshot(host, std::nullopt)["project"]);
        step.change(host);
        const std::string after = reply_text(snapshot(host, std::nullopt)["project"]);
        // Checks the step's own flag against the real project text first, so the key is then
        // judged by what actually changed.
        EXPECT_EQ(before != after, step.projectMoves) << step.what;
        EXPECT_EQ(poll_state(host)["projectKey"] != key, step.projectMoves) << step.what;
        // Two polls with no change between them must give the same key.
        EXPECT_EQ(poll_state(host)["projectKey"], poll_state(host)["projectKey"]) << step.what;
    }
}

}  // namespace

namespace {

// The snapshot text reuses each unchanged track's text from the snapshot
// before; it must stay the bytes of the whole object written at once, through
// a run of changes on a varied project.
TEST(Snapshot, TextIsTheWholeObjectWrittenAtOnce) {
    auto p = test::project();
    // Mixes a byte that is not valid UTF-8, a valid three-byte character and quotes that need
    // escaping, so text put together from pieces has to treat all three as a single write does.
    p.name = std::string("Demo \xff take \xe2\x80\x94 \"q\"");
    p.tempo = tc::TempoMap::single(tc::Bpm::from_int(133).value());
    p.time_sig = {7, 8};
    p.extra["tempoConfidence"] = 0.75;
    for (const char* id : {"lay", "imp", "plain"})
        p.tracks.push_back(tc::Track::create(id, std::string(id) + " \xc3"));
    p.tracks[1].clips.push_back(audio_clip("c1", std::string(64, 'a')));
    p.tracks[1].clips.push_back(midi_clip("m1", 960));
    p.tracks[2].clips.push_back(audio_clip("c2", std::string(64, 'b')));
    // Both takes share request r1, and tk1 holds the hash of clip c2. Track "plain" therefore gets
    // a take lane, which gives its text some nested content.
    p.takes.push_back(snapshot_take("tk1", "r1", "gen.revise", {{"mix", std::string(64, 'b')}}));
    p.takes.push_back(snapshot_take("tk2", "r1", "gen.revise", {{"mix", std::string(64, 'c')}}));
    StudioHost host(session_over(
        std::move(p),
        {entry("txn.begin", json{{"txnId", "x"}, {"reason", "add-a-layer track"}}),
         entry("track.add", json{{"trackId", "lay"}}), entry("txn.commit", json{{"txnId", "x"}}),
         entry("track.add", json{{"trackId", "imp"}}, "import")}));
    host.asset_cache[std::string(64, 'a')] = velkor::render::AudioBuf::from_samples(
        std::vector<velkor::render::Frame2>(10, {0.0f, 0.0f}), "/pkg/audio/a \xff.wav");
    host.live_error = "boom";
    host.loop_region = std::pair<std::uint64_t, std::uint64_t>{0, 3840};

    int n = 100;
    // Run in order on one host. The first change does nothing, the next two touch a track each,
    // the extra key changes a member outside the tracks, and the two undos need the two commands
    // submitted before them.
    const std::function<void(StudioHost&)> changes[] = {
        [](StudioHost&) {},
        [&](StudioHost& h) {
            ASSERT_TRUE(h.session.submit_json(meta(++n), "track.mute",
                                              json{{"trackId", "imp"}, {"muted", true}}));
        },
        [&](StudioHost& h) {
            ASSERT_TRUE(h.session.submit_json(meta(++n), "track.add",
                                              json{{"trackId", "t9"}, {"name", "Nine"}}));
        },
        [](StudioHost& h) { h.session.set_project_extra("tempoConfidence", 0.5); },
        [](StudioHost& h) {
            ASSERT_TRUE(h.undo(tc::Actor{tc::ActorKind::User, "app"}));
        },
        [](StudioHost& h) {
            ASSERT_TRUE(h.undo(tc::Actor{tc::ActorKind::User, "app"}));
        },
        [](StudioHost& h) { h.asset_cache.clear(); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        changes[i](host);
        // No cursor, the start of the log, and one entry behind: none has caught up with seq, so
        // none gets the short unchanged reply. The log starts with four entries, so the
        // subtraction does not wrap below zero.
        for (auto since : {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{0},
                           std::optional<std::uint64_t>{host.session.seq() - 1}}) {
            EXPECT_EQ(snapshot_text(host, since), reply_text(snapshot(host, since)))
                << "change " << i;
        }
    }
}

}  // namespace

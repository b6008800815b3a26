// Audition, commit and discard of drafts, and the finalize of committed
// revise drafts, over drafts the tools made themselves.
#include <gtest/gtest.h>

#include "revise_fixture.hpp"
#include "velkor/agent_surface/facade/engine.hpp"
#include "velkor/agent_surface/revise/revise.hpp"

namespace velkor::agent_surface {
namespace {

namespace tc = velkor::timeline_core;
using nlohmann::json;
using testing::ReviseRig;

// In these tests 25 frames make one tick: ticks 1920 to 3840 are frames 48000 to 96000. A clip of
// this length therefore spans 192000 / 25 = 7680 ticks, which is where an extension of a clip
// starting at 0 is joined on.
constexpr std::size_t kClipFrames = 192000;

// A live engine that keeps the project of every push.
class PushRecorder final : public LiveLink {
  public:
    bool running() const noexcept override { return true; }
    std::optional<std::string> push(const StudioHost& host) override {
        // Stores a copy, so later changes to the session cannot alter what was recorded. The tests
        // compare these snapshots with a project they copied earlier.
        pushed.push_back(host.session.project());
        return std::nullopt;
    }
    void transport(const LiveTransportMsg&) override {}
    void set_metronome(const MetronomeSettings&) override {}
    bool playing() const noexcept override { return false; }
    std::uint64_t position_frame() const noexcept override { return 0; }
    std::vector<tc::Project> pushed;
};

// Two stem clips revised together; the result of the revise.
json two_stem_revise(ReviseRig& rig, json extra = json::object()) {
    // The clips sit on separate tracks, and scope is matched to them by position: c1 receives
    // drums and c2 receives bass.
    rig.clip("t1", "c1", testing::source_audio(kClipFrames));
    rig.clip("t2", "c2", testing::source_audio(kClipFrames, 200.0f));
    json args = {{"clipIds", {"c1", "c2"}},
                 {"scope", {"drums", "bass"}},
                 {"regionStartTicks", 1920},
                 {"regionEndTicks", 3840}};
    // Keys in extra replace the defaults of the same name, and new ones are added.
    args.update(extra);
    return rig.ok("studio_revise", args);
}

TEST(ReviseAudition, BoundsAndRefusals) {
    // Each row is region start, region end and expected loop start. The pre-roll is two bars of
    // 3840 ticks, so 20000 gives 20000 - 7680 = 12320. A start of 3000 would go below zero and is
    // held at 0; 7680 and 7681 sit on either side of that edge and give 0 and 1.
    const std::tuple<json, json, std::uint64_t> cases[] = {
        {3000, 9000, 0}, {20000, 27680, 12320}, {7680, 7681, 0}, {7681, 8000, 1}};
    for (const auto& [start, end, loop] : cases) {
        auto r = revise::dispatch_audition({{"regionStartTicks", start}, {"regionEndTicks", end}});
        ASSERT_TRUE(r);
        EXPECT_EQ((*r)["audition"]["loopStartTicks"], loop);
        EXPECT_EQ((*r)["audition"]["loopEndTicks"], end);
        EXPECT_EQ((*r)["audition"]["preRollBars"], 2);
    }
    // Equal bounds count as an empty region and are refused; the row with 7680 and 7681 above
    // shows that one tick is enough.
    EXPECT_EQ(revise::dispatch_audition({{"regionStartTicks", 5}, {"regionEndTicks", 5}}).error(),
              StudioError::invalid_argument("regionStartTicks must be before regionEndTicks"));
    EXPECT_EQ(revise::dispatch_audition({{"regionStartTicks", 5}}).error(),
              StudioError::invalid_argument("regionEndTicks is required"));
}

TEST(ReviseAudition, EngineObjectSkipsTheSchema) {
    testing::TempDir dir;
    auto e = VelkorEngine::initialize((dir.path / "a.vstudio").string());
    ASSERT_TRUE(e);
    // Without the schema, the tool reads the field itself and takes only a non-negative integer.
    // Both 1.5 and -1 are treated as if the field were absent, hence the "is required" message for
    // a value that was given.
    for (const char* args : {R"({"regionStartTicks": 1.5, "regionEndTicks": 9})",
                             R"({"regionStartTicks": -1, "regionEndTicks": 9})"}) {
        EXPECT_EQ((*e)->audition(args).error(),
                  FfiError(StudioError::invalid_argument("regionStartTicks is required")));
    }
    const auto ok = json::parse(
        (*e)->audition(R"({"regionStartTicks": 20000, "regionEndTicks": 27680})").value());
    EXPECT_EQ(ok["audition"]["loopStartTicks"], 12320);
    // The sequence number is taken before the discard and compared after it, which shows that the
    // call records nothing in the session.
    const auto seq = (*e)->seq().value();
    EXPECT_EQ(json::parse((*e)->discard(R"({"takeIds": ["x"]})").value())["kept"], json::array());
    EXPECT_EQ((*e)->seq().value(), seq);
}

TEST(ReviseDiscard, EchoesKnownIdsAndChangesNothing) {
    ReviseRig rig;
    rig.clip("t1", "c1", testing::source_audio(kClipFrames));
    const json r = rig.ok("studio_revise", {{"clipId", "c1"},
                                            {"scope", "all-stems"},
                                            {"regionStartTicks", 0},
                                            {"regionEndTicks", 960},
                                            {"variants", 1}});
    const std::string take = r["variantTakes"][0]["promotions"][0]["takeId"];
    const auto seq = rig.seq();
    EXPECT_EQ(rig.ok("studio_discard", json::object())["kept"], json::array());
    // Known ids are filtered in the order given and repeats are kept: of take, "unknown", take,
    // the first and third come back. An unknown id is dropped and is not an error.
    const json d = rig.ok("studio_discard", {{"takeIds", {take, "unknown", take}}});
    EXPECT_EQ(d["kept"], json({take, take}));
    EXPECT_EQ(d["note"], "takes remain as candidates in the Takes history; nothing was committed");
    EXPECT_EQ(rig.seq(), seq);
    EXPECT_EQ(rig.take(take).status, tc::TakeStatus::Candidate);
}

TEST(ReviseCommit, OneUndoRestoresEveryClipOfTheVariant) {
    ReviseRig rig;
    const json r = two_stem_revise(rig);
    // Read after the revise but before the commit, so these are the assets that one undo has to
    // bring back. Copies are needed because both clips change below.
    const std::string a = rig.clip_asset("c1"), b = rig.clip_asset("c2");
    const json& promotions = r["variantTakes"][1]["promotions"];
    const json c = rig.ok("studio_commit", {{"promotions", promotions}});
    EXPECT_EQ(c["undo"], "one step");
    // The answer lists the pairs in the order of the request, which lets a caller match them by
    // index.
    EXPECT_EQ(c["committed"], json({{{"takeId", promotions[0]["takeId"]}, {"clipId", "c1"}},
                                    {{"takeId", promotions[1]["takeId"]}, {"clipId", "c2"}}}));
    // A promoted take supplies the asset of its own stem, so each clip is checked against a
    // different key of asset_hashes.
    EXPECT_EQ(rig.clip_asset("c1"), rig.take(promotions[0]["takeId"]).asset_hashes.at("drums"));
    EXPECT_EQ(rig.clip_asset("c2"), rig.take(promotions[1]["takeId"]).asset_hashes.at("bass"));
    EXPECT_EQ(rig.take(promotions[0]["takeId"]).status, tc::TakeStatus::Promoted);
    // The default reason labels the transaction.
    bool labelled = false;
    // Each "txn.begin" overwrites the flag, so the most recent transaction decides, and that is
    // the commit made above.
    for (const auto& e : rig.host.session.entries())
        if (e.name == "txn.begin") labelled = e.params["reason"] == "commit revise";
    EXPECT_TRUE(labelled);

    // A single undo has to reverse both promotions, because they were made inside one transaction.
    ASSERT_TRUE(rig.host.undo(app_actor()).value());
    EXPECT_EQ(rig.clip_asset("c1"), a);
    EXPECT_EQ(rig.clip_asset("c2"), b);
}

TEST(ReviseCommit, UpFrontRefusalsChangeNothing) {
    ReviseRig rig;
    const json r = two_stem_revise(rig);
    const json first = r["variantTakes"][0]["promotions"];
    // Commits the first variant so that an already promoted take is at hand. The second variant
    // stays uncommitted and supplies a candidate that is still usable.
    rig.ok("studio_commit", {{"promotions", first}});
    const std::string promoted = first[1]["takeId"];
    const std::string fresh = r["variantTakes"][1]["promotions"][0]["takeId"];
    const auto seq = rig.seq();
    // In the second row a good promotion comes before a bad one. Every entry must be checked
    // before the first is applied; otherwise the fresh take would be promoted and the sequence
    // number would move, which the checks at the end would catch.
    const std::pair<json, std::string> cases[] = {
        {json::array(), "promotions is empty"},
        {{{{"takeId", fresh}, {"clipId", "c1"}}, {{"takeId", promoted}, {"clipId", "c2"}}},
         "take " + promoted + " is already promoted"},
        {{{{"takeId", "nope"}, {"clipId", "c1"}}}, "unknown take nope"},
        {{{{"takeId", fresh}, {"clipId", "nope"}}}, "unknown clip nope"},
    };
    for (const auto& [promotions, message] : cases)
        EXPECT_EQ(rig.call("studio_commit", {{"promotions", promotions}}).error(),
                  StudioError::invalid_argument(message));
    // Called on the dispatcher directly, since the tool's schema would turn these arguments away
    // first and the dispatcher's own messages would not be reached.
    EXPECT_EQ(revise::dispatch_commit(rig.host, testing::kReviser, json::object()).error(),
              StudioError::invalid_argument("promotions array is required"));
    EXPECT_EQ(
        revise::dispatch_commit(rig.host, testing::kReviser, {{"promotions", {{{"clipId", "c1"}}}}})
            .error(),
        StudioError::invalid_argument("promotion needs takeId"));
    EXPECT_EQ(rig.seq(), seq);
    EXPECT_EQ(rig.take(fresh).status, tc::TakeStatus::Candidate);
}

// Commands refused inside the transaction: the transaction is aborted, the
// project and the undo history are as before, and the live engine is given
// the restored project.
TEST(ReviseCommit, RefusalsInsideTheTransactionLeaveNothing) {
    ReviseRig rig;
    auto recorder = std::make_unique<PushRecorder>();
    // The host takes ownership of the recorder in the next line. The raw pointer stays usable for
    // as long as the host keeps that same live link.
    PushRecorder* live = recorder.get();
    rig.host.live = std::move(recorder);
    const json r = two_stem_revise(rig);
    const std::string take = r["variantTakes"][0]["promotions"][0]["takeId"];
    const std::string purged = r["variantTakes"][1]["promotions"][0]["takeId"];
    // Purged before the commit is tried, yet the take's id remains known to the project. It
    // therefore gets past the up-front checks and is refused only when the command runs.
    ASSERT_TRUE(rig.host.submit(app_actor(), "take.purge", {{"takeId", purged}}));
    const json tail = rig.ok("studio_extend", {{"clipId", "c1"}, {"addedDurationSeconds", 1}});
    const std::string tail_take = tail["takes"][0]["takeId"];

    struct Case {
        const char* name;
        const char* tool;
        json args;
        std::string message;
    };
    // In both studio_commit rows the first promotion succeeds and the second fails, so there is
    // real work to roll back. With the same take twice, the up-front check sees a candidate both
    // times; only inside the transaction has the first entry already promoted it. An empty message
    // means that just the error kind is compared.
    const Case cases[] = {
        {"same take twice",
         "studio_commit",
         {{"promotions",
           {{{"takeId", take}, {"clipId", "c1"}}, {{"takeId", take}, {"clipId", "c2"}}}}},
         "take state: take " + take + " is already promoted"},
        {"purged take",
         "studio_commit",
         {{"promotions",
           {{{"takeId", take}, {"clipId", "c1"}}, {{"takeId", purged}, {"clipId", "c2"}}}}},
         "take state: take " + purged + " is not an un-promoted candidate"},
        {"empty section name",
         "studio_commit_extend",
         {{"takeId", tail_take}, {"clipId", "c1"}, {"sectionName", ""}},
         ""},
    };
    for (const Case& c : cases) {
        // Project and undo stack are copied, not referenced, so the comparisons below are with the
        // state before the call.
        const tc::Project before = rig.host.session.project();
        const auto undo = rig.host.session.undo_stack();
        // Clears what earlier cases pushed, so that back() below can only be a push made during
        // this one.
        live->pushed.clear();
        auto got = rig.call(c.tool, c.args);
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().kind(), StudioErrorKind::Command) << c.name;
        if (!c.message.empty()) {
            EXPECT_EQ(got.error().message(), c.message) << c.name;
        }
        EXPECT_EQ(rig.host.session.project(), before) << c.name;
        EXPECT_EQ(rig.host.session.undo_stack(), undo) << c.name;
        EXPECT_FALSE(rig.host.session.open_txn().has_value()) << c.name;
        // back() on an empty vector is undefined, so the test has to stop here if nothing was
        // pushed.
        ASSERT_FALSE(live->pushed.empty()) << c.name;
        // Only the last push is compared. The ones before it may show the project halfway through,
        // as long as the live engine ends up with the restored one.
        EXPECT_EQ(live->pushed.back(), before) << c.name;
    }

    // A clip in the tail's span makes the placement fail.
    rig.clip("t1", "blocker", testing::source_audio(4800), 7680);
    // Taken after the blocking clip was added, so that clip belongs to the state that has to
    // survive. It starts at tick 7680, exactly where c1 ends and the tail would go.
    const tc::Project before = rig.host.session.project();
    live->pushed.clear();
    auto blocked = rig.call("studio_commit_extend", {{"takeId", tail_take}, {"clipId", "c1"}});
    ASSERT_FALSE(blocked);
    EXPECT_EQ(rig.host.session.project(), before);
    EXPECT_FALSE(rig.host.session.open_txn().has_value());
    ASSERT_FALSE(live->pushed.empty());
    EXPECT_EQ(live->pushed.back(), before);
}

TEST(ReviseCommit, LayerCommitAndItsTwoUndos) {
    ReviseRig rig;
    const json layer =
        rig.ok("studio_layer",
               {{"instruction", "x"}, {"regionStartTicks", 960}, {"regionEndTicks", 2880}});
    const std::string track = layer["targetTrackId"];
    const std::string take = layer["takes"][0]["takeId"];
    // Neither refused call may leave an undo step behind, because the two undos at the end count
    // on finding just the commit and the prepared track.
    EXPECT_EQ(rig.call("studio_commit_layer",
                       {{"takeId", take}, {"regionStartTicks", 960}, {"targetTrackId", "nope"}})
                  .error(),
              StudioError::invalid_argument("unknown layer track nope; run studio_layer first"));
    EXPECT_EQ(
        rig.call("studio_commit_layer", {{"takeId", take}, {"regionStartTicks", 960}}).error(),
        StudioError::invalid_argument(
            "targetTrackId is required (the track studio_layer prepared)"));
    const json c = rig.ok("studio_commit_layer",
                          {{"takeId", take}, {"regionStartTicks", 960}, {"targetTrackId", track}});
    EXPECT_EQ(c["undo"], "one step (a second undo removes the prepared track)");
    const tc::Clip* clip = rig.host.session.project().clip(c["newClipId"].get<std::string>());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->start_ticks, 960u);
    // The length comes from the region the layer was made for, 2880 - 960 = 1920 ticks; the commit
    // itself is given only a start.
    EXPECT_EQ(clip->length_ticks, 1920u);
    // A layer commit places a new clip instead of swapping the asset of an existing one, so the
    // take is not promoted.
    EXPECT_EQ(rig.take(take).status, tc::TakeStatus::Candidate);

    ASSERT_TRUE(rig.host.undo(app_actor()).value());
    EXPECT_EQ(rig.host.session.project().clip(c["newClipId"].get<std::string>()), nullptr);
    // The first undo removes the clip alone. The track was made by studio_layer in a step of its
    // own and goes with the second undo.
    EXPECT_NE(rig.host.session.project().track(track), nullptr);
    ASSERT_TRUE(rig.host.undo(app_actor()).value());
    EXPECT_EQ(rig.host.session.project().track(track), nullptr);
}

TEST(ReviseCommit, ExtendCommitCrossfadesAndSections) {
    ReviseRig rig;
    rig.clip("t1", "c1", testing::source_audio(kClipFrames));
    const json tails = rig.ok("studio_extend", {{"clipId", "c1"}, {"addedDurationSeconds", 2}});
    const json quarter =
        rig.ok("studio_extend", {{"clipId", "c1"}, {"addedDurationSeconds", 0.25}});
    const std::string take = tails["takes"][0]["takeId"];
    struct Case {
        json args;
        std::uint64_t ticks;
    };
    // At 1920 ticks per second, a crossfade of 5 ms is 9.6 ticks and is stored as 10. Without
    // crossfadeMs the two-second tail gets 38 ticks but the quarter-second tail only 10, so the
    // default depends on the tail.
    const Case cases[] = {
        {{{"takeId", take}, {"clipId", "c1"}}, 38},
        {{{"takeId", take}, {"clipId", "c1"}, {"crossfadeMs", 5}}, 10},
        {{{"takeId", quarter["takes"][0]["takeId"]}, {"clipId", "c1"}}, 10},
    };
    // Each round undoes its own commit, so c1 again has nothing after it and the same take can be
    // used once more.
    for (const Case& c : cases) {
        const json done = rig.ok("studio_commit_extend", c.args);
        EXPECT_EQ(done["crossfadeTicks"], c.ticks) << c.args;
        EXPECT_EQ(done["seamTicks"], 7680);
        const std::string clip_b = done["newClipId"];
        // The crossfade is looked up by its two clips, c1 first and the new clip second, and has
        // to agree with the length reported in the answer.
        const tc::Crossfade* xf = rig.host.session.project().crossfade("c1", clip_b);
        ASSERT_NE(xf, nullptr);
        EXPECT_EQ(xf->length_ticks, c.ticks);
        ASSERT_TRUE(rig.host.undo(app_actor()).value());
        EXPECT_EQ(rig.host.session.project().clip(clip_b), nullptr);
    }
    // Two extensions committed within the same second name sections of their own.
    const json one = rig.ok("studio_commit_extend", {{"takeId", take}, {"clipId", "c1"}});
    const std::string clip_b = one["newClipId"];
    // The second commit extends clip_b, the clip made by the first, although its take was
    // generated from c1. The seam therefore lies at the end of clip_b: 7680 plus two seconds, or
    // 3840 ticks.
    const json two = rig.ok(
        "studio_commit_extend",
        {{"takeId", quarter["takes"][0]["takeId"]}, {"clipId", clip_b}, {"sectionName", "Coda"}});
    const auto& sections = rig.host.session.project().sections;
    // Exactly two sections also shows that the undone commits in the loop left none behind.
    ASSERT_EQ(sections.size(), 2u);
    // The section id reuses the clip id without its first five characters, so it is as unique as
    // the clip and does not depend on the time of the commit.
    EXPECT_EQ(sections[0].id, "sec_ext_" + clip_b.substr(5));
    EXPECT_EQ(sections[0].name, "Extension");
    EXPECT_EQ(sections[1].name, "Coda");
    EXPECT_EQ(sections[1].start_ticks, 7680u + 3840u);
    EXPECT_EQ(two["seamTicks"], 7680 + 3840);
}

// --- finalize ---------------------------------------------------------------

TEST(ReviseFinalize, DraftRungOnAnUnchangedClipStoresTheDraftAgain) {
    ReviseRig rig;
    rig.clip("t1", "c1", testing::source_audio(kClipFrames));
    const json r = rig.ok("studio_revise", {{"clipId", "c1"},
                                            {"scope", "all-stems"},
                                            {"regionStartTicks", 0},
                                            {"regionEndTicks", 3840}});
    // Variant 2's seed is above 2^63: stored negative, read back as its bits.
    const json promotions = r["variantTakes"][2]["promotions"];
    const std::string draft = promotions[0]["takeId"];
    rig.ok("studio_commit", {{"promotions", promotions}});
    const json f = rig.ok("studio_finalize", {{"draftTakeIds", {draft}}, {"rung", "draft"}});
    EXPECT_EQ(f["rung"], "draft");
    const std::string final_take = f["swaps"][0]["finalTakeId"];
    // With the same seed, the draft rung and an unchanged source, the render comes out identical,
    // so the new take points at the same asset hashes as the draft.
    EXPECT_EQ(rig.take(final_take).asset_hashes, rig.take(draft).asset_hashes);
    EXPECT_EQ(rig.take(final_take).engine_identity["seed"],
              rig.take(draft).engine_identity["seed"]);
    EXPECT_EQ(rig.take(final_take).source_command, "gen.finalize");
    EXPECT_EQ(rig.take(final_take).status, tc::TakeStatus::Promoted);
    // The swap hands the promotion over: the final take is now the promoted one and the draft goes
    // back to being a candidate.
    EXPECT_EQ(rig.take(draft).status, tc::TakeStatus::Candidate);
    // A take made by finalize has no region of its own.
    EXPECT_EQ(rig.call("studio_finalize", {{"draftTakeIds", {final_take}}}).error(),
              StudioError::invalid_argument("finalize region no longer covers the clip"));
}

TEST(ReviseFinalize, TwoDraftsSwapInOneUndoStepOutsideTheRegionUntouched) {
    ReviseRig rig;
    const json r = two_stem_revise(rig);
    // The asset from before the draft was committed. Finalize has to splice into this one, not
    // into the draft that the clip plays by then.
    const std::string orig1 = rig.clip_asset("c1");
    const json promotions = r["variantTakes"][0]["promotions"];
    rig.ok("studio_commit", {{"promotions", promotions}});
    const std::string d1 = promotions[0]["takeId"], d2 = promotions[1]["takeId"];
    const std::string draft1 = rig.clip_asset("c1"), draft2 = rig.clip_asset("c2");
    const json f = rig.ok("studio_finalize", {{"draftTakeIds", {d1, d2}}});
    // No rung was passed, so this also fixes "full" as the default.
    EXPECT_EQ(f["rung"], "full");
    EXPECT_EQ(f["undo"], "one step (restores the draft commit)");
    ASSERT_EQ(f["swaps"].size(), 2u);
    const std::string fin1 = rig.clip_asset("c1");
    EXPECT_NE(fin1, draft1);
    EXPECT_EQ(rig.take(f["swaps"][0]["finalTakeId"]).engine_identity["steps"], 50);
    // Outside [48000, 96000) the final audio is the pre-draft audio, bit for bit.
    const auto& o = rig.frames_of(orig1);
    const auto& g = rig.frames_of(fin1);
    ASSERT_EQ(g.size(), o.size());
    // Ticks 1920 and 3840 times 25 frames give the bounds 48000 and 96000. Comparing with the
    // pre-draft audio shows that nothing of the draft is carried over outside the region.
    for (std::size_t i = 0; i < g.size(); ++i)
        if (i < 48000 || i >= 96000) {
            ASSERT_EQ(g[i], o[i]) << i;
        }
    // Frame 72000 is the middle of the region. Without this check, a finalize that returned the
    // original unchanged would pass the loop above.
    EXPECT_NE(g[72000], o[72000]);
    // An asset is named by the hash of its data after the WAV header, so the name can be
    // recomputed from the file.
    EXPECT_EQ(testing::b3sum_after_header(rig.wav(fin1)), fin1);

    ASSERT_TRUE(rig.host.undo(app_actor()).value());
    // Undo goes back to the committed drafts, not to the original audio, and both drafts are
    // promoted again.
    EXPECT_EQ(rig.clip_asset("c1"), draft1);
    EXPECT_EQ(rig.clip_asset("c2"), draft2);
    EXPECT_EQ(rig.take(d1).status, tc::TakeStatus::Promoted);
    EXPECT_EQ(rig.take(d2).status, tc::TakeStatus::Promoted);
}

TEST(ReviseFinalize, TheSameDraftTwiceAbortsTheSwap) {
    ReviseRig rig;
    rig.clip("t1", "c1", testing::source_audio(kClipFrames));
    const json r = rig.ok("studio_revise", {{"clipId", "c1"},
                                            {"scope", "all-stems"},
                                            {"regionStartTicks", 0},
                                            {"regionEndTicks", 3840},
                                            {"variants", 1}});
    const json promotions = r["variantTakes"][0]["promotions"];
    const std::string draft = promotions[0]["takeId"];
    rig.ok("studio_commit", {{"promotions", promotions}});
    const std::string draft_asset = rig.clip_asset("c1");
    const auto takes_before = rig.host.session.project().takes.size();
    // Planning accepts the repeated id, because the draft is still committed when each entry is
    // looked at. The second swap then fails, since the first has already taken the draft's
    // promotion away.
    auto f = rig.call("studio_finalize", {{"draftTakeIds", {draft, draft}}});
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().kind(), StudioErrorKind::Command);
    EXPECT_FALSE(rig.host.session.open_txn().has_value());
    EXPECT_EQ(rig.clip_asset("c1"), draft_asset);
    EXPECT_EQ(rig.take(draft).status, tc::TakeStatus::Promoted);
    const auto& takes = rig.host.session.project().takes;
    // Both final takes were stored before the swap transaction began, so its abort does not remove
    // them. They stay in the project as candidates, and the clip keeps playing the draft.
    ASSERT_EQ(takes.size(), takes_before + 2);
    for (std::size_t i = takes_before; i < takes.size(); ++i)
        EXPECT_EQ(takes[i].status, tc::TakeStatus::Candidate);
}

TEST(ReviseFinalize, PlanningRefusals) {
    ReviseRig rig;
    rig.clip("t1", "c1", testing::source_audio(kClipFrames));
    const json r = rig.ok("studio_revise", {{"clipId", "c1"},
                                            {"scope", "all-stems"},
                                            {"regionStartTicks", 1920},
                                            {"regionEndTicks", 3840},
                                            {"variants", 2}});
    // From the second variant, which is never committed here, so it can stand for a draft that
    // finalize has to refuse.
    const std::string candidate = r["variantTakes"][1]["promotions"][0]["takeId"];
    const json promotions = r["variantTakes"][0]["promotions"];
    const std::string draft = promotions[0]["takeId"];
    const std::string original = rig.clip_asset("c1");
    rig.ok("studio_commit", {{"promotions", promotions}});

    // Takes whose records lack what a committed draft carries.
    tc::Project& project = const_cast<tc::Project&>(rig.host.session.project());
    // A copy of the last take, changed step by step and added under three ids. The edits go
    // straight into the project without a command, so no journal entry is made and the sequence
    // number stays put.
    auto bare = project.takes.back();
    bare.take_id = "no-clip";
    bare.status = tc::TakeStatus::Promoted;
    bare.promoted_into.reset();
    project.takes.push_back(bare);
    // Each version gets one check further than the one before: this one has a clip but no earlier
    // asset, and the next has both but names a request that the journal does not hold.
    bare.take_id = "no-prior";
    bare.promoted_into = "c1";
    bare.prior_asset.reset();
    project.takes.push_back(bare);
    bare.take_id = "no-request";
    bare.prior_asset = original;
    bare.request_id = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
    project.takes.push_back(bare);

    const auto seq = rig.seq();
    // Entries that are not strings are skipped, so the ids 1 and 2 leave an empty list and bring
    // the "is empty" message. These rows go to the dispatcher directly, as the schema would stop
    // some of them sooner.
    const std::pair<json, StudioError> cases[] = {
        {{{"draftTakeIds", "x"}}, StudioError::invalid_argument("draftTakeIds array is required")},
        {{{"draftTakeIds", {1, 2}}}, StudioError::invalid_argument("draftTakeIds is empty")},
        {{{"draftTakeIds", {"nope"}}}, StudioError::invalid_argument("unknown draft take nope")},
        {{{"draftTakeIds", {candidate}}},
         StudioError::invalid_argument("draft take " + candidate +
                                       " is not committed; finalize follows a commit")},
        {{{"draftTakeIds", {"no-clip"}}}, StudioError::invalid_argument("draft take has no clip")},
        {{{"draftTakeIds", {"no-prior"}}},
         StudioError::invalid_argument("draft take has no original asset to splice into")},
        {{{"draftTakeIds", {"no-request"}}},
         StudioError::invalid_argument("draft take's gen.revise request not found in journal")},
    };
    for (const auto& [args, error] : cases)
        EXPECT_EQ(revise::dispatch_finalize(rig.host, testing::kReviser, args).error(), error)
            << args;
    EXPECT_EQ(
        rig.call("studio_finalize", {{"draftTakeIds", {draft}}, {"engine", "live"}}).error().kind(),
        StudioErrorKind::Gen);

    // Removes only the cached audio; the project still refers to the asset, so the draft passes
    // planning up to the point where the original has to be read.
    rig.host.asset_cache.erase(original);
    EXPECT_EQ(rig.call("studio_finalize", {{"draftTakeIds", {draft}}}).error(),
              StudioError::audio("original (pre-draft) asset not loaded for finalize"));
    // A clip moved away from the region no longer covers it.
    ASSERT_TRUE(rig.host.submit(app_actor(), "clip.move",
                                {{"clipId", "c1"}, {"trackId", "t1"}, {"startTicks", 7680}}));
    // The original is still missing from the cache at this point, yet the error is about the
    // region. Coverage is therefore checked before the audio is looked up.
    EXPECT_EQ(rig.call("studio_finalize", {{"draftTakeIds", {draft}}}).error(),
              StudioError::invalid_argument("finalize region no longer covers the clip"));
    EXPECT_EQ(rig.seq(), seq + 1);  // only the move
}

}  // namespace
}  // namespace velkor::agent_surface

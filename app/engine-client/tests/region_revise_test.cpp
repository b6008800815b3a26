// Region revise, extend and layer against the real engine and its in-process
// region generator: what the adapter sends, and what comes back.
#include <functional>

#include "revise_fixture.hpp"

namespace velkor::engine_client {
namespace {

using testing::canned;
using testing::ReviseFixture;

// An empty subclass that gives the suite its own name. Each test gets a new fixture object, so
// clips, journal and recorded calls start afresh, and the ids t1 and c1 can be used again from
// test to test.
class RegionReviseTest : public ReviseFixture {};

// Fills the fields that the tests mostly leave alone. Clips here run at 1920 ticks a second (four
// seconds make 7680), so the usual region of 1920 to 3840 is the audio from second 1 to second 2.
// Scope, allStems, seed and keepLyrics keep the struct's defaults until the caller sets them.
StudioReviseRequest region_request(std::vector<Uuid> clips, int64_t start, int64_t end) {
    StudioReviseRequest r;
    r.clipIDs = std::move(clips);
    r.regionStartTicks = start;
    r.regionEndTicks = end;
    r.instruction = "brighter hats";
    r.variants = 1;
    r.crossfadeMs = 20;
    return r;
}

// Each row shapes one request, and the recorded "revise" call is compared with it member by
// member. The outcome is dropped, because the table is about what goes out and not about what the
// engine makes of it.
TEST_F(RegionReviseTest, ArgumentsTable) {
    const Uuid a = toneClip("t1", "c1", 4.0, 220);
    const Uuid b = toneClip("t2", "c2", 4.0, 330);
    const Uuid unknown = random_uuid_source()();
    struct Row {
        // Shown by SCOPED_TRACE, so a failure inside the shared loop names its row.
        std::string name;
        std::function<void(StudioReviseRequest&)> shape;
        Json want;  // the members that must be sent as given
        // Members that must be missing altogether: a null or an empty value under the name fails
        // too.
        std::vector<std::string> absent;
    };
    const std::vector<Row> rows = {
        {"only the known clip of three",
         [&](StudioReviseRequest& r) {
             // UUIDs without an engine clip are dropped and the rest still goes out: of three ids
             // only b is known, so clipIds is ["c2"]. No seed was set, so that member is left out
             // instead of being sent as a default.
             r.clipIDs = {unknown, b, random_uuid_source()()};
             r.scope = {StudioStemKind::drums};
         },
         {{"clipIds", {"c2"}}, {"scope", {"drums"}}},
         {"clipId", "seed"}},
        {"all stems names the first clip only",
         [&](StudioReviseRequest& r) {
             // With allStems set, the vocals in scope are ignored and scope becomes the string
             // "all-stems" in place of a list. The singular clipId then replaces clipIds, and b is
             // left out although it is mapped.
             r.clipIDs = {a, b};
             r.allStems = true;
             r.scope = {StudioStemKind::vocals};
         },
         {{"scope", "all-stems"}, {"clipId", "c1"}},
         {"clipIds"}},
        {"stems in order",
         [&](StudioReviseRequest& r) {
             // Both lists keep the request's order. It matters because the two-clip commit test
             // expects the first stem on the first clip and the second stem on the second.
             r.clipIDs = {a, b};
             r.scope = {StudioStemKind::vocals, StudioStemKind::bass};
         },
         {{"scope", {"vocals", "bass"}}, {"clipIds", {"c1", "c2"}}},
         {"clipId"}},
        {"a seed above 2^63 goes out unsigned",
         [&](StudioReviseRequest& r) {
             r.clipIDs = {a};
             r.allStems = true;
             // 2^63 + 1, which does not fit a signed 64-bit integer; the largest of those is 2^63
             // - 1.
             r.seed = 9223372036854775809ull;
             r.keepLyrics = true;
             r.variants = 2;
         },
         {{"seed", 9223372036854775809ull},
          {"keepLyrics", true},
          {"variants", 2},
          {"regionStartTicks", 1920},
          {"regionEndTicks", 3840},
          {"instruction", "brighter hats"},
          {"crossfadeMs", 20.0}},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The call record runs on from row to row. Without this, the second row would find two
        // revise calls and fail the size check.
        canned().calls.clear();
        StudioReviseRequest r = region_request({}, 1920, 3840);
        row.shape(r);
        (void)engine->revise(r);
        const auto sent = canned().callsOf("revise");
        ASSERT_EQ(sent.size(), 1u);
        // A member that was not sent reads as null, which differs from each wanted value, so a
        // missing member fails just as a wrong one does. Numbers compare by value: 20 and 20.0 are
        // equal.
        for (const auto& [k, v] : row.want.items())
            EXPECT_EQ(sent[0].args.value(k, Json()), v) << k;
        for (const auto& k : row.absent)
            EXPECT_FALSE(sent[0].args.contains(k)) << k;
        EXPECT_TRUE(canned().callsOf("tool:studio_revise").empty());
    }
}

// `sent` tells the adapter's own refusals from the engine's. No clips, or only unknown ones, stop
// before the call is made; a backwards region does reach the engine, and its refusal comes back as
// the adapter's general message.
TEST_F(RegionReviseTest, RefusalsTable) {
    const Uuid a = toneClip("t1", "c1", 4.0);
    struct Row {
        StudioReviseRequest request;
        std::string message;
        bool sent;
    };
    const std::vector<Row> rows = {
        {region_request({}, 0, 1920), "No clip under the selection.", false},
        {region_request({random_uuid_source()()}, 0, 1920), "No clip under the selection.", false},
        // The engine refuses a region that ends before it starts.
        {region_request({a}, 3840, 1920), "The engine could not start the revise.", true},
    };
    for (const Row& row : rows) {
        canned().calls.clear();
        const auto out = engine->revise(row.request);
        // The whole outcome is compared, so a refusal must also carry no variants, no draft ids
        // and an audition loop of 0 to 0.
        EXPECT_EQ(out, (StudioReviseOutcome{false, row.message, {}, 0, 0, {}}));
        EXPECT_EQ(canned().callsOf("revise").size(), row.sent ? 1u : 0u) << row.message;
    }
}

// Two clips revised together: each promotion names its clip's UUID, the
// commit is one undo step, journaled as the app.
TEST_F(RegionReviseTest, TwoClipsCommitAsOneUndoStepJournaledAsTheApp) {
    // Different pitches, so the two clips do not hold the same audio.
    const Uuid a = toneClip("t1", "c1", 4.0, 220);
    const Uuid b = toneClip("t2", "c2", 4.0, 330);
    // The sources before the revise. Comparing with them later shows whether a clip plays new
    // audio or has gone back to the old.
    const std::string a0 = sourceOf(a), b0 = sourceOf(b);
    StudioReviseRequest r = region_request({a, b}, 1920, 3840);
    // Two stems and two clips give two promotions in each variant, not four: drums go with a and
    // bass with b, by position.
    r.scope = {StudioStemKind::drums, StudioStemKind::bass};
    r.variants = 2;
    const auto out = engine->revise(r);
    ASSERT_TRUE(out.ok) << out.message.value_or("");
    ASSERT_EQ(out.variants.size(), 2u);
    for (const auto& v : out.variants) {
        ASSERT_EQ(v.promotions.size(), 2u);
        EXPECT_EQ(v.promotions[0].clipID, a);
        EXPECT_EQ(v.promotions[0].stem, StudioStemKind::drums);
        EXPECT_EQ(v.promotions[1].clipID, b);
        EXPECT_EQ(v.promotions[1].stem, StudioStemKind::bass);
        // The map repeats the take ids of the promotions in the same order, so finalize and
        // discard can be given a variant's drafts without walking its promotions.
        EXPECT_EQ(out.draftTakeIDsByVariant.at(v.index),
                  (std::vector<std::string>{v.promotions[0].takeID, v.promotions[1].takeID}));
    }
    EXPECT_EQ(out.variants[0].index, 0);
    EXPECT_EQ(out.variants[1].index, 1);
    // Drafts change nothing in the arrangement.
    EXPECT_EQ(sourceOf(a), a0);

    // The journal grows at its end, so the entries from this index on are the ones the commit
    // wrote.
    const size_t before = journal().size();
    // Takes the second variant on purpose: a commit that went back to the first one would send
    // other take ids and fail the comparison below.
    const auto committed = engine->commitRevise(out.variants[1].promotions, "revise bars 2-3");
    ASSERT_TRUE(committed.ok) << committed.message.value_or("");
    const auto sent = canned().callsOf("commit");
    ASSERT_EQ(sent.size(), 1u);
    // The whole object is compared, so nothing else may be sent: the promotion's stem stays
    // behind, and its clip UUID is turned back into the engine's c1 or c2.
    EXPECT_EQ(sent[0].args,
              (Json{{"promotions",
                     {{{"takeId", out.variants[1].promotions[0].takeID}, {"clipId", "c1"}},
                      {{"takeId", out.variants[1].promotions[1].takeID}, {"clipId", "c2"}}}},
                    {"reason", "revise bars 2-3"}}));
    EXPECT_NE(sourceOf(a), a0);
    EXPECT_NE(sourceOf(b), b0);
    const Json entries = journal();
    ASSERT_GT(entries.size(), before);
    // The reason is checked only on a txn.begin entry. Without this flag, a commit that opened no
    // transaction would pass the loop with its reason never looked at.
    bool sawBegin = false;
    for (size_t i = before; i < entries.size(); ++i) {
        const Json& e = entries[i];
        EXPECT_EQ(e.at("actor").at("kind"), "user") << e.dump();
        EXPECT_EQ(e.at("actor").at("name"), "app") << e.dump();
        if (e.value("name", "") == "txn.begin") {
            sawBegin = true;
            EXPECT_EQ(e.at("params").at("reason"), "revise bars 2-3");
        }
    }
    EXPECT_TRUE(sawBegin);

    // A single undo has to bring back both sources. If the clips had been committed as two steps,
    // one of them would still be on its new audio here.
    ASSERT_TRUE(engine->undo());
    EXPECT_EQ(sourceOf(a), a0);
    EXPECT_EQ(sourceOf(b), b0);
    ASSERT_TRUE(engine->redo());
    EXPECT_NE(sourceOf(a), a0);

    // A take already promoted: the engine's refusal, in its words.
    const auto again = engine->commitRevise(out.variants[1].promotions, "again");
    EXPECT_FALSE(again.ok);
    EXPECT_NE(again.message.value_or("").find("already promoted"), std::string::npos)
        << again.message.value_or("");
}

// The audition loop starts two bars before the region, never before zero.
TEST_F(RegionReviseTest, AuditionLoopTable) {
    // Fifteen seconds are 28800 ticks, so the clip reaches past the later region's end at 27680.
    const Uuid a = toneClip("t1", "c1", 15.0);
    struct Row {
        int64_t start, end, loopStart, loopEnd;
    };
    // A bar is 3840 ticks, so the lead-in is 7680: 20000 - 7680 = 12320, while 3000 - 7680 falls
    // below zero and becomes 0. The loop's end is the region's end in both rows.
    for (const Row& row : std::vector<Row>{{3000, 9000, 0, 9000}, {20000, 27680, 12320, 27680}}) {
        StudioReviseRequest r = region_request({a}, row.start, row.end);
        r.allStems = true;
        const auto out = engine->revise(r);
        ASSERT_TRUE(out.ok) << out.message.value_or("");
        EXPECT_EQ(out.auditionLoopStart, row.loopStart) << row.start;
        EXPECT_EQ(out.auditionLoopEnd, row.loopEnd) << row.start;
    }
}

// Replies the engine does not write itself, read with the defaults.
TEST_F(RegionReviseTest, ReplyReadingTable) {
    const Uuid a = toneClip("t1", "c1", 4.0);
    StudioReviseRequest r = region_request({a}, 1920, 3840);
    r.allStems = true;

    // Of variant 0's three promotions only k0 has both a take and a clip. The one without a clipId
    // and the bare string are dropped, and the rest of the reply is still read.
    canned().answers["revise"] = {R"({"variantTakes":[
        {"variant":0,"seed":7,"promotions":[{"takeId":"k0","clipId":"c1","stem":"vocals"},
                                             {"takeId":"skipped"},
                                             "not an object"]},
        {"variant":1,"seed":-1,"promotions":[{"takeId":"k1","clipId":"c1","stem":"kazoo"}]},
        {"promotions":[{"takeId":"k2","clipId":"c1"}]},
        {"variant":1,"promotions":[{"takeId":"k3","clipId":"c1"}]}]})",
                                  {}};
    auto out = engine->revise(r);
    ASSERT_TRUE(out.ok);
    ASSERT_EQ(out.variants.size(), 4u);
    EXPECT_EQ(out.variants[0].promotions,
              (std::vector<StudioPromotion>{{"k0", a, StudioStemKind::vocals}}));
    // A seed of -1 is read as an unsigned 64-bit value and wraps to 2^64 - 1.
    EXPECT_EQ(out.variants[1].seed, UINT64_MAX);
    // A stem name outside the known set, here "kazoo", becomes `other` and the promotion is kept.
    EXPECT_EQ(out.variants[1].promotions[0].stem, StudioStemKind::other);
    EXPECT_EQ(out.variants[2].index, 2);  // no "variant": its place
    // A missing seed reads as 0.
    EXPECT_EQ(out.variants[2].seed, 0u);
    EXPECT_EQ(out.variants[3].index, 1);
    // Two entries claim variant 1. Both stay in `variants`, but the map holds one list for an
    // index and the later entry wins, so k3 replaces k1. k2 is filed under 2, its place in the
    // reply.
    EXPECT_EQ(out.draftTakeIDsByVariant,
              (std::map<int, std::vector<std::string>>{{0, {"k0"}}, {1, {"k3"}}, {2, {"k2"}}}));
    // No "audition": the loop is the region.
    EXPECT_EQ(out.auditionLoopStart, 1920);
    EXPECT_EQ(out.auditionLoopEnd, 3840);

    // An engine clip the adapter has not seen gets a UUID, and a commit sends
    // that engine clip back.
    canned().answers["revise"] = {
        R"({"variantTakes":[{"variant":0,"promotions":[{"takeId":"k9","clipId":"clip_new"}]}],
            "audition":{"loopStartTicks":5,"loopEndTicks":6}})",
        {}};
    out = engine->revise(r);
    ASSERT_EQ(out.variants.size(), 1u);
    // The UUID is mapped while the reply is read: the lookup on the next line works with no poll
    // in between.
    const Uuid minted = out.variants[0].promotions[0].clipID;
    EXPECT_EQ(engine->engineClipID(minted), "clip_new");
    EXPECT_EQ(out.auditionLoopStart, 5);
    EXPECT_EQ(out.auditionLoopEnd, 6);
    // k9 and clip_new exist only in the canned revise reply, so the commit's answer has to be
    // canned as well.
    canned().answers["commit"] = {R"({"ok":true})", {}};
    EXPECT_TRUE(engine->commitRevise(out.variants[0].promotions, "r").ok);
    EXPECT_EQ(canned().callsOf("commit").back().args.at("promotions"),
              (Json{{{"takeId", "k9"}, {"clipId", "clip_new"}}}));

    // Promotions of clips the adapter cannot name: nothing to commit, nothing sent.
    canned().calls.clear();
    // A promotion whose clip has no engine id is dropped. When none is left, the adapter gives the
    // same refusal as for an empty list, without a call.
    EXPECT_EQ(engine->commitRevise({{"k", random_uuid_source()(), StudioStemKind::drums}}, "r"),
              (StudioCommandResult{false, "Nothing to commit."}));
    EXPECT_EQ(engine->commitRevise({}, "r"), (StudioCommandResult{false, "Nothing to commit."}));
    EXPECT_TRUE(canned().calls.empty());
}

// Finalize at "full" re-renders the drafts; outside the region the audio is
// the clip's audio before the draft, bit for bit.
TEST_F(RegionReviseTest, FinalizeFullKeepsTheAudioOutsideTheRegion) {
    const Uuid a = toneClip("t1", "c1", 4.0, 311);
    // Kept so that the clip's first audio can still be read from the package after the clip has
    // moved on to the draft and then to the final asset.
    const std::string original = sourceOf(a);
    StudioReviseRequest r = region_request({a}, 1920, 3840);
    r.allStems = true;
    const auto out = engine->revise(r);
    ASSERT_TRUE(out.ok) << out.message.value_or("");
    ASSERT_TRUE(engine->commitRevise(out.variants[0].promotions, "revise").ok);
    const std::string draft = sourceOf(a);

    canned().calls.clear();
    // An empty list succeeds without reaching the engine. An empty discard, by contrast, is sent.
    EXPECT_EQ(engine->finalizeRevise({}), (StudioCommandResult{true, std::nullopt}));
    EXPECT_TRUE(canned().calls.empty());

    const auto fin = engine->finalizeRevise(out.draftTakeIDsByVariant.at(0));
    ASSERT_TRUE(fin.ok) << fin.message.value_or("");
    EXPECT_EQ(canned().callsOf("finalize").at(0).args,
              (Json{{"draftTakeIds", out.draftTakeIDsByVariant.at(0)}, {"rung", "full"}}));
    const std::string final = sourceOf(a);
    EXPECT_NE(final, draft);
    EXPECT_NE(final, original);

    // Float stereo frames after the file's header; the region is seconds 1 to 2.
    const std::string o = assetBytes(original), g = assetBytes(final);
    ASSERT_EQ(o.size(), g.size());
    // Four seconds at 48 kHz are 192000 frames of 8 bytes, two 4-byte floats each, or 1536000
    // bytes. Whatever the file holds beyond that is its header.
    const size_t header = o.size() - 192000 * 8;
    ASSERT_EQ(header, 68u);
    // One second is 384000 bytes, so the region runs from byte 384068 up to byte 768068.
    const size_t regionStart = header + 48000 * 8, regionEnd = header + 96000 * 8;
    EXPECT_EQ(g.substr(header, regionStart - header), o.substr(header, regionStart - header));
    EXPECT_EQ(g.substr(regionEnd), o.substr(regionEnd));
    // The middle must differ, or a finalize that simply put the old samples back would satisfy the
    // two comparisons above.
    EXPECT_NE(g.substr(regionStart, regionEnd - regionStart),
              o.substr(regionStart, regionEnd - regionStart));

    // The same draft again: the engine's refusal, with the commit left as it was.
    const auto twice = engine->finalizeRevise(
        {out.draftTakeIDsByVariant.at(0)[0], out.draftTakeIDsByVariant.at(0)[0]});
    EXPECT_FALSE(twice.ok);
    EXPECT_FALSE(twice.message.value_or("").empty());
    EXPECT_EQ(sourceOf(a), final);
}

// Discarding leaves the drafts as candidates and the journal where it was.
TEST_F(RegionReviseTest, DiscardLeavesTheDraftsAsCandidates) {
    const Uuid a = toneClip("t1", "c1", 4.0);
    StudioReviseRequest r = region_request({a}, 1920, 3840);
    r.allStems = true;
    r.variants = 2;
    const auto out = engine->revise(r);
    ASSERT_TRUE(out.ok) << out.message.value_or("");
    // Counted after the revise, so that anything the revise itself journals is not blamed on the
    // discard.
    const size_t before = journal().size();
    std::vector<std::string> drafts;
    // The map is walked in order of variant index, which fixes the order of `drafts`; the sent
    // takeIds are compared with it as a list.
    for (const auto& [index, ids] : out.draftTakeIDsByVariant)
        drafts.insert(drafts.end(), ids.begin(), ids.end());
    ASSERT_EQ(drafts.size(), 2u);

    EXPECT_EQ(engine->discardRevise(drafts), (StudioCommandResult{true, std::nullopt}));
    EXPECT_EQ(engine->discardRevise({}), (StudioCommandResult{true, std::nullopt}));
    const auto sent = canned().callsOf("discard");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].args, (Json{{"takeIds", drafts}}));
    // The empty list still goes out, as an empty array and not as null.
    EXPECT_EQ(sent[1].args, (Json{{"takeIds", Json::array()}}));
    EXPECT_EQ(journal().size(), before);
    const auto items = engine->takes(StudioTakesQuery::all());
    for (const auto& id : drafts) {
        const auto* it = item(items, id);
        ASSERT_NE(it, nullptr) << id;
        EXPECT_EQ(it->status, StudioTakeStatusKind::candidate);
        EXPECT_TRUE(it->auditionable);
    }
}

// Seeds at or above 2^63 read back as the same unsigned values everywhere.
TEST_F(RegionReviseTest, HighSeedsRoundTripUnsigned) {
    const Uuid a = toneClip("t1", "c1", 4.0);
    StudioReviseRequest r = region_request({a}, 1920, 3840);
    r.allStems = true;
    r.variants = 3;
    // 615 below 2^64 - 1, far above the signed range.
    r.seed = 18446744073709551000ull;
    const auto out = engine->revise(r);
    ASSERT_TRUE(out.ok) << out.message.value_or("");
    // extendClip has no seed argument, so these takes bring seeds that the request did not choose.
    const auto ext = engine->extendClip(a, 0.5, "keep going", 3);
    ASSERT_TRUE(ext.ok) << ext.message.value_or("");

    const auto items = engine->takes(StudioTakesQuery::all());
    // Seeds below 2^63 read the same signed or unsigned, so with low seeds alone the comparisons
    // would prove little. At least one high seed is therefore required at the end.
    bool high = false;
    for (const auto& v : out.variants) {
        high = high || v.seed >= (uint64_t{1} << 63);
        const auto* it = item(items, v.promotions.at(0).takeID);
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->lineage.seed, v.seed);
    }
    for (const auto& t : ext.takes) {
        high = high || t.seed >= (uint64_t{1} << 63);
        const auto* it = item(items, t.takeID);
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->lineage.seed, t.seed);
    }
    EXPECT_TRUE(high) << "no seed at or above 2^63 was drawn";
}

TEST_F(RegionReviseTest, ExtendDraftsAndCommit) {
    const Uuid a = toneClip("t1", "c1", 2.0);
    const Uuid unknown = random_uuid_source()();
    // A clip the adapter cannot map is refused here for both extend and its commit, before any
    // extend call is recorded.
    EXPECT_EQ(engine->extendClip(unknown, 1, "more", 1),
              (StudioGenOutcome{false, "Unknown clip.", {}, std::nullopt}));
    EXPECT_EQ(engine->commitExtend("k", unknown), (StudioCommandResult{false, "Unknown clip."}));
    EXPECT_TRUE(canned().callsOf("extend").empty());
    // Zero seconds: the engine refuses it.
    EXPECT_EQ(
        engine->extendClip(a, 0, "more", 1),
        (StudioGenOutcome{false, "The engine could not start the extend.", {}, std::nullopt}));

    const auto out = engine->extendClip(a, 1.0, "a longer outro", 2);
    ASSERT_TRUE(out.ok) << out.message.value_or("");
    // Compared as a whole object: no seed or other member goes along.
    EXPECT_EQ(canned().callsOf("extend").back().args, (Json{{"clipId", "c1"},
                                                            {"addedDurationSeconds", 1.0},
                                                            {"instruction", "a longer outro"},
                                                            {"variants", 2}}));
    ASSERT_EQ(out.takes.size(), 2u);
    EXPECT_EQ(out.takes[0].label, "Take");
    // An extension stays with its clip, so the outcome names no track; a layer's outcome does.
    EXPECT_FALSE(out.targetTrackID);

    // Commits the second take and leaves the first for the attempt at the occupied seam below.
    const auto committed = engine->commitExtend(out.takes[1].takeID, a);
    ASSERT_TRUE(committed.ok) << committed.message.value_or("");
    EXPECT_EQ(canned().callsOf("commitExtend").back().args,
              (Json{{"takeId", out.takes[1].takeID}, {"clipId", "c1"}}));
    const auto s = poll();
    ASSERT_EQ(s.tracks.at(0).clips.size(), 2u);
    EXPECT_EQ(s.tracks[0].clips[1].startTicks, 3840);  // butt-joined after two seconds
    // One added second is 1920 ticks, so the tail covers 3840 to 5760.
    EXPECT_EQ(s.tracks[0].clips[1].lengthTicks, 1920);
    EXPECT_EQ(journal().back().at("actor").at("name"), "app");

    // Again at the same seam: the tail's span is taken, the engine says so.
    const auto again = engine->commitExtend(out.takes[0].takeID, a);
    EXPECT_FALSE(again.ok);
    EXPECT_FALSE(again.message.value_or("").empty());
}

TEST_F(RegionReviseTest, LayerDraftsCarryTheirTrackAndCommitOntoIt) {
    const Uuid a = toneClip("t1", "c1", 4.0);
    struct Row {
        StudioStemKind stem;
        std::optional<Uuid> context;
        std::string sentStem;
        std::optional<std::string> sentContext;
    };
    // `imported` is sent as "other". An unknown context clip is left out and the layer still
    // starts, whereas extend refuses an unknown clip.
    const std::vector<Row> rows = {
        {StudioStemKind::imported, random_uuid_source()(), "other", std::nullopt},
        {StudioStemKind::bass, a, "bass", "c1"},
        {StudioStemKind::vocals, std::nullopt, "vocals", std::nullopt},
    };
    std::vector<StudioGenOutcome> outs;
    for (const Row& row : rows) {
        const auto out = engine->addLayer("a counter melody", 1920, 3840, row.context, row.stem, 1);
        ASSERT_TRUE(out.ok) << out.message.value_or("");
        // The calls are not cleared between rows, so the last one recorded is this row's.
        const Json sent = canned().callsOf("layer").back().args;
        EXPECT_EQ(sent.at("stem"), row.sentStem);
        EXPECT_EQ(sent.contains("contextClipId"), row.sentContext.has_value());
        if (row.sentContext) EXPECT_EQ(sent.at("contextClipId"), *row.sentContext);
        EXPECT_EQ(sent.at("instruction"), "a counter melody");
        EXPECT_EQ(sent.at("regionStartTicks"), 1920);
        EXPECT_EQ(sent.at("regionEndTicks"), 3840);
        EXPECT_EQ(sent.at("variants"), 1);
        ASSERT_EQ(out.takes.size(), 1u);
        // Stops the test here if no track was named, since the optional is dereferenced further
        // down.
        ASSERT_TRUE(out.targetTrackID);
        outs.push_back(out);
    }
    // The outcome's track is the one the engine prepared.
    const auto s = poll();
    bool found = false;
    // Snapshot tracks carry UUIDs while targetTrackID is the engine's own id, so each track is
    // translated before it is compared.
    for (const auto& t : s.tracks)
        found = found || engine->routingTrackID(t.id) == outs[0].targetTrackID;
    EXPECT_TRUE(found) << *outs[0].targetTrackID;

    const auto committed =
        engine->commitLayer(outs[0].takes[0].takeID, *outs[0].targetTrackID, 1920);
    ASSERT_TRUE(committed.ok) << committed.message.value_or("");
    EXPECT_EQ(canned().callsOf("commitLayer").back().args,
              (Json{{"takeId", outs[0].takes[0].takeID},
                    {"targetTrackId", *outs[0].targetTrackID},
                    {"regionStartTicks", 1920}}));
    bool placed = false;
    for (const auto& t : poll().tracks)
        if (engine->routingTrackID(t.id) == outs[0].targetTrackID)
            for (const auto& c : t.clips)
                placed = placed || c.startTicks == 1920;
    EXPECT_TRUE(placed);
    EXPECT_EQ(journal().back().at("actor").at("name"), "app");

    EXPECT_FALSE(engine->commitLayer(outs[0].takes[0].takeID, "trk_missing", 0).ok);
    // An instruction made of spaces alone starts no layer, and the outcome then carries neither
    // takes nor a track.
    EXPECT_EQ(engine->addLayer("  ", 1920, 3840, std::nullopt, StudioStemKind::drums, 1),
              (StudioGenOutcome{false, "The engine could not start the layer.", {}, std::nullopt}));
}

}  // namespace
}  // namespace velkor::engine_client

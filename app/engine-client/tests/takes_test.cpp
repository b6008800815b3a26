// The takes browser against the real engine: listing with lineage, every
// filter, placing and auditioning a take, and purging take audio.
#include <filesystem>
#include <map>
#include <set>

#include "revise_fixture.hpp"

namespace velkor::engine_client {
namespace {

namespace fs = std::filesystem;
using testing::canned;
using testing::ReviseFixture;

// Each test builds its takes through the engine and keeps the results in the fields below, so the
// expected ids, seeds and hashes come from the outcomes instead of being written out by hand. The
// accessors read those fields and mean something only after makeTakes() has run through.
class TakesTest : public ReviseFixture {
  protected:
    // Two revise drafts of c1 (one committed), two extension tails of c2 and
    // a layer take.
    void makeTakes() {
        c1 = toneClip("t1", "c1", 4.0, 220);
        c2 = toneClip("t2", "c2", 2.0, 330);
        // One revise request for two variants gives two drafts that share a request id, which the
        // tests by request rely on.
        StudioReviseRequest r;
        r.clipIDs = {c1};
        r.regionStartTicks = 1920;
        r.regionEndTicks = 3840;
        r.allStems = true;
        r.instruction = "swap the fill";
        r.variants = 2;
        revise = engine->revise(r);
        // gtest's ASSERT macros need a function returning void, which is why the outcomes go into
        // fields instead of a return value.
        ASSERT_TRUE(revise.ok) << revise.message.value_or("");
        // Only variant 0 is committed. That leaves one promoted and one candidate take from the
        // same request, so the two states can be told apart in every listing.
        ASSERT_TRUE(engine->commitRevise(revise.variants[0].promotions, "revise").ok);
        extend = engine->extendClip(c2, 0.5, "an outro", 2);
        ASSERT_TRUE(extend.ok) << extend.message.value_or("");
        layer = engine->addLayer("shakers", 0, 1920, c1, StudioStemKind::drums, 1);
        ASSERT_TRUE(layer.ok) << layer.message.value_or("");
    }
    // Indexes variant 0, the one makeTakes() commits; openDraft() takes variant 1, which it leaves
    // alone. Changing which variant is committed means changing both.
    std::string committedDraft() const { return revise.variants[0].promotions[0].takeID; }
    std::string openDraft() const { return revise.variants[1].promotions[0].takeID; }
    std::set<std::string> idsOf(const std::vector<StudioTakeBrowserItem>& items) {
        // A set makes the comparisons independent of the order in which the engine lists takes.
        std::set<std::string> out;
        for (const auto& i : items)
            out.insert(i.takeID);
        return out;
    }
    // The size of every asset file in the package, by hash.
    std::map<std::string, uintmax_t> assetSizes() const {
        std::map<std::string, uintmax_t> out;
        // The file name without its extension is the hash, so the keys can be compared with a
        // take's assetHash. Files other than .wav are left out of the sizes.
        for (const auto& e : fs::directory_iterator(fs::path(dir.package()) / "audio"))
            if (e.path().extension() == ".wav") out[e.path().stem().string()] = e.file_size();
        return out;
    }
    // The bytes of the files that went since `before`.
    static int64_t goneBytes(const std::map<std::string, uintmax_t>& before,
                             const std::map<std::string, uintmax_t>& after, int& count) {
        int64_t bytes = 0;
        count = 0;
        // Only files missing from `after` count; new ones are ignored. With before {h1: 100, h2:
        // 50} and after {h1: 100}, the result is 50 bytes and a count of 1.
        for (const auto& [hash, size] : before)
            if (!after.contains(hash)) {
                bytes += static_cast<int64_t>(size);
                ++count;
            }
        return bytes;
    }

    Uuid c1, c2;
    StudioReviseOutcome revise;
    StudioGenOutcome extend, layer;
};

TEST_F(TakesTest, AllListsEveryTakeWithItsLineageAndFlags) {
    makeTakes();
    // Making the takes may leave calls on record. Clearing them makes entry 0 below the call of
    // this listing.
    canned().calls.clear();
    const auto items = engine->takes(StudioTakesQuery::all());
    EXPECT_EQ(canned().callsOf("tool:studio_takes").at(0).args, (Json{{"includePurged", true}}));
    // Five takes in all: two revise drafts, two tails and one layer. The committed draft stays
    // listed after its promotion.
    EXPECT_EQ(idsOf(items),
              (std::set<std::string>{committedDraft(), openDraft(), extend.takes[0].takeID,
                                     extend.takes[1].takeID, layer.takes[0].takeID}));

    const auto* committed = item(items, committedDraft());
    ASSERT_NE(committed, nullptr);
    EXPECT_EQ(committed->kind, StudioTakeKind::revise);
    EXPECT_EQ(committed->status, StudioTakeStatusKind::promoted);
    EXPECT_EQ(committed->promotedInto, "c1");
    // Once promoted, a take is no longer offered for audition, while the open draft below still
    // is.
    EXPECT_FALSE(committed->auditionable);
    EXPECT_EQ(committed->stemName, "mix");
    // Committing points the clip at the take's audio, so the clip's source and the take's hash
    // must be the same.
    EXPECT_EQ(committed->assetHash, sourceOf(c1));
    EXPECT_EQ(committed->lineage.prompt, "swap the fill");
    EXPECT_EQ(committed->lineage.seed, revise.variants[0].seed);
    EXPECT_EQ(committed->lineage.regionStartTicks, 1920);
    EXPECT_EQ(committed->lineage.regionEndTicks, 3840);
    // The optional is tested first, so a missing model fails the check instead of being
    // dereferenced.
    EXPECT_TRUE(committed->lineage.model && !committed->lineage.model->empty());
    EXPECT_TRUE(committed->lineage.steps && *committed->lineage.steps > 0);
    EXPECT_TRUE(committed->lineage.device && !committed->lineage.device->empty());
    EXPECT_FALSE(committed->requestID.empty());

    const auto* open = item(items, openDraft());
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->status, StudioTakeStatusKind::candidate);
    EXPECT_TRUE(open->auditionable);
    EXPECT_FALSE(open->provenance);
    EXPECT_FALSE(open->offline);
    EXPECT_FALSE(open->promotedInto);
    // Drafts of one revise call carry the same request id, even after one of them is promoted.
    EXPECT_EQ(open->requestID, committed->requestID);
    ASSERT_TRUE(open->assetHash);
    EXPECT_TRUE(fs::exists(assetFile(*open->assetHash)));

    const auto* tail = item(items, extend.takes[0].takeID);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->kind, StudioTakeKind::extend);
    EXPECT_EQ(tail->lineage.prompt, "an outro");
    EXPECT_EQ(tail->lineage.seed, extend.takes[0].seed);
    const auto* layered = item(items, layer.takes[0].takeID);
    ASSERT_NE(layered, nullptr);
    EXPECT_EQ(layered->kind, StudioTakeKind::layer);
    // The stem kind passed to addLayer comes back as the stem's name, where the revise drafts,
    // made with allStems, read "mix".
    EXPECT_EQ(layered->stemName, "drums");
    EXPECT_EQ(layered->lineage.prompt, "shakers");
}

TEST_F(TakesTest, EachFilterOfTheQuery) {
    makeTakes();
    // item() gives a pointer and the temporary list lasts only to the end of this statement, so
    // the id is copied into a string here.
    const std::string request =
        item(engine->takes(StudioTakesQuery::all()), openDraft())->requestID;
    // The extension tails lose their audio, so they read back offline.
    ASSERT_TRUE(engine->purgeTakes(StudioPurgeTake{extend.takes[0].takeID}).ok);
    ASSERT_TRUE(engine->purgeTakes(StudioPurgeTake{extend.takes[1].takeID}).ok);

    // `sent` is compared whole with the recorded arguments, so a filter that is not set must be
    // absent from them, not sent as null.
    struct Row {
        std::string name;
        StudioTakesQuery query;
        Json sent;
        std::set<std::string> ids;
    };
    // Lets a query be filled in inside the table's initializer. The parameter is generic because
    // each row passes a lambda of its own type, one of them with a capture.
    auto q = [](auto shape) {
        StudioTakesQuery query;
        shape(query);
        return query;
    };
    const std::vector<Row> rows = {
        {"by clip",
         q([](StudioTakesQuery& x) {
             // The filter finds the take promoted into c1. The open draft was also revised from c1
             // but is not in the result.
             x.clipID = "c1";
             x.includePurged = true;
         }),
         {{"includePurged", true}, {"clipId", "c1"}},
         {committedDraft()}},
        {"by request",
         q([&](StudioTakesQuery& x) {
             x.requestID = request;
             x.includePurged = true;
         }),
         {{"includePurged", true}, {"requestId", request}},
         {committedDraft(), openDraft()}},
        {"by kind",
         q([](StudioTakesQuery& x) {
             // Both tails have lost their audio by now, so they appear only because purged takes
             // are asked for.
             x.kind = StudioTakeKind::extend;
             x.includePurged = true;
         }),
         {{"includePurged", true}, {"kind", "extend"}},
         {extend.takes[0].takeID, extend.takes[1].takeID}},
        {"auditionable only",
         q([](StudioTakesQuery& x) {
             // Even with purged takes included, this drops the two offline tails and the promoted
             // draft, leaving the open draft and the layer.
             x.auditionableOnly = true;
             x.includePurged = true;
         }),
         {{"includePurged", true}, {"auditionableOnly", true}},
         {openDraft(), layer.takes[0].takeID}},
        {"without purged",
         StudioTakesQuery{},
         {{"includePurged", false}},
         {committedDraft(), openDraft(), layer.takes[0].takeID}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this, entry 0 would still be the call of an earlier row.
        canned().calls.clear();
        const auto items = engine->takes(row.query);
        EXPECT_EQ(canned().callsOf("tool:studio_takes").at(0).args, row.sent);
        EXPECT_EQ(idsOf(items), row.ids);
    }
    // Asks for everything, since a default query would leave the purged tails out and item() would
    // have nothing to find.
    const auto all = engine->takes(StudioTakesQuery::all());
    EXPECT_TRUE(item(all, extend.takes[0].takeID)->offline);
    EXPECT_FALSE(item(all, extend.takes[0].takeID)->auditionable);

    // An engine that cannot answer: an empty list.
    canned().answers["tool:studio_takes"] = {"", FfiError{FfiErrorKind::Io, {}, "disk gone"}};
    // The failure reaches the caller as an empty list, without a message. This stays last because
    // the canned error remains in place for later listings.
    EXPECT_TRUE(engine->takes(StudioTakesQuery::all()).empty());
}

// Purge by take, by request and all: "bytesReclaimed" is what the deleted
// files held.
TEST_F(TakesTest, PurgeScopesReclaimTheDeletedFilesBytes) {
    makeTakes();
    const std::string request =
        item(engine->takes(StudioTakesQuery::all()), openDraft())->requestID;
    struct Row {
        std::string name;
        StudioPurgeScope scope;
        Json sent;
        std::set<std::string> purged;
    };
    // The rows run in order against one project, and each expects only what it newly purges: first
    // one tail, then the open draft, then the remaining tail and the layer. The request also
    // covers the committed draft, but that one is kept. Reordering the rows changes the expected
    // ids.
    const std::vector<Row> rows = {
        {"one take",
         StudioPurgeTake{extend.takes[0].takeID},
         {{"confirm", true}, {"takeId", extend.takes[0].takeID}},
         {extend.takes[0].takeID}},
        {"one request",
         StudioPurgeRequest{request},
         {{"confirm", true}, {"requestId", request}},
         {openDraft()}},
        {"all",
         StudioPurgeAll{},
         {{"confirm", true}},
         {extend.takes[1].takeID, layer.takes[0].takeID}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        canned().calls.clear();
        // Measured on disk around the purge, so the engine's reported figures are checked against
        // the files themselves.
        const auto before = assetSizes();
        const auto out = engine->purgeTakes(row.scope);
        ASSERT_TRUE(out.ok) << out.message.value_or("");
        EXPECT_EQ(canned().callsOf("tool:studio_purge_takes").at(0).args, row.sent);
        int gone = 0;
        const int64_t bytes = goneBytes(before, assetSizes(), gone);
        // Rules out a purge that deletes nothing and reports zero, which would satisfy the two
        // equalities below.
        EXPECT_GT(bytes, 0);
        EXPECT_EQ(out.bytesReclaimed, bytes);
        EXPECT_EQ(out.assetsDeleted, gone);
        // Takes are counted here and files just above; the two numbers are checked separately.
        EXPECT_EQ(out.purgedCount, static_cast<int>(row.purged.size()));
        // Purged takes remain in the full listing and are marked offline.
        const auto items = engine->takes(StudioTakesQuery::all());
        for (const auto& id : row.purged)
            EXPECT_TRUE(item(items, id)->offline) << id;
    }
    // The committed draft plays in c1: its audio stays.
    EXPECT_TRUE(fs::exists(assetFile(sourceOf(c1))));
    // Neither the purge by its request nor the purge of all touched the promoted take.
    EXPECT_FALSE(item(engine->takes(StudioTakesQuery::all()), committedDraft())->offline);
}

TEST_F(TakesTest, PurgeReplyReading) {
    // The count comes from the length of the id list, here 3. The byte figure of 9000000000 is
    // beyond 32 bits, so it also checks that the value is kept in a wider type.
    canned().answers["tool:studio_purge_takes"] = {
        R"({"ok":true,"purgedTakeIds":["a","b","c"],"assetsDeleted":2,"bytesReclaimed":9000000000})",
        {}};
    EXPECT_EQ(engine->purgeTakes(StudioPurgeAll{}),
              (StudioPurgeResult{true, 3, 2, 9000000000, std::nullopt}));
    // A reply with only "ok" is still a success; the missing list and numbers read as zero.
    canned().answers["tool:studio_purge_takes"] = {R"({"ok":true})", {}};
    EXPECT_EQ(engine->purgeTakes(StudioPurgeAll{}),
              (StudioPurgeResult{true, 0, 0, 0, std::nullopt}));
    // On an error the result is not ok, its counts are zero and its message is the error's own
    // text.
    canned().answers["tool:studio_purge_takes"] = {
        "", FfiError{FfiErrorKind::Io, {}, "audio folder is read-only"}};
    EXPECT_EQ(engine->purgeTakes(StudioPurgeTake{"x"}),
              (StudioPurgeResult{false, 0, 0, 0, "audio folder is read-only"}));
}

TEST_F(TakesTest, PlaceAndAuditionATake) {
    const Uuid a = toneClip("t1", "c1", 4.0);
    StudioReviseRequest r;
    r.clipIDs = {a};
    r.regionStartTicks = 0;
    r.regionEndTicks = 1920;
    r.allStems = true;
    r.instruction = "another groove";
    r.variants = 2;
    const auto out = engine->revise(r);
    ASSERT_TRUE(out.ok) << out.message.value_or("");
    // The outer index is the variant and the inner one the take within it, so these are two rival
    // drafts for the same clip.
    const std::string first = out.draftTakeIDsByVariant.at(0).at(0);
    const std::string second = out.draftTakeIDsByVariant.at(1).at(0);

    // A random id matches no clip. The refusal comes before anything is sent, as the empty call
    // record below shows.
    EXPECT_EQ(engine->placeTake(second, random_uuid_source()()),
              (StudioCommandResult{false, "Unknown clip."}));
    EXPECT_TRUE(canned().callsOf("command:take.promote").empty());
    const auto placed = engine->placeTake(second, a);
    ASSERT_TRUE(placed.ok) << placed.message.value_or("");
    // The caller passes the clip's Uuid, but the engine is sent its own id for that clip, "c1".
    EXPECT_EQ(canned().callsOf("command:take.promote").back().args,
              (Json{{"takeId", second}, {"targetClipId", "c1"}}));
    const auto items = engine->takes(StudioTakesQuery::all());
    EXPECT_EQ(item(items, second)->status, StudioTakeStatusKind::promoted);
    EXPECT_EQ(item(items, second)->promotedInto, "c1");
    // Placing the take changes what the clip plays: its source is now the take's audio.
    EXPECT_EQ(sourceOf(a), item(items, second)->assetHash);
    // The clip now plays a promoted take: the engine refuses another, in its words.
    const auto busy = engine->placeTake(first, a);
    EXPECT_FALSE(busy.ok);
    EXPECT_NE(busy.message.value_or("").find("already plays promoted take"), std::string::npos)
        << busy.message.value_or("");

    struct Row {
        std::vector<std::string> stems;
        bool ok;
    };
    // The draft holds a "mix" stem, so only that request succeeds. An empty list and an unknown
    // stem are refused.
    for (const Row& row : std::vector<Row>{{{"mix"}, true}, {{}, false}, {{"kazoo"}, false}}) {
        const auto heard = engine->auditionMix(first, row.stems);
        EXPECT_EQ(heard.ok, row.ok) << heard.message.value_or("");
        // A message is present exactly when the audition failed.
        EXPECT_EQ(heard.message.has_value(), !row.ok);
        // The arguments are recorded for the refused rows too, so the stems are sent as given, not
        // checked beforehand.
        EXPECT_EQ(canned().callsOf("command:take.auditionMix").back().args,
                  (Json{{"takeId", first}, {"stems", row.stems}}));
    }
}

// One take object at a time, every member optional.
TEST(TakeItemReading, Table) {
    // Each row brings its own check, because the rows look at different members of the parsed
    // take.
    struct Row {
        std::string name;
        std::string json;
        std::function<void(const StudioTakeBrowserItem&)> check;
    };
    const std::vector<Row> rows = {
        {"an empty object", "{}",
         [](const StudioTakeBrowserItem& t) {
             // These are the defaults for missing members: empty ids, kind other, stem "mix" and
             // status candidate.
             EXPECT_EQ(t, (StudioTakeBrowserItem{"", "", StudioTakeKind::other, "mix",
                                                 StudioTakeStatusKind::candidate}));
         }},
        {"a stem the hashes lack takes the first hash",
         R"({"stem":"drums","assetHashes":{"vocals":"h1"}})",
         [](const StudioTakeBrowserItem& t) {
             // The stem keeps its own name even though the hash was borrowed from "vocals".
             EXPECT_EQ(t.stemName, "drums");
             EXPECT_EQ(t.assetHash, "h1");
         }},
        {"the stem's own hash", R"({"stem":"bass","assetHashes":{"a":"h1","bass":"h2"}})",
         [](const StudioTakeBrowserItem& t) { EXPECT_EQ(t.assetHash, "h2"); }},
        {"a first hash that is not text", R"({"assetHashes":{"a":5}})",
         [](const StudioTakeBrowserItem& t) { EXPECT_FALSE(t.assetHash); }},
        {"unknown kind and status", R"({"kind":"remix","status":"offline"})",
         [](const StudioTakeBrowserItem& t) {
             // Unknown words fall back to other and candidate. "offline" is not a status here; it
             // is read from a flag of its own, as the last row shows.
             EXPECT_EQ(t.kind, StudioTakeKind::other);
             EXPECT_EQ(t.status, StudioTakeStatusKind::candidate);
         }},
        {"known kind and status", R"({"kind":"finalize","status":"discarded"})",
         [](const StudioTakeBrowserItem& t) {
             EXPECT_EQ(t.kind, StudioTakeKind::finalize);
             EXPECT_EQ(t.status, StudioTakeStatusKind::discarded);
         }},
        {"half a region is none", R"({"lineage":{"regionStartTicks":10}})",
         [](const StudioTakeBrowserItem& t) {
             // A start without an end is dropped as well, so a reader never sees just one edge of
             // a region.
             EXPECT_FALSE(t.lineage.regionStartTicks);
             EXPECT_FALSE(t.lineage.regionEndTicks);
         }},
        {"a signed seed reads as its bits, nulls as missing",
         R"({"promotedInto":null,"createdSeq":null,"lineage":{"seed":-8885818784574815195,
             "steps":8,"model":"m","device":"cpu","prompt":"p","regionStartTicks":1,
             "regionEndTicks":2}})",
         [](const StudioTakeBrowserItem& t) {
             // The negative seed is the signed form of the same 64 bits: 18446744073709551616 -
             // 8885818784574815195 = 9560925289134736421.
             EXPECT_EQ(t.lineage,
                       (StudioTakeLineage{"p", 9560925289134736421ull, "m", 8, "cpu", 1, 2}));
             EXPECT_FALSE(t.promotedInto);
             EXPECT_FALSE(t.createdSeq);
         }},
        {"flags and stamps",
         R"({"takeId":"k","requestId":"q","auditionable":true,"provenance":true,"offline":true,
             "createdSeq":12,"createdTs":"2026-01-01T00:00:00Z","promotedInto":"c"})",
         [](const StudioTakeBrowserItem& t) {
             EXPECT_EQ(t.takeID, "k");
             EXPECT_EQ(t.requestID, "q");
             EXPECT_TRUE(t.auditionable && t.provenance && t.offline);
             EXPECT_EQ(t.createdSeq, 12);
             EXPECT_EQ(t.createdTs, "2026-01-01T00:00:00Z");
             EXPECT_EQ(t.promotedInto, "c");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.check(parse_take_item(EngineJSON::parse(row.json)));
    }
}

TEST(GenTakesReading, SkipsTakesWithoutAnIdAndKeepsTheOrder) {
    // The element with only a seed and the bare string are skipped; "b" and "a" stay in reply
    // order, not sorted.
    const auto takes = parse_gen_takes(EngineJSON::parse(
        R"({"takes":[{"takeId":"b","seed":-1,"label":"Tail B"},{"seed":3},"x",{"takeId":"a"}]})"));
    // Seed -1 reads as its 64 bits, giving UINT64_MAX. A take without seed or label gets 0 and
    // "Take".
    EXPECT_EQ(takes, (std::vector<StudioGenTake>{{"b", UINT64_MAX, "Tail B"}, {"a", 0, "Take"}}));
}

}  // namespace
}  // namespace velkor::engine_client

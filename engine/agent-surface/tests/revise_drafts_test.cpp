// The draft tools through the tool dispatcher: revise variants, extension
// tails and layers land as candidate takes and leave the arrangement alone.
#include <gtest/gtest.h>

#include "revise_fixture.hpp"
#include "velkor/agent_surface/host/export.hpp"
#include "velkor/agent_surface/revise/revise.hpp"

namespace velkor::agent_surface {
namespace {

namespace tc = velkor::timeline_core;
using nlohmann::json;
using testing::ReviseRig;

// 4 s of audio: two bars at 120 BPM (7680 ticks).
constexpr std::size_t kDraftClipFrames = 192000;

// The defaults revise the first 2 s of a clip placed at tick 0. `update` overwrites the keys that
// `extra` repeats and adds the rest, so a test names just what differs. No "variants" key is set,
// which gives three drafts.
json revise_args(json extra = json::object()) {
    json args = {{"clipId", "c1"},
                 {"regionStartTicks", 0},
                 {"regionEndTicks", 3840},
                 {"scope", "all-stems"}};
    args.update(extra);
    return args;
}

// With no seed argument the seeds must still come out the same on every run, since equal seeds are
// what make a repeated call give equal audio. They are pinned as literals, so a changed derivation
// fails here even when two calls in one run agree with each other.
TEST(ReviseDrafts, SeedsWithoutASeedArgument) {
    ReviseRig rig;
    rig.clip("t1", "c1", testing::source_audio(kDraftClipFrames));
    const json r = rig.ok("studio_revise", revise_args());
    ASSERT_EQ(r["variantTakes"].size(), 3u);
    const std::uint64_t want[] = {2627307954761482747ull, 8466917194149313432ull,
                                  9560925289134736421ull};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(r["variantTakes"][k]["variant"], k);
        // The third seed, 9560925289134736421, is above the signed 64-bit maximum of
        // 9223372036854775807, so the reply has to carry seeds as unsigned numbers.
        EXPECT_TRUE(r["variantTakes"][k]["seed"].is_number_unsigned());
        EXPECT_EQ(r["variantTakes"][k]["seed"].get<std::uint64_t>(), want[k]);
    }
    // The host keeps the request's parameters under the request id that the target reports, so the
    // base seed and scope can be read back after the call.
    const auto params =
        rig.host.gen_request_params(r["targets"][0]["requestId"].get<std::string>());
    ASSERT_TRUE(params.has_value());
    EXPECT_EQ((*params)["request"]["baseSeed"], 16621);
    EXPECT_EQ((*params)["scope"], "all-stems");
    const std::string last = r["variantTakes"][2]["promotions"][0]["takeId"];
    // The take is read here with a signed seed: 9560925289134736421 - 2^64 = -8885818784574815195,
    // the same 64 bits as want[2].
    EXPECT_EQ(rig.take(last).engine_identity["seed"].get<std::int64_t>(), -8885818784574815195ll);
    EXPECT_EQ(rig.take(last).engine_identity["model"], "acestep-v15-turbo-mock");
    EXPECT_EQ(rig.take(last).engine_identity["steps"], 8);
    // The full-mix take's key is "mix".
    EXPECT_EQ(rig.take(last).asset_hashes.begin()->first, "mix");
    EXPECT_EQ(rig.take(last).status, tc::TakeStatus::Candidate);
    EXPECT_EQ(rig.take(last).source_command, "gen.revise");
    // The region starts at tick 0, so the loop starts there too, although a pre-roll of 2 bars is
    // reported.
    EXPECT_EQ(r["audition"], json({{"loopStartTicks", 0},
                                   {"loopEndTicks", 3840},
                                   {"regionStartTicks", 0},
                                   {"regionEndTicks", 3840},
                                   {"preRollBars", 2}}));
    // This has to be compared before the second call below, which adds takes of its own and moves
    // the sequence on.
    EXPECT_EQ(r["seq"], rig.seq());

    // A repeat call: the same audio under new ids.
    const json again = rig.ok("studio_revise", revise_args());
    EXPECT_NE(again["family"], r["family"]);
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string a = r["variantTakes"][k]["promotions"][0]["takeId"];
        const std::string b = again["variantTakes"][k]["promotions"][0]["takeId"];
        EXPECT_NE(a, b);
        // Assets are keyed by content, so equal hashes mean equal audio, while each call still
        // gets its own take records and family.
        EXPECT_EQ(rig.take(a).asset_hashes, rig.take(b).asset_hashes);
    }
}

// A draft is a full-length copy of the clip's audio in which only the region may differ. The test
// compares the samples on both sides of the region exactly, then one sample inside it.
TEST(ReviseDrafts, DraftsAreSplicedCopiesStoredUnderTheirHash) {
    ReviseRig rig;
    const std::string original = rig.clip("t1", "c1", testing::source_audio(kDraftClipFrames));
    // `auto` makes a copy here. Binding a reference would compare the project's tracks with
    // themselves after the call.
    const auto before = rig.host.session.project().tracks;
    const json r = rig.ok(
        "studio_revise",
        revise_args({{"regionStartTicks", 1920}, {"regionEndTicks", 3840}, {"variants", 2}}));
    const json& target = r["targets"][0];
    // At 120 BPM and 48 kHz a tick is 25 frames, so 1920 ticks is frame 48000 and the 1920-tick
    // region is 48000 frames long. The default 20 ms crossfade is 960 frames.
    EXPECT_EQ(target["regionStartFrame"], 48000);
    EXPECT_EQ(target["regionFrames"], 48000);
    EXPECT_EQ(target["crossfadeFrames"], 960);
    EXPECT_EQ(target["trackId"], "t1");
    // The arrangement is as it was.
    EXPECT_EQ(rig.host.session.project().tracks, before);
    const auto& src = rig.frames_of(original);
    for (const json& v : r["variantTakes"]) {
        const std::string hash = rig.take(v["promotions"][0]["takeId"]).asset_hashes.at("mix");
        const auto& got = rig.frames_of(hash);
        // The sizes must match before the loops run, because both buffers are indexed by the
        // draft's length.
        ASSERT_EQ(got.size(), src.size());
        // Frames before 48000 and from 96000 on must be identical, so both crossfades have to lie
        // inside the region and not spill into the audio around it.
        for (std::size_t i = 0; i < 48000; ++i)
            ASSERT_EQ(got[i], src[i]) << i;
        for (std::size_t i = 96000; i < got.size(); ++i)
            ASSERT_EQ(got[i], src[i]) << i;
        // Frame 72000 is the middle of the region, 24000 frames from either edge and so well clear
        // of the 960-frame crossfades.
        EXPECT_NE(got[72000], src[72000]);
        // The hash covers the sample bytes without the WAV header, so the file on disk can be
        // checked against its own name.
        EXPECT_EQ(testing::b3sum_after_header(rig.wav(hash)), hash);
    }
}

// The table pins how scope is read and how clips pair with stems. Entries are taken in order,
// repeats collapse before the pairing count, and each remaining stem needs its own clip, while
// "all-stems" stands alone with one clip.
TEST(ReviseDrafts, ScopeTable) {
    ReviseRig rig;
    rig.clip("t1", "c1", testing::source_audio(kDraftClipFrames));
    rig.clip("t2", "c2", testing::source_audio(kDraftClipFrames, 200.0f));
    const std::string missing =
        "scope is required: 'all-stems', a stem name, or an array of stem names";
    // A row without an error is expected to succeed, and `stems` is then the scope the reply must
    // report. Rows that are refused leave `stems` empty and it is not read.
    struct Case {
        json scope;
        json ids;  // "clipIds", or a string for "clipId"
        std::optional<std::string> error;
        json stems;
    };
    // Order matters in two rows: "all-stems" ends the reading before the 7 that follows it, but a
    // 7 placed first is refused. The same bad name also gives different errors: a bare "piano"
    // counts as no scope at all, while inside an array it is named as the unknown stem.
    const Case cases[] = {
        {"drums", "c1", std::nullopt, {"drums"}},
        {{"drums", "bass"}, "c1", "clipIds (1) must pair one clip per scoped stem (2)", {}},
        {{"drums", "drums", "bass"}, {"c1", "c2"}, std::nullopt, {"drums", "bass"}},
        {{"drums", "all-stems", 7}, "c1", std::nullopt, {"all-stems"}},
        {{7, "all-stems"}, "c1", "scope entries must be strings", {}},
        {json::array(), "c1", "scope selects no stems", {}},
        {3, "c1", missing, {}},
        {"piano", "c1", missing, {}},
        {{"bass", "piano"}, {"c1", "c2"}, "unknown scope stem 'piano'", {}},
        {"all-stems", json::array(), "all-stems revise needs a clipId", {}},
        {"bass", json::array(), "clipIds (0) must pair one clip per scoped stem (1)", {}},
        {"bass", "nope", "unknown clip: nope", {}},
    };
    for (const Case& c : cases) {
        json args = {
            {"regionStartTicks", 0}, {"regionEndTicks", 960}, {"scope", c.scope}, {"variants", 1}};
        // The JSON type of `ids` picks the argument: a string goes to "clipId", an array to
        // "clipIds". An empty array therefore tests a list that is present but holds no clips.
        args[c.ids.is_string() ? "clipId" : "clipIds"] = c.ids;
        const auto seq = rig.seq();
        auto r = rig.call("studio_revise", args);
        if (c.error) {
            // This must stop the test when the call succeeds, because the next line reads error(),
            // which is undefined on a result that holds a value.
            ASSERT_FALSE(r) << c.scope;
            EXPECT_EQ(r.error(), StudioError::invalid_argument(*c.error)) << c.scope;
            EXPECT_EQ(rig.seq(), seq) << c.scope;  // nothing journaled
        } else {
            ASSERT_TRUE(r) << c.scope << ": " << r.error().text();
            // The reply gives the scope as a cleaned list: "drums" comes back as ["drums"], and
            // drums, drums, bass as ["drums", "bass"].
            EXPECT_EQ((*r)["scope"], c.stems);
            EXPECT_EQ((*r)["targets"].size(), c.ids.is_string() ? 1u : c.ids.size());
        }
    }
    // Without any clip id; and "clipIds" wins over "clipId".
    EXPECT_EQ(rig.call("studio_revise",
                       {{"regionStartTicks", 0}, {"regionEndTicks", 960}, {"scope", "bass"}})
                  .error(),
              StudioError::invalid_argument("clipId or clipIds is required"));
    // Both id arguments are given and name different clips, so the target shows which one was
    // used. The braces around "c2" make a JSON array of one element.
    const json r = rig.ok("studio_revise", {{"regionStartTicks", 0},
                                            {"regionEndTicks", 960},
                                            {"scope", "bass"},
                                            {"clipId", "c1"},
                                            {"clipIds", {"c2"}},
                                            {"variants", 1}});
    EXPECT_EQ(r["targets"][0]["clipId"], "c2");
    EXPECT_EQ(r["targets"][0]["stem"], "bass");
    const std::string take = r["variantTakes"][0]["promotions"][0]["takeId"];
    EXPECT_TRUE(rig.take(take).asset_hashes.contains("bass"));
}

// The clip starts at tick 3840 and ends at 11520, so the default region [0, 3840) stops exactly
// where the clip begins. Regions are half-open, so touching is not overlap, and the tests that
// need audio move the region later.
TEST(ReviseDrafts, ArgumentChecksAndDefaults) {
    ReviseRig rig;
    const std::string hash = rig.clip("t1", "c1", testing::source_audio(kDraftClipFrames), 3840);
    const auto seq = rig.seq();
    const std::pair<json, StudioError> refused[] = {
        {revise_args({{"regionStartTicks", 960}, {"regionEndTicks", 960}}),
         StudioError::invalid_argument("regionStartTicks must be before regionEndTicks")},
        {revise_args({{"engine", "live"}}),
         StudioError::gen("live generation needs a Gen Node (set VELKORS_GEN_RPC_URL and use the "
                          "gen proxy); the deterministic fixture generator is the default engine "
                          "for revise/extend/layer")},
        {revise_args({{"regionEndTicks", 3840}}),
         StudioError::invalid_argument("region [0, 3840) does not cover clip c1")},
    };
    for (const auto& [args, error] : refused)
        EXPECT_EQ(rig.call("studio_revise", args).error(), error) << args;
    // The request's own bound is the tool's: six variants are refused up front.
    EXPECT_EQ(rig.call("studio_revise", revise_args({{"variants", 6}})).error().kind(),
              StudioErrorKind::InvalidArgument);
    EXPECT_EQ(rig.seq(), seq);

    // Without the schema: 0 variants is one, 9 is five, a fractional start is absent.
    auto direct = revise::dispatch_revise(
        rig.host, testing::kReviser,
        revise_args({{"variants", 0}, {"regionStartTicks", 3840}, {"regionEndTicks", 4800}}));
    ASSERT_TRUE(direct) << direct.error().text();
    EXPECT_EQ((*direct)["variants"], 1);
    direct = revise::dispatch_revise(
        rig.host, testing::kReviser,
        revise_args({{"variants", 9}, {"regionStartTicks", 3840}, {"regionEndTicks", 4800}}));
    ASSERT_TRUE(direct) << direct.error().text();
    EXPECT_EQ((*direct)["variants"], 5);
    // A fractional tick is not rounded. It is reported as a missing argument, with the same text
    // as if the key had been left out.
    EXPECT_EQ(revise::dispatch_revise(rig.host, testing::kReviser,
                                      revise_args({{"regionStartTicks", 1.5}}))
                  .error(),
              StudioError::invalid_argument("regionStartTicks is required"));

    // A region that starts before the clip revises the overlap; a blank
    // instruction is the default, a padded one is kept as written.
    json r =
        rig.ok("studio_revise",
               revise_args({{"regionEndTicks", 5760}, {"variants", 1}, {"instruction", "   "}}));
    // The region [0, 5760) meets the clip in [3840, 5760), which is 1920 ticks or 48000 frames.
    // The start frame counts from the clip's own start, so it is 0 and not the region's place on
    // the timeline.
    EXPECT_EQ(r["targets"][0]["regionStartFrame"], 0);
    EXPECT_EQ(r["targets"][0]["regionFrames"], 48000);
    EXPECT_EQ(r["instruction"], "revise region");
    EXPECT_EQ(r["keepLyrics"], true);
    EXPECT_EQ(r["crossfadeMs"], 20);
    EXPECT_EQ(r["rung"], "draft");
    EXPECT_EQ(r["engine"], "mock-fixture");
    r = rig.ok("studio_revise", revise_args({{"regionStartTicks", 3840},
                                             {"regionEndTicks", 3850},
                                             {"variants", 1},
                                             {"instruction", " darker "},
                                             {"rung", "full"},
                                             {"crossfadeMs", 7.5}}));
    EXPECT_EQ(r["instruction"], " darker ");
    // Ten ticks are 250 frames, while 7.5 ms would need a 360-frame crossfade. The fade is cut to
    // 125 frames so that the two ends cannot overlap, yet crossfadeMs still reports the value that
    // was asked for.
    EXPECT_EQ(r["targets"][0]["regionFrames"], 250);
    EXPECT_EQ(r["targets"][0]["crossfadeFrames"], 125);  // half a short region
    EXPECT_EQ(r["crossfadeMs"], 7.5);
    const std::string take = r["variantTakes"][0]["promotions"][0]["takeId"];
    // The "full" rung runs 50 steps, against the 8 recorded for the default "draft" rung in the
    // first test.
    EXPECT_EQ(rig.take(take).engine_identity["steps"], 50);

    // The clip stays in the arrangement while its audio leaves the cache. Revise splices into the
    // source frames, so it has to fail, and must do so before anything is journaled.
    rig.host.asset_cache.erase(hash);
    const auto before = rig.seq();
    EXPECT_EQ(rig.call("studio_revise",
                       revise_args({{"regionStartTicks", 3840}, {"regionEndTicks", 4800}}))
                  .error(),
              StudioError::audio("clip c1 asset not loaded"));
    EXPECT_EQ(rig.seq(), before);
}

// At another project rate the draft is labelled with that rate, so the
// promoted clip plays at once.
TEST(ReviseDrafts, DraftsAtAnotherProjectRateCompileAtOnce) {
    ReviseRig rig(44100);
    // 176400 frames are 4 s at 44.1 kHz, so the clip has the same 7680 ticks as in the other tests
    // and the default region still fits.
    rig.clip("t1", "c1", testing::source_audio(176400));
    const json r = rig.ok("studio_revise", revise_args({{"variants", 1}}));
    const std::string take = r["variantTakes"][0]["promotions"][0]["takeId"];
    const std::string hash = rig.take(take).asset_hashes.at("mix");
    EXPECT_EQ(rig.host.asset_cache.at(hash)->sample_rate, 44100u);
    EXPECT_EQ(testing::b3sum_after_header(rig.wav(hash)), hash);
    // Each variant carries a ready promotions list that is handed to commit unchanged. After this
    // the clip plays the draft, so finding the content's end below depends on the draft's rate
    // label matching the project.
    rig.ok("studio_commit", {{"promotions", r["variantTakes"][0]["promotions"]}});
    auto end = content_end_frame(rig.host);
    ASSERT_TRUE(end) << end.error().text();
    EXPECT_GT(*end, 0u);
}

// --- extend -----------------------------------------------------------------

TEST(ExtendDrafts, TailsAreExactlyTheirLengthAndUnspliced) {
    // An extension is a separate take that begins at the clip's end, tick 7680 here. Its 0.5 s
    // must be exactly 24000 frames, with nothing of the clip's own audio mixed in.
    ReviseRig rig;
    rig.clip("t1", "c1", testing::source_audio(kDraftClipFrames));
    const json r =
        rig.ok("studio_extend", {{"clipId", "c1"}, {"addedDurationSeconds", 0.5}, {"variants", 2}});
    EXPECT_EQ(r["seamTicks"], 7680);
    EXPECT_EQ(r["trackId"], "t1");
    EXPECT_EQ(r["engine"], "mock-fixture");
    ASSERT_EQ(r["takes"].size(), 2u);
    // Read as signed; the same 64 bits as an unsigned number are 9946573968767702509.
    EXPECT_EQ(r["takes"][0]["seed"].get<std::int64_t>(), -8500170104941849107ll);
    EXPECT_NE(r["takes"][0]["assetHash"], r["takes"][1]["assetHash"]);
    for (const json& t : r["takes"]) {
        const std::string hash = t["assetHash"];
        const auto& frames = rig.frames_of(hash);
        EXPECT_EQ(frames.size(), 24000u);
        EXPECT_EQ(frames[0], (render::Frame2{0.0f, 0.0f}));  // the fixture's own fade, no splice
        EXPECT_EQ(testing::b3sum_after_header(rig.wav(hash)), hash);
        EXPECT_EQ(rig.take(t["takeId"]).source_command, "gen.extend");
        EXPECT_EQ(rig.take(t["takeId"]).asset_hashes.begin()->first, "mix");
    }
    // Without a seed a repeat call gives the same tails.
    const json again = rig.ok("studio_extend", {{"clipId", "c1"}, {"addedDurationSeconds", 0.5}});
    // The second call leaves out "variants" as well, so the first tail must not depend on how many
    // were asked for.
    EXPECT_EQ(again["takes"][0]["assetHash"], r["takes"][0]["assetHash"]);
}

// Durations are rounded to the nearest frame: 0.00001 s is 0.48 frames and is refused as empty,
// while 0.00002 s is 0.96 frames and gives one frame. At the top, 11184.8106 s is about 536870909
// frames, just past the limit of 536870904.
TEST(ExtendDrafts, DurationBounds) {
    ReviseRig rig;
    rig.clip("t1", "c1", testing::source_audio(4800));
    const auto seq = rig.seq();
    const std::string too_long =
        "addedDurationSeconds is longer than one asset file can hold (536870904 frames)";
    const std::pair<json, StudioError> refused[] = {
        {{{"clipId", "c1"}, {"addedDurationSeconds", 0.00001}},
         StudioError::invalid_argument("addedDurationSeconds too small to produce audio")},
        {{{"clipId", "nope"}, {"addedDurationSeconds", 1}},
         StudioError::invalid_argument("unknown clip nope")},
        {{{"clipId", "c1"}, {"addedDurationSeconds", 1e9}},
         StudioError::invalid_argument(too_long)},
        {{{"clipId", "c1"}, {"addedDurationSeconds", 1e300}},
         StudioError::invalid_argument(too_long)},
        {{{"clipId", "c1"}, {"addedDurationSeconds", 11184.8106}},
         StudioError::invalid_argument(too_long)},
    };
    // The 1e300 row fits no integer type, so the limit has to be tested while the length is still
    // a floating-point number; converting first would be undefined behaviour.
    for (const auto& [args, error] : refused)
        EXPECT_EQ(rig.call("studio_extend", args).error(), error) << args;
    EXPECT_EQ(rig.seq(), seq);
    // The host still answers after the refused giants.
    const json one = rig.ok("studio_extend", {{"clipId", "c1"}, {"addedDurationSeconds", 0.00002}});
    const auto& frames = rig.frames_of(one["takes"][0]["assetHash"]);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], (render::Frame2{0.0f, 0.0f}));
    // Without the schema: a missing or non-positive duration.
    EXPECT_EQ(revise::dispatch_extend(rig.host, testing::kReviser, {{"clipId", "c1"}}).error(),
              StudioError::invalid_argument("addedDurationSeconds is required"));
    // Zero is present but out of range, so its message differs from the one for a missing key.
    EXPECT_EQ(revise::dispatch_extend(rig.host, testing::kReviser,
                                      {{"clipId", "c1"}, {"addedDurationSeconds", 0}})
                  .error(),
              StudioError::invalid_argument("addedDurationSeconds must be > 0"));
    // A clip whose audio is not loaded still gets a tail.
    rig.host.asset_cache.clear();
    EXPECT_TRUE(rig.call("studio_extend", {{"clipId", "c1"}, {"addedDurationSeconds", 0.01}}));
}

// --- layer ------------------------------------------------------------------

TEST(LayerDrafts, PreparesANamedColouredTrackOnce) {
    ReviseRig rig;
    const json r = rig.ok("studio_layer", {{"instruction", "warm analog bass"},
                                           {"regionStartTicks", 0},
                                           {"regionEndTicks", 1920},
                                           {"stem", "bass"},
                                           {"variants", 2}});
    const std::string track_id = r["targetTrackId"];
    ASSERT_TRUE(track_id.starts_with("trk_layer_"));
    // The first ten characters of a ULID encode the millisecond, so an id cut short could be the
    // same for two calls made close together. The calls at the end of this test depend on the
    // random part.
    EXPECT_EQ(track_id.size(), 10u + 26u);  // the whole ULID
    EXPECT_EQ(r["trackPrepared"], true);
    EXPECT_EQ(r["trackName"], "Layer");
    const tc::Track* track = rig.host.session.project().track(track_id);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->name, "Layer");
    EXPECT_TRUE(track->clips.empty());
    ASSERT_EQ(r["takes"].size(), 2u);
    EXPECT_NE(r["takes"][0]["assetHash"], r["takes"][1]["assetHash"]);
    EXPECT_EQ(rig.frames_of(r["takes"][0]["assetHash"]).size(), 48000u);
    EXPECT_EQ(rig.take(r["takes"][0]["takeId"]).asset_hashes.begin()->first, "bass");

    // Naming an existing track reuses it, so nothing is prepared. The audio still matches the
    // first call's, since neither the reuse nor the missing "variants" changes the first take.
    const json again = rig.ok("studio_layer", {{"instruction", "warm analog bass"},
                                               {"regionStartTicks", 0},
                                               {"regionEndTicks", 1920},
                                               {"stem", "bass"},
                                               {"targetTrackId", track_id}});
    EXPECT_EQ(again["trackPrepared"], false);
    EXPECT_EQ(again["takes"][0]["assetHash"], r["takes"][0]["assetHash"]);

    // Calls in the same millisecond get tracks of their own.
    const json a = rig.ok("studio_layer",
                          {{"instruction", "x"}, {"regionStartTicks", 0}, {"regionEndTicks", 10}});
    const json b = rig.ok("studio_layer",
                          {{"instruction", "x"}, {"regionStartTicks", 0}, {"regionEndTicks", 10}});
    // The two calls have identical arguments. Without a targetTrackId each one must still make a
    // track, not find the earlier one by its name or instruction.
    EXPECT_NE(a["targetTrackId"], b["targetTrackId"]);
    EXPECT_EQ(b["trackPrepared"], true);
    EXPECT_EQ(a["stem"], "other");
}

TEST(LayerDrafts, TheTrackColourIsTheStems) {
    ReviseRig rig;
    const json r = rig.ok("studio_layer", {{"instruction", "x"},
                                           {"regionStartTicks", 0},
                                           {"regionEndTicks", 960},
                                           {"stem", "vocals"}});
    const auto& entries = rig.host.session.entries();
    bool coloured = false;
    // The colour is read from the journal entry for the new track. The flag starts false, so a
    // missing entry fails the test as well, and if there were several the last one would decide.
    for (const auto& e : entries)
        if (e.name == "track.setColor" && e.params["trackId"] == r["targetTrackId"])
            coloured = e.params["color"] == "#FF5FA2";
    EXPECT_TRUE(coloured);
}

TEST(LayerDrafts, LengthFollowsTheTempoAndIsBounded) {
    ReviseRig rig;
    const json slow = rig.ok(
        "studio_layer", {{"instruction", "x"}, {"regionStartTicks", 0}, {"regionEndTicks", 3840}});
    // 3840 ticks are four beats: 2 s or 96000 frames at 120 BPM, but 1.6 s or 76800 frames at 150
    // BPM. The take made before the change keeps its length.
    ASSERT_TRUE(rig.host.submit(app_actor(), "project.setTempo", {{"bpm", 150}}));
    const json fast = rig.ok(
        "studio_layer", {{"instruction", "x"}, {"regionStartTicks", 0}, {"regionEndTicks", 3840}});
    EXPECT_EQ(rig.frames_of(slow["takes"][0]["assetHash"]).size(), 96000u);
    EXPECT_EQ(rig.frames_of(fast["takes"][0]["assetHash"]).size(), 76800u);

    // Layer may create a track before it generates, so both counters are held: a refused call must
    // leave no journal entry and no empty track behind.
    const auto seq = rig.seq();
    const auto tracks = rig.host.session.project().tracks.size();
    EXPECT_EQ(rig.call("studio_layer", {{"instruction", "x"},
                                        {"regionStartTicks", 0},
                                        {"regionEndTicks", 4000000000000ull}})
                  .error(),
              StudioError::invalid_argument(
                  "region is longer than one asset file can hold (536870904 frames)"));
    // A blank instruction is refused here, whereas revise falls back to a default text.
    EXPECT_EQ(rig.call("studio_layer",
                       {{"instruction", "   "}, {"regionStartTicks", 0}, {"regionEndTicks", 10}})
                  .error(),
              StudioError::invalid_argument("instruction is required (e.g. 'warm analog bass')"));
    EXPECT_EQ(rig.seq(), seq);
    EXPECT_EQ(rig.host.session.project().tracks.size(), tracks);
}

TEST(LayerDrafts, ContextIsOptional) {
    ReviseRig rig;
    rig.clip("t1", "c1", testing::source_audio(48000), 0);
    // The clip covers only ticks 0 to 1920 of a region that runs from 960 to 3840, and "nope"
    // names no clip. In both cases the length follows the region alone: 2880 ticks at 25 frames
    // each are 72000 frames.
    for (const char* context : {"c1", "nope"}) {
        const json r = rig.ok("studio_layer", {{"instruction", "x"},
                                               {"regionStartTicks", 960},
                                               {"regionEndTicks", 3840},
                                               {"contextClipId", context}});
        EXPECT_EQ(rig.frames_of(r["takes"][0]["assetHash"]).size(), 72000u) << context;
    }
}

}  // namespace
}  // namespace velkor::agent_surface

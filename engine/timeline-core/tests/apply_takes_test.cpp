// Generation requests, landed takes and their lifecycle, imports, exports,
// the loop region and the stem-session placeholder track.

#include <gtest/gtest.h>

#include "apply_check.hpp"

namespace velkor::timeline_core::testing {
namespace {

using K = CommandErrorKind;

// Three 64-character ids that differ only in their letter. The clips of with_take_clip start on
// kHashC, so reading a clip's source_id tells whether it plays a take's asset or what it held
// before.
const std::string kHashA(64, 'a');
const std::string kHashB(64, 'b');
const std::string kHashC(64, 'c');

// Collects the ids of the clips on every track and picks one. With no clips, and in about a fifth
// of the other calls, it returns a pooled id instead, which may name no clip, so unknown-clip
// refusals come up in the mix too. The empty test comes first, so pick is not handed an empty
// list.
std::string existing_clip_or_pooled(const Project& p, Rng& rng) {
    std::vector<std::string> ids;
    for (const auto& t : p.tracks)
        for (const auto& c : t.clips)
            ids.push_back(c.id);
    if (ids.empty() || chance(rng, 0.2)) return pooled_id(rng, "c");
    return pick(ids, rng);
}

// Works like the clip helper above: an empty project or a 0.2 chance gives a pooled id, otherwise
// the id of a track that exists now.
std::string existing_track_or_pooled(const Project& p, Rng& rng) {
    if (p.tracks.empty() || chance(rng, 0.2)) return pooled_id(rng, "t", 4);
    return pick(p.tracks, rng).id;
}

// The requests, imports, exports and brackets that only check what they
// name (or nothing): each must leave the project alone or refuse.
std::optional<Cmd> random_request_cmd(const Project& p, Rng& rng) {
    // Drawn ahead of the switch, so the random stream moves on even in cases that name no take.
    // Moving the draw into the cases would change which commands a seed produces.
    const std::string take = pooled_id(rng, "k", 4);
    switch (uniform(rng, 0, 15)) {
        case 0:
            return GenSong{"r4", existing_track_or_pooled(p, rng), uniform(rng, 0, 3840), {}};
        case 1:
            return GenExtend{
                "r5", existing_clip_or_pooled(p, rng), Num::from_u64(uniform(rng, 1, 30)), {}};
        case 2:
            return GenRetake{"r6", take, {}};
        case 3:
            return GenAutocomplete{"r7", existing_clip_or_pooled(p, rng), {}};
        case 4:
            return GenCover{"r8", existing_clip_or_pooled(p, rng), {}};
        case 5:
            return GenSeparate{"r9", existing_clip_or_pooled(p, rng), "demucs"};
        case 6:
            return GenCancel{pooled_id(rng, "r", 9)};
        case 7:
            return GenFinalize{"r10", take, "hq", {}};
        case 8:
            return ImportStems{"/tmp/stems", existing_track_or_pooled(p, rng), std::nullopt,
                               std::nullopt};
        case 9:
            return ExportMaster{"/tmp/master.wav", "wav", std::nullopt};
        case 10:
            return ExportStems{"/tmp/stems-out", "wav", std::nullopt};
        case 11: {
            // The bounds are drawn independently from a small range, so they are often equal or
            // reversed. A draw of 2 and 2, or of 3 and 1, is refused because the start must lie
            // before the end; 1 and 3 is accepted.
            const auto a = uniform(rng, 0, 3), b = uniform(rng, 0, 3);
            return ExportRegion{"/tmp/region.wav", a, b, "wav"};
        }
        case 12:
            return ExportManifest{"/tmp/manifest.json"};
        case 13:
            return PublishTrack{kHashA, "Song", std::nullopt};
        case 14:
            return TxnBegin{pooled_id(rng, "x", 3), std::nullopt};
        default:
            return TxnCommit{pooled_id(rng, "x", 3)};
    }
}
// Constructing this object at start-up registers the generator. Nothing in this file calls
// random_request_cmd directly, so the registration is its link to the random mix.
const CmdGenRegistration reg_requests("requests", &random_request_cmd);

// Covers the commands that move a take through its life. Promotion and discard hold two case
// numbers each, which doubles their share. Take ids come from a small pool, so landings repeat ids
// and later commands meet takes in varied states.
std::optional<Cmd> random_take_cmd(const Project& p, Rng& rng) {
    const std::string take = pooled_id(rng, "k", 4);
    switch (uniform(rng, 0, 11)) {
        case 0: {
            TextMap assets;
            // The three asset sets match the outcomes of a promotion: a mix is chosen, a lone stem
            // is chosen, and two stems without a mix are refused as per-stem.
            switch (uniform(rng, 0, 2)) {
                case 0:
                    assets = {{"mix", kHashA}};
                    break;
                case 1:
                    assets = {{"vocals", kHashB}};
                    break;
                default:
                    assets = {{"vocals", kHashB}, {"drums", kHashC}};
                    break;
            }
            return GenLanded{"r1",        "gen.song", take, assets, nlohmann::json::object(),
                             std::nullopt};
        }
        case 1:
        case 2:
            return TakePromote{take, existing_clip_or_pooled(p, rng)};
        case 3:
        case 4:
            return TakeDiscard{take};
        case 5:
            return TakePurge{take};
        case 6: {
            // Mostly an offline take, so restores land.
            for (const TakeRecord& t : p.takes)
                if (t.status == TakeStatus::Offline && chance(rng, 0.7))
                    return TakeRestore{t.take_id};
            return TakeRestore{take};
        }
        case 7: {
            const auto a = uniform(rng, 0, 3), b = uniform(rng, 0, 3);
            return TransportLoopSet{a, b};
        }
        case 8:
            // Arguments in braces are evaluated from left to right, so the clip, start and end
            // draws happen in a fixed order and a seed gives the same command each time.
            // Parentheses would not promise that order.
            return GenRevise{"r2",
                             existing_clip_or_pooled(p, rng),
                             uniform(rng, 0, 2),
                             uniform(rng, 0, 2),
                             nullptr,
                             {}};
        case 9:
            return GenLayer{"r3", pooled_id(rng, "t", 4), std::nullopt, "add drums", {}};
        case 10:
            return TakeAuditionMix{take, {}};
        default:
            return ImportAudio{"/tmp/x.wav", pooled_id(rng, "t", 4), std::nullopt,
                               std::nullopt, std::nullopt,           std::nullopt};
    }
}
const CmdGenRegistration reg_takes("takes", &random_take_cmd);

// Two clips, c1 and c2, both playing kHashC. They sit on the second track, t2, which is why a
// promotion in these tests reports the clips scope of t2.
Project with_take_clip() {
    Project p = base_project();
    p.tracks[1].clips.push_back(Clip::new_catalog("c1", kHashC, 0, 3840, 0));
    p.tracks[1].clips.push_back(Clip::new_catalog("c2", kHashC, 3840, 3840, 0));
    // The clips were pushed into the track directly and not through a command, so the project is
    // rematerialized by hand before it is handed out.
    p.rematerialize_all();
    return p;
}

// Lands a take and requires success. ASSERT_TRUE needs a function that returns void, and on
// failure it leaves only this helper: the calling test carries on with the take absent.
void land(Project& p, const std::string& take, TextMap assets) {
    ASSERT_TRUE(
        check_apply(p, GenLanded{"r", "gen.song", take, std::move(assets), nullptr, std::nullopt}));
}

TEST(ApplyTakes, StrictRegionChecks) {
    // A null refusal marks a case that must be accepted. The pairs sit on both sides of the limit:
    // 5 to 5 is refused since an empty region does not count, while 0 to 1, one tick long, passes.
    struct Case {
        Cmd cmd;
        const char* refusal;
    } cases[] = {
        {TransportLoopSet{5, 5}, "loop startTicks must be before endTicks"},
        {TransportLoopSet{0, 1}, nullptr},
        {ExportRegion{"/tmp/o.wav", 7, 7, "wav"},
         "export region startTicks must be before endTicks"},
        {ExportRegion{"/tmp/o.wav", 0, 1, "wav"}, nullptr},
        {GenRevise{"r", "c1", 9, 9, nullptr, {}}, "regionStartTicks must be before regionEndTicks"},
        {GenRevise{"r", "c1", 0, 1, nullptr, {}}, nullptr},
    };
    for (const auto& c : cases) {
        Project p = with_take_clip();
        auto r = check_apply(p, c.cmd);
        if (!c.refusal) {
            ASSERT_TRUE(r.has_value()) << c.cmd.name();
            // Even an accepted loop setting reports the empty effect, so it offers no inverse and
            // names no changed scope, just like the export and the revision request.
            EXPECT_EQ(*r, CmdEffect::none());
        } else {
            ASSERT_FALSE(r.has_value()) << c.cmd.name();
            EXPECT_EQ(r.error(), CommandError(K::InvalidParams, c.refusal));
        }
    }
    // The clip check comes before the region check.
    Project p = with_take_clip();
    // Both faults are present here: zz names no clip and 9 to 1 runs backwards. Getting
    // UnknownClip back shows which check ran first.
    EXPECT_EQ(check_apply(p, GenRevise{"r", "zz", 9, 1, nullptr, {}}).error(),
              CommandError(K::UnknownClip, "zz"));
}

TEST(ApplyTakes, RequestsCheckOnlyWhatTheyName) {
    Project p = with_take_clip();
    land(p, "k1", {{"mix", kHashA}});
    // Purging takes k1 offline before the table runs, so the retake and audition cases below are
    // accepted on an offline take.
    ASSERT_TRUE(check_apply(p, TakePurge{"k1"}));
    struct Case {
        Cmd cmd;
        std::optional<CommandError> refusal;
    } cases[] = {
        {GenSong{"r", "t1", 0, {}}, std::nullopt},
        {GenSong{"r", "nope", 0, {}}, CommandError(K::UnknownTrack, "nope")},
        {GenLayer{"r", "t2", std::nullopt, "x", {}}, std::nullopt},
        {GenLayer{"r", "t2", std::string("zz"), "x", {}}, CommandError(K::UnknownClip, "zz")},
        {GenExtend{"r", "zz", Num::from_u64(4), {}}, CommandError(K::UnknownClip, "zz")},
        {GenAutocomplete{"r", "c2", {}}, std::nullopt},
        {GenCover{"r", "zz", {}}, CommandError(K::UnknownClip, "zz")},
        {GenSeparate{
             "r",
             "c1",
             "demucs",
         },
         std::nullopt},
        {GenRetake{"r", "k1", {}}, std::nullopt},  // an offline take may be retaken
        {GenRetake{"r", "k9", {}}, CommandError(K::UnknownTake, "k9")},
        {GenFinalize{"r", "k9", "hq", {}}, CommandError(K::UnknownTake, "k9")},
        {TakeAuditionMix{"k1", {"nonsense"}}, std::nullopt},
        {ImportAudio{"/x.wav", "nope", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         CommandError(K::UnknownTrack, "nope")},
        {ImportStems{"/x", "t3", std::nullopt, std::nullopt}, std::nullopt},
    };
    // All cases share one project. That works because an accepted request has no effect, so no
    // case can change what a later one sees.
    for (const auto& c : cases) {
        auto r = check_apply(p, c.cmd);
        if (c.refusal) {
            ASSERT_FALSE(r.has_value()) << c.cmd.envelope().dump();
            EXPECT_EQ(r.error(), *c.refusal);
        } else {
            // The streamed text is evaluated only when the assertion fails, so r.error() is not
            // read while r holds a value.
            ASSERT_TRUE(r.has_value()) << c.cmd.envelope().dump() << r.error().message();
            EXPECT_EQ(*r, CmdEffect::none());
        }
    }
}

TEST(ApplyTakes, LandedTakeIsRecordedOnce) {
    Project p = with_take_clip();
    auto r = check_apply(
        p, GenLanded{"r1", "gen.song", "k1", {{"mix", kHashA}}, nullptr, Num::from_u64(3)});
    ASSERT_TRUE(r.has_value());
    // Landing offers no undo at all: there is neither an inverse nor an undo sequence, although
    // the takes scope did change.
    EXPECT_FALSE(r->inverse.has_value());
    EXPECT_TRUE(r->undo_sequence.empty());
    EXPECT_EQ(r->changes, std::vector{ChangeScope::takes()});
    ASSERT_EQ(p.takes.size(), 1u);
    EXPECT_EQ(p.takes[0].status, TakeStatus::Candidate);
    EXPECT_EQ(p.takes[0].source_command, "gen.song");
    // A copy taken before the second landing. That landing reuses k1 with another source command
    // and no assets, so any overwrite or merge would show in the comparison after the refusal.
    const TakeRecord first = p.takes[0];
    EXPECT_EQ(
        check_apply(p, GenLanded{"r2", "gen.revise", "k1", {}, nullptr, std::nullopt}).error(),
        CommandError(K::DuplicateId, "k1"));
    EXPECT_EQ(p.takes[0], first);
}

TEST(ApplyTakes, PromotionChoosesTheAsset) {
    // A mix wins whenever there is one, even beside a stem. Without a mix, a single stem is taken,
    // here kHashB. Two stems leave no single choice and an empty map leaves nothing, and both are
    // refused with the same per-stem message.
    struct Case {
        TextMap assets;
        std::optional<std::string> chosen;  // none: refused as per-stem
    } cases[] = {
        {{{"vocals", kHashB}}, kHashB},
        {{{"vocals", kHashB}, {"drums", kHashC}}, std::nullopt},
        {{{"mix", kHashA}, {"vocals", kHashB}}, kHashA},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        Project p = with_take_clip();
        land(p, "k1", c.assets);
        auto r = check_apply(p, TakePromote{"k1", "c1"});
        if (c.chosen) {
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(p.clip("c1")->source_id, *c.chosen);
            EXPECT_EQ(r->inverse->envelope().dump(),
                      R"({"name":"take.discard","params":{"takeId":"k1"}})");
            // The order of the scopes matters to this comparison: takes first, then the clips of
            // the track that holds the target clip.
            EXPECT_EQ(r->changes, (std::vector{ChangeScope::takes(), ChangeScope::clips("t2")}));
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error(),
                      CommandError(K::TakeState, "take k1 is per-stem; promote stems via a txn"));
        }
    }
}

TEST(ApplyTakes, PromoteDiscardRoundTrip) {
    Project p = with_take_clip();
    land(p, "k1", {{"mix", kHashA}});
    // Neither k9 nor zz exists, so the UnknownClip error shows that the clip is looked up before
    // the take.
    EXPECT_EQ(check_apply(p, TakePromote{"k9", "zz"}).error(), CommandError(K::UnknownClip, "zz"));
    EXPECT_EQ(check_apply(p, TakeDiscard{"k1"}).error().payload(),
              "take k1 is not promoted; v1 journals discard only as un-promote (candidate cleanup "
              "is a host/io "
              "concern, see proposal P5)");
    ASSERT_TRUE(check_apply(p, TakePromote{"k1", "c1"}));
    // Promotion stores the source it replaces, here kHashC, in the take record. Discard later
    // reads it to put the clip back.
    EXPECT_EQ(p.takes[0].prior_asset, std::optional<std::string>(kHashC));
    // A promoted take has its own message, checked ahead of the general one about candidates that
    // a purge of the same take gets below.
    EXPECT_EQ(check_apply(p, TakePromote{"k1", "c2"}).error(),
              CommandError(K::TakeState, "take k1 is already promoted"));
    EXPECT_EQ(check_apply(p, TakePurge{"k1"}).error(),
              CommandError(K::TakeState, "take k1 is not an un-promoted candidate"));
    auto discard = check_apply(p, TakeDiscard{"k1"});
    ASSERT_TRUE(discard.has_value());
    // The inverse names c1 although the discard command gave only the take id, so the target must
    // be read from the record before the discard clears it.
    EXPECT_EQ(discard->inverse->envelope().dump(),
              R"({"name":"take.promote","params":{"takeId":"k1","targetClipId":"c1"}})");
    EXPECT_EQ(p.clip("c1")->source_id, kHashC);
    EXPECT_EQ(p.takes[0].status, TakeStatus::Candidate);
    EXPECT_FALSE(p.takes[0].promoted_into.has_value());
    EXPECT_FALSE(p.takes[0].prior_asset.has_value());
}

// Only a candidate is promoted: a purged or discarded take has no audio to play.
TEST(ApplyTakes, PromoteRefusesTakesThatAreNotCandidates) {
    for (const TakeStatus status : {TakeStatus::Offline, TakeStatus::Discarded}) {
        Project p = with_take_clip();
        land(p, "k1", {{"mix", kHashA}});
        // The status is written straight into the record. take.discard returns a take to
        // Candidate, so it cannot be used to stage Discarded.
        p.takes[0].status = status;
        const Project before = p;
        EXPECT_EQ(check_apply(p, TakePromote{"k1", "c1"}).error(),
                  CommandError(K::TakeState, "take k1 is not an un-promoted candidate"));
        EXPECT_EQ(p, before);
    }
    Project p = with_take_clip();
    land(p, "k1", {{"mix", kHashA}});
    ASSERT_TRUE(check_apply(p, TakePurge{"k1"}));
    EXPECT_EQ(check_apply(p, TakePromote{"k1", "c1"}).error(),
              CommandError(K::TakeState, "take k1 is not an un-promoted candidate"));
}

TEST(ApplyTakes, SecondPromotionIntoAClipIsRefused) {
    Project p = with_take_clip();
    land(p, "k1", {{"mix", kHashA}});
    land(p, "k2", {{"mix", kHashB}});
    ASSERT_TRUE(check_apply(p, TakePromote{"k1", "c1"}));
    // One clip plays at most one promoted take. If k2 were let in, its prior asset would be the
    // hash of k1, and discarding k1 first would put kHashC back while k2 still counted as
    // promoted.
    auto r = check_apply(p, TakePromote{"k2", "c1"});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(),
              CommandError(K::TakeState,
                           "clip c1 already plays promoted take k1; discard that take first"));
    // Another clip is fine.
    ASSERT_TRUE(check_apply(p, TakePromote{"k2", "c2"}));
}

TEST(ApplyTakes, DiscardNeedsItsRecords) {
    Project p = with_take_clip();
    land(p, "k1", {{"mix", kHashA}});
    // The record is completed one field at a time, and each step passes the check that refused the
    // one before: first no target clip, then a target that does not exist, then a real clip
    // without a prior asset.
    p.takes[0].status = TakeStatus::Promoted;
    EXPECT_EQ(check_apply(p, TakeDiscard{"k1"}).error(),
              CommandError(K::TakeState, "take k1 has no promoted clip"));
    p.takes[0].promoted_into = "gone";
    EXPECT_EQ(check_apply(p, TakeDiscard{"k1"}).error(), CommandError(K::UnknownClip, "gone"));
    p.takes[0].promoted_into = "c1";
    EXPECT_EQ(check_apply(p, TakeDiscard{"k1"}).error(),
              CommandError(K::TakeState, "take k1 has no prior asset"));
}

TEST(ApplyTakes, PurgeRestoreAndOfflinePromotion) {
    Project p = with_take_clip();
    land(p, "k1", {{"mix", kHashA}});
    EXPECT_EQ(check_apply(p, TakeRestore{"k1"}).error(),
              CommandError(K::TakeState, "take k1 is not offline"));
    auto purge = check_apply(p, TakePurge{"k1"});
    ASSERT_TRUE(purge.has_value());
    EXPECT_EQ(purge->inverse->name(), "take.restore");
    EXPECT_EQ(p.takes[0].status, TakeStatus::Offline);
    // An offline take has no audio to promote; restored, it is a candidate
    // again, and the undo of its promotion leaves a candidate.
    EXPECT_EQ(check_apply(p, TakePromote{"k1", "c1"}).error(),
              CommandError(K::TakeState, "take k1 is not an un-promoted candidate"));
    // Applies the inverse that the purge returned, not a hand-written restore, so the test follows
    // the path that undo takes. The promotion below is refused unless this makes k1 a candidate
    // again.
    ASSERT_TRUE(p.apply_cmd(*purge->inverse));
    auto promote = check_apply(p, TakePromote{"k1", "c1"});
    ASSERT_TRUE(promote.has_value());
    ASSERT_TRUE(p.apply_cmd(*promote->inverse));
    EXPECT_EQ(p.takes[0].status, TakeStatus::Candidate);
}

}  // namespace
}  // namespace velkor::timeline_core::testing

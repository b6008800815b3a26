// Putting audio and note clips on tracks.

#include <limits>

#include <gtest/gtest.h>

#include "apply/clips.hpp"
#include "apply_check.hpp"
#include "apply_clips_fixture.hpp"

namespace velkor::timeline_core::testing {
namespace {

using K = CommandErrorKind;

// Ids and times come from small pools, so that a run of placements often meets refusals as well as
// successes. Starts lie on a 480-tick grid from 0 to 76800 and lengths run from 480 to 3840, which
// makes clips that touch, overlap or reuse an id common. About one draw in twelve names track t9
// to reach the unknown-track refusal.
std::optional<Cmd> random_place_cmd(const Project& p, Rng& rng) {
    const std::string track = chance(rng, 0.08) ? "t9" : pick(p.tracks, rng).id;
    const std::string id = pooled_id(rng, "c", 30);
    const std::uint64_t start = uniform(rng, 0, 160) * 480;
    // A length of 0 is kept in the mix on purpose, because placement must refuse it.
    const std::uint64_t length = chance(rng, 0.06) ? 0 : uniform(rng, 1, 8) * 480;
    Cmd cmd = ClipPlaceMidi{id, track, start, length};
    if (chance(rng, 0.4)) {
        std::optional<std::uint64_t> offset;
        // Half of the audio placements leave the offset absent, so both the default and an
        // explicit offset (0 to 960 in steps of 240) are exercised.
        if (chance(rng, 0.5)) offset = uniform(rng, 0, 4) * 240;
        cmd = ClipPlace{id, track, chance(rng, 0.5) ? "s1" : "h2", start, length, offset};
    }
    return cmd;
}
// A namespace-scope object, so the generator is registered during static initialization and no
// test has to call for it.
const CmdGenRegistration reg_clips("clips", &random_place_cmd);

TEST(ApplyClips, PlacementRefusalsInOrder) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* what;
        Cmd cmd;
        CommandError error;
    };
    // Several cases break more than one rule, and the expected error shows which check comes
    // first. The first has a used id, an unknown track and length 0, yet reports the id; the third
    // has length 0 inside m1 and reports the length. At 25 frames per tick (96000 / 3840), 3841
    // ticks read 96025 frames, one tick too many, and 3840 ticks from offset 1 end at the same
    // frame. The overflow case would end at kMax + 384.
    const std::vector<Case> cases{
        {"id used on another track, before the track look-up",
         ClipPlace{"m2", "t9", "s1", 0, 0, std::nullopt},
         {K::DuplicateId, "m2"}},
        {"unknown track", ClipPlaceMidi{"c1", "t9", 0, 960}, {K::UnknownTrack, "t9"}},
        {"length 0 even where the span overlaps",
         ClipPlace{"c1", "t1", "s1", 0, 0, std::nullopt},
         {K::InvalidParams, "lengthTicks must be > 0"}},
        {"note clip of length 0",
         ClipPlaceMidi{"c1", "t1", 9000, 0},
         {K::InvalidParams, "lengthTicks must be > 0"}},
        {"overlap by one tick",
         ClipPlaceMidi{"c1", "t1", 7679, 960},
         {K::Overlap, "[7679, 8639) overlaps clip m1 [0, 7680)"}},
        {"extent overflows",
         ClipPlaceMidi{"c1", "t2", kMax - 616, 1000},
         {K::OutOfRange, "clip extent overflows ticks"}},
        {"one tick past the source end",
         ClipPlace{"c1", "t2", "s1", 7680, 3841, std::nullopt},
         {K::OutOfRange, "clip reads past source end (96025 > 96000 frames of s1)"}},
        {"the offset counts toward the source end",
         ClipPlace{"c1", "t2", "s1", 7680, 3840, 1},
         {K::OutOfRange, "clip reads past source end (96025 > 96000 frames of s1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilt for each case, so that no case depends on what an earlier one left behind.
        Project p = clips_project();
        auto r = check_apply(p, c.cmd);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.error) << r.error().message();
    }
}

// clip.remove, the undo of a placement, refuses a clip that a take names as
// promoted into it; a stored take can name a clip id that is not placed.
TEST(ApplyClips, PlacementUnderAStaleTakePromotionIsRefused) {
    Project p = clips_project();
    TakeRecord take;
    take.take_id = "k1";
    take.status = TakeStatus::Promoted;
    take.promoted_into = "c1";
    // Written straight into the project, which holds no clip c1; the take's reference is therefore
    // stale from the start.
    p.takes.push_back(take);
    // The id c1 is free and [0, 960) ends where m2 begins, so neither the duplicate nor the
    // overlap check applies and the take alone causes the refusal.
    auto r = check_apply(p, ClipPlaceMidi{"c1", "t2", 0, 960});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(),
              CommandError(K::TakeState,
                           "clip.placeMidi: take k1 is recorded as promoted into clip c1, so "
                           "clip.remove would refuse the new clip and the placement could "
                           "not be undone; place it under another id"));
    r = check_apply(p, ClipPlace{"c1", "t2", "s1", 0, 960, std::nullopt});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), K::TakeState);
    // The same span under another id is accepted: the refusal depends on the id, not the position,
    // and the two refused placements left the span free.
    EXPECT_TRUE(check_apply(p, ClipPlaceMidi{"c2", "t2", 0, 960}).has_value());
}

TEST(ApplyClips, PlaceAudioClip) {
    Project p = clips_project();
    // Starts exactly where m1 ends on t1: no overlap.
    auto r = check_apply(p, ClipPlace{"c1", "t1", "s1", 7680, 3840, std::nullopt});
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(r->inverse, Cmd(ClipRemove{"c1"}));
    // One command undoes a placement, so the sequence holds just the inverse.
    EXPECT_EQ(r->undo_sequence, std::vector<Cmd>{ClipRemove{"c1"}});
    EXPECT_EQ(r->changes, std::vector{ChangeScope::clips("t1")});
    EXPECT_TRUE(r->mutated);

    const Clip* c = p.clip("c1");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, ClipKind::Audio);
    EXPECT_EQ(c->source_id, "s1");
    EXPECT_EQ(c->name, "c1");
    EXPECT_EQ(c->source_offset_ticks, 0u);  // absent offset reads from the start
    EXPECT_EQ(c->start_frame, 192000u);     // 7680 ticks = 8 beats = 4 s at 48 kHz
    // 3840 ticks at 25 frames each: the clip reads the whole source, the longest span that is
    // still accepted.
    EXPECT_EQ(c->len_frames, 96000u);
    EXPECT_EQ(p.tracks[0].clips.back().id, "c1");
}

TEST(ApplyClips, PlaceKeepsTheTrackSortedAndTakesAnUnregisteredAsset) {
    Project p = clips_project();
    // h9 is not among the project's sources, so there is no frame count to hold the clip against.
    // The clip fills [0, 960), right up to m2.
    ASSERT_TRUE(check_apply(p, ClipPlace{"c1", "t2", "h9", 0, 960, 480}).has_value());
    // Starts at 4800, the tick where m2 ends; spans are half-open, so touching on either side is
    // no overlap.
    ASSERT_TRUE(check_apply(p, ClipPlaceMidi{"c2", "t2", 4800, 960}).has_value());
    const auto& clips = p.track("t2")->clips;
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips[0].id, "c1");
    EXPECT_EQ(clips[0].source_offset_ticks, 480u);
    // 480 ticks at 25 frames each; the offset is stored in ticks and also converted to frames.
    EXPECT_EQ(clips[0].offset_frames, 12000u);
    EXPECT_EQ(clips[1].id, "m2");
    EXPECT_EQ(clips[2].id, "c2");
    EXPECT_EQ(clips[2].kind, ClipKind::Midi);
    EXPECT_TRUE(clips[2].notes.empty());
    EXPECT_TRUE(clips[2].source_id.empty());
}

TEST(ApplyClips, ZeroLengthClipBlocksOnlyWhatStraddlesIt) {
    Project p = base_project();
    // Put in through the fixture because the placement commands refuse length 0.
    put_clip(p, "t1", Clip::new_midi("z", 150, 0));
    // Tick 150 lies strictly inside [100, 200), so the empty clip still counts as an obstacle. The
    // two placements below only touch it, one starting and one ending at 150, and both succeed.
    EXPECT_EQ(check_apply(p, ClipPlaceMidi{"c1", "t1", 100, 100}).error(),
              CommandError(K::Overlap, "[100, 200) overlaps clip z [150, 150)"));
    EXPECT_TRUE(check_apply(p, ClipPlaceMidi{"c1", "t1", 150, 150}).has_value());
    EXPECT_TRUE(check_apply(p, ClipPlaceMidi{"c2", "t1", 0, 150}).has_value());
}

}  // namespace
}  // namespace velkor::timeline_core::testing

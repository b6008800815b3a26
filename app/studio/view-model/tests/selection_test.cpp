// Rubber band and split targets.
#include <gtest/gtest.h>

#include "velkor/studio/view_model/selection_ops.hpp"

namespace velkor::studio {
namespace {

using engine_client::StudioTrackSnapshot;

// Only the last byte is set from the number, so different numbers give different ids.
Uuid id(uint8_t n) {
    Uuid u;
    u.bytes[15] = n;
    return u;
}

// Each tuple is clip, start and length, not end: {3, 1000, 4000} covers 1000 to 5000. Track ids
// start at 100 to stay clear of the clip ids.
StudioTrackSnapshot track(uint8_t tid, std::vector<std::tuple<uint8_t, int64_t, int64_t>> clips) {
    StudioTrackSnapshot t;
    t.id = id(100 + tid);
    for (auto [c, start, length] : clips) {
        StudioClipSnapshot s;
        s.id = id(c);
        s.startTicks = start;
        s.lengthTicks = length;
        t.clips.push_back(s);
    }
    return t;
}

TEST(SplitTargets, OnlyClipsThatStrictlyContainTheTick) {
    const std::vector<StudioTrackSnapshot> tracks = {
        track(1, {{1, 0, 3840}, {2, 3840, 3840}}),
        track(2, {{3, 1000, 4000}}),
        track(3, {{4, 2000, 100}, {5, 3000, 2000}}),
    };
    StudioSelection only2;
    only2.clipIDs = {id(2)};
    StudioSelection stranger;
    // No track has this clip. The selection is still not empty, so the answer must be no clips,
    // not a fall back to every clip under the tick.
    stranger.clipIDs = {id(77)};
    StudioSelection selected3and5;
    selected3and5.clipIDs = {id(5), id(3), id(77)};
    // At 3840 clip 1 ends and clip 2 starts, so neither would be cut in two, while clips 3 and 5
    // run on to 5000. An empty selection means any clip; otherwise it narrows the result, which
    // keeps the order of the tracks.
    const struct {
        const char* what;
        int64_t tick;
        StudioSelection sel;
        std::vector<Uuid> want;
    } rows[] = {
        {"on a start", 3840, {}, {id(3), id(5)}},
        {"on an end", 5000, {}, {id(2)}},
        {"three tracks, nothing selected", 3500, {}, {id(1), id(3), id(5)}},
        {"selection not under the tick", 1500, only2, {}},
        {"selected id not in the snapshot", 3500, stranger, {}},
        {"selection limits, walk order kept", 3500, selected3and5, {id(3), id(5)}},
        {"before every clip", -1, {}, {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(StudioSelectionOps::splitTargets(r.tick, r.sel, tracks), r.want) << r.what;
}

TEST(RubberBand, ReplacesOrAddsClipsAndAlwaysDropsTheRegion) {
    StudioSelection previous;
    previous.clipIDs = {id(1)};
    previous.region = StudioRegionSelection{0, 3840, {id(101)}};
    // Rectangles are x, y, width and height. Clip 3 sits below clip 2, from y 50 to 90.
    const std::vector<std::pair<Uuid, StudioRect>> frames = {
        {id(1), {0, 0, 100, 40}}, {id(2), {200, 0, 100, 40}}, {id(3), {200, 50, 100, 40}}};

    const auto none = StudioSelectionOps::rubberBand(previous, {500, 500, 10, 10}, frames, false);
    EXPECT_EQ(none, StudioSelection::empty);

    // This band covers x 250 to 260 and y 10 to 20, inside clip 2 only. Clip 1 stays because the
    // band adds.
    const auto added = StudioSelectionOps::rubberBand(previous, {250, 10, 10, 10}, frames, true);
    EXPECT_EQ(added.clipIDs, (std::set<Uuid>{id(1), id(2)}));
    EXPECT_FALSE(added.region);

    // Covers x 150 to 250 and y 20 to 60, so it overlaps clips 2 and 3 in part, which is enough to
    // select them. Clip 1 ends at x 100 and is dropped.
    const auto replaced =
        StudioSelectionOps::rubberBand(previous, {150, 20, 100, 40}, frames, false);
    EXPECT_EQ(replaced.clipIDs, (std::set<Uuid>{id(2), id(3)}));
    EXPECT_FALSE(replaced.region);
}

}  // namespace
}  // namespace velkor::studio

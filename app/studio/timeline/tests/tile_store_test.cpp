#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <cstring>
#include <memory>

#include "fake_engine.hpp"
#include "velkor/studio/timeline/timeline_frame.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/studio/view_model/waveform_tile_store.hpp"

using namespace velkor::studio;
using velkor::engine_client::StudioTileKey;
using velkor::engine_client::StudioWaveformTile;
using velkor::studio::timeline_testing::TileEngine;

namespace {
StudioWaveformTile tile_for(StudioTileKey k, std::vector<float> peaks = {0.25f, 1.f}) {
    return {k, std::move(peaks), 120};
}
void settle_tiles() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
std::vector<QPointF> path_points(const QPainterPath& p) {
    std::vector<QPointF> pts;
    for (int i = 0; i < p.elementCount(); ++i)
        pts.emplace_back(p.elementAt(i).x, p.elementAt(i).y);
    return pts;
}
}  // namespace

TEST(TileStore, TheTileAfterCapacityEvictsTheOldestUsed) {
    TileEngine engine;
    engine.autoAnswer = [](const StudioTileKey& k) { return tile_for(k); };
    StudioWaveformTileStore store;
    for (int i = 0; i < 768; ++i)
        store.request({1, 0, i}, engine);
    settle_tiles();
    ASSERT_EQ(store.cachedCount(), 768u);
    EXPECT_EQ(store.tileEpoch(), 768u);
    // Tile 0 is the oldest stored, but a look-up just before keeps it.
    ASSERT_NE(store.cachedPath({1, 0, 0}), nullptr);
    store.request({1, 0, 768}, engine);
    settle_tiles();
    EXPECT_EQ(store.cachedCount(), 768u);
    EXPECT_TRUE(store.holds({1, 0, 0}));
    EXPECT_FALSE(store.holds({1, 0, 1}));
    EXPECT_TRUE(store.holds({1, 0, 768}));
}

// A view of more tiles than the store held to begin with keeps them all
// once they land; a smaller view after it takes nothing away.
TEST(TileStore, AViewOfMoreTilesThanItsCapacityKeepsThemAll) {
    TileEngine engine;
    engine.autoAnswer = [](const StudioTileKey& k) { return tile_for(k); };
    StudioWaveformTileStore store;
    store.holdView(1300);
    EXPECT_GE(store.capacity(), 1300);
    for (int i = 0; i < 1300; ++i)
        store.request({1, 0, i}, engine);
    settle_tiles();
    EXPECT_EQ(store.cachedCount(), 1300u);
    const int held = store.capacity();
    store.holdView(10);
    EXPECT_EQ(store.capacity(), held);
    for (int i = 0; i < 1300; ++i)
        EXPECT_TRUE(store.holds({1, 0, i})) << i;
}

// However wide the view, the tiles kept stay within the bytes bound: past it
// the oldest used go first, the one just stored stays.
TEST(TileStore, TheKeptTilesStayWithinTheirBytes) {
    TileEngine engine;
    engine.autoAnswer = [](const StudioTileKey& k) {
        return tile_for(k, std::vector<float>(256, 0.5f));
    };
    const size_t bound = 10 * StudioWaveformTileStore::tileBytes(256);
    StudioWaveformTileStore store(768, bound);
    store.holdView(100000);
    for (int i = 0; i < 25; ++i) {
        store.request({2, 0, i}, engine);
        settle_tiles();
        ASSERT_LE(store.storedBytes(), bound);
    }
    EXPECT_EQ(store.cachedCount(), 10u);
    EXPECT_EQ(store.storedBytes(), bound);
    for (int i = 15; i < 25; ++i)
        EXPECT_TRUE(store.holds({2, 0, i})) << i;
    // A tile bigger than the whole bound is kept alone.
    engine.autoAnswer = [](const StudioTileKey& k) {
        return tile_for(k, std::vector<float>(4096, 0.5f));
    };
    store.request({3, 0, 0}, engine);
    settle_tiles();
    EXPECT_EQ(store.cachedCount(), 1u);
    EXPECT_TRUE(store.holds({3, 0, 0}));
    EXPECT_EQ(store.storedBytes(), StudioWaveformTileStore::tileBytes(4096));
}

// The 64-track project of 50 clips a track zoomed out over a 1920 × 1080
// view shows some 1,300 clips, each its own tile: once the tiles have
// landed, every clip in view draws its waveform, none an empty outline.
TEST(TileStore, AWideZoomedOutViewShowsEveryClipsWaveform) {
    auto engine = std::make_shared<TileEngine>();
    engine->autoAnswer = [](const StudioTileKey& k) {
        return tile_for(k, std::vector<float>(256, 0.5f));
    };
    StudioViewModel vm(engine);
    velkor::engine_client::StudioProjectSnapshot s;
    s.revision = 1;
    s.lengthBars = 400;
    for (int t = 0; t < 64; ++t) {
        velkor::engine_client::StudioTrackSnapshot track;
        track.id = velkor::engine_client::Uuid{};
        track.id.bytes[0] = static_cast<uint8_t>(t);
        track.id.bytes[15] = 9;
        track.height = 40;
        for (int c = 0; c < 50; ++c) {
            velkor::engine_client::StudioClipSnapshot clip;
            clip.id = track.id;
            clip.id.bytes[1] = static_cast<uint8_t>(c + 1);
            clip.name = "Clip";
            clip.startTicks = c * 7680;
            clip.lengthTicks = 7000;
            clip.waveformSeed = static_cast<uint64_t>(t * 100 + c + 1);
            track.clips.push_back(clip);
        }
        s.tracks.push_back(track);
    }
    vm.setSnapshot(s);
    vm.setPxPerTick(0.005);
    const velkor::studio::TimelineFrameInputs in{1, 0, true, nullptr};
    for (int i = 0; i < 3; ++i) {
        (void)buildTimelineFrame(vm, {1920, 1080}, in);
        settle_tiles();
    }
    const TimelineFrame f = buildTimelineFrame(vm, {1920, 1080}, in);
    int clips = 0;
    for (const auto& row : f.rows)
        for (const auto& clip : row.clips) {
            ++clips;
            EXPECT_EQ(clip.waveform.missing, 0) << clip.clip.waveformSeed;
            EXPECT_FALSE(clip.waveform.tiles.empty()) << clip.clip.waveformSeed;
        }
    EXPECT_GT(clips, 1000);
    EXPECT_LE(vm.tiles().storedBytes(), StudioWaveformTileStore::kMaxBytes);
}

namespace {
// Whether two outlines are one set of points (a copy shares its original's).
bool shares_points(const QPainterPath& a, const QPainterPath& b) {
    static_assert(sizeof(QPainterPath) == sizeof(void*));
    const void *da = nullptr, *db = nullptr;
    std::memcpy(&da, &a, sizeof da);
    std::memcpy(&db, &b, sizeof db);
    return da == db;
}
}  // namespace

// A clip's outline cut to its bins is taken again from build to build while
// other tiles land (a zoom out brings clips into view, and their tiles land,
// every few frames); its own tile stored again with other peaks is cut anew,
// and drawn as a frame built afresh draws it.
TEST(TileStore, ACutOutlineStaysWhileOtherTilesLandAndGoesWithItsOwnTile) {
    auto engine = std::make_shared<TileEngine>();
    float level = 0.5f;
    engine->autoAnswer = [&](const StudioTileKey& k) {
        std::vector<float> peaks(256);
        for (int i = 0; i < 256; ++i)
            peaks[i] = level * static_cast<float>((i * 37 + k.tileIndex) % 100) / 100;
        return tile_for(k, std::move(peaks));
    };
    StudioViewModel vm(engine);
    velkor::engine_client::StudioProjectSnapshot s;
    s.revision = 1;
    s.lengthBars = 40;
    velkor::engine_client::StudioTrackSnapshot track;
    track.id.bytes[15] = 3;
    track.height = 60;
    velkor::engine_client::StudioClipSnapshot clip;
    clip.id.bytes[15] = 4;
    clip.name = "Clip";
    clip.startTicks = 960;
    clip.lengthTicks = 7000;  // a quarter of its tile: its outline is a cut
    clip.waveformSeed = 5;
    track.clips.push_back(clip);
    s.tracks.push_back(track);
    vm.setSnapshot(s);
    vm.setPxPerTick(0.02);
    const QSizeF size(400, 200);
    TimelineBuildCache cache;
    const TimelineFrameInputs cached{1, 0, true, nullptr, &cache};
    const TimelineFrameInputs fresh{1, 0, true, nullptr};
    (void)buildTimelineFrame(vm, size, fresh);
    settle_tiles();
    auto cut = [](const TimelineFrame& f) -> QPainterPath {
        if (f.rows.empty() || f.rows[0].clips.empty() || f.rows[0].clips[0].waveform.tiles.empty())
            return {};
        return f.rows[0].clips[0].waveform.tiles[0].path;
    };
    auto drawn = [&](const TimelineFrame& f) {
        QImage img(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        QPainter p(&img);
        drawTimeline(p, f);
        return img;
    };
    const StudioTileKey own{5, 0, 0};
    ASSERT_TRUE(vm.tiles().holds(own));
    const QPainterPath first = cut(buildTimelineFrame(vm, size, cached));
    ASSERT_GT(first.elementCount(), 0);
    ASSERT_LT(first.elementCount(), vm.tiles().cachedPath(own)->path.elementCount());

    const uint64_t epoch = vm.tiles().tileEpoch();
    vm.tiles().request({77, 0, 0}, *engine);
    settle_tiles();
    ASSERT_GT(vm.tiles().tileEpoch(), epoch);
    const TimelineFrame after = buildTimelineFrame(vm, size, cached);
    EXPECT_TRUE(shares_points(cut(after), first));
    EXPECT_TRUE(drawn(after) == drawn(buildTimelineFrame(vm, size, fresh)));

    // Its tile pushed out by newer ones and fetched again, louder, between
    // two builds.
    for (int i = 0; i < vm.tiles().capacity(); ++i)
        vm.tiles().request({1000 + static_cast<uint64_t>(i), 0, 0}, *engine);
    settle_tiles();
    ASSERT_FALSE(vm.tiles().holds(own));
    level = 1;
    vm.tiles().request(own, *engine);
    settle_tiles();
    ASSERT_TRUE(vm.tiles().holds(own));
    const TimelineFrame louder = buildTimelineFrame(vm, size, cached);
    const TimelineFrame louderFresh = buildTimelineFrame(vm, size, fresh);
    EXPECT_FALSE(shares_points(cut(louder), first));
    EXPECT_EQ(path_points(cut(louder)), path_points(cut(louderFresh)));
    EXPECT_NE(path_points(cut(louder)), path_points(first));
    EXPECT_TRUE(drawn(louder) == drawn(louderFresh));
}

TEST(TileStore, ARequestForACachedKeyStartsNothing) {
    TileEngine engine;
    engine.autoAnswer = [](const StudioTileKey& k) { return tile_for(k); };
    StudioWaveformTileStore store;
    store.request({1, 0, 0}, engine);
    settle_tiles();
    store.request({1, 0, 0}, engine);
    EXPECT_EQ(engine.asked.size(), 1u);
    EXPECT_EQ(store.tileEpoch(), 1u);
}

TEST(TileStore, TwoRequestsBeforeTheAnswerMakeOneEngineCall) {
    TileEngine engine;
    StudioWaveformTileStore store;
    QSignalSpy epochs(&store, &StudioWaveformTileStore::tileEpochChanged);
    store.request({7, 2, 3}, engine);
    store.request({7, 2, 3}, engine);
    EXPECT_EQ(engine.asked.size(), 1u);
    EXPECT_TRUE(store.isInFlight({7, 2, 3}));
    engine.answer(0, tile_for({7, 2, 3}));
    settle_tiles();
    EXPECT_FALSE(store.isInFlight({7, 2, 3}));
    ASSERT_NE(store.cachedPath({7, 2, 3}), nullptr);
    EXPECT_EQ(store.cachedPath({7, 2, 3})->binCount, 2);
    EXPECT_EQ(store.cachedPath({7, 2, 3})->ticksPerBin, 120);
    EXPECT_EQ(epochs.count(), 1);
}

TEST(TileStore, AFetchThatYieldsNothingLeavesNoTrace) {
    TileEngine engine;
    StudioWaveformTileStore store;
    store.request({7, 0, 0}, engine);
    engine.answer(0, std::nullopt);
    settle_tiles();
    EXPECT_FALSE(store.holds({7, 0, 0}));
    EXPECT_FALSE(store.isInFlight({7, 0, 0}));
    EXPECT_EQ(store.tileEpoch(), 0u);
    store.request({7, 0, 0}, engine);  // the next frame asks again
    EXPECT_EQ(engine.asked.size(), 2u);
}

TEST(TileStore, AnAnswerAfterTheStoreIsGoneIsDropped) {
    TileEngine engine;
    auto store = std::make_unique<StudioWaveformTileStore>();
    store->request({7, 0, 0}, engine);
    store.reset();
    engine.answer(0, tile_for({7, 0, 0}));
    settle_tiles();
    SUCCEED();  // no use of the freed store (the sanitizer would say)
}

TEST(TileStore, BuildPath) {
    const std::vector<float> one{0.5f};
    const std::vector<QPointF> degenerate = {{0, -0.5}, {0, 0.5}, {0, -0.5}};
    EXPECT_EQ(path_points(StudioWaveformTileStore::buildPathFromHeights(one)), degenerate);
    EXPECT_TRUE(StudioWaveformTileStore::buildPathFromHeights({}).isEmpty());
    const std::vector<float> peaks{-0.2f, 0.25f, 4.f, std::nanf("")};
    // A line to the point the path is at adds nothing: (3, −0) then (3, +0).
    const std::vector<QPointF> heights = {{0, 0}, {1, -0.5}, {2, -1}, {3, 0},
                                          {2, 1}, {1, 0.5},  {0, 0}};
    EXPECT_EQ(path_points(StudioWaveformTileStore::buildPath(peaks)), heights);
}

TEST(TileStore, BuildPathOverSomeBins) {
    const std::vector<float> h{0.1f, 0.2f, 0.3f, 0.4f};
    const std::vector<QPointF> middle = {{1, -0.2f}, {2, -0.3f}, {2, 0.3f}, {1, 0.2f}, {1, -0.2f}};
    EXPECT_EQ(path_points(StudioWaveformTileStore::buildPathFromHeights(h, 1, 2)), middle);
    // Ends past the bins there are clamp to them: the whole outline.
    EXPECT_EQ(path_points(StudioWaveformTileStore::buildPathFromHeights(h, -5, 99)),
              path_points(StudioWaveformTileStore::buildPathFromHeights(h)));
    EXPECT_TRUE(StudioWaveformTileStore::buildPathFromHeights(h, 3, 1).isEmpty());
    EXPECT_TRUE(StudioWaveformTileStore::buildPathFromHeights(h, 4, 9).isEmpty());
}

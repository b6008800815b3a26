// The preview engine behind the worker the studio talks to: polls, an edit
// and its undo, a refusal, tiles.
#include "preview_world.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"

namespace velkor::engine_client {
namespace {

TEST(PreviewThroughTheWorker, IdlePollsPublishNothingEditsRoundTrip) {
    auto clock = std::make_shared<double>(50.0);
    auto minted = std::make_shared<uint64_t>(0);
    StudioMockEngine::Seams seams;
    seams.clock = [clock] { return *clock; };
    seams.uuids = [minted] { return preview_testing::counting_uuid(++*minted); };
    AsyncStudioEngine engine(std::make_unique<StudioMockEngine>(
        StudioMockEngine::SyntheticProject{8, 100}, std::move(seams)));

    auto first = engine.snapshot(std::nullopt).result();
    ASSERT_TRUE(first);
    const uint64_t rev = first->revision;
    for (int i = 0; i < 300; ++i)
        ASSERT_FALSE(engine.snapshot(rev).result()) << "poll " << i;

    const Uuid vocals = first->tracks[0].id;
    ASSERT_TRUE(engine.send(cmd::MixGain{vocals, -9}).result().ok);
    auto edited = engine.snapshot(rev).result();
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->revision, rev + 1);
    EXPECT_EQ(edited->tracks[0].volumeDB, -9.0);
    ASSERT_TRUE(engine.undo().result());
    auto undone = engine.snapshot(edited->revision).result();
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->tracks[0].volumeDB, -2.0);
    EXPECT_TRUE(engine.redo().result());
    EXPECT_FALSE(engine.redo().result());

    EXPECT_EQ(engine.send(cmd::ClipSplit{first->tracks[0].clips[0].id, 0}).result(),
              (StudioCommandResult{false, "clip.split: rejected"}));
    const StudioTileKey key{first->tracks[0].clips[0].waveformSeed, 0, 0};
    auto tile = engine.waveformTile(key).result();
    ASSERT_TRUE(tile);
    EXPECT_EQ(*tile, StudioMockEngine::generateTile(key));
    EXPECT_EQ(engine.routingTrackID(first->tracks[2].id).result(), "t3");
    EXPECT_EQ(engine.exportAudio({}).result().message, "Export runs on the on-device engine.");

    // Playing, every poll answers and the playhead follows the host clock.
    ASSERT_TRUE(engine.send(cmd::TransportPlay{}).result().ok);
    *clock += 1.0;  // the worker is idle between calls
    auto playing = engine.snapshot(999).result();
    ASSERT_TRUE(playing);
    EXPECT_EQ(playing->transport.positionTicks, 1472);  // one second at 92 BPM
}

}  // namespace
}  // namespace velkor::engine_client

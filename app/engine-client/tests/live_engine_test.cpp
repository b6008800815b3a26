// Live audio through a JACK server (tests/run_live.sh starts one); skipped
// when none was started for this run.
#include <chrono>
#include <cstdlib>

#include "engine_fixture.hpp"

namespace velkor::engine_client {
namespace {

TEST(LiveEngine, EveryPollWhilePlayingAnswersWithAMovingPlayhead) {
    if (std::getenv("VELKOR_LIVE_JACK") == nullptr) GTEST_SKIP() << "no JACK server for this run";
    testing::TempDir dir;
    std::vector<std::string> logs;
    RealStudioEngineSeams seams;
    seams.log = [&](const std::string& l) { logs.push_back(l); };
    auto made = RealStudioEngine::create(dir.package(), false, seams);
    ASSERT_TRUE(made);
    auto& engine = **made;
    ASSERT_TRUE(engine.send(cmd::TrackAdd{"t1", "Keys", 0}).ok);
    auto first = engine.snapshot(std::nullopt);
    ASSERT_TRUE(first);

    ASSERT_TRUE(engine.send(cmd::TransportPlay{}).ok);
    EXPECT_TRUE(logs.empty()) << logs.front();
    // The audio thread takes the play message at its next period.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool rolling = false;
    while (!rolling && std::chrono::steady_clock::now() < deadline) {
        auto s = engine.snapshot(std::nullopt);
        rolling = s && s->transport.isPlaying;
    }
    ASSERT_TRUE(rolling);
    uint64_t revision = first->revision;
    int64_t start = -1;
    bool moved = false;
    // Bounded by polls and by time; the playhead moves with the device clock.
    for (int i = 0; i < 100000 && std::chrono::steady_clock::now() < deadline; ++i) {
        auto s = engine.snapshot(revision);
        ASSERT_TRUE(s) << "poll " << i << " answered nothing while playing";
        EXPECT_TRUE(s->transport.isPlaying);
        revision = s->revision;
        if (start < 0) start = s->transport.positionTicks;
        if (s->transport.positionTicks > start) {
            moved = true;
            if (i >= 3) break;
        }
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(engine.snapshot(revision)->stats.engineLabel, "engine (live)");
    ASSERT_TRUE(engine.send(cmd::TransportStop{}).ok);
    EXPECT_TRUE(engine.stopLive());
}

// With audible output, a previewed note opens the device and sounds.
TEST(LiveEngine, NotePreviewSoundsOnTheInstrumentTrack) {
    if (std::getenv("VELKOR_LIVE_JACK") == nullptr) GTEST_SKIP() << "no JACK server for this run";
    testing::TempDir dir;
    auto made = RealStudioEngine::create(dir.package(), true);
    ASSERT_TRUE(made);
    auto& engine = **made;
    auto track = engine.addInstrumentTrack("Keys", 3840);
    ASSERT_TRUE(track.ok) << track.message.value_or("");
    auto out = engine.previewNote(track.trackID, 60, 100, StudioNoteAuditionGate::oneShot);
    EXPECT_TRUE(out.audible) << out.reason.value_or("");
    EXPECT_FALSE(out.reason);
    // Without a track the engine chooses the instrument track itself.
    EXPECT_TRUE(engine.previewNote(std::nullopt, 64, 100, StudioNoteAuditionGate::oneShot).audible);
    EXPECT_EQ(engine.keepPerformance().noteCount, 2);
    EXPECT_TRUE(engine.stopLive());
}

}  // namespace
}  // namespace velkor::engine_client

// The section waveform's playback position: copied from the player every
// 0.05 s of the workspace's clock, and only while the player plays (no timer
// is left armed once it stops or pauses).
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "player_test_support.hpp"
#include "velkor/create/enhanced_studio_presenter.hpp"

using namespace velkor;
using namespace velkor::create;

TEST(WorkspacePlayback, PositionIsCopiedOnlyWhilePlaying) {
    player::player_testing::PlayerRig audio;
    WorkspaceSeams seams;
    seams.scheduler = &audio.clock;
    EnhancedStudioPresenter p(WorkspaceStores{.player = &audio.player}, seams);
    EXPECT_FALSE(audio.clock.hasTimerWithin(1));  // nothing plays: nothing armed

    audio.player.load(audio.make("song.wav", 10));
    audio.player.play();
    ASSERT_TRUE(audio.player.isPlaying());
    audio.pullSeconds(1.5, 8000);
    audio.tick();  // the player's own position tick
    ASSERT_GT(audio.player.currentTime(), 1.0);
    QSignalSpy moved(&p, &EnhancedStudioPresenter::currentPlaybackTimeChanged);
    audio.clock.advance(0.05);
    EXPECT_EQ(p.currentPlaybackTime(), audio.player.currentTime());
    EXPECT_GE(moved.count(), 1);

    audio.player.pause();
    const double kept = p.currentPlaybackTime();
    audio.pullSeconds(0.5, 8000);
    audio.clock.advance(1.0);
    EXPECT_EQ(p.currentPlaybackTime(), kept);
    EXPECT_FALSE(audio.clock.hasTimerWithin(10));

    // Playing again copies again.
    audio.player.play();
    audio.pullSeconds(1.0, 8000);
    audio.tick();
    audio.clock.advance(0.05);
    EXPECT_GT(p.currentPlaybackTime(), kept);
    audio.player.stop();
    EXPECT_FALSE(audio.clock.hasTimerWithin(10));
}

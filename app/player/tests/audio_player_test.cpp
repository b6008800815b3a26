// The audio player on the silent output: real files decoded ahead on the
// player's thread, frames pulled by the test, ticks in virtual time.
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <unistd.h>

#include <cmath>

#include "player_test_support.hpp"
#include "velkor/media/decode.hpp"

namespace velkor::player {
namespace {

using player_testing::PlayerRig;

// The file's frames as the decoder gives them (first channel).
std::vector<float> decoded_left(const QUrl& url, int rate) {
    // The decode is asked for the rate the test later pulls at, so index n here and output frame n
    // are the same moment and can be compared one to one.
    auto d = media::decode_to_stereo(url.toLocalFile().toStdString(), uint32_t(rate));
    // ASSERT_TRUE returns from its function without a value, which a function returning a vector
    // can't do. A failed decode is therefore recorded here, and the empty vector returned makes
    // the bounds check in expect_frames fail too.
    EXPECT_TRUE(d.has_value());
    std::vector<float> left;
    if (d)
        for (const auto& f : d->frames)
            left.push_back(f[0]);
    return left;
}

// Rendered mono samples equal the reference from `from` on, times `gain`
// (the player's first volume unless told).
void expect_frames(const std::vector<float>& rendered, const std::vector<float>& ref, size_t from,
                   float gain = float(AudioPlayer::initialVolume)) {
    // This check keeps ref[from + i] in range: 2000 rendered samples compared from 4000 need a
    // reference of at least 6000. A fatal failure here leaves only this helper, so the calling
    // test still runs its remaining lines.
    ASSERT_LE(from + rendered.size(), ref.size());
    for (size_t i = 0; i < rendered.size(); ++i)
        ASSERT_NEAR(rendered[i], ref[from + i] * gain, 1e-6f) << "frame " << from + i;
}

TEST(AudioPlayer, AMissingFileWhileAnotherPlaysLeavesNothingLoadedAndOneToast) {
    PlayerRig rig;
    const QUrl a = rig.make("a.wav", 1.0);
    rig.player.load(a);
    rig.player.setNowPlaying(NowPlayingInfo{.title = "A", .duration = 1});
    rig.player.play();
    ASSERT_EQ(rig.pullSeconds(0.2, 8000), 1600);
    // There is no stop() before this load, so the failed load alone has to silence the first file
    // and clear its URL, now-playing info, timer and position.
    rig.player.load(rig.url("gone.wav"));
    EXPECT_TRUE(rig.player.loadFailed());
    EXPECT_FALSE(rig.player.isPlaying());
    EXPECT_FALSE(rig.player.currentURL());
    EXPECT_FALSE(rig.player.nowPlaying());
    EXPECT_FALSE(rig.player.timerRunning());
    EXPECT_EQ(rig.player.currentTime(), 0);
    EXPECT_FALSE(rig.out().playing()) << "the other file still plays";
    ASSERT_EQ(rig.toastLog.shown.size(), 1u);
    EXPECT_EQ(rig.toastLog.shown[0].message, "Could not play: gone.wav");
    EXPECT_EQ(rig.toastLog.shown[0].style, foundation::ToastStyle::Error);
    EXPECT_EQ(rig.toastLog.shown[0].seconds, 3);
    // After the failed load both calls must be ignored: the position stays 0 rather than taking
    // the 0.5 asked for.
    rig.player.play();
    rig.player.seek(0.5);
    EXPECT_FALSE(rig.player.isPlaying()) << "play with nothing loaded does nothing";
    EXPECT_EQ(rig.player.currentTime(), 0);
}

TEST(AudioPlayer, PauseThenPlayResumesAtThePausedFrame) {
    PlayerRig rig;
    const QUrl a = rig.make("a.wav", 1.0);
    const auto ref = decoded_left(a, 8000);
    rig.player.load(a);
    rig.player.play();
    EXPECT_TRUE(rig.player.timerRunning());
    ASSERT_EQ(rig.pullSeconds(0.5, 8000), 4000);
    // Pulling only moves frames to the output. The tick is what publishes the new position: 4000
    // frames at 8000 Hz is 0.5 s.
    rig.tick();
    EXPECT_EQ(rig.player.currentTime(), 0.5);
    rig.player.pause();
    EXPECT_FALSE(rig.player.isPlaying());
    EXPECT_FALSE(rig.player.timerRunning());
    EXPECT_EQ(rig.out().render(1024), 0) << "a paused player renders nothing";
    // A tick during the pause must leave the position alone, or the resumed song would show a time
    // it hasn't reached.
    rig.tick();
    EXPECT_EQ(rig.player.currentTime(), 0.5);
    rig.player.play();
    EXPECT_TRUE(rig.player.timerRunning());
    ASSERT_EQ(rig.pullSeconds(0.25, 8000), 2000);
    // The comparison starts at 4000, so rendered has to hold the last pull only. Were the first
    // 4000 samples still in front, the two would be offset by half a second. A match means that no
    // frame was lost or repeated across the pause.
    expect_frames(rig.rendered, ref, 4000);
    rig.tick();
    EXPECT_EQ(rig.player.currentTime(), 0.75);
}

TEST(AudioPlayer, ASeekIsPublishedAtOnceKeepsTheStateAndIsClampedIntoTheSong) {
    PlayerRig rig;
    const QUrl a = rig.make("long.wav", 45.0);
    const auto ref = decoded_left(a, 8000);
    rig.player.load(a);
    EXPECT_EQ(rig.player.duration(), 45.0);
    rig.player.play();
    rig.pullSeconds(0.1, 8000);
    rig.player.pause();
    rig.player.seek(42);
    // No tick runs between the seek and this check, so seek itself has to publish the position,
    // paused or not.
    EXPECT_EQ(rig.player.currentTime(), 42);
    EXPECT_FALSE(rig.player.isPlaying());
    rig.player.play();
    ASSERT_EQ(rig.pull(2048), 2048);
    // The first frame after the seek must be exactly 42 * 8000 = 336000. Anything read ahead from
    // before the seek would show up here as a mismatch.
    expect_frames(rig.rendered, ref, 42 * 8000);
    // Below the start gives 0, past the end gives the 45 s length, and a value inside the song
    // passes unchanged. Seeking to the very end still leaves the player playing, since the end is
    // only acted on by a later tick.
    const struct { double to, at; } clamps[] = {{-5, 0}, {1000, 45}, {12.5, 12.5}};
    for (const auto& c : clamps) {
        rig.player.seek(c.to);
        EXPECT_EQ(rig.player.currentTime(), c.at) << c.to;
        EXPECT_TRUE(rig.player.isPlaying());
    }
}

TEST(AudioPlayer, TheNaturalEndCallsTheHandlerOnceOrClearsEverything) {
    for (bool handler : {true, false}) {
        SCOPED_TRACE(handler ? "with a handler" : "without one");
        PlayerRig rig;
        const QUrl a = rig.make("a.wav", 1.0);
        int finished = 0;
        if (handler) rig.player.onPlaybackFinished = [&] { ++finished; };
        rig.player.load(a);
        rig.player.setNowPlaying(NowPlayingInfo{.title = "A", .duration = 1});
        rig.player.play();
        rig.pullToEnd();
        EXPECT_TRUE(rig.player.isPlaying()) << "the end is seen by the next tick";
        // One tick is enough to notice the end. The two extra ones would raise the count to 2 or 3
        // if the end were reported again.
        for (int i = 0; i < 3; ++i)
            rig.tick();
        EXPECT_FALSE(rig.player.isPlaying());
        EXPECT_FALSE(rig.player.timerRunning());
        // With a handler the player keeps the finished song loaded and its position at the full
        // length, leaving the next step to the handler. Without one it clears the URL, the info
        // and the position itself.
        if (handler) {
            EXPECT_EQ(finished, 1);
            EXPECT_EQ(rig.player.currentURL(), a);
            ASSERT_TRUE(rig.player.nowPlaying());
            EXPECT_EQ(rig.player.nowPlaying()->title, "A");
            EXPECT_EQ(rig.player.currentTime(), 1.0);
        } else {
            EXPECT_FALSE(rig.player.currentURL());
            EXPECT_FALSE(rig.player.nowPlaying());
            EXPECT_EQ(rig.player.currentTime(), 0);
        }
    }
}

TEST(AudioPlayer, AVolumeSetWhileEmptyScalesTheNextFile) {
    PlayerRig rig;
    const QUrl a = rig.make("a.wav", 1.0);
    const auto ref = decoded_left(a, 8000);
    QSignalSpy volumes(&rig.player, &AudioPlayer::volumeChanged);
    EXPECT_EQ(rig.player.volume(), 0.7);
    // Nothing is loaded yet, so the player has to remember this value and apply it to the file
    // that comes next.
    rig.player.setVolume(0.3);
    EXPECT_EQ(volumes.count(), 1);
    rig.player.load(a);
    rig.player.play();
    ASSERT_EQ(rig.pullSeconds(0.5, 8000), 4000);
    expect_frames(rig.rendered, ref, 0, 0.3f);
    float peak = 0, refPeak = 0;
    for (size_t i = 0; i < rig.rendered.size(); ++i) {
        peak = std::max(peak, std::abs(rig.rendered[i]));
        refPeak = std::max(refPeak, std::abs(ref[i]));
    }
    EXPECT_NEAR(peak, 0.3f * refPeak, 1e-6f);
    // The checks above would also hold for a silent file, where both peaks are 0. This one makes
    // sure the reference has a real signal to scale.
    EXPECT_GT(refPeak, 0.4f);
    // Changed while loaded: the very next frames handed over, though read ahead before.
    rig.player.setVolume(1.0);
    ASSERT_EQ(rig.pull(512), 512);
    // These are frames 4000 to 4511, compared at full gain. Had the volume been applied when the
    // frames were read ahead, they would still be at 0.3.
    expect_frames(rig.rendered, ref, 4000, 1.0f);
}

TEST(AudioPlayer, StopTwiceChangesNothingTheSecondTime) {
    PlayerRig rig;
    rig.player.load(rig.make("a.wav", 1.0));
    rig.player.play();
    rig.player.stop();
    // The spies are attached after the first stop, so its signals aren't counted and any emission
    // seen below comes from the second.
    QSignalSpy playing(&rig.player, &AudioPlayer::isPlayingChanged);
    QSignalSpy url(&rig.player, &AudioPlayer::currentURLChanged);
    QSignalSpy time(&rig.player, &AudioPlayer::currentTimeChanged);
    QSignalSpy now(&rig.player, &AudioPlayer::nowPlayingChanged);
    rig.player.stop();
    EXPECT_EQ(playing.count() + url.count() + time.count() + now.count(), 0);
    EXPECT_FALSE(rig.player.currentURL());
}

TEST(AudioPlayer, DurationIsTheFilesWhenLoadedElseNowPlayingsElseZero) {
    PlayerRig rig;
    const QUrl flac = rig.make("a.flac", 3.5, 44100, 2);
    // A WAV that states no frames at all: loaded, and its length is 0.
    QFile empty(rig.audio("empty.wav"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    const char header[] =
        "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0"
        "\x02\0\x10\0data\0\0\0\0";
    // The length comes from sizeof because the header contains zero bytes, at which a strlen-based
    // write would end. The minus 1 leaves out the terminator the compiler adds to the literal.
    empty.write(header, sizeof header - 1);
    empty.close();
    EXPECT_EQ(rig.player.duration(), 0);
    rig.player.setNowPlaying(NowPlayingInfo{.title = "N", .duration = 7});
    EXPECT_EQ(rig.player.duration(), 7);
    rig.player.load(flac);
    EXPECT_EQ(rig.player.duration(), 3.5);
    // The info is given again after the load so that both lengths, 7 and 3.5, are there to choose
    // from, and the file's has to win.
    rig.player.setNowPlaying(NowPlayingInfo{.title = "N", .duration = 7});
    EXPECT_EQ(rig.player.duration(), 3.5);
    rig.player.load(QUrl::fromLocalFile(rig.audio("empty.wav")));
    ASSERT_FALSE(rig.player.loadFailed());
    rig.player.setNowPlaying(NowPlayingInfo{.title = "N", .duration = 7});
    // A loaded file of length 0 still counts as loaded, so the result is 0 and not the 7 from the
    // info. Testing for a length above zero instead of for a loaded file would break this.
    EXPECT_EQ(rig.player.duration(), 0);
}

TEST(AudioPlayer, WhatOpensAndWhatDoesNot) {
    PlayerRig rig;
    rig.make("src.wav", 1.0, 44100, 2);
    const QString mp3 = rig.audio("song.mp3");
    ASSERT_EQ(std::system(("ffmpeg -nostdin -y -v error -i '" + rig.audio("src.wav").toStdString() +
                           "' '" + mp3.toStdString() + "'")
                              .c_str()),
              0);
    rig.make("song.flac", 1.0, 48000, 1);
    {
        QFile text(rig.audio("notes.wav"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("just words in a file named like a sound\n");
    }
    rig.make("locked.wav", 1.0);
    // All permissions are removed, so the file exists and holds valid audio but can't be opened by
    // an ordinary user.
    QFile::setPermissions(rig.audio("locked.wav"), QFileDevice::Permissions());
    const struct {
        const char* name;
        bool opens;
    } cases[] = {{"song.mp3", true},
                 {"song.flac", true},
                 {"notes.wav", false},
                 {"missing.wav", false},
                 {"locked.wav", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "locked.wav" && ::geteuid() == 0) continue;  // root reads it
        // One player serves all the cases in turn, so the log is emptied to count the toasts of
        // this load alone.
        rig.toastLog.shown.clear();
        rig.player.load(rig.url(c.name));
        EXPECT_EQ(rig.player.loadFailed(), !c.opens);
        if (!c.opens) {
            ASSERT_EQ(rig.toastLog.shown.size(), 1u);
            EXPECT_EQ(rig.toastLog.shown[0].message, QString("Could not play: ") + c.name);
            continue;
        }
        rig.player.play();
        // The frames come at the file's own rate: half a second is 24000 frames for the FLAC and
        // 22050 for the MP3.
        const int rate = std::string(c.name).ends_with("flac") ? 48000 : 44100;
        ASSERT_EQ(rig.pullSeconds(0.5, rate), rate / 2);
        float peak = 0;
        for (float v : rig.rendered)
            peak = std::max(peak, std::abs(v));
        // MP3 is lossy, so its samples can't be matched one by one with the source. A peak level
        // works for both formats and still catches silence.
        EXPECT_GT(peak, 0.2f) << "silence";
    }
}

TEST(AudioPlayer, ThePositionIsTheFramesHandedToTheOutputAndNotifiesOnlyOnChange) {
    PlayerRig rig;
    rig.player.load(rig.make("a.wav", 3.0, 48000, 2));
    rig.player.play();
    QSignalSpy times(&rig.player, &AudioPlayer::currentTimeChanged);
    ASSERT_EQ(rig.pullSeconds(1.5, 48000), 72000);
    rig.tick();
    // The tolerance is one block of 1024 frames, about 21 ms at 48 kHz.
    EXPECT_NEAR(rig.player.currentTime(), 1.5, 1024.0 / 48000);
    EXPECT_EQ(times.count(), 1);
    rig.tick();
    rig.tick();
    EXPECT_EQ(times.count(), 1) << "an unchanged position is not published again";
    rig.pull(480);
    rig.tick();
    // 480 more frames at 48 kHz add 0.01 s, so a pull smaller than a block moves the position too.
    EXPECT_NEAR(rig.player.currentTime(), 1.51, 1e-9);
    EXPECT_EQ(times.count(), 2);
}

TEST(AudioPlayer, APauseIsNeverTakenForTheEndNotEvenByATickAlreadyPosted) {
    PlayerRig rig;
    int finished = 0;
    rig.player.onPlaybackFinished = [&] { ++finished; };
    rig.player.load(rig.make("a.wav", 1.0));
    rig.player.play();
    // Every frame rendered and the output ran dry; the tick that would see
    // the end is posted, and a pause comes before it runs.
    rig.pullToEnd();
    // The clock is advanced without turning the event loop, so the tick waits in the queue while
    // the pause goes first. Calling rig.tick() here would let the end be seen before the pause.
    rig.clock.advance(AudioPlayer::progressInterval);
    rig.player.pause();
    PlayerRig::settle();
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(rig.player.isPlaying());
    EXPECT_EQ(rig.player.currentURL(), rig.url("a.wav"));
    // Within a block: paused mid-song, ticks come and go, nothing ends.
    rig.player.seek(0.5);
    rig.player.play();
    rig.pull(100);
    rig.clock.advance(AudioPlayer::progressInterval);
    rig.player.pause();
    PlayerRig::settle();
    rig.tick();
    EXPECT_EQ(finished, 0);
    // 100 frames at 8000 Hz are 0.0125 s, so the pause must leave the position at 0.5125.
    EXPECT_NEAR(rig.player.currentTime(), 0.5 + 100.0 / 8000, 1e-9);
    rig.player.play();
    // Now the end is reached while playing and has to be reported once, which shows that the
    // earlier pauses didn't disable the handler.
    rig.pullToEnd();
    rig.tick();
    EXPECT_EQ(finished, 1);
}

}  // namespace
}  // namespace velkor::player

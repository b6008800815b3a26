// The player bar's presenter without Quick, over the real player and queue:
// the time texts, the seek gesture (by the control's own width), the enabled
// states, the titles row, the volume, repeat and shuffle faces, Up Next, the
// artwork's existence test and the signals sent only on a real change.
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <cmath>
#include <limits>

#include "player_bar_rig.hpp"

namespace velkor::library::view {
namespace {

using player_bar_testing::BarRig;
using player::AudioPlayer;
using player::NowPlayingInfo;

// The player and the queue belong to the base, so they exist before the presenter and outlive it.
// The presenter is given pointers to both.
struct Bar : BarRig {
    PlayerBarPresenter p;
    Bar() {
        p.setPlayer(&player);
        p.setQueue(&queue);
    }
};

TEST(PlayerBarPresenter, FormatDurationTruncatesAndAnythingOddReadsZero) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"},     {59.9, "0:59"},    {61, "1:01"},
                 {3600, "60:00"}, {3725.4, "62:05"}, {222, "3:42"},
                 {-1, "0:00"},    {-0.5, "0:00"},    {std::nan(""), "0:00"},
                 {inf, "0:00"},   {-inf, "0:00"},    {1e300, "0:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(PlayerBarPresenter::formatDuration(c.seconds), c.text) << c.seconds;
}

// The position is x divided by width, held between 0 and 1, times the duration. 150 of 200 gives
// 0.75 × 222 = 166.5 seconds, while the same 150 in a control 150 wide is the end.
TEST(PlayerBarPresenter, SeeksGoByTheControlsOwnWidthAndLandInsideTheSong) {
    const struct {
        const char* what;
        double x, width;
        double seconds;
    } cases[] = {
        {"a click at the strip's right edge: the end", 640, 640, BarRig::sweepSeconds},
        {"past the strip's right edge: the end", 900, 640, BarRig::sweepSeconds},
        {"a drag left of the strip: the start", -30, 640, 0},
        {"150 into a row waveform 200 wide: three quarters", 150, 200, 0.75 * BarRig::sweepSeconds},
        {"150 into a waveform squeezed to 150: the end", 150, 150, BarRig::sweepSeconds},
        {"a control with no width: the start", 150, 0, 0},
        {"no position at all: the start", std::nan(""), 200, 0},
    };
    Bar rig;
    rig.player.load(rig.sweep());
    ASSERT_DOUBLE_EQ(rig.p.duration(), BarRig::sweepSeconds);
    // The whole table runs once paused and once playing, because a seek has to leave either state
    // as it found it.
    for (bool playing : {false, true}) {
        if (playing) rig.player.play();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // This sets only the pointer's position. The player moves when the gesture is
            // released.
            rig.p.seekChanged(c.x, c.width);
            EXPECT_TRUE(rig.p.isSeeking());
            // Exact here, since it is plain arithmetic in the presenter; the player's own position
            // further down is allowed a hundredth of a second.
            EXPECT_NEAR(rig.p.seekPosition(), c.seconds, 1e-9);
            rig.p.seekReleased();
            EXPECT_FALSE(rig.p.isSeeking());
            EXPECT_NEAR(rig.player.currentTime(), c.seconds, 0.01);
            EXPECT_EQ(rig.player.isPlaying(), playing) << "a seek neither starts nor pauses";
        }
    }
}

// During a drag two positions exist side by side: the pointer's, which moves the controls, and the
// player's, which feeds the time label. Release makes them one again.
TEST(PlayerBarPresenter, WhileDraggingTheControlsShowThePointerAndTheLabelThePlayer) {
    Bar rig;
    rig.player.load(rig.sweep());
    rig.player.play();
    // Pulling audio is what moves the song on, and the tick then makes the new position known. 67
    // seconds read as 1:07.
    rig.pullSeconds(67, 8000);
    rig.tick();
    ASSERT_NEAR(rig.player.currentTime(), 67, 0.01);
    EXPECT_EQ(rig.p.timeText(), "1:07 / 3:42");
    // Created after the first tick, so its count starts with the drag.
    QSignalSpy seeks(&rig.player, &AudioPlayer::currentTimeChanged);
    rig.p.seekChanged(50, 100);
    // The latest move counts: 25 of 100 is a quarter of 222 seconds, 55.5, and the earlier 111 is
    // forgotten.
    rig.p.seekChanged(25, 100);
    EXPECT_DOUBLE_EQ(rig.p.shownPosition(), 55.5);
    EXPECT_DOUBLE_EQ(rig.p.progress(), 0.25);
    // The player's ticks go on under the pointer.
    rig.pullSeconds(2, 8000);
    rig.tick();
    EXPECT_EQ(rig.p.timeText(), "1:09 / 3:42") << "the label keeps the player's position";
    EXPECT_DOUBLE_EQ(rig.p.shownPosition(), 55.5) << "the controls keep the pointer's";
    // Two pointer moves and one tick have happened, yet the player signalled once, so dragging
    // does not seek.
    EXPECT_EQ(seeks.count(), 1) << "only the tick moved the player so far";
    rig.p.seekReleased();
    EXPECT_NEAR(rig.player.currentTime(), 55.5, 0.01);
    EXPECT_EQ(seeks.count(), 2) << "one seek, on release";
    EXPECT_TRUE(rig.player.isPlaying());
    // The gesture is over, so this value comes from the player again and is compared with the
    // player's tolerance.
    EXPECT_NEAR(rig.p.shownPosition(), 55.5, 0.01);
}

TEST(PlayerBarPresenter, TheSliderSeeksOnLetGoAndAReleaseWithNothingLoadedIsHarmless) {
    Bar rig;
    rig.player.load(rig.sweep());
    // The slider hands over seconds, not a pixel and a width. It shares the gesture with
    // seekChanged(), so the player waits for seekReleased() here too.
    rig.p.sliderMoved(100);
    rig.p.sliderMoved(1e9);
    // 1e9 is far past the end and is held at the song's length.
    EXPECT_DOUBLE_EQ(rig.p.seekPosition(), BarRig::sweepSeconds) << "inside the song";
    rig.p.sliderMoved(30);
    rig.p.seekReleased();
    EXPECT_NEAR(rig.player.currentTime(), 30, 0.01);
    EXPECT_FALSE(rig.player.isPlaying());

    rig.player.stop();
    ASSERT_FALSE(rig.player.currentURL());
    // With nothing loaded the duration is 0, so any share of it is 0. The gesture still begins and
    // has to end on release, or the controls would stay stuck to the pointer.
    rig.p.seekChanged(90, 100);
    EXPECT_TRUE(rig.p.isSeeking());
    rig.p.seekReleased();
    EXPECT_FALSE(rig.p.isSeeking());
    EXPECT_EQ(rig.player.currentTime(), 0);
    // The same through the slider, where 12 seconds has no song to land in.
    rig.p.sliderMoved(12);
    rig.p.seekReleased();
    EXPECT_FALSE(rig.p.isSeeking());
    EXPECT_EQ(rig.player.currentTime(), 0);
}

TEST(PlayerBarPresenter, PreviousAndNextAreDisabledOnlyWithAnEmptyQueueAndNoNeighbour) {
    Bar rig;
    // The empty queue is the one state here in which both buttons are off.
    EXPECT_FALSE(rig.p.previousEnabled());
    EXPECT_FALSE(rig.p.nextEnabled());
    const std::vector<Track> three = rig.tracks(3);
    const struct {
        int start;
        bool hasPrevious, hasNext;
    } cases[] = {{0, false, true}, {1, true, true}, {2, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        // Each pass replaces the queue and starts at another song: first, middle and last.
        rig.queue.playAll(three, c.start);
        EXPECT_EQ(rig.queue.hasNext(), c.hasNext);
        // Having a queue is enough. At the first song there is nothing before it, and at the last
        // hasNext() is false, but both buttons stay enabled.
        EXPECT_TRUE(rig.p.previousEnabled()) << "a queue: enabled without a previous song too";
        EXPECT_TRUE(rig.p.nextEnabled()) << "a queue: enabled without a next song too";
    }
}

// The count and the rows have different limits: the button tells how many songs follow, while the
// model holds at most the first twenty.
TEST(PlayerBarPresenter, TwentyFiveUpNextShowTheCountAndTheFirstTwentyRows) {
    Bar rig;
    const std::vector<Track> all = rig.tracks(26);
    QSignalSpy changed(&rig.p, &PlayerBarPresenter::upNextChanged);
    rig.queue.playAll(all, 0);
    // The song at index 0 is playing and does not count, so 25 of the 26 remain.
    EXPECT_EQ(rig.p.upNextCount(), 25);
    EXPECT_EQ(rig.p.upNextText(), "25");
    EXPECT_TRUE(rig.p.showsUpNextButton());
    // Filling the queue with 26 songs is reported once, not once per song.
    EXPECT_EQ(changed.count(), 1);
    PlayerBarUpNextModel* m = rig.p.upNextModel();
    ASSERT_EQ(m->rowCount(), 20);
    for (int r = 0; r < 20; ++r) {
        const QModelIndex i = m->index(r);
        // Rows count from 0 and their numbers from 1. Row r shows all[r + 1], because all[0] is
        // the song being played.
        EXPECT_EQ(m->data(i, PlayerBarUpNextModel::NumberRole).toInt(), r + 1);
        EXPECT_EQ(m->data(i, PlayerBarUpNextModel::TrackIDRole).toString(),
                  all[size_t(r + 1)].id.toString(QUuid::WithoutBraces));
        EXPECT_EQ(m->data(i, PlayerBarUpNextModel::TitleRole).toString(),
                  QString::fromStdString(all[size_t(r + 1)].title));
        // The rig's tracks with an even index have an artist and the odd ones have none, so both
        // faces of a row are covered.
        EXPECT_EQ(m->data(i, PlayerBarUpNextModel::HasArtistRole).toBool(), (r + 1) % 2 == 0);
        EXPECT_EQ(m->data(i, PlayerBarUpNextModel::DurationTextRole).toString(), "1:01");
    }
    // Opened here so that the later change to the last song has a popover to close.
    rig.p.toggleUpNext();
    EXPECT_TRUE(rig.p.showUpNext());
    // The next song: the list moves up by one.
    rig.queue.skipToNext();
    EXPECT_EQ(rig.p.upNextText(), "24");
    // With 24 songs left the limit still fills twenty rows, and the first of them is now all[2].
    EXPECT_EQ(m->rowCount(), 20);
    EXPECT_EQ(m->data(m->index(0), PlayerBarUpNextModel::TrackIDRole).toString(),
              all[2].id.toString(QUuid::WithoutBraces));
    // The last song: nothing up next, and the popover goes with its button.
    rig.queue.playAll(all, 25);
    // Index 25 is the last of 26, so nothing follows. The popover closes without a toggle.
    EXPECT_EQ(rig.p.upNextCount(), 0);
    EXPECT_FALSE(rig.p.showsUpNextButton());
    EXPECT_FALSE(rig.p.showUpNext());
    EXPECT_EQ(m->rowCount(), 0);
    rig.p.toggleUpNext();
    EXPECT_FALSE(rig.p.showUpNext()) << "no popover without songs up next";
}

// Empty texts count as absent. An album without an artist keeps its leading dash, and an artist
// without an album gets none.
TEST(PlayerBarPresenter, TheTitlesRowByArtistAndAlbum) {
    const struct {
        const char* artist;
        const char* album;
        const char* detail;
        bool showsArtist, showsAlbum;
    } cases[] = {{"", "Night Drive", "— Night Drive", false, true},
                 {"", "", "", false, false},
                 {"Mara", "", "Mara", true, false},
                 {"Mara", "Night Drive", "Mara — Night Drive", true, true}};
    Bar rig;
    rig.player.load(rig.second());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        rig.player.setNowPlaying(
            NowPlayingInfo{.title = "Lights", .artist = c.artist, .album = c.album, .duration = 1});
        EXPECT_TRUE(rig.p.hasNowPlaying());
        EXPECT_EQ(rig.p.titleText(), "Lights");
        EXPECT_EQ(rig.p.detailText(), c.detail);
        EXPECT_EQ(rig.p.showsArtist(), c.showsArtist);
        EXPECT_EQ(rig.p.showsAlbum(), c.showsAlbum);
    }
}

// Loading a file directly sets its length but no song details. The title falls back to a fixed
// word, while seeking and times depend on the player alone.
TEST(PlayerBarPresenter, NothingPlayingShowsPlayingAndThePlaceholderButStillTheStrip) {
    Bar rig;
    rig.player.load(rig.sweep());
    ASSERT_FALSE(rig.player.nowPlaying());
    EXPECT_FALSE(rig.p.hasNowPlaying());
    EXPECT_EQ(rig.p.titleText(), "Playing");
    EXPECT_TRUE(rig.p.artworkSource().isEmpty());
    EXPECT_TRUE(rig.p.showsSeek()) << "the player knows the file's length";
    EXPECT_EQ(rig.p.fileURL(), rig.sweep());
    EXPECT_EQ(rig.p.timeText(), "0:00 / 3:42");
}

// The percentage is cut, so 0.999 reads 99%. In doubles 0.29 × 100 comes out just below 29, yet
// the text must read 29%, so a bare truncation of the product would fail here.
TEST(PlayerBarPresenter, VolumeFacesAndWrites) {
    const struct {
        double volume;
        const char* text;
        const char* symbol;
    } cases[] = {{0, "0%", "speaker.slash.fill"},
                 {0.999, "99%", "speaker.wave.2.fill"},
                 {0.7, "70%", "speaker.wave.2.fill"},
                 {0.29, "29%", "speaker.wave.2.fill"},
                 {1, "100%", "speaker.wave.2.fill"}};
    Bar rig;
    for (const auto& c : cases) {
        rig.p.setVolume(c.volume);
        EXPECT_DOUBLE_EQ(rig.player.volume(), c.volume);
        EXPECT_EQ(rig.p.volumeText(), c.text) << c.volume;
        // The crossed-out speaker belongs to 0; the other volumes in the table share one symbol.
        EXPECT_EQ(rig.p.volumeSymbol(), c.symbol) << c.volume;
    }
    // Values above 1 are held at 1. NaN has no order to clamp by and is ignored, so the volume
    // from the line before stays.
    rig.p.setVolume(1.5);
    EXPECT_DOUBLE_EQ(rig.player.volume(), 1.0);
    rig.p.setVolume(std::nan(""));
    EXPECT_DOUBLE_EQ(rig.player.volume(), 1.0) << "no volume is no change";
    EXPECT_EQ(rig.p.volumeHelp(), "Volume");
}

TEST(PlayerBarPresenter, RepeatShuffleAndTransportFaces) {
    Bar rig;
    // playAll() also starts playback, which the play and pause checks further down rely on.
    rig.queue.playAll(rig.tracks(3), 0);
    const struct {
        const char* symbol;
        bool accent;
        const char* help;
    } repeat[] = {{"repeat", false, "Repeat: Off"},
                  {"repeat", true, "Repeat: All"},
                  {"repeat.1", true, "Repeat: One"},
                  {"repeat", false, "Repeat: Off"}};
    // Each pass checks the present mode and then steps on. The fourth row equals the first, which
    // proves that the cycle wraps from One back to Off.
    for (const auto& c : repeat) {
        EXPECT_EQ(rig.p.repeatSymbol(), c.symbol) << c.help;
        EXPECT_EQ(rig.p.repeatActive(), c.accent) << c.help;
        EXPECT_EQ(rig.p.repeatHelp(), c.help);
        rig.p.cycleRepeat();
    }
    EXPECT_EQ(rig.p.shuffleHelp(), "Shuffle Off");
    rig.p.toggleShuffle();
    EXPECT_TRUE(rig.queue.shuffleEnabled());
    EXPECT_TRUE(rig.p.shuffleOn());
    EXPECT_EQ(rig.p.shuffleHelp(), "Shuffle On");

    EXPECT_TRUE(rig.p.isPlaying());
    EXPECT_EQ(rig.p.playPauseSymbol(), "pause.fill");
    EXPECT_EQ(rig.p.playPauseHelp(), "Pause");
    // Pausing keeps the song loaded, so the same call resumes it; stop() at the end is the one
    // that unloads.
    rig.p.playPause();
    EXPECT_FALSE(rig.player.isPlaying());
    EXPECT_EQ(rig.p.playPauseSymbol(), "play.fill");
    EXPECT_EQ(rig.p.playPauseHelp(), "Play");
    rig.p.playPause();
    EXPECT_TRUE(rig.player.isPlaying());

    EXPECT_EQ(PlayerBarPresenter::previousHelp(), "Previous Track (Ctrl+Left)");
    EXPECT_EQ(PlayerBarPresenter::nextHelp(), "Next Track (Ctrl+Right)");
    EXPECT_EQ(PlayerBarPresenter::stopHelp(), "Stop playback");
    EXPECT_EQ(PlayerBarPresenter::seekHelp(), "Seek — click or drag to jump to a position");
    EXPECT_EQ(PlayerBarPresenter::upNextHelp(), "Up Next");

    rig.p.stop();
    EXPECT_FALSE(rig.player.currentURL()) << "stop unloads: the shell removes the bar";
    EXPECT_FALSE(rig.p.hasFileURL());
    EXPECT_FALSE(rig.p.showsSeek());
    // Without a file both the position and the length read as zero.
    EXPECT_EQ(rig.p.timeText(), "0:00 / 0:00");
}

// Having an artwork URL is not enough: its file must exist when the presenter looks. A missing one
// gives an empty source, the same as no artwork at all.
TEST(PlayerBarPresenter, TheArtworkShowsOnlyWhileItsFileExists) {
    Bar rig;
    rig.player.load(rig.sweep());
    const QUrl png = rig.artwork("cover.png");
    const struct {
        const char* what;
        std::optional<QUrl> url;
        bool shows;
    } cases[] = {{"a PNG that exists", png, true},
                 {"a path with no file", QUrl::fromLocalFile(rig.tmp.path() + "/gone.png"), false},
                 {"no artwork", std::nullopt, false}};
    for (const auto& c : cases) {
        NowPlayingInfo info{.title = "T", .duration = BarRig::sweepSeconds};
        info.artworkURL = c.url;
        rig.player.setNowPlaying(info);
        EXPECT_EQ(!rig.p.artworkSource().isEmpty(), c.shows) << c.what;
    }
    NowPlayingInfo info{.title = "T", .duration = BarRig::sweepSeconds};
    info.artworkURL = png;
    // The table ended on "no artwork", so the existing picture is set again before its file is
    // taken away.
    rig.player.setNowPlaying(info);
    rig.player.play();
    ASSERT_EQ(rig.p.artworkSource(), png);
    // Asked again at the next redraw: a file taken away shows the placeholder.
    QSignalSpy artwork(&rig.p, &PlayerBarPresenter::artworkChanged);
    // Removing the file signals nothing by itself. The next tick, with the position moved, makes
    // the presenter look again.
    ASSERT_TRUE(QFile::remove(png.toLocalFile()));
    rig.pullSeconds(0.2, 8000);
    rig.tick();
    EXPECT_TRUE(rig.p.artworkSource().isEmpty());
    // One signal for the change from picture to placeholder; the spy was made after the picture
    // was set.
    EXPECT_EQ(artwork.count(), 1);
}

// The spies are created after the queue is filled, so they see only what the ticks cause. A tick
// that also signalled titles or rows would redraw much more of the bar several times a second.
TEST(PlayerBarPresenter, ATickSignalsThePositionAloneAndOnlyWhenItMoved) {
    Bar rig;
    rig.queue.playAll(rig.tracks(4), 0);
    QSignalSpy position(&rig.p, &PlayerBarPresenter::positionChanged);
    QSignalSpy titles(&rig.p, &PlayerBarPresenter::titlesChanged);
    QSignalSpy transport(&rig.p, &PlayerBarPresenter::transportChanged);
    QSignalSpy volume(&rig.p, &PlayerBarPresenter::volumeChanged);
    QSignalSpy upNext(&rig.p, &PlayerBarPresenter::upNextChanged);
    QSignalSpy rowsReset(rig.p.upNextModel(), &QAbstractItemModel::modelReset);
    for (int i = 0; i < 5; ++i) {
        // Each round moves the song by a tenth of a second before its tick, so five ticks mean
        // five real changes of position.
        rig.pullSeconds(0.1, 8000);
        rig.tick();
    }
    EXPECT_EQ(position.count(), 5);
    EXPECT_EQ(titles.count(), 0);
    EXPECT_EQ(transport.count(), 0);
    EXPECT_EQ(volume.count(), 0);
    EXPECT_EQ(upNext.count(), 0);
    // A model reset would make a view rebuild its rows, so playback alone must not cause one.
    EXPECT_EQ(rowsReset.count(), 0);
    // Paused, a tick-less state: nothing at all.
    rig.player.pause();
    // Pausing may signal by itself. Clearing the spies afterwards leaves just the refresh to be
    // measured, and with nothing changed it must stay silent.
    transport.clear();
    position.clear();
    rig.p.refresh();
    EXPECT_EQ(position.count(), 0);
    EXPECT_EQ(transport.count(), 0);
}

// Two kinds of nothing: first a presenter that was never given a player or a queue, then one that
// has both but no song.
TEST(PlayerBarPresenter, EveryControlIsHarmlessWithNothingLoadedOrNoStores) {
    {
        PlayerBarPresenter lone;
        lone.toggleShuffle();
        lone.previous();
        lone.playPause();
        lone.next();
        lone.cycleRepeat();
        lone.stop();
        lone.toggleUpNext();
        lone.setVolume(0.5);
        // Without a player there is no duration either, but the gesture must still start and end
        // cleanly.
        lone.seekChanged(10, 100);
        lone.seekReleased();
        lone.sliderMoved(3);
        lone.seekReleased();
        EXPECT_FALSE(lone.isSeeking());
        EXPECT_FALSE(lone.showUpNext());
        EXPECT_EQ(lone.timeText(), "0:00 / 0:00");
        EXPECT_EQ(lone.titleText(), "Playing");
        EXPECT_FALSE(lone.previousEnabled());
    }
    // The calls now reach a real player and a real queue, and still may not start playback, load
    // anything or move the position.
    Bar rig;
    rig.p.playPause();
    EXPECT_FALSE(rig.player.isPlaying()) << "play with nothing loaded does nothing";
    rig.p.next();
    rig.p.previous();
    rig.p.toggleShuffle();
    rig.p.cycleRepeat();
    rig.p.stop();
    EXPECT_FALSE(rig.player.currentURL());
    EXPECT_EQ(rig.player.currentTime(), 0);
    EXPECT_FALSE(rig.p.showsSeek());
}

}  // namespace
}  // namespace velkor::library::view

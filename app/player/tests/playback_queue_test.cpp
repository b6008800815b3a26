// The listening queue over real files in the data folder's audio folder,
// played on the silent output: songs end by being rendered to their end.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSignalSpy>

#include <algorithm>
#include <set>

#include "player_test_support.hpp"
#include "velkor/player/playback_queue.hpp"

namespace velkor::player {
namespace {

using library::Track;

using RepeatMode = PlaybackQueue::RepeatMode;

// Adds a queue and a list of generated songs to the player rig. Member order matters: the queue is
// given pointers to the generator and to the base's file store, so it is declared after the
// generator, and is destroyed before either of them.
struct QueueRig : player_testing::PlayerRig {
    // The fixed seed makes each rig draw the same sequence, so shuffle tests give the same result
    // on every run.
    QRandomGenerator random{20261218};
    PlaybackQueue queue{&files, &random};
    std::vector<Track> tracks;

    // The base class is fully built by now, so the player handed to the queue already exists.
    QueueRig() { queue.configure(&player); }

    // `count` songs "t0.wav" … of `seconds` each; `missing` lists those never made.
    void makeTracks(int count, double seconds = 1.0, std::set<int> missing = {}) {
        tracks.clear();
        for (int i = 0; i < count; ++i) {
            Track t;
            t.id = QUuid::createUuid();
            t.title = "Song " + std::to_string(i);
            t.audioFileName = "t" + std::to_string(i) + ".wav";
            t.duration = seconds;
            if (i % 2 == 0) t.artist = "Artist";
            // A missing song still gets its track entry, only without a file behind it, so the
            // queue meets it as a load that fails.
            if (!missing.contains(i)) make(QString::fromStdString(t.audioFileName), seconds);
            tracks.push_back(t);
        }
    }
    // The index counts in this rig's own track list. It agrees with the queue's index only when
    // the queue was given that same list.
    QUrl fileOf(int i) const {
        return url(QString::fromStdString(tracks[size_t(i)].audioFileName));
    }
    // The current song plays to its end and the queue takes the next.
    void finishSong() {
        // Draining the output isn't enough to move on. The tick afterwards is what lets the player
        // see the end and the queue load the next song.
        pullToEnd();
        tick();
    }
    int index() const { return queue.currentIndex(); }
    // Both halves are needed: a finished song can stay loaded without playing, and a playing one
    // may be the wrong file.
    bool plays(int i) const { return player.isPlaying() && player.currentURL() == fileOf(i); }
};

TEST(PlaybackQueue, StartingPointsAndEmptyLists) {
    const struct {
        const char* name;
        int start;
        int index;
    } cases[] = {{"start 9 of 5", 9, 4}, {"start 2", 2, 2}, {"negative start", -3, 0}};
    // A start outside the list is clamped to its nearest end: 9 in a list of 5 gives index 4, and
    // -3 gives 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueueRig rig;
        rig.makeTracks(5);
        rig.queue.playAll(rig.tracks, c.start);
        EXPECT_EQ(rig.index(), c.index);
        EXPECT_TRUE(rig.plays(c.index));
        ASSERT_TRUE(rig.player.nowPlaying());
        EXPECT_EQ(rig.player.nowPlaying()->title,
                  QString::fromStdString(rig.tracks[size_t(c.index)].title));
        EXPECT_EQ(rig.player.nowPlaying()->artist, c.index % 2 == 0 ? "Artist" : "");
        // An empty list changes nothing: the queue before keeps playing.
        rig.queue.playAll({}, 0);
        rig.queue.shuffleAll({});
        EXPECT_EQ(rig.queue.queue().size(), 5u);
        EXPECT_TRUE(rig.plays(c.index));
    }
}

TEST(PlaybackQueue, ATrackNotInTheListPlaysAtIndexZero) {
    QueueRig rig;
    rig.makeTracks(4);
    Track stranger = rig.tracks[3];
    // The copy keeps the file name t3.wav but gets a new id, and the list passed below stops
    // before song 3. The track therefore can't be found there, while plays(3) can still recognise
    // it by its file.
    stranger.id = QUuid::createUuid();
    std::vector<Track> three(rig.tracks.begin(), rig.tracks.begin() + 3);
    rig.queue.playTrack(stranger, three);
    EXPECT_EQ(rig.index(), 0);
    EXPECT_TRUE(rig.plays(3));
    // For contrast, a track that is in the list starts at its own place, here index 2.
    rig.queue.playTrack(three[2], three);
    EXPECT_EQ(rig.index(), 2);
    EXPECT_TRUE(rig.plays(2));
}

TEST(PlaybackQueue, TheEndOfTheLastSongByRepeatMode) {
    const struct {
        RepeatMode mode;
        int cycles;     // cycleRepeatMode calls to reach it
        bool playsOn;   // something plays after the last song
        int nextIndex;  // what plays then
    } cases[] = {{RepeatMode::off, 0, false, 2},
                 {RepeatMode::all, 1, true, 0},
                 {RepeatMode::one, 2, true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        QueueRig rig;
        rig.makeTracks(3);
        for (int i = 0; i < c.cycles; ++i)
            rig.queue.cycleRepeatMode();
        ASSERT_EQ(rig.queue.repeatMode(), c.mode);
        // Starting at index 2, the last of three, means that one finished song reaches the end of
        // the list. Off then stays at 2 without playing, all wraps to 0, and one plays 2 again.
        rig.queue.playAll(rig.tracks, 2);
        rig.finishSong();
        EXPECT_EQ(rig.index(), c.nextIndex);
        EXPECT_EQ(rig.player.isPlaying(), c.playsOn);
        EXPECT_EQ(rig.player.currentURL(), rig.fileOf(c.nextIndex)) << "the song shown";
        if (!c.playsOn) {
            EXPECT_FALSE(rig.queue.hasNext());
            EXPECT_TRUE(rig.player.nowPlaying()) << "the finished song stays shown";
        } else {
            EXPECT_TRUE(rig.queue.hasNext());
            EXPECT_EQ(rig.player.currentTime(), 0) << "from its start";
        }
    }
}

TEST(PlaybackQueue, RepeatOneNextStartsTheSameSongAgain) {
    QueueRig rig;
    rig.makeTracks(3);
    rig.queue.cycleRepeatMode();
    rig.queue.cycleRepeatMode();
    rig.queue.playAll(rig.tracks, 1);
    rig.pullSeconds(0.5, 8000);
    rig.tick();
    // The song has to be away from its start first, or the 0 checked after the skip would prove
    // nothing.
    ASSERT_EQ(rig.player.currentTime(), 0.5);
    // Repeat one holds for a skip by hand as well as for the natural end, so the index stays at 1
    // and the song restarts.
    rig.queue.skipToNext();
    EXPECT_EQ(rig.index(), 1);
    EXPECT_TRUE(rig.plays(1));
    EXPECT_EQ(rig.player.currentTime(), 0);
}

TEST(PlaybackQueue, ShuffleSwitchedOnKeepsTheCurrentSongFirst) {
    QueueRig rig;
    rig.makeTracks(6);
    rig.queue.playAll(rig.tracks, 3);
    QSignalSpy upNext(&rig.queue, &PlaybackQueue::upNextChanged);
    rig.queue.toggleShuffle();
    const auto& order = rig.queue.shuffleOrder();
    ASSERT_EQ(order.size(), 6u);
    EXPECT_EQ(order[0], 3);
    // Six entries whose set is 0 to 5 make a permutation: each song appears once and none is
    // dropped.
    EXPECT_EQ(std::set<int>(order.begin(), order.end()), (std::set<int>{0, 1, 2, 3, 4, 5}));
    const auto up = rig.queue.upNext();
    ASSERT_EQ(up.size(), 5u);
    // Up Next follows the shuffled order after the current song, so its entry i is order[i + 1]
    // and not the next song of the list.
    for (size_t i = 0; i < up.size(); ++i)
        EXPECT_EQ(up[i].id, rig.tracks[size_t(order[i + 1])].id);
    EXPECT_GE(upNext.count(), 1);
    EXPECT_EQ(rig.queue.upNextModel()->rowCount(), 5);
    EXPECT_TRUE(rig.plays(3)) << "switching shuffle does not change the song";
    // Off again: list order from the current song.
    rig.queue.toggleShuffle();
    EXPECT_TRUE(rig.queue.shuffleOrder().empty());
    // With the current song at index 3 of 6, only songs 4 and 5 follow in list order.
    EXPECT_EQ(rig.queue.upNext().size(), 2u);
}

TEST(PlaybackQueue, ShuffleWithRepeatAllDrawsANewCycleAtTheOrdersEnd) {
    QueueRig rig;
    rig.makeTracks(4);
    rig.queue.cycleRepeatMode();  // all
    rig.queue.playAll(rig.tracks, 0);
    rig.queue.toggleShuffle();
    // The index is copied out because the order is drawn anew later in the test, and the old last
    // song has to be compared with the new first one.
    const int last = rig.queue.shuffleOrder().back();
    // The current song is order[0], so three finished songs lead to order[3], the last of the
    // four.
    for (int i = 0; i < 3; ++i)
        rig.finishSong();
    ASSERT_EQ(rig.index(), last);
    rig.finishSong();
    const auto& order = rig.queue.shuffleOrder();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], last) << "the song just finished comes first in the new cycle";
    // Since the finished song takes the first place of the new cycle, playback goes on at the
    // second. That keeps the same song from being heard twice in a row.
    EXPECT_EQ(rig.index(), order[1]);
    EXPECT_TRUE(rig.plays(order[1]));

    // With a single song the new order has no second entry to go on to, so the queue has to fall
    // back to index 0 instead of reading past the end.
    QueueRig one;
    one.makeTracks(1);
    one.queue.cycleRepeatMode();
    one.queue.toggleShuffle();
    one.queue.playAll(one.tracks, 0);
    one.finishSong();
    EXPECT_EQ(one.index(), 0);
    EXPECT_TRUE(one.plays(0)) << "a one-song queue plays again";
}

TEST(PlaybackQueue, ShuffleAllStartsFromADrawnSong) {
    QueueRig rig;
    rig.makeTracks(8);
    std::set<int> starts;
    for (int i = 0; i < 2; ++i) {
        rig.queue.shuffleAll(rig.tracks);
        EXPECT_TRUE(rig.queue.shuffleEnabled());
        EXPECT_EQ(rig.index(), rig.queue.shuffleOrder().front());
        EXPECT_TRUE(rig.plays(rig.index()));
        starts.insert(rig.index());
    }
    // Two draws from eight songs may well coincide, so this relies on the fixed seed. A change in
    // how many random numbers the queue uses, or in what order, can make it fail although the
    // shuffle still works.
    EXPECT_EQ(starts.size(), 2u) << "the seeded generator draws two different starts";
}

TEST(PlaybackQueue, PreviousGoesBackWithinThreeSecondsElseRestarts) {
    const struct {
        const char* name;
        double at;
        bool paused;
        int index;  // what plays after Previous
    } cases[] = {{"at 2.5 s", 2.5, false, 0},
                 {"at exactly 3.0 s", 3.0, false, 0},
                 {"at 3.5 s", 3.5, false, 1},
                 {"at 3.5 s, paused", 3.5, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueueRig rig;
        // Five-second songs leave room for the 3.5 s cases without reaching the end.
        rig.makeTracks(3, 5.0);
        rig.queue.playAll(rig.tracks, 1);
        ASSERT_EQ(rig.pullSeconds(c.at, 8000), int64_t(c.at * 8000));
        rig.tick();
        // Exact equality works because 2.5, 3.0 and 3.5 have exact binary forms and give whole
        // frame counts: 20000, 24000 and 28000. The limit is inclusive, so 3.0 still goes back and
        // only a later position restarts the song.
        ASSERT_EQ(rig.player.currentTime(), c.at);
        if (c.paused) rig.player.pause();
        rig.queue.skipToPrevious();
        EXPECT_EQ(rig.index(), c.index);
        // The paused case is checked for playing too: Previous starts playback again and doesn't
        // keep the pause.
        EXPECT_TRUE(rig.plays(c.index));
        EXPECT_EQ(rig.player.currentTime(), 0);
    }
    // The first song with repeat off, wherever it stands: it starts again.
    QueueRig rig;
    rig.makeTracks(2);
    rig.queue.playAll(rig.tracks, 0);
    rig.pullSeconds(0.5, 8000);
    rig.tick();
    rig.queue.skipToPrevious();
    EXPECT_EQ(rig.index(), 0);
    EXPECT_TRUE(rig.plays(0));
    EXPECT_EQ(rig.player.currentTime(), 0);
    ASSERT_EQ(rig.pull(800), 800) << "it plays from its start";
}

TEST(PlaybackQueue, AFileThatDoesNotOpenIsSkippedWithOneToast) {
    QueueRig rig;
    // Only song 1 has no file, so the end of song 0 has to lead past it to song 2.
    rig.makeTracks(3, 1.0, {1});
    rig.queue.playAll(rig.tracks, 0);
    EXPECT_TRUE(rig.toastLog.shown.empty());
    rig.finishSong();
    ASSERT_EQ(rig.toastLog.shown.size(), 1u);
    EXPECT_EQ(rig.toastLog.shown[0].message, "Could not play: t1.wav");
    EXPECT_EQ(rig.index(), 2);
    EXPECT_TRUE(rig.plays(2));
    // The record of failed songs is cleared once a song opens, so song 1 isn't held against later
    // attempts.
    EXPECT_TRUE(rig.queue.failedIndices().empty());
}

TEST(PlaybackQueue, WhenEveryFileIsMissingEachGetsAToastAndThePlayerStops) {
    // With 5000 files all the failures happen inside one playAll call. A skip that called itself
    // for each file would nest that deep on the stack, so the larger count also guards the way the
    // queue walks on.
    for (int count : {4, 5000}) {
        SCOPED_TRACE(count);
        QueueRig rig;
        // The lambda is called on the spot to build the set of all indices, so no file is created
        // at all.
        rig.makeTracks(count, 1.0, [&] {
            std::set<int> all;
            for (int i = 0; i < count; ++i)
                all.insert(i);
            return all;
        }());
        // One pass on the GUI thread: no event is turned before the checks.
        rig.queue.playAll(rig.tracks, 0);
        ASSERT_EQ(rig.toastLog.shown.size(), size_t(count));
        EXPECT_EQ(rig.toastLog.shown.front().message, "Could not play: t0.wav");
        EXPECT_EQ(rig.toastLog.shown.back().message,
                  QString("Could not play: t%1.wav").arg(count - 1));
        EXPECT_FALSE(rig.player.isPlaying());
        EXPECT_FALSE(rig.player.currentURL());
        EXPECT_TRUE(rig.queue.failedIndices().empty());
    }
    // Repeat all: the run wraps to the start and stops at the first index tried again.
    QueueRig rig;
    rig.makeTracks(3, 1.0, {0, 1, 2});
    rig.queue.cycleRepeatMode();
    rig.queue.playAll(rig.tracks, 1);
    // Starting at 1, the tries go 1, 2, 0 and stop on coming back to 1. That is one toast for each
    // song, where an unbounded wrap would never finish.
    EXPECT_EQ(rig.toastLog.shown.size(), 3u);
    EXPECT_FALSE(rig.player.currentURL());
}

TEST(PlaybackQueue, CycleRepeatModeThreeTimesReturnsToOff) {
    QueueRig rig;
    std::vector<RepeatMode> seen;
    for (int i = 0; i < 3; ++i) {
        rig.queue.cycleRepeatMode();
        seen.push_back(rig.queue.repeatMode());
    }
    EXPECT_EQ(seen, (std::vector<RepeatMode>{RepeatMode::all, RepeatMode::one, RepeatMode::off}));
}

TEST(PlaybackQueue, DerivedValuesFollowRepeatAndShuffle) {
    QueueRig rig;
    EXPECT_FALSE(rig.queue.hasNext());
    EXPECT_FALSE(rig.queue.hasPrevious());
    EXPECT_FALSE(rig.queue.currentTrack());
    rig.makeTracks(3);
    QSignalSpy next(&rig.queue, &PlaybackQueue::hasNextChanged);
    QSignalSpy current(&rig.queue, &PlaybackQueue::currentTrackChanged);
    rig.queue.playAll(rig.tracks, 2);
    // Repeat is off and the last song plays, so hasNext stays false as before, and no change is
    // signalled until repeat all is switched on below.
    EXPECT_FALSE(rig.queue.hasNext());
    EXPECT_TRUE(rig.queue.hasPrevious());
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(rig.queue.currentTrackID(), rig.tracks[2].id);
    rig.queue.cycleRepeatMode();
    EXPECT_TRUE(rig.queue.hasNext());
    EXPECT_EQ(next.count(), 1);
    EXPECT_TRUE(rig.queue.upNext().empty()) << "no wrap-around in Up Next";
    rig.queue.skipToNext();
    EXPECT_EQ(rig.index(), 0);
    // playAll was the first change and the skip that wraps from 2 to 0 the second. Changing the
    // repeat mode in between must not count as a new current track.
    EXPECT_EQ(current.count(), 2);
    EXPECT_EQ(rig.queue.queueModel()->rowCount(), 3);
    EXPECT_EQ(rig.queue.queueModel()->index(1).data(TrackListModel::IdRole).toUuid(),
              rig.tracks[1].id);
}

}  // namespace
}  // namespace velkor::player

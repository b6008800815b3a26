// The player through the sound card's road: QAudioSink into a PulseAudio
// server of the test's own with only a null sink, whose monitor is recorded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "player_test_support.hpp"
#include "velkor/foundation_testing/null_sink_server.hpp"
#include "velkor/player/playback_queue.hpp"

namespace velkor::player {
namespace {

using library::FileStore;
using library::Track;

// In a process of its own (see CMakeLists.txt): the sound system of a process
// keeps its first server's connection.
TEST(LivePlayerHeldGui, HoldingTheGuiThreadTwoSecondsLeavesNoGapInWhatTheSinkReceived) {
    for (const char* tool : {"pulseaudio", "parec"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir tmp;
    foundation_testing::NullSinkServer server(tmp.path().toStdString() + "/pulse");
    ASSERT_TRUE(server.ready()) << server.log().toStdString();
    qputenv("PULSE_SERVER", QByteArray::fromStdString("unix:" + server.socket()));

    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
    foundation::ToastManager toasts{foundation::random_uuid_source(), nullptr};
    AudioPlayer player(foundation::make_device_audio_output(), nullptr, &toasts);
    QRandomGenerator random(7);
    PlaybackQueue queue(&files, &random);
    queue.configure(&player);
    ASSERT_TRUE(player_testing::sox_tone(files.audioDirectory() + "/song.wav", 44100, 2, 12.0));
    Track song;
    song.id = QUuid::createUuid();
    song.title = "song";
    song.audioFileName = "song.wav";
    song.duration = 12.0;

    // Into a file, not a pipe: a full pipe would stall the recorder and make
    // gaps of its own.
    const QString recording = tmp.path() + "/monitor.raw";
    QProcess recorder;
    recorder.setStandardOutputFile(recording);
    ASSERT_TRUE(server.recordMonitor(recorder, 44100));
    queue.playAll({song}, 0);
    ASSERT_FALSE(player.loadFailed()) << "no sound server reached";
    ASSERT_TRUE(player.isPlaying());
    // Let the sound begin, then hold the GUI thread as a long store operation would.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // On to well past the hold, the song still playing; the recorder stops
    // first, so all it heard is the song.
    waited.restart();
    while (player.currentTime() < 5.0 && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GE(player.currentTime(), 5.0) << "the song played on after the hold";
    recorder.terminate();
    recorder.waitForFinished(-1);
    player.stop();

    QFile file(recording);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray recorded = file.readAll();
    ASSERT_GT(recorded.size(), 44100 * 4 * 3) << "three seconds of the monitor at least";
    // 10 ms at 44.1 kHz.
    const int64_t gap = foundation_testing::longest_gap_frames(recorded);
    EXPECT_LE(gap, 441) << "a gap of " << gap * 1000 / 44100 << " ms while the GUI was held";
}

TEST(LivePlayer, AThreeSecondSongPlaysToItsEndOnTheSoundServerAndTheQueueMovesOn) {
    for (const char* tool : {"pulseaudio", "parec"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir tmp;
    foundation_testing::NullSinkServer server(tmp.path().toStdString() + "/pulse");
    ASSERT_TRUE(server.ready()) << server.log().toStdString();
    // Read when the process first asks for its devices: the first audible use.
    qputenv("PULSE_SERVER", QByteArray::fromStdString("unix:" + server.socket()));

    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
    foundation::ToastManager toasts{foundation::random_uuid_source(), nullptr};
    AudioPlayer player(foundation::make_device_audio_output(), nullptr, &toasts);
    QRandomGenerator random(7);
    PlaybackQueue queue(&files, &random);
    queue.configure(&player);
    std::vector<Track> tracks;
    for (auto [name, seconds] : {std::pair{"three.wav", 3.0}, std::pair{"after.wav", 10.0}}) {
        ASSERT_TRUE(
            player_testing::sox_tone(files.audioDirectory() + "/" + name, 44100, 2, seconds));
        Track t;
        t.id = QUuid::createUuid();
        t.title = name;
        t.audioFileName = name;
        t.duration = seconds;
        tracks.push_back(t);
    }

    QProcess recorder;
    ASSERT_TRUE(server.recordMonitor(recorder, 44100));
    queue.playAll(tracks, 0);
    ASSERT_FALSE(player.loadFailed()) << "no sound server reached";
    ASSERT_TRUE(player.isPlaying());
    QByteArray recorded;
    // Real time, bounded generously: the song's 3 s and the sink's latency.
    QElapsedTimer waited;
    waited.start();
    while (queue.currentIndex() != 1 && waited.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        recorded += recorder.readAllStandardOutput();
    }
    EXPECT_EQ(queue.currentIndex(), 1) << "the queue moved on at the song's end";
    EXPECT_TRUE(player.isPlaying());
    recorder.kill();
    recorder.waitForFinished(-1);
    recorded += recorder.readAllStandardOutput();
    player.stop();

    int peak = 0;
    for (qsizetype i = 0; i + 1 < recorded.size(); i += 2) {
        int16_t v;
        std::memcpy(&v, recorded.constData() + i, 2);
        peak = std::max(peak, std::abs(int(v)));
    }
    EXPECT_GT(recorded.size(), 44100 * 4) << "a second of the monitor at least";
    EXPECT_GT(peak, 3000) << "the null sink's monitor heard the song";
}

}  // namespace
}  // namespace velkor::player

// The player through the sound card's road: QAudioSink into a PulseAudio
// server of the test's own with only a null sink, whose monitor is recorded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>
#include <cstring>

#include "player_test_support.hpp"
#include "velkor/foundation_testing/null_sink_server.hpp"
#include "velkor/library/playback_queue.hpp"

namespace velkor::library {
namespace {

// Two tones are queued, 3 s and 10 s long. The queue has to reach index 1 by itself when the first
// ends, and the recorded monitor shows that sound reached the server.
TEST(LivePlayer, AThreeSecondSongPlaysToItsEndOnTheSoundServerAndTheQueueMovesOn) {
    for (const char* tool : {"pulseaudio", "parec"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
    // Declared before the server, so it is destroyed after it: the folder with the server's socket
    // outlives the server.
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
    // The queue is handed plain pointers to objects declared above it, so they are destroyed after
    // it.
    PlaybackQueue queue(&files, &random);
    queue.configure(&player);
    std::vector<Track> tracks;
    // The second song is long enough to be still playing when isPlaying is checked after the
    // change of index.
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
    recorder.start("parec", {"--server=unix:" + QString::fromStdString(server.socket()),
                             "--device=velkor_null.monitor", "--raw", "--format=s16le",
                             "--rate=44100", "--channels=2"});
    ASSERT_TRUE(recorder.waitForStarted(-1));
    queue.playAll(tracks, 0);
    ASSERT_FALSE(player.loadFailed()) << "no sound server reached";
    ASSERT_TRUE(player.isPlaying());
    QByteArray recorded;
    // Real time, bounded generously: the song's 3 s and the sink's latency.
    QElapsedTimer waited;
    waited.start();
    while (queue.currentIndex() != 1 && waited.elapsed() < 120000) {
        // Events have to run here, or whatever reaches the player and the queue through the event
        // loop would not be delivered while the test waits.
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
    // Samples are 16 bit, so the step is two bytes, and i + 1 < size passes over an odd byte left
    // by the kill. Widening to int before abs keeps -32768 in range: it becomes 32768.
    for (qsizetype i = 0; i + 1 < recorded.size(); i += 2) {
        int16_t v;
        std::memcpy(&v, recorded.constData() + i, 2);
        peak = std::max(peak, std::abs(int(v)));
    }
    // One second is 44100 frames of 2 channels at 2 bytes, so 176400 bytes.
    EXPECT_GT(recorded.size(), 44100 * 4) << "a second of the monitor at least";
    EXPECT_GT(peak, 3000) << "the null sink's monitor heard the song";
}

}  // namespace
}  // namespace velkor::library

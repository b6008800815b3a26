// The engine through the sound card's road: QAudioSink into a PulseAudio
// server of the test's own with only a null sink.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QFile>
#include <QProcess>

#include <chrono>
#include <cmath>
#include <thread>

#include "stem_test_audio.hpp"
#include "velkor/foundation/audio_output.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation_testing/null_sink_server.hpp"
#include "velkor/stem_sessions/engine/stem_engine.hpp"

namespace velkor::stem_sessions::engine {
namespace {

// The sample count is seconds times 48,000, cut to a whole number, so 12 seconds give 576,000
// samples. Each phase is worked out from the index in double, so no error builds up over a long
// tone.
std::vector<float> tone(double seconds, double hz, float amplitude) {
    std::vector<float> v(static_cast<size_t>(seconds * 48000));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = amplitude * float(std::sin(2.0 * 3.14159265358979 * hz * double(i) / 48000));
    return v;
}

// In a process of its own (see CMakeLists.txt): a process's sound system
// keeps its first server's connection.
TEST(LiveStemEngineHeldGui, HoldingTheGuiThreadTwoSecondsLeavesNoGapInWhatTheSinkReceived) {
    for (const char* tool : {"pulseaudio", "parec"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir tmp;
    // The server's files lie inside tmp. Declared after it, the server is destroyed first, while
    // its directory still exists.
    foundation_testing::NullSinkServer server(tmp.path().toStdString() + "/pulse");
    ASSERT_TRUE(server.ready()) << server.log().toStdString();
    // Set before the engine makes its device output, since the PulseAudio client library takes the
    // server's address from this variable when it connects.
    qputenv("PULSE_SERVER", QByteArray::fromStdString("unix:" + server.socket()));

    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    // Twelve seconds outlast the five-second position waited for below, so the stems cannot run
    // out first. Two tones of 0.3 sum to 0.6 at most, well short of clipping.
    const QString one = stem_testing::sox_file(tmp, "one.wav", 48000, 2, tone(12, 220, 0.3f));
    const QString two = stem_testing::sox_file(tmp, "two.flac", 48000, 1, tone(12, 330, 0.3f));
    foundation::ToastManager toasts{foundation::random_uuid_source(), nullptr};
    StemEngine engine(foundation::make_device_audio_output(), nullptr, &toasts);
    engine.loadStems({{a, QUrl::fromLocalFile(one)}, {b, QUrl::fromLocalFile(two)}});

    // Into a file, not a pipe: a full pipe would stall the recorder and make gaps of its own.
    const QString recording = tmp.path() + "/monitor.raw";
    QProcess recorder;
    recorder.setStandardOutputFile(recording);
    // The recorder starts before play(), so the recording takes in the playback from its first
    // sound.
    ASSERT_TRUE(server.recordMonitor(recorder, 48000));
    engine.play();
    ASSERT_TRUE(engine.isPlaying()) << toasts.currentMessage().toStdString();
    QElapsedTimer waited;
    waited.start();
    // Half a second of ordinary event handling puts the hold in the middle of running playback,
    // not at its start.
    while (waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The GUI thread held, as a long store operation would.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    waited.restart();
    // Ends when playback stops, when five seconds are reached or after 30 seconds of real time, so
    // a stalled sink fails the check below instead of hanging the test.
    while (engine.isPlaying() && engine.currentTime() < 5.0 && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GE(engine.currentTime(), 5.0) << "the session played on after the hold";
    // The recorder must have exited before its file is read, or the last of the recording could be
    // absent.
    recorder.terminate();
    recorder.waitForFinished(-1);
    engine.unload();

    QFile file(recording);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray recorded = file.readAll();
    // Four bytes a frame at 48 kHz make 576,000 bytes. Without this floor an empty recording could
    // pass the gap check.
    ASSERT_GT(recorded.size(), 48000 * 4 * 3) << "three seconds of the monitor at least";
    // 10 ms at 48 kHz.
    const int64_t gap = foundation_testing::longest_gap_frames(recorded);
    // If the mix waited on the GUI thread, the two-second hold would show as a gap of up to 96,000
    // frames, far over the 480 allowed.
    EXPECT_LE(gap, 480) << "a gap of " << gap * 1000 / 48000 << " ms while the GUI was held";
}

TEST(LiveStemEngine, ASessionPlaysOnTheSoundServerAndItsPositionAdvances) {
    for (const char* tool : {"pulseaudio", "pactl"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir tmp;
    foundation_testing::NullSinkServer server(tmp.path().toStdString() + "/pulse");
    ASSERT_TRUE(server.ready()) << server.log().toStdString();
    qputenv("PULSE_SERVER", QByteArray::fromStdString("unix:" + server.socket()));

    std::vector<float> tone(3 * 48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * float(std::sin(2.0 * 3.14159265358979 * 440.0 * double(i) / 48000));
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    const QString one = stem_testing::sox_file(tmp, "one.wav", 48000, 2, tone);
    // The same 144,000 samples labelled 44.1 kHz last about 3.27 seconds, so the two stems differ
    // in rate as well as in channels and file format.
    const QString two = stem_testing::sox_file(tmp, "two.flac", 44100, 1, tone);

    foundation::ToastManager toasts{foundation::random_uuid_source(), nullptr};
    StemEngine engine(foundation::make_device_audio_output(), nullptr, &toasts);
    engine.loadStems({{a, QUrl::fromLocalFile(one)}, {b, QUrl::fromLocalFile(two)}});
    // Checked before play(), so a stem that failed to load is not mistaken for a fault of the
    // sound server.
    ASSERT_TRUE(engine.missingStemIDs().isEmpty());
    engine.play();
    ASSERT_TRUE(engine.isPlaying()) << toasts.currentMessage().toStdString();
    QElapsedTimer waited;
    waited.start();
    // The event loop has to turn here for the position to be brought up to date, and the 60-second
    // bound keeps a sink that does not pull from hanging the test.
    while (engine.isPlaying() && engine.currentTime() < 0.5 && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GE(engine.currentTime(), 0.5) << "the position advanced as the sink pulled";
    EXPECT_FALSE(engine.stemLevels().empty());
    // Called while still playing: unloading has to stop the transport and forget the stems, which
    // takes the duration back to 0.
    engine.unload();
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(engine.duration(), 0.0);
}

}  // namespace
}  // namespace velkor::stem_sessions::engine

// The engine through the sound card's road: QAudioSink into a PulseAudio
// server of the test's own with only a null sink.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

#include "stem_test_audio.hpp"
#include "velkor/foundation/audio_output.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation_testing/null_sink_server.hpp"
#include "velkor/stem_sessions/stem_engine.hpp"

namespace velkor::stem_sessions {
namespace {

// The test runs one session from file to sink: a private server starts, two stems are written and
// loaded, the engine plays, and the event loop turns until the position has moved. PULSE_SERVER is
// set before the output is made, so the PulseAudio client connects to the test's own socket and
// not to the user's server. Without the tools the test skips rather than fails.
TEST(LiveStemEngine, ASessionPlaysOnTheSoundServerAndItsPositionAdvances) {
    for (const char* tool : {"pulseaudio", "pactl"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir tmp;
    foundation_testing::NullSinkServer server(tmp.path().toStdString() + "/pulse");
    ASSERT_TRUE(server.ready()) << server.log().toStdString();
    qputenv("PULSE_SERVER", QByteArray::fromStdString("unix:" + server.socket()));

    // Even if split over two channels, 144000 samples last 1.5 s at 48 kHz, well beyond the 0.5 s
    // awaited below.
    std::vector<float> tone(3 * 48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * float(std::sin(2.0 * 3.14159265358979 * 440.0 * double(i) / 48000));
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    const QString one = stem_testing::sox_file(tmp, "one.wav", 48000, 2, tone);
    const QString two = stem_testing::sox_file(tmp, "two.flac", 44100, 1, tone);

    foundation::ToastManager toasts{foundation::random_uuid_source(), nullptr};
    StemEngine engine(foundation::make_device_audio_output(), nullptr, &toasts);
    engine.loadStems({{a, QUrl::fromLocalFile(one)}, {b, QUrl::fromLocalFile(two)}});
    ASSERT_TRUE(engine.missingStemIDs().isEmpty());
    engine.play();
    ASSERT_TRUE(engine.isPlaying()) << toasts.currentMessage().toStdString();
    QElapsedTimer waited;
    waited.start();
    // The loop ends on a stop, on half a second played or after 60 s, so a stalled sink cannot
    // hang the run. The 50 ms is a ceiling on event handling, not a pause.
    while (engine.isPlaying() && engine.currentTime() < 0.5 && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_GE(engine.currentTime(), 0.5) << "the position advanced as the sink pulled";
    EXPECT_FALSE(engine.stemLevels().empty());
    engine.unload();
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(engine.duration(), 0.0);
}

}  // namespace
}  // namespace velkor::stem_sessions

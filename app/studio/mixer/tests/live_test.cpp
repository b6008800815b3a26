// Live meters under a private JACK server with its dummy driver: a playing
// sine moves the strip meter and the master readouts; stopped, they fall
// back to silence.
#include <QElapsedTimer>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include "../../../../engine/render/tests/dummy_jack.hpp"
#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/studio/mixer/mixer_dock.hpp"
#include "velkor/studio/view_model/project_saver.hpp"

namespace velkor::studio::testing {
namespace {

using namespace velkor::engine_client;

// Keeps the Qt event loop running while waiting, since polled snapshots are delivered through it
// and a plain sleep would hold them back. The condition is asked once more at the end, so one that
// comes true at the deadline still counts.
template <class P>
bool live_mixer_wait(P done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(LiveStudioMixer, APlayingSineMovesTheMetersAndStoppedTheyFall) {
    ::unsetenv("JACK_NO_START_SERVER");
    // The server is declared outside the inner block, so it outlives the engine that connects to
    // it. Without a working jackd the test is skipped, not failed.
    render::testing::DummyJack jack;
    if (!jack.ready()) GTEST_SKIP() << "jackd could not start: " << jack.why();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // Everything that uses the project directory lives in this block and is destroyed before
        // the directory is removed at the end.
        RealStudioEngineSeams seams;
        seams.log = [](const std::string&) {};
        auto made =
            RealStudioEngine::create((dir.path() + "/Live.vstudio").toStdString(), true, seams);
        ASSERT_TRUE(made) << made.error().description();
        auto engine = std::make_shared<AsyncStudioEngine>(std::move(*made));
        auto sendNow = [&](const StudioEngineCommand& c) {
            // Blocks until the engine has answered, because the import below needs the track to
            // exist. A future that finishes without a result yields a default one.
            auto f = engine->send(c);
            f.waitForFinished();
            return f.resultCount() ? f.result() : StudioCommandResult{};
        };
        const std::string wav = (dir.path() + "/sine.wav").toStdString();
        // An amplitude of 0.5 peaks near -6 dB, well above the -20 awaited below. The file lasts
        // 20 seconds, and the test needs the sox program.
        ASSERT_EQ(std::system(("sox -n -r 48000 -c 1 -b 16 '" + wav +
                               "' synth 20 sine 440 vol 0.5 2>/dev/null")
                                  .c_str()),
                  0);
        ASSERT_TRUE(sendNow(cmd::TrackAdd{"sine", "Sine", 0}).ok);
        const auto imported = sendNow(cmd::Catalog{
            "import.audio",
            {{"sourcePath", wav}, {"targetTrackId", "sine"}, {"startTicks", 0}, {"clipId", "c1"}}});
        ASSERT_TRUE(imported.ok) << imported.message.value_or("");
        // ensureLive belongs to the real engine only, hence the cast, and it is run through the
        // async wrapper so that it executes where the core is used.
        auto live = engine->run([](StudioEngineCore& core) {
            if (auto* real = dynamic_cast<RealStudioEngine*>(&core)) real->ensureLive();
        });
        live.waitForFinished();

        foundation::RealScheduler real;
        StudioProjectSaver saver{&real};
        StudioViewModelSeams vs;
        vs.scheduler = &real;
        vs.saver = &saver;
        // The scheduler and saver are handed over as pointers, so they are declared first and
        // destroyed after the view model and the dock.
        StudioViewModel vm(engine, vs);
        StudioMixerDock dock;
        dock.setModel(&vm);
        vm.startPolling();
        // The first snapshot must bring the strip before peak() may read row 0.
        ASSERT_TRUE(live_mixer_wait([&] { return dock.strips()->rowCount() == 1; }, 30000));
        const auto peak = [&] {
            return dock.strips()
                ->data(dock.strips()->index(0), StudioMixerStripsModel::PeakRole)
                .toDouble();
        };
        EXPECT_LE(peak(), -60);
        EXPECT_EQ(dock.masterTexts().value("truePeak").toString(), QStringLiteral("TP --"));
        vm.play();
        // Strip and master are awaited together, since the two meters need not rise in the same
        // snapshot.
        ASSERT_TRUE(
            live_mixer_wait([&] { return peak() > -20 && dock.masterPeakDB() > -20; }, 60000))
            << peak() << " " << dock.masterPeakDB();
        // A steady sine's RMS lies about 3 dB under its peak, so -40 leaves a wide margin.
        EXPECT_GT(dock.masterRmsDB(), -40);
        EXPECT_NE(dock.masterTexts().value("truePeak").toString(), QStringLiteral("TP --"));
        vm.stop();
        // After the stop the levels fall over time, so silence is awaited too, at the same -60
        // that was required before playing.
        ASSERT_TRUE(
            live_mixer_wait([&] { return peak() <= -60 && dock.masterPeakDB() <= -60; }, 60000))
            << peak() << " " << dock.masterPeakDB();
    }
    std::filesystem::remove_all(dir.path().toStdString());
}

}  // namespace
}  // namespace velkor::studio::testing

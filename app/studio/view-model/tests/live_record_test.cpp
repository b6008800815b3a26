// One punch on the real scheduler into a JACK server's dummy capture: a bar
// at 240 BPM (one second) after the count-in, and the clip that lands spans
// exactly that bar. Every wait is bounded and ends on what it waits for.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>

#include "../../../../engine/render/tests/dummy_jack.hpp"
#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {
namespace {

namespace cmd = engine_client::cmd;

// Calls done() again after each pass over the Qt event queue, so callbacks queued for this thread
// get to run between two checks. The limit, in milliseconds, is looked at only after done() has
// said no: a condition that holds on the first call succeeds even with a limit of 0, and a done()
// that blocks is not cut short.
template <class F>
bool live_record_wait(F done, int limitMs) {
    QElapsedTimer bound;
    bound.start();
    while (!done()) {
        if (bound.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(LiveRecord, AOneBarPunchAt240BpmLandsExactlyThatBar) {
    ::unsetenv("JACK_NO_START_SERVER");
    // Declared outside the inner block, so the server outlives the engine and the view model that
    // use it. A machine where it cannot start skips the test instead of failing it.
    render::testing::DummyJack jack;
    if (!jack.ready()) GTEST_SKIP() << "jackd could not start: " << jack.why();

    // mkdtemp writes the final name over the X characters in place, so the template has to be a
    // writable string, and the path is taken from it only afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / "velkor-live-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const std::filesystem::path dir = tmpl;
    {
        // The engine, saver and view model live in this block, so they are destroyed before the
        // directory under them is removed.
        engine_client::RealStudioEngineSeams seams;
        seams.log = [](const std::string&) {};
        auto made =
            engine_client::RealStudioEngine::create((dir / "Live.vstudio").string(), true, seams);
        ASSERT_TRUE(made) << made.error().description();
        auto engine = std::make_shared<engine_client::AsyncStudioEngine>(std::move(*made));
        // Blocks until the command has finished. A future that ends without a result gives a
        // default StudioCommandResult, because result() may not be called on an empty future.
        auto sendNow = [&](const engine_client::StudioEngineCommand& c) {
            auto f = engine->send(c);
            f.waitForFinished();
            return f.resultCount() ? f.result() : engine_client::StudioCommandResult{};
        };
        ASSERT_TRUE(sendNow(cmd::TrackAdd{"voice", "Voice", 0}).ok);
        ASSERT_TRUE(sendNow(cmd::Catalog{"track.arm", {{"trackId", "voice"}, {"armed", true}}}).ok);
        // At 240 BPM a beat lasts 60 / 240 = 0.25 s, so a bar of four beats, 3840 ticks, lasts one
        // second.
        ASSERT_TRUE(sendNow(cmd::ProjectSetTempo{240}).ok);

        // The view model is handed plain pointers to the scheduler and the saver, so both are
        // declared before it and destroyed after it.
        foundation::RealScheduler real;
        StudioProjectSaver saver{&real};
        StudioViewModelSeams vs;
        vs.scheduler = &real;
        vs.saver = &saver;
        StudioViewModel vm(engine, vs);
        auto adopted = vm.adoptFresh();
        ASSERT_TRUE(live_record_wait([&] { return adopted.isFinished(); }, 30000));
        ASSERT_TRUE(vm.firstArmedTrack());
        StudioSelection bar2;
        // The region spans 7680 - 3840 = 3840 ticks, one bar. The landed clip is checked below
        // against this same start and this same length.
        bar2.region = StudioRegionSelection{3840, 7680, {}};
        vm.setSelection(bar2);

        vm.toggleRecord();
        // The count-in (four beats of 0.25 s), the bar, the punch-out and the
        // landing: the clip appears on the track.
        std::optional<engine_client::StudioClipSnapshot> landed;
        const bool done = live_record_wait(
            [&] {
                // No snapshot is asked for while the count-in still runs; the wait just goes back
                // to pumping events.
                if (vm.countInRemaining() > 0) return false;
                auto f = engine->snapshot(std::nullopt);
                f.waitForFinished();
                if (!f.resultCount()) return false;
                const std::optional<engine_client::StudioProjectSnapshot> snap = f.result();
                if (!snap) return false;
                // The clip is copied out because the snapshot dies with this call. Once set,
                // landed keeps its value from one check to the next.
                for (const auto& t : snap->tracks)
                    if (t.name == "Voice" && !t.clips.empty()) landed = t.clips.front();
                // Both halves are needed: a clip seen while the transport still reports recording
                // does not end the wait, so the length is read after the punch-out.
                return landed.has_value() && !snap->transport.recording;
            },
            120000);
        ASSERT_TRUE(done) << "no clip landed";
        EXPECT_EQ(landed->startTicks, 3840);
        EXPECT_EQ(landed->lengthTicks, 3840);
        EXPECT_FALSE(landed->isMidi);
        // The stop path stopped the transport it started.
        ASSERT_TRUE(live_record_wait(
            [&] {
                // The first wait looks at the recording flag alone. Playback and input listening
                // are separate flags, so they get a wait of their own, which ends only when both
                // are off in the same snapshot.
                auto f = engine->snapshot(std::nullopt);
                f.waitForFinished();
                if (!f.resultCount()) return false;
                const std::optional<engine_client::StudioProjectSnapshot> snap = f.result();
                return snap && !snap->transport.isPlaying && !snap->transport.inputListening;
            },
            30000));
    }
    std::error_code ec;
    // The error_code overload reports a failed removal through ec instead of throwing, so leftover
    // files do not fail the test.
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace velkor::studio

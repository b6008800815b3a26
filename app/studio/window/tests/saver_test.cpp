// The project saver and its indicator on the real engine over a fresh package.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QKeySequence>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include <nlohmann/json.hpp>

#include "velkor/engine_client_qt/studio_engine_factory.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/studio/window/save_indicator.hpp"

namespace velkor::studio {
namespace {

namespace fs = std::filesystem;

// Spins the Qt event loop for 2 ms of real time per pass, then runs the scheduler's due work,
// until `done` holds or `boundMs` of real time has gone by. No time step is passed to the
// scheduler here, so a test that waits on virtual time must call `advance` itself, usually inside
// `done`.
template <class P>
bool saver_turn_until(foundation::VirtualScheduler& s, P done, int boundMs = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < boundMs) {
        QTest::qWait(2);
        s.runDue();
    }
    // Asks once more after the loop, so a condition met right at the bound still counts. A `done`
    // that advances the clock therefore does so one extra time.
    return done();
}

// One package, saver, engine and view model on a shared virtual clock. Member order matters: the
// saver and the model's seams hold pointers to members declared above them, and members are
// destroyed in reverse. The log sink captures `this`, so a world must stay where it was built.
struct SaverWorld {
    QTemporaryDir dir;
    foundation::VirtualScheduler scheduler;
    StudioProjectSaver saver{&scheduler};
    engine_client::StudioEngineChoice choice;
    std::unique_ptr<StudioViewModel> model;
    std::vector<std::string> logs;

    SaverWorld() {
        // The JACK variables are set before the engine is made, so that it already sees them when
        // it looks for a server. Setting VELKOR_LIVE_JACK leaves the default server name alone.
        setenv("JACK_NO_START_SERVER", "1", 1);
        if (std::getenv("VELKOR_LIVE_JACK") == nullptr)
            setenv("JACK_DEFAULT_SERVER", "velkor-window-no-server", 1);
        engine_client::StudioPaths paths;
        paths.arguments = {"velkor", "--studio-project", package()};
        paths.temporary = dir.path().toStdString();
        choice = engine_client::StudioEngineFactory::makeDefault(paths);
        // The scheduler and the log sink are installed process-wide, before the model is built,
        // and stay in place until the destructor takes them out.
        foundation::install_scheduler(&scheduler);
        foundation::install_log_sink([this](const std::string& l) { logs.push_back(l); });
        StudioViewModelSeams seams;
        seams.scheduler = &scheduler;
        seams.saver = &saver;
        model = std::make_unique<StudioViewModel>(choice.engine, seams);
    }
    // The model goes first, while the scheduler and sink it may use are still installed. The sink
    // must be cleared before the members die, because it writes into `logs`, which is the first of
    // them to be destroyed.
    ~SaverWorld() {
        model.reset();
        foundation::install_log_sink({});
        foundation::install_scheduler(nullptr);
    }
    std::string package() const { return dir.filePath("Song.vstudio").toStdString(); }
    std::optional<uint64_t> checkpointRevision() const {
        QFile f(QString::fromStdString(package() + "/project.json"));
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        auto j = nlohmann::json::parse(f.readAll().toStdString(), nullptr, false);
        if (!j.is_object()) return std::nullopt;
        for (const char* k : {"revision", "seq", "journalSeq"})
            if (j.contains(k) && j[k].is_number_unsigned()) return j[k].get<uint64_t>();
        return std::nullopt;
    }
    // Starts polling and waits for the model's first snapshot. Call it before `editAndAdopt`,
    // which relies on that polling. A failed ASSERT returns from this helper only, not from the
    // calling test.
    void adoptFirst() {
        model->startPolling();
        ASSERT_TRUE(saver_turn_until(scheduler, [&] { return model->snapshot().has_value(); }));
        scheduler.advance(0.1);
    }
    // Sets the tempo and waits until the model adopts a later revision. The old revision is read
    // before the edit, so the strict comparison cannot be met by state that was already there.
    // Each pass moves the clock by 0.05 s so that scheduled work comes due.
    void editAndAdopt(double bpm) {
        const uint64_t before = model->lastAdoptedRevision();
        model->setTempo(bpm);
        ASSERT_TRUE(saver_turn_until(scheduler, [&] {
            scheduler.advance(0.05);
            return model->lastAdoptedRevision() > before;
        }));
    }
};

// `adoptFirst` is left out on purpose: with no polling started, the saver has no adopted revision
// to write.
TEST(StudioProjectSaverOnEngine, BeforeAdoptionNothingIsSentAndQuitReturnsAtOnce) {
    SaverWorld w;
    ASSERT_TRUE(w.choice.real) << w.choice.fallbackReason.value_or("");
    w.saver.attach(w.choice.engine);
    // No save time is known yet, so the help text leaves it out; after the save below, `savedAt`
    // is set.
    EXPECT_EQ(save_indicator_face(w.saver.status()).help,
              "Your project is saved. It reopens automatically next time you launch.");
    QFuture<bool> f = w.saver.save(false);
    ASSERT_TRUE(saver_turn_until(w.scheduler, [&] { return f.isFinished(); }));
    EXPECT_TRUE(f.result());
    EXPECT_EQ(w.saver.status().kind, StudioProjectSaver::StatusKind::saved);
    EXPECT_TRUE(w.saver.status().savedAt.has_value());
    // False here means there was nothing to checkpoint. A save that runs past its limit also gives
    // false, so the result alone does not tell the two apart.
    EXPECT_FALSE(w.saver.saveSynchronouslyForQuit(3));
}

TEST(StudioProjectSaverOnEngine, AnEditShowsSavingSoonAndTheAutosaveCheckpointsItAt20Seconds) {
    SaverWorld w;
    ASSERT_TRUE(w.choice.real);
    w.saver.attach(w.choice.engine);
    start_autosave(w.saver, &w.scheduler);
    // Built before adoption so that the later label checks show it following the saver's changes.
    // It refers to the saver inside `w`, so it is declared after `w` and destroyed before it.
    StudioSaveIndicatorModel indicator(w.saver);
    w.adoptFirst();
    EXPECT_EQ(indicator.label(), "Saved");  // the opened project counts as saved
    EXPECT_FALSE(w.saver.hasUnsavedRevisions());
    w.editAndAdopt(128);
    EXPECT_EQ(indicator.label(), "Saving soon");
    EXPECT_EQ(indicator.icon(), "dot");
    // Taken before the autosave runs, to show that the checkpoint holds this very edit. The
    // dereference needs an adopted revision, which `editAndAdopt` has waited for.
    const uint64_t edited = *w.saver.latestRevision();
    // The loop's first check comes 20 s after attach; it saves then.
    ASSERT_TRUE(saver_turn_until(w.scheduler, [&] {
        w.scheduler.advance(0.5);
        return w.saver.status().kind == StudioProjectSaver::StatusKind::saved;
    }));
    // The virtual clock is expected to start at 1000. Only a lower bound is checked, since steps
    // of 0.5 s can overshoot the 20 s mark.
    EXPECT_GE(w.scheduler.uptime(), 1000.0 + 20.0);
    EXPECT_EQ(w.saver.checkpointedRevision(), edited);
    EXPECT_EQ(indicator.label(), "Saved");
    EXPECT_TRUE(indicator.help().startsWith("Saved at "));
    EXPECT_TRUE(fs::exists(w.package() + "/project.json"));
}

TEST(StudioProjectSaverOnEngine, QuitCheckpointsTheNewestRevision) {
    SaverWorld w;
    ASSERT_TRUE(w.choice.real);
    w.saver.attach(w.choice.engine);
    w.adoptFirst();
    w.editAndAdopt(140);
    w.editAndAdopt(141);
    // The project file may not exist yet; a default time then stands in, and the later inequality
    // still shows that the file was written.
    const auto jsonBefore = fs::exists(w.package() + "/project.json")
                                ? fs::last_write_time(w.package() + "/project.json")
                                : fs::file_time_type{};
    EXPECT_TRUE(w.saver.saveSynchronouslyForQuit(3));
    EXPECT_EQ(w.saver.checkpointedRevision(), w.saver.latestRevision());
    ASSERT_TRUE(fs::exists(w.package() + "/project.json"));
    EXPECT_NE(fs::last_write_time(w.package() + "/project.json"), jsonBefore);
    QFile f(QString::fromStdString(w.package() + "/project.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Two edits were made, 140 and then 141, so finding the later tempo in the file shows that
    // quitting wrote the newest state.
    EXPECT_TRUE(f.readAll().contains("141"));
}

// Running out of time does not cancel the save. The quit call gives up after 0.1 s with the status
// still `saving`, and once the gate opens the same save finishes as `saved`.
TEST(StudioProjectSaverOnEngine, AHeldReplyGivesFalseAfterTheLimit) {
    SaverWorld w;
    ASSERT_TRUE(w.choice.real);
    w.saver.attach(w.choice.engine);
    w.adoptFirst();
    w.editAndAdopt(150);
    // Hold the engine's worker: the save waits behind this call.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> gate = release->get_future().share();
    (void)w.choice.engine->run([gate](engine_client::StudioEngineCore&) { gate.wait(); });
    EXPECT_FALSE(w.saver.saveSynchronouslyForQuit(0.1));
    EXPECT_EQ(w.saver.status().kind, StudioProjectSaver::StatusKind::saving);
    // The worker stays blocked until this is set, so it has to come before the wait for the save
    // to finish.
    release->set_value();
    ASSERT_TRUE(saver_turn_until(w.scheduler, [&] { return !w.saver.inFlight(); }));
    EXPECT_EQ(w.saver.status().kind, StudioProjectSaver::StatusKind::saved);
}

TEST(StudioProjectSaverOnEngine, ARefusalIsLoggedAndShownAsASaveProblem) {
    SaverWorld w;
    ASSERT_TRUE(w.choice.real);
    w.saver.attach(w.choice.engine);
    StudioSaveIndicatorModel indicator(w.saver);
    w.adoptFirst();
    w.editAndAdopt(132);
    // The package folder becomes a file: the checkpoint cannot be written.
    fs::remove_all(w.package());
    { std::ofstream(w.package()) << "not a folder"; }
    QFuture<bool> f = w.saver.save(true);
    ASSERT_TRUE(saver_turn_until(w.scheduler, [&] { return f.isFinished(); }));
    EXPECT_FALSE(f.result());
    ASSERT_EQ(w.saver.status().kind, StudioProjectSaver::StatusKind::failed);
    const std::string message = w.saver.status().message;
    EXPECT_FALSE(message.empty());
    // The log line must carry exactly the message kept in the status, so the whole entry is
    // matched, prefix included.
    EXPECT_NE(std::find(w.logs.begin(), w.logs.end(), "[ERROR] project.save failed: " + message),
              w.logs.end());
    EXPECT_EQ(indicator.label(), "Save problem");
    EXPECT_EQ(indicator.icon(), "warning");
    EXPECT_TRUE(indicator.help().startsWith(QString::fromStdString(
        "Velkor's could not tidy the project file: " + message + "\nYour work is still safe")));
    // The failure stays on show through a refresh.
    w.saver.refreshStatus();
    EXPECT_EQ(indicator.label(), "Save problem");
}

TEST(StudioSaveIndicator, FacesOfEveryStatus) {
    using K = StudioProjectSaver::StatusKind;
    // The shortcut's native text differs between platforms, so the expected help is built from
    // Qt's own rendering, not a fixed string.
    const QString save = QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText);
    struct Case {
        StudioProjectSaver::Status status;
        StudioSaveIndicatorFace want;
    } cases[] = {
        {{K::saving, std::nullopt, {}},
         {"spinner", "Saving\u2026", "Writing your project to disk."}},
        {{K::pendingCheckpoint, std::nullopt, {}},
         {"dot", "Saving soon",
          "Everything you have done is already written to disk. Velkor's is tidying the project "
          "file so it opens faster next time \u2014 it does this on its own, or press " +
              save + " now."}},
        {{K::failed, std::nullopt, "disk full"},
         {"warning", "Save problem",
          "Velkor's could not tidy the project file: disk full\nYour work is still safe \u2014 "
          "every edit was written to disk as you made it. Try " +
              save + ", and if it keeps failing check that the disk is not full."}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(save_indicator_face(c.status), c.want) << c.want.label.toStdString();
    // A fixed C locale keeps the time format the same on every machine. The expected time is
    // worked out from the same 1700000000 seconds in local time, so the check holds in any time
    // zone.
    const QLocale c(QLocale::C);
    const auto at = save_indicator_face({K::saved, 1.7e9, {}}, c);
    const QTime t = QDateTime::fromSecsSinceEpoch(1700000000).time();
    EXPECT_EQ(at.help, "Saved at " + c.toString(t, QLocale::ShortFormat) +
                           ". It reopens automatically next time you launch.");
}

}  // namespace
}  // namespace velkor::studio

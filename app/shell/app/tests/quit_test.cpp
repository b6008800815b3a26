/*
 * Drives the application delegate's decision to quit while tracks marked for keeping still lie in
 * staging. A rig builds real file, session and library stores in a temporary folder and hands them
 * to the delegate, and each test answers the quit alert through askQuit: 0 saves, 1 quits without
 * saving, 2 cancels. When saving, shouldTerminate replies terminateLater and terminateReady
 * follows once any running generation is cancelled, a short pause has passed and the copies are
 * done. The pause runs on a virtual clock that the tests advance, while worker threads and the
 * child process take real time and are waited for through the event loop. willTerminate then
 * finishes the remaining work.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

#include <filesystem>
#include <fstream>

#include "velkor/engine_client/uuid.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/generation/session_store.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/shell/app/app_delegate.hpp"
#include "velkor/studio/view_model/project_saver.hpp"

using namespace velkor;
using shell::app::AppDelegate;

namespace {

// Members are declared in order of dependence: the stores refer to the settings, folder, clock and
// line lists above them, and the delegate holds plain pointers to the stores, so it is declared
// after them and destroyed before them.
struct QuitRig {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/s.ini"};
    std::vector<std::string> printed, logged;
    library::FileStore files{defaults, tmp.path() + "/Data",
                             [this](const std::string& l) { printed.push_back(l); }};
    generation::SessionStore sessions{&files};
    foundation::VirtualScheduler clock;
    library::LibraryStore library{files, clock,
                                  [this](const std::string& l) { printed.push_back(l); }};
    // Never started, and not handed to the delegate here: a test that wants a back end sets it
    // itself.
    backend::BackendViewModel backend;
    AppDelegate delegate;
    QUuid sessionID = QUuid::createUuid();

    QuitRig() {
        delegate.sessionStore = &sessions;
        delegate.library = &library;
        delegate.scheduler = &clock;
        // The sink is global and captures this rig, so the destructor must replace it before the
        // list it writes to goes.
        foundation::install_log_sink([this](const std::string& l) { logged.push_back(l); });
    }
    ~QuitRig() { foundation::install_log_sink({}); }

    // Upper case without braces, the same form the tracks' file names begin with; on a
    // case-sensitive file system another spelling would be another folder.
    QString stagingDir() const {
        return files.stagingDirectory() + "/" + sessionID.toString(QUuid::WithoutBraces).toUpper();
    }
    // Marked tracks, each with its staging file unless `missing` names it.
    void session(std::vector<std::pair<std::string, bool>> tracks, std::string missing = {}) {
        QDir().mkpath(stagingDir());
        generation::params::StudioSession s;
        s.id = sessionID;
        for (auto& [name, marked] : tracks) {
            // A missing track is still listed in the session and only its file is left out, which
            // makes keeping it fail.
            if (name != missing) {
                QFile f(stagingDir() + "/" + QString::fromStdString(name));
                EXPECT_TRUE(f.open(QIODevice::WriteOnly));
                // Four bytes are enough, since the tests look at where files end up and not at
                // their sound. The file is closed at the end of this block, before anything copies
                // it.
                f.write("RIFF");
            }
            generation::params::StagingTrack t{};
            t.id = QUuid::createUuid();
            t.title = name;
            // Relative to the staging folder, as the generation queue writes them.
            t.audioFileName = sessionID.toString(QUuid::WithoutBraces).toUpper().toStdString() +
                              "/" + name;
            // The name without its extension: "a.wav" gives "a".
            t.variantId = name.substr(0, name.rfind('.'));
            t.duration = 1.0;
            t.isMarkedForKeep = marked;
            s.stagingTracks.push_back(t);
        }
        sessions.setCurrentSession(s);
    }
};

}  // namespace

namespace {

// Runs the event loop until `done` holds; false after 60 s (a hang, never a slow machine).
bool quit_wait_until(const std::function<bool()>& done) {
    // Real time, not the rig's clock, because it waits for worker threads and child processes.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000) return false;
        // Delivers what other threads have queued for this one, such as the end of a copy; without
        // it the condition could stay false for good.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

std::vector<std::string> quit_lines_of(const std::string& path) {
    std::vector<std::string> out;
    // A file that does not exist yet gives an empty list, so callers can poll until the first line
    // arrives.
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

}  // namespace

TEST(QuitDecision, NoMarkedTrackEndsAtOnceAndLeavesTheSession) {
    QuitRig rig;
    rig.session({{"a.wav", false}});
    bool asked = false;
    rig.delegate.askQuit = [&](const shell::app::QuitAlert&) {
        // Answering 2 would cancel, so a wrongly shown alert would also change the reply.
        asked = true;
        return 2;
    };
    EXPECT_EQ(rig.delegate.shouldTerminate(), AppDelegate::QuitReply::terminateNow);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(rig.sessions.currentSession().has_value());
    EXPECT_TRUE(QFileInfo::exists(rig.stagingDir() + "/a.wav"));
}

TEST(QuitDecision, CancelAndQuitWithoutSaving) {
    struct Case {
        int answer;
        AppDelegate::QuitReply reply;
        bool sessionStays;
    };
    // Cancelling must leave session and files alone; quitting without saving drops both. Neither
    // may put anything in the library.
    for (Case c : {Case{2, AppDelegate::QuitReply::cancel, true},
                   Case{1, AppDelegate::QuitReply::terminateNow, false}}) {
        QuitRig rig;
        rig.session({{"a.wav", true}, {"b.wav", true}});
        QString informative;
        rig.delegate.askQuit = [&](const shell::app::QuitAlert& a) {
            informative = a.informative;
            return c.answer;
        };
        EXPECT_EQ(rig.delegate.shouldTerminate(), c.reply);
        // The alert counts marked tracks, two here; only the start of the text is compared.
        EXPECT_TRUE(informative.startsWith("You have 2 tracks"));
        EXPECT_EQ(rig.sessions.currentSession().has_value(), c.sessionStays);
        EXPECT_EQ(QFileInfo::exists(rig.stagingDir()), c.sessionStays);
        EXPECT_TRUE(rig.library.tracks().empty());
        // After a cancel the application goes on, so there is no ending to test.
        if (c.sessionStays) continue;
        // The cleared folder is deleted on the session store's worker: quit waits for it.
        studio::StudioProjectSaver saver;
        rig.delegate.saver = &saver;
        rig.delegate.willTerminate();
        // Hidden entries count as well: nothing may be left in the staging folder under any name.
        EXPECT_TRUE(QDir(rig.files.stagingDirectory())
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                        .isEmpty());
    }
}

TEST(QuitDecision, SaveAndQuitClearsTheSessionOnlyWhenEveryMarkedTrackCameBack) {
    struct Case {
        const char* name;
        std::string missing;
        bool cleared;
        size_t inLibrary;
    };
    // Two of three tracks are marked. With b.wav missing only a.wav can be kept, so the library
    // gets one track and the session stays, because clearing it would lose track of b.wav.
    for (Case c : {Case{"all kept", "", true, 2}, Case{"one could not be kept", "b.wav", false, 1}}) {
        SCOPED_TRACE(c.name);
        QuitRig rig;
        rig.delegate.backend = &rig.backend;
        rig.session({{"a.wav", true}, {"b.wav", true}, {"c.wav", false}}, c.missing);
        rig.delegate.askQuit = [](const shell::app::QuitAlert&) { return 0; };
        // Made before the call, so that no signal is missed however early it comes.
        QSignalSpy ready(&rig.delegate, &AppDelegate::terminateReady);
        EXPECT_EQ(rig.delegate.shouldTerminate(), AppDelegate::QuitReply::terminateLater);
        // The back end is there without a transport: the pause still holds.
        rig.clock.advance(0.29);
        EXPECT_EQ(ready.count(), 0);
        EXPECT_TRUE(rig.library.tracks().empty());
        rig.clock.advance(0.01);
        // The copies run on the session store's worker: the quit is ready when they are.
        ASSERT_TRUE(quit_wait_until([&] { return ready.count() == 1; }));
        EXPECT_EQ(rig.library.tracks().size(), c.inLibrary);
        EXPECT_EQ(rig.sessions.currentSession().has_value(), !c.cleared);
        EXPECT_EQ(QFileInfo::exists(rig.stagingDir()), !c.cleared);
        // Each kept track is copied out of staging, then filed under its artist and album
        // folders; the library is written at once.
        auto kept = std::find_if(rig.library.tracks().begin(), rig.library.tracks().end(),
                                 [](const library::Track& t) { return t.title == "a.wav"; });
        ASSERT_NE(kept, rig.library.tracks().end());
        // The title already ends in ".wav" and the extension is added to it, hence the doubled
        // ending. The track has no artist or album, hence the two default folders.
        EXPECT_EQ(kept->audioFileName, "Unknown Artist/Singles/a.wav.wav");
        EXPECT_TRUE(
            QFileInfo::exists(rig.files.audioDirectory() + "/Unknown Artist/Singles/a.wav.wav"));
        // Saving runs in the background; reading the file earlier could find the library without
        // the new track.
        rig.library.waitForSaves();
        QFile stored(rig.files.libraryURL());
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        auto onDisk = library::decodeLibrary(stored.readAll().toStdString());
        ASSERT_TRUE(onDisk.has_value());
        EXPECT_EQ(onDisk->values.size(), c.inLibrary);
        if (!c.cleared) {
            // The unmarked track's file stays too: the staging folder is kept whole or removed
            // whole.
            EXPECT_TRUE(QFileInfo::exists(rig.stagingDir() + "/c.wav"));
            ASSERT_FALSE(rig.logged.empty());
            // Counts marked tracks only, so c.wav is not among the two.
            EXPECT_EQ(rig.logged.back(),
                      "[ERROR] [AppDelegate] Kept 1 of 2 marked tracks; the session and its "
                      "staging files stay.");
        }
    }
}

TEST(QuitDecision, WithoutABackEndThereIsNoPause) {
    QuitRig rig;
    rig.session({{"a.wav", true}});
    rig.delegate.askQuit = [](const shell::app::QuitAlert&) { return 0; };
    QSignalSpy ready(&rig.delegate, &AppDelegate::terminateReady);
    rig.delegate.shouldTerminate();
    // The clock is never advanced here, so with any pause on it the signal would not come and this
    // wait would fail.
    ASSERT_TRUE(quit_wait_until([&] { return ready.count() == 1; }));
    EXPECT_FALSE(rig.sessions.currentSession().has_value());
}

TEST(QuitDecision, StoresNotHandedOverYetEndAtOnce) {
    AppDelegate d;
    // Neither stores nor an alert are set, so the reply has to come without touching either.
    EXPECT_EQ(d.shouldTerminate(), AppDelegate::QuitReply::terminateNow);
    studio::StudioProjectSaver saver;
    d.saver = &saver;
    d.willTerminate();  // no engine: returns at once
}

TEST(QuitDecision, SaveAndQuitCancelsTheGenerationFirstAndQuitLeavesNoChild) {
    struct Case {
        const char* name;
        std::string scenario;
        double toAnswer;  // seconds of the clock before the call ends
    };
    // In the first case the cancel call is answered and the clock need not move. In the second the
    // child stays silent, and the call ends only when 5 s have passed on the clock.
    for (const Case& c : {Case{"the back end answers", "", 0},
                          Case{"the back end never answers", "on cancel_generation silent\n", 5}}) {
        SCOPED_TRACE(c.name);
        QuitRig rig;
        QTemporaryDir bin;
        const std::string python = bin.path().toStdString() + "/python3";
        // The double keeps its scenario and its record of input beside the name it was started
        // under, so a link in a fresh folder gives each case files of its own.
        std::filesystem::create_symlink(VELKOR_BACKEND_DOUBLE, python);
        std::ofstream(python + ".scenario") << c.scenario;
        backend::BackendHost host = backend::BackendHost::system();
        // Every other variable reads as unset, so the settings of the machine running the test do
        // not reach the host. The lambda refers to python, which must outlive the view model.
        host.env = [&](std::string_view n) -> std::optional<std::string> {
            if (n == "VELKOR_PYTHON") return python;
            if (n == "VELKOR_PYTHON_PROJECT_DIR") return std::string(VELKOR_BACKEND_FIXTURES);
            return std::nullopt;
        };
        foundation::ToastManager toasts(foundation::random_uuid_source(), &rig.clock);
        auto vm = std::make_unique<backend::BackendViewModel>(
            backend::BackendViewModel::Seams{host, &rig.clock, &toasts, nullptr});
        vm->start({});
        ASSERT_TRUE(quit_wait_until([&] { return vm->isConnected(); }));
        // Taken while the client exists; once the view model is gone there is nothing left to ask.
        const int64_t pid = vm->client()->processId();
        rig.delegate.backend = vm.get();
        rig.session({{"a.wav", true}});
        rig.delegate.askQuit = [](const shell::app::QuitAlert&) { return 0; };
        QSignalSpy ready(&rig.delegate, &AppDelegate::terminateReady);
        EXPECT_EQ(rig.delegate.shouldTerminate(), AppDelegate::QuitReply::terminateLater);
        ASSERT_TRUE(quit_wait_until([&] { return !quit_lines_of(python + ".input").empty(); }));
        // The first line the child received, so nothing was sent ahead of the cancel.
        const std::string line = quit_lines_of(python + ".input").at(0);
        // The opening is 23 characters and the id a UUID of 36, so the rest starts at 59. The id
        // differs on every run and is skipped.
        EXPECT_EQ(line.substr(0, 23), R"({"jsonrpc":"2.0","id":")");
        EXPECT_EQ(line.substr(59), R"(","method":"cancel_generation"})");
        rig.clock.advance(c.toAnswer);
        // The pause follows the call's end.
        ASSERT_TRUE(quit_wait_until([&] { return rig.clock.hasTimerWithin(0.3); }));
        EXPECT_EQ(ready.count(), 0);
        rig.clock.advance(0.3);
        ASSERT_TRUE(quit_wait_until([&] { return ready.count() == 1; }));
        EXPECT_EQ(rig.library.tracks().size(), 1u);

        studio::StudioProjectSaver saver;
        rig.delegate.saver = &saver;
        rig.delegate.willTerminate();
        // Read before the view model is destroyed: willTerminate itself has to stop the back end.
        EXPECT_EQ(vm->statusMessage().toStdString(), "Backend stopped");
        vm.reset();
        // Signal 0 sends nothing and only asks whether the process exists. A failure means the
        // child has ended and been reaped, since a zombie would still be found.
        EXPECT_NE(::kill(pid_t(pid), 0), 0);
    }
}

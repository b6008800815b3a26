/*
 * Runs the application against a real audio folder and library file, with settings in a temporary
 * directory and time on a virtual clock. The test writes its files first, then starts the app, so
 * the start-up pass finds them. From there it compares three views of the same track: the store in
 * memory, the audio file's place on disk, and the saved record read back through the decoder. The
 * clock moves only when the test says so, which lets it look at the disk before and after a
 * delayed save.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

#include "shell_test_support.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/shell_app/velkor_music_studio_app.hpp"

using namespace velkor;
using shell_app::VelkorMusicStudioApp;

namespace {

struct LibraryPassRig {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    foundation::VirtualScheduler clock;
    QQmlApplicationEngine engine;
    std::unique_ptr<VelkorMusicStudioApp> app;

    LibraryPassRig() {
        foundation::install_defaults(&defaults);
        foundation::install_scheduler(&clock);
        defaults.setValue(VelkorMusicStudioApp::hasLaunchedBeforeKey, true);
        defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
        app = std::make_unique<VelkorMusicStudioApp>(engine, QStringList{"velkor-studio"});
    }
    // The app is destroyed while the clock and defaults it was started with are still installed;
    // the globals are cleared before those members go.
    ~LibraryPassRig() {
        app.reset();
        foundation::install_scheduler(nullptr);
        foundation::install_defaults(nullptr);
    }
};

// A file that cannot be opened or decoded gives an empty list, so check the size before indexing.
std::vector<library::Track> libraryOnDisk() {
    QFile f(library::FileStore::shared().libraryURL());
    if (!f.open(QIODevice::ReadOnly)) return {};
    auto r = library::decodeLibrary(f.readAll().toStdString());
    return r ? r->values : std::vector<library::Track>{};
}

}  // namespace

// The first show removes the record of a deleted file and imports the song
// the user put into the audio folder; Library > Organize All Files
// (Shift+Ctrl+O) then files it, and the moved record reaches "library.json"
// with the debounced save.
TEST(ShellLibraryPass, StartUpImportsTheAudioFolderAndShiftCtrlOOrganisesIt) {
    auto& files = library::FileStore::shared();
    const QString audio = files.audioDirectory();
    QDir().mkpath(audio);
    // A quarter of a second is 11025 samples at 44100 Hz, and 0.25 is exact in binary, so the
    // duration can be compared exactly later.
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 '" + audio.toStdString() +
                           "/take.wav' synth 0.25 sine 440 >/dev/null 2>&1")
                              .c_str()),
              0);
    library::Track gone;
    gone.id = QUuid::createUuid();
    gone.title = "Gone";
    gone.audioFileName = "gone.wav";
    {
        QFile f(files.libraryURL());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(library::encodeLibrary({gone})));
    }
    {
        // The scope ends the app before the clean-up below deletes its files.
        LibraryPassRig rig;
        auto& store = rig.app->library;
        QQuickWindow* w = rig.app->openWindow("");
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(store.tracks().size(), 1u);
        rig.clock.runDue();
        // The size is 1 both before and after the pass, as one record goes and another comes, so
        // the file name is what shows that it has finished.
        ASSERT_TRUE(shell_test::spin_until([&] {
            return store.tracks().size() == 1 && store.tracks()[0].audioFileName == "take.wav";
        }));
        EXPECT_EQ(store.tracks()[0].title, "take");
        EXPECT_DOUBLE_EQ(store.tracks()[0].duration, 0.25);
        ASSERT_EQ(libraryOnDisk().size(), 1u);
        EXPECT_EQ(libraryOnDisk()[0].audioFileName, "take.wav");

        // The shortcut needs an active window, so the key is sent only once the window is exposed
        // and active.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
        w->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, 30000));
        QTest::keyClick(w, Qt::Key_O, Qt::ShiftModifier | Qt::ControlModifier);
        ASSERT_EQ(store.tracks().size(), 1u);
        EXPECT_EQ(store.tracks()[0].audioFileName, "Unknown Artist/Singles/take.wav");
        EXPECT_TRUE(QFileInfo::exists(audio + "/Unknown Artist/Singles/take.wav"));
        EXPECT_FALSE(QFileInfo::exists(audio + "/take.wav"));
        EXPECT_EQ(libraryOnDisk()[0].audioFileName, "take.wav") << "saved after the debounce";
        // Advancing by exactly the save delay makes the pending save due without a real wait.
        rig.clock.advance(library::LibraryStore::saveDelay);
        ASSERT_EQ(libraryOnDisk().size(), 1u);
        EXPECT_EQ(libraryOnDisk()[0].audioFileName, "Unknown Artist/Singles/take.wav");
    }
    QDir(audio + "/Unknown Artist").removeRecursively();
    QFile::remove(files.libraryURL());
}

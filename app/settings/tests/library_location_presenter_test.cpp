#include <gtest/gtest.h>

#include <QProcess>
#include <QUrl>

#include <condition_variable>
#include <mutex>

#include "library_panes_rig.hpp"
#include "velkor/generation/models/generation_model_store.hpp"
#include "velkor/settings/library_location_presenter.hpp"

using namespace settings_test;
using velkor::settings::LibraryLocationPresenter;

namespace {

struct LocationRig : LibraryRig {
    std::unique_ptr<LibraryLocationPresenter> pane = std::make_unique<LibraryLocationPresenter>();
    LocationRig() {
        put(files->libraryURL(), "[]");
        put(files->audioDirectory() + "/a.wav", QByteArray(1000, 'a'));
        put(files->artworkDirectory() + "/cover.png", QByteArray(500, 'p'));
        store->load();
        pane->setLibrary(store.get());
        pane->refreshInfo();
    }
    // Picks `folder` in the chooser.
    void choose(const QString& folder) {
        pane->chooseNewLocation();
        ASSERT_TRUE(pane->chooser()->asking());
        QDir().mkpath(folder);
        pane->chooser()->accept({QUrl::fromLocalFile(folder)});
    }
    std::optional<QString> key() const {
        return defaults.stringValue(library::FileStore::customPathKey);
    }
};

qint64 find_total(const QString& folder) {
    QProcess find;
    find.start("find", {folder, "!", "-type", "d", "-printf", "%s\\n"});
    find.waitForFinished(-1);
    qint64 total = 0;
    for (const QByteArray& line : find.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) total += line.toLongLong();
    return total;
}

}  // namespace

TEST(LibraryLocationPane, CalculatingUntilTheFirstWalkThenTheSizeFindCounts) {
    LocationRig rig;
    EXPECT_EQ(rig.pane->librarySize(), "Calculating...");
    EXPECT_EQ(rig.pane->currentPath(), rig.defaultDir());
    EXPECT_FALSE(rig.pane->isCustomLocation());
    put(rig.files->baseDirectory() + "/.hidden", QByteArray(7, 'h'));
    QFile::link(rig.files->libraryURL(), rig.files->baseDirectory() + "/link");
    // Walks run in turn, the last one started is the last to finish.
    rig.pane->refreshInfo();
    rig.settle();
    const qint64 total = find_total(rig.files->baseDirectory());
    EXPECT_EQ(velkor::generation::models::GenerationModelStore::directorySize(
                  rig.files->baseDirectory().toStdString()),
              total);
    EXPECT_EQ(rig.pane->librarySize(), LibraryLocationPresenter::sizeText(total));
    EXPECT_EQ(LibraryLocationPresenter::sizeText(0), "0 bytes");
}

TEST(LibraryLocationPane, ACancelledChooserStartsNothing) {
    LocationRig rig;
    rig.pane->chooseNewLocation();
    rig.pane->chooser()->cancel();
    EXPECT_FALSE(rig.pane->showMoveConfirmation());
    EXPECT_TRUE(rig.pane->moveError().isEmpty());
    EXPECT_TRUE(rig.pane->pendingNewURL().isEmpty());
}

TEST(LibraryLocationPane, TheCurrentFolderBySomeOtherSpellingIsAlreadyTheLocation) {
    LocationRig rig;
    const QString parent = QFileInfo(rig.defaultDir()).path();
    QFile::link(parent, rig.home.path() + "/via-link");
    for (const QString& folder : {parent, rig.home.path() + "/via-link", parent + "/../share/"}) {
        SCOPED_TRACE(folder.toStdString());
        rig.choose(folder);
        EXPECT_EQ(rig.pane->moveError(), "That's already the current library location.");
        EXPECT_FALSE(rig.pane->showMoveConfirmation());
    }
}

TEST(LibraryLocationPane, TheCurrentFolderItselfLeadsToAFolderInsideIt) {
    LocationRig rig;
    rig.choose(rig.defaultDir());
    EXPECT_TRUE(rig.pane->showMoveConfirmation());
    EXPECT_EQ(rig.pane->pendingNewURL(), rig.defaultDir() + "/VelkorMusicStudio");
    // The size of this moment, "Calculating..." before the walk.
    EXPECT_EQ(rig.pane->moveConfirmationMessage(),
              "This will move your entire audio library (Calculating...) to:\n\n" +
                  rig.defaultDir() +
                  "/VelkorMusicStudio\n\nThe app will use the new location immediately. This "
                  "may take a while for large libraries.");
    rig.pane->cancelMove();
    EXPECT_TRUE(rig.pane->pendingNewURL().isEmpty());
}

TEST(LibraryLocationPane, AMoveAndAMoveBack) {
    LocationRig rig;
    rig.settle();
    const QString before = rig.pane->librarySize();
    rig.choose(rig.home.path() + "/Drive");
    const QString dest = rig.home.path() + "/Drive/VelkorMusicStudio";
    EXPECT_NE(rig.pane->moveConfirmationMessage().indexOf("(" + before + ")"), -1);
    rig.pane->confirmMove();
    EXPECT_TRUE(rig.pane->isMoving());
    EXPECT_EQ(rig.pane->moveProgress(), "Moving audio files...");
    rig.settle();
    EXPECT_FALSE(rig.pane->isMoving());
    EXPECT_TRUE(rig.pane->moveProgress().isEmpty());
    EXPECT_EQ(rig.pane->moveSuccess(), "Library moved successfully to " + dest);
    EXPECT_EQ(rig.pane->currentPath(), dest);
    EXPECT_TRUE(rig.pane->isCustomLocation());
    EXPECT_EQ(rig.key(), dest);
    EXPECT_TRUE(QFileInfo::exists(dest + "/Audio/a.wav"));
    EXPECT_EQ(rig.pane->librarySize(), LibraryLocationPresenter::sizeText(find_total(dest)));

    rig.pane->requestReset();
    EXPECT_TRUE(rig.pane->showResetConfirmation());
    EXPECT_TRUE(rig.pane->resetConfirmationMessage().startsWith(
        "This will move your library back to the default location in "));
    rig.pane->confirmReset();
    rig.settle();
    EXPECT_EQ(rig.pane->moveSuccess(), "Library moved successfully to " + rig.defaultDir());
    EXPECT_FALSE(rig.key().has_value());
    EXPECT_FALSE(rig.pane->isCustomLocation());
    EXPECT_EQ(rig.pane->currentPath(), rig.defaultDir());
}

TEST(LibraryLocationPane, AKeyNamingAVanishedFolderKeepsItsBadgeAfterTheMoveBack) {
    LocationRig rig;
    rig.defaults.setValue(library::FileStore::customPathKey, rig.home.path() + "/Gone");
    rig.start();
    rig.pane->setLibrary(rig.store.get());
    rig.pane->refreshInfo();
    EXPECT_EQ(rig.pane->currentPath(), rig.defaultDir());
    EXPECT_TRUE(rig.pane->isCustomLocation());
    rig.pane->confirmReset();
    rig.settle();
    EXPECT_EQ(rig.pane->moveSuccess(), "Library moved successfully to " + rig.defaultDir());
    EXPECT_TRUE(rig.pane->isCustomLocation());
    EXPECT_TRUE(rig.key().has_value());
}

TEST(LibraryLocationPane, AnUnwritableDestinationFailsAndRefreshesNothing) {
    LocationRig rig;
    const QString dest = rig.home.path() + "/Blocked/VelkorMusicStudio";
    // A folder in the probe's place refuses the write even to root.
    put(dest + "/.velkor_write_test/keep", "x");
    rig.pane->performMove(dest);
    rig.settle();
    EXPECT_EQ(rig.pane->moveError(), "Move failed: Destination is not writable: " + dest);
    EXPECT_TRUE(rig.pane->moveSuccess().isEmpty());
    EXPECT_EQ(rig.pane->currentPath(), rig.defaultDir());
    EXPECT_FALSE(rig.pane->isMoving());
}

TEST(LibraryLocationPane, AMoveOutlivesItsPaneAndKeepsEditsMadeMeanwhile) {
    LocationRig rig;
    std::mutex m;
    std::condition_variable cv;
    bool started = false, release = false;
    rig.pane->setRelocate([&](library::FileStore& files, const QString& destination) {
        {
            std::unique_lock l(m);
            started = true;
            cv.notify_all();
            cv.wait(l, [&] { return release; });
        }
        files.relocateLibrary(destination);
    });
    // An edit still waiting for the delayed save when the move starts.
    rig.store->addTrack(track("before"));
    const QString dest = rig.home.path() + "/Drive/VelkorMusicStudio";
    rig.pane->performMove(dest);
    {
        std::unique_lock l(m);
        cv.wait(l, [&] { return started; });
    }
    // The pane goes, and another edit arrives, before the move ends.
    rig.pane.reset();
    rig.store->addTrack(track("during"));
    {
        std::lock_guard l(m);
        release = true;
    }
    cv.notify_all();
    rig.settle();
    EXPECT_EQ(rig.files->baseDirectory(), dest);
    EXPECT_EQ(rig.key(), dest);
    EXPECT_EQ(rig.store->trackCount(), 2);
    // Read back from the new folder's file, not kept from memory.
    rig.start();
    EXPECT_EQ(rig.store->trackCount(), 2);
}

TEST(LibraryLocationPane, MovingIntoAFolderWithALibraryReportsAsForAnEmptyOne) {
    LocationRig rig;
    const QString dest = rig.home.path() + "/Other/VelkorMusicStudio";
    put(dest + "/library.json", "[]");
    rig.pane->performMove(dest);
    rig.settle();
    EXPECT_EQ(rig.pane->moveSuccess(), "Library moved successfully to " + dest);
    EXPECT_TRUE(rig.pane->moveError().isEmpty());
}

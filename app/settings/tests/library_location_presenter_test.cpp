/*
 * Tests moving the library folder through the location pane, with real files and stores in the
 * rig's folders. A move runs in the background and its outcome is looked at after settle(), so
 * checks made before that call see the state during the move. Two tests hold a move at a known
 * point with a mutex and condition variable and make edits meanwhile: one destroys the pane, the
 * other works through a table of carried files. Success is judged by the folder, the stored path
 * key and what a reader finds in the new folder, not by messages alone.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "library_panes_rig.hpp"
#include "velkor/generation/models/generation_model_store.hpp"
#include "velkor/generation/session_store.hpp"
#include "velkor/settings/library_location_presenter.hpp"
#include "velkor/stem_sessions/store/stem_session_store.hpp"

using namespace settings_test;
using velkor::settings::LibraryLocationPresenter;

namespace {

// A library with known content: an empty track list, a 1000-byte audio file and a 500-byte
// picture. The pane is refreshed once but the result is not awaited, so a test can still see the
// state before the first size arrives.
struct LocationRig : LibraryRig {
    // Held by pointer so that a test can destroy the pane while a move is still running.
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
        // The chooser must be asking before it is given an answer. The folder is made first, so
        // the pane is handed one that exists, and the pane then adds the VelkorMusicStudio folder
        // to it.
        pane->chooseNewLocation();
        ASSERT_TRUE(pane->chooser()->asking());
        QDir().mkpath(folder);
        pane->chooser()->accept({QUrl::fromLocalFile(folder)});
    }
    // The stored custom path, or nothing when the library is in its default place with no key set.
    std::optional<QString> key() const {
        return defaults.stringValue(library::FileStore::customPathKey);
    }
};

// Text, so that a failure shows the file as it reads.
std::string bytes_of(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
}

void quiet(const std::string&) {}

// The stores beside the library that write a file the move carries, over the rig's file store.
struct CarriedRig : LocationRig {
    // Created only by the cases that need them, in their preparation step. They use the rig's file
    // store, so they are subject to the same move as the library.
    std::unique_ptr<velkor::generation::SessionStore> sessions;
    std::unique_ptr<velkor::stem_sessions::store::StemSessionStore> stems;
    // The session a case made, kept so that its check can find the same one after the move.
    QUuid id;
};

// One file the move carries: its store made ready before the move, an edit of it while the
// move is held between its copy and its switch, and what a fresh reader of the new folder
// finds (through its own file store, `fresh`).
struct CarriedFileCase {
    // Path relative to the library folder, used to look at both the old and the new copy.
    const char* file;
    std::function<void(CarriedRig&)> before;
    std::function<void(CarriedRig&)> edit;
    std::function<void(CarriedRig&, library::FileStore& fresh)> check;
};

// Each entry runs with a rig of its own. A file name may appear twice, where a second case also
// writes into a folder that the move carries.
const CarriedFileCase kCarriedFiles[] = {
    {"library.json", [](CarriedRig&) {},
     [](CarriedRig& rig) {
         // The track alone would wait for the delayed save; saveNow() asks for the write while the
         // move is held.
         rig.store->addTrack(track("during"));
         rig.store->saveNow();
     },
     [](CarriedRig& rig, library::FileStore& fresh) {
         // A second store reads from disk, so an edit that lived only in the first store's memory
         // would not pass.
         library::LibraryStore read(fresh, rig.clock, quiet);
         read.load();
         ASSERT_EQ(read.trackCount(), 1);
         EXPECT_EQ(read.tracks()[0].title, "during");
     }},
    {"artist_metadata.json",
     [](CarriedRig& rig) {
         const QString photo = rig.home.path() + "/photo.jpg";
         put(photo, "JPEG");
         rig.store->setArtistPhoto("Ada", QUrl::fromLocalFile(photo));
         // The metadata file must be on disk before the move, since the test asserts that it
         // exists and compares its bytes.
         rig.store->waitForSaves();
         ASSERT_TRUE(rig.store->artistMetadata().at("Ada").photoFileName.has_value());
     },
     [](CarriedRig& rig) { rig.store->setArtistPhoto("Ada", std::nullopt); },
     [](CarriedRig& rig, library::FileStore& fresh) {
         library::LibraryStore read(fresh, rig.clock, quiet);
         read.load();
         const auto& artists = read.artistMetadata();
         const auto ada = artists.find("Ada");
         // Both outcomes mean the photo is gone: the artist's entry was dropped, or it stayed
         // without a file name.
         EXPECT_TRUE(ada == artists.end() || !ada->second.photoFileName);
     }},
    // The photo goes into the artwork folder, which the move has carried too.
    {"artist_metadata.json",
     [](CarriedRig& rig) {
         put(rig.home.path() + "/photo.jpg", "JPEG");
         // A different artist is used here so that the file exists but says nothing about the one
         // added during the move.
         rig.store->setArtistPhoto("Bo", QUrl::fromLocalFile(rig.home.path() + "/photo.jpg"));
         rig.store->waitForSaves();
     },
     [](CarriedRig& rig) {
         rig.store->setArtistPhoto("Ada", QUrl::fromLocalFile(rig.home.path() + "/photo.jpg"));
     },
     [](CarriedRig& rig, library::FileStore& fresh) {
         library::LibraryStore read(fresh, rig.clock, quiet);
         read.load();
         const auto& artists = read.artistMetadata();
         ASSERT_TRUE(artists.contains("Ada"));
         ASSERT_TRUE(artists.at("Ada").photoFileName.has_value());
         // Following the stored name to the picture shows that metadata and image ended up in the
         // same folder.
         EXPECT_EQ(bytes_of(fresh.artworkDirectory() + "/" +
                            QString::fromStdString(*artists.at("Ada").photoFileName)),
                   "JPEG");
     }},
    {"sessions.json",
     [](CarriedRig& rig) {
         rig.sessions = std::make_unique<velkor::generation::SessionStore>(
             velkor::generation::SessionStore::Seams{rig.files.get(), &rig.clock, quiet, {}});
         // This first session puts the file on disk before the move; the one made during the move
         // is then the second.
         rig.sessions->createNewSession({});
     },
     [](CarriedRig& rig) {
         rig.sessions->createNewSession({});
         rig.id = rig.sessions->currentSession()->id;
     },
     [](CarriedRig& rig, library::FileStore& fresh) {
         velkor::generation::SessionStore read(
             velkor::generation::SessionStore::Seams{&fresh, &rig.clock, quiet, {}});
         const auto& list = read.recentSessions();
         // Two sessions show that the earlier one survived as well, and the one made during the
         // move must be listed first.
         ASSERT_EQ(list.size(), 2u);
         EXPECT_EQ(list[0].id, rig.id);
     }},
    {"stem_sessions.json",
     [](CarriedRig& rig) {
         rig.stems =
             std::make_unique<velkor::stem_sessions::store::StemSessionStore>(*rig.files, quiet);
         // The id is kept because the edit changes the name, leaving the id as the way to find the
         // session again.
         rig.id = rig.stems->createSession("Mix").id;
     },
     [](CarriedRig& rig) { rig.stems->renameSession(rig.id, "Renamed while moving", nullptr); },
     [](CarriedRig& rig, library::FileStore& fresh) {
         velkor::stem_sessions::store::StemSessionStore read(fresh, quiet);
         const auto session = read.session(rig.id);
         ASSERT_TRUE(session.has_value());
         EXPECT_EQ(session->name, "Renamed while moving");
     }},
    // The stem's audio goes into the stem sessions folder, which the move has carried too.
    {"stem_sessions.json",
     [](CarriedRig& rig) {
         put(rig.home.path() + "/bass.wav", "RIFFbass");
         rig.stems =
             std::make_unique<velkor::stem_sessions::store::StemSessionStore>(*rig.files, quiet);
         rig.id = rig.stems->createSession("Mix").id;
     },
     [](CarriedRig& rig) {
         // Writes both the session file and a copy of the audio, so the check below has to find
         // each in the new folder.
         ASSERT_TRUE(rig.stems->addStems({QUrl::fromLocalFile(rig.home.path() + "/bass.wav")},
                                         rig.id, std::nullopt, std::nullopt, nullptr));
     },
     [](CarriedRig& rig, library::FileStore& fresh) {
         velkor::stem_sessions::store::StemSessionStore read(fresh, quiet);
         const auto session = read.session(rig.id);
         ASSERT_TRUE(session.has_value());
         ASSERT_EQ(session->stems.size(), 1u);
         // Resolves the path through the fresh reader, so the bytes come from the folder it uses
         // and not from the original file.
         EXPECT_EQ(bytes_of(read.stemFilePath(session->stems[0])), "RIFFbass");
     }},
};

// An independent measure of a folder: the sum of the sizes of everything in it that is not a
// directory. A symbolic link counts with its own size, not that of its target, as find does not
// follow links by default.
qint64 find_total(const QString& folder) {
    QProcess find;
    // The doubled backslash hands find a backslash and an n, which its printf turns into a line
    // break after each size.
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
    // The walk begun by the rig has not delivered its result yet, so the placeholder is still
    // showing.
    EXPECT_EQ(rig.pane->librarySize(), "Calculating...");
    EXPECT_EQ(rig.pane->currentPath(), rig.defaultDir());
    EXPECT_FALSE(rig.pane->isCustomLocation());
    // A hidden file and a link are entries that a directory walk can easily skip or count
    // differently from find.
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
    // The pane adds the library's folder name to whatever is picked, so choosing the parent leads
    // to the current library.
    const QString parent = QFileInfo(rig.defaultDir()).path();
    QFile::link(parent, rig.home.path() + "/via-link");
    // Three spellings of one folder: its plain path, a symbolic link to it, and a path with a
    // dot-dot step and a trailing slash.
    for (const QString& folder : {parent, rig.home.path() + "/via-link", parent + "/../share/"}) {
        SCOPED_TRACE(folder.toStdString());
        rig.choose(folder);
        EXPECT_EQ(rig.pane->moveError(), "That's already the current library location.");
        EXPECT_FALSE(rig.pane->showMoveConfirmation());
    }
}

TEST(LibraryLocationPane, TheCurrentFolderItselfLeadsToAFolderInsideIt) {
    LocationRig rig;
    // The folder name is added here as well, so picking the library itself proposes a new folder
    // within it, which differs from the current one.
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
    // Lets the first walk finish, so the confirmation has a real size to quote instead of the
    // placeholder.
    rig.settle();
    const QString before = rig.pane->librarySize();
    rig.choose(rig.home.path() + "/Drive");
    const QString dest = rig.home.path() + "/Drive/VelkorMusicStudio";
    EXPECT_NE(rig.pane->moveConfirmationMessage().indexOf("(" + before + ")"), -1);
    rig.pane->confirmMove();
    // Checked before settle(), while the outcome of the move has not reached the pane.
    EXPECT_TRUE(rig.pane->isMoving());
    EXPECT_EQ(rig.pane->moveProgress(), "Moving audio files...");
    rig.settle();
    EXPECT_FALSE(rig.pane->isMoving());
    EXPECT_TRUE(rig.pane->moveProgress().isEmpty());
    EXPECT_EQ(rig.pane->moveSuccess(), "Library moved successfully to " + dest);
    EXPECT_EQ(rig.pane->currentPath(), dest);
    EXPECT_TRUE(rig.pane->isCustomLocation());
    // The new path is stored, so a later start finds the library there.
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
    // Moving back to the default folder removes the key instead of storing the default path in it.
    EXPECT_FALSE(rig.key().has_value());
    EXPECT_FALSE(rig.pane->isCustomLocation());
    EXPECT_EQ(rig.pane->currentPath(), rig.defaultDir());
}

TEST(LibraryLocationPane, AKeyNamingAVanishedFolderKeepsItsBadgeAfterTheMoveBack) {
    LocationRig rig;
    rig.defaults.setValue(library::FileStore::customPathKey, rig.home.path() + "/Gone");
    // Starts again with the key in place, so the store has to deal with a custom folder that does
    // not exist.
    rig.start();
    rig.pane->setLibrary(rig.store.get());
    rig.pane->refreshInfo();
    // The path falls back to the default folder while the custom flag follows the key, so the two
    // differ here.
    EXPECT_EQ(rig.pane->currentPath(), rig.defaultDir());
    EXPECT_TRUE(rig.pane->isCustomLocation());
    rig.pane->confirmReset();
    rig.settle();
    EXPECT_EQ(rig.pane->moveSuccess(), "Library moved successfully to " + rig.defaultDir());
    EXPECT_TRUE(rig.pane->isCustomLocation());
    // The library was in the default folder already, and this move leaves the key as it was.
    EXPECT_TRUE(rig.key().has_value());
}

TEST(LibraryLocationPane, AnUnwritableDestinationFailsAndRefreshesNothing) {
    LocationRig rig;
    const QString dest = rig.home.path() + "/Blocked/VelkorMusicStudio";
    // A folder in the probe's place refuses the write even to root.
    put(dest + "/.velkor_write_test/keep", "x");
    // Calls the move directly, without the chooser and the confirmation.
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
    // Wraps the real relocation: it signals that the move has begun, then waits for permission to
    // go on.
    rig.pane->setRelocate([&](library::FileStore& files, const QString& destination) {
        {
            // The lock is confined to this block, so the relocation itself runs without holding
            // the mutex.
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
        // Without this wait the pane could be destroyed before the move had begun, and the test
        // would not show that a running move survives it.
        cv.wait(l, [&] { return started; });
    }
    // The pane goes, and another edit arrives, before the move ends.
    rig.pane.reset();
    rig.store->addTrack(track("during"));
    {
        // The flag is set under the mutex, so the waiting thread cannot miss the change between
        // testing it and going to sleep.
        std::lock_guard l(m);
        release = true;
    }
    cv.notify_all();
    rig.settle();
    EXPECT_EQ(rig.files->baseDirectory(), dest);
    EXPECT_EQ(rig.key(), dest);
    // One track was added before the move and one during it; neither may be lost.
    EXPECT_EQ(rig.store->trackCount(), 2);
    // Read back from the new folder's file, not kept from memory.
    rig.start();
    EXPECT_EQ(rig.store->trackCount(), 2);
}

TEST(LibraryLocationPane, AnEditWhileTheMoveCopiesItsFileLandsInTheNewFolderOnly) {
    for (const CarriedFileCase& c : kCarriedFiles) {
        SCOPED_TRACE(c.file);
        CarriedRig rig;
        // Puts the case's file on disk while the library is still in its old folder.
        c.before(rig);
        const QString old = rig.defaultDir() + "/" + c.file;
        ASSERT_TRUE(QFileInfo::exists(old));
        const QString dest = rig.home.path() + "/Drive/VelkorMusicStudio";
        std::mutex m;
        std::condition_variable cv;
        bool copied = false, released = false;
        std::string atCopy;
        // The move stops after its copy, before its switch, until released.
        rig.files->setBeforeSwitch([&] {
            // Runs as part of the move. The bytes taken here are the old file as it was copied,
            // the reference for both comparisons below.
            std::unique_lock l(m);
            atCopy = bytes_of(old);
            copied = true;
            cv.notify_all();
            cv.wait(l, [&] { return released; });
        });
        rig.pane->performMove(dest);
        {
            std::unique_lock l(m);
            // The edit must not start before the copy is done, or it would simply be copied along
            // with the rest.
            cv.wait(l, [&] { return copied; });
        }
        std::string atRelease;
        // Released once the edit's write waits for the switch, or (were it not held) has
        // reached the old file; the edit may block this thread until then.
        std::thread releaser([&] {
            // A limit of 60 seconds turns a write that never shows up into a failed check instead
            // of a test that hangs.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (rig.files->waitingCarriedWrites() == 0 && bytes_of(old) == atCopy &&
                   std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::lock_guard l(m);
            // Read before the release, because the move deletes the old file once it is allowed to
            // continue.
            atRelease = bytes_of(old);
            released = true;
            cv.notify_all();
        });
        // Runs on the test's own thread and may block until the switch, which is why the release
        // has to come from another thread.
        c.edit(rig);
        rig.settle();
        // atRelease is written by that thread, so it must have ended before the value is compared.
        releaser.join();
        // The library's own writes may still be under way after the move, and the new file is read
        // next.
        rig.store->waitForSaves();
        EXPECT_EQ(rig.pane->moveSuccess(), "Library moved successfully to " + dest);
        EXPECT_EQ(rig.files->baseDirectory(), dest);
        // Nothing reached the old file after its copy; the move then took it away.
        EXPECT_EQ(atRelease, atCopy);
        // The new file must differ from the copied bytes, which shows that the edit arrived there.
        EXPECT_NE(bytes_of(dest + "/" + c.file), atCopy);
        // Files and folders the move carries must be gone from the old place, even those this case
        // never created.
        for (const char* carried :
             {"library.json", "sessions.json", "stem_sessions.json", "artist_metadata.json",
              "album_metadata.json", "Artwork", "StemSessions"})
            EXPECT_FALSE(QFileInfo::exists(rig.defaultDir() + "/" + carried)) << carried;
        // Given the default folder but the same stored settings, so it has to find the new folder
        // through the key, as a new start would.
        library::FileStore fresh(rig.defaults, rig.defaultDir(), quiet);
        ASSERT_EQ(fresh.baseDirectory(), dest);
        c.check(rig, fresh);
    }
}

TEST(LibraryLocationPane, MovingIntoAFolderWithALibraryReportsAsForAnEmptyOne) {
    LocationRig rig;
    const QString dest = rig.home.path() + "/Other/VelkorMusicStudio";
    // A library file already lies in the destination, yet the move has to succeed with the same
    // message and no error.
    put(dest + "/library.json", "[]");
    rig.pane->performMove(dest);
    rig.settle();
    EXPECT_EQ(rig.pane->moveSuccess(), "Library moved successfully to " + dest);
    EXPECT_TRUE(rig.pane->moveError().isEmpty());
}

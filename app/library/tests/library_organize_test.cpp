/*
 * Runs the store's organizing, moving and renaming against real files in a rig's own folder, and
 * compares the record's file name, the files themselves, the saved library and the log lines. The
 * first test drives a table of cases through organizeAllTracks twice, the second time to see what
 * a finished run still finds to do. The next two settle what happens when the wanted name is
 * taken. The last two start work from inside the hook that relocateLibrary calls before its
 * switch, so the order of the two operations is forced rather than left to timing.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "library_files_rig.hpp"

using namespace library_files_rig;

namespace organize_test {

// Adds artist and album to what record() builds. One that is left out is nullopt, which is what
// makes the organizing fall back to "Unknown Artist" or "Singles".
Track placed(const std::string& title, const std::string& file,
             std::optional<std::string> artist = std::nullopt,
             std::optional<std::string> album = std::nullopt) {
    Track t = record(title, file);
    t.artist = std::move(artist);
    t.album = std::move(album);
    return t;
}

}  // namespace organize_test

using namespace organize_test;

TEST(LibraryOrganize, TracksMoveAsTheTableOfCasesSays) {
    // A row holds the state before, the state after and the log of one run. `lines` are compared
    // as prefixes, so a row can stop before text that varies, as "Failed to create directory: "
    // does.
    struct Case {
        const char* name;
        std::vector<Track> tracks;
        std::vector<const char*> files;  // made with their own name as content
        std::vector<std::string> after;  // audioFileName of each record, in order
        std::vector<std::string> lines;  // between the first and last line of the run
        std::function<void(LibraryRig&)> more = {};
        bool failsAgain = false;  // a second run meets the same failure
    };
    // A target is artist, album and title as path parts plus the old extension. In a title '/' and
    // ':' become '-' and ? * " < > | vanish, while spaces and dots stay: "Night: Drive?" gives
    // "Night- Drive", and a title ending in " . " ends in " . .wav" once the extension is added.
    // The log line quotes the title as the record has it, uncleaned.
    const std::vector<Case> cases = {
        {"artist, no album, a title with characters no file name takes",
         {placed("Night: Drive?", "take.wav", "Nova")},
         {"take.wav"},
         {"Nova/Singles/Night- Drive.wav"},
         {"[LibraryStore] Organized: Night: Drive? -> Nova/Singles/Night- Drive.wav"},
         [](LibraryRig& r) {
             // Files hold their own first name as content, so reading "take.wav" at the new path
             // proves that this very file was moved.
             EXPECT_EQ(readAll(r.at("Nova/Singles/Night- Drive.wav")), "take.wav");
             EXPECT_FALSE(QFileInfo::exists(r.at("take.wav")));
         }},
        {"neither artist nor album",
         {placed("Song", "x.wav")},
         {"x.wav"},
         {"Unknown Artist/Singles/Song.wav"},
         {"[LibraryStore] Organized: Song -> Unknown Artist/Singles/Song.wav"}},
        {"every character the cleaning drops or changes",
         {placed("a/b:c?d*e\"f<g>h|i . ", "x.wav", "A", "B")},
         {"x.wav"},
         {"A/B/a-b-cdefghi . .wav"},
         {"[LibraryStore] Organized: a/b:c?d*e\"f<g>h|i .  -> A/B/a-b-cdefghi . .wav"}},
        {"a slash in the artist makes two levels",
         {placed("Song", "x.wav", "Day/Night", "LP")},
         {"x.wav"},
         {"Day/Night/LP/Song.wav"},
         {"[LibraryStore] Organized: Song -> Day/Night/LP/Song.wav"}},
        {"'..' as artist or as album: the track stays",
         {placed("Up", "up.wav", ".."), placed("Side", "side.wav", "Nova", ".."),
          placed("Deep", "deep.wav", "a/../..", "LP")},
         {"up.wav", "side.wav", "deep.wav"},
         {"up.wav", "side.wav", "deep.wav"},
         {}},
        {"equal titles, artists and albums: the second takes -2",
         {placed("Title", "one.wav", "A", "B"), placed("Title", "two.wav", "A", "B")},
         {"one.wav", "two.wav"},
         {"A/B/Title.wav", "A/B/Title-2.wav"},
         {"[LibraryStore] Organized: Title -> A/B/Title.wav",
          "[LibraryStore] Organized: Title -> A/B/Title-2.wav"},
         [](LibraryRig& r) {
             // The contents tell which record got which name: the earlier one keeps the plain
             // title and the later one takes the number, not the other way round.
             EXPECT_EQ(readAll(r.at("A/B/Title.wav")), "one.wav");
             EXPECT_EQ(readAll(r.at("A/B/Title-2.wav")), "two.wav");
         }},
        {"the extension keeps its letter case",
         {placed("Loud", "LOUD.WAV", "A")},
         {"LOUD.WAV"},
         {"A/Singles/Loud.WAV"},
         {"[LibraryStore] Organized: Loud -> A/Singles/Loud.WAV"}},
        {"a missing file: untouched and silent",
         {placed("Gone", "gone.wav", "A")},
         {},
         {"gone.wav"},
         {}},
        {"already in place: no move, no update, no line",
         {placed("Here", "A/Singles/Here.wav", "A")},
         {"A/Singles/Here.wav"},
         {"A/Singles/Here.wav"},
         {},
         [](LibraryRig& r) {
             // An empty date list shows that the record was not touched, and no pending timer
             // shows that no delayed save was asked for.
             EXPECT_TRUE(r.store.trackModifiedDates().empty());
             EXPECT_EQ(r.clock.pendingTimers(), 0u);
         }},
        {"a plain file where the artist folder goes",
         {placed("Song", "x.wav", "Nova")},
         {"x.wav", "Nova"},
         {"x.wav"},
         {"[LibraryStore] Failed to create directory: "},
         [](LibraryRig& r) {
             // "Nova" is a plain file, so no folder can be made under that name. Neither it nor
             // the track's file may be lost over the failure.
             EXPECT_EQ(readAll(r.at("x.wav")), "x.wav");
             EXPECT_EQ(readAll(r.at("Nova")), "Nova");
         },
         true},
        {"a name that leaves the audio folder or is absolute: not the library's file",
         {placed("Out", "../outside.wav", "A"), placed("Abs", "$BASE/absolute.wav", "A")},
         {},
         {"../outside.wav", "$BASE/absolute.wav"},
         {},
         [](LibraryRig& r) {
             // Both outside files do exist on disk, so the records are passed over because of
             // where their names lead, not because nothing is there. The artist folder "A" must
             // not appear either.
             EXPECT_EQ(readAll(r.files.baseDirectory() + "/outside.wav"), "outside");
             EXPECT_TRUE(QFileInfo::exists(r.files.baseDirectory() + "/absolute.wav"));
             EXPECT_FALSE(QFileInfo::exists(r.at("A")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row, so that files, dates and log lines of one case cannot reach the
        // next.
        LibraryRig rig;
        // "$BASE" stands for the data folder, beside the audio folder.
        auto resolve = [&](std::string name) {
            // rfind with position 0 matches only at the start, and substr(5) drops the five
            // characters of "$BASE": "$BASE/absolute.wav" becomes the data folder's path followed
            // by "/absolute.wav". The path is known only once the rig exists, which is why the
            // table cannot hold it.
            if (name.rfind("$BASE", 0) == 0) name = rig.files.baseDirectory().toStdString() + name.substr(5);
            return name;
        };
        std::vector<Track> tracks = c.tracks;
        for (auto& t : tracks)
            t.audioFileName = resolve(t.audioFileName);
        std::vector<std::string> after;
        for (const auto& a : c.after)
            after.push_back(resolve(a));
        // The files have to stand before the run, with sub-folders where a name has them, as in
        // "A/Singles/Here.wav".
        for (const char* f : c.files)
            writeText(rig.at(f), f);
        writeText(rig.files.baseDirectory() + "/outside.wav", "outside");
        writeText(rig.files.baseDirectory() + "/absolute.wav", "absolute");
        rig.start(tracks);
        // Loading may log too. Clearing here makes the first and last entries below those of the
        // organizing run.
        rig.lines.clear();
        waitFor(rig.store.organizeAllTracks());
        EXPECT_EQ(fileNames(rig.store.tracks()), after);
        // front(), back() and the range from begin() + 1 to end() - 1 need at least two lines, so
        // a shorter log has to end the test here.
        ASSERT_GE(rig.lines.size(), 2u);
        EXPECT_EQ(rig.lines.front(), "[LibraryStore] Organizing all tracks into folder structure...");
        EXPECT_EQ(rig.lines.back(), "[LibraryStore] Organization complete!");
        const std::vector<std::string> middle(rig.lines.begin() + 1, rig.lines.end() - 1);
        // Fatal, because the loop below indexes c.lines by the positions of `middle`.
        ASSERT_EQ(middle.size(), c.lines.size()) << ::testing::PrintToString(middle);
        for (size_t i = 0; i < middle.size(); ++i)
            EXPECT_EQ(middle[i].rfind(c.lines[i], 0), 0u) << middle[i];
        // The row's own checks come before the library is read back and before the second run, so
        // that they see dates and timers as the first run left them.
        if (c.more) c.more(rig);
        // The list in memory was compared above; this compares the records saved to disk, which
        // must name the same files.
        EXPECT_EQ(fileNames(rig.onDisk()), after);
        // A second run finds every track in place: only its first and last lines.
        rig.lines.clear();
        waitFor(rig.store.organizeAllTracks());
        // The third line is the repeated failure of the row whose artist folder cannot be made,
        // between the first and last lines.
        EXPECT_EQ(rig.lines.size(), c.failsAgain ? 3u : 2u) << ::testing::PrintToString(rig.lines);
        EXPECT_EQ(fileNames(rig.store.tracks()), after);
    }
}

// With every free name up to "-9999" taken by other files, the move fails and
// says so, and no file is replaced.
TEST(LibraryOrganize, WhenEveryNameIsTakenTheMoveFailsAndReplacesNothing) {
    LibraryRig rig;
    QDir().mkpath(rig.at("A/B"));
    writeText(rig.at("A/B/Title.wav"), "taken 1");
    // With "Title.wav" this makes 9999 taken names, each file with a content of its own so that an
    // overwritten one could be told.
    for (int n = 2; n <= 9999; ++n)
        writeText(rig.at("A/B/Title-" + QString::number(n) + ".wav"),
                  "taken " + QByteArray::number(n));
    writeText(rig.at("take.wav"), "mine");
    rig.start({placed("Title", "take.wav", "A", "B")});
    rig.lines.clear();
    waitFor(rig.store.organizeTrack(rig.store.tracks().at(0)));
    // organizeTrack logs the one failure alone; the opening and closing lines belong to
    // organizeAllTracks.
    ASSERT_EQ(rig.lines.size(), 1u);
    EXPECT_EQ(rig.lines[0].rfind("[LibraryStore] Failed to move file: ", 0), 0u) << rig.lines[0];
    // The reason given is the system's text for a target that is already there, so the failure
    // comes from the taken name and not from some other error.
    EXPECT_NE(rig.lines[0].find("File exists"), std::string::npos) << rig.lines[0];
    EXPECT_EQ(readAll(rig.at("take.wav")), "mine");
    EXPECT_EQ(readAll(rig.at("A/B/Title-9999.wav")), "taken 9999");
    EXPECT_EQ(readAll(rig.at("A/B/Title.wav")), "taken 1");
    // After a failed move the record must go on naming the file that still exists, and with
    // nothing changed no save is due.
    EXPECT_EQ(rig.store.tracks().at(0).audioFileName, "take.wav");
    EXPECT_EQ(rig.clock.pendingTimers(), 0u);
}

// A free name that a dangling link holds is taken too: the move goes past it.
TEST(LibraryOrganize, ADanglingLinkHoldsItsName) {
    LibraryRig rig;
    QDir().mkpath(rig.at("A/Singles"));
    // The target "nowhere.wav" is relative to the link's folder and does not exist.
    // QFileInfo::exists() follows links and would report this name as free. encodeName gives
    // ::symlink the path in the file system's encoding.
    ASSERT_EQ(::symlink("nowhere.wav", QFile::encodeName(rig.at("A/Singles/Song.wav")).constData()), 0);
    writeText(rig.at("x.wav"), "mine");
    rig.start({placed("Song", "x.wav", "A")});
    waitFor(rig.store.organizeAllTracks());
    EXPECT_EQ(rig.store.tracks().at(0).audioFileName, "A/Singles/Song-2.wav");
    EXPECT_EQ(readAll(rig.at("A/Singles/Song-2.wav")), "mine");
    EXPECT_TRUE(QFileInfo(rig.at("A/Singles/Song.wav")).isSymLink());
}

// Started while a library move is at its switch, a file operation waits for
// it and moves the file inside the folder in force, where its record leads.
TEST(LibraryOrganize, AnOperationMetByALibraryMoveMovesItsFileInTheNewFolder) {
    using Start = std::function<QFuture<LibraryStore::FilesDone>(LibraryStore&, const Track&)>;
    // `start` returns the future of its operation, so that the three kinds of file work can run
    // through the same steps below.
    struct Case {
        const char* name;
        const char* file;  // the record's file before
        Start start;
        const char* after;  // the record's file after, in the new audio folder
    };
    const Case cases[] = {
        {"organising a track", "take.wav",
         [](LibraryStore& s, const Track& t) { return s.organizeTrack(t); },
         "Nova/Singles/Song.wav"},
        {"moving a track to an album", "take.wav",
         [](LibraryStore& s, const Track& t) { return s.moveTracks({t.id}, "Nova", "Blue"); },
         "Nova/Blue/Song.wav"},
        {"renaming the artist's folder", "Nova/Singles/Song.wav",
         [](LibraryStore& s, const Track&) { return s.renameArtist("Nova", "Vega"); },
         "Vega/Singles/Song.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryRig rig;
        writeText(rig.at(c.file), "RIFF song");
        // The artist is "Nova" in all rows. The rename needs that to find the song, and organizing
        // builds its path from it.
        const Track song = placed("Song", c.file, "Nova");
        rig.start({song});
        const QString oldAudio = rig.audio();
        std::optional<QFuture<LibraryStore::FilesDone>> done;
        // The hook runs inside relocateLibrary, and `done` is filled from there. It is optional
        // because no future exists until the hook has been called.
        rig.files.setBeforeSwitch([&] {
            done = c.start(rig.store, rig.store.tracks().at(0));
            // Until its step waits for the switch (or, were it not held, has been taken).
            QElapsedTimer waited;
            waited.start();
            // Holds the switch back until the operation has really met it. The limit of 60000 ms
            // keeps a step that neither waits nor finishes from hanging the run.
            while (rig.files.waitingCarriedWrites() == 0 && rig.store.fileWork().done == 0 &&
                   waited.elapsed() < 60000)
                QThread::msleep(1);
        });
        rig.files.relocateLibrary(rig.tmp.path() + "/Moved");
        // If the audio folder had not changed, the checks below would pass without showing
        // anything about the move.
        ASSERT_NE(rig.audio(), oldAudio);
        ASSERT_TRUE(done.has_value());
        // Waited for only after relocateLibrary has returned: the step is held until the switch,
        // so waiting for it inside the hook could not end.
        const LibraryStore::FilesDone outcome = waitFor(*done);
        EXPECT_EQ(outcome.failed, 0u);
        EXPECT_EQ(rig.store.tracks().at(0).audioFileName, c.after);
        EXPECT_EQ(readAll(rig.at(c.after)), "RIFF song");
        EXPECT_EQ(fileNames(rig.onDisk()), std::vector<std::string>{c.after});
        // A step that wrote to the old path would have brought this folder back.
        EXPECT_FALSE(QFileInfo::exists(oldAudio));
    }
}

// A folder made while a library move is at its switch waits for it and is
// made in the new audio folder; nothing is written into the old one.
TEST(LibraryOrganize, AFolderMadeWhileALibraryMoveSwitchesIsMadeInTheNewFolder) {
    struct Case {
        const char* name;
        std::function<LibraryStore::FolderCreated(LibraryStore&)> make;
        const char* folder;  // below the audio folder
    };
    // An artist made without an album gets a "Singles" folder, the same place where the artist's
    // tracks without an album are put.
    const Case cases[] = {
        {"an artist", [](LibraryStore& s) { return s.createArtist("Nova"); }, "Nova/Singles"},
        {"an album", [](LibraryStore& s) { return s.createAlbum("Nova", "Blue"); }, "Nova/Blue"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryRig rig;
        const QString oldAudio = rig.audio();
        // createArtist and createAlbum return their result directly, so they hold up their caller
        // while they wait for the switch. On a thread of their own they leave the hook free to
        // return and let the switch go on.
        std::thread maker;
        std::atomic<bool> made{false};
        LibraryStore::FolderCreated created;
        rig.files.setBeforeSwitch([&] {
            maker = std::thread([&] {
                created = c.make(rig.store);
                // Set after `created` is filled. The hook polls this atomic only; `created` itself
                // is read after join().
                made = true;
            });
            // Until it waits for the switch (or, were it not held, has made its folder).
            while (rig.files.waitingCarriedWrites() == 0 && !made)
                std::this_thread::yield();
            // The old folder is already gone at this point, so finding it again at the end would
            // mean that something was written there.
            EXPECT_FALSE(QFileInfo::exists(oldAudio));
        });
        rig.files.relocateLibrary(rig.tmp.path() + "/Moved");
        // Joining makes the maker's write to `created` visible here, and a std::thread that is
        // still joinable when destroyed ends the program.
        maker.join();
        EXPECT_EQ(created.outcome, LibraryStore::FolderCreated::made);
        EXPECT_EQ(created.folder, rig.tmp.path() + "/Moved/Audio/" + c.folder);
        EXPECT_TRUE(QFileInfo(created.folder).isDir());
        EXPECT_FALSE(QFileInfo::exists(oldAudio));
    }
}

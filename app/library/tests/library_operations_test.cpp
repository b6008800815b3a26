// The store's operations on many records at once, over real files: each
// announces one change and writes the library once, and afterwards every
// record names its file where it is on disk.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>


#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "held_worker.hpp"
#include "library_files_rig.hpp"

using namespace library_files_rig;

namespace operations_test {

// Even on purpose: tracks alternate between two albums, so each album holds kMany / 2 = 150
// tracks, the count the failure tests below expect. An odd value would make the albums unequal and
// break those counts.
constexpr int kMany = 300;

// An artist of `kMany` tracks over two albums, and one other artist's track,
// each filed where it belongs.
struct ManyRig : LibraryRig {
    // The artist's records as they were set up, never updated afterwards, so a test can compare
    // the old file name of a track with where its file is now.
    std::vector<Track> many;
    Track other;

    // The files are written before the store is started, so each record already has its file when
    // the store first sees it.
    ManyRig() {
        std::vector<Track> all;
        for (int i = 0; i < kMany; ++i) {
            // Track 0 becomes "Many/Even/t0.wav" and track 1 "Many/Odd/t1.wav". Titles carry the
            // index, so no two files clash even when both albums end up in one folder.
            Track t = filedRecord("t" + std::to_string(i), "Many", i % 2 ? "Odd" : "Even");
            t.audioFileName = "Many/" + *t.album + "/" + t.title + ".wav";
            many.push_back(t);
        }
        other = filedRecord("else", "Kai", "Live");
        other.audioFileName = "Kai/Live/else.wav";
        all = many;
        all.push_back(other);
        for (const Track& t : all)
            writeText(at(QString::fromStdString(t.audioFileName)), "x");
        start(all);
    }
    // Picks from the set-up records of the one artist, so the other artist's track is never among
    // the ids, whatever the predicate says.
    std::vector<QUuid> ids(const std::function<bool(const Track&)>& which) const {
        std::vector<QUuid> out;
        for (const Track& t : many)
            if (which(t)) out.push_back(t.id);
        return out;
    }
    // Every write over the library takes a backup, or logs why it could not.
    int writes() {
        // A write whose backup failed still counts, through its log line; `rfind(..., 0) == 0`
        // tests for a prefix. The sum is a running total, so a test takes it before and after and
        // compares the difference.
        return backups() + int(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                   return l.rfind("[LibraryStore] Backup failed: ", 0) == 0;
               }));
    }
    // Keyed by id because an operation may change a track's artist, album and file name, but its
    // id still finds it.
    std::map<QUuid, Track> onDiskById() {
        std::map<QUuid, Track> out;
        for (const Track& t : onDisk())
            out.emplace(t.id, t);
        return out;
    }
};

}  // namespace operations_test

using namespace operations_test;

// Runs a table of operations, each on a fresh rig, and compares the written library and the files
// with what the case predicts from the set-up records.
TEST(LibraryOperations, EachOperationAnnouncesOnceWritesOnceAndLeavesRecordsMatchingFiles) {
    struct Case {
        const char* name;
        // Each entry waits for its operation to finish, so the checks after `act` see the final
        // state.
        std::function<void(ManyRig&)> act;
        // For each of the artist's tracks: its file afterwards, or none when it is gone.
        std::function<std::optional<std::string>(const Track&)> fileOf;
        // Without a value the artist is not checked: after a removal no track is left to ask, and
        // after moving one album the tracks no longer share an artist.
        std::optional<std::string> artist;  // of every remaining track of the artist
    };
    // Predicts the path when the artist alone changes. For t1, `filedAs("AC/DC")` gives
    // "AC/DC/Odd/t1.wav": the slash is kept, so the files lie two folders deep before the album.
    // The pointer is captured by value and refers to a string literal, so it outlives this call.
    const auto filedAs = [](const char* artist) {
        return [artist](const Track& t) {
            return std::optional<std::string>(std::string(artist) + "/" + *t.album + "/" + t.title +
                                              ".wav");
        };
    };
    const Case cases[] = {
        {"rename the artist", [](ManyRig& r) { waitFor(r.store.renameArtist("Many", "Renamed")); },
         filedAs("Renamed"), "Renamed"},
        {"rename onto a name of nested folders",
         [](ManyRig& r) { waitFor(r.store.renameArtist("Many", "AC/DC")); }, filedAs("AC/DC"), "AC/DC"},
        {"remove the artist's tracks",
         [](ManyRig& r) { waitFor(r.store.removeTracks(r.ids([](const Track&) { return true; }))); },
         [](const Track&) { return std::optional<std::string>(); }, std::nullopt},
        {"move one album to another artist",
         [](ManyRig& r) {
             // The 150 Odd tracks join else.wav in a folder that already exists, so this covers
             // filing into an occupied album.
             waitFor(r.store.moveTracks(r.ids([](const Track& t) { return *t.album == "Odd"; }),
                                        "Kai", "Live"));
         },
         [](const Track& t) {
             // t1 is expected at "Kai/Live/t1.wav", while t0 keeps "Many/Even/t0.wav".
             return std::optional<std::string>(*t.album == "Odd" ? "Kai/Live/" + t.title + ".wav"
                                                                 : t.audioFileName);
         },
         std::nullopt},
        {"rename an album", [](ManyRig& r) { waitFor(r.store.renameAlbum("Many", "Odd", "Uneven")); },
         [](const Track& t) {
             return std::optional<std::string>(*t.album == "Odd" ? "Many/Uneven/" + t.title + ".wav"
                                                                 : t.audioFileName);
         },
         "Many"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManyRig r;
        // Attached after the rig has started its store, so announcements made during start-up are
        // not counted.
        QSignalSpy changed(&r.store, &LibraryStore::tracksChanged);
        const int before = r.writes();
        c.act(r);
        EXPECT_EQ(changed.count(), 1);
        // The rig's clock has not been advanced here, so a write left waiting for the save delay
        // would be missing from this count.
        EXPECT_EQ(r.writes() - before, 1) << "written at once, once";
        const auto disk = r.onDiskById();
        for (const Track& t : r.many) {
            const auto file = c.fileOf(t);
            const auto found = disk.find(t.id);
            // Has to stop the test on a mismatch: past this point a track with an expected file is
            // taken to have an entry, and `found` is dereferenced.
            ASSERT_EQ(found != disk.end(), file.has_value()) << t.title;
            if (!file) {
                // For a removed track the file must be gone as well as the record, looked up under
                // its set-up name.
                EXPECT_FALSE(QFileInfo::exists(r.at(QString::fromStdString(t.audioFileName))));
                continue;
            }
            const Track& stored = found->second;
            EXPECT_EQ(stored.audioFileName, *file);
            EXPECT_TRUE(QFileInfo(r.at(QString::fromStdString(*file))).isFile()) << *file;
            if (c.artist) EXPECT_EQ(stored.artist, c.artist);
        }
        // The other artist's track and file are untouched.
        ASSERT_TRUE(disk.count(r.other.id));
        EXPECT_EQ(disk.at(r.other.id).audioFileName, "Kai/Live/else.wav");
        EXPECT_TRUE(QFileInfo::exists(r.at("Kai/Live/else.wav")));
    }
}

// Tells a rename of the whole folder from file-by-file moves by a file no record names: it can
// follow only if the folder itself was renamed.
TEST(LibraryOperations, AnArtistsFolderIsRenamedWholeOnlyWhenTheNewNameIsFree) {
    {
        ManyRig r;
        // Belongs to no track, so moving the tracks' files one by one would leave it behind in
        // "Many".
        writeText(r.at("Many/cover.txt"), "c");
        const auto moved = waitFor(r.store.renameArtist("Many", "Renamed"));
        EXPECT_TRUE(moved.folderRenamed);
        EXPECT_EQ(moved.tracks, std::size_t(kMany));
        // Counts the tracks' files even though one folder rename carried them all; cover.txt is
        // not included, or this would be 301.
        EXPECT_EQ(moved.files, std::size_t(kMany));
        EXPECT_FALSE(QFileInfo::exists(r.at("Many")));
        EXPECT_TRUE(QFileInfo::exists(r.at("Renamed/cover.txt")));
    }
    {
        // Onto an artist of its own: the files move one by one, the rest stays.
        ManyRig r;
        writeText(r.at("Many/cover.txt"), "c");
        // "Kai" already has a folder because of else.wav, so "Many" cannot simply be renamed to
        // it.
        const auto moved = waitFor(r.store.renameArtist("Many", "Kai"));
        EXPECT_FALSE(moved.folderRenamed);
        EXPECT_EQ(moved.files, std::size_t(kMany));
        EXPECT_TRUE(QFileInfo::exists(r.at("Many/cover.txt")));
        EXPECT_TRUE(QFileInfo::exists(r.at("Kai/Odd/t1.wav")));
        EXPECT_TRUE(QFileInfo::exists(r.at("Kai/Live/else.wav")));
    }
    // Relative to the audio folder these are its parent, a sibling of it, and the folder itself.
    for (const char* outside : {"..", "../Elsewhere", "."}) {
        // A name leading out of the audio folder renames no folder, and the
        // files stay inside.
        ManyRig r;
        const auto moved = waitFor(r.store.renameArtist("Many", outside));
        EXPECT_FALSE(moved.folderRenamed) << outside;
        EXPECT_TRUE(QFileInfo::exists(r.at("Kai/Live/else.wav"))) << outside;
        EXPECT_FALSE(QFileInfo::exists(r.audio() + "/../Elsewhere")) << outside;
        // The names chosen for the files are left open; what is required is that every written
        // record leads to a real file.
        for (const Track& t : r.onDisk())
            EXPECT_TRUE(QFileInfo(r.at(QString::fromStdString(t.audioFileName))).isFile())
                << outside << " " << t.audioFileName;
    }
}

TEST(LibraryOperations, IdsNoLongerHeldChangeNothingAndAnnounceNothing) {
    ManyRig r;
    QSignalSpy changed(&r.store, &LibraryStore::tracksChanged);
    const int before = r.writes();
    // This record is never passed to the rig's start, so the store does not know its id.
    Track gone = filedRecord("gone", "Nobody", std::nullopt);
    EXPECT_EQ(waitFor(r.store.removeTracks({gone.id})).tracks, 0u);
    EXPECT_EQ(waitFor(r.store.moveTracks({gone.id}, "X", "Y")).tracks, 0u);
    r.store.updateTracks({gone});
    EXPECT_EQ(waitFor(r.store.renameArtist("Nobody", "Someone")).tracks, 0u);
    // Twice the save delay, so a delayed save that one of these calls had scheduled would have run
    // by now and would show in the count below.
    r.clock.advance(LibraryStore::saveDelay * 2);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(r.writes(), before);
    // The artist's 300 tracks and the other artist's one.
    EXPECT_EQ(r.store.trackCount(), kMany + 1);
}

TEST(LibraryOperations, UpdatingManyRecordsDatesEachAndWritesOnceAfterTheDelay) {
    ManyRig r;
    QSignalSpy changed(&r.store, &LibraryStore::tracksChanged);
    QSignalSpy dated(&r.store, &LibraryStore::trackModifiedDatesChanged);
    // Copies with a new rating; the other artist's track is left out, which lets the last loop
    // check that its rating stayed as it was.
    std::vector<Track> rated = r.many;
    for (Track& t : rated)
        t.rating = 4;
    const int before = r.writes();
    r.store.updateTracks(rated);
    // Both announcements are expected before the clock moves, so listeners hear of the change
    // without waiting for the save.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(dated.count(), 1);
    for (const Track& t : r.many)
        EXPECT_TRUE(r.store.trackModifiedDates().count(t.id));
    // A little past the delay, so the scheduled save is due. One write for 300 records shows that
    // they share a single save.
    r.clock.advance(LibraryStore::saveDelay + 0.1);
    EXPECT_EQ(r.writes() - before, 1);
    for (const Track& t : r.onDisk())
        EXPECT_EQ(t.rating, t.id == r.other.id ? r.other.rating : 4);
}

namespace operations_test {

// Each of the artist's records names a file that is there, and no file of
// theirs lies anywhere else; the records that went to `to` are those whose
// files moved.
void expectRecordsMatchDisk(ManyRig& r, const std::string& to, std::size_t moved) {
    std::size_t there = 0;
    for (const Track& t : r.many) {
        const auto now = std::find_if(r.store.tracks().begin(), r.store.tracks().end(),
                                      [&](const Track& s) { return s.id == t.id; });
        ASSERT_NE(now, r.store.tracks().end()) << t.title;
        const bool renamed = now->artist == std::optional<std::string>(to);
        const std::string filed = to + "/" + *t.album + "/" + t.title + ".wav";
        EXPECT_EQ(now->audioFileName, renamed ? filed : t.audioFileName) << t.title;
        // This check and the next form a pair: the file must be at exactly one of the two places,
        // so neither a lost file nor a leftover copy passes.
        EXPECT_EQ(QFileInfo(r.at(QString::fromStdString(filed))).isFile(), renamed) << t.title;
        EXPECT_EQ(QFileInfo(r.at(QString::fromStdString(t.audioFileName))).isFile(), !renamed)
            << t.title;
        if (!renamed) EXPECT_EQ(now->artist, t.artist) << t.title;
        // A bool adds 0 or 1, so this counts the moved records.
        there += renamed;
    }
    EXPECT_EQ(there, moved) << "the count given is the files that moved";
    // What was written is what the store holds.
    const auto disk = r.onDiskById();
    // Goes over everything the store holds, the other artist's track included, so it also catches
    // a library written before the last outcomes were applied.
    for (const Track& t : r.store.tracks())
        EXPECT_EQ(disk.at(t.id).audioFileName, t.audioFileName) << t.title;
}

}  // namespace operations_test

// Holds the worker to look at the state between asking for an operation and its files moving, then
// releases it and checks the end state.
TEST(LibraryOperations, TheFilesMoveOnTheWorkerWhileTheEventLoopTurns) {
    ManyRig r;
    // Must be in place before the rename is asked for, or the worker could move files before the
    // checks below.
    HeldWorker held(r.store, r.audio());
    int turns = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++turns; });
    // An interval of 0 fires whenever the event loop has nothing else pending, so the tick count
    // shows that the loop keeps turning.
    tick.start(0);
    QSignalSpy changed(&r.store, &LibraryStore::tracksChanged);
    auto renaming = r.store.renameArtist("Many", "Renamed");
    EXPECT_FALSE(renaming.isFinished()) << "the operation returns before its files moved";
    EXPECT_TRUE(r.store.fileWork().running);
    EXPECT_EQ(r.store.fileWork().total, std::size_t(kMany));
    EXPECT_TRUE(spinUntil([&] { return turns >= 5; }));
    EXPECT_FALSE(renaming.isFinished());
    EXPECT_TRUE(QFileInfo::exists(r.at("Many/Odd/t1.wav"))) << "no file moved while held";
    // Records change after the files do: while the worker is held, the store still gives the old
    // artist and announces nothing.
    EXPECT_EQ(r.store.tracks()[0].artist, std::optional<std::string>("Many"));
    EXPECT_EQ(changed.count(), 0);
    held.release();
    const auto done = waitFor(renaming);
    EXPECT_FALSE(done.cancelled);
    EXPECT_TRUE(done.folderRenamed);
    EXPECT_EQ(done.tracks, std::size_t(kMany));
    EXPECT_EQ(done.failed, 0u);
    EXPECT_FALSE(r.store.fileWork().running);
    EXPECT_EQ(changed.count(), 1);
    expectRecordsMatchDisk(r, "Renamed", kMany);
}

TEST(LibraryOperations, ACancelLeavesEveryRecordWhereItsFileIsAndSaysHowManyMoved) {
    // Onto an artist already there, so each file moves by itself; cancelled
    // once the worker has handed its first outcomes back.
    ManyRig r;
    auto renaming = r.store.renameArtist("Many", "Kai");
    // Cancels from the progress signal. `done > 0` waits until some files have been handled, so
    // the cancel lands in the middle of the run and not before it.
    QObject::connect(&r.store, &LibraryStore::fileWorkChanged, &r.store, [&] {
        if (r.store.fileWork().running && r.store.fileWork().done > 0) r.store.cancelFileWork();
    });
    const auto done = waitFor(renaming);
    EXPECT_FALSE(done.folderRenamed);
    EXPECT_EQ(done.asked, std::size_t(kMany));
    EXPECT_EQ(done.tracks, done.files) << "every record changed is one whose file moved";
    // The worker may finish before the cancel reaches it, so either end is accepted; only a
    // cancelled run must have moved fewer than all 300.
    if (done.cancelled) EXPECT_LT(done.files, std::size_t(kMany));
    expectRecordsMatchDisk(r, "Kai", done.files);

    // Asked while another runs, a cancel drops it before it starts.
    ManyRig q;
    // With the worker held, neither operation below can touch a file before the cancel, which
    // makes the outcome of both certain.
    HeldWorker held(q.store, q.audio());
    auto first = q.store.renameAlbum("Many", "Odd", "Uneven");
    auto second = q.store.removeTracks(q.ids([](const Track&) { return true; }));
    q.store.cancelFileWork();
    held.release();
    // One cancel ends both the operation under way and the one queued behind it, and both futures
    // still finish, so waiting on them does not hang.
    for (auto* f : {&first, &second}) {
        const auto d = waitFor(*f);
        EXPECT_TRUE(d.cancelled);
        EXPECT_EQ(d.files, 0u);
        EXPECT_EQ(d.tracks, 0u);
    }
    EXPECT_EQ(q.store.trackCount(), kMany + 1);
    // No record has the artist "Uneven", so with a count of 0 this requires every track to be at
    // its set-up place under its old artist.
    expectRecordsMatchDisk(q, "Uneven", 0);
}

TEST(LibraryOperations, FilesThatCannotMoveKeepTheirRecordsAsTheyWere) {
    struct Case {
        const char* name;
        std::function<void(ManyRig&)> block;
        bool oddFail;  // the Odd album's files fail, the Even one's move
    };
    const Case cases[] = {
        {"a file where the album folder goes",
         [](ManyRig& r) { writeText(r.at("Kai/Odd"), "in the way"); }, true},
        {"a read-only folder",
         [](ManyRig& r) {
             // On Unix, taking a file out of a folder needs write permission on the folder, not on
             // the file. Reading and entering stay allowed, so the files can still be found.
             QFile::setPermissions(r.at("Many/Odd"), QFile::ReadOwner | QFile::ExeOwner);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManyRig r;
        c.block(r);
        // Root writes into a read-only folder all the same.
        const bool blocked = !QFileInfo(r.at("Many/Odd")).isWritable() ||
                             QFileInfo(r.at("Kai/Odd")).isFile();
        if (!blocked) continue;
        const auto done = waitFor(r.store.renameArtist("Many", "Kai"));
        // Write permission is given back before the checks, so that a failing one does not leave
        // behind a folder that cannot be emptied.
        QFile::setPermissions(r.at("Many/Odd"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_FALSE(done.cancelled);
        // A failure stops neither the run nor the other album: the 150 Odd files count as failed
        // and the 150 Even ones as moved.
        EXPECT_EQ(done.failed, std::size_t(kMany / 2));
        EXPECT_EQ(done.files, std::size_t(kMany / 2));
        EXPECT_EQ(done.tracks, std::size_t(kMany / 2));
        expectRecordsMatchDisk(r, "Kai", kMany / 2);
        for (const Track& t : r.many)
            if (*t.album == "Odd")
                EXPECT_TRUE(QFileInfo::exists(r.at(QString::fromStdString(t.audioFileName))));
    }


    // A removal that cannot remove a file keeps its record (root removes it all the same).
    ManyRig r;
    QFile::setPermissions(r.at("Many/Odd"), QFile::ReadOwner | QFile::ExeOwner);
    // Returns from the whole test, so anything added after this part would not run for root.
    if (QFileInfo(r.at("Many/Odd")).isWritable()) return;
    const auto removed = waitFor(r.store.removeTracks(r.ids([](const Track&) { return true; })));
    QFile::setPermissions(r.at("Many/Odd"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(removed.files, std::size_t(kMany / 2));
    EXPECT_EQ(removed.failed, std::size_t(kMany / 2));
    EXPECT_EQ(removed.tracks, std::size_t(kMany / 2));
    const auto disk = r.onDiskById();
    for (const Track& t : r.many) {
        // Odd tracks must keep both file and record, Even tracks must lose both.
        const bool kept = *t.album == "Odd";
        EXPECT_EQ(QFileInfo::exists(r.at(QString::fromStdString(t.audioFileName))), kept);
        EXPECT_EQ(disk.count(t.id), kept ? 1u : 0u) << t.title;
    }
}

// Catches the moment when files have moved but the records have not followed. A cleanup that ran
// then would find no file under any of the 300 old names.
TEST(LibraryOperations, ACleanupAskedWhileFilesMoveWaitsForTheirRecords) {
    ManyRig r;
    auto renaming = r.store.renameArtist("Many", "Kai");
    // The worker has moved every file, and this thread has not yet taken the
    // outcomes: the records still name the old places.
    const QString last = r.at("Kai/Odd/t" + QString::number(kMany - 1) + ".wav");
    QElapsedTimer waited;
    waited.start();
    // Sleeps without turning the event loop, so the worker's outcomes cannot be taken on this
    // thread. Waiting with `spinUntil` or `waitFor` would let them in and lose the state this test
    // needs. The limit of 60 s keeps a stuck worker from hanging it.
    while (!QFileInfo::exists(last) && waited.elapsed() < 60000)
        QThread::msleep(1);
    ASSERT_TRUE(QFileInfo::exists(last));
    // Confirms the premise: the files are at the new place and the records still name the old one.
    ASSERT_EQ(r.store.tracks()[0].artist, std::optional<std::string>("Many"));
    r.store.cleanupMissingFiles();
    EXPECT_EQ(r.store.trackCount(), kMany + 1) << "no record of a file on its way is dropped";
    const auto done = waitFor(renaming);
    EXPECT_EQ(done.files, std::size_t(kMany));
    // Checked again after the rename, since a cleanup that had waited must find every file under
    // its new name.
    EXPECT_EQ(r.store.trackCount(), kMany + 1);
    expectRecordsMatchDisk(r, "Kai", kMany);
}

namespace operations_test {

// `kMany` records of one artist over two albums whose files lie loose in
// the audio folder, as Auto-Organize finds them.
struct LooseRig : LibraryRig {
    std::vector<Track> loose;
    LooseRig() {
        for (int i = 0; i < kMany; ++i) {
            Track t = filedRecord("t" + std::to_string(i), "Many", i % 2 ? "Odd" : "Even");
            // All files share one folder, and the indexed titles keep them apart.
            t.audioFileName = "loose/" + t.title + ".wav";
            writeText(at(QString::fromStdString(t.audioFileName)), "x");
            loose.push_back(t);
        }
        start(loose);
    }
    // Where a record's file should lie once organized: t1 goes from "loose/t1.wav" to
    // "Many/Odd/t1.wav".
    static std::string filed(const Track& t) { return "Many/" + *t.album + "/" + t.title + ".wav"; }
    // Every record names its file where it is, filed or still loose, and
    // nothing else of it changed; what was written is what is held. The
    // records filed.
    std::size_t expectRecordsMatchDisk() {
        std::size_t filedCount = 0;
        const auto& now = store.tracks();
        EXPECT_EQ(now.size(), loose.size());
        for (const Track& was : loose) {
            const auto it = std::find_if(now.begin(), now.end(), [&](const Track& t) { return t.id == was.id; });
            if (it == now.end()) {
                ADD_FAILURE() << was.title;
                continue;
            }
            const bool moved = it->audioFileName == filed(was);
            if (!moved) EXPECT_EQ(it->audioFileName, was.audioFileName) << was.title;
            EXPECT_TRUE(QFileInfo(at(QString::fromStdString(it->audioFileName))).isFile()) << was.title;
            EXPECT_EQ(QFileInfo::exists(at(QString::fromStdString(was.audioFileName))), !moved) << was.title;
            // Puts the old file name back into a copy and compares whole records, so a change to
            // any field that the comparison covers shows up, not just the ones named here.
            Track same = *it;
            same.audioFileName = was.audioFileName;
            EXPECT_EQ(same, was) << "only the file name follows the file: " << was.title;
            filedCount += moved;
        }
        std::map<QUuid, std::string> disk;
        for (const Track& t : onDisk()) disk.emplace(t.id, t.audioFileName);
        // Indexing adds an empty name for an id that was not written, so a missing record shows as
        // a mismatch and does not throw.
        for (const Track& t : now) EXPECT_EQ(disk[t.id], t.audioFileName) << t.title;
        return filedCount;
    }
};

}  // namespace operations_test

// Auto-Organize runs on the worker: the call returns at once, the files
// wait for the worker, and its progress is the display's to show.
TEST(LibraryOperations, AutoOrganizeFilesOnTheWorkerWithItsProgress) {
    LooseRig r;
    HeldWorker held(r.store, r.audio());
    QSignalSpy changed(&r.store, &LibraryStore::tracksChanged);
    QSignalSpy progress(&r.store, &LibraryStore::fileWorkChanged);
    auto organizing = r.store.organizeAllTracks();
    EXPECT_FALSE(organizing.isFinished());
    EXPECT_TRUE(r.store.fileWork().running);
    EXPECT_FALSE(r.store.fileWork().removing);
    EXPECT_EQ(r.store.fileWork().total, std::size_t(kMany));
    // Taken after the signals of the start itself. The worker is held, so a further signal comes
    // from the passing of the rig's clock and not from files being done.
    const auto shownBefore = progress.count();
    r.clock.advance(0.5);
    EXPECT_GT(progress.count(), shownBefore) << "the display hears of it at 0.5 s";
    EXPECT_TRUE(QFileInfo::exists(r.at("loose/t0.wav")));
    EXPECT_EQ(changed.count(), 0);
    held.release();
    const auto done = waitFor(organizing);
    EXPECT_FALSE(done.cancelled);
    EXPECT_EQ(done.files, std::size_t(kMany));
    EXPECT_EQ(done.tracks, std::size_t(kMany));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(r.expectRecordsMatchDisk(), std::size_t(kMany));
}

// A cancelled or failing Auto-Organize, a single filing and a single
// removal each leave every record naming its file where it is.
TEST(LibraryOperations, FilingStoppedOrFailingLeavesEveryRecordWhereItsFileIs) {
    {
        SCOPED_TRACE("Auto-Organize cancelled once the first outcomes are back");
        LooseRig r;
        auto organizing = r.store.organizeAllTracks();
        QObject::connect(&r.store, &LibraryStore::fileWorkChanged, &r.store, [&] {
            if (r.store.fileWork().running && r.store.fileWork().done > 0) r.store.cancelFileWork();
        });
        const auto done = waitFor(organizing);
        // As with the rename, the run may complete before the cancel takes hold, so the stricter
        // checks apply only if it was cancelled.
        if (done.cancelled) EXPECT_LT(done.files, std::size_t(kMany));
        EXPECT_EQ(done.tracks, done.files);
        EXPECT_EQ(r.expectRecordsMatchDisk(), done.files) << "the count given is the files that moved";
        if (done.cancelled)
            EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), "[LibraryStore] Organization complete!"), 0)
                << "a cancelled run does not say it completed";
    }
    {
        SCOPED_TRACE("Auto-Organize with a file where the Odd album's folder goes");
        LooseRig r;
        // Blocks the Odd folder alone; the Even album can still be filed beside it.
        writeText(r.at("Many/Odd"), "in the way");
        const auto done = waitFor(r.store.organizeAllTracks());
        EXPECT_FALSE(done.cancelled);
        EXPECT_EQ(done.failed, std::size_t(kMany / 2));
        EXPECT_EQ(done.files, std::size_t(kMany / 2));
        EXPECT_EQ(r.expectRecordsMatchDisk(), std::size_t(kMany / 2));
        // An equality of two conditions: a record is still loose exactly when its album is Odd, so
        // it fails on a stranded Even track as well as on a moved Odd one.
        for (const Track& t : r.store.tracks())
            EXPECT_EQ(t.audioFileName.rfind("loose/", 0) == 0, *t.album == "Odd") << t.title;
    }
    {
        SCOPED_TRACE("one track filed where its folder cannot be made, then where it can");
        LooseRig r;
        writeText(r.at("Many/Even"), "in the way");
        // A copy, because the record is used again after the store has worked on it.
        const Track t0 = *std::find_if(r.store.tracks().begin(), r.store.tracks().end(),
                                       [](const Track& t) { return t.title == "t0"; });
        ASSERT_EQ(*t0.album, "Even");
        auto done = waitFor(r.store.organizeTrack(t0));
        EXPECT_EQ(done.failed, 1u);
        EXPECT_EQ(r.expectRecordsMatchDisk(), 0u);
        // Frees the name for the folder. The same `t0` can be passed again because the failed
        // attempt left its file and record unchanged.
        QFile::remove(r.at("Many/Even"));
        done = waitFor(r.store.organizeTrack(t0));
        EXPECT_EQ(done.files, 1u);
        EXPECT_EQ(r.expectRecordsMatchDisk(), 1u);
    }
    {
        SCOPED_TRACE("one track removed from a folder it cannot be removed from");
        LooseRig r;
        QFile::setPermissions(r.at("loose"), QFile::ReadOwner | QFile::ExeOwner);
        // Read before the removal and before the permissions are restored; afterwards the folder
        // would be writable again and the answer lost.
        const bool blocked = !QFileInfo(r.at("loose")).isWritable();  // root removes it all the same
        const Track t0 = r.store.tracks().front();
        const auto done = waitFor(r.store.removeTrack(t0));
        QFile::setPermissions(r.at("loose"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const bool fileThere = QFileInfo::exists(r.at(QString::fromStdString(t0.audioFileName)));
        EXPECT_EQ(fileThere, blocked);
        EXPECT_EQ(done.failed, blocked ? 1u : 0u);
        EXPECT_EQ(r.store.tracks().size(), blocked ? r.loose.size() : r.loose.size() - 1);
        // Run only if the removal failed, because the helper expects all 300 set-up records to be
        // held still.
        if (blocked) EXPECT_EQ(r.expectRecordsMatchDisk(), 0u);
    }
}

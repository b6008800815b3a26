/*
 * Checks how the library store imports audio files found on disk and how it drops records whose
 * files are gone, using real files in a temporary folder. The first test runs a table of cases,
 * each on a fresh rig: one function lays out files and records, the next runs the operation and
 * checks the store, its log and library.json. Later tests pin down dates, links and timing; some
 * replace the length measurement with promises the test fulfils itself, which holds an import
 * between its walk and its landing. Futures finish only while the event loop turns, so results
 * come through spinUntil or waitFor.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "library_files_rig.hpp"
#include "velkor/foundation/file_write.hpp"
#include "velkor/library/library_files.hpp"

using namespace library_files_rig;

namespace import_test {

using Lines = std::vector<std::string>;

// Searching backwards from position 0 can match only at the start, so this is a plain starts-with
// test. A prefix of "[LibraryStore] Imported: " therefore counts the lines for single files and
// not the closing "[LibraryStore] Imported 3 missing track(s)".
int countPrefix(const Lines& lines, const std::string& prefix) {
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// For cases where the walk's order is not the point. The sort is by byte, so capitals come before
// small letters and expected lists have to be written that way.
std::vector<std::string> sortedNames(std::vector<Track> ts) {
    std::vector<std::string> out = fileNames(ts);
    std::sort(out.begin(), out.end());
    return out;
}

// Equal dates pass, because the comparison is strict and a tie is never out of order; an empty
// list passes too.
bool newestFirst(const std::vector<Track>& ts) {
    return std::is_sorted(ts.begin(), ts.end(), [](const Track& a, const Track& b) {
        return a.createdAt.secondsSinceReferenceDate > b.createdAt.secondsSinceReferenceDate;
    });
}

// The walk's own order of the candidates, as relative paths.
std::vector<std::string> walkOrder(const LibraryRig& r) {
    std::vector<std::string> out;
    // The cut of the folder's length plus one also drops the slash, which leaves the same relative
    // form that records keep in audioFileName.
    for (const QString& p : collectAudioFiles(r.audio(), r.files.stagingDirectory()))
        out.push_back(p.mid(r.audio().size() + 1).toStdString());
    return out;
}

}  // namespace import_test

using namespace import_test;

TEST(LibraryImport, CleanupAndImportAsTheTableOfCasesSays) {
    struct Case {
        const char* name;
        // Puts files and records in place. Whatever is logged here is cleared before the check
        // runs.
        std::function<void(LibraryRig&)> arrange;
        // Runs the operation under test and checks what it did.
        std::function<void(LibraryRig&)> check;
    };
    const std::vector<Case> cases = {
        {"by extension: WAV, MP3 and FLAC in any case, not M4A or AIFF",
         [](LibraryRig& r) {
             for (const char* f : {"a.WAV", "b.Mp3", "c.flac", "d.m4a", "e.aiff"})
                 makeAudio(r.at(f));
         },
         [](LibraryRig& r) {
             const auto made = r.importNow();
             EXPECT_EQ(sortedNames(made), (std::vector<std::string>{"a.WAV", "b.Mp3", "c.flac"}));
             EXPECT_EQ(r.store.tracks().size(), 3u);
             // Three and not four: the summary has no colon after "Imported", so the prefix passes
             // over it.
             EXPECT_EQ(countPrefix(r.lines, "[LibraryStore] Imported: "), 3);
             // Calling back() on an empty vector is undefined, so the case stops here if nothing
             // was logged.
             ASSERT_FALSE(r.lines.empty());
             EXPECT_EQ(r.lines.back(), "[LibraryStore] Imported 3 missing track(s)");
             EXPECT_EQ(sortedNames(r.onDisk()), sortedNames(made));
         }},
        {"many files found: the records land together, one change and one write",
         [](LibraryRig& r) {
             // The held record already covers held.wav, so of the five files laid out only four
             // are new.
             r.start({record("held", "held.wav", 1)});
             makeAudio(r.at("held.wav"));
             for (const char* f : {"a.wav", "b.wav", "c/d.wav", "e.flac"})
                 makeAudio(r.at(f));
         },
         [](LibraryRig& r) {
             int changes = 0;
             std::vector<std::size_t> sizes;
             // Connected after the arranging is done, so the change made by loading library.json
             // is not counted.
             QObject::connect(&r.store, &LibraryStore::tracksChanged, [&] {
                 ++changes;
                 sizes.push_back(r.store.tracks().size());
             });
             EXPECT_EQ(r.importNow().size(), 4u);
             EXPECT_EQ(changes, 1) << "one announcement for the run";
             // The size is taken inside the signal: the one held record plus four new ones must
             // all be there when the change is announced, not arrive one by one.
             EXPECT_EQ(sizes, std::vector<std::size_t>{5});
             // The rig wrote library.json itself before loading, so the store's first write
             // already replaces a file and leaves a backup. A write for each record would leave
             // four.
             EXPECT_EQ(r.backups(), 1) << "one write for the run";
             EXPECT_EQ(r.onDisk().size(), 5u);
         }},
        {"never from the staging folder, nor from a folder whose name begins like it",
         [](LibraryRig& r) {
             makeAudio(r.at("staging/0A1B/x.wav"));
             makeAudio(r.at("staging-old/x.wav"));
             makeAudio(r.at("kept.wav"));
         },
         [](LibraryRig& r) {
             EXPECT_EQ(fileNames(r.importNow()), (std::vector<std::string>{"kept.wav"}));
         }},
        {"a file two folders down keeps its path; a title loses only its last extension",
         [](LibraryRig& r) {
             makeAudio(r.at("Nova/Live/intro.wav"));
             makeAudio(r.at("My.Song.final.mp3"));
         },
         [](LibraryRig& r) {
             r.importNow();
             const Track* intro = r.find("Nova/Live/intro.wav");
             const Track* song = r.find("My.Song.final.mp3");
             // Both pointers are null when a path was not imported, so this has to come before the
             // titles are read.
             ASSERT_TRUE(intro && song);
             EXPECT_EQ(intro->title, "intro");
             EXPECT_EQ(song->title, "My.Song.final");
         }},
        {"a known path is skipped whatever its record holds; Song.wav does not cover song.wav",
         [](LibraryRig& r) {
             // Needs a file system that tells capitals from small letters; elsewhere the second
             // call would overwrite the first file and nothing would be left to import.
             makeAudio(r.at("Song.wav"));
             makeAudio(r.at("song.wav"));
             Track known = record("Not its file name", "Song.wav", 10);
             // Far from the quarter second the file really lasts, so a record that was measured
             // again would show up in the check.
             known.duration = 99;
             known.artist = "Someone";
             r.start({known});
         },
         [](LibraryRig& r) {
             EXPECT_EQ(fileNames(r.importNow()), (std::vector<std::string>{"song.wav"}));
             ASSERT_EQ(r.store.tracks().size(), 2u);
             EXPECT_EQ(r.find("Song.wav")->duration, 99);
         }},
        {"an undecodable file logs the probe's message and the others still import",
         [](LibraryRig& r) {
             writeText(r.at("broken.wav"), "this is text, not audio\n");
             makeAudio(r.at("fine.wav"));
             makeAudio(r.at("also/fine.flac"));
         },
         [](LibraryRig& r) {
             EXPECT_EQ(sortedNames(r.importNow()),
                       (std::vector<std::string>{"also/fine.flac", "fine.wav"}));
             // The wanted text stops after the path and colon, which leaves the decoder's own
             // wording free to vary.
             const std::string want = "[LibraryStore] Failed to import broken.wav: decode error: probe " +
                                      r.at("broken.wav").toStdString() + ": ";
             EXPECT_EQ(countPrefix(r.lines, want), 1) << ::testing::PrintToString(r.lines);
             EXPECT_EQ(r.find("broken.wav"), nullptr);
         }},
        {"nothing to import: no write, no summary line, an empty list",
         [](LibraryRig& r) {
             makeAudio(r.at("a.wav"));
             r.start({record("a", "a.wav")});
         },
         [](LibraryRig& r) {
             const QByteArray before = readAll(r.files.libraryURL());
             EXPECT_TRUE(r.importNow().empty());
             EXPECT_TRUE(r.lines.empty()) << ::testing::PrintToString(r.lines);
             // Counting the backups also waits for the store's saves, so the comparison of bytes
             // below reads a settled file.
             EXPECT_EQ(r.backups(), 0);
             EXPECT_EQ(readAll(r.files.libraryURL()), before);
         }},
        {"after an import the whole library is newest first, older records included",
         [](LibraryRig& r) {
             r.start({record("old", "old.wav", 100), record("older", "older.wav", 50)});
             // An add puts its record in front whatever its date.
             r.store.addTrack(record("oldest", "oldest.wav", 10));
             // These files belong to known records and are not imported; only new.wav is. Its date
             // is years past the reference date, while the others lie 100, 50 and 10 seconds after
             // it.
             for (const char* f : {"old.wav", "older.wav", "oldest.wav"})
                 makeAudio(r.at(f));
             makeAudio(r.at("new.wav"));
         },
         [](LibraryRig& r) {
             // Shows that the list starts out of order, with date 10 ahead of 100 and 50. Without
             // this the sorted result below could come from a list that was sorted already.
             ASSERT_EQ(r.store.tracks().front().title, "oldest");
             r.importNow();
             std::vector<std::string> titles;
             for (const auto& t : r.store.tracks())
                 titles.push_back(t.title);
             EXPECT_EQ(titles, (std::vector<std::string>{"new", "old", "older", "oldest"}));
             EXPECT_EQ(fileNames(r.onDisk()), fileNames(r.store.tracks()));
         }},
        {"the returned list is in walk order while the library is by date",
         [](LibraryRig& r) {
             for (const char* f : {"one.wav", "two.wav", "deep/three.wav", "four.wav"})
                 makeAudio(r.at(f));
         },
         [](LibraryRig& r) {
             // Made again in walk order, so that the walk meets the oldest first.
             for (const auto& f : walkOrder(r)) {
                 const QString path = r.at(QString::fromStdString(f));
                 // Removed rather than overwritten, because writing into an existing file would
                 // keep its old birth time and the dates would not follow the walk.
                 QFile::remove(path);
                 makeAudio(path);
             }
             // Asked for again, since deleting and making the files can change the order in which
             // the folder lists them.
             const auto order = walkOrder(r);
             const auto made = r.importNow();
             EXPECT_EQ(fileNames(made), order);
             EXPECT_TRUE(newestFirst(r.store.tracks()));
             // The fixture shows the difference only while the two orders differ.
             EXPECT_NE(fileNames(made), fileNames(r.store.tracks()));
         }},
        {"cleanup with every file there writes and logs nothing",
         [](LibraryRig& r) {
             for (const char* f : {"a.wav", "b.wav"})
                 makeAudio(r.at(f));
             r.start({record("a", "a.wav", 2), record("b", "b.wav", 1)});
         },
         [](LibraryRig& r) {
             const QByteArray before = readAll(r.files.libraryURL());
             r.store.cleanupMissingFiles();
             EXPECT_EQ(r.store.tracks().size(), 2u);
             EXPECT_TRUE(r.lines.empty());
             EXPECT_EQ(r.backups(), 0);
             EXPECT_EQ(readAll(r.files.libraryURL()), before);
         }},
        {"cleanup with two of five gone keeps the three in order and says so",
         [](LibraryRig& r) {
             std::vector<Track> ts;
             for (int i = 0; i < 5; ++i) {
                 const std::string f = "t" + std::to_string(i) + ".wav";
                 // Dates run from 10 down to 6, so the records are newest first from the start and
                 // the survivors should keep that order.
                 ts.push_back(record("t" + std::to_string(i), f, 10.0 - i));
                 // Leaves out t1 and t3. Four bytes are enough for the others, as the case expects
                 // their records to stay although the files are not playable audio.
                 if (i != 1 && i != 3) writeText(r.at(QString::fromStdString(f)), "RIFF");
             }
             r.start(ts);
         },
         [](LibraryRig& r) {
             r.store.cleanupMissingFiles();
             EXPECT_EQ(fileNames(r.store.tracks()),
                       (std::vector<std::string>{"t0.wav", "t2.wav", "t4.wav"}));
             EXPECT_EQ(r.lines,
                       Lines{"[LibraryStore] Removed 2 track(s) with missing audio files"});
             EXPECT_EQ(fileNames(r.onDisk()), fileNames(r.store.tracks()));
             // Both removals go out in a single write, hence one backup.
             EXPECT_EQ(r.backups(), 1);
         }},
        {"cleanup keeps a record with an empty file name: it names the audio folder",
         [](LibraryRig& r) {
             r.start({record("folder", "", 1), record("gone", "gone.wav", 0)});
         },
         [](LibraryRig& r) {
             r.store.cleanupMissingFiles();
             EXPECT_EQ(fileNames(r.store.tracks()), (std::vector<std::string>{""}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryRig rig;
        c.arrange(rig);
        // A failed ASSERT inside makeAudio or writeText leaves only that helper, not this test.
        // This check stops the run, so the operation is not judged on a half-built folder; the
        // remaining cases are skipped as well.
        if (::testing::Test::HasFatalFailure()) return;
        // Loading and adding during the arranging may log, and several checks compare the whole
        // list of lines or expect it to be empty.
        rig.lines.clear();
        c.check(rig);
    }
}

// The record of an imported file holds the seven fields of a new song and no
// other; its date is the file's birth where the file system keeps one, else
// its last modification, never the moment of the import.
TEST(LibraryImport, TheRecordHoldsTheFileNameDateAndMeasuredLengthOnly) {
    LibraryRig rig;
    makeAudio(rig.at("Nova/take.wav"), 0.5);
    // Moves only the modification time; the birth time stays at the moment the file was made. The
    // two dates thus lie years apart, and taking the wrong one cannot pass.
    ASSERT_EQ(::system(("touch -d '2020-02-03 04:05:06 UTC' " + quoted(rig.at("Nova/take.wav")))
                           .c_str()),
              0);
    struct statx st {};
    ASSERT_EQ(statx(AT_FDCWD, QFile::encodeName(rig.at("Nova/take.wav")).constData(),
                    AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &st),
              0);
    // The kernel sets this bit only when it really supplied a birth time, so the mask, not the
    // value, decides which date to expect.
    const bool born = st.stx_mask & STATX_BTIME;
    const auto& when = born ? st.stx_btime : st.stx_mtime;
    const double unixSeconds = double(when.tv_sec) + when.tv_nsec * 1e-9;
    // 2020-02-03 04:05:06 UTC in Unix seconds, which proves that touch took effect before the date
    // is relied on.
    if (!born) EXPECT_EQ(when.tv_sec, 1580702706);

    const auto made = rig.importNow();
    ASSERT_EQ(made.size(), 1u);
    const Track& t = made[0];
    EXPECT_FALSE(t.id.isNull());
    EXPECT_EQ(t.title, "take");
    EXPECT_EQ(t.caption, "");
    EXPECT_EQ(t.audioFileName, "Nova/take.wav");
    // The record counts from 2001 and the file system from 1970, 978307200 seconds earlier. With
    // the touched date that gives 1580702706 - 978307200 = 602395506. The tolerance allows for
    // rounding, as a double of this size cannot hold nanoseconds.
    EXPECT_NEAR(t.createdAt.secondsSinceReferenceDate, unixSeconds - 978307200.0, 1e-6);
    // Half a second at 44100 Hz is exactly 22050 samples, so the length can be compared without a
    // tolerance.
    EXPECT_DOUBLE_EQ(t.duration, 0.5);
    EXPECT_EQ(t.rating, 0);
    EXPECT_EQ(rig.store.tracks().at(0), t);
    // Stored, it has exactly these keys.
    auto stored = nlohmann::json::parse(encodeLibrary({t}));
    // Comparing the full set of keys also catches an unexpected extra one, such as an artist
    // written out though none is known.
    std::set<std::string> keys;
    for (const auto& [k, v] : stored.at(0).items())
        keys.insert(k);
    EXPECT_EQ(keys, (std::set<std::string>{"id", "title", "caption", "audioFileName", "createdAt",
                                           "duration", "rating"}));
    // No edit date is recorded for it.
    EXPECT_TRUE(rig.store.trackModifiedDates().empty());
}

namespace import_test {

// Lengths answered when the test says, to hold an import at its one wait.
struct HeldDurations {
    // Kept in the order the lengths were asked for, which is the index answer() takes. The
    // promises must stay here until answered: destroying an unfinished QPromise cancels its
    // future.
    std::vector<std::pair<QString, std::shared_ptr<QPromise<std::expected<double, std::string>>>>>
        pending;

    // The returned function holds a pointer to this object, so the object must still exist
    // whenever the store asks for a length.
    LibraryStore::DurationLoader loader() {
        return [this](const QString& path) {
            auto p = std::make_shared<QPromise<std::expected<double, std::string>>>();
            p->start();
            pending.emplace_back(path, p);
            return p->future();
        };
    }
    // The result goes in before finish(), since a finished promise takes no more results. Answer
    // an index once, and only after spinUntil has seen it in pending; at() throws for a request
    // not yet made.
    void answer(size_t i, std::expected<double, std::string> v) {
        pending.at(i).second->addResult(std::move(v));
        pending.at(i).second->finish();
    }
};

}  // namespace import_test

// Start-up's import waits on a length while a Refresh walks the same folder:
// whichever finishes first makes the record, the other makes none.
TEST(LibraryImport, OverlappingImportsMakeOneRecordPerFile) {
    for (bool startUpFirst : {true, false}) {
        SCOPED_TRACE(startUpFirst ? "start-up answered first" : "Refresh answered first");
        LibraryRig rig;
        HeldDurations held;
        rig.store.setDurationLoader(held.loader());
        makeAudio(rig.at("new.wav"));
        auto startUp = rig.store.importMissingFiles();
        // Waiting for the request proves that the first import is past its walk and found the file
        // unknown. It also fixes the indexes: 0 is start-up's request, 1 is Refresh's.
        ASSERT_TRUE(spinUntil([&] { return held.pending.size() == 1; }));
        auto refresh = rig.store.importMissingFiles();
        ASSERT_TRUE(spinUntil([&] { return held.pending.size() == 2; }));
        // The import meant to win is answered first. Both already hold new.wav as a candidate, so
        // the loser has to notice the new record after its wait.
        held.answer(startUpFirst ? 0 : 1, 2.0);
        held.answer(startUpFirst ? 1 : 0, 2.0);
        const auto first = waitFor(startUpFirst ? startUp : refresh);
        const auto second = waitFor(startUpFirst ? refresh : startUp);
        EXPECT_EQ(fileNames(first), (std::vector<std::string>{"new.wav"}));
        EXPECT_TRUE(second.empty());
        EXPECT_EQ(fileNames(rig.store.tracks()), (std::vector<std::string>{"new.wav"}));
        EXPECT_EQ(fileNames(rig.onDisk()), (std::vector<std::string>{"new.wav"}));
        // The import that made nothing must not log a summary either.
        EXPECT_EQ(countPrefix(rig.lines, "[LibraryStore] Imported 1 missing track(s)"), 1);
    }
}

// A failed length skips only its file, wherever it falls in the walk; a record
// made meanwhile by an edit elsewhere is not made again.
TEST(LibraryImport, AFailureSkipsOnlyItsFile) {
    LibraryRig rig;
    HeldDurations held;
    rig.store.setDurationLoader(held.loader());
    // Four bytes will do, because the lengths come from the held loader and nothing is decoded.
    for (const char* f : {"a.wav", "b.wav", "c.wav"})
        writeText(rig.at(f), "RIFF");
    // Folders need not list names alphabetically, so the test speaks of first, second and third by
    // the walk's order, not by letter.
    const auto order = walkOrder(rig);
    ASSERT_EQ(order.size(), 3u);
    auto run = rig.store.importMissingFiles();
    // Only one request is open at a time: the next length is asked for once the previous one is
    // answered, which lets the test step through the files.
    ASSERT_TRUE(spinUntil([&] { return held.pending.size() == 1; }));
    held.answer(0, std::unexpected(std::string("cannot read")));
    ASSERT_TRUE(spinUntil([&] { return held.pending.size() == 2; }));
    // While the second waits, the user adds a record for the third.
    rig.store.addTrack(record("by hand", order[2]));
    held.answer(1, 3.0);
    const auto made = waitFor(run);
    // Still two requests: the third file was looked up again when its turn came and was skipped
    // before any measuring.
    EXPECT_EQ(held.pending.size(), 2u) << "the third file is known by now";
    EXPECT_EQ(fileNames(made), (std::vector<std::string>{order[1]}));
    EXPECT_EQ(countPrefix(rig.lines, "[LibraryStore] Failed to import " + order[0] + ": cannot read"),
              1);
    // The record added by hand and the one imported; the file whose length failed has none.
    EXPECT_EQ(rig.store.tracks().size(), 2u);
}

// A link loop and a link to a folder outside are entries, not ways in: the
// walk ends and adds nothing through them.
TEST(LibraryImport, LinksToFoldersAreNotFollowed) {
    LibraryRig rig;
    QTemporaryDir outside;
    makeAudio(outside.path() + "/elsewhere.wav");
    QDir().mkpath(rig.at("Loop"));
    // Points from Loop/back to the audio folder itself, so a walk that followed it would meet
    // Loop/here.wav again through ever longer paths.
    ASSERT_EQ(::symlink(QFile::encodeName(rig.audio()).constData(),
                        QFile::encodeName(rig.at("Loop/back")).constData()),
              0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                        QFile::encodeName(rig.at("out")).constData()),
              0);
    // A real file beside the link shows that the folder Loop itself is still entered.
    makeAudio(rig.at("Loop/here.wav"));
    EXPECT_EQ(fileNames(rig.importNow()), (std::vector<std::string>{"Loop/here.wav"}));
    EXPECT_EQ(walkOrder(rig), (std::vector<std::string>{"Loop/here.wav"}));
}

// An audio folder that cannot be listed yields nothing to import.
TEST(LibraryImport, AMissingAudioFolderImportsNothing) {
    LibraryRig rig;
    // Done after the rig is built, so the store is already set up over a folder that then
    // disappears.
    ASSERT_TRUE(QDir(rig.audio()).removeRecursively());
    EXPECT_TRUE(rig.importNow().empty());
    EXPECT_TRUE(rig.lines.empty());
    // No library.json was laid out beforehand, so its absence shows that the import wrote nothing.
    EXPECT_FALSE(QFileInfo::exists(rig.files.libraryURL()));
}

// The walk runs on the store's worker; a record added for a found file before
// the run comes back to the GUI thread is not made again.
TEST(LibraryImport, ARecordAddedWhileTheFolderIsWalkedIsNotMadeAgain) {
    LibraryRig rig;
    HeldDurations held;
    rig.store.setDurationLoader(held.loader());
    for (const char* f : {"a.wav", "b.wav"})
        writeText(rig.at(f), "RIFF");
    auto run = rig.store.importMissingFiles();
    // No event loop turn lies between the two calls, so the walk's result cannot have been handled
    // yet and this record is certain to come first.
    rig.store.addTrack(record("by hand", "a.wav"));
    ASSERT_TRUE(spinUntil([&] { return held.pending.size() == 1; }));
    // Holds whichever file the walk lists first: a.wav is never measured, so the only request is
    // for b.wav.
    EXPECT_EQ(held.pending[0].first, rig.at("b.wav")) << "a.wav is known by now";
    held.answer(0, 2.0);
    EXPECT_EQ(fileNames(waitFor(run)), (std::vector<std::string>{"b.wav"}));
    std::vector<std::string> names = fileNames(rig.store.tracks());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.wav", "b.wav"}));
}

// The new records take their places by date among the kept ones, in front of
// a kept record of the same date.
TEST(LibraryImport, NewRecordsLandInDateOrderAheadOfTies) {
    LibraryRig rig;
    makeAudio(rig.at("new.wav"));
    const auto born = velkor::foundation::entryCreationSeconds(rig.at("new.wav"));
    // Two layers to check before the double dereference below: the outer one for the reading, the
    // inner one for a date being there at all.
    ASSERT_TRUE(born && *born);
    const double at = **born - 978307200.0;  // seconds since 2001
    // The tie must equal the new file's date exactly, so it is taken from the file and not written
    // as a constant. The others sit 100 seconds to either side.
    rig.start({record("newer", "newer.wav", at + 100), record("tie", "tie.wav", at),
               record("older", "older.wav", at - 100)});
    for (const char* f : {"newer.wav", "tie.wav", "older.wav"})
        writeText(rig.at(f), "RIFF");
    EXPECT_EQ(fileNames(rig.importNow()), (std::vector<std::string>{"new.wav"}));
    EXPECT_EQ(fileNames(rig.store.tracks()),
              (std::vector<std::string>{"newer.wav", "new.wav", "tie.wav", "older.wav"}));
    // The change names where the new record went; the others only moved along.
    const TracksChange& change = rig.store.lastTracksChange();
    EXPECT_FALSE(change.whole);
    // Positions count in the list after the change: newer is 0, new is 1, tie is 2 and older is 3.
    EXPECT_EQ(change.added, (std::vector<std::size_t>{1}));
    EXPECT_TRUE(change.removed.empty());
    EXPECT_TRUE(change.updated.empty());
}

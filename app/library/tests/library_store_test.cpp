/*
 * Checks how LibraryStore loads, edits, saves, backs up and restores its library, with real files
 * in a temporary folder and a clock that moves only when a test advances it. Most tests put a
 * library on disk through StoreRig, act on the store, and compare the list in memory with the
 * bytes on disk and the logged lines. Time matters in two ways: ratings and updates are saved 0.5
 * s after the last one, and a backup is named by the clock's second. Reads of saved files go
 * through waitForSaves(), since writes may still be under way.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track_json.hpp"

#include "library_files_rig.hpp"

using namespace velkor::library;
using velkor::foundation::SettingsDefaults;
using velkor::foundation::VirtualScheduler;

namespace store_test {

// Seconds from 1970-01-01Z to 2001-01-01Z.
constexpr double kSince1970 = 978307200.0;

// createdAt counts seconds from 2001-01-01Z and decides the place in a loaded list. An empty
// `file` means the title plus ".wav", so a record with a truly empty file name has to be given it
// afterwards.
Track song(const std::string& title, double createdAt, std::string file = {}) {
    Track t;
    t.id = QUuid::createUuid();
    t.title = title;
    t.audioFileName = file.empty() ? title + ".wav" : file;
    t.createdAt = {createdAt};
    t.duration = 1;
    return t;
}

// A file that cannot be opened reads as empty, the same as an empty file. Tests that care about
// the difference also ask whether it exists.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Makes the parent folders first, so tests can write into "Backups" or the audio folder before the
// store has made them.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

std::vector<std::string> titles(const std::vector<Track>& ts) {
    std::vector<std::string> out;
    for (const auto& t : ts)
        out.push_back(t.title);
    return out;
}

// Members are built from top to bottom and destroyed in reverse. `fileLines` and `lines` therefore
// stand above the objects whose callbacks append to them, and the temporary folder outlives all
// the others.
struct StoreRig {
    QTemporaryDir tmp;
    SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    std::vector<std::string> fileLines;
    FileStore files{defaults, tmp.path() + "/Data",
                    [this](const std::string& l) { fileLines.push_back(l); }};
    VirtualScheduler clock{1000.0, 1.7e9};
    std::vector<std::string> lines;
    LibraryStore store{files, clock, [this](const std::string& l) { lines.push_back(l); }};

    QString base() const { return files.baseDirectory(); }
    QString library() const { return files.libraryURL(); }
    QString backups() const { return base() + "/Backups"; }
    QString datesFile() const { return base() + "/track_modified_dates.json"; }

    void writeLibrary(const std::vector<Track>& ts) {
        writeBytes(library(), QByteArray::fromStdString(encodeLibrary(ts)));
    }
    // The files are read once the store's writes are on disk.
    QByteArray read(const QString& path) {
        store.waitForSaves();
        return readBytes(path);
    }
    std::vector<Track> onDisk() {
        // A library that is missing or cannot be decoded gives an empty list, so a test for
        // emptiness also checks that the file exists where that matters.
        auto r = decodeLibrary(read(library()).toStdString());
        return r ? r->values : std::vector<Track>{};
    }
    QStringList backupFiles() {
        store.waitForSaves();
        QStringList out;
        // The suffix is compared with its letter case, so "library_x.JSON" does not count as a
        // backup here.
        for (const QString& n : QDir(backups()).entryList(QDir::Files))
            if (n.startsWith("library_") && n.endsWith(".json")) out.push_back(n);
        return out;
    }
    // Counts by prefix because many lines end in a path or a system message that differs from run
    // to run.
    int linesStartingWith(const std::string& prefix) const {
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
    // With "library.json" present, every write takes a backup or logs why not.
    int writes() {
        // Holds for up to ten backups only, since older ones are pruned beyond that number.
        return int(backupFiles().size()) + linesStartingWith("[LibraryStore] Backup failed: ");
    }
    // A library on disk, loaded; the clock's next second starts clean.
    void start(const std::vector<Track>& ts) {
        writeLibrary(ts);
        store.load();
    }
};

// ------------------------------------------------------------ loading, editing, saving

TEST(LibraryStore, EditsReachTheDiskAsTheTableOfOperationsSays) {
    struct Case {
        const char* name;
        std::function<void(StoreRig&)> run;
    };
    const std::vector<Case> cases = {
        {"first start: no file, failure logged, the first add creates it without a backup",
         [](StoreRig& r) {
             r.store.load();
             // A first start and a broken library both log this line; what differs is that only
             // the broken one is kept aside later.
             EXPECT_EQ(r.linesStartingWith("[LibraryStore] Failed to load library: "), 1);
             EXPECT_TRUE(r.store.tracks().empty());
             r.store.addTrack(song("first", 10));
             // The clock has not moved, so the record is on disk because adding saves at once and
             // does not wait for the 0.5 s.
             EXPECT_EQ(titles(r.onDisk()), std::vector<std::string>{"first"});
             EXPECT_FALSE(QFileInfo::exists(r.backups()));
             // A missing library needs no copy kept aside.
             EXPECT_EQ(QDir(r.base()).entryList({"library.json.unreadable-*"}).size(), 0);
         }},
        {"a wrongly typed third record is skipped; newest first, ties in file order",
         [](StoreRig& r) {
             // Put together as JSON by hand, because encodeLibrary takes only valid tracks and
             // could not write a rating that is a string.
             nlohmann::json a = nlohmann::json::array();
             a.push_back(encodeTrack(song("old", 10)));
             a.push_back(encodeTrack(song("tieA", 50)));
             // Its date, 99, is the latest of all, so if it were kept it would stand first in the
             // list.
             auto bad = encodeTrack(song("bad", 99));
             bad["rating"] = "five";
             a.push_back(bad);
             a.push_back(encodeTrack(song("tieB", 50)));
             a.push_back(encodeTrack(song("new", 70)));
             writeBytes(r.library(), QByteArray::fromStdString(a.dump()));
             r.store.load();
             EXPECT_EQ(r.linesStartingWith(
                           "[LibraryStore] Warning: 1 track(s) failed to decode and were skipped"),
                       1);
             EXPECT_EQ(titles(r.store.tracks()),
                       (std::vector<std::string>{"new", "tieA", "tieB", "old"}));
         }},
        {"a thousand records over twenty dates: newest first, ties in file order, each whole",
         [](StoreRig& r) {
             std::vector<Track> ts;
             for (int i = 0; i < 1000; ++i) {
                 // 7 and 20 have no common factor, so each of the twenty dates gets fifty records,
                 // scattered through the file and not in blocks.
                 Track t = song("t" + std::to_string(i), double((i * 7) % 20));
                 t.genre = "g" + std::to_string(i);
                 t.rating = i % 6;
                 ts.push_back(t);
             }
             r.start(ts);
             std::vector<std::string> want;
             // Builds the expected order without sorting: dates from 19 down to 0, and file order
             // within a date. It begins with t17, since 17 * 7 = 119 leaves 19, then t37 and t57.
             for (int date = 19; date >= 0; --date)
                 for (int i = 0; i < 1000; ++i)
                     if ((i * 7) % 20 == date) want.push_back("t" + std::to_string(i));
             ASSERT_EQ(titles(r.store.tracks()), want);
             for (const Track& t : r.store.tracks()) {
                 // The number in the title leads back to the source record: "t17" gives 17 and so
                 // ts[17]. This shows that sorting moved whole records and mixed no fields.
                 const int i = std::stoi(t.title.substr(1));
                 EXPECT_EQ(t.id, ts[std::size_t(i)].id);
                 EXPECT_EQ(t.genre, "g" + std::to_string(i));
                 EXPECT_EQ(t.rating, i % 6);
                 EXPECT_EQ(t.audioFileName, t.title + ".wav");
             }
         }},
        {"ratings are clamped to 0...5",
         [](StoreRig& r) {
             const Track a = song("a", 1), b = song("b", 2);
             r.start({a, b});
             r.store.setRating(a.id, 7);
             r.store.setRating(b.id, -2);
             // b has the later date, so it is at index 0 and a at index 1.
             EXPECT_EQ(r.store.tracks()[1].rating, 5);
             EXPECT_EQ(r.store.tracks()[0].rating, 0);
             r.clock.advance(0.5);
             EXPECT_EQ(r.onDisk()[1].rating, 5);
         }},
        {"edits of an unknown id change and write nothing",
         [](StoreRig& r) {
             r.start({song("a", 1)});
             const QByteArray before = r.read(r.library());
             // The revision has to stay the same too, or a view that watches it would rebuild for
             // an edit that did nothing.
             const auto revision = r.store.tracksRevision();
             Track stranger = song("stranger", 3);
             r.store.updateTrack(stranger);
             r.store.setRating(stranger.id, 3);
             r.store.updateTrackISRC(stranger.id, "USXXX2500001");
             // Looked at before the clock moves: a save that had been scheduled would show here,
             // and the advance of 5 s below would carry it out.
             EXPECT_EQ(r.clock.pendingTimers(), 0u);
             r.clock.advance(5);
             EXPECT_EQ(r.read(r.library()), before);
             EXPECT_EQ(r.writes(), 0);
             EXPECT_FALSE(QFileInfo::exists(r.datesFile()));
             EXPECT_EQ(r.store.tracksRevision(), revision);
             EXPECT_TRUE(r.store.trackModifiedDates().empty());
         }},
        {"ten ratings within 0.3 s: one write, 0.5 s after the last",
         [](StoreRig& r) {
             const Track a = song("a", 1);
             r.start({a});
             // Ten steps of 0.03 s are shorter than the 0.5 s delay, so each new rating puts the
             // save off again.
             for (int i = 0; i < 10; ++i) {
                 r.store.setRating(a.id, i % 6);
                 r.clock.advance(0.03);
             }
             r.store.setRating(a.id, 4);
             // 0.49 s after the last rating nothing is written and the disk still holds the rating
             // 0 it started with; the next 0.01 s completes the delay.
             r.clock.advance(0.49);
             EXPECT_EQ(r.writes(), 0);
             EXPECT_EQ(r.onDisk()[0].rating, 0);
             r.clock.advance(0.01);
             EXPECT_EQ(r.writes(), 1);
             EXPECT_EQ(r.onDisk()[0].rating, 4);
             r.clock.advance(5);
             EXPECT_EQ(r.writes(), 1);
         }},
        {"add while a save is pending: one immediate write holding both",
         [](StoreRig& r) {
             const Track a = song("a", 1);
             r.start({a});
             r.store.setRating(a.id, 3);
             // The rating is 0.2 s old here, so its save is still waiting when the add comes.
             r.clock.advance(0.2);
             r.store.addTrack(song("added", 2));
             EXPECT_EQ(r.writes(), 1);
             const auto disk = r.onDisk();
             ASSERT_EQ(titles(disk), (std::vector<std::string>{"added", "a"}));
             EXPECT_EQ(disk[1].rating, 3);
             // Goes well past the time the rating's save was due: the add has already written it,
             // so no second write may follow.
             r.clock.advance(2);
             EXPECT_EQ(r.writes(), 1);
         }},
        {"update: the dates file at once, the library after the debounce",
         [](StoreRig& r) {
             Track a = song("a", 1);
             r.start({a});
             a.title = "renamed";
             r.store.updateTrack(a);
             const auto dates = nlohmann::json::parse(r.read(r.datesFile()).toStdString());
             // The dates file keys a record by its UUID in upper case without braces.
             const std::string key = a.id.toString(QUuid::WithoutBraces).toUpper().toStdString();
             ASSERT_TRUE(dates.contains(key)) << dates.dump();
             // The clock starts at 1.7e9 seconds from 1970 and the file counts from 2001, so the
             // number is 1700000000 - 978307200 = 721692800.
             EXPECT_DOUBLE_EQ(dates[key].get<double>(), 1.7e9 - kSince1970);
             // The dates file is already written while the library still holds the old title; the
             // two are saved on different schedules.
             EXPECT_EQ(r.onDisk()[0].title, "a");
             r.clock.advance(0.5);
             EXPECT_EQ(r.onDisk()[0].title, "renamed");
         }},
        {"a duplicate id stays twice; update changes the first, remove both",
         [](StoreRig& r) {
             Track a = song("a", 1);
             // The store does not refuse an id it already holds, so code that looks a record up by
             // id cannot count on there being just one.
             r.store.addTrack(a);
             r.store.addTrack(a);
             ASSERT_EQ(r.store.tracks().size(), 2u);
             a.title = "changed";
             r.store.updateTrack(a);
             EXPECT_EQ(titles(r.store.tracks()), (std::vector<std::string>{"changed", "a"}));
             library_files_rig::waitFor(r.store.removeTrack(a));
             EXPECT_TRUE(r.store.tracks().empty());
             EXPECT_TRUE(r.onDisk().empty());
             // Removing the last record writes an empty library and leaves the file in place; a
             // missing file would count as a failed load at the next start.
             EXPECT_TRUE(QFileInfo::exists(r.library()));
         }},
        {"dates: a non-UUID member is dropped, one UUID in two cases keeps the later date",
         [](StoreRig& r) {
             const Track a = song("a", 1), b = song("b", 2);
             const std::string lower = a.id.toString(QUuid::WithoutBraces).toLower().toStdString();
             const std::string upper = a.id.toString(QUuid::WithoutBraces).toUpper().toStdString();
             // The two spellings name the same record, with 30.5 and 20.0. Read as one UUID they
             // leave a single entry, and the later date has to win whichever comes first in the
             // file.
             nlohmann::json d = {{"not-a-uuid", 5.0}, {lower, 30.5}, {upper, 20.0}};
             writeBytes(r.datesFile(), QByteArray::fromStdString(d.dump()));
             r.start({a, b});
             ASSERT_EQ(r.store.trackModifiedDates().size(), 1u);
             EXPECT_EQ(r.store.trackModifiedDates().at(a.id).secondsSinceReferenceDate, 30.5);
             // Loading alone does not rewrite the dates file. Updating b does, which shows what
             // the store kept: the dates of a and b under upper-case keys, in compact JSON.
             r.store.updateTrack(b);
             const QByteArray text = r.read(r.datesFile());
             EXPECT_FALSE(text.contains(' ') || text.contains('\n')) << text.toStdString();
             const auto written = nlohmann::json::parse(text.toStdString());
             EXPECT_EQ(written.size(), 2u);
             EXPECT_FALSE(written.contains("not-a-uuid"));
             EXPECT_EQ(written[upper].get<double>(), 30.5);
             EXPECT_TRUE(
                 written.contains(b.id.toString(QUuid::WithoutBraces).toUpper().toStdString()));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreRig rig;
        c.run(rig);
    }
}

TEST(LibraryStore, AFailedWriteSetsTheSaveErrorKeepsTheLibraryAndAGoodWriteClearsIt) {
    struct Case {
        const char* name;
        // `block` makes the next write fail and `unblock` takes that away again, so one test body
        // serves both causes.
        std::function<bool(StoreRig&)> block;  // false: cannot be set up here
        std::function<void(StoreRig&)> unblock;
    };
    const std::vector<Case> cases = {
        {"a folder that cannot be written (mode 0500)",
         [](StoreRig& r) {
             // Permission bits do not stop root, so under root this case would not fail and has to
             // be skipped.
             if (geteuid() == 0) return false;  // root writes anywhere
             return QFile::setPermissions(r.base(), QFile::ReadOwner | QFile::ExeOwner);
         },
         [](StoreRig& r) {
             QFile::setPermissions(r.base(),
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
         }},
        {"a folder standing where the file goes",
         [](StoreRig& r) {
             // The file gives way to a folder that has a sub-folder in it, so neither opening nor
             // replacing it as a file can work.
             QFile::remove(r.library());
             return QDir().mkpath(r.library() + "/inside");
         },
         [](StoreRig& r) { QDir(r.library()).removeRecursively(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreRig r;
        const Track a = song("a", 1);
        r.start({a});
        int changed = 0;
        QObject::connect(&r.store, &LibraryStore::lastSaveErrorChanged, [&] { ++changed; });
        if (!c.block(r)) {
            std::printf("skipped: %s\n", c.name);
            continue;
        }
        r.store.addTrack(song("b", 2));
        // The write has to have failed before the obstacle is removed, or it might still succeed.
        r.store.waitForSaves();
        c.unblock(r);
        ASSERT_TRUE(r.store.lastSaveError().has_value());
        EXPECT_TRUE(r.store.lastSaveError()->startsWith("Failed to save library: "))
            << r.store.lastSaveError()->toStdString();
        // Longer than the prefix alone, so the message also carries a reason.
        EXPECT_GT(r.store.lastSaveError()->size(), QString("Failed to save library: ").size());
        EXPECT_EQ(r.linesStartingWith("[LibraryStore] Error saving library: "), 1);
        // The failed save must not undo the edit: the new record stays in memory and goes out with
        // the next good write.
        EXPECT_EQ(titles(r.store.tracks()), (std::vector<std::string>{"b", "a"}));
        r.clock.advance(1);
        // The rating is there to bring about another save, which now succeeds and writes the
        // earlier record "b" as well.
        r.store.setRating(a.id, 2);
        r.clock.advance(0.5);
        r.store.waitForSaves();
        EXPECT_FALSE(r.store.lastSaveError().has_value());
        EXPECT_EQ(titles(r.onDisk()), (std::vector<std::string>{"b", "a"}));
        // One signal when the error is set and one when it is cleared. A successful save with no
        // error before it must not signal.
        EXPECT_EQ(changed, 2);
    }
}

TEST(LibraryStore, ASecondLoadWithoutTheSideFilesKeepsDatesAndMetadataAndEmptiesTheTracks) {
    StoreRig r;
    const Track a = song("a", 1);
    const std::string id = a.id.toString(QUuid::WithoutBraces).toUpper().toStdString();
    writeBytes(r.datesFile(), QByteArray::fromStdString(nlohmann::json{{id, 12.25}}.dump()));
    // The member "extra" is unknown to the store and must not keep the record from being read.
    writeBytes(r.base() + "/artist_metadata.json",
               R"({"Ann":{"name":"Ann","photoFileName":"artist-1.jpg","extra":3}})");
    writeBytes(r.base() + "/album_metadata.json",
               R"({"Ann|Blue":{"artistName":"Ann","albumName":"Blue","artworkFileName":null}})");
    r.start({a});
    ASSERT_EQ(r.store.artistMetadata().size(), 1u);
    EXPECT_EQ(r.store.artistMetadata().at("Ann").photoFileName, "artist-1.jpg");
    ASSERT_EQ(r.store.albumMetadata().size(), 1u);
    EXPECT_EQ(r.store.albumMetadata().at("Ann|Blue").albumName, "Blue");
    // A JSON null reads as an absent value, not as an empty name.
    EXPECT_FALSE(r.store.albumMetadata().at("Ann|Blue").artworkFileName.has_value());

    // A record of the wrong type rejects its whole file: what was loaded stays.
    writeBytes(r.base() + "/album_metadata.json",
               R"({"Ann|Red":{"artistName":"Ann","albumName":7}})");
    // The three files are removed while the store keeps running. The second load empties the
    // tracks, as a missing library does, but a missing side file leaves what is in memory.
    for (const char* f : {"library.json", "artist_metadata.json", "track_modified_dates.json"})
        QFile::remove(r.base() + "/" + f);
    r.store.load();
    EXPECT_TRUE(r.store.tracks().empty());
    EXPECT_EQ(r.store.trackModifiedDates().at(a.id).secondsSinceReferenceDate, 12.25);
    EXPECT_EQ(r.store.artistMetadata().size(), 1u);
    EXPECT_EQ(r.store.albumMetadata().count("Ann|Blue"), 1u);
    // A missing dates file is normal and is not logged as a failure.
    EXPECT_EQ(r.linesStartingWith("[LibraryStore] Failed to load track modified dates"), 0);
}

TEST(LibraryStore, AnUnreadableLibraryIsKeptAsideByteForByteBeforeTheFirstWrite) {
    // One text is not JSON at all. The other is valid JSON but an object where the store expects
    // an array, so it must be kept just as carefully.
    for (const QByteArray bytes :
         {QByteArray("[{\"id\": broken"), QByteArray(R"({"version":9,"tracks":[]})")}) {
        SCOPED_TRACE(bytes.toStdString());
        StoreRig r;
        writeBytes(r.library(), bytes);
        r.store.load();
        EXPECT_EQ(r.linesStartingWith("[LibraryStore] Failed to load library: "), 1);
        EXPECT_TRUE(r.store.tracks().empty());
        EXPECT_EQ(r.read(r.library()), bytes) << "loading writes nothing";

        // The copy's name is taken: the write waits rather than lose the file.
        const QString stamp =
            QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()).toString("yyyyMMdd-HHmmss");
        const QString aside = r.library() + ".unreadable-" + stamp;
        // Pins the stamp to a literal, since 1700000000 is the second at which the rig's clock
        // starts. The store has to arrive at the same name on its own for the folder below to
        // stand in its way.
        ASSERT_EQ(stamp, "20231114-221320");
        // A folder under that exact name keeps the copy from being made, so the add must fail and
        // leave the library's bytes alone.
        QDir().mkpath(aside);
        r.store.addTrack(song("a", 1));
        EXPECT_EQ(r.read(r.library()), bytes);
        ASSERT_TRUE(r.store.lastSaveError().has_value());
        EXPECT_TRUE(r.store.lastSaveError()->startsWith("Failed to save library: "));
        QDir().rmdir(aside);

        // The name is free again, so this add first keeps the old bytes aside and then writes both
        // records, including the one whose save failed.
        r.store.addTrack(song("b", 2));
        EXPECT_EQ(readBytes(aside), bytes);
        EXPECT_EQ(r.linesStartingWith("[LibraryStore] Kept the library file that could not be "
                                      "read as " +
                                      aside.toStdString()),
                  1);
        EXPECT_EQ(titles(r.onDisk()), (std::vector<std::string>{"b", "a"}));
        EXPECT_FALSE(r.store.lastSaveError().has_value());

        // By the third write the library is the store's own, so no further copy is kept aside.
        r.clock.advance(1);
        r.store.addTrack(song("c", 3));
        EXPECT_EQ(QDir(r.base()).entryList({"library.json.unreadable-*"}).size(), 1);
        EXPECT_EQ(r.linesStartingWith("[LibraryStore] Kept "), 1);
    }
}

// A restore replaces the library file just as a save does, so the same rule applies: bytes that
// could not be read are kept before they are overwritten.
TEST(LibraryStore, ARestoreOverAnUnreadableLibraryKeepsItAsideFirst) {
    StoreRig r;
    const QByteArray bytes("\x01\x02 not a library");
    writeBytes(r.library(), bytes);
    r.store.load();
    const QString chosen = r.backups() + "/library_2020-06-01_101010.json";
    writeBytes(chosen, QByteArray::fromStdString(encodeLibrary({song("restored", 3)})));
    r.store.restoreFromBackup(chosen);
    // The stamp in the copy's name does not matter here, so the file is found by pattern.
    const QStringList aside = QDir(r.base()).entryList({"library.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(r.read(r.base() + "/" + aside[0]), bytes);
    EXPECT_EQ(titles(r.onDisk()), std::vector<std::string>{"restored"});
}

TEST(LibraryStore, RemoveTrackDeletesOnlyEntriesStrictlyInsideTheAudioFolder) {
    struct Case {
        std::string name;  // "@outside" stands for the absolute path of the outside file
        bool inside;       // names an audio file of the library, which goes
    };
    // Both "" and "Rock/.." lead to the audio folder itself and are refused. "linkout.wav" is an
    // entry of the folder, so the link goes while its target stays. "LinkDir/x.wav" looks like an
    // inner path but passes through a link to a folder outside, so nothing is deleted.
    const std::vector<Case> cases = {
        {"../x.wav", false},     {"@outside", false},   {"", false},
        {"Rock/..", false},      {"linkout.wav", true}, {"LinkDir/x.wav", false},
        {"Rock/song.wav", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreRig r;
        const QString audio = r.files.audioDirectory();
        const QString outside = r.tmp.path() + "/outside";
        writeBytes(outside + "/x.wav", "OUT");
        // This is the file that "../x.wav" leads to, next to the audio folder.
        writeBytes(r.base() + "/x.wav", "BASE");
        writeBytes(audio + "/Rock/song.wav", "IN");
        ASSERT_TRUE(QFile::link(outside + "/x.wav", audio + "/linkout.wav"));
        ASSERT_TRUE(QFile::link(outside, audio + "/LinkDir"));
        const std::string name = c.name == "@outside" ? (outside + "/x.wav").toStdString() : c.name;
        // The name is set after song() has run, because song() would turn "" into "t.wav" and the
        // empty case would be lost.
        Track t = song("t", 1, "keep");
        t.audioFileName = name;
        r.start({t, song("other", 2)});

        library_files_rig::waitFor(r.store.removeTrack(t));
        EXPECT_EQ(readBytes(outside + "/x.wav"), "OUT");
        EXPECT_EQ(r.read(r.base() + "/x.wav"), "BASE");
        EXPECT_TRUE(QFileInfo(audio + "/Rock").isDir());
        EXPECT_TRUE(QFileInfo(audio + "/LinkDir").isSymLink());
        if (c.inside) {
            // exists() follows a link to its target, so isSymLink() is asked as well to show that
            // the link itself is gone.
            EXPECT_FALSE(
                QFileInfo(QDir::cleanPath(audio + "/" + QString::fromStdString(name))).isSymLink());
            EXPECT_FALSE(QFileInfo::exists(audio + "/" + QString::fromStdString(name)));
            EXPECT_EQ(r.linesStartingWith("[LibraryStore] Error removing audio file: "), 0);
        } else {
            // A name that is refused is reported once, not passed over in silence.
            EXPECT_EQ(r.linesStartingWith("[LibraryStore] Error removing audio file: "), 1);
        }
        // Apart from the entry that was named, the files and links of the folder must all be left
        // as they were.
        if (c.name != "Rock/song.wav") EXPECT_EQ(readBytes(audio + "/Rock/song.wav"), "IN");
        if (c.name != "linkout.wav") EXPECT_TRUE(QFileInfo(audio + "/linkout.wav").isSymLink());
        // The record goes and the library is written all the same.
        EXPECT_EQ(titles(r.onDisk()), std::vector<std::string>{"other"});
    }
}

// ------------------------------------------------------------ backups

TEST(LibraryBackups, ManualBackupWithoutALibraryReturnsTheNewestEarlierOneAndMakesNothing) {
    StoreRig r;
    EXPECT_FALSE(r.store.manualBackup().has_value());
    // Asking for a backup when there is nothing to copy must not even make the folder.
    EXPECT_FALSE(QFileInfo::exists(r.backups()));
    // Written in an order that is not that of their names: the newest is in the middle, so taking
    // the first or last one made would fail.
    writeBytes(r.backups() + "/library_2024-05-01_120000.json", "[]");
    writeBytes(r.backups() + "/library_2025-01-02_080000.json", "[]");
    writeBytes(r.backups() + "/library_2023-12-31_235959.json", "[]");
    auto newest = r.store.manualBackup();
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(*newest, r.backups() + "/library_2025-01-02_080000.json");
    EXPECT_EQ(r.backupFiles().size(), 3);
}

TEST(LibraryBackups, TwelveWritesInTwelveSecondsLeaveTheTenNewest) {
    StoreRig r;
    r.start({song("a", 1)});
    std::vector<QString> made;
    for (int i = 0; i < 12; ++i) {
        // One second per round gives each backup a name of its own, without a number added.
        r.clock.advance(1);
        // The new name is found by comparing the folder before and after the write. This still
        // works when the same write prunes an older backup.
        const QStringList before = r.backupFiles();
        r.store.saveNow();
        for (const QString& n : r.backupFiles())
            if (!before.contains(n)) made.push_back(n);
    }
    ASSERT_EQ(made.size(), 12u);
    const QStringList left = r.backupFiles();
    EXPECT_EQ(left.size(), 10);
    // Twelve were made and ten are kept, so the two oldest, at indexes 0 and 1, are gone.
    EXPECT_FALSE(left.contains(made[0]));
    EXPECT_FALSE(left.contains(made[1]));
    for (size_t i = 2; i < made.size(); ++i)
        EXPECT_TRUE(left.contains(made[i])) << made[i].toStdString();
    EXPECT_TRUE(made[0].startsWith("library_") && made[0].endsWith(".json"));
    EXPECT_EQ(made[0].size(), QString("library_2025-03-07_142530.json").size());
}

TEST(LibraryBackups, BackupsWithinOneSecondTakeTheNextNameAndKeepTheEarlierOnes) {
    StoreRig r;
    r.start({song("a", 1)});
    // Three writes and a manual backup, all within the clock's one second.
    r.store.saveNow();
    // Each save is on disk before the next edit, so the next backup copies a known state of the
    // library.
    r.store.waitForSaves();
    r.store.addTrack(song("b", 2));
    r.store.waitForSaves();
    r.store.addTrack(song("c", 3));
    r.store.waitForSaves();
    const auto manual = r.store.manualBackup();
    EXPECT_EQ(r.linesStartingWith("[LibraryStore] Backup failed: "), 0);
    QStringList names = r.backupFiles();
    // In plain character order '.' comes before '_', so the name without a number sorts ahead of
    // "_02", "_03" and "_04".
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 4);
    const QString first = names[0];
    EXPECT_EQ(first.size(), QString("library_2025-03-07_142530.json").size());
    const QString stem = first.chopped(QString(".json").size());
    EXPECT_EQ(names[1], stem + "_02.json");
    EXPECT_EQ(names[2], stem + "_03.json");
    EXPECT_EQ(names[3], stem + "_04.json");
    const auto backupTitles = [&](const QString& n) {
        auto d = decodeLibrary(r.read(r.backups() + "/" + n).toStdString());
        // The marker keeps a backup that cannot be decoded apart from one that holds no tracks.
        return d ? titles(d->values) : std::vector<std::string>{"(undecodable)"};
    };
    // Each copy holds the library as it was before its own write: none was written over.
    EXPECT_EQ(backupTitles(names[0]), std::vector<std::string>{"a"});
    // The third copy was taken when "c" was added, so it has "b" and "a". The manual one was taken
    // after that and has all three.
    EXPECT_EQ(backupTitles(names[2]), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(backupTitles(names[3]), (std::vector<std::string>{"c", "b", "a"}));
    ASSERT_TRUE(manual.has_value());
    EXPECT_EQ(*manual, r.backups() + "/" + names[3]);
    // Among backups of one second the highest number counts as the newest.
    EXPECT_EQ(r.store.listBackups().at(0).url, *manual);
    EXPECT_EQ(titles(r.onDisk()), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_FALSE(r.store.lastSaveError().has_value());
}

TEST(LibraryBackups, OtherFilesOfTheFolderAreNeitherListedNorPruned) {
    StoreRig r;
    writeBytes(r.backups() + "/notes.txt", "hello");
    writeBytes(r.backups() + "/library_x.JSON", "[]");
    // Twelve older backups, made oldest first.
    for (int i = 1; i <= 12; ++i)
        writeBytes(
            r.backups() + QString("/library_2020-01-01_0000%1.json").arg(i, 2, 10, QChar('0')),
            "[]");
    // The save adds a thirteenth backup, dated by the clock and so later than 2020. Keeping ten
    // removes the three oldest, 000001 to 000003. The two other files neither count towards the
    // ten nor are removed.
    r.start({song("a", 1)});
    r.store.saveNow();
    const QStringList left = r.backupFiles();
    EXPECT_EQ(left.size(), 10);
    for (const char* gone : {"library_2020-01-01_000001.json", "library_2020-01-01_000002.json",
                             "library_2020-01-01_000003.json"})
        EXPECT_FALSE(left.contains(gone)) << gone;
    EXPECT_TRUE(QFileInfo::exists(r.backups() + "/notes.txt"));
    EXPECT_TRUE(QFileInfo::exists(r.backups() + "/library_x.JSON"));
    const auto listed = r.store.listBackups();
    EXPECT_EQ(listed.size(), 10u);
    for (const auto& b : listed)
        EXPECT_TRUE(QFileInfo(b.url).fileName().startsWith("library_2")) << b.url.toStdString();
    // Newest name first.
    for (size_t i = 1; i < listed.size(); ++i)
        EXPECT_GT(listed[i - 1].url, listed[i].url);
}

TEST(LibraryBackups, ABackupIsDatedByItsOwnCopyNotByTheLibrarysTimes) {
    StoreRig r;
    r.start({song("a", 1), song("b", 2)});
    QFile lib(r.library());
    ASSERT_TRUE(lib.open(QIODevice::ReadWrite));
    const QDateTime longAgo(QDate(2001, 2, 3), QTime(4, 5), QTimeZone::utc());
    // Gives the library file a time in 2001, so that a backup which took over the time of its
    // source would show it.
    ASSERT_TRUE(lib.setFileTime(longAgo, QFileDevice::FileModificationTime));
    lib.close();
    // Uses the real time and not the rig's clock, because a listed date is compared with when the
    // copy was really made. The minute taken off allows for coarse file times.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    ASSERT_TRUE(r.store.manualBackup().has_value());
    const auto listed = r.store.listBackups();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_GE(listed[0].date, before);
    EXPECT_EQ(listed[0].trackCount, 2);
}

TEST(LibraryBackups, RestoringTheOldestOfTenWorksThoughTheSafetyBackupPrunesIt) {
    StoreRig r;
    r.start({song("now", 1)});
    std::vector<QString> made;
    for (int i = 0; i < 10; ++i) {
        r.clock.advance(1);
        const QStringList before = r.backupFiles();
        // Each add saves at once and backs up the library as it was before, so the first backup
        // holds just "now" and the tenth round fills the limit.
        r.store.addTrack(song("t" + std::to_string(i), 10 + i));
        for (const QString& n : r.backupFiles())
            if (!before.contains(n)) made.push_back(n);
    }
    ASSERT_EQ(made.size(), 10u);
    const QString oldest = r.backups() + "/" + made[0];
    // Read before the restore, since the safety backup is the eleventh and pushes this very file
    // out. The store, too, must have its content in hand before it prunes.
    const QByteArray bytes = readBytes(oldest);
    r.clock.advance(1);
    r.store.restoreFromBackup(oldest);
    EXPECT_FALSE(QFileInfo::exists(oldest));
    // The library gets the backup's bytes although the backup itself no longer exists.
    EXPECT_EQ(r.read(r.library()), bytes);
    EXPECT_EQ(titles(r.store.tracks()), std::vector<std::string>{"now"});
}

TEST(LibraryBackups, ARestoreSkipsUndecodableRecordsAndWritesTheBackupsBytes) {
    StoreRig r;
    r.start({song("current", 1)});
    nlohmann::json a = nlohmann::json::array();
    a.push_back(encodeTrack(song("first", 5)));
    auto bad = encodeTrack(song("bad", 6));
    bad.erase("title");
    a.push_back(bad);
    // Dated 900 against 5 for "first", so sorting by date would swap the two.
    a.push_back(encodeTrack(song("third", 900)));
    // Indented on purpose, so that its bytes differ from compact JSON. A restore that encoded the
    // records again could not give the same bytes and would also lose the undecodable one.
    const QByteArray bytes = QByteArray::fromStdString(a.dump(2));
    const QString chosen = r.backups() + "/library_2020-06-01_101010.json";
    writeBytes(chosen, bytes);
    // The count covers the records that can be decoded, two of the three.
    EXPECT_EQ(r.store.listBackups().at(0).trackCount, 2);

    r.clock.advance(1);
    r.store.restoreFromBackup(chosen);
    // The backup's order, not sorted by date.
    EXPECT_EQ(titles(r.store.tracks()), (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(r.read(r.library()), bytes);
    EXPECT_EQ(r.linesStartingWith("[LibraryStore] Restored 2 tracks from backup"), 1);
    EXPECT_EQ(
        r.linesStartingWith("[LibraryStore] Warning: 1 track(s) failed to decode and were skipped"),
        1);
    // The chosen backup is still there, and the second file is the copy of "current".
    EXPECT_EQ(r.backupFiles().size(), 2) << "a safety backup of the library it replaced";
}

TEST(LibraryBackups, ANonArrayBackupListsWithNoTracksAndItsRestoreThrowsChangingNothing) {
    StoreRig r;
    r.start({song("current", 1)});
    const QString chosen = r.backups() + "/library_2020-06-01_101010.json";
    // Valid JSON, but an object and not an array. Listing must cope with it and show 0 tracks,
    // while a restore has to refuse it and not empty the library.
    writeBytes(chosen, R"({"tracks":[]})");
    const auto listed = r.store.listBackups();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].trackCount, 0);
    const QByteArray before = r.read(r.library());
    EXPECT_THROW(r.store.restoreFromBackup(chosen), LibraryStoreError);
    // A backup file that does not exist must raise the same error type and also leave library and
    // list alone.
    EXPECT_THROW(r.store.restoreFromBackup(r.backups() + "/library_missing.json"),
                 LibraryStoreError);
    EXPECT_EQ(r.read(r.library()), before);
    EXPECT_EQ(titles(r.store.tracks()), std::vector<std::string>{"current"});
}

TEST(LibraryBackups, APendingSaveAfterARestoreWritesTheRestoredListAfterOneMoreBackup) {
    StoreRig r;
    const Track a = song("a", 1);
    r.start({a});
    r.clock.advance(0.6);
    // Set 0.6 s after the start, so its save is due at 1.1 s. The restore comes at 0.7 s, while
    // that save is still waiting.
    r.store.setRating(a.id, 4);
    const QString chosen = r.backups() + "/library_2020-06-01_101010.json";
    const QByteArray bytes = QByteArray::fromStdString(encodeLibrary({song("restored", 3)}));
    writeBytes(chosen, bytes);
    r.clock.advance(0.1);
    r.store.restoreFromBackup(chosen);
    const QStringList before = r.backupFiles();
    // The chosen backup and the safety copy of the library it replaced.
    ASSERT_EQ(before.size(), 2);
    // The pending save falls due in the next second of the clock.
    r.clock.advance(0.4);
    const QStringList after = r.backupFiles();
    ASSERT_EQ(after.size(), 3);
    // The save that was pending first backs up what it is about to overwrite, which by now is the
    // restored file, byte for byte.
    for (const QString& n : after)
        if (!before.contains(n)) EXPECT_EQ(r.read(r.backups() + "/" + n), bytes);
    EXPECT_EQ(titles(r.onDisk()), std::vector<std::string>{"restored"});
    // The pending save writes the list as it is when it runs, so the rating of 4 given to "a" does
    // not come back.
    EXPECT_EQ(r.onDisk()[0].rating, 0);
    EXPECT_EQ(r.clock.pendingTimers(), 0u);
}

}  // namespace store_test

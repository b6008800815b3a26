// The library read on a thread of its own at start-up: what lands equals a
// load on the GUI thread, and what the store was asked meanwhile (edits,
// writes, the missing-file cleanup, an import) neither writes less than the
// files hold nor is lost. A load is held at its read by making "library.json"
// a named pipe that the test fills when it chooses.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QSignalSpy>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../src/store_saver.hpp"
#include "held_worker.hpp"
#include "library_files_rig.hpp"
#include "velkor/library/file_existence_probe.hpp"

using namespace library_files_rig;

namespace background_load_test {

// "library.json" as a named pipe: the load's read waits until `release`
// hands it the text. The writer opens the pipe at once, which returns when
// the reader has opened it too (`readerOpened`), and writes and closes when
// the text comes, putting a plain file of that text in the pipe's place first. Released with an
// empty list at the latest when it goes, so a failed test never leaves the store's thread waiting.
struct HeldLibraryFile {
    QString path;
    std::promise<std::string> text;
    std::atomic<bool> opened{false};
    bool released = false;
    std::thread writer;

    explicit HeldLibraryFile(const QString& libraryPath) : path(libraryPath) {
        QDir().mkpath(QFileInfo(path).path());
        QFile::remove(path);
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        writer = std::thread([this, p = QFile::encodeName(path), f = text.get_future()]() mutable {
            const int fd = ::open(p.constData(), O_WRONLY);
            opened = true;
            const std::string t = f.get();
            for (size_t at = 0; fd >= 0 && at < t.size();) {
                const ssize_t n = ::write(fd, t.data() + at, t.size() - at);
                if (n <= 0) break;
                at += size_t(n);
            }
            // The pipe becomes the file it stood for before the reader sees its
            // end, so the write after the landing backs up a plain file.
            const QByteArray plain = p + ".plain";
            if (FILE* f = std::fopen(plain.constData(), "wb")) {
                std::fwrite(t.data(), 1, t.size(), f);
                std::fclose(f);
                std::rename(plain.constData(), p.constData());
            }
            if (fd >= 0) ::close(fd);
        });
    }
    ~HeldLibraryFile() {
        if (!released) release("[]");
        writer.join();
    }
    void release(std::string t) {
        released = true;
        text.set_value(std::move(t));
    }
    bool readerOpened() const { return opened; }
    bool stillThePipe() const {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
    }
};

std::vector<std::string> loadedTitles(const std::vector<Track>& ts) {
    std::vector<std::string> out;
    for (const auto& t : ts)
        out.push_back(t.title);
    return out;
}

QString dataFolder(const LibraryRig& r) {
    return r.files.baseDirectory();
}

void putLoadFile(const QString& path, const QByteArray& bytes) {
    writeText(path, bytes);
}

// The nice value of this process's thread of that name, if one runs.
std::optional<int> niceOfThread(const QByteArray& name) {
    const QDir tasks("/proc/self/task");
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + "/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name) continue;
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid.toInt()));
        if (errno == 0) return nice;
    }
    return std::nullopt;
}

const QByteArray kArtists = R"({"Nova": {"name": "Nova", "photoFileName": "artist-1.jpg"}})";
const QByteArray kAlbums =
    R"({"Nova|Blue": {"artistName": "Nova", "albumName": "Blue", "artworkFileName": "album-1.jpg"}})";

}  // namespace background_load_test

using background_load_test::dataFolder;
using background_load_test::HeldLibraryFile;
using background_load_test::kAlbums;
using background_load_test::kArtists;
using background_load_test::loadedTitles;
using background_load_test::niceOfThread;
using background_load_test::putLoadFile;

// Each state of the data folder lands as a load on the GUI thread leaves it:
// the same records in the same order, pictures, dates and log lines, and a
// library that did not read is set aside before the first write over it.
TEST(LibraryBackgroundLoad, LandsWhatALoadOnTheGuiThreadReads) {
    struct Case {
        const char* name;
        std::function<void(LibraryRig&)> prepare;
        bool setAside = false;
    };
    const std::vector<Case> cases = {
        {"every file there",
         [](LibraryRig& r) {
             std::vector<Track> ts = {record("old", "old.wav", 10), record("new", "new.wav", 30),
                                      record("mid", "mid.wav", 20)};
             putLoadFile(r.files.libraryURL(), QByteArray::fromStdString(encodeLibrary(ts)));
             putLoadFile(dataFolder(r) + "/artist_metadata.json", kArtists);
             putLoadFile(dataFolder(r) + "/album_metadata.json", kAlbums);
             putLoadFile(dataFolder(r) + "/track_modified_dates.json",
                         QByteArray("{\"") +
                             ts[1].id.toString(QUuid::WithoutBraces).toUpper().toUtf8() +
                             "\": 12345.5}");
         }},
        {"a library that does not read",
         [](LibraryRig& r) { putLoadFile(r.files.libraryURL(), "[{\"id\": "); }, true},
        {"no files at all", [](LibraryRig&) {}},
        {"pictures and dates that do not read",
         [](LibraryRig& r) {
             putLoadFile(r.files.libraryURL(),
                         QByteArray::fromStdString(encodeLibrary({record("only", "only.wav", 1)})));
             putLoadFile(dataFolder(r) + "/artist_metadata.json", "[1, 2]");
             putLoadFile(dataFolder(r) + "/album_metadata.json", "{\"x\": 3}");
             putLoadFile(dataFolder(r) + "/track_modified_dates.json", "{\"a\": \"soon\"}");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryRig rig;
        c.prepare(rig);
        rig.store.load();
        std::vector<std::string> lines;
        LibraryStore background(rig.files, rig.clock,
                                [&](const std::string& l) { lines.push_back(l); });

        QSignalSpy loading(&background, &LibraryStore::loadingChanged);
        QFuture<void> landed = background.loadInBackground();
        EXPECT_TRUE(background.isLoading());
        ASSERT_TRUE(spinUntil([&] { return landed.isFinished(); }));
        EXPECT_FALSE(background.isLoading());
        EXPECT_EQ(loading.count(), 2);

        EXPECT_EQ(background.tracks(), rig.store.tracks());
        EXPECT_EQ(background.artistMetadata(), rig.store.artistMetadata());
        EXPECT_EQ(background.albumMetadata(), rig.store.albumMetadata());
        EXPECT_EQ(background.trackModifiedDates(), rig.store.trackModifiedDates());
        EXPECT_EQ(lines, rig.lines);

        background.addTrack(record("added", "added.wav", 99));
        background.waitForSaves();
        EXPECT_EQ(
            QDir(dataFolder(rig)).entryList({"library.json.unreadable-*"}, QDir::Files).size(),
            c.setAside ? 1 : 0);
        std::vector<std::string> expected = loadedTitles(rig.store.tracks());
        expected.insert(expected.begin(), "added");
        EXPECT_EQ(loadedTitles(rig.onDisk()), expected);
    }
}

// Edits made while the load runs are held, written nowhere, and win over the
// file's records of their ids when it lands; then one write holds them all.
TEST(LibraryBackgroundLoad, EditsMadeMeanwhileAreKeptAndWrittenOverTheWholeLibrary) {
    LibraryRig rig;
    const Track a = record("A", "a.wav", 30), b = record("B", "b.wav", 20),
                c = record("C", "c.wav", 10);
    const QString dates = dataFolder(rig) + "/track_modified_dates.json";
    const QByteArray storedDates =
        QByteArray("{\"") + a.id.toString(QUuid::WithoutBraces).toUpper().toUtf8() + "\": 777.0}";
    putLoadFile(dates, storedDates);
    HeldLibraryFile held(rig.files.libraryURL());

    QFuture<void> landed = rig.store.loadInBackground();
    Track added = record("N", "n.wav", 5);
    rig.store.addTrack(added);
    Track edited = b;
    edited.title = "B edited";
    rig.store.addTrack(edited);
    added.rating = 4;
    rig.store.updateTrack(added);
    rig.clock.advance(LibraryStore::saveDelay + 1);  // the debounced write falls due too

    EXPECT_TRUE(rig.store.isLoading());
    EXPECT_TRUE(held.stillThePipe()) << "nothing may replace the file the load is reading";
    EXPECT_EQ(readAll(dates), storedDates);
    EXPECT_EQ(rig.backups(), 0);

    held.release(encodeLibrary({a, b, c}));
    ASSERT_TRUE(spinUntil([&] { return landed.isFinished(); }));

    const std::vector<std::string> expected = {"B edited", "N", "A", "C"};
    EXPECT_EQ(loadedTitles(rig.store.tracks()), expected);
    EXPECT_EQ(rig.store.tracks()[1].rating, 4);
    EXPECT_EQ(loadedTitles(rig.onDisk()), expected);
    // The file's date of A and the edit's date of N, both.
    const auto& known = rig.store.trackModifiedDates();
    ASSERT_TRUE(known.contains(a.id));
    EXPECT_EQ(known.at(a.id).secondsSinceReferenceDate, 777.0);
    EXPECT_TRUE(known.contains(added.id));
    auto onDiskDates = nlohmann::json::parse(readAll(dates).toStdString());
    EXPECT_TRUE(onDiskDates.contains(a.id.toString(QUuid::WithoutBraces).toUpper().toStdString()));
    EXPECT_TRUE(
        onDiskDates.contains(added.id.toString(QUuid::WithoutBraces).toUpper().toStdString()));
}

// Quitting while the load still reads: the store lands it at once, without
// waiting for the event loop, and writes what was edited meanwhile over the
// whole library; the landing posted by the load's thread then does nothing.
TEST(LibraryBackgroundLoad, QuittingDuringTheLoadWritesTheEditsMadeMeanwhile) {
    LibraryRig rig;
    const Track a = record("A", "a.wav", 30), b = record("B", "b.wav", 20);
    HeldLibraryFile held(rig.files.libraryURL());
    QFuture<void> landed = rig.store.loadInBackground();
    rig.store.addTrack(record("N", "n.wav", 5));
    ASSERT_TRUE(spinUntil([&] { return held.readerOpened(); }));
    held.release(encodeLibrary({a, b}));

    rig.store.finishLoadingNow();
    EXPECT_FALSE(rig.store.isLoading());
    EXPECT_TRUE(landed.isFinished());
    const std::vector<std::string> expected = {"N", "A", "B"};
    EXPECT_EQ(loadedTitles(rig.onDisk()), expected);

    QCoreApplication::processEvents();
    EXPECT_EQ(loadedTitles(rig.store.tracks()), expected);
    EXPECT_EQ(loadedTitles(rig.onDisk()), expected);
}

// Start-up asks for the missing-file cleanup and the import at once: both wait
// for the records, so no record of a file the library names is made again and
// a record whose file is gone still goes.
TEST(LibraryBackgroundLoad, CleanupAndImportWaitForTheLoad) {
    LibraryRig rig;
    putLoadFile(rig.at("kept.wav"), "x");
    putLoadFile(rig.at("new.wav"), "x");
    rig.store.setDurationLoader([](const QString&) {
        QPromise<std::expected<double, std::string>> p;
        p.start();
        p.addResult(std::expected<double, std::string>(2.0));
        p.finish();
        return p.future();
    });
    HeldLibraryFile held(rig.files.libraryURL());

    QFuture<void> landed = rig.store.loadInBackground();
    rig.store.cleanupMissingFiles();
    QFuture<std::vector<Track>> imported = rig.store.importMissingFiles();
    held.release(encodeLibrary({record("kept", "kept.wav", 1), record("gone", "gone.wav", 2)}));

    const std::vector<Track> made = waitFor(imported);
    EXPECT_TRUE(landed.isFinished());
    EXPECT_EQ(fileNames(made), std::vector<std::string>{"new.wav"});
    std::vector<std::string> names = fileNames(rig.store.tracks());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kept.wav", "new.wav"}));
    std::vector<std::string> stored = fileNames(rig.onDisk());
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, names);
}

// A load on the GUI thread overtakes one under way: its landing is dropped
// (a later load, which keeps what the store holds, shows that nothing of it
// came in); a store that goes while its load runs waits for the thread.
TEST(LibraryBackgroundLoad, AnOvertakenLoadLandsNothing) {
    LibraryRig rig;
    const QByteArray freshLibrary =
        QByteArray::fromStdString(encodeLibrary({record("fresh", "f.wav")}));
    {
        HeldLibraryFile held(rig.files.libraryURL());
        QFuture<void> first = rig.store.loadInBackground();
        ASSERT_TRUE(spinUntil([&] { return held.readerOpened(); }));
        // The first load reads the pipe; the file in its place is what load() reads.
        const QString fresh = dataFolder(rig) + "/fresh.json";
        putLoadFile(fresh, freshLibrary);
        ASSERT_TRUE(::rename(QFile::encodeName(fresh).constData(),
                             QFile::encodeName(rig.files.libraryURL()).constData()) == 0);
        rig.store.load();
        EXPECT_FALSE(rig.store.isLoading());
        EXPECT_TRUE(first.isFinished());
        held.release(encodeLibrary({record("stale", "stale.wav", 1)}));
    }
    putLoadFile(rig.files.libraryURL(), freshLibrary);
    QFuture<void> later = rig.store.loadInBackground();
    ASSERT_TRUE(spinUntil([&] { return later.isFinished(); }));
    EXPECT_EQ(loadedTitles(rig.store.tracks()), std::vector<std::string>{"fresh"});

    std::vector<Track> many;
    for (int i = 0; i < 2000; ++i)
        many.push_back(record("t" + std::to_string(i), "t" + std::to_string(i) + ".wav", i));
    putLoadFile(rig.files.libraryURL(), QByteArray::fromStdString(encodeLibrary(many)));
    auto gone = std::make_unique<LibraryStore>(rig.files, rig.clock, [](const std::string&) {});
    QFuture<void> unfinished = gone->loadInBackground();
    gone.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(unfinished.isFinished());
}

// The start-up's cleanup asks after the files on the load's thread, as the
// records are read, so the landing's turn makes no check for them: a file
// that goes between those checks and the landing is found gone at the next
// cleanup, not this one.
TEST(LibraryBackgroundLoad, TheCleanupsChecksAreMadeOnTheLoadsThread) {
    LibraryRig rig;
    putLoadFile(rig.at("kept.wav"), "x");
    auto& probe = FileExistenceProbe::shared();
    HeldLibraryFile held(rig.files.libraryURL());
    QFuture<void> landed = rig.store.loadInBackground();
    rig.store.cleanupMissingFiles();
    const auto before = probe.count();
    held.release(encodeLibrary({record("kept", "kept.wav", 1), record("gone", "gone.wav", 2)}));
    // No turn of the event loop until both files were looked at: nothing can land meanwhile.
    QElapsedTimer waited;
    waited.start();
    while (probe.count() < before + 2 && waited.elapsed() < 60000)
        QThread::msleep(1);
    ASSERT_GE(probe.count(), before + 2);
    ASSERT_FALSE(landed.isFinished());
    ASSERT_TRUE(QFile::remove(rig.at("kept.wav")));
    ASSERT_TRUE(spinUntil([&] { return landed.isFinished(); }));
    EXPECT_EQ(fileNames(rig.store.tracks()), std::vector<std::string>{"kept.wav"});
    EXPECT_EQ(fileNames(rig.onDisk()), std::vector<std::string>{"kept.wav"});
    rig.store.cleanupMissingFiles();
    EXPECT_TRUE(rig.store.tracks().empty());
}

// The start-up's read and the import's file work give way to the GUI and
// render threads: each runs below the GUI thread while it works, and the GUI
// thread (the process's first, which a process-wide change would hit) keeps
// its own priority. Each thread is held in its work while it is looked at.
TEST(LibraryBackgroundLoad, TheStoresThreadsRunBelowTheGuiThread) {
    errno = 0;
    const int gui = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    ASSERT_EQ(errno, 0);
    ASSERT_EQ(::gettid(), ::getpid()) << "the test's thread stands for the GUI thread";
    const auto below = [gui](std::optional<int> nice) {
        // A test run at the lowest priority leaves nothing lower.
        return nice && (gui == 19 ? *nice == 19 : *nice > gui);
    };
    struct Case {
        const char* thread;
        std::function<void(LibraryRig&, const std::function<void()>&)> holdWhile;
    };
    const Case cases[] = {
        {"library-load",
         [](LibraryRig& rig, const std::function<void()>& look) {
             HeldLibraryFile held(rig.files.libraryURL());
             QFuture<void> landed = rig.store.loadInBackground();
             ASSERT_TRUE(spinUntil([&] { return held.readerOpened(); }));
             look();
             held.release(encodeLibrary({record("kept", "kept.wav", 1)}));
             ASSERT_TRUE(spinUntil([&] { return landed.isFinished(); }));
             EXPECT_EQ(loadedTitles(rig.store.tracks()), std::vector<std::string>{"kept"});
         }},
        {"library-import",
         [](LibraryRig& rig, const std::function<void()>& look) {
             HeldWorker held(rig.store, rig.audio());
             look();
             held.release();
             EXPECT_TRUE(held.import.isFinished());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thread);
        LibraryRig rig;
        bool looked = false;
        c.holdWhile(rig, [&] {
            looked = true;
            const std::optional<int> nice = niceOfThread(c.thread);
            EXPECT_TRUE(below(nice)) << "nice " << (nice ? std::to_string(*nice) : "none")
                                     << ", the GUI thread's " << gui;
            errno = 0;
            EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), gui);
        });
        EXPECT_TRUE(looked);
        errno = 0;
        EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), gui);
    }
}

// The writer runs one job at a time; the saves of a file asked while one of
// its writes runs replace each other, so the newest is written once after it.
TEST(LibrarySaves, SavesAskedWhileAWriteRunsBecomeOneWriteOfTheNewest) {
    std::mutex ranLock;
    std::vector<std::string> ran;
    std::promise<void> started, release;
    auto released = release.get_future().share();
    auto job = [&](const std::string& name, StoreSaver::File file) {
        return [&, name, file] {
            {
                std::lock_guard g(ranLock);
                ran.push_back(name);
            }
            return StoreSaver::Outcome{file, {name}, {}};
        };
    };
    StoreSaver saver({});
    saver.put(StoreSaver::File::library, [&] {
        started.set_value();
        released.wait();
        std::lock_guard g(ranLock);
        ran.push_back("held");
        return StoreSaver::Outcome{StoreSaver::File::library, {"held"}, {}};
    });
    started.get_future().wait();
    for (const char* name : {"second", "third", "newest"})
        saver.put(StoreSaver::File::library, job(name, StoreSaver::File::library));
    saver.put(StoreSaver::File::dates, job("dates", StoreSaver::File::dates));
    EXPECT_FALSE(saver.idle());
    release.set_value();
    saver.wait();
    EXPECT_TRUE(saver.idle());
    EXPECT_EQ(ran, (std::vector<std::string>{"held", "newest", "dates"}));
    std::vector<std::string> landed;
    for (const auto& o : saver.takeOutcomes())
        landed.push_back(o.lines.at(0));
    EXPECT_EQ(landed, ran);
    EXPECT_TRUE(saver.takeOutcomes().empty());
}

// A write holds the records as they were when it was asked: an edit after
// copies them once, and leaves the list alone while nothing holds it.
TEST(LibrarySaves, AnEditWhileAWriteHoldsTheRecordsLeavesItsSnapshotAlone) {
    SharedTracks tracks;
    tracks = std::vector<Track>{record("A", "a.wav"), record("B", "b.wav")};
    const Track* before = &tracks[0];
    tracks.edit()[0].title = "A1";
    EXPECT_EQ(&tracks[0], before) << "no copy while nothing else holds the list";
    auto snapshot = tracks.share();
    tracks.edit()[0].title = "A2";
    EXPECT_EQ((*snapshot)[0].title, "A1");
    EXPECT_EQ(tracks[0].title, "A2");
    // The list walked before the edit is still whole until released.
    EXPECT_EQ(before->title, "A1");
    snapshot.reset();
    tracks.releaseRetired();
    tracks.edit()[1].title = "B1";
    EXPECT_EQ(tracks[1].title, "B1");
}

// What was handed to the writer is on disk once the store has gone.
TEST(LibrarySaves, AStoreThatGoesWritesWhatItWasAskedToFirst) {
    LibraryRig rig;
    rig.start({record("A", "a.wav", 10)});
    {
        LibraryStore other(rig.files, rig.clock);
        other.load();
        other.addTrack(record("B", "b.wav", 20));
        for (const Track& t : rig.store.tracks())
            other.setRating(t.id, 3);
        other.saveNow();
    }
    LibraryStore reread(rig.files, rig.clock);
    reread.load();
    EXPECT_EQ(loadedTitles(reread.tracks()), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(reread.tracks().back().rating, 3);
}

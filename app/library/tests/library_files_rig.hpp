#pragma once
// What the import and organisation tests share: a data folder of their own
// with the real store over it and a virtual clock, audio made by sox and
// ffmpeg, and bounded waits on the event loop (the import's lengths are
// measured on a worker and handed back through it).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track_json.hpp"

namespace library_files_rig {

using namespace velkor::library;

// The event loop the import's futures report through; one for the program.
inline void ensureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "velkor_library_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

// Turns the event loop until `done`; false after a minute (a hang, never a busy machine).
inline bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

inline std::string quoted(const QString& path) {
    std::string q = "'";
    for (char c : path.toStdString())
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A sine of `seconds` at `path`: sox for WAV, FLAC and AIFF, ffmpeg for the rest.
inline void makeAudio(const QString& path, double seconds = 0.25) {
    QDir().mkpath(QFileInfo(path).path());
    const QString ext = QFileInfo(path).suffix().toLower();
    const std::string len = std::to_string(seconds);
    const bool made =
        ext == "wav" || ext == "flac" || ext == "aiff"
            ? run("sox -n -r 44100 -c 1 -t " + ext.toStdString() + " " + quoted(path) +
                  " synth " + len + " sine 440")
            : run("ffmpeg -nostdin -y -f lavfi -i sine=frequency=440:duration=" + len + " -f " +
                  (ext == "m4a" ? std::string("ipod") : ext.toStdString()) + " " + quoted(path));
    ASSERT_TRUE(made) << path.toStdString();
}

inline void writeText(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

template <class T>
T waitFor(QFuture<T> f) {
    ensureApplication();
    EXPECT_TRUE(spinUntil([&] { return f.isFinished(); }));
    return f.resultCount() > 0 ? f.result() : T{};
}

inline Track record(const std::string& title, const std::string& file, double createdAt = 0) {
    Track t;
    t.id = QUuid::createUuid();
    t.title = title;
    t.audioFileName = file;
    t.createdAt = {createdAt};
    t.duration = 1;
    return t;
}

// A record "<title>.wav" filed under the artist and album given (none when absent).
inline Track filedRecord(const std::string& title, std::optional<std::string> artist,
                         std::optional<std::string> album) {
    Track t = record(title, title + ".wav");
    t.artist = std::move(artist);
    t.album = std::move(album);
    return t;
}

inline std::vector<std::string> fileNames(const std::vector<Track>& ts) {
    std::vector<std::string> out;
    for (const auto& t : ts)
        out.push_back(t.audioFileName);
    return out;
}

struct LibraryRig {
    LibraryRig() { ensureApplication(); }

    QTemporaryDir tmp;
    velkor::foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    std::vector<std::string> fileLines;
    FileStore files{defaults, tmp.path() + "/Data",
                    [this](const std::string& l) { fileLines.push_back(l); }};
    velkor::foundation::VirtualScheduler clock{1000.0, 1.7e9};
    std::vector<std::string> lines;
    LibraryStore store{files, clock, [this](const std::string& l) { lines.push_back(l); }};

    QString audio() const { return files.audioDirectory(); }
    QString at(const QString& rel) const { return audio() + "/" + rel; }
    // The records on disk, with "library.json" loaded into the store first.
    void start(const std::vector<Track>& ts) {
        writeText(files.libraryURL(), QByteArray::fromStdString(encodeLibrary(ts)));
        store.load();
    }
    // Read once the store's writes are on disk.
    std::vector<Track> onDisk() {
        store.waitForSaves();
        auto r = decodeLibrary(readAll(files.libraryURL()).toStdString());
        return r ? r->values : std::vector<Track>{};
    }
    // Every write of "library.json" over an existing one leaves one backup.
    int backups() {
        store.waitForSaves();
        return int(QDir(files.baseDirectory() + "/Backups").entryList(QDir::Files).size());
    }
    std::vector<Track> importNow() { return waitFor(store.importMissingFiles()); }
    const Track* find(const std::string& file) const {
        for (const auto& t : store.tracks())
            if (t.audioFileName == file) return &t;
        return nullptr;
    }
};

}  // namespace library_files_rig

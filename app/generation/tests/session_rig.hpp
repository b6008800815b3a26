#pragma once
// What the session store's tests share: a temporary data folder with its own
// defaults, a virtual clock at the present whole second, the store's printed
// lines, hand-made sessions files and WAV files made by sox.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "velkor/foundation/file_write.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/generation/session_store.hpp"
#include "velkor/library/file_store.hpp"

namespace velkor::generation::testing {

inline QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A one-second stereo sine at `path` (folders made).
inline void makeWav(const QString& path, int hz = 440) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const std::string cmd = "sox -q -n -r 44100 -c 2 -b 16 '" + path.toStdString() +
                            "' synth 1 sine " + std::to_string(hz) + " vol 0.3";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Sets the modification time as `touch -d` does; birth times cannot be set.
inline void touchDaysAgo(const QString& path, int days) {
    const std::string cmd =
        "touch -h -d '" + std::to_string(days) + " days ago' '" + path.toStdString() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

inline params::StagingTrack stagingTrack(const std::string& title, const std::string& audioFileName,
                                         bool marked = false) {
    params::StagingTrack t{};
    t.id = QUuid::createUuid();
    t.title = title;
    t.variantId = "variant-1";
    t.audioFileName = audioFileName;
    t.note = "";
    t.rating = 0;
    t.duration = 30;
    t.isMarkedForKeep = marked;
    t.createdAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
    return t;
}

inline params::StudioSession session(QDateTime updatedAt,
                                     std::vector<params::StagingTrack> tracks = {}) {
    params::StudioSession s{};
    s.id = QUuid::createUuid();
    s.name = "Studio Session";
    s.stagingTracks = std::move(tracks);
    s.createdAt = updatedAt;
    s.updatedAt = updatedAt;
    return s;
}

// A library move of `files` to `destination` on a thread of its own, held
// at its switch (every carried write held) until `release()`.
struct HeldMove {
    library::FileStore& files;
    std::atomic<bool> held{false}, released{false};
    std::thread move;

    HeldMove(library::FileStore& store, const QString& destination) : files(store) {
        files.setBeforeSwitch([this] {
            held = true;
            while (!released)
                std::this_thread::yield();
        });
        move = std::thread([this, destination] { files.relocateLibrary(destination); });
        while (!held)
            std::this_thread::yield();
    }
    ~HeldMove() { release(); }
    // Lets the move switch and waits for its end.
    void release() {
        released = true;
        if (!move.joinable()) return;
        move.join();
        files.setBeforeSwitch({});
    }
};

struct SessionRig {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    std::vector<std::string> printed;
    library::FileStore files{defaults, tmp.path() + "/Data",
                             [this](const std::string& l) { printed.push_back(l); }};
    // The present, to the whole second, so that `touch -d` times line up.
    foundation::VirtualScheduler clock{1000.0, double(QDateTime::currentSecsSinceEpoch())};
    std::unique_ptr<SessionStore> store;

    // A file system without birth times: the modification time alone.
    static SessionStore::CreationTime modificationTimes() {
        return [](const QString& p) { return foundation::entryCreationSeconds(p, false); };
    }

    SessionStore& open(SessionStore::CreationTime times = modificationTimes()) {
        store = std::make_unique<SessionStore>(SessionStore::Seams{
            &files, &clock, [this](const std::string& l) { printed.push_back(l); },
            std::move(times)});
        return *store;
    }

    QString staging() const { return files.stagingDirectory(); }
    QString audio() const { return files.audioDirectory(); }
    QString sessionsFile() const { return files.sessionsURL(); }

    void writeSessions(const std::vector<params::StudioSession>& list) {
        nlohmann::ordered_json a = nlohmann::ordered_json::array();
        for (const auto& s : list)
            a.push_back(encodeStudioSession(s, params::sessionDateCodec()));
        writeBytes(sessionsFile(), QByteArray::fromStdString(a.dump(2)));
    }

    // The printed lines that start with `prefix`.
    std::vector<std::string> linesStarting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& l : printed)
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    bool printedLine(const std::string& line) const {
        return std::find(printed.begin(), printed.end(), line) != printed.end();
    }
};

}  // namespace velkor::generation::testing

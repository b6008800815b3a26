#pragma once
// What the summary and track list tests share: the real store over a data
// folder of its own, filled with hand-made records in a given order.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/metadata.hpp"
#include "velkor/library/track_json.hpp"

namespace library_query_rig {

using namespace velkor::library;

inline Track rec(std::string title, std::optional<std::string> artist = std::nullopt,
                 std::optional<std::string> album = std::nullopt) {
    Track t;
    t.id = QUuid::createUuid();
    t.title = std::move(title);
    t.audioFileName = t.title + ".wav";
    t.artist = std::move(artist);
    t.album = std::move(album);
    t.duration = 60;
    return t;
}

inline std::vector<std::string> titlesOf(const std::vector<Track>& ts) {
    std::vector<std::string> out;
    for (const auto& t : ts)
        out.push_back(t.title);
    return out;
}

inline void writeRigFile(const QString& path, const std::string& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text.data(), qint64(text.size()));
}

struct QueryRig {
    QTemporaryDir tmp;
    velkor::foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
    velkor::foundation::VirtualScheduler clock{1000.0, 1.7e9};
    LibraryStore store{files, clock, [](const std::string&) {}};

    // The store holds exactly these records in this order: loading sorts
    // newest first and keeps the file order of equal dates.
    void setTracks(const std::vector<Track>& tracks) {
        writeRigFile(files.libraryURL(), encodeLibrary(tracks));
        store.load();
        ASSERT_EQ(store.tracks(), tracks);
    }

    void setMetadata(const std::vector<ArtistMetadata>& artists,
                     const std::vector<AlbumMetadata>& albums) {
        nlohmann::json a = nlohmann::json::object(), b = nlohmann::json::object();
        for (const auto& m : artists)
            a[m.name] = encodeMetadata(m);
        for (const auto& m : albums)
            b[LibraryStore::albumKey(m.artistName, m.albumName)] = encodeMetadata(m);
        writeRigFile(files.baseDirectory() + "/artist_metadata.json", a.dump());
        writeRigFile(files.baseDirectory() + "/album_metadata.json", b.dump());
        const auto tracks = store.tracks();
        setTracks(tracks);
    }
};

}  // namespace library_query_rig

/*
 * Makes records, libraries and edits from a caller's random generator and applies them to a real
 * LibraryStore on a virtual clock. Records go in through the library file and store.load(), not
 * through a setter, so the store sorts and decodes them as it does in use. Each entry of
 * editKinds() then changes the store by one kind of operation, waiting for those that work on
 * files. Choices follow the generator, but record ids are new on every run.
 */
#pragma once
// What the summary and track list tests share: the real store over a data
// folder of its own, filled with hand-made records in a given order.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFuture>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <set>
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

// The file name is built from t.title, since `title` has been moved from by then. Records of equal
// title therefore name the same file. createdAt keeps its default, so records made here tie by
// date unless a test sets it.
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

// Records for the tests that edit at random: few distinct values, so that
// every order has ties to keep in library order.
inline const std::vector<std::string> kWords{"river", "Glass", "neon", "Rain", "orbit", "rain", "Écho"};
// "Nova" and "nova" differ in letter case only, as do two of the genres, so that grouping and
// sorting meet such pairs.
inline const std::vector<std::string> kArtists{"Nova", "nova", "Kai", "Echo Band"};
inline const std::vector<std::string> kGenres{"Jazz", "jazz", "Folk"};

inline Track randomRecord(std::mt19937& rng) {
    // uniform_int_distribution includes both ends, hence size() - 1; the list must not be empty.
    auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
    };
    // Draws 0 to 3 and is false only for 0, so an optional field is set about three times in four
    // and absent otherwise.
    auto coin = [&] { return std::uniform_int_distribution<int>(0, 3)(rng) != 0; };
    Track t = rec(pick(kWords) + " " + pick(kWords));
    if (coin()) t.artist = pick(kArtists);
    if (coin()) t.album = pick(kWords);
    if (coin()) t.genre = pick(kGenres);
    if (coin()) t.lyrics = pick(kWords);
    t.rating = std::uniform_int_distribution<int>(0, 5)(rng);
    // Gives 30, 60, 90 or 120 seconds. Dates are 1 to 5, so among six records at least two share a
    // date.
    t.duration = double(std::uniform_int_distribution<int>(1, 4)(rng) * 30);
    t.createdAt.secondsSinceReferenceDate = double(std::uniform_int_distribution<int>(1, 5)(rng));
    return t;
}

// `n` of them, newest first as a loaded library holds them.
inline std::vector<Track> randomLibrary(std::mt19937& rng, int n) {
    std::vector<Track> out;
    for (int i = 0; i < n; ++i)
        out.push_back(randomRecord(rng));
    // Stable, so records of equal date keep the order they were made in. setTracks() relies on
    // this order, because it compares its input with what loading gives.
    std::stable_sort(out.begin(), out.end(), [](const Track& a, const Track& b) {
        return a.createdAt.secondsSinceReferenceDate > b.createdAt.secondsSinceReferenceDate;
    });
    return out;
}

// One record changed in one of the ways that move it in or out of a list.
inline Track edited(Track t, std::mt19937& rng) {
    // A whole record is drawn but only one group of its fields is copied. The id and file name
    // stay, so the store still finds the record. The copied value can be nullopt, which clears a
    // field, or equal to the old one, which changes nothing.
    const Track other = randomRecord(rng);
    switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
        case 0: t.title = other.title; break;
        case 1: t.artist = other.artist; break;
        case 2: t.genre = other.genre; t.lyrics = other.lyrics; break;
        case 3: t.createdAt = other.createdAt; break;
        default: t.duration = other.duration; t.rating = other.rating; break;
    }
    return t;
}

// The kinds of edit the store makes, each at random.
struct EditKind {
    const char* name;
    std::function<void(LibraryStore&, std::mt19937&)> act;
};

// Needs a library that is not empty, since size() - 1 would wrap around at 0. The result refers
// into the store's own list, so it should not be kept across an edit.
inline const Track& anyRecord(LibraryStore& store, std::mt19937& rng) {
    const auto& all = store.tracks();
    return all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(rng)];
}

// Draws until n different ids are found, so the store must hold at least n different ones or the
// loop does not end. The edits below ask for up to five. The set returns them in id order, not in
// library order.
inline std::vector<QUuid> someIds(LibraryStore& store, std::mt19937& rng, int n) {
    std::set<QUuid> ids;
    while (int(ids.size()) < n)
        ids.insert(anyRecord(store, rng).id);
    return {ids.begin(), ids.end()};
}

// The operations on files land through the event loop: an edit is done once they have.
template <class T>
void untilLanded(QFuture<T> f) {
    // Blocking on the future here would stop the events that complete it. Each round handles
    // events for at most 10 ms and then looks again.
    while (!f.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Built once, on the first call. A test can pick an entry at random and report its name when a
// check fails.
inline const std::vector<EditKind>& editKinds() {
    static const std::vector<EditKind> kinds = {
        {"a rating", [](LibraryStore& s, std::mt19937& g) {
             s.setRating(anyRecord(s, g).id, std::uniform_int_distribution<int>(0, 5)(g));
         }},
        {"one record edited", [](LibraryStore& s, std::mt19937& g) {
             s.updateTrack(edited(anyRecord(s, g), g));
         }},
        {"a record added", [](LibraryStore& s, std::mt19937& g) { s.addTrack(randomRecord(g)); }},
        {"a record removed", [](LibraryStore& s, std::mt19937& g) {
             untilLanded(s.removeTrack(anyRecord(s, g)));
         }},
        {"several removed", [](LibraryStore& s, std::mt19937& g) {
             untilLanded(s.removeTracks(someIds(s, g, 4)));
         }},
        {"several edited", [](LibraryStore& s, std::mt19937& g) {
             // Copies are gathered first and handed over in one call, so the list is not changed
             // while the inner loop walks it.
             std::vector<Track> batch;
             for (const QUuid& id : someIds(s, g, 5))
                 for (const Track& t : s.tracks())
                     if (t.id == id) batch.push_back(edited(t, g));
             s.updateTracks(batch);
         }},
        {"several given an artist", [](LibraryStore& s, std::mt19937& g) {
             // The index is the remainder by four, so it stays within kArtists. The album is
             // passed as nullopt.
             untilLanded(s.moveTracks(someIds(s, g, 3),
                                      kArtists[std::size_t(g() % kArtists.size())], std::nullopt));
         }},
    };
    return kinds;
}

inline std::vector<std::string> titlesOf(const std::vector<Track>& ts) {
    std::vector<std::string> out;
    for (const auto& t : ts)
        out.push_back(t.title);
    return out;
}

// ASSERT_TRUE needs a void function and leaves only this one on failure; the caller runs on. The
// file is flushed and closed when `f` goes out of scope.
inline void writeRigFile(const QString& path, const std::string& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text.data(), qint64(text.size()));
}

// The order of the members matters: each is built from those above it, and they are destroyed in
// reverse, so the store goes first and the temporary folder last. Log lines are dropped.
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
        // Fails for a list that is not newest first, since loading would reorder it.
        ASSERT_EQ(store.tracks(), tracks);
    }

    void setMetadata(const std::vector<ArtistMetadata>& artists,
                     const std::vector<AlbumMetadata>& albums) {
        // Both files are JSON objects, artists keyed by name and albums by the store's own
        // albumKey, so that the store can look them up. Empty lists still write an empty object.
        nlohmann::json a = nlohmann::json::object(), b = nlohmann::json::object();
        for (const auto& m : artists)
            a[m.name] = encodeMetadata(m);
        for (const auto& m : albums)
            b[LibraryStore::albumKey(m.artistName, m.albumName)] = encodeMetadata(m);
        writeRigFile(files.baseDirectory() + "/artist_metadata.json", a.dump());
        writeRigFile(files.baseDirectory() + "/album_metadata.json", b.dump());
        // A copy, because the reload replaces the store's list. Writing the same records back and
        // loading them is what makes the store read the metadata files. The current list must
        // still be in the order that loading gives.
        const auto tracks = store.tracks();
        setTracks(tracks);
    }
};

}  // namespace library_query_rig

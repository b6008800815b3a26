// The store's operations on many records at once, over real files: each
// announces one change and writes the library once, and afterwards every
// record names its file where it is on disk.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "library_files_rig.hpp"

using namespace library_files_rig;

namespace operations_test {

constexpr int kMany = 300;

// An artist of `kMany` tracks over two albums, and one other artist's track,
// each filed where it belongs.
struct ManyRig : LibraryRig {
    std::vector<Track> many;
    Track other;

    ManyRig() {
        std::vector<Track> all;
        for (int i = 0; i < kMany; ++i) {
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
    std::vector<QUuid> ids(const std::function<bool(const Track&)>& which) const {
        std::vector<QUuid> out;
        for (const Track& t : many)
            if (which(t)) out.push_back(t.id);
        return out;
    }
    // Every write over the library takes a backup, or logs why it could not.
    int writes() {
        return backups() + int(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                   return l.rfind("[LibraryStore] Backup failed: ", 0) == 0;
               }));
    }
    std::map<QUuid, Track> onDiskById() {
        std::map<QUuid, Track> out;
        for (const Track& t : onDisk())
            out.emplace(t.id, t);
        return out;
    }
};

}  // namespace operations_test

using namespace operations_test;

TEST(LibraryOperations, EachOperationAnnouncesOnceWritesOnceAndLeavesRecordsMatchingFiles) {
    struct Case {
        const char* name;
        std::function<void(ManyRig&)> act;
        // For each of the artist's tracks: its file afterwards, or none when it is gone.
        std::function<std::optional<std::string>(const Track&)> fileOf;
        std::optional<std::string> artist;  // of every remaining track of the artist
    };
    const auto filedAs = [](const char* artist) {
        return [artist](const Track& t) {
            return std::optional<std::string>(std::string(artist) + "/" + *t.album + "/" + t.title +
                                              ".wav");
        };
    };
    const Case cases[] = {
        {"rename the artist", [](ManyRig& r) { r.store.renameArtist("Many", "Renamed"); },
         filedAs("Renamed"), "Renamed"},
        {"rename onto a name of nested folders",
         [](ManyRig& r) { r.store.renameArtist("Many", "AC/DC"); }, filedAs("AC/DC"), "AC/DC"},
        {"remove the artist's tracks",
         [](ManyRig& r) { r.store.removeTracks(r.ids([](const Track&) { return true; })); },
         [](const Track&) { return std::optional<std::string>(); }, std::nullopt},
        {"move one album to another artist",
         [](ManyRig& r) {
             r.store.moveTracks(r.ids([](const Track& t) { return *t.album == "Odd"; }), "Kai",
                                "Live");
         },
         [](const Track& t) {
             return std::optional<std::string>(*t.album == "Odd" ? "Kai/Live/" + t.title + ".wav"
                                                                 : t.audioFileName);
         },
         std::nullopt},
        {"rename an album", [](ManyRig& r) { r.store.renameAlbum("Many", "Odd", "Uneven"); },
         [](const Track& t) {
             return std::optional<std::string>(*t.album == "Odd" ? "Many/Uneven/" + t.title + ".wav"
                                                                 : t.audioFileName);
         },
         "Many"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManyRig r;
        QSignalSpy changed(&r.store, &LibraryStore::tracksChanged);
        const int before = r.writes();
        c.act(r);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(r.writes() - before, 1) << "written at once, once";
        const auto disk = r.onDiskById();
        for (const Track& t : r.many) {
            const auto file = c.fileOf(t);
            const auto found = disk.find(t.id);
            ASSERT_EQ(found != disk.end(), file.has_value()) << t.title;
            if (!file) {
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

TEST(LibraryOperations, AnArtistsFolderIsRenamedWholeOnlyWhenTheNewNameIsFree) {
    {
        ManyRig r;
        writeText(r.at("Many/cover.txt"), "c");
        const auto moved = r.store.renameArtist("Many", "Renamed");
        EXPECT_TRUE(moved.folderRenamed);
        EXPECT_EQ(moved.tracks, std::size_t(kMany));
        EXPECT_EQ(moved.files, std::size_t(kMany));
        EXPECT_FALSE(QFileInfo::exists(r.at("Many")));
        EXPECT_TRUE(QFileInfo::exists(r.at("Renamed/cover.txt")));
    }
    {
        // Onto an artist of its own: the files move one by one, the rest stays.
        ManyRig r;
        writeText(r.at("Many/cover.txt"), "c");
        const auto moved = r.store.renameArtist("Many", "Kai");
        EXPECT_FALSE(moved.folderRenamed);
        EXPECT_EQ(moved.files, std::size_t(kMany));
        EXPECT_TRUE(QFileInfo::exists(r.at("Many/cover.txt")));
        EXPECT_TRUE(QFileInfo::exists(r.at("Kai/Odd/t1.wav")));
        EXPECT_TRUE(QFileInfo::exists(r.at("Kai/Live/else.wav")));
    }
    for (const char* outside : {"..", "../Elsewhere", "."}) {
        // A name leading out of the audio folder renames no folder, and the
        // files stay inside.
        ManyRig r;
        const auto moved = r.store.renameArtist("Many", outside);
        EXPECT_FALSE(moved.folderRenamed) << outside;
        EXPECT_TRUE(QFileInfo::exists(r.at("Kai/Live/else.wav"))) << outside;
        EXPECT_FALSE(QFileInfo::exists(r.audio() + "/../Elsewhere")) << outside;
        for (const Track& t : r.onDisk())
            EXPECT_TRUE(QFileInfo(r.at(QString::fromStdString(t.audioFileName))).isFile())
                << outside << " " << t.audioFileName;
    }
}

TEST(LibraryOperations, IdsNoLongerHeldChangeNothingAndAnnounceNothing) {
    ManyRig r;
    QSignalSpy changed(&r.store, &LibraryStore::tracksChanged);
    const int before = r.writes();
    Track gone = filedRecord("gone", "Nobody", std::nullopt);
    EXPECT_EQ(r.store.removeTracks({gone.id}), 0u);
    EXPECT_EQ(r.store.moveTracks({gone.id}, "X", "Y").tracks, 0u);
    r.store.updateTracks({gone});
    EXPECT_EQ(r.store.renameArtist("Nobody", "Someone").tracks, 0u);
    r.clock.advance(LibraryStore::saveDelay * 2);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(r.writes(), before);
    EXPECT_EQ(r.store.trackCount(), kMany + 1);
}

TEST(LibraryOperations, UpdatingManyRecordsDatesEachAndWritesOnceAfterTheDelay) {
    ManyRig r;
    QSignalSpy changed(&r.store, &LibraryStore::tracksChanged);
    QSignalSpy dated(&r.store, &LibraryStore::trackModifiedDatesChanged);
    std::vector<Track> rated = r.many;
    for (Track& t : rated)
        t.rating = 4;
    const int before = r.writes();
    r.store.updateTracks(rated);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(dated.count(), 1);
    for (const Track& t : r.many)
        EXPECT_TRUE(r.store.trackModifiedDates().count(t.id));
    r.clock.advance(LibraryStore::saveDelay + 0.1);
    EXPECT_EQ(r.writes() - before, 1);
    for (const Track& t : r.onDisk())
        EXPECT_EQ(t.rating, t.id == r.other.id ? r.other.rating : 4);
}

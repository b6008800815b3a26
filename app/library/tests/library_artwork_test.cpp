// The store's pictures over real data folders: the artist and album files,
// the three setters, the copies in the Artwork folder, the export of one
// track, and files that did not read kept aside before they are replaced.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include "velkor/library/artwork_testing/artwork_fixtures.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"

using namespace velkor::library;
using namespace velkor::library::artwork;
namespace fx = velkor::library::artwork_testing;

namespace artwork_store_test {

// A file that cannot be opened gives the same empty bytes as an empty file, so tests that care
// about the difference check for existence separately.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parsing throws on empty or broken text, so a missing file fails the test here instead of
// comparing as an empty value.
nlohmann::json fileJson(const QString& path) {
    return nlohmann::json::parse(fileBytes(path).toStdString());
}

// The order of the members matters: `store` uses the folders, the clock and `lines`, so it is
// declared last and destroyed first, while all of them still exist.
struct ArtRig {
    QTemporaryDir tmp;
    velkor::foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
    // Time stands still until a test calls `advance`, so a delayed save falls due exactly when the
    // test chooses.
    velkor::foundation::VirtualScheduler clock{1000.0, 1.7e9};
    std::vector<std::string> lines;
    LibraryStore store{files, clock, [this](const std::string& l) { lines.push_back(l); }};

    QString base() const { return files.baseDirectory(); }
    // A file's bytes once the store's writes are on disk.
    QByteArray bytes(const QString& path) {
        store.waitForSaves();
        return fileBytes(path);
    }
    nlohmann::json json(const QString& path) {
        store.waitForSaves();
        return fileJson(path);
    }
    QString artwork() const { return files.artworkDirectory(); }
    QString artistsFile() const { return base() + "/artist_metadata.json"; }
    QString albumsFile() const { return base() + "/album_metadata.json"; }
    // The picture is made beside the data folder, not in it, so whatever turns up in the Artwork
    // folder is a copy the store made.
    QString picture(const QString& name, const QString& format = {}) const {
        const QString p = tmp.path() + "/" + name;
        EXPECT_TRUE(fx::makeTestImage(p, 40, 30, format)) << p.toStdString();
        return p;
    }
    // The prefix becomes a name pattern, so an empty prefix lists every file in the folder.
    QStringList artworkFiles(const QString& prefix) const {
        return QDir(artwork()).entryList({prefix + "*"}, QDir::Files, QDir::Name);
    }
    // Makes the parent folder first, so a file can be put in place before the store has written
    // anything. A failed ASSERT leaves only this helper, and the calling test goes on.
    void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        ASSERT_TRUE(fx::writeText(path, bytes));
    }
    bool logged(const std::string& start) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    }
};

QUrl urlOf(const QString& path) {
    return QUrl::fromLocalFile(path);
}

// The new names are "<prefix>" + 36 upper-case UUID characters + ".jpg".
bool isArtworkName(const std::string& name, const std::string& prefix) {
    // The length is checked first, which keeps the `substr` below within the name. For "artist-"
    // the only length accepted is 7 + 36 + 4 = 47.
    if (name.size() != prefix.size() + 36 + 4 || name.rfind(prefix, 0) != 0) return false;
    const QString id = QString::fromStdString(name.substr(prefix.size(), 36));
    // `QUuid::fromString` reads either case and gives a null id for malformed text, so the upper
    // case needs a check of its own.
    return !QUuid::fromString(id).isNull() && id == id.toUpper() && name.ends_with(".jpg");
}

TEST(LibraryArtwork, ClearingThePhotoOfAnArtistWithoutAnEntryRewritesTheFileUnchanged) {
    ArtRig rig;
    // The seed is one compact line. Parsed JSON compares equal whatever its layout, so the
    // indentation looked for below is what tells a rewritten file from an untouched one.
    rig.write(rig.artistsFile(), R"({"Nova":{"name":"Nova","photoFileName":"artist-x.jpg"}})");
    rig.store.load();
    rig.lines.clear();  // the missing "library.json"
    const auto before = rig.json(rig.artistsFile());
    rig.store.setArtistPhoto("Someone Else", std::nullopt);
    EXPECT_EQ(rig.store.artistMetadata().size(), 1u);
    EXPECT_FALSE(rig.store.artistMetadata().contains("Someone Else"));
    const QByteArray after = rig.bytes(rig.artistsFile());
    EXPECT_EQ(nlohmann::json::parse(after.toStdString()), before);
    // Rewritten pretty-printed, so the write did happen.
    EXPECT_TRUE(after.contains("\n  \"Nova\": {"));
    EXPECT_TRUE(rig.lines.empty());
}

TEST(LibraryArtwork, ClearingAnEntryKeepsItsNameAndLeavesTheOldPhotoFile) {
    ArtRig rig;
    rig.store.load();
    rig.lines.clear();  // the missing "library.json"
    rig.store.setArtistPhoto("Nova", urlOf(rig.picture("nova.jpg")));
    ASSERT_TRUE(rig.store.artistMetadata().at("Nova").photoFileName);
    // Copied out of the entry, because the next call clears the name stored there.
    const std::string old = *rig.store.artistMetadata().at("Nova").photoFileName;
    EXPECT_TRUE(isArtworkName(old, "artist-")) << old;
    rig.store.setArtistPhoto("Nova", std::nullopt);
    // Clearing empties the photo but keeps the record, and the file then leaves the member out
    // instead of writing null.
    EXPECT_EQ(rig.store.artistMetadata().at("Nova"), (ArtistMetadata{"Nova", std::nullopt}));
    EXPECT_EQ(rig.json(rig.artistsFile()), nlohmann::json::parse(R"({"Nova":{"name":"Nova"}})"));
    EXPECT_TRUE(QFileInfo::exists(rig.artwork() + "/" + QString::fromStdString(old)));
}

TEST(LibraryArtwork, TwoCoversLeaveTwoFilesAndTheMapNamesTheSecond) {
    ArtRig rig;
    rig.store.load();
    rig.lines.clear();  // the missing "library.json"
    rig.store.setAlbumArtwork("Nova", "Blue Hour", urlOf(rig.picture("first.jpg")));
    rig.store.setAlbumArtwork("Nova", "Blue Hour", urlOf(rig.picture("second.png")));
    const QStringList covers = rig.artworkFiles("album-");
    ASSERT_EQ(covers.size(), 2);
    // The key is the artist and the album joined by "|". Setting a cover for the same pair again
    // therefore updates one entry, though each call adds a file of its own.
    const auto& entry = rig.store.albumMetadata().at("Nova|Blue Hour");
    EXPECT_EQ(entry.artistName, "Nova");
    EXPECT_EQ(entry.albumName, "Blue Hour");
    ASSERT_TRUE(entry.artworkFileName);
    EXPECT_TRUE(covers.contains(QString::fromStdString(*entry.artworkFileName)));
    // The second file holds the PNG's bytes.
    EXPECT_EQ(rig.bytes(rig.artwork() + "/" + QString::fromStdString(*entry.artworkFileName)),
              rig.bytes(rig.tmp.path() + "/second.png"));
    const auto stored = rig.json(rig.albumsFile());
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored["Nova|Blue Hour"]["artworkFileName"], *entry.artworkFileName);
    // A fresh store reads back what was written.
    LibraryStore again{rig.files, rig.clock, [](const std::string&) {}};
    again.load();
    EXPECT_EQ(again.albumMetadata(), rig.store.albumMetadata());
}

// The stored name ends in ".jpg" whatever the source format. The PNG signature at the start of the
// copy shows that the bytes are taken over as they are, not converted.
TEST(LibraryArtwork, APngForATrackIsStoredAsTrackUuidJpgWithItsPngBytes) {
    ArtRig rig;
    rig.store.load();
    rig.lines.clear();  // the missing "library.json"
    Track t;
    t.id = QUuid::createUuid();
    t.title = "Night Drive";
    t.audioFileName = "night.wav";
    rig.store.addTrack(t);
    const QString png = rig.picture("cover.png");
    rig.store.setTrackArtwork(t.id, urlOf(png));
    // This refers into the store's own list, so it is read before the next change to the tracks.
    const auto& stored = rig.store.tracks().front();
    ASSERT_TRUE(stored.customArtworkFileName);
    EXPECT_TRUE(isArtworkName(*stored.customArtworkFileName, "track-"));
    const QByteArray copy =
        rig.bytes(rig.artwork() + "/" + QString::fromStdString(*stored.customArtworkFileName));
    EXPECT_EQ(copy, fileBytes(png));
    EXPECT_TRUE(copy.startsWith("\x89PNG"));
    // Written with the debounce, not at once.
    EXPECT_FALSE(rig.bytes(rig.files.libraryURL()).contains("customArtworkFileName"));
    // Advancing by exactly the delay makes the pending save due. `bytes` then waits for the
    // writer, so the file is read only after that save is on disk.
    rig.clock.advance(LibraryStore::saveDelay);
    EXPECT_TRUE(rig.bytes(rig.files.libraryURL()).contains("customArtworkFileName"));
    // Neither adding the track nor giving it a picture counts as a modification with a date.
    EXPECT_TRUE(rig.store.trackModifiedDates().empty());
    // Clearing drops the name and keeps the file.
    const std::int64_t revision = rig.store.tracksRevision();
    rig.store.setTrackArtwork(t.id, std::nullopt);
    EXPECT_FALSE(rig.store.tracks().front().customArtworkFileName);
    EXPECT_NE(rig.store.tracksRevision(), revision);
    EXPECT_EQ(rig.artworkFiles("track-").size(), 1);
    // An id that is not in the library: nothing happens.
    rig.store.setTrackArtwork(QUuid::createUuid(), urlOf(png));
    EXPECT_EQ(rig.artworkFiles("track-").size(), 1);
}

// The separator is not escaped, so "A|B" with "C" and "A" with "B|C" both give "A|B|C". The second
// call lands on the entry of the first, and its artist and album names replace those stored there.
TEST(LibraryArtwork, ArtistABWithCAndArtistAWithBCShareOneAlbumKey) {
    ArtRig rig;
    rig.store.load();
    rig.lines.clear();  // the missing "library.json"
    EXPECT_EQ(LibraryStore::albumKey("A|B", "C"), "A|B|C");
    EXPECT_EQ(LibraryStore::albumKey("A", "B|C"), "A|B|C");
    rig.store.setAlbumArtwork("A|B", "C", urlOf(rig.picture("one.jpg")));
    rig.store.setAlbumArtwork("A", "B|C", urlOf(rig.picture("two.jpg")));
    ASSERT_EQ(rig.store.albumMetadata().size(), 1u);
    const auto& entry = rig.store.albumMetadata().at("A|B|C");
    EXPECT_EQ(entry.artistName, "A");
    EXPECT_EQ(entry.albumName, "B|C");
}

TEST(LibraryArtwork, AFailedCopyLogsItsLineAndRecordsNothing) {
    ArtRig rig;
    rig.store.load();
    rig.lines.clear();  // the missing "library.json"
    // One photo is set successfully first, so that the failures below have a map, a file and a
    // copied picture they could damage.
    rig.store.setArtistPhoto("Nova", urlOf(rig.picture("nova.jpg")));
    const auto artistsBefore = rig.store.artistMetadata();
    const QByteArray fileBefore = rig.bytes(rig.artistsFile());
    const QString missing = rig.tmp.path() + "/gone.jpg";
    rig.store.setArtistPhoto("Nova", urlOf(missing));
    rig.store.setAlbumArtwork("Nova", "Blue Hour", urlOf(missing));
    Track t;
    t.id = QUuid::createUuid();
    t.title = "x";
    t.audioFileName = "x.wav";
    rig.store.addTrack(t);
    rig.store.setTrackArtwork(t.id, urlOf(missing));
    // Three failing setters give three lines in the order of the calls, so `addTrack` in between
    // must log nothing.
    ASSERT_EQ(rig.lines.size(), 3u);
    EXPECT_EQ(rig.lines[0].rfind("[LibraryStore] Failed to copy artist photo: ", 0), 0u);
    EXPECT_NE(rig.lines[0].find("gone.jpg"), std::string::npos);
    EXPECT_EQ(rig.lines[1].rfind("[LibraryStore] Failed to copy album artwork: ", 0), 0u);
    EXPECT_EQ(rig.lines[2].rfind("[LibraryStore] Failed to copy track artwork: ", 0), 0u);
    EXPECT_EQ(rig.store.artistMetadata(), artistsBefore);
    EXPECT_EQ(rig.bytes(rig.artistsFile()), fileBefore);
    EXPECT_TRUE(rig.store.albumMetadata().empty());
    // The album file never existed here, so a failed copy must not even write an empty one.
    EXPECT_FALSE(QFileInfo::exists(rig.albumsFile()));
    EXPECT_FALSE(rig.store.tracks().front().customArtworkFileName);
    // The empty prefix counts every file, and the one found is the photo copied before the
    // failures.
    EXPECT_EQ(rig.artworkFiles("").size(), 1);
    // An Artwork folder that cannot be written fails the same way.
    QFile::setPermissions(rig.artwork(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Some users, such as root, can write despite the permissions. The folder is then still
    // writable and the copy would succeed, so the check is left out.
    if (!QFileInfo(rig.artwork()).isWritable()) {
        // The source exists this time, so only the destination can make the copy fail.
        rig.store.setArtistPhoto("Kai", urlOf(rig.tmp.path() + "/nova.jpg"));
        EXPECT_EQ(rig.lines.back().rfind("[LibraryStore] Failed to copy artist photo: ", 0), 0u);
        EXPECT_FALSE(rig.store.artistMetadata().contains("Kai"));
    }
    // The write permission has to come back, or the temporary directory could not delete the files
    // in this folder.
    QFile::setPermissions(rig.artwork(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
}

TEST(LibraryArtwork, ReplacingAPictureDropsTheOldFilesDecodedImage) {
    ArtRig rig;
    rig.store.load();
    rig.lines.clear();  // the missing "library.json"
    rig.store.setArtistPhoto("Nova", urlOf(rig.picture("nova.jpg")));
    // The path is worked out before the photo is replaced, since the entry names a different file
    // afterwards.
    const QString old = rig.artwork() + "/" +
                        QString::fromStdString(*rig.store.artistMetadata().at("Nova").photoFileName);
    // Decoding the picture puts it in the cache. Without this step the later check that it is gone
    // would pass even if nothing had been dropped.
    ASSERT_TRUE(artwork::ArtworkDecodeCache::image(old));
    ASSERT_TRUE(artwork::ArtworkDecodeCache::cached(old));
    rig.store.setArtistPhoto("Nova", urlOf(rig.picture("nova2.jpg")));
    EXPECT_FALSE(artwork::ArtworkDecodeCache::cached(old));
    // A failed copy has dropped it as well: it is decoded again when next shown.
    const QString current = rig.artwork() + "/" +
        QString::fromStdString(*rig.store.artistMetadata().at("Nova").photoFileName);
    ASSERT_TRUE(artwork::ArtworkDecodeCache::image(current));
    rig.store.setArtistPhoto("Nova", urlOf(rig.tmp.path() + "/gone.jpg"));
    EXPECT_FALSE(artwork::ArtworkDecodeCache::cached(current));
}

// A file that did not read is kept once, before the first write over it.
TEST(LibraryArtwork, AMetadataFileThatDoesNotReadIsKeptAsideBeforeTheFirstWrite) {
    // `what` is the word expected in the log line, and it also selects which setter the row uses.
    struct Case {
        const char* what;
        const char* file;
        QByteArray content;
    };
    // Each file gets content of two kinds or more: text that is cut short or has the wrong outer
    // type, and an object in which one record is sound and the other is not.
    const Case cases[] = {
        {"artist", "artist_metadata.json", "{\"Nova\": {\"name\": \"Nova\", \"photoFileName\": "},
        {"artist", "artist_metadata.json",
         R"({"Nova":{"name":"Nova","photoFileName":"artist-1.jpg"},"Kai":{"name":7}})"},
        {"album", "album_metadata.json", "[1, 2, 3]"},
        {"album", "album_metadata.json",
         R"({"Nova|Blue":{"artistName":"Nova","albumName":"Blue","artworkFileName":"album-1.jpg"},)"
         R"("Kai|Red":{"artistName":"Kai"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        ArtRig rig;
        const QString path = rig.base() + "/" + c.file;
        rig.write(path, c.content);
        rig.store.load();
        // One bad record rejects the whole file. In the second row "Nova" is well formed, but the
        // number in the name of "Kai" leaves the map empty all the same.
        EXPECT_TRUE(rig.store.artistMetadata().empty());
        EXPECT_TRUE(rig.store.albumMetadata().empty());
        // Loading itself says nothing of the file (only of the missing "library.json").
        ASSERT_EQ(rig.lines.size(), 1u);
        EXPECT_EQ(rig.lines[0].rfind("[LibraryStore] Failed to load library: ", 0), 0u);
        rig.lines.clear();
        const bool artist = std::string(c.what) == "artist";
        // The setter has to match the file of the row, because the unreadable file is set aside by
        // the write that is about to replace it.
        auto change = [&](const QString& pic) {
            if (artist)
                rig.store.setArtistPhoto("Zed", urlOf(pic));
            else
                rig.store.setAlbumArtwork("Zed", "Green", urlOf(pic));
        };
        change(rig.picture("zed.jpg"));
        const QStringList kept =
            QDir(rig.base()).entryList({QString(c.file) + ".unreadable-*"}, QDir::Files);
        // Stops the test when nothing was kept, since `kept[0]` is read next.
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(rig.bytes(rig.base() + "/" + kept[0]), c.content);
        ASSERT_EQ(rig.lines.size(), 1u);
        EXPECT_EQ(rig.lines[0], std::string("[LibraryStore] Kept the ") + c.what +
                                    " metadata file that could not be read as " +
                                    (rig.base() + "/" + kept[0]).toStdString());
        // The new file holds only the "Zed" record. Nothing is merged from the old content, so the
        // copy set aside is the one place where the earlier records remain.
        EXPECT_EQ(rig.json(path).size(), 1u);
        // Once only: the next change writes without keeping anything again.
        change(rig.picture("zed2.jpg"));
        EXPECT_EQ(QDir(rig.base()).entryList({QString(c.file) + ".unreadable-*"}).size(), 1);
        EXPECT_EQ(rig.lines.size(), 1u);
    }
    // A file that reads is never kept aside.
    ArtRig rig;
    rig.write(rig.artistsFile(), R"({"Nova":{"name":"Nova"}})");
    rig.store.load();
    rig.lines.clear();  // the missing "library.json"
    rig.store.setArtistPhoto("Nova", std::nullopt);
    EXPECT_TRUE(QDir(rig.base()).entryList({"*.unreadable-*"}).isEmpty());
    EXPECT_TRUE(rig.lines.empty());
}

// A track with some values set and others left out. The id has lower-case letters and the title a
// slash, so the export's upper-case id and escaped slash both show. `mood` and `isrc` are filled
// in so that their absence from the export means something.
Track exportable() {
    Track t;
    t.id = QUuid("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}");
    t.title = "Blue/Hour";
    t.caption = "late night synth";
    // The count starts at 2001-01-01 UTC: 8831 whole days reach 2025-03-07, and the remaining
    // 51930.75 seconds are 14:25:30.75.
    t.createdAt = {763050330.75};  // 2025-03-07T14:25:30.75Z
    t.duration = 184.5;
    t.rating = 4;
    t.audioFileName = "blue.wav";
    t.mood = "calm";      // not exported
    t.isrc = "USABC2500001";  // not exported
    return t;
}

TEST(LibraryArtwork, TheExportWritesNullsForAbsentValuesAndWholeSecondDates) {
    ArtRig rig;
    const QString out = rig.tmp.path() + "/export.json";
    Track t = exportable();
    rig.store.exportTrackMetadata(t, out);
    const QByteArray text = fileBytes(out);
    const auto j = nlohmann::json::parse(text.toStdString());
    // Absent values are counted too: they are written as null, so the set of members stays the
    // same for every track.
    EXPECT_EQ(j.size(), 16u);
    EXPECT_TRUE(j["bpm"].is_null());
    EXPECT_TRUE(j["artist"].is_null());
    EXPECT_TRUE(j["generationParams"].is_null());
    EXPECT_TRUE(j["sessionId"].is_null());
    // The fraction is cut, not rounded: 30.75 seconds would round to 31.
    EXPECT_EQ(j["createdAt"], "2025-03-07T14:25:30Z");
    EXPECT_EQ(j["id"], "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(j["title"], "Blue/Hour");
    EXPECT_EQ(j["rating"], 4);
    EXPECT_DOUBLE_EQ(j["duration"].get<double>(), 184.5);
    EXPECT_FALSE(j.contains("mood"));
    EXPECT_FALSE(j.contains("isrc"));
    // Checked in the raw text, because parsing turns "\/" back into a plain slash and `j` cannot
    // show the difference.
    EXPECT_TRUE(text.contains("\"Blue\\/Hour\""));
    // Sorted members, in the order the file shows them.
    const char* order[] = {"album", "artist", "bpm", "caption", "conversationId", "createdAt",
                           "duration", "generationParams", "genre", "id", "key", "lyrics",
                           "originalPrompt", "rating", "sessionId", "title"};
    // Starting at -1 lets the first member be found at any position. A missing member also gives
    // -1, which is never greater than `at`, so this one comparison catches both a wrong order and
    // an absence.
    qsizetype at = -1;
    for (const char* key : order) {
        // The line break and exactly two spaces tie the match to a member of the outer object, so
        // the same word inside a value is not taken for it.
        const qsizetype found = text.indexOf(QByteArray("\n  \"") + key + "\":");
        EXPECT_GT(found, at) << key;
        at = found;
    }
}

// The nested object follows another rule than the outer one: a parameter without a value is left
// out, where the track itself would show null.
TEST(LibraryArtwork, TheExportedParametersHoldOnlyThoseThatArePresent) {
    ArtRig rig;
    const QString out = rig.tmp.path() + "/export.json";
    Track t = exportable();
    t.bpm = 120;
    t.artist = "Nova";
    t.sessionId = QUuid("{11111111-2222-4333-8444-555555555555}");
    GenerationParams p;
    p.bpm = 96;
    p.timestamp = LibraryDate{763050330.5};
    p.seed = 7;  // never exported
    t.generationParams = p;
    rig.store.exportTrackMetadata(t, out);
    const auto j = fileJson(out);
    // Comparing the whole object also proves what is not there: no `seed`, and no null for a
    // parameter that was never set. The half second of the timestamp is cut as well.
    EXPECT_EQ(j["generationParams"],
              nlohmann::json::parse(R"({"bpm": 96.0, "timestamp": "2025-03-07T14:25:30Z"})"));
    EXPECT_EQ(j["bpm"], 120.0);
    EXPECT_EQ(j["artist"], "Nova");
    EXPECT_EQ(j["sessionId"], "11111111-2222-4333-8444-555555555555");
    // Every one of the fourteen, and nothing else.
    GenerationParams all =
        GenerationParams::from(velkor::generation::params::MusicParameters{}, LibraryDate{0});
    // The thirteen values set from here on and the timestamp passed to `from` make up the fourteen
    // members counted below.
    all.bpm = 1;
    all.key = "C";
    all.duration = 2;
    all.variantCount = 3;
    all.model = "m";
    all.lmModel = "l";
    all.guidanceScale = 4;
    all.lyrics = "la";
    all.style = "s";
    all.genre = "g";
    all.mood = "calm";
    all.artist = "a";
    all.album = "b";
    const auto full = LibraryStore::encodeGenerationParams(all);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->size(), 14u);
    EXPECT_FALSE(full->contains("seed"));
    // Without parameters there is no object at all, not an empty one, which is how the export
    // above comes to write null.
    EXPECT_FALSE(LibraryStore::encodeGenerationParams(std::nullopt));
}

TEST(LibraryArtwork, AnExportThatCannotBeWrittenThrows) {
    ArtRig rig;
    Track t = exportable();
    EXPECT_THROW(rig.store.exportTrackMetadata(t, rig.tmp.path() + "/no/such/folder/x.json"),
                 LibraryStoreError);
    // The byte 0xFF cannot occur in UTF-8, so this title has no valid JSON form. The folder exists
    // this time, which leaves the text as the only reason to fail.
    t.title = std::string("bad \xff utf-8");
    EXPECT_THROW(rig.store.exportTrackMetadata(t, rig.tmp.path() + "/x.json"), LibraryStoreError);
    // Starts again from a sound track, so the duration is the only bad value in the last case.
    t = exportable();
    // JSON has no NaN. Writing null in its place would read as an absent duration, so the export
    // has to refuse the value.
    t.duration = std::nan("");
    EXPECT_THROW(rig.store.exportTrackMetadata(t, rig.tmp.path() + "/x.json"), LibraryStoreError);
    // Both bad values were aimed at this path, so a refused export must leave no file behind, not
    // even a partial one.
    EXPECT_FALSE(QFileInfo::exists(rig.tmp.path() + "/x.json"));
}

}  // namespace artwork_store_test

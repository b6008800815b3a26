// The library store's pictures: the artist and album metadata files, the
// three artwork setters and the export of one track's details.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

#include "store_files.hpp"
#include "velkor/foundation/file_write.hpp"
#include "velkor/foundation/id_text.hpp"
#include "velkor/foundation/set_aside.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"

#include "store_saver.hpp"
#include "velkor/library/track_json.hpp"

namespace velkor::library {

namespace {

using ArtJson = nlohmann::json;

constexpr const char* kArtTag = "[LibraryStore] ";

// Seconds from 1970-01-01Z to 2001-01-01Z.
constexpr double kReferenceOffset = 978307200.0;

// 2025-03-07T14:25:30Z: whole seconds (a fraction is dropped), UTC.
std::string exportDate(const LibraryDate& d, const char* member) {
    // LibraryDate counts from 2001, so 763050330.9 becomes 1741357530.9 here and comes out as
    // 2025-03-07T14:25:30Z.
    const double unix = d.secondsSinceReferenceDate + kReferenceOffset;
    // The bound keeps the cast to a 64-bit integer defined, and leaves room for the milliseconds
    // QDateTime counts in. NaN and infinity are refused before it.
    if (!std::isfinite(unix) || std::fabs(unix) > 1e14)
        throw LibraryStoreError(std::string("The track's ") + member +
                                " is not a date that can be written");
    // Floor, not truncation, so a time before 1970 also goes to the earlier second: -0.5 becomes
    // -1, which is 23:59:59 on the last day of 1969.
    const auto whole = std::int64_t(std::floor(unix));
    return (QDateTime::fromSecsSinceEpoch(whole, QTimeZone::utc()).toString("yyyy-MM-ddTHH:mm:ss") +
            "Z")
        .toStdString();
}

// nlohmann::json writes NaN and infinity as null without an error, which would read like a value
// that was never set. Throwing here names the member instead.
ArtJson exportNumber(double v, const char* member) {
    if (!std::isfinite(v))
        throw LibraryStoreError(std::string("The track's ") + member +
                                " is not a number that can be written");
    return v;
}

// Keeps the member in the exported object, as null, when the value is absent.
// encodeGenerationParams does the opposite and leaves such members out.
template <class T>
ArtJson orNull(const std::optional<T>& v) {
    return v ? ArtJson(*v) : ArtJson(nullptr);
}

ArtJson uuidOrNull(const std::optional<QUuid>& id) {
    return id ? ArtJson(foundation::idText(*id).toStdString()) : ArtJson(nullptr);
}

}  // namespace

// The key of albumMetadata_, and also the member name under which saveMetadata writes the record,
// so a change of its form no longer matches files already written.
std::string LibraryStore::albumKey(const std::string& artist, const std::string& album) {
    return artist + "|" + album;
}

// Records hold bare file names, so the artwork folder is put in front again to get the path the
// cache is asked with. The setters call this while the record still holds the old name.
void LibraryStore::evictArtwork(const std::optional<std::string>& fileName) const {
    if (!fileName) return;
    artwork::ArtworkDecodeCache::evict(files().artworkDirectory() + "/" + QString::fromStdString(*fileName));
}

std::optional<std::string> LibraryStore::copyArtwork(const QUrl& imageURL, const char* prefix,
                                                     const char* failureLine) {
    // Returns the bare name of the new copy, or nothing once the reason has been logged. The hold
    // below lasts until the return, so the folder that is read, created and copied into stays the
    // same one throughout.
    const QString source = artwork::ArtworkDecodeCache::pathOf(imageURL);
    // Into the folder a library move has carried, once it has.
    const auto held = files().holdCarriedFolderWrite();
    const QString folder = files().artworkDirectory();
    // A fresh UUID for each copy: QFile::copy refuses an existing target, and a replaced picture
    // never shares its path with the one before it.
    const QString name = QString::fromLatin1(prefix) + foundation::idText(QUuid::createUuid()) + ".jpg";
    const QString target = folder + "/" + name;
    QString why;
    if (!QDir().mkpath(folder)) {
        why = "could not create the folder " + folder;
    } else if (QFile file(source); !file.copy(target)) {
        why = "could not copy " + source + " to " + target + ": " + file.errorString();
    } else {
        return name.toStdString();
    }
    print(std::string(kArtTag) + failureLine + why.toStdString());
    return std::nullopt;
}

void LibraryStore::setArtistPhoto(const std::string& artist, const std::optional<QUrl>& imageURL) {
    // Looked up with find, not operator[], so clearing the photo of an artist without a record
    // does not create an empty one.
    auto it = artistMetadata_.find(artist);
    if (it != artistMetadata_.end()) evictArtwork(it->second.photoFileName);
    if (!imageURL) {
        // The signal goes out only when there was a name to clear; the save below is asked for
        // either way.
        if (it != artistMetadata_.end() && it->second.photoFileName) {
            it->second.photoFileName.reset();
            emit artistMetadataChanged();
        }
        saveArtistMetadata();
        return;
    }
    auto name = copyArtwork(*imageURL, "artist-", "Failed to copy artist photo: ");
    // A failed copy ends here with the record still naming its previous photo, and with no signal
    // and no save.
    if (!name) return;
    artistMetadata_[artist] = ArtistMetadata{artist, *name};
    emit artistMetadataChanged();
    saveArtistMetadata();
}

void LibraryStore::setAlbumArtwork(const std::string& artist, const std::string& album,
                                   const std::optional<QUrl>& imageURL) {
    // The same course as setArtistPhoto: evict, then either clear the name or copy first and
    // replace the record only once the copy exists.
    const std::string key = albumKey(artist, album);
    auto it = albumMetadata_.find(key);
    if (it != albumMetadata_.end()) evictArtwork(it->second.artworkFileName);
    if (!imageURL) {
        if (it != albumMetadata_.end() && it->second.artworkFileName) {
            it->second.artworkFileName.reset();
            emit albumMetadataChanged();
        }
        saveAlbumMetadata();
        return;
    }
    auto name = copyArtwork(*imageURL, "album-", "Failed to copy album artwork: ");
    if (!name) return;
    albumMetadata_[key] = AlbumMetadata{artist, album, *name};
    emit albumMetadataChanged();
    saveAlbumMetadata();
}

void LibraryStore::setTrackArtwork(const QUuid& id, const std::optional<QUrl>& imageURL) {
    auto it =
        std::find_if(tracks_.begin(), tracks_.end(), [&](const Track& t) { return t.id == id; });
    if (it == tracks_.end()) return;
    // A position, not the iterator, is carried on: edit() may copy the list when something else
    // still shares it, and the iterator would then point into the old one.
    const std::size_t at = std::size_t(it - tracks_.begin());
    evictArtwork(it->customArtworkFileName);
    if (!imageURL) {
        tracks_.edit()[at].customArtworkFileName.reset();
    } else {
        auto name = copyArtwork(*imageURL, "track-", "Failed to copy track artwork: ");
        // Leaves before tracksDidChange and save, so a failed copy changes nothing in the record.
        if (!name) return;
        tracks_.edit()[at].customArtworkFileName = *name;
    }
    tracksDidChange(TracksChange::ofUpdated({at}));
    save();
}

void LibraryStore::saveArtistMetadata() {
    // While the library loads, only a flag is set, so several requests made meanwhile leave a
    // single one behind.
    if (loading_) {
        deferredSaves_.artists = true;
        return;
    }
    saveMetadata("artist_metadata.json", artistMetadata_, unreadableArtistMetadata_, "artist");
}

void LibraryStore::saveAlbumMetadata() {
    if (loading_) {
        deferredSaves_.albums = true;
        return;
    }
    saveMetadata("album_metadata.json", albumMetadata_, unreadableAlbumMetadata_, "album");
}

// Runs in two parts: setting an unreadable file aside happens here at once, while encoding and
// writing are handed to the saver as a job with its own copy of the map.
template <class T>
void LibraryStore::saveMetadata(const char* fileName, const std::map<std::string, T>& map,
                                std::optional<QString>& unreadable, const char* what) {
    const std::string failure = std::string(kArtTag) + "Error saving " + what + " metadata: ";
    // A file that did not read still holds every other picture's name: kept
    // once before the map that replaced it is written over it.
    if (unreadable) {
        // If the unreadable file has gone meanwhile, there is nothing to keep and the save goes
        // on.
        if (QFileInfo::exists(*unreadable)) {
            auto kept = foundation::setAsideUnreadable(*unreadable, now());
            if (!kept) {
                print(failure + "the unreadable file " + unreadable->toStdString() +
                      " could not be kept aside (" + kept.error().toStdString() +
                      "), so it was not replaced");
                // `unreadable` stays set, so the next save tries to keep the file again before
                // anything is written over it.
                return;
            }
            print(std::string(kArtTag) + "Kept the " + what +
                  " metadata file that could not be read as " + kept->toStdString());
        }
        // Cleared only after the file was kept or found gone. Left set, the next save would set
        // aside the good file this one writes.
        unreadable.reset();
    }
    // `what` picks the saver's file as well as the log wording: exactly "artist" means the
    // artists' file, any other text the albums'.
    const auto file = std::string_view(what) == "artist" ? StoreSaver::File::artists
                                                          : StoreSaver::File::albums;
    // Its location read as the write runs, held against a library move (as the library's).
    saver().put(file, [file, files = &files(), fileName, failure, map] {
        StoreSaver::Outcome out{file, {}, {}};
        ArtJson object = ArtJson::object();
        for (const auto& [key, record] : map)
            object[key] = encodeMetadata(record);
        // Bytes that are not valid UTF-8 become the replacement character, so one bad name does
        // not stop the whole map from being written. exportTrackMetadata uses the strict default
        // and fails instead.
        const std::string text =
            escapeSlashes(object.dump(2, ' ', false, ArtJson::error_handler_t::replace));
        // Taken after the encoding, so a library move is held off only for reading the path and
        // writing the file.
        const auto held = files->holdCarriedWrite();
        const QString path = files->baseDirectory() + "/" + fileName;
        if (auto e = foundation::writeFileAtomically(path, QByteArray::fromStdString(text))) {
            out.lines.push_back(failure + path.toStdString() + ": " + e->toStdString());
            out.error = *e;
        }
        return out;
    });
}

// No params gives no value, while params without any field set give an empty object. Numbers and
// dates skip `put` and go through exportNumber and exportDate, whose LibraryStoreError passes on
// to the caller.
std::optional<nlohmann::json> LibraryStore::encodeGenerationParams(
    const std::optional<GenerationParams>& params) {
    if (!params) return std::nullopt;
    const GenerationParams& p = *params;
    ArtJson j = ArtJson::object();
    auto put = [&](const char* key, const auto& v) {
        if (v) j[key] = *v;
    };
    if (p.bpm) j["bpm"] = exportNumber(*p.bpm, "generation bpm");
    put("key", p.key);
    if (p.duration) j["duration"] = exportNumber(*p.duration, "generation duration");
    put("variantCount", p.variantCount);
    put("model", p.model);
    put("lmModel", p.lmModel);
    if (p.guidanceScale)
        j["guidanceScale"] = exportNumber(*p.guidanceScale, "generation guidance scale");
    put("lyrics", p.lyrics);
    put("style", p.style);
    if (p.timestamp) j["timestamp"] = exportDate(*p.timestamp, "generation timestamp");
    put("genre", p.genre);
    put("mood", p.mood);
    put("artist", p.artist);
    put("album", p.album);
    return j;
}

// Every value is checked and the whole text built before the file is written, so a track that
// cannot be expressed throws with the target untouched.
void LibraryStore::exportTrackMetadata(const Track& track, const QString& path) const {
    ArtJson j = ArtJson::object();
    j["id"] = foundation::idText(track.id).toStdString();
    j["title"] = track.title;
    j["caption"] = track.caption;
    j["createdAt"] = exportDate(track.createdAt, "creation date");
    j["duration"] = exportNumber(track.duration, "duration");
    j["rating"] = track.rating;
    j["bpm"] = track.bpm ? exportNumber(*track.bpm, "bpm") : ArtJson(nullptr);
    j["key"] = orNull(track.key);
    j["artist"] = orNull(track.artist);
    j["album"] = orNull(track.album);
    j["genre"] = orNull(track.genre);
    j["lyrics"] = orNull(track.lyrics);
    j["originalPrompt"] = orNull(track.originalPrompt);
    auto params = encodeGenerationParams(track.generationParams);
    j["generationParams"] = params ? std::move(*params) : ArtJson(nullptr);
    j["sessionId"] = uuidOrNull(track.sessionId);
    j["conversationId"] = uuidOrNull(track.conversationId);
    std::string text;
    // dump throws on text that is not valid UTF-8. It is turned into LibraryStoreError, the type
    // the other failures here use.
    try {
        // Members come out sorted by name, the nested object's too.
        text = escapeSlashes(j.dump(2));
    } catch (const nlohmann::json::exception& e) {
        throw LibraryStoreError(std::string("The track's details could not be written as JSON: ") +
                                e.what());
    }
    if (auto e = foundation::writeFileAtomically(path, QByteArray::fromStdString(text)))
        throw LibraryStoreError("Could not write " + path.toStdString() + ": " + e->toStdString());
}

}  // namespace velkor::library

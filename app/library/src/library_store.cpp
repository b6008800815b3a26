#include "velkor/library/library_store.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <numeric>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <limits>
#include <unordered_set>

#include "background_priority.hpp"
#include "erase_at.hpp"
#include "file_times.hpp"
#include "import_worker.hpp"
#include "store_files.hpp"
#include "store_saver.hpp"
#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/file_write.hpp"
#include "velkor/foundation/id_text.hpp"
#include "velkor/foundation/json_read.hpp"
#include "velkor/foundation/print_line.hpp"
#include "velkor/foundation/set_aside.hpp"
#include "velkor/library/file_existence_probe.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/track_query.hpp"

namespace velkor::library {

namespace {

using Json = nlohmann::json;

constexpr const char* kTag = "[LibraryStore] ";
constexpr const char* kModifiedDatesFile = "track_modified_dates.json";

std::string s(const QString& q) {
    return q.toStdString();
}

}  // namespace

// The whole file, or why it could not be read.
std::expected<QByteArray, QString> store_files::readWhole(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::unexpected(path + ": " + f.errorString());
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return std::unexpected(path + ": " + f.errorString());
    return bytes;
}

namespace {

using store_files::readWhole;

bool isBackupName(const QString& name) {
    return name.startsWith("library_") && QFileInfo(name).suffix() == "json";
}

QDateTime distantPast() {
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

// The backups of `folder` by name; nullopt when the folder cannot be listed.
std::optional<QStringList> backupNames(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists() || !dir.isReadable()) return std::nullopt;
    QStringList out;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (isBackupName(name)) out.push_back(name);
    return out;
}

void pruneBackups(const QString& folder, int keepCount) {
    auto names = backupNames(folder);
    if (!names) return;
    struct Entry {
        QString name;
        double created;
    };
    std::vector<Entry> entries;
    for (const QString& n : *names)
        entries.push_back(
            {n,
             creationSeconds(folder + "/" + n).value_or(-std::numeric_limits<double>::infinity())});
    // Newest first; copies made within one clock tick fall back on their stamped names.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.created != b.created) return a.created > b.created;
        return a.name > b.name;
    });
    for (size_t i = size_t(std::max(keepCount, 0)); i < entries.size(); ++i)
        QFile::remove(folder + "/" + entries[i].name);
}

// A copy of "library.json" as <folder>/library_<stamp>.json, then the oldest
// beyond the newest ten dropped; on any thread.
void backupLibrary(const QString& library, const QString& folder, const QDateTime& now,
                   const std::function<void(const std::string&)>& line) {
    if (!QFileInfo(library).exists()) return;
    if (!QDir().mkpath(folder)) {
        line(std::string(kTag) + "Backup failed: could not create the folder " + s(folder));
    } else {
        const QString stamp = QLocale::system().toString(now.toLocalTime(), "yyyy-MM-dd_HHmmss");
        const QString first = folder + "/library_" + stamp + ".json";
        // A second backup within the same second takes the next free "_NN" name: it sorts after
        // the first by name, and the first is never replaced.
        constexpr int kLastSuffix = 99;
        QString target = first;
        QFile source(library);
        bool copied = false;
        for (int n = 1; n <= kLastSuffix && !copied; ++n) {
            if (n > 1)
                target = folder + "/library_" + stamp + QString("_%1").arg(n, 2, 10, QChar('0')) +
                         ".json";
            // The last name is tried anyway, so that a full second reports the copy's own error.
            if (n < kLastSuffix && QFileInfo::exists(target)) continue;
            copied = source.copy(target);
            // Another copy may have taken the name between the look and the copy.
            if (!copied && !QFileInfo::exists(target)) break;
        }
        if (!copied)
            line(std::string(kTag) + "Backup failed: could not copy " + s(library) + " to " +
                 s(target) + ": " + s(source.errorString()));
    }
    pruneBackups(folder, LibraryStore::backupKeepCount);
}

}  // namespace

LibraryStore::LibraryStore(QObject* parent) : QObject(parent) {}

LibraryStore::LibraryStore(FileStore& files, foundation::Scheduler& scheduler, Print print,
                           QObject* parent)
    : QObject(parent), files_(&files), scheduler_(&scheduler), print_(std::move(print)) {}

LibraryStore::~LibraryStore() {
    if (saveTask_) scheduler().cancel(*saveTask_);
    if (fileWorkTick_) scheduler().cancel(*fileWorkTick_);
    abandonFileWork();
    // What was handed over is written; its outcome has no one left to land on.
    saver_.reset();
    if (loadThread_) loadThread_->wait();
}

SharedTracks::List& SharedTracks::edit() {
    if (list_.use_count() > 1) {
        // The copy keeps the room the list had (see the load).
        auto copy = std::make_shared<List>();
        copy->reserve(list_->capacity());
        copy->assign(list_->begin(), list_->end());
        retired_ = std::exchange(list_, std::move(copy));
    } else {
        // The writer's reads of the list happen before it let go of it.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *list_;
}

FileStore& LibraryStore::files() const {
    return files_ ? *files_ : FileStore::shared();
}

foundation::Scheduler& LibraryStore::scheduler() const {
    return scheduler_ ? *scheduler_ : foundation::app_scheduler();
}

void LibraryStore::print(const std::string& line) const {
    foundation::print_line(print_, line);
}

QDateTime LibraryStore::now() const {
    return QDateTime::fromMSecsSinceEpoch(std::llround(scheduler().wallSeconds() * 1000.0));
}

QString LibraryStore::backupsIn(const FileStore& files) {
    return files.baseDirectory() + "/Backups";
}

QString LibraryStore::backupsDirectory() const {
    return backupsIn(files());
}

// ---------------------------------------------------------------- loading

// What the data folder's four files held, read and decoded without touching
// the store, so that it can be done on any thread.
struct LibraryStore::LoadedFiles {
    template <class T>
    struct MetadataFile {
        bool exists = false;
        // None when the file is missing or did not read.
        std::optional<std::map<std::string, T>> map;
    };
    std::vector<Track> tracks;
    // Filled by the load off the GUI thread: the records' file names whose
    // file was not there, for the start-up's cleanup.
    std::unordered_set<std::string> missingFiles;
    bool libraryUnreadable = false;
    std::vector<std::string> lines;
    MetadataFile<ArtistMetadata> artists;
    MetadataFile<AlbumMetadata> albums;
    std::optional<std::map<QUuid, LibraryDate>> dates;
};

namespace {

template <class T>
LibraryStore::LoadedFiles::MetadataFile<T> readMetadataFile(const QString& path) {
    LibraryStore::LoadedFiles::MetadataFile<T> out;
    if (!QFileInfo::exists(path)) return out;
    out.exists = true;
    auto bytes = readWhole(path);
    if (!bytes) return out;
    auto json = foundation::read_json(std::string_view(bytes->constData(), size_t(bytes->size())));
    if (!json) return out;
    if (auto map = decodeMetadataMap<T>(*json)) out.map = std::move(*map);
    return out;
}

std::optional<std::map<QUuid, LibraryDate>> readModifiedDates(const QString& path,
                                                              std::vector<std::string>& lines) {
    if (!QFileInfo::exists(path)) return std::nullopt;
    auto fail = [&](const std::string& why) -> std::optional<std::map<QUuid, LibraryDate>> {
        lines.push_back(std::string(kTag) + "Failed to load track modified dates: " + why);
        return std::nullopt;
    };
    auto bytes = readWhole(path);
    if (!bytes) return fail(s(bytes.error()));
    auto json = foundation::read_json(std::string_view(bytes->constData(), size_t(bytes->size())));
    if (!json) return fail(s(path) + " is not JSON: " + json.error().message);
    if (!json->is_object()) return fail(s(path) + " does not hold an object");
    std::map<QUuid, LibraryDate> dates;
    for (const auto& [key, value] : json->items()) {
        if (!value.is_number())
            return fail(s(path) + ": " + key + ": expected a number of seconds");
        const QUuid id = key.size() == 36 ? QUuid::fromString(QAnyStringView(key)) : QUuid();
        if (id.isNull() && key != "00000000-0000-0000-0000-000000000000") continue;
        const LibraryDate d{value.get<double>()};
        // Names differing in letter case are one track: its later edit counts.
        auto [it, inserted] = dates.emplace(id, d);
        if (!inserted && d.secondsSinceReferenceDate > it->second.secondsSinceReferenceDate)
            it->second = d;
    }
    return dates;
}

}  // namespace

LibraryStore::LoadedFiles LibraryStore::readDataFolder(const QString& base,
                                                       const QString& libraryPath) {
    LoadedFiles out;
    std::optional<std::string> failure;
    if (auto bytes = readWhole(libraryPath)) {
        auto decoded = decodeLibrary(std::string_view(bytes->constData(), size_t(bytes->size())));
        if (decoded) {
            if (decoded->skipped > 0)
                out.lines.push_back(std::string(kTag) +
                                    "Warning: " + std::to_string(decoded->skipped) +
                                    " track(s) failed to decode and were skipped");
            // Newest first, records of one date in file order. Sorted as
            // positions, so that each record moves once instead of at every
            // step of the merge (most of the load's time on a large library).
            std::vector<Track>& values = decoded->values;
            std::vector<std::size_t> order(values.size());
            std::iota(order.begin(), order.end(), std::size_t{0});
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return values[a].createdAt.secondsSinceReferenceDate >
                       values[b].createdAt.secondsSinceReferenceDate;
            });
            // Room for the records an import puts in, so that it moves
            // records within the list rather than into a new one.
            out.tracks.reserve(values.size() + values.size() / 8 + 64);
            for (std::size_t i : order)
                out.tracks.push_back(std::move(values[i]));
        } else {
            failure = decoded.error().message;
        }
    } else {
        failure = s(bytes.error());
    }
    if (failure) {
        out.lines.push_back(std::string(kTag) + "Failed to load library: " + *failure);
        // A file this version cannot read is kept before anything replaces it.
        out.libraryUnreadable = QFileInfo(libraryPath).exists();
    }
    out.artists = readMetadataFile<ArtistMetadata>(base + "/artist_metadata.json");
    out.albums = readMetadataFile<AlbumMetadata>(base + "/album_metadata.json");
    out.dates = readModifiedDates(base + "/" + kModifiedDatesFile, out.lines);
    return out;
}

void LibraryStore::load() {
    // A load under way is overtaken: what this one reads is the library.
    if (loading_) endBackgroundLoad();
    // A write still under way would land over what this reads.
    waitForSaves();
    applyLoaded(readDataFolder(files().baseDirectory(), files().libraryURL()), false);
}

QFuture<void> LibraryStore::loadInBackground() {
    if (loading_) return loadDone_->future();
    if (loadThread_) loadThread_->wait();
    waitForSaves();
    const std::uint64_t generation = ++loadGeneration_;
    loadDone_ = std::make_shared<QPromise<void>>();
    loadDone_->start();
    loading_ = true;
    emit loadingChanged();
    const QString base = files().baseDirectory(), libraryPath = files().libraryURL();
    const QString audio = files().audioDirectory();
    // The destructor waits for this thread, so the store outlives the post;
    // a post to a store that has gone is dropped with it.
    loadThread_.reset(QThread::create([this, base, libraryPath, audio, generation] {
        lowerThisThreadPriority();
        auto loaded = std::make_shared<LoadedFiles>(readDataFolder(base, libraryPath));
        // The start-up's cleanup asks after every record's file: asked here, a
        // cold disk holds no GUI turn.
        auto& probe = FileExistenceProbe::shared();
        for (const Track& t : loaded->tracks)
            if (!probe.exists(audio + "/" + QString::fromStdString(t.audioFileName)))
                loaded->missingFiles.insert(t.audioFileName);
        {
            std::lock_guard lock(landingLock_);
            landing_ = loaded;
            landingGeneration_ = generation;
        }
        QMetaObject::invokeMethod(
            this, [this, generation] { landBackgroundLoad(generation); }, Qt::QueuedConnection);
    }));
    loadThread_->setObjectName("library-load");
    loadThread_->start();
    return loadDone_->future();
}

void LibraryStore::landBackgroundLoad(std::uint64_t generation) {
    if (!loading_ || generation != loadGeneration_) return;
    std::shared_ptr<LoadedFiles> loaded;
    {
        std::lock_guard lock(landingLock_);
        if (landingGeneration_ == generation) loaded = std::exchange(landing_, nullptr);
    }
    if (!loaded) return;
    loading_ = false;
    // The records held before the landing were not looked at there.
    std::unordered_set<QUuid, QUuidHasher> held;
    for (const Track& t : tracks_)
        held.insert(t.id);
    const auto missing = std::move(loaded->missingFiles);
    applyLoaded(std::move(*loaded), true);
    finishLoadPromise();
    emit loadingChanged();
    // What was asked to be written meanwhile, now over the whole library.
    const auto deferred = std::exchange(deferredSaves_, {});
    if (deferred.cleanup) dropRecordsOfMissingFiles(&held, &missing);
    if (deferred.library) saveNow();
    if (deferred.dates) saveTrackModifiedDates();
    if (deferred.artists) saveArtistMetadata();
    if (deferred.albums) saveAlbumMetadata();
}

void LibraryStore::finishLoadingNow() {
    if (!loading_) return;
    if (loadThread_) loadThread_->wait();
    // The posted landing that follows finds the load landed and does nothing.
    landBackgroundLoad(loadGeneration_);
    waitForSaves();
}

void LibraryStore::finishLoadPromise() {
    if (auto done = std::exchange(loadDone_, nullptr)) done->finish();
}

void LibraryStore::endBackgroundLoad() {
    if (!loading_) return;
    ++loadGeneration_;
    loading_ = false;
    deferredSaves_ = {};
    finishLoadPromise();
    emit loadingChanged();
}

// With `mergeHeld` (a load that ran while the store went on): what the store
// came to hold meanwhile wins over the files: its records stay in front and
// drop the file's records of the same ids, its dates and pictures keep their
// keys. Without, the files replace everything they hold.
void LibraryStore::applyLoaded(LoadedFiles&& loaded, bool mergeHeld) {
    for (const std::string& line : loaded.lines)
        print(line);
    unreadableLibrary_.reset();
    if (loaded.libraryUnreadable) unreadableLibrary_ = files().libraryURL();
    if (mergeHeld && !tracks_.empty()) {
        std::unordered_set<QUuid, QUuidHasher> held;
        for (const Track& t : tracks_)
            held.insert(t.id);
        std::erase_if(loaded.tracks, [&](const Track& t) { return held.count(t.id) != 0; });
        auto& all = tracks_.edit();
        all.reserve(all.size() + loaded.tracks.size());
        std::move(loaded.tracks.begin(), loaded.tracks.end(), std::back_inserter(all));
    } else {
        tracks_ = std::move(loaded.tracks);
    }
    tracksDidChange();

    auto landMetadata = [&](auto& file, auto& into, std::optional<QString>& unreadable,
                            const char* fileName, void (LibraryStore::*changed)()) {
        unreadable.reset();
        if (!file.exists) return;
        if (!file.map) {
            // Left as it was, and kept aside before the next write replaces it.
            unreadable = files().baseDirectory() + "/" + fileName;
            return;
        }
        if (mergeHeld) {
            into.merge(*file.map);  // keys already held stay held
        } else {
            into = std::move(*file.map);
        }
        emit(this->*changed)();
    };
    landMetadata(loaded.artists, artistMetadata_, unreadableArtistMetadata_, "artist_metadata.json",
                 &LibraryStore::artistMetadataChanged);
    landMetadata(loaded.albums, albumMetadata_, unreadableAlbumMetadata_, "album_metadata.json",
                 &LibraryStore::albumMetadataChanged);
    if (loaded.dates) {
        if (mergeHeld) {
            for (const auto& [id, date] : trackModifiedDates_)
                (*loaded.dates)[id] = date;
        }
        trackModifiedDates_ = std::move(*loaded.dates);
        emit trackModifiedDatesChanged();
    }
}

void LibraryStore::saveTrackModifiedDates() {
    if (loading_) {
        deferredSaves_.dates = true;
        return;
    }
    const QString path = files().baseDirectory() + "/" + kModifiedDatesFile;
    saver().put(StoreSaver::File::dates, [path, dates = trackModifiedDates_] {
        StoreSaver::Outcome out{StoreSaver::File::dates, {}, {}};
        Json object = Json::object();
        for (const auto& [id, date] : dates)
            object[s(foundation::idText(id))] = date.secondsSinceReferenceDate;
        const std::string text = object.dump(-1, ' ', false, Json::error_handler_t::replace);
        if (auto e = foundation::writeFileAtomically(path, QByteArray::fromStdString(text))) {
            out.lines.push_back(std::string(kTag) + "Failed to save track modified dates: " +
                                s(path) + ": " + s(*e));
            out.error = *e;
        }
        return out;
    });
}

// ---------------------------------------------------------------- editing

void LibraryStore::tracksDidChange(TracksChange change) {
    change.fromRevision = tracksRevision_;
    if (followSearchTexts(change)) {
        auto haystacks = std::move(searchHaystacks_);
        auto texts = std::move(searchTextsInOrder_);
        invalidateIndexes();
        searchHaystacks_ = std::move(haystacks);
        searchTextsInOrder_ = std::move(texts);
    } else {
        invalidateIndexes();
    }
    lastTracksChange_ = std::move(change);
    emit tracksChanged();
}

TracksChange TracksChange::ofUpdated(std::vector<std::size_t> positions) {
    TracksChange c;
    c.whole = false;
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    c.updated = std::move(positions);
    return c;
}

TracksChange LibraryStore::eraseTracks(const std::function<bool(const Track&)>& doomed) {
    TracksChange c;
    c.whole = false;
    for (std::size_t i = 0; i < tracks_.size(); ++i)
        if (doomed(tracks_[i])) {
            c.removed.push_back(i);
            c.removedIds.push_back(tracks_[i].id);
        }
    if (c.removed.empty()) return c;
    eraseAt(tracks_.edit(), c.removed);
    return c;
}

std::int64_t LibraryStore::nextTracksRevision() {
    // Wrapping: the revision only has to differ from the one a view remembers.
    static std::atomic<std::uint64_t> last{0};
    return std::int64_t(last.fetch_add(1, std::memory_order_relaxed) + 1);
}

void LibraryStore::invalidateIndexes() {
    searchHaystacks_.reset();
    searchTextsInOrder_.clear();
    tracksRevision_ = nextTracksRevision();
    LibraryTrackQuery::resetMemo();
}

void LibraryStore::addTrack(const Track& track) {
    auto& all = tracks_.edit();
    all.insert(all.begin(), track);
    TracksChange change;
    change.whole = false;
    change.added = {0};
    tracksDidChange(std::move(change));
    saveNow();
}

void LibraryStore::updateTrack(const Track& track) {
    auto found = std::find_if(tracks_.begin(), tracks_.end(),
                              [&](const Track& t) { return t.id == track.id; });
    if (found == tracks_.end()) return;
    // The position first: edit() may copy the list the iterator walks.
    const auto at = std::size_t(found - tracks_.begin());
    tracks_.edit()[at] = track;
    trackModifiedDates_[track.id] = LibraryDate::fromDateTime(now());
    tracksDidChange(TracksChange::ofUpdated({at}));
    emit trackModifiedDatesChanged();
    saveTrackModifiedDates();
    save();
}

void LibraryStore::updateTrackISRC(const QUuid& id, const std::string& isrc) {
    auto it =
        std::find_if(tracks_.begin(), tracks_.end(), [&](const Track& t) { return t.id == id; });
    if (it == tracks_.end()) return;
    const auto at = std::size_t(it - tracks_.begin());
    tracks_.edit()[at].isrc = isrc;
    tracksDidChange(TracksChange::ofUpdated({at}));
    save();
}

void LibraryStore::setRating(const QUuid& id, std::int64_t rating) {
    auto it =
        std::find_if(tracks_.begin(), tracks_.end(), [&](const Track& t) { return t.id == id; });
    if (it == tracks_.end()) return;
    const auto at = std::size_t(it - tracks_.begin());
    tracks_.edit()[at].rating = std::clamp<std::int64_t>(rating, 0, 5);
    tracksDidChange(TracksChange::ofUpdated({at}));
    save();
}

// A stored name must never reach the folder itself or anything outside it.
store_files::Removal store_files::removeAudioFile(const QString& audioDirectory,
                                                  const std::string& fileName) {
    namespace fs = std::filesystem;
    auto pass = [](std::string why) { return Removal{Removal::passed, std::move(why)}; };
    const QString name = QString::fromStdString(fileName);
    const QString audio = QDir::cleanPath(audioDirectory);
    if (name.isEmpty()) return pass("the track names no audio file");
    if (QDir::isAbsolutePath(name))
        return pass(fileName + " is an absolute path, not a name inside the audio folder");
    const QString path = QDir::cleanPath(audio + "/" + name);
    if (!path.startsWith(audio + "/"))
        return pass(s(path) + " does not lie inside the audio folder " + s(audio));
    // A linked folder on the way could still lead outside.
    const QString realAudio = QFileInfo(audio).canonicalFilePath();
    const QString realParent = QFileInfo(QFileInfo(path).path()).canonicalFilePath();
    if (realAudio.isEmpty() || realParent.isEmpty() ||
        (realParent != realAudio && !realParent.startsWith(realAudio + "/")))
        return pass(s(path) + ": no such file inside the audio folder " + s(audio));
    std::error_code ec;
    const fs::path native(QFile::encodeName(path).toStdString());
    const auto st = fs::symlink_status(native, ec);
    if (ec) return pass(s(path) + ": " + ec.message());
    if (st.type() != fs::file_type::regular && st.type() != fs::file_type::symlink)
        return pass(s(path) + " is not a file");
    if (!fs::remove(native, ec))
        return {Removal::failed, s(path) + ": " + (ec ? ec.message() : "not removed")};
    return {Removal::removed, {}};
}

// ---------------------------------------------------------------- saving

void LibraryStore::saveNow() {
    if (saveTask_) scheduler().cancel(*saveTask_);
    saveTask_.reset();
    writeToDisk();
}

void LibraryStore::save() {
    if (saveTask_) scheduler().cancel(*saveTask_);
    QPointer<LibraryStore> self = this;
    // A cancelled delay never fires, so a write here is always still wanted.
    saveTask_ = scheduler().after(saveDelay, [self] {
        if (self) self->writeToDisk();
    });
}

bool LibraryStore::setAsideIfUnreadable(QString* reason) {
    if (!unreadableLibrary_) return true;
    if (!QFileInfo(*unreadableLibrary_).exists()) {
        unreadableLibrary_.reset();
        return true;
    }
    auto kept = foundation::setAsideUnreadable(*unreadableLibrary_, now());
    if (!kept) {
        *reason = "the unreadable library could not be kept aside (" + kept.error() + ")";
        print(std::string(kTag) + "Nothing written: " + s(*reason));
        return false;
    }
    print(std::string(kTag) + "Kept the library file that could not be read as " + s(*kept));
    unreadableLibrary_.reset();
    return true;
}

void LibraryStore::writeToDisk() {
    // Written over the whole library once the load has landed, never over the file it reads.
    if (loading_) {
        deferredSaves_.library = true;
        return;
    }
    QString reason;
    if (!setAsideIfUnreadable(&reason)) {
        setLastSaveError("Failed to save library: " + reason);
        return;
    }
    // The snapshot is shared, not copied: an edit meanwhile copies it once.
    // The locations are read when the write runs, with it held against a
    // library move's copy and switch: a move meanwhile gets the new folder written.
    saver().put(
        StoreSaver::File::library, [files = &files(), stamp = now(), tracks = tracks_.share()] {
            StoreSaver::Outcome out{StoreSaver::File::library, {}, {}};
            const auto line = [&](const std::string& l) { out.lines.push_back(l); };
            const auto held = files->holdCarriedWrite();
            const QString path = files->libraryURL();
            backupLibrary(path, backupsIn(*files), stamp, line);
            const std::string text = encodeLibrary(*tracks, line);
            if (auto e = foundation::writeFileAtomically(path, QByteArray::fromStdString(text))) {
                out.error = "Failed to save library: " + *e;
                line(std::string(kTag) + "Error saving library: " + s(path) + ": " + s(*e));
            }
            return out;
        });
}

StoreSaver& LibraryStore::saver() {
    if (!saver_) {
        // The destructor joins the thread first, so `this` is alive for the post.
        saver_ = std::make_unique<StoreSaver>([this] {
            QMetaObject::invokeMethod(this, [this] { landSaves(); }, Qt::QueuedConnection);
        });
    }
    return *saver_;
}

void LibraryStore::landSaves() {
    if (!saver_) return;
    // Landed in a later turn (or by a wait): no walk of an earlier list is under way.
    tracks_.releaseRetired();
    for (StoreSaver::Outcome& o : saver_->takeOutcomes()) {
        for (const std::string& l : o.lines)
            print(l);
        if (o.file == StoreSaver::File::library) setLastSaveError(std::move(o.error));
    }
}

void LibraryStore::waitForSaves() {
    if (!saver_) return;
    saver_->wait();
    landSaves();
}

void LibraryStore::setLastSaveError(std::optional<QString> e) {
    if (e == lastSaveError_) return;
    lastSaveError_ = std::move(e);
    emit lastSaveErrorChanged();
}

// ---------------------------------------------------------------- backups

void LibraryStore::createBackup() {
    backupLibrary(files().libraryURL(), backupsDirectory(), now(),
                  [this](const std::string& l) { print(l); });
}

std::optional<QString> LibraryStore::manualBackup() {
    // Not beside a write's own backup, which prunes the same folder.
    waitForSaves();
    createBackup();
    const QString folder = backupsDirectory();
    auto names = backupNames(folder);
    if (!names || names->isEmpty()) return std::nullopt;
    return folder + "/" + *std::max_element(names->begin(), names->end());
}

std::vector<LibraryBackup> LibraryStore::listBackups() const {
    const QString folder = backupsDirectory();
    auto names = backupNames(folder);
    if (!names) return {};
    std::stable_sort(names->begin(), names->end(), std::greater<>());
    std::vector<LibraryBackup> out;
    for (const QString& n : *names) {
        LibraryBackup b;
        b.url = folder + "/" + n;
        auto created = creationSeconds(b.url);
        b.date = created ? QDateTime::fromMSecsSinceEpoch(std::llround(*created * 1000.0))
                         : distantPast();
        if (auto bytes = readWhole(b.url))
            if (auto json = foundation::read_json(
                    std::string_view(bytes->constData(), size_t(bytes->size()))))
                if (auto each = readEach<Track>(*json))
                    b.trackCount = std::int64_t(each->values.size());
        out.push_back(std::move(b));
    }
    return out;
}

void LibraryStore::restoreFromBackup(const QString& backupPath) {
    // A write of the records held until now must not land after the restore's.
    waitForSaves();
    // Read before the safety backup, whose pruning may delete this very file.
    auto bytes = readWhole(backupPath);
    if (!bytes) throw LibraryStoreError("Could not read the backup " + s(bytes.error()));
    createBackup();
    auto json = foundation::read_json(std::string_view(bytes->constData(), size_t(bytes->size())));
    if (!json)
        throw LibraryStoreError("The backup " + s(backupPath) +
                                " is not JSON: " + json.error().message);
    auto each = readEach<Track>(*json);
    if (!each)
        throw LibraryStoreError("The backup " + s(backupPath) +
                                " does not hold an array of tracks");
    // The restored list is the library: a load under way would land over it.
    endBackgroundLoad();
    QString reason;
    {
        // Only around the write: what follows may wait for the saver, which may wait for this.
        const auto held = files().holdCarriedWrite();
        if (!setAsideIfUnreadable(&reason))
            throw LibraryStoreError("Could not restore: " + s(reason));
        const QString path = files().libraryURL();
        if (auto e = foundation::writeFileAtomically(path, *bytes))
            throw LibraryStoreError("Could not write " + s(path) + ": " + s(*e));
    }
    if (each->skipped > 0)
        print(std::string(kTag) + "Warning: " + std::to_string(each->skipped) +
              " track(s) failed to decode and were skipped");
    tracks_ = std::move(each->values);
    tracksDidChange();
    print(std::string(kTag) + "Restored " + std::to_string(tracks_.size()) + " tracks from backup");
}

// Import and missing-file cleanup: library_import.cpp; file organisation: library_organize.cpp.

}  // namespace velkor::library

#pragma once
// The music library of the process: every track with its last edit date and
// the artist and album pictures, read from the data folder once the main
// window shows and written back to "library.json" at once or 0.5 s after the
// last of a burst of edits, each write after a rolling backup. Lives on the
// GUI thread, and so do its records; its file operations run there,
// synchronously, except the start-up's reading of its files
// (`loadInBackground`), the import's walk and measuring of file lengths and
// the moves and removals of files of the operations on many records, which
// its worker thread "library-import" does while this thread goes on, and the
// writes of its four files, which its writer thread "library-save" encodes
// and writes from a snapshot (`waitForSaves` waits for them).

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/library/metadata.hpp"
#include "velkor/library/summaries.hpp"
#include "velkor/library/track.hpp"

namespace velkor::library {

class FileStore;
class ImportWorker;
class StoreSaver;

// The records, shared with a write under way instead of copied for it: the
// first edit made while a write still holds them copies them once.
class SharedTracks {
  public:
    using List = std::vector<Track>;
    const List& operator*() const { return *list_; }
    const List* operator->() const { return list_.get(); }
    List::const_iterator begin() const { return list_->begin(); }
    List::const_iterator end() const { return list_->end(); }
    std::size_t size() const { return list_->size(); }
    bool empty() const { return list_->empty(); }
    const Track& operator[](std::size_t i) const { return (*list_)[i]; }
    // The list to change in place; a reference is good until the next share().
    List& edit();
    std::shared_ptr<const List> share() const { return list_; }
    SharedTracks& operator=(List&& list) {
        list_ = std::make_shared<List>(std::move(list));
        return *this;
    }
    // A list replaced by a copy stays until then, so a caller still walking
    // the list it read before the edit walks whole records.
    void releaseRetired() { retired_.reset(); }

  private:
    std::shared_ptr<List> list_ = std::make_shared<List>();
    std::shared_ptr<List> retired_;
};

// The six lower-cased texts a search looks through, cached per track id.
struct LibrarySearchHaystack {
    std::string title;
    std::string caption;
    std::string artist;
    std::string album;
    std::string genre;
    std::string lyrics;

    // Full Unicode lower case, no locale; an absent value gives "".
    static LibrarySearchHaystack build(const Track& track);
    bool operator==(const LibrarySearchHaystack&) const = default;
};

struct QUuidHasher {
    std::size_t operator()(const QUuid& id) const noexcept { return ::qHash(id); }
};
using LibrarySearchHaystacks = std::unordered_map<QUuid, LibrarySearchHaystack, QUuidHasher>;

// One file of the Backups folder, as the settings window lists it.
struct LibraryBackup {
    QString url;
    QDateTime date;  // birth time, else modification time; year 1 when unreadable
    std::int64_t trackCount = 0;
};

// An artist as the summaries group it, with its track count and its albums'
// counts, each list in the order getAllArtists and getAllAlbums give.
struct LibraryArtistGroup {
    std::string name;
    std::int64_t trackCount = 0;
    std::vector<std::pair<std::string, std::int64_t>> albums;
    bool operator==(const LibraryArtistGroup&) const = default;
};

// What one change of the records did, for views that follow it row by row
// rather than reading the whole library again. The records that went are
// taken out first, then those that came put in; positions are ascending.
struct TracksChange {
    // The tracks revision the change was made to (`tracksRevision()` before it).
    std::int64_t fromRevision = 0;
    // Anything may have changed (a load, a restore, a re-sort): read it all again.
    bool whole = true;
    // Positions before the change of the records that went, and their ids.
    std::vector<std::size_t> removed;
    std::vector<QUuid> removedIds;
    // Positions after the change of the records that came.
    std::vector<std::size_t> added;
    // Positions after the change of the records changed in place.
    std::vector<std::size_t> updated;

    static TracksChange ofUpdated(std::vector<std::size_t> positions);
};

// A restore that could not read, decode or write; the library is unchanged.
class LibraryStoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Not final: QML names it as a type of its own (the views take it as a required property).
class LibraryStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString lastSaveError READ lastSaveErrorText NOTIFY lastSaveErrorChanged FINAL)
    Q_PROPERTY(int trackCount READ trackCount NOTIFY tracksChanged FINAL)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged FINAL)
  public:
    using Print = std::function<void(const std::string&)>;
    static constexpr double saveDelay = 0.5;
    static constexpr int backupKeepCount = 10;

    // The process's data folder and scheduler, looked up at each use.
    explicit LibraryStore(QObject* parent = nullptr);
    // Tests: their own folder and clock; `print` takes the "[LibraryStore] "
    // lines (standard output by default).
    LibraryStore(FileStore& files, foundation::Scheduler& scheduler, Print print = {},
                 QObject* parent = nullptr);
    ~LibraryStore() override;

    const std::vector<Track>& tracks() const { return *tracks_; }
    int trackCount() const { return int(tracks_.size()); }
    const std::map<QUuid, LibraryDate>& trackModifiedDates() const { return trackModifiedDates_; }
    const std::map<std::string, ArtistMetadata>& artistMetadata() const { return artistMetadata_; }
    const std::map<std::string, AlbumMetadata>& albumMetadata() const { return albumMetadata_; }
    const std::optional<QString>& lastSaveError() const { return lastSaveError_; }
    QString lastSaveErrorText() const { return lastSaveError_.value_or(QString()); }
    std::int64_t tracksRevision() const { return tracksRevision_; }
    // What the latest `tracksChanged` changed (read while it is announced).
    const TracksChange& lastTracksChange() const { return lastTracksChange_; }
    // The data folder the store reads and writes (its audio folder holds the songs).
    FileStore& fileStore() const { return files(); }

    // Replaces the library with the data folder's files; writes nothing.
    void load();
    // The same reading and decoding on a thread of its own ("library-load"),
    // landed on this thread; the future finishes once the records are in.
    // Meanwhile the store goes on: what it comes to hold wins over the files
    // (a record added meanwhile stays in front, and the file's record of its
    // id is dropped), and every write asked for meanwhile, the missing-file
    // cleanup and an import wait for the landing, so no write ever replaces
    // the files with less than they hold. A `load()` or a restore overtakes it.
    QFuture<void> loadInBackground();
    bool isLoading() const { return loading_; }
    // Lands a load still under way now, waiting for its read, and does the
    // writes asked for meanwhile: the application calls it as it quits, so an
    // edit made during a long start-up read is written, not lost.
    void finishLoadingNow();
    // What a removal, move or rename of files did, once it has ended.
    struct FilesDone {
        // Records changed (moves) or dropped (removals).
        std::size_t tracks = 0;
        // Files moved or removed.
        std::size_t files = 0;
        // Files that could not be moved or removed: their records stay as they were.
        std::size_t failed = 0;
        // The records the operation was asked for.
        std::size_t asked = 0;
        // The old folder went to the new name whole.
        bool folderRenamed = false;
        // Stopped by `cancelFileWork`: the records not reached stay as they were.
        bool cancelled = false;
    };
    void addTrack(const Track& track);
    void updateTrack(const Track& track);
    void updateTrackISRC(const QUuid& id, const std::string& isrc);
    void setRating(const QUuid& id, std::int64_t rating);
    // Drops the record and its audio file as `removeTracks` does; the file
    // is the one the record names when its turn comes, else the one `track`
    // names (a track already gone from the library takes its file along).
    QFuture<FilesDone> removeTrack(const Track& track);

    // The operations on many records at once: each announces the change
    // once and writes once, however many records it touches (one at a time,
    // every view read the whole library again after each). Ids the library
    // no longer holds are passed over.
    void updateTracks(const std::vector<Track>& tracks);
    // The operations on files, each done on the worker thread "library-import"
    // (one at a time, after the walks and probes asked before it) while this
    // thread goes on; the records take the worker's per-file outcomes when it
    // ends, cancelled or not, in one change and one write, so every record
    // names where its file then is. An operation asked while another runs
    // waits its turn and looks at the records as that one left them.
    // Drops the records and their audio files; a file that is there and
    // could not be removed keeps its record.
    QFuture<FilesDone> removeTracks(const std::vector<QUuid>& ids);
    // Gives the records this artist and album (none clears either) and files
    // each where it then belongs.
    QFuture<FilesDone> moveTracks(const std::vector<QUuid>& ids,
                                  const std::optional<std::string>& artist,
                                  const std::optional<std::string>& album);
    // Every record of the artist (or of its album), names compared in
    // canonical form, takes the new name. When the old folder is there and
    // nothing stands at the new name, that folder is renamed first, every
    // record whose file lay in it following; then each file still elsewhere
    // moves where it belongs.
    QFuture<FilesDone> renameArtist(const std::string& from, const std::string& to);
    QFuture<FilesDone> renameAlbum(const std::string& artist, const std::string& from,
                                   const std::string& to);
    // The file operation under way, for a progress display.
    struct FileWork {
        bool running = false;
        bool removing = false;
        std::size_t done = 0;   // files handled so far
        std::size_t total = 0;  // files it is for
        double seconds = 0;     // since it began
    };
    FileWork fileWork() const;
    // Stops the operation under way after the file in hand and drops the
    // ones waiting (each ends cancelled, having done nothing).
    void cancelFileWork();
    // Cancels what remains, waits for the worker and lands its outcomes:
    // the quit path calls it before the last write.
    void stopFileWorkNow();
    // The folders a new artist starts with (Audio/<name>/Singles) and a new
    // album (Audio/<artist>/<album>); no record changes. The folder is made
    // only when it lies strictly inside the audio folder once "." and ".."
    // are resolved, and the deepest folder of its way already there resolves
    // (links followed) inside it too; a "/" in a name makes sub-folders.
    struct FolderCreated {
        enum Outcome { made, outside, failed } outcome = outside;
        QString folder;      // the cleaned path asked for
        std::string reason;  // why it could not be made
    };
    FolderCreated createArtist(const QString& name);
    FolderCreated createAlbum(const QString& artist, const QString& album);
    // Cancels the pending save and hands the write to the writer thread at
    // once; the window goes on meanwhile.
    void saveNow();
    // Returns once every write handed over so far is on disk (not the one
    // still waiting out its delay), its outcome landed: `lastSaveError` and
    // the lines. The quit path calls it after `saveNow`.
    void waitForSaves();

    // Backups of "library.json" in the data folder's "Backups".
    std::optional<QString> manualBackup();
    std::vector<LibraryBackup> listBackups() const;
    // Throws LibraryStoreError.
    void restoreFromBackup(const QString& backupPath);

    // The audio folder and the records brought together again. The cleanup
    // drops every record whose file is gone; the import adds a record for
    // every WAV, MP3 and FLAC file of the folder tree (staging excepted) that
    // no record names, measuring each file's length on a worker, and answers
    // the records it made in the order the walk found their files.
    void cleanupMissingFiles();
    QFuture<std::vector<Track>> importMissingFiles();
    // A file's length in seconds, or why it could not be read; the default
    // probes it on the store's worker thread "library-import", which also
    // walks the folder and checks the files found.
    using DurationLoader =
        std::function<QFuture<std::expected<double, std::string>>(const QString& path)>;
    void setDurationLoader(DurationLoader loader) { durationLoader_ = std::move(loader); }

    // Where a track's file belongs: Audio/<artist>/<album>/<cleaned title>.<extension>,
    // with "Unknown Artist" and "Singles" for what the record leaves out.
    QString getTrackPath(const Track& track) const;
    // Moves the file of the track's record there (under a free name) and
    // saves the record with its new name, on the worker as the operations on
    // files above: a record naming no file of the audio folder stays, and
    // so does one whose file could not move or was not reached by a cancel.
    QFuture<FilesDone> organizeTrack(const Track& track);
    // The same for every record, in one change and one write.
    QFuture<FilesDone> organizeAllTracks();

    // Artist photos, album covers and a track's own artwork: the chosen file
    // copied byte for byte into the Artwork folder under a new name, or none
    // to clear. A replaced picture's file stays; only its name is dropped.
    void setArtistPhoto(const std::string& artist, const std::optional<QUrl>& imageURL);
    void setAlbumArtwork(const std::string& artist, const std::string& album,
                         const std::optional<QUrl>& imageURL);
    void setTrackArtwork(const QUuid& id, const std::optional<QUrl>& imageURL);
    // One track's details as a JSON file. Throws LibraryStoreError.
    void exportTrackMetadata(const Track& track, const QString& path) const;
    // "<artist>|<album>", unescaped.
    static std::string albumKey(const std::string& artist, const std::string& album);
    // The generation settings of the export: the fourteen it names, each only when present.
    static std::optional<nlohmann::json> encodeGenerationParams(
        const std::optional<GenerationParams>& params);

    // Artists and albums as the records name them (library_summaries.cpp),
    // walked afresh at each call. An empty artist or album is a name of its
    // own; "Working Files" also holds the records without an artist, and
    // "Unsorted" those without an album. Names match exactly.
    std::vector<std::string> getAllArtists() const;
    std::int64_t getTracksCount(const std::string& artist) const;
    // Every record's albums when `artist` is none; an unknown artist has none.
    std::vector<std::string> getAllAlbums(const std::optional<std::string>& artist) const;
    std::int64_t getTracksCount(const std::string& artist, const std::string& album) const;
    // Every artist with its albums and the counts above, from one walk of
    // the records (asking each artist in turn walks them all per artist).
    std::vector<LibraryArtistGroup> getArtistGroups() const;
    ArtistViewModel getArtistViewModel(const std::string& name) const;
    AlbumViewModel getAlbumViewModel(const std::string& artist, const std::string& album) const;

    // Each track's search texts by id, built at the first call after a change.
    const LibrarySearchHaystacks& searchHaystacks();
    // The same six texts by the tracks' positions (a record's are those of
    // its id), joined by the byte 0xFF, which no UTF-8 text holds, so one
    // search of the joined text finds a piece within one field only; built
    // with them, a search reads every track's without a lookup.
    const std::vector<std::string>& searchTextsInOrder();

  signals:
    void tracksChanged();
    void trackModifiedDatesChanged();
    void artistMetadataChanged();
    void albumMetadataChanged();
    void lastSaveErrorChanged();
    void loadingChanged();
    // A file operation began, progressed, passed 0.5 s or 2 s, or ended.
    void fileWorkChanged();

  public:
    struct LoadedFiles;

  private:
    FileStore& files() const;
    foundation::Scheduler& scheduler() const;
    void print(const std::string& line) const;
    QDateTime now() const;
    QString backupsDirectory() const;
    static QString backupsIn(const FileStore& files);

    static LoadedFiles readDataFolder(const QString& base, const QString& libraryPath);
    void applyLoaded(LoadedFiles&& loaded, bool mergeHeld);
    void endBackgroundLoad();
    void finishLoadPromise();

    // Announces a change of the records; without a description, a whole one.
    void tracksDidChange(TracksChange change = {});
    // Erases the records `doomed` names, keeping the others' order: the change that makes.
    TracksChange eraseTracks(const std::function<bool(const Track&)>& doomed);
    void invalidateIndexes();
    void save();
    void writeToDisk();
    // Before the first write over a library that did not read; false when it could not.
    bool setAsideIfUnreadable(QString* reason);
    void setLastSaveError(std::optional<QString> e);
    void saveTrackModifiedDates();
    template <class T>
    void saveMetadata(const char* fileName, const std::map<std::string, T>& map,
                      std::optional<QString>& unreadable, const char* what);
    void saveArtistMetadata();
    void saveAlbumMetadata();
    // The copy of a chosen picture as Artwork/<prefix><UUID>.jpg: its name, or none after the log line.
    std::optional<std::string> copyArtwork(const QUrl& imageURL, const char* prefix,
                                           const char* failureLine);
    void evictArtwork(const std::optional<std::string>& fileName) const;
    // The positions of the records holding these ids, in library order.
    std::vector<std::size_t> positionsOf(const std::vector<QUuid>& ids) const;
    // The end of a batch that changed records: dated, announced, written once.
    void finishBatch(const std::vector<std::size_t>& changed, bool writeAtOnce);
    // The cleanup with the files of the loaded records already looked at (on
    // the load's thread): `missing` names those not there; the records of
    // `held` (kept from before the landing) are looked at here.
    void dropRecordsOfMissingFiles(const std::unordered_set<QUuid, QUuidHasher>* held,
                                   const std::unordered_set<std::string>* missing);
    // The file operations (library_organize.cpp): queued, planned from the
    // records when their turn comes, run on the import worker, landed here.
    struct FileJob;
    QFuture<FilesDone> queueFileJob(std::shared_ptr<FileJob> job);
    void startNextFileJob();
    void landFileJob();
    void applyFileJob(std::shared_ptr<FileJob> job);
    // The destructor's: cancels every job and joins the worker.
    void abandonFileWork();
    std::deque<std::shared_ptr<FileJob>> fileJobs_;
    std::optional<foundation::TimerId> fileWorkTick_;
    // A cleanup asked while files moved: done once they have landed.
    bool cleanupAfterFileWork_ = false;
    FolderCreated createFolderInsideAudio(const QString& below) const;

    void createBackup();
    StoreSaver& saver();
    // The writer thread's outcomes, on this thread.
    void landSaves();

    ImportWorker& importWorker();
    foundation::MainTask runImport(std::shared_ptr<QPromise<std::vector<Track>>> done);
    QFuture<std::expected<double, std::string>> loadDuration(const QString& path);
    QString uniqueTrackPath(const Track& track) const;

    SharedTracks tracks_;
    std::map<QUuid, LibraryDate> trackModifiedDates_;
    std::map<std::string, ArtistMetadata> artistMetadata_;
    std::map<std::string, AlbumMetadata> albumMetadata_;
    std::optional<LibrarySearchHaystacks> searchHaystacks_;
    std::vector<std::string> searchTextsInOrder_;
    // The search texts carried over a described change, only the records it
    // names built again; false when they are to be built afresh.
    bool followSearchTexts(const TracksChange& change);
    // Process-wide, so that no two stores share one (the remembered query
    // answer is keyed by it and points at one store's records).
    static std::int64_t nextTracksRevision();
    std::int64_t tracksRevision_ = nextTracksRevision();
    TracksChange lastTracksChange_;
    FileStore* files_ = nullptr;
    foundation::Scheduler* scheduler_ = nullptr;
    Print print_;
    std::optional<foundation::TimerId> saveTask_;
    std::optional<QString> lastSaveError_;
    // The path of a "library.json" that is there but did not read, until it is set aside.
    std::optional<QString> unreadableLibrary_;
    // Likewise the two metadata files, set aside before their first write.
    std::optional<QString> unreadableArtistMetadata_;
    std::optional<QString> unreadableAlbumMetadata_;
    DurationLoader durationLoader_;
    bool loading_ = false;
    // Counts loads, so that a landing overtaken by another load or a restore is dropped.
    std::uint64_t loadGeneration_ = 0;
    std::unique_ptr<QThread> loadThread_;
    // The load thread's result until it lands (a posted call, or `finishLoadingNow`).
    std::mutex landingLock_;
    std::shared_ptr<LoadedFiles> landing_;
    std::uint64_t landingGeneration_ = 0;
    void landBackgroundLoad(std::uint64_t generation);
    std::shared_ptr<QPromise<void>> loadDone_;
    // Asked for while a load ran; done once it has landed.
    struct Deferred {
        bool library = false, dates = false, artists = false, albums = false, cleanup = false;
    } deferredSaves_;
    // Made at the first write.
    std::unique_ptr<StoreSaver> saver_;
    // Made at the first import that needs it (library_import.cpp).
    std::shared_ptr<ImportWorker> importWorker_;
};

}  // namespace velkor::library

#pragma once
// The music library of the process: every track with its last edit date and
// the artist and album pictures, read from the data folder once the main
// window shows and written back to "library.json" at once or 0.5 s after the
// last of a burst of edits, each write after a rolling backup. Lives on the
// GUI thread; every file operation here runs there, synchronously, except the
// import's measuring of file lengths, which it awaits. Its player and
// listening queue follow.

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/library/metadata.hpp"
#include "velkor/library/track.hpp"

namespace velkor::library {

class FileStore;
class DurationWorker;

// The six lower-cased texts a search looks through, cached per track id.
struct LibrarySearchHaystack {
    std::string title;
    std::string caption;
    std::string artist;
    std::string album;
    std::string genre;
    std::string lyrics;
};

// One file of the Backups folder, as the settings window lists it.
struct LibraryBackup {
    QString url;
    QDateTime date;  // birth time, else modification time; year 1 when unreadable
    std::int64_t trackCount = 0;
};

// A restore that could not read, decode or write; the library is unchanged.
class LibraryStoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class LibraryStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString lastSaveError READ lastSaveErrorText NOTIFY lastSaveErrorChanged FINAL)
    Q_PROPERTY(int trackCount READ trackCount NOTIFY tracksChanged FINAL)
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

    const std::vector<Track>& tracks() const { return tracks_; }
    int trackCount() const { return int(tracks_.size()); }
    const std::map<QUuid, LibraryDate>& trackModifiedDates() const { return trackModifiedDates_; }
    const std::map<std::string, ArtistMetadata>& artistMetadata() const { return artistMetadata_; }
    const std::map<std::string, AlbumMetadata>& albumMetadata() const { return albumMetadata_; }
    const std::optional<QString>& lastSaveError() const { return lastSaveError_; }
    QString lastSaveErrorText() const { return lastSaveError_.value_or(QString()); }
    std::int64_t tracksRevision() const { return tracksRevision_; }
    // The data folder the store reads and writes (its audio folder holds the songs).
    FileStore& fileStore() const { return files(); }

    // Replaces the library with the data folder's files; writes nothing.
    void load();
    void addTrack(const Track& track);
    void updateTrack(const Track& track);
    void updateTrackISRC(const QUuid& id, const std::string& isrc);
    void setRating(const QUuid& id, std::int64_t rating);
    void removeTrack(const Track& track);
    // Cancels the pending save and writes at once (the shell's quit path).
    void saveNow();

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
    // probes it on the store's worker thread "velkor-durations".
    using DurationLoader =
        std::function<QFuture<std::expected<double, std::string>>(const QString& path)>;
    void setDurationLoader(DurationLoader loader) { durationLoader_ = std::move(loader); }

    // Where a track's file belongs: Audio/<artist>/<album>/<cleaned title>.<extension>,
    // with "Unknown Artist" and "Singles" for what the record leaves out.
    QString getTrackPath(const Track& track) const;
    // Moves the track's file there (under a free name) and saves the record
    // with its new name; a record naming no file of the audio folder stays.
    void organizeTrack(const Track& track);
    void organizeAllTracks();

  signals:
    void tracksChanged();
    void trackModifiedDatesChanged();
    void artistMetadataChanged();
    void albumMetadataChanged();
    void lastSaveErrorChanged();

  private:
    FileStore& files() const;
    foundation::Scheduler& scheduler() const;
    void print(const std::string& line) const;
    QDateTime now() const;
    QString backupsDirectory() const;

    void tracksDidChange();
    void invalidateIndexes();
    void save();
    void writeToDisk();
    // Before the first write over a library that did not read; false when it could not.
    bool setAsideIfUnreadable(QString* reason);
    void setLastSaveError(std::optional<QString> e);
    void loadTrackModifiedDates();
    void saveTrackModifiedDates();
    template <class T>
    void loadMetadata(const char* fileName, std::map<std::string, T>& into,
                      void (LibraryStore::*changed)());
    void removeAudioFile(const std::string& fileName);

    void createBackup();
    void pruneBackups(const QString& folder, int keepCount);

    QStringList collectAudioURLs() const;
    QFuture<std::vector<Track>> performImport(const QStringList& urls);
    foundation::MainTask runImport(QStringList urls,
                                   std::shared_ptr<QPromise<std::vector<Track>>> done);
    QFuture<std::expected<double, std::string>> loadDuration(const QString& path);
    QString uniqueTrackPath(const Track& track) const;

    std::vector<Track> tracks_;
    std::map<QUuid, LibraryDate> trackModifiedDates_;
    std::map<std::string, ArtistMetadata> artistMetadata_;
    std::map<std::string, AlbumMetadata> albumMetadata_;
    std::optional<std::map<QUuid, LibrarySearchHaystack>> searchHaystacks_;
    std::int64_t tracksRevision_ = 1;
    FileStore* files_ = nullptr;
    foundation::Scheduler* scheduler_ = nullptr;
    Print print_;
    std::optional<foundation::TimerId> saveTask_;
    std::optional<QString> lastSaveError_;
    // The path of a "library.json" that is there but did not read, until it is set aside.
    std::optional<QString> unreadableLibrary_;
    DurationLoader durationLoader_;
    // Made at the first import that needs it (library_import.cpp).
    std::shared_ptr<DurationWorker> durationWorker_;
};

class AudioPlayer final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool hasFile READ hasFile NOTIFY stateChanged FINAL)
  public:
    explicit AudioPlayer(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<QString>& currentURL() const { return currentURL_; }
    const std::optional<QString>& nowPlayingTitle() const { return nowPlayingTitle_; }
    bool isPlaying() const { return isPlaying_; }
    bool hasFile() const { return currentURL_.has_value(); }

    // Loads a file without playing it (the library loads through here).
    void load(QString path, std::optional<QString> title);
    void pause();
    // Plays the loaded file from where it stands; nothing without one.
    void resume();
    void stop();

    std::function<void()> onPlaybackFinished;

  signals:
    void stateChanged();

  private:
    std::optional<QString> currentURL_;
    std::optional<QString> nowPlayingTitle_;
    bool isPlaying_ = false;
};

class PlaybackQueue final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY changed FINAL)
    Q_PROPERTY(bool hasPrevious READ hasPrevious NOTIFY changed FINAL)
    Q_PROPERTY(bool shuffleEnabled READ shuffleEnabled NOTIFY changed FINAL)
    Q_PROPERTY(int repeatMode READ repeatModeValue NOTIFY changed FINAL)
  public:
    enum class RepeatMode { off, all, one };
    explicit PlaybackQueue(QObject* parent = nullptr) : QObject(parent) {}

    void configure(AudioPlayer* player);
    AudioPlayer* player() const { return player_; }
    // The queue holds no tracks until the library is built.
    bool hasNext() const { return false; }
    bool hasPrevious() const { return false; }
    void skipToNext() {}
    void skipToPrevious() {}
    void handlePlaybackFinished() {}
    bool shuffleEnabled() const { return shuffle_; }
    void toggleShuffle();
    RepeatMode repeatMode() const { return repeat_; }
    int repeatModeValue() const { return int(repeat_); }
    void cycleRepeatMode();

  signals:
    void changed();

  private:
    QPointer<AudioPlayer> player_;
    bool shuffle_ = false;
    RepeatMode repeat_ = RepeatMode::off;
};

}  // namespace velkor::library

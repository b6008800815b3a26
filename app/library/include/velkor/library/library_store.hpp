#pragma once
// The music library, its player and its queue, as far as the shell uses
// them. The library itself is not built yet: the store stays empty, reads
// no file and never writes "library.json" (an empty store must not replace
// the user's library).

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <QString>
#include <QStringList>
#include <functional>

#include <optional>
#include <string>
#include <vector>

#include "velkor/library/track.hpp"

namespace velkor::library {

inline constexpr const char* kLibraryNotBuilt = "The music library is not built yet.";

class LibraryStore final : public QObject {
    Q_OBJECT
  public:
    explicit LibraryStore(QObject* parent = nullptr);

    const std::vector<Track>& tracks() const { return tracks_; }
    void load();
    void cleanupMissingFiles();
    QStringList collectAudioURLs() const;
    QFuture<std::vector<Track>> performImport(const QStringList& urls);
    // Kept in memory only while the library is not built.
    void addTrack(const Track& track);
    void organizeTrack(const Track& track);
    void organizeAllTracks();
    // Cancels the pending save and writes at once: nothing to write here.
    void writeToDiskNow();

    const std::optional<QString>& lastSaveError() const { return lastSaveError_; }
    void setLastSaveError(std::optional<QString> e);

  signals:
    void lastSaveErrorChanged();
    void tracksChanged();

  private:
    std::vector<Track> tracks_;
    std::optional<QString> lastSaveError_;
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

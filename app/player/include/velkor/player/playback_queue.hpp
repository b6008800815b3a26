#pragma once
// The library's listening queue: the tracks being played, the current one,
// shuffle with its play order and the repeat mode; it drives the one
// AudioPlayer, moves on when a song ends and skips songs whose file does not
// open. GUI thread only; nothing of it is stored.

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <optional>
#include <set>
#include <vector>

#include "velkor/library/track.hpp"

class QRandomGenerator;

namespace velkor::library {
class FileStore;
}  // namespace velkor::library

namespace velkor::player {

class AudioPlayer;

// Tracks as a list for views, keyed by track id.
class TrackListModel final : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, ArtistRole, AlbumRole, DurationRole };
    explicit TrackListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const std::vector<library::Track>& tracks() const { return tracks_; }
    // The same ids in the same order change only the rows that differ;
    // another list of ids replaces the rows.
    void setTracks(std::vector<library::Track> tracks);

  private:
    std::vector<library::Track> tracks_;
};

class PlaybackQueue : public QObject {
    Q_OBJECT
    Q_PROPERTY(QAbstractListModel* queue READ queueModel CONSTANT FINAL)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged FINAL)
    Q_PROPERTY(bool shuffleEnabled READ shuffleEnabled NOTIFY shuffleEnabledChanged FINAL)
    Q_PROPERTY(velkor::player::PlaybackQueue::RepeatMode repeatMode READ repeatMode NOTIFY
                   repeatModeChanged FINAL)
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY hasNextChanged FINAL)
    Q_PROPERTY(bool hasPrevious READ hasPrevious NOTIFY hasPreviousChanged FINAL)
    Q_PROPERTY(QUuid currentTrackID READ currentTrackID NOTIFY currentTrackChanged FINAL)
    Q_PROPERTY(QAbstractListModel* upNext READ upNextModel CONSTANT FINAL)

  public:
    enum class RepeatMode { off, all, one };
    Q_ENUM(RepeatMode)
    // Previous restarts the song when it has played longer than this.
    static constexpr double restartThreshold = 3.0;

    // The process's data folder and the system's secure random source.
    explicit PlaybackQueue(QObject* parent = nullptr);
    // Tests: their data folder and a seeded generator (not owned).
    PlaybackQueue(library::FileStore* files, QRandomGenerator* random, QObject* parent = nullptr);
    ~PlaybackQueue() override;

    // Keeps `player` and installs its end-of-playback handler.
    void configure(AudioPlayer* player);
    AudioPlayer* player() const { return player_; }

    const std::vector<library::Track>& queue() const { return queueModel_.tracks(); }
    QAbstractListModel* queueModel() { return &queueModel_; }
    int currentIndex() const { return currentIndex_; }
    bool shuffleEnabled() const { return shuffleEnabled_; }
    RepeatMode repeatMode() const { return repeatMode_; }
    const std::vector<int>& shuffleOrder() const { return shuffleOrder_; }
    const std::set<int>& failedIndices() const { return failedIndices_; }

    std::optional<library::Track> currentTrack() const;
    QUuid currentTrackID() const;
    bool hasNext() const;
    bool hasPrevious() const;
    std::vector<library::Track> upNext() const;
    QAbstractListModel* upNextModel() { return &upNextModel_; }

    void playAll(const std::vector<library::Track>& tracks, int startingAt);
    void shuffleAll(const std::vector<library::Track>& tracks);
    void playTrack(const library::Track& track, const std::vector<library::Track>& tracks);
    Q_INVOKABLE void skipToNext();
    Q_INVOKABLE void skipToPrevious();
    Q_INVOKABLE void toggleShuffle();
    Q_INVOKABLE void cycleRepeatMode();
    // The current file played to its end (through the player's handler).
    void handlePlaybackFinished();

  signals:
    void currentIndexChanged();
    void shuffleEnabledChanged();
    void repeatModeChanged();
    void hasNextChanged();
    void hasPreviousChanged();
    void currentTrackChanged();
    void upNextChanged();

  private:
    library::FileStore& files() const;
    void setQueue(const std::vector<library::Track>& tracks);
    void setCurrentIndex(int index);
    void setShuffleEnabled(bool on);
    void regenerateShuffleOrder();
    std::vector<int> shuffled(std::vector<int> indices);
    std::optional<int> resolveNextIndex();
    std::optional<int> resolvePreviousIndex() const;
    std::optional<size_t> shufflePosition() const;
    void loadAndPlay(const library::Track& track);
    // Publishes the derived values that changed since the last call.
    void publish();

    library::FileStore* files_ = nullptr;
    QRandomGenerator* random_ = nullptr;
    QPointer<AudioPlayer> player_;
    TrackListModel queueModel_;
    TrackListModel upNextModel_;
    int currentIndex_ = -1;
    bool shuffleEnabled_ = false;
    RepeatMode repeatMode_ = RepeatMode::off;
    std::vector<int> shuffleOrder_;
    std::set<int> failedIndices_;
    // What was last published of the derived values.
    bool hasNext_ = false;
    bool hasPrevious_ = false;
    QUuid currentTrackID_;
};

}  // namespace velkor::player

/*
 * Decides which track plays next, in list order or in a shuffled order of indices, and hands its
 * file to the player. The starting calls fill the queue, choose the current index, settle the
 * shuffle order, publish and then load. Skips and the player's end notice resolve a neighbouring
 * index and take the same path. Loading may itself move the index on, past files that fail to
 * open. The index refers to both the queue and the shuffle order, so these have to change
 * together, before publish() compares the derived values and emits their signals.
 */
#include "velkor/player/playback_queue.hpp"

#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <numeric>

#include "velkor/player/audio_player.hpp"
#include "velkor/library/file_store.hpp"

namespace velkor::player {

// ---- the track list ----

int TrackListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(tracks_.size());
}

QVariant TrackListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const library::Track& t = tracks_[size_t(index.row())];
    switch (role) {
        case IdRole:
            return t.id;
        case TitleRole:
            return QString::fromStdString(t.title);
        case ArtistRole:
            return QString::fromStdString(t.artist.value_or(""));
        case AlbumRole:
            return QString::fromStdString(t.album.value_or(""));
        case DurationRole:
            return t.duration;
        default:
            return {};
    }
}

QHash<int, QByteArray> TrackListModel::roleNames() const {
    return {{IdRole, "trackId"},
            {TitleRole, "title"},
            {ArtistRole, "artist"},
            {AlbumRole, "album"},
            {DurationRole, "duration"}};
}

void TrackListModel::setTracks(std::vector<library::Track> tracks) {
    // Lists of different lengths also compare unequal here, so the loop below can index both by
    // the same row.
    const bool sameIDs = std::equal(tracks.begin(), tracks.end(), tracks_.begin(), tracks_.end(),
                                    [](const library::Track& a, const library::Track& b) { return a.id == b.id; });
    if (!sameIDs) {
        // A reset makes views start over, so it is kept for a real change of ids; an edited title
        // alone goes through dataChanged below.
        beginResetModel();
        tracks_ = std::move(tracks);
        endResetModel();
        return;
    }
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (tracks_[i] == tracks[i]) continue;
        tracks_[i] = std::move(tracks[i]);
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

// ---- the queue ----

PlaybackQueue::PlaybackQueue(QObject* parent) : PlaybackQueue(nullptr, nullptr, parent) {}

PlaybackQueue::PlaybackQueue(library::FileStore* files, QRandomGenerator* random, QObject* parent)
    : QObject(parent),
      files_(files),
      random_(random ? random : QRandomGenerator::system()),
      queueModel_(this),
      upNextModel_(this) {}

PlaybackQueue::~PlaybackQueue() = default;

library::FileStore& PlaybackQueue::files() const {
    return files_ ? *files_ : library::FileStore::shared();
}

void PlaybackQueue::configure(AudioPlayer* player) {
    player_ = player;
    // Without a player the queue still keeps its lists and index, but nothing is loaded.
    if (!player) return;
    QPointer<PlaybackQueue> self(this);
    // The handler holds a guarded pointer, since the player may outlive the queue; it is tested
    // again when the posted call runs.
    player->onPlaybackFinished = [self] {
        // Posted once more, so the player's tick is over before the next song loads.
        if (!self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self) self->handlePlaybackFinished();
            },
            Qt::QueuedConnection);
    };
}

std::optional<library::Track> PlaybackQueue::currentTrack() const {
    const auto& q = queue();
    if (currentIndex_ < 0 || currentIndex_ >= int(q.size())) return std::nullopt;
    return q[size_t(currentIndex_)];
}

QUuid PlaybackQueue::currentTrackID() const {
    const auto& q = queue();
    if (currentIndex_ < 0 || currentIndex_ >= int(q.size())) return {};
    return q[size_t(currentIndex_)].id;
}

// Finds the current index's place in the play order, or nothing when the order does not contain
// it; the callers then report no neighbour.
std::optional<size_t> PlaybackQueue::shufflePosition() const {
    auto at = std::find(shuffleOrder_.begin(), shuffleOrder_.end(), currentIndex_);
    if (at == shuffleOrder_.end()) return std::nullopt;
    return size_t(at - shuffleOrder_.begin());
}

bool PlaybackQueue::hasNext() const {
    // With either repeat mode there is always something to go to, if only the same song, so a
    // queue that is not empty is enough.
    if (repeatMode_ != RepeatMode::off) return !queue().empty();
    if (shuffleEnabled_ && !shuffleOrder_.empty()) {
        const auto p = shufflePosition();
        return p && *p + 1 < shuffleOrder_.size();
    }
    return currentIndex_ + 1 < int(queue().size());
}

bool PlaybackQueue::hasPrevious() const {
    if (repeatMode_ != RepeatMode::off) return !queue().empty();
    if (shuffleEnabled_ && !shuffleOrder_.empty()) {
        const auto p = shufflePosition();
        return p && *p > 0;
    }
    return currentIndex_ > 0;
}

// Lists what follows in the present order without wrapping for repeat. In list order with four
// tracks and index 1 it gives tracks 2 and 3; with the play order 2, 0, 3, 1 and index 0 it gives
// tracks 3 and 1.
std::vector<library::Track> PlaybackQueue::upNext() const {
    const auto& q = queue();
    std::vector<library::Track> out;
    if (currentIndex_ < 0 || currentIndex_ >= int(q.size())) return out;
    if (shuffleEnabled_ && !shuffleOrder_.empty()) {
        const auto p = shufflePosition();
        if (!p) return out;
        for (size_t i = *p + 1; i < shuffleOrder_.size(); ++i)
            if (shuffleOrder_[i] >= 0 && shuffleOrder_[i] < int(q.size()))
                out.push_back(q[size_t(shuffleOrder_[i])]);
        return out;
    }
    out.assign(q.begin() + currentIndex_ + 1, q.end());
    return out;
}

// Call this once queue, index, order and mode agree, or listeners see a mixture. Each new value is
// stored before its signal, so a slot that leads back here does not announce it twice.
void PlaybackQueue::publish() {
    const bool next = hasNext();
    if (next != hasNext_) {
        hasNext_ = next;
        emit hasNextChanged();
    }
    const bool previous = hasPrevious();
    if (previous != hasPrevious_) {
        hasPrevious_ = previous;
        emit hasPreviousChanged();
    }
    const QUuid current = currentTrackID();
    if (current != currentTrackID_) {
        currentTrackID_ = current;
        emit currentTrackChanged();
    }
    std::vector<library::Track> up = upNext();
    // Whole tracks are compared, not just ids, so an edited title among the coming songs is
    // published as well.
    if (up != upNextModel_.tracks()) {
        upNextModel_.setTracks(std::move(up));
        emit upNextChanged();
    }
}

void PlaybackQueue::setQueue(const std::vector<library::Track>& tracks) {
    queueModel_.setTracks(tracks);
}

void PlaybackQueue::setCurrentIndex(int index) {
    if (currentIndex_ == index) return;
    currentIndex_ = index;
    emit currentIndexChanged();
}

void PlaybackQueue::setShuffleEnabled(bool on) {
    if (shuffleEnabled_ == on) return;
    shuffleEnabled_ = on;
    emit shuffleEnabledChanged();
}

std::vector<int> PlaybackQueue::shuffled(std::vector<int> indices) {
    // Fisher–Yates: every order equally likely.
    for (size_t i = indices.size(); i > 1; --i) {
        // The bound is exclusive, so j runs from 0 to i - 1 and an element may stay in place.
        // Three items have 3 x 2 = 6 equally likely courses, one for each order.
        const auto j = size_t(random_->bounded(quint32(i)));
        std::swap(indices[i - 1], indices[j]);
    }
    return indices;
}

// Puts the current track first and shuffles the others behind it, so they all still lie ahead.
// With four tracks and index 2, the order is 2 followed by 0, 1 and 3 in random order. The index
// must be set before this is called.
void PlaybackQueue::regenerateShuffleOrder() {
    const int n = int(queue().size());
    std::vector<int> rest;
    rest.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        if (i != currentIndex_) rest.push_back(i);
    rest = shuffled(std::move(rest));
    if (currentIndex_ >= 0 && currentIndex_ < n) rest.insert(rest.begin(), currentIndex_);
    shuffleOrder_ = std::move(rest);
}

// Not const, because passing the end of a shuffled cycle builds a new order. Repeat one is not
// looked at here: the callers replay the song themselves, and after a failed file the search still
// moves on.
std::optional<int> PlaybackQueue::resolveNextIndex() {
    if (shuffleEnabled_ && !shuffleOrder_.empty()) {
        const auto p = shufflePosition();
        if (!p) return std::nullopt;
        if (*p + 1 < shuffleOrder_.size()) return shuffleOrder_[*p + 1];
        if (repeatMode_ != RepeatMode::all) return std::nullopt;
        // A new cycle: the song just finished first, the one after it next.
        regenerateShuffleOrder();
        // If the order 2, 0, 1 ends on 1, the new one might be 1, 2, 0, and 2 plays next. A single
        // track has only itself to return.
        return shuffleOrder_.size() > 1 ? shuffleOrder_[1] : shuffleOrder_.front();
    }
    if (currentIndex_ + 1 < int(queue().size())) return currentIndex_ + 1;
    if (repeatMode_ == RepeatMode::all) return 0;
    return std::nullopt;
}

std::optional<int> PlaybackQueue::resolvePreviousIndex() const {
    if (shuffleEnabled_ && !shuffleOrder_.empty()) {
        const auto p = shufflePosition();
        if (!p) return std::nullopt;
        if (*p > 0) return shuffleOrder_[*p - 1];
        // Going back past the start wraps to the end of the same order; unlike going forward, it
        // does not reshuffle.
        if (repeatMode_ == RepeatMode::all) return shuffleOrder_.back();
        return std::nullopt;
    }
    if (currentIndex_ > 0) return currentIndex_ - 1;
    if (repeatMode_ == RepeatMode::all) return int(queue().size()) - 1;
    return std::nullopt;
}

// Expects the current index to be set already, since failures are recorded under that index.
void PlaybackQueue::loadAndPlay(const library::Track& first) {
    if (!player_) return;
    // A run of files that do not open is walked as a loop, not a recursion:
    // each failure moves on by the next-track rule until a file opens, the
    // next index already failed or there is none.
    library::Track track = first;
    for (;;) {
        const QString audio = files().audioDirectory();
        player_->load(
            QUrl::fromLocalFile(audio + "/" + QString::fromStdString(track.audioFileName)));
        if (!player_->loadFailed()) break;
        failedIndices_.insert(currentIndex_);
        // Every track has failed, so the walk ends here; with repeat all it could otherwise go
        // round without end.
        if (failedIndices_.size() >= queue().size()) {
            failedIndices_.clear();
            player_->stop();
            publish();
            return;
        }
        const auto next = resolveNextIndex();
        // With three tracks, repeat off and a start at index 1, failures of 1 and 2 leave no next
        // index, and playback stops without trying 0. With repeat all, 0 is tried too.
        if (!next || failedIndices_.contains(*next)) {
            failedIndices_.clear();
            player_->stop();
            publish();
            return;
        }
        // Views follow the index at each step, while the other derived values are published once
        // the walk is over.
        setCurrentIndex(*next);
        track = queue()[size_t(*next)];
    }
    // Failures count only within one walk, so a file that failed now is tried again next time.
    failedIndices_.clear();
    NowPlayingInfo info;
    info.title = QString::fromStdString(track.title);
    info.artist = QString::fromStdString(track.artist.value_or(""));
    info.album = QString::fromStdString(track.album.value_or(""));
    info.duration = track.duration;
    if (track.customArtworkFileName)
        info.artworkURL = QUrl::fromLocalFile(files().artworkDirectory() + "/" +
                                              QString::fromStdString(*track.customArtworkFileName));
    // This has to follow load(), whose stop() clears the metadata.
    player_->setNowPlaying(std::move(info));
    player_->play();
    publish();
}

void PlaybackQueue::playAll(const std::vector<library::Track>& tracks, int startingAt) {
    // An empty list leaves the present queue and song as they are.
    if (tracks.empty()) return;
    setQueue(tracks);
    // A negative start is taken as the first track.
    setCurrentIndex(std::clamp(startingAt, 0, int(tracks.size()) - 1));
    if (shuffleEnabled_) regenerateShuffleOrder();
    // Published before loading, so views already show the chosen song while its file opens;
    // loadAndPlay() publishes again with the outcome.
    publish();
    loadAndPlay(queue()[size_t(currentIndex_)]);
}

void PlaybackQueue::shuffleAll(const std::vector<library::Track>& tracks) {
    if (tracks.empty()) return;
    setShuffleEnabled(true);
    setQueue(tracks);
    std::vector<int> all(tracks.size());
    std::iota(all.begin(), all.end(), 0);
    // The whole list is shuffled, so the first song is random too; regenerateShuffleOrder() would
    // keep the current index in front.
    shuffleOrder_ = shuffled(std::move(all));
    setCurrentIndex(shuffleOrder_.front());
    publish();
    loadAndPlay(queue()[size_t(currentIndex_)]);
}

void PlaybackQueue::playTrack(const library::Track& track, const std::vector<library::Track>& tracks) {
    setQueue(tracks);
    // Matched by id, so a copy whose other fields differ is still found; the first match counts.
    const auto at = std::find_if(tracks.begin(), tracks.end(),
                                 [&](const library::Track& t) { return t.id == track.id; });
    setCurrentIndex(at == tracks.end() ? 0 : int(at - tracks.begin()));
    if (shuffleEnabled_) regenerateShuffleOrder();
    publish();
    loadAndPlay(track);
}

void PlaybackQueue::skipToNext() {
    if (queue().empty()) return;
    // Skipping under repeat one loads the same song again from its start.
    if (repeatMode_ == RepeatMode::one) {
        if (auto t = currentTrack()) loadAndPlay(*t);
        return;
    }
    const auto next = resolveNextIndex();
    if (!next) {
        // At the end of the order the player is emptied, but the index stays on the last song.
        if (player_) player_->stop();
        publish();
        return;
    }
    setCurrentIndex(*next);
    publish();
    loadAndPlay(queue()[size_t(*next)]);
}

void PlaybackQueue::skipToPrevious() {
    if (queue().empty() || !player_) return;
    const auto previous = resolvePreviousIndex();
    // At 4.2 seconds the song restarts; at 1.0, or exactly 3.0, the previous one plays. Without a
    // previous song it restarts at any time, and a paused song starts playing.
    if (player_->currentTime() > restartThreshold || !previous) {
        player_->seek(0);
        if (!player_->isPlaying()) player_->play();
        return;
    }
    setCurrentIndex(*previous);
    publish();
    loadAndPlay(queue()[size_t(*previous)]);
}

void PlaybackQueue::toggleShuffle() {
    // The playing song is not interrupted. Switching on makes it the first of a new order;
    // switching off keeps its index, so playback goes on from its place in the list.
    setShuffleEnabled(!shuffleEnabled_);
    if (shuffleEnabled_)
        regenerateShuffleOrder();
    else
        shuffleOrder_.clear();
    publish();
}

void PlaybackQueue::cycleRepeatMode() {
    repeatMode_ = repeatMode_ == RepeatMode::off   ? RepeatMode::all
                  : repeatMode_ == RepeatMode::all ? RepeatMode::one
                                                   : RepeatMode::off;
    emit repeatModeChanged();
    // The mode alone can change the derived values: on the last track in list order, hasNext goes
    // from false to true as off becomes all.
    publish();
}

void PlaybackQueue::handlePlaybackFinished() {
    if (repeatMode_ == RepeatMode::one) {
        if (auto t = currentTrack()) loadAndPlay(*t);
        return;
    }
    const auto next = resolveNextIndex();
    // Unlike a skip, a natural end with nothing to follow does not stop the player, so the last
    // song stays loaded and skipToPrevious() can restart it.
    if (!next) return;
    setCurrentIndex(*next);
    publish();
    loadAndPlay(queue()[size_t(*next)]);
}

}  // namespace velkor::player

#include "velkor/library/library_store.hpp"

#include <QFileInfo>

#include "velkor/foundation/app_log.hpp"

namespace velkor::library {

LibraryStore::LibraryStore(QObject* parent) : QObject(parent) {}

void LibraryStore::load() {
    foundation::AppLog::info(std::string("[LibraryStore] ") + kLibraryNotBuilt);
}

void LibraryStore::cleanupMissingFiles() {}

QStringList LibraryStore::collectAudioURLs() const {
    return {};
}

QFuture<std::vector<Track>> LibraryStore::performImport(const QStringList&) {
    return QtFuture::makeReadyFuture(std::vector<Track>{});
}

void LibraryStore::addTrack(const Track& track) {
    tracks_.insert(tracks_.begin(), track);
    emit tracksChanged();
}

void LibraryStore::organizeTrack(const Track&) {}

void LibraryStore::organizeAllTracks() {
    foundation::AppLog::info(std::string("[LibraryStore] ") + kLibraryNotBuilt +
                             " Nothing was organised.");
}

void LibraryStore::writeToDiskNow() {}

void LibraryStore::setLastSaveError(std::optional<QString> e) {
    if (e == lastSaveError_) return;
    lastSaveError_ = std::move(e);
    emit lastSaveErrorChanged();
}

void AudioPlayer::load(QString path, std::optional<QString> title) {
    currentURL_ = std::move(path);
    nowPlayingTitle_ = std::move(title);
    isPlaying_ = false;
    emit stateChanged();
}

void AudioPlayer::pause() {
    if (!isPlaying_) return;
    isPlaying_ = false;
    emit stateChanged();
}

void AudioPlayer::resume() {
    if (!currentURL_ || isPlaying_) return;
    isPlaying_ = true;
    emit stateChanged();
}

void AudioPlayer::stop() {
    currentURL_.reset();
    nowPlayingTitle_.reset();
    isPlaying_ = false;
    emit stateChanged();
}

void PlaybackQueue::configure(AudioPlayer* player) {
    player_ = player;
    if (!player) return;
    QPointer<PlaybackQueue> self = this;
    player->onPlaybackFinished = [self] {
        if (self) self->handlePlaybackFinished();
    };
}

void PlaybackQueue::toggleShuffle() {
    shuffle_ = !shuffle_;
    emit changed();
}

void PlaybackQueue::cycleRepeatMode() {
    repeat_ = repeat_ == RepeatMode::off   ? RepeatMode::all
              : repeat_ == RepeatMode::all ? RepeatMode::one
                                           : RepeatMode::off;
    emit changed();
}

}  // namespace velkor::library

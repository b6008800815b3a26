/*
 * Plays one audio file at a time through one output and reports playing state, position, duration
 * and metadata as change signals. Loading turns a URL into an open playback; playing, pausing and
 * seeking act on it and do nothing to the file when none is open. While playing, a repeating timer
 * posts ticks that copy the position out and notice the file's end. At that end the finish handler
 * takes over if one is set; otherwise the player stops itself.
 */
#include "velkor/player/audio_player.hpp"

#include <QFileInfo>
#include <QPointer>

#include "file_playback.hpp"
#include "velkor/foundation/audio_output.hpp"
#include "velkor/foundation/toast_manager.hpp"

namespace velkor::player {

AudioPlayer::AudioPlayer(QObject* parent)
    : AudioPlayer(foundation::make_device_audio_output(), nullptr, nullptr, parent) {}

AudioPlayer::AudioPlayer(std::unique_ptr<foundation::AudioOutput> output,
                         foundation::Scheduler* scheduler, foundation::ToastManager* toasts,
                         QObject* parent)
    : QObject(parent), output_(std::move(output)), scheduler_(scheduler), toasts_(toasts) {}

AudioPlayer::~AudioPlayer() {
    // The open playback refers to the output and stops it as it is destroyed, so it goes here,
    // while the output surely still exists.
    stopTimer();
    playback_.reset();
}

foundation::Scheduler& AudioPlayer::scheduler() const {
    return scheduler_ ? *scheduler_ : foundation::app_scheduler();
}

foundation::ToastManager& AudioPlayer::toasts() const {
    return toasts_ ? *toasts_ : foundation::ToastManager::shared();
}

void AudioPlayer::setPlaying(bool playing) {
    if (isPlaying_ == playing) return;
    isPlaying_ = playing;
    emit isPlayingChanged();
}

void AudioPlayer::setCurrentTime(double seconds) {
    if (currentTime_ == seconds) return;
    currentTime_ = seconds;
    emit currentTimeChanged();
}

void AudioPlayer::setCurrentURL(std::optional<QUrl> url) {
    if (currentURL_ == url) return;
    currentURL_ = std::move(url);
    emit currentURLChanged();
}

void AudioPlayer::durationFrom(double before) {
    if (duration() != before) emit durationChanged();
}

void AudioPlayer::setNowPlaying(std::optional<NowPlayingInfo> info) {
    if (nowPlaying_ == info) return;
    const double before = duration();
    nowPlaying_ = std::move(info);
    emit nowPlayingChanged();
    durationFrom(before);
}

void AudioPlayer::setVolume(double volume) {
    // Passed on before the equality check, so the open file gets the value even when the stored
    // one does not change.
    if (playback_) playback_->setVolume(static_cast<float>(volume));
    if (volume_ == volume) return;
    volume_ = volume;
    emit volumeChanged();
}

double AudioPlayer::duration() const {
    // The open file's own length wins over the metadata's, so new metadata changes the duration
    // only while no file is open.
    if (playback_) return playback_->duration();
    if (nowPlaying_) return nowPlaying_->duration;
    return 0;
}

void AudioPlayer::load(const QUrl& url) {
    // The old playback must be gone before the next one opens: its destructor stops the output
    // that the new file is about to connect to. After a failed load the player is therefore empty,
    // not back on the old song.
    stop();
    loadFailed_ = false;
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    std::expected<std::unique_ptr<FilePlayback>, std::string> opened =
        std::unexpected(std::string("not a file"));
    if (!path.isEmpty()) opened = FilePlayback::open(path.toStdString(), *output_);
    if (!opened) {
        loadFailed_ = true;
        toasts().show("Could not play: " + url.fileName(), foundation::ToastStyle::Error,
                      failureToastSeconds);
        return;
    }
    const double before = duration();
    playback_ = std::move(*opened);
    playback_->setVolume(static_cast<float>(volume_));
    setCurrentURL(url);
    setCurrentTime(0);
    durationFrom(before);
}

void AudioPlayer::play() {
    if (!playback_) return;
    playback_->play();
    setPlaying(true);
    startTimer();
}

void AudioPlayer::pause() {
    // The platform player, the flag and the timer in one step: a tick
    // already posted then finds isPlaying false and takes no end.
    if (playback_) playback_->pause();
    setPlaying(false);
    stopTimer();
}

void AudioPlayer::togglePlayPause() {
    if (isPlaying_)
        pause();
    else
        play();
}

void AudioPlayer::stop() {
    // Taken before anything is cleared, because duration() reads both the playback and the
    // metadata; the change is then announced once, at the end.
    const double before = duration();
    playback_.reset();
    setPlaying(false);
    setCurrentTime(0);
    if (nowPlaying_) {
        nowPlaying_.reset();
        emit nowPlayingChanged();
    }
    setCurrentURL(std::nullopt);
    stopTimer();
    durationFrom(before);
}

void AudioPlayer::seek(double time) {
    if (!playback_) return;
    playback_->seek(time);
    // Read back instead of storing the request, since the playback clamps it: 500 in a song of 180
    // seconds shows 180.
    setCurrentTime(playback_->position());
}

void AudioPlayer::startTimer() {
    stopTimer();
    armTimer();
}

void AudioPlayer::armTimer() {
    QPointer<AudioPlayer> self(this);
    timer_ = scheduler().after(progressInterval, [self] {
        if (!self) return;
        // This timer has fired, so its handle is dropped before the next one is armed; stopTimer()
        // then cancels only a pending timer.
        self->timer_.reset();
        self->armTimer();
        // The tick's work runs as a task of its own on the GUI thread.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self) self->tick();
            },
            Qt::QueuedConnection);
    });
}

void AudioPlayer::stopTimer() {
    if (!timer_) return;
    scheduler().cancel(*timer_);
    timer_.reset();
}

void AudioPlayer::tick() {
    if (!playback_) return;
    // Taken before the end check, so the final position is published too.
    setCurrentTime(playback_->position());
    if (playback_->playing()) return;
    if (!isPlaying_) return;
    // The file reached its natural end.
    if (onPlaybackFinished) {
        // Flag and timer are settled before the handler runs, so a later tick cannot report the
        // same end twice. The file stays loaded and can still be sought.
        setPlaying(false);
        stopTimer();
        onPlaybackFinished();
    } else {
        stop();
    }
}

}  // namespace velkor::player

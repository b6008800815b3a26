#pragma once
// The one player of single audio files in the process: load, play, pause,
// seek and stop on the GUI thread, publishing whether it plays, the file,
// the position (ten times a second while playing), what is playing and the
// volume. Files are read ahead on a thread of their own and played through
// an output seam: the sound card, or a silent output that renders only
// when pulled (tests).

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include "velkor/foundation/scheduler.hpp"

namespace velkor::foundation {
class AudioOutput;
class ToastManager;
}  // namespace velkor::foundation

namespace velkor::player {

class FilePlayback;

// What is loaded, as whoever loaded it describes it.
class NowPlayingInfo {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title FINAL)
    Q_PROPERTY(QString artist MEMBER artist FINAL)
    Q_PROPERTY(QString album MEMBER album FINAL)
    Q_PROPERTY(double duration MEMBER duration FINAL)
    Q_PROPERTY(QUrl artworkURL READ artworkURLValue FINAL)
  public:
    QString title;
    QString artist;       // empty when the track has none
    QString album;        // empty when the track has none
    double duration = 0;  // the track's stored duration, not measured from the file
    std::optional<QUrl> artworkURL;
    QUrl artworkURLValue() const { return artworkURL.value_or(QUrl()); }
    bool operator==(const NowPlayingInfo&) const = default;
};

class AudioPlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged FINAL)
    // Empty when nothing is loaded.
    Q_PROPERTY(QUrl currentURL READ currentURLValue NOTIFY currentURLChanged FINAL)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged FINAL)
    Q_PROPERTY(bool hasNowPlaying READ hasNowPlaying NOTIFY nowPlayingChanged FINAL)
    Q_PROPERTY(velkor::player::NowPlayingInfo nowPlaying READ nowPlayingValue NOTIFY
                   nowPlayingChanged FINAL)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged FINAL)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged FINAL)

  public:
    static constexpr double progressInterval = 0.1;
    static constexpr double failureToastSeconds = 3;
    static constexpr double initialVolume = 0.7;

    // The sound card, the process's scheduler and toasts.
    explicit AudioPlayer(QObject* parent = nullptr);
    // `scheduler` and `toasts` null: the process's, looked up at each use.
    explicit AudioPlayer(std::unique_ptr<foundation::AudioOutput> output,
                         foundation::Scheduler* scheduler = nullptr,
                         foundation::ToastManager* toasts = nullptr, QObject* parent = nullptr);
    ~AudioPlayer() override;

    bool isPlaying() const { return isPlaying_; }
    const std::optional<QUrl>& currentURL() const { return currentURL_; }
    QUrl currentURLValue() const { return currentURL_.value_or(QUrl()); }
    double currentTime() const { return currentTime_; }
    const std::optional<NowPlayingInfo>& nowPlaying() const { return nowPlaying_; }
    bool hasNowPlaying() const { return nowPlaying_.has_value(); }
    NowPlayingInfo nowPlayingValue() const { return nowPlaying_.value_or(NowPlayingInfo{}); }
    void setNowPlaying(std::optional<NowPlayingInfo> info);
    double volume() const { return volume_; }
    void setVolume(double volume);
    // The loaded file's length (also 0), else nowPlaying's, else 0.
    double duration() const;
    // The last load(url) could not open its file.
    bool loadFailed() const { return loadFailed_; }
    // The progress timer runs (only while playing).
    bool timerRunning() const { return timer_.has_value(); }
    foundation::AudioOutput& output() { return *output_; }

    // Stops what plays and opens the file, ready at 0 but not started; a
    // file that does not open leaves nothing loaded, sets loadFailed and
    // shows "Could not play: <file name>".
    void load(const QUrl& url);
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void stop();
    // Clamped into the file; published at once; playing or paused stays.
    Q_INVOKABLE void seek(double time);

    // Called when a file plays to its natural end (the queue's handler).
    std::function<void()> onPlaybackFinished;

  signals:
    void isPlayingChanged();
    void currentURLChanged();
    void currentTimeChanged();
    void nowPlayingChanged();
    void volumeChanged();
    void durationChanged();

  private:
    foundation::Scheduler& scheduler() const;
    foundation::ToastManager& toasts() const;
    void startTimer();
    void armTimer();
    void stopTimer();
    void tick();
    void setPlaying(bool playing);
    void setCurrentTime(double seconds);
    void setCurrentURL(std::optional<QUrl> url);
    // Emits durationChanged when the duration moved since `before`.
    void durationFrom(double before);

    std::unique_ptr<foundation::AudioOutput> output_;
    foundation::Scheduler* scheduler_ = nullptr;
    foundation::ToastManager* toasts_ = nullptr;
    std::unique_ptr<FilePlayback> playback_;
    bool isPlaying_ = false;
    std::optional<QUrl> currentURL_;
    double currentTime_ = 0;
    std::optional<NowPlayingInfo> nowPlaying_;
    double volume_ = initialVolume;
    bool loadFailed_ = false;
    std::optional<foundation::TimerId> timer_;
};

}  // namespace velkor::player

#pragma once
// The live player of one stem session: its stems streamed from their files
// through one mix graph, sample-aligned, into the application's audio output,
// with per-stem gain, pan, mute and solo and a master gain changed through
// 20 ms ramps; the transport and the level meters. GUI thread only: the
// output pulls the mix on its own thread, each stem decodes on its own.

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/media/audio.hpp"
#include "velkor/stem_sessions/stem_mix_graph.hpp"
#include "velkor/stem_sessions/store/stem_session_models.hpp"

namespace velkor::foundation {
class AudioOutput;
class ToastManager;
}  // namespace velkor::foundation

namespace velkor::stem_sessions::store {
class StemFileInput;
}  // namespace velkor::stem_sessions::store

namespace velkor::stem_sessions::engine {

class StemEngineFeed;

struct StemEngineError {
    // `fileFailed`: the file writer's own text, passed on unchanged.
    enum class Kind {
        engineStartFailed,
        renderFailed,
        noStemsLoaded,
        bounceInProgress,
        fileFailed
    };
    Kind kind = Kind::engineStartFailed;
    std::string detail;
    // "Audio engine failed to start: …", "Bounce render failed: …",
    // "No stems are loaded.", "A bounce is already in progress."
    std::string description() const;
};

// How a bounce is written, by the destination's extension (letter case aside).
struct StemBounceFileSettings {
    bool aac = false;  // MPEG-4 AAC for "m4a"; else 32-bit float PCM
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 2;
    std::int64_t bitRate = 0;  // AAC only
    bool operator==(const StemBounceFileSettings&) const = default;
};

// Writes a bounce's stereo frames to `path` as `settings` say, replacing the
// path only when complete; the writer's own text on failure.
using StemBounceWriter = std::function<std::expected<void, std::string>(
    const std::filesystem::path& path, std::span<const media::StereoFrame> frames,
    const StemBounceFileSettings& settings)>;

class StemEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged FINAL)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged FINAL)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged FINAL)
    Q_PROPERTY(bool isBouncing READ isBouncing NOTIFY isBouncingChanged FINAL)
    Q_PROPERTY(double bounceProgress READ bounceProgress NOTIFY bounceProgressChanged FINAL)
    // Upper-case id texts.
    Q_PROPERTY(
        QStringList missingStemIDs READ missingStemIDTexts NOTIFY missingStemIDsChanged FINAL)
    // Id text → {"peak", "rms"}, linear amplitudes.
    Q_PROPERTY(QVariantMap stemLevels READ stemLevelsMap NOTIFY stemLevelsChanged FINAL)
    // {"peak", "rms"}.
    Q_PROPERTY(QVariantMap masterLevels READ masterLevelsMap NOTIFY masterLevelsChanged FINAL)

  public:
    using Print = std::function<void(const std::string&)>;

    static constexpr double startLeadTime = 0.12;
    static constexpr double transportInterval = 0.05;
    static constexpr double toastSeconds = 3;
    static constexpr std::uint32_t defaultSessionRate = 44100;
    // The longest stem it plays, in frames of its file.
    static constexpr std::uint64_t maxStemFrames = 4294967295ull;

    static constexpr std::int64_t bounceBlockFrames = 4096;
    static constexpr std::int64_t bounceRampBlockFrames = 128;
    static constexpr int bounceSettleBlocks = 4;
    static constexpr int bounceCallsPerYield = 16;
    static constexpr std::int64_t bounceAacBitRate = 256000;

    struct StemFile {
        QUuid stemID;
        QUrl url;
    };
    using BounceResult = std::expected<void, StemEngineError>;

    // The application's output (the sound card, silent in the tests'
    // processes), the process's scheduler and toasts.
    explicit StemEngine(QObject* parent = nullptr);
    // `scheduler` and `toasts` null: the process's, looked up at each use;
    // `print` replaces the standard output.
    StemEngine(std::unique_ptr<foundation::AudioOutput> output, foundation::Scheduler* scheduler,
               foundation::ToastManager* toasts, Print print = {}, QObject* parent = nullptr);
    ~StemEngine() override;

    bool isPlaying() const { return isPlaying_; }
    double currentTime() const { return currentTime_; }
    double duration() const { return duration_; }
    bool isBouncing() const { return isBouncing_; }
    double bounceProgress() const { return bounceProgress_; }
    const QSet<QUuid>& missingStemIDs() const { return missingStemIDs_; }
    QStringList missingStemIDTexts() const;
    const std::map<QUuid, StemLevels>& stemLevels() const { return stemLevels_; }
    StemLevels masterLevels() const { return masterLevels_; }
    QVariantMap stemLevelsMap() const;
    QVariantMap masterLevelsMap() const;

    // Replaces what was loaded (stopping and rewinding first): each file
    // opened in order, an unreadable one named in missingStemIDs; the
    // session rate is the highest of theirs. The owner applies the mix next.
    void loadStems(const std::vector<StemFile>& stems);
    // Every loaded stem's gain, mute and pan and the master gain from the
    // document, by the mix rule; ramped unless `immediate` or stopped. One
    // asked during a bounce is applied once the bounce has ended (the last one).
    void applyMix(const store::StemSessionDocument& document, bool immediate);
    // While a control is dragged: one stage, ramped while audio runs. An id
    // not loaded does nothing. During a bounce the render takes it as a ramp.
    void previewStemGain(const QUuid& stemID, double gainDB, bool effectivelyMuted);
    void previewStemPan(const QUuid& stemID, double pan);
    void previewMasterGain(double gainDB);
    // Seconds of the loaded stem; none when it is not loaded.
    std::optional<double> stemDuration(const QUuid& stemID) const;

    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void seek(double seconds);
    // With true, the editor's stop (rewinds to 0).
    Q_INVOKABLE void stopTransport(bool resetPosition);
    Q_INVOKABLE void unload();

    Q_INVOKABLE static QString formatTimecode(double seconds);

    // Renders the loaded stems with `mix` into `destination` faster than real
    // time on the GUI thread, yielding to the event loop every 16 render
    // calls; afterwards stopped where it was. Refused with nothing loaded or
    // while a bounce runs. A load or unload asked meanwhile is carried out
    // once the bounce has ended (the last one asked).
    QFuture<BounceResult> bounce(const QUrl& destination, const store::StemSessionDocument& mix);
    static StemBounceFileSettings fileSettings(const QUrl& destination, std::uint32_t sampleRate);
    // Where bounces are written: the render side's file writers
    // (`render_bounce_writer()`) unless replaced; without one a bounce fails.
    void setBounceWriter(StemBounceWriter writer) { bounceWriter_ = std::move(writer); }
    // The longest stem in session frames, rounded up; 0 with none.
    std::int64_t totalSessionFrames() const;

    // Called once when playback reaches the end.
    std::function<void()> onPlaybackFinished;

    // The rate the stems are mixed and played at.
    std::uint32_t sessionRate() const { return sessionRate_; }
    std::vector<QUuid> loadedStemIDs() const;
    // The mix of the loaded stems (none when nothing was loaded yet).
    const StemMixGraph* graph() const { return graph_.get(); }
    // Frames of the stems mixed since the current run started (past the
    // lead-in and any wait for a stem's first frames).
    std::int64_t renderedFrames() const;
    bool rampsPending() const { return !ramps_.empty(); }
    foundation::AudioOutput& output() { return *output_; }

  signals:
    void isPlayingChanged();
    void currentTimeChanged();
    void durationChanged();
    void isBouncingChanged();
    void bounceProgressChanged();
    void missingStemIDsChanged();
    void stemLevelsChanged();
    void masterLevelsChanged();

  private:
    struct LoadedStem {
        QUuid stemID;
        std::shared_ptr<store::StemFileInput> input;
        double fileSampleRate = 0;
        std::uint64_t lengthFrames = 0;
        QString path;
        double seconds() const {
            return fileSampleRate > 0 ? double(lengthFrames) / fileSampleRate : 0;
        }
    };

    foundation::Scheduler& scheduler() const;
    foundation::ToastManager& toasts() const;
    void print(const std::string& line) const;

    std::expected<void, StemEngineError> startPlayback(double seconds);
    // Stops the mix where it is (the output stays connected, suspended).
    void haltMix();
    double renderPosition() const;
    void tick();
    void armTransportTimer();
    void stopTransportTimer();
    bool ramped(bool immediate) const { return !immediate && (isPlaying_ || isBouncing_); }
    void startRampTicker();
    void rampStep();
    void stopRampTicker();
    void installLevels();
    void publishLevels();
    void removeLevels();
    // The graph (and its decoding threads) swapped out of the mix and gone.
    void dropGraph();
    void writeMix(const store::StemSessionDocument& document, bool immediate);
    foundation::MainTask runBounce(QPromise<BounceResult> promise, QUrl destination,
                                   store::StemSessionDocument mix);
    void finishBounce(double resumePosition);
    void setBounceProgress(double progress);

    void setPlaying(bool playing);
    void setCurrentTime(double seconds);
    void setDuration(double seconds);
    void setMissing(QSet<QUuid> ids);

    std::unique_ptr<foundation::AudioOutput> output_;
    foundation::Scheduler* scheduler_ = nullptr;
    foundation::ToastManager* toasts_ = nullptr;
    Print print_;
    std::shared_ptr<StemEngineFeed> feed_;
    std::unique_ptr<StemMixGraph> graph_;
    std::vector<LoadedStem> loadedStems_;
    std::uint32_t sessionRate_ = defaultSessionRate;
    // The feed is the output's since that connection.
    std::optional<int> fedConnection_;

    bool isPlaying_ = false;
    double currentTime_ = 0;
    double duration_ = 0;
    bool isBouncing_ = false;
    double bounceProgress_ = 0;
    QSet<QUuid> missingStemIDs_;
    std::map<QUuid, StemLevels> stemLevels_;
    StemLevels masterLevels_;
    bool levelsInstalled_ = false;
    double playheadBase_ = 0;

    StemParamRamps ramps_;
    std::optional<foundation::TimerId> rampTimer_;
    std::optional<foundation::TimerId> transportTimer_;

    struct Unload {};
    // The last load or unload asked during a bounce.
    std::optional<std::variant<std::vector<StemFile>, Unload>> deferred_;
    // The last mix asked during a bounce: the render reads the live graph's
    // parameters, which hold the bounced document's mix until it ends.
    std::optional<store::StemSessionDocument> deferredMix_;
    foundation::MainTask bounceTask_;
    StemBounceWriter bounceWriter_;
};

}  // namespace velkor::stem_sessions::engine

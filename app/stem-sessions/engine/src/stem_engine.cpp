/*
 * Plays and bounces a set of stems from the GUI thread. Loading opens the files, wraps them as
 * inputs and builds one graph, which the feed exposes to the output's thread through an atomic
 * pointer. A start halts the graph, seeks its inputs and runs it again; the position is then the
 * starting second plus the frames mixed since. Gain and pan changes go into the live graph's
 * parameters, at once or through ramps. A bounce is a coroutine that reads a second, offline
 * graph, copying those parameters before each block, and holds back loads, unloads and mixes until
 * it ends.
 */
#include "velkor/stem_sessions/engine/stem_engine.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <thread>
#include <utility>

#include "velkor/foundation/audio_output.hpp"
#include "velkor/foundation/id_text.hpp"
#include "velkor/foundation/print_line.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/media/reader.hpp"
#include "velkor/stem_sessions/engine/stem_bounce_files.hpp"
#include "velkor/stem_sessions/store/stem_file_input.hpp"
#include "velkor/stem_sessions/store/stem_mix_apply.hpp"

namespace velkor::stem_sessions::engine {

// What the output pulls: the lead-in's silence, then the graph's mix. A
// read mixes only when every stem can give all its frames (or has ended),
// so a stem whose ring is behind holds the whole mix rather than slipping
// off the others' frames; that wait is silence and not counted. The GUI
// thread changes the graph and the counters only while no read runs.
class StemEngineFeed final : public foundation::AudioFeed {
  public:
    // The most a read mixes at once; the output asks again for the rest.
    static constexpr std::int64_t maxReadFrames = 4096;

    int64_t read(float* out, int64_t frames) override {
        readers_.fetch_add(1);
        // A negative request becomes 0 frames; one of 10000 returns 4096.
        const int64_t n = std::clamp<int64_t>(frames, 0, maxReadFrames);
        // Silence is written first, so each path below that mixes nothing still hands back a
        // filled buffer.
        std::fill(out, out + n * 2, 0.0f);
        StemMixGraph* graph = graph_.load();
        if (graph && graph->running().load(std::memory_order_acquire)) {
            int64_t done = 0;
            const int64_t lead = leadIn_.load(std::memory_order_relaxed);
            if (lead > 0) {
                // With 5292 lead-in frames and reads of 4096, the first read is all silence and
                // leaves 1196; the second gives 1196 silent frames, then up to 2900 of the mix.
                done = std::min(lead, n);
                leadIn_.store(lead - done, std::memory_order_relaxed);
            }
            const int64_t rest = n - done;
            if (rest > 0 && graph->ready(rest)) {
                graph->read(out + done * 2, rest);
                mixed_.fetch_add(rest, std::memory_order_relaxed);
            }
        }
        readers_.fetch_sub(1);
        return n;
    }
    // The feed has no end of its own: while halted or without a graph it gives silence, and
    // StemEngine::tick decides when playback is over.
    bool finished() const override { return false; }
    uint16_t channels() const override { return 2; }

    // The GUI thread's.
    void setGraph(StemMixGraph* graph) {
        // The pointer is stored before the readers are counted, while a read counts itself in
        // before loading the pointer. So a read either sees the new graph or is waited for, and
        // the caller may destroy the old graph afterwards.
        graph_.store(graph);
        waitIdle();
    }
    void halt(StemMixGraph& graph) {
        graph.running().store(false, std::memory_order_release);
        waitIdle();
    }
    // From a halted graph: the lead-in, then the mix from its first frame.
    void start(StemMixGraph& graph, std::int64_t leadInFrames) {
        // Both counters are set before the release store on `running`, so a read that finds the
        // graph running also finds them fresh.
        leadIn_.store(leadInFrames, std::memory_order_relaxed);
        mixed_.store(0, std::memory_order_relaxed);
        graph.running().store(true, std::memory_order_release);
    }
    std::int64_t mixed() const { return mixed_.load(std::memory_order_relaxed); }

  private:
    // A read that began before a change ends in a moment: it never waits.
    void waitIdle() const {
        while (readers_.load() != 0)
            std::this_thread::yield();
    }

    std::atomic<StemMixGraph*> graph_{nullptr};
    std::atomic<int> readers_{0};
    std::atomic<std::int64_t> leadIn_{0};
    std::atomic<std::int64_t> mixed_{0};
};

namespace {

// Resumes the task on the event loop's next turn: a posted event, so the
// events already waiting (the views, other GUI work) run first.
struct NextTurn {
    // Never ready, so each await suspends and gives the event loop a turn, even when no event is
    // waiting.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const {
        auto state = foundation::detail::state_of(h);
        state->running = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [state] { state->resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

}  // namespace

std::string StemEngineError::description() const {
    switch (kind) {
        case Kind::engineStartFailed:
            return "Audio engine failed to start: " + detail;
        case Kind::renderFailed:
            return "Bounce render failed: " + detail;
        case Kind::noStemsLoaded:
            return "No stems are loaded.";
        case Kind::bounceInProgress:
            return "A bounce is already in progress.";
        case Kind::fileFailed:
            return detail;
    }
    return detail;
}

StemEngine::StemEngine(QObject* parent)
    : StemEngine(foundation::make_app_audio_output(), nullptr, nullptr, {}, parent) {}

StemEngine::StemEngine(std::unique_ptr<foundation::AudioOutput> output,
                       foundation::Scheduler* scheduler, foundation::ToastManager* toasts,
                       Print print, QObject* parent)
    : QObject(parent),
      output_(std::move(output)),
      scheduler_(scheduler),
      toasts_(toasts),
      print_(std::move(print)),
      feed_(std::make_shared<StemEngineFeed>()),
      bounceWriter_(render_bounce_writer()) {}

StemEngine::~StemEngine() {
    // The timers are cancelled and the output stopped before the graph they work on is destroyed.
    stopTransportTimer();
    stopRampTicker();
    output_->stop();
    dropGraph();
}

foundation::Scheduler& StemEngine::scheduler() const {
    return scheduler_ ? *scheduler_ : foundation::app_scheduler();
}

foundation::ToastManager& StemEngine::toasts() const {
    return toasts_ ? *toasts_ : foundation::ToastManager::shared();
}

void StemEngine::print(const std::string& line) const {
    foundation::print_line(print_, line);
}

QStringList StemEngine::missingStemIDTexts() const {
    QStringList texts;
    for (const QUuid& id : missingStemIDs_)
        texts.append(foundation::idText(id));
    // QSet has no fixed order; sorting makes the same ids give the same list.
    texts.sort();
    return texts;
}

namespace {
QVariantMap levels_map(StemLevels l) {
    return {{"peak", double(l.peak)}, {"rms", double(l.rms)}};
}
}  // namespace

QVariantMap StemEngine::stemLevelsMap() const {
    QVariantMap map;
    for (const auto& [id, l] : stemLevels_)
        map.insert(foundation::idText(id), levels_map(l));
    return map;
}

QVariantMap StemEngine::masterLevelsMap() const {
    return levels_map(masterLevels_);
}

std::vector<QUuid> StemEngine::loadedStemIDs() const {
    std::vector<QUuid> ids;
    ids.reserve(loadedStems_.size());
    for (const LoadedStem& s : loadedStems_)
        ids.push_back(s.stemID);
    return ids;
}

std::int64_t StemEngine::renderedFrames() const {
    return feed_->mixed();
}

void StemEngine::setPlaying(bool playing) {
    // An unchanged value emits nothing, here and in the three setters below. The value is stored
    // before the signal, so a slot reads the new one.
    if (isPlaying_ == playing) return;
    isPlaying_ = playing;
    emit isPlayingChanged();
}

void StemEngine::setCurrentTime(double seconds) {
    if (currentTime_ == seconds) return;
    currentTime_ = seconds;
    emit currentTimeChanged();
}

void StemEngine::setDuration(double seconds) {
    if (duration_ == seconds) return;
    duration_ = seconds;
    emit durationChanged();
}

void StemEngine::setMissing(QSet<QUuid> ids) {
    if (missingStemIDs_ == ids) return;
    missingStemIDs_ = std::move(ids);
    emit missingStemIDsChanged();
}

void StemEngine::dropGraph() {
    // The feed must let go first: setGraph returns once no read can still hold the old graph, and
    // only then may it be destroyed.
    feed_->setGraph(nullptr);
    graph_.reset();  // joins every stem's decoding thread
    loadedStems_.clear();
}

// Load

void StemEngine::loadStems(const std::vector<StemFile>& stems) {
    // The bounce renders the stems loaded now: replacing them waits for its end.
    if (isBouncing_) {
        deferred_ = stems;
        return;
    }
    stopTransport(true);
    stopRampTicker();
    // advance() is given nothing but a time, so pending ramps must hold on to the graph's
    // parameters themselves; they are emptied before that graph goes.
    ramps_.clear();
    dropGraph();
    setMissing({});

    struct Opened {
        QUuid stemID;
        std::unique_ptr<media::AudioFileReader> reader;
        QString path;
    };
    // Loading takes two passes because each input is built with the session rate, which is known
    // only after the last file has been opened.
    std::vector<Opened> opened;
    QSet<QUuid> missing;
    std::uint32_t rate = 0;
    for (const StemFile& s : stems) {
        const QString name = s.url.fileName();
        auto refuse = [&](const std::string& why) {
            missing.insert(s.stemID);
            print("[StemEngine] Could not open stem " + name.toStdString() + ": " + why);
        };
        if (!s.url.isLocalFile()) {
            refuse("not a local file");
            continue;
        }
        auto reader = media::AudioFileReader::open(s.url.toLocalFile().toStdString());
        if (!reader) {
            refuse(reader.error().message());
            continue;
        }
        if ((*reader)->length_frames() > maxStemFrames) {
            refuse("the stem is too long to play");
            continue;
        }
        // Only accepted files count: 44100 and 48000 Hz give a 48000 Hz session, and a refused
        // 96000 Hz file does not raise it.
        rate = std::max(rate, (*reader)->info().sample_rate);
        opened.push_back({s.stemID, std::move(*reader), s.url.toLocalFile()});
    }
    setMissing(std::move(missing));
    sessionRate_ = opened.empty() ? defaultSessionRate : rate;
    setCurrentTime(0);
    playheadBase_ = 0;
    // Reached when each file that opened reports a rate of 0. Nothing is loaded then: loadedStems_
    // stays empty and graph_ null, so play does nothing and a bounce is refused.
    if (sessionRate_ == 0) {
        print("[StemEngine] Could not create session format at 0 Hz");
        setDuration(0);
        return;
    }

    std::vector<std::shared_ptr<StemMixInput>> inputs;
    double longest = 0;
    for (Opened& o : opened) {
        LoadedStem stem;
        stem.stemID = o.stemID;
        stem.fileSampleRate = o.reader->info().sample_rate;
        stem.lengthFrames = o.reader->length_frames();
        stem.path = o.path;
        // The reader moves into the input here, so its rate and length have to be taken before
        // this line.
        stem.input = std::make_shared<store::StemFileInput>(std::move(o.reader), sessionRate_);
        longest = std::max(longest, stem.seconds());
        // The graph reads the input while loadedStems_ keeps it for seeking. Both lists are filled
        // in the same order, and the previews, the levels and the bounce rely on it: stem i of the
        // graph is loadedStems_[i].
        inputs.push_back(stem.input);
        loadedStems_.push_back(std::move(stem));
    }
    graph_ = std::make_unique<StemMixGraph>(std::move(inputs));
    feed_->setGraph(graph_.get());
    setDuration(longest);
}

void StemEngine::unload() {
    if (isBouncing_) {
        deferred_ = Unload{};
        return;
    }
    stopTransport(true);
    stopRampTicker();
    ramps_.clear();
    output_->stop();
    // Forgetting the connection makes the next start hand the feed to the output again instead of
    // only resuming it.
    fedConnection_.reset();
    dropGraph();
    setMissing({});
    setDuration(0);
}

std::optional<double> StemEngine::stemDuration(const QUuid& stemID) const {
    for (const LoadedStem& s : loadedStems_)
        if (s.stemID == stemID) return s.seconds();
    return std::nullopt;
}

// The mix

void StemEngine::applyMix(const store::StemSessionDocument& document, bool immediate) {
    // A bounce renders the mix it was given: a change to the document meanwhile
    // waits for its end. A control dragged meanwhile (the previews) still
    // reaches the render as a ramp, and its commit then changes nothing there.
    if (isBouncing_) {
        deferredMix_ = document;
        return;
    }
    writeMix(document, immediate);
}

void StemEngine::writeMix(const store::StemSessionDocument& document, bool immediate) {
    // Without a graph the mix is dropped, not kept for the next load.
    if (!graph_) return;
    store::apply_stem_mix(*graph_, loadedStemIDs(), document, ramps_, ramped(immediate));
    if (!ramps_.empty()) startRampTicker();
}

void StemEngine::previewStemGain(const QUuid& stemID, double gainDB, bool effectivelyMuted) {
    const auto ids = loadedStemIDs();
    // The position in the id list is also the stem's index in the graph; with a duplicate id the
    // first one is changed.
    const auto at = std::find(ids.begin(), ids.end(), stemID);
    if (!graph_ || at == ids.end()) return;
    StemMixGraph::Stem& stem = graph_->stem(size_t(at - ids.begin()));
    // ramped(false) is true while playing or bouncing. When stopped, nothing is heard, so the
    // stage needs no ramp.
    store::apply_gain_stage(stem.volume, stem.gainDB, gainDB, effectivelyMuted, ramps_,
                            ramped(false));
    if (!ramps_.empty()) startRampTicker();
}

void StemEngine::previewStemPan(const QUuid& stemID, double pan) {
    const auto ids = loadedStemIDs();
    const auto at = std::find(ids.begin(), ids.end(), stemID);
    if (!graph_ || at == ids.end()) return;
    store::apply_pan_stage(graph_->stem(size_t(at - ids.begin())).pan, pan, ramps_, ramped(false));
    if (!ramps_.empty()) startRampTicker();
}

void StemEngine::previewMasterGain(double gainDB) {
    if (!graph_) return;
    // The `false` is the mute argument: the master has no mute of its own.
    store::apply_gain_stage(graph_->masterVolume(), graph_->masterGainDB(), gainDB, false, ramps_,
                     ramped(false));
    if (!ramps_.empty()) startRampTicker();
}

// Ramps advance by the fixed step on each turn of the ticker, so one
// completes in four steps whatever the clock did meanwhile.
void StemEngine::startRampTicker() {
    // One timer at a time, so quick successive changes join the running ticker instead of speeding
    // it up. None starts during a bounce, where the render loop advances the ramps by the audio
    // rendered.
    if (rampTimer_ || isBouncing_) return;
    QPointer<StemEngine> self(this);
    rampTimer_ = scheduler().after(0, [self] {
        if (self) self->rampStep();
    });
}

void StemEngine::rampStep() {
    // This timer has fired; forgetting it lets a later change start the ticker again once the
    // ramps have run out.
    rampTimer_.reset();
    if (ramps_.empty() || isBouncing_) return;
    ramps_.advance(StemParamRamps::tickSeconds);
    if (ramps_.empty()) return;
    QPointer<StemEngine> self(this);
    rampTimer_ = scheduler().after(StemParamRamps::tickSeconds, [self] {
        if (self) self->rampStep();
    });
}

void StemEngine::stopRampTicker() {
    if (!rampTimer_) return;
    scheduler().cancel(*rampTimer_);
    rampTimer_.reset();
}

// Transport

std::expected<void, StemEngineError> StemEngine::startPlayback(double seconds) {
    // A failed connection returns before the playhead or the playing state has changed, so play
    // and seek each settle those themselves.
    if (auto why = output_->connect({sessionRate_, 2}))
        return std::unexpected(StemEngineError{StemEngineError::Kind::engineStartFailed, *why});
    // The inputs are moved and the feed's counters reset below, which must not happen under a
    // running read.
    feed_->halt(*graph_);
    installLevels();
    // Positions are in session frames, whatever the file's own rate: 1.5 s at 44100 Hz is frame
    // 66150.
    const auto frame = static_cast<std::int64_t>(std::llround(seconds * sessionRate_));
    for (LoadedStem& s : loadedStems_)
        s.input->seek(frame);
    // At 44100 Hz this is 5292 silent frames, time in which the stems can decode ahead.
    feed_->start(*graph_, std::llround(startLeadTime * sessionRate_));
    // A new connection dropped what the output pulled before.
    if (fedConnection_ != output_->connections()) {
        // The feed is handed over once per connection; remembering the connection count lets later
        // starts take the resume path.
        output_->play(feed_, {});
        fedConnection_ = output_->connections();
    } else {
        output_->resume();
    }
    // start() set the mixed count to 0, so the base has to be this run's first second for
    // renderPosition to add up.
    playheadBase_ = seconds;
    setPlaying(true);
    armTransportTimer();
    return {};
}

void StemEngine::haltMix() {
    if (!graph_) return;
    feed_->halt(*graph_);
    // Nothing to suspend unless the feed was handed over; after unload or during a bounce the
    // output is left alone.
    if (fedConnection_) output_->suspend();
}

void StemEngine::play() {
    if (isBouncing_ || loadedStems_.empty() || isPlaying_) return;
    // Pressing play at the end starts over from 0.
    if (playheadBase_ >= duration_) playheadBase_ = 0;
    auto started = startPlayback(playheadBase_);
    if (started) return;
    const std::string why = started.error().description();
    toasts().show("Could not start playback: " + QString::fromStdString(why),
                  foundation::ToastStyle::Error, toastSeconds);
    print("[StemEngine] Play failed: " + why);
    // The playhead keeps its second, so another play tries again from there.
    stopTransport(false);
}

double StemEngine::renderPosition() const {
    // When stopped, the feed still holds the last run's count, which must not be added to the base
    // a second time.
    if (!isPlaying_ || loadedStems_.empty() || sessionRate_ == 0) return playheadBase_;
    // A run from 10 s with 22050 frames mixed at 44100 Hz is at 10.5 s. The position stands still
    // through the lead-in.
    return playheadBase_ + double(feed_->mixed()) / sessionRate_;
}

void StemEngine::pause() {
    if (!isPlaying_) return;
    // Read while isPlaying_ is still true; afterwards renderPosition would give the second the run
    // began from.
    const double position = renderPosition();
    haltMix();
    removeLevels();
    // Between two ticks the mix can run past the last stem's end, hence the limit.
    playheadBase_ = std::min(duration_, position);
    setCurrentTime(playheadBase_);
    setPlaying(false);
    stopTransportTimer();
}

void StemEngine::stopTransport(bool resetPosition) {
    haltMix();
    removeLevels();
    if (resetPosition) {
        playheadBase_ = 0;
        setCurrentTime(0);
    }
    setPlaying(false);
    stopTransportTimer();
}

void StemEngine::seek(double seconds) {
    if (isBouncing_) return;
    // NaN is replaced first because std::clamp would let it through: each of its comparisons with
    // NaN is false.
    const double to = std::clamp(std::isnan(seconds) ? 0.0 : seconds, 0.0, duration_);
    if (!isPlaying_) {
        playheadBase_ = to;
        setCurrentTime(to);
        return;
    }
    haltMix();
    // Seeking while playing is a fresh run from the new second, with its own lead-in and a mixed
    // count from 0.
    auto started = startPlayback(to);
    if (started) {
        setCurrentTime(to);
        return;
    }
    // The mix is already halted, so a failed restart leaves the engine stopped at the requested
    // second. Unlike a failed play, it shows no toast.
    removeLevels();
    playheadBase_ = to;
    setCurrentTime(to);
    setPlaying(false);
    stopTransportTimer();
    print("[StemEngine] Seek restart failed: " + started.error().description());
}

void StemEngine::armTransportTimer() {
    stopTransportTimer();
    QPointer<StemEngine> self(this);
    transportTimer_ = scheduler().after(transportInterval, [self] {
        if (!self) return;
        self->transportTimer_.reset();
        // Re-arming comes before the tick so that a tick reaching the end can cancel the new
        // timer; the other way round, the timer would go on after playback had finished.
        self->armTransportTimer();
        self->tick();
    });
}

void StemEngine::stopTransportTimer() {
    if (!transportTimer_) return;
    scheduler().cancel(*transportTimer_);
    transportTimer_.reset();
}

void StemEngine::tick() {
    if (!isPlaying_) return;
    const double position = renderPosition();
    if (position < duration_) {
        setCurrentTime(position);
        publishLevels();
        return;
    }
    haltMix();
    removeLevels();
    // The playhead lands exactly on the duration, which is what makes the next play start from 0.
    playheadBase_ = duration_;
    setCurrentTime(duration_);
    setPlaying(false);
    stopTransportTimer();
    // Called last, with the engine already stopped, so the callback may start playback or load
    // other stems.
    if (onPlaybackFinished) onPlaybackFinished();
}

// Levels

void StemEngine::installLevels() {
    // A seek while playing keeps the levels installed, so its restart returns here and the meters
    // are not reset.
    if (levelsInstalled_ || !graph_) return;
    for (size_t i = 0; i < graph_->size(); ++i)
        graph_->stem(i).level.reset();
    graph_->masterLevel().reset();
    levelsInstalled_ = true;
}

void StemEngine::publishLevels() {
    if (!levelsInstalled_ || !graph_) return;
    std::map<QUuid, StemLevels> levels;
    // Keyed by id: if two loaded stems share one, the later stem's level is the one published.
    for (size_t i = 0; i < loadedStems_.size(); ++i)
        levels[loadedStems_[i].stemID] = graph_->stem(i).level.take();
    const StemLevels master = graph_->masterLevel().take();
    if (levels != stemLevels_) {
        stemLevels_ = std::move(levels);
        emit stemLevelsChanged();
    }
    if (master != masterLevels_) {
        masterLevels_ = master;
        emit masterLevelsChanged();
    }
}

void StemEngine::removeLevels() {
    // Returns at once when nothing is installed, so the stop paths can call it without checking.
    if (!levelsInstalled_) return;
    levelsInstalled_ = false;
    if (!stemLevels_.empty()) {
        stemLevels_.clear();
        emit stemLevelsChanged();
    }
    if (masterLevels_ != StemLevels{}) {
        masterLevels_ = {};
        emit masterLevelsChanged();
    }
}

// Bounce

StemBounceFileSettings StemEngine::fileSettings(const QUrl& destination, std::uint32_t sampleRate) {
    // Only the last suffix counts: "mix.M4A" gives AAC at 256000, while "mix.m4a.wav" or a name
    // without a suffix gives float WAV with bit rate 0.
    const bool aac =
        QFileInfo(destination.path()).suffix().compare("m4a", Qt::CaseInsensitive) == 0;
    return {aac, sampleRate, 2, aac ? bounceAacBitRate : 0};
}

std::int64_t StemEngine::totalSessionFrames() const {
    std::int64_t total = 0;
    for (const LoadedStem& s : loadedStems_) {
        if (s.fileSampleRate <= 0) continue;
        // Rounding up keeps a last partial frame: 44101 frames at 44100 Hz in a 48000 Hz session
        // come to 48001.09, so 48002.
        const double frames = std::ceil(double(s.lengthFrames) * sessionRate_ / s.fileSampleRate);
        total = std::max(total, static_cast<std::int64_t>(frames));
    }
    return total;
}

void StemEngine::setBounceProgress(double progress) {
    if (bounceProgress_ == progress) return;
    bounceProgress_ = progress;
    emit bounceProgressChanged();
}

QFuture<StemEngine::BounceResult> StemEngine::bounce(const QUrl& destination,
                                                     const store::StemSessionDocument& mix) {
    QPromise<BounceResult> promise;
    QFuture<BounceResult> future = promise.future();
    promise.start();
    auto refuse = [&](StemEngineError::Kind kind) {
        promise.addResult(std::unexpected(StemEngineError{kind, {}}));
        promise.finish();
        return future;
    };
    // Both refusals return a future that is already finished, and they come before bounceTask_ is
    // assigned, so a refused call leaves a running bounce untouched.
    if (loadedStems_.empty()) return refuse(StemEngineError::Kind::noStemsLoaded);
    if (isBouncing_) return refuse(StemEngineError::Kind::bounceInProgress);
    bounceTask_ = runBounce(std::move(promise), destination, mix);
    return future;
}

foundation::MainTask StemEngine::runBounce(QPromise<BounceResult> promise, QUrl destination,
                                           store::StemSessionDocument mix) {
    // Set before anything else, so a slot that loads, unloads or applies a mix from here on is
    // deferred. The coroutine's parameters are values because it outlives the call that started
    // it.
    isBouncing_ = true;
    emit isBouncingChanged();
    setBounceProgress(0);
    // Taken before stopTransport, which clears the playing state that renderPosition depends on.
    const double resume = isPlaying_ ? std::min(duration_, renderPosition()) : playheadBase_;
    stopTransport(false);
    // Offline: the output lets go of the mix until the next play.
    output_->stop();
    fedConnection_.reset();
    stopRampTicker();
    deferredMix_.reset();
    // The live graph is silent now and serves as the parameter store that the render loop copies
    // from.
    writeMix(mix, true);

    auto fail = [&](StemEngineError error) {
        // The engine leaves the bouncing state before the result is published, so whoever waits on
        // the future can start another bounce at once. Success keeps the same order.
        finishBounce(resume);
        promise.addResult(std::unexpected(std::move(error)));
        promise.finish();
    };
    auto renderFailed = [](std::string detail) {
        return StemEngineError{StemEngineError::Kind::renderFailed, std::move(detail)};
    };

    // Each stem read again from its start, so every render call gets its frames.
    std::vector<std::shared_ptr<StemMixInput>> inputs;
    for (const LoadedStem& s : loadedStems_) {
        auto reader = media::AudioFileReader::open(s.path.toStdString());
        if (!reader) {
            // One unreadable stem fails the whole bounce; it is not left out of the mix.
            fail(renderFailed("Could not read stem " + QFileInfo(s.path).fileName().toStdString() +
                              ": " + reader.error().message()));
            co_return;
        }
        inputs.push_back(
            std::make_shared<store::StemFileOfflineInput>(std::move(*reader), sessionRate_));
    }
    StemMixGraph offline(std::move(inputs));
    offline.running() = true;

    const std::int64_t total = totalSessionFrames();
    media::StereoFrames rendered;
    std::vector<float> block;
    try {
        // Reserving everything up front reports a lack of memory before any rendering and spares
        // regrowth in the loop. Five minutes at 48000 Hz are 14.4 million frames, about 115 MB.
        rendered.reserve(static_cast<size_t>(total));
        block.resize(static_cast<size_t>(bounceBlockFrames) * 2);
    } catch (const std::exception&) {  // out of memory, or more than a vector holds
        fail(renderFailed("Could not allocate render buffer"));
        co_return;
    }

    std::int64_t sampleTime = 0;
    int settle = 0;
    int calls = 0;
    while (sampleTime < total) {
        const bool ramping = !ramps_.empty();
        // Small blocks let a ramp move in fine steps: at 44100 Hz each 128 frames are 2.9 ms, so a
        // 20 ms ramp takes seven. Four more small blocks follow before the size returns to 4096.
        const std::int64_t size = ramping || settle > 0 ? bounceRampBlockFrames : bounceBlockFrames;
        const std::int64_t n = std::min(total - sampleTime, size);
        // The live graph's parameters, where the mix and its ramps are written.
        for (size_t i = 0; i < offline.size(); ++i) {
            // The indexes match because the offline inputs were made in loadedStems_ order.
            // Copying before each read lets a control dragged during a yield take effect from the
            // next block.
            const StemMixGraph::Stem& from = graph_->stem(i);
            StemMixGraph::Stem& to = offline.stem(i);
            to.volume.store(from.volume.load());
            to.gainDB.store(from.gainDB.load());
            to.pan.store(from.pan.load());
        }
        offline.masterGainDB().store(graph_->masterGainDB().load());
        offline.masterVolume().store(graph_->masterVolume().load());
        offline.read(block.data(), n);
        for (std::int64_t f = 0; f < n; ++f)
            rendered.push_back({block[size_t(2 * f)], block[size_t(2 * f + 1)]});
        sampleTime += n;
        if (ramping) {
            // Advanced by rendered time, not by the clock, so a ramp has the same length in the
            // file however fast the render runs.
            ramps_.advance(double(n) / sessionRate_);
            if (ramps_.empty()) settle = bounceSettleBlocks;
        } else if (settle > 0) {
            --settle;
        }
        if (++calls % bounceCallsPerYield == 0) {
            setBounceProgress(double(sampleTime) / double(total < 2 ? 1 : total));
            // Other GUI work runs here, after about 1.5 s of audio in full blocks at 44100 Hz.
            // graph_ and loadedStems_ survive it because loads and unloads are only noted while
            // bouncing, and play and seek return at once.
            co_await NextTurn{};
        }
    }

    const std::filesystem::path path = destination.toLocalFile().toStdString();
    if (!bounceWriter_) {
        fail(StemEngineError{StemEngineError::Kind::fileFailed, "no file writer for bounces"});
        co_return;
    }
    // Encoding and syncing the file take seconds for a long session: off the
    // GUI thread, the engine still bouncing meanwhile.
    const auto written =
        co_await QtConcurrent::run([writer = bounceWriter_, path, frames = std::move(rendered),
                                    settings = fileSettings(destination, sessionRate_)] {
            // The job owns its writer, path, frames and settings, so the worker thread touches
            // nothing of the engine; the frames are moved in, not copied.
            return writer(path, frames, settings);
        });
    if (!written) {
        fail(StemEngineError{StemEngineError::Kind::fileFailed, written.error()});
        co_return;
    }
    setBounceProgress(1);
    // Counted before finishBounce, which may carry out a deferred load or unload and change the
    // list.
    const size_t stems = loadedStems_.size();
    finishBounce(resume);
    print("[StemEngine] Bounced " + std::to_string(stems) + " stems to " +
          destination.fileName().toStdString());
    promise.addResult(BounceResult{});
    promise.finish();
}

void StemEngine::finishBounce(double resumePosition) {
    // No ticker runs during a bounce, so ramps the render left pending are ended here.
    ramps_.finish();
    haltMix();
    playheadBase_ = std::min(duration_, resumePosition);
    setCurrentTime(playheadBase_);
    setPlaying(false);
    // Cleared before the deferred requests below; loadStems, unload and applyMix would otherwise
    // just defer themselves again.
    isBouncing_ = false;
    emit isBouncingChanged();
    // What was asked while the stems were being rendered.
    if (auto asked = std::exchange(deferred_, std::nullopt)) {
        if (auto* stems = std::get_if<std::vector<StemFile>>(&*asked))
            loadStems(*stems);
        else
            unload();
    }
    // After the load, so the mix reaches the new graph; after an unload there is no graph and it
    // is dropped.
    if (auto mix = std::exchange(deferredMix_, std::nullopt)) applyMix(*mix, true);
}

QString StemEngine::formatTimecode(double seconds) {
    return QString::fromStdString(format_timecode(seconds));
}

}  // namespace velkor::stem_sessions::engine

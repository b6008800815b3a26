#pragma once
// The studio engine seam as the interface sees it: every requirement answers a
// QFuture, the work runs on one worker thread, one call at a time, in order.

#include <QFuture>
#include <QPromise>

#include <memory>
#include <type_traits>

#include "velkor/engine_client/studio_engine_core.hpp"
#include "velkor/engine_client_qt/engine_worker.hpp"
#include "velkor/engine_client_qt/studio_note_engine.hpp"

namespace velkor::engine_client {

class StudioEngineProtocol {
  public:
    virtual ~StudioEngineProtocol() = default;

    virtual QFuture<std::optional<StudioProjectSnapshot>> snapshot(
        std::optional<uint64_t> ifNewerThan) = 0;
    virtual QFuture<StudioCommandResult> send(StudioEngineCommand command) = 0;
    virtual QFuture<void> setMetronome(std::optional<bool> enabled, std::optional<double> levelDB,
                                       std::optional<int> countInBeats) = 0;
    virtual QFuture<StudioCommandResult> importAudio(std::string path, std::optional<Uuid> trackID,
                                                     int64_t startTicks) = 0;
    virtual QFuture<StudioSampleBindOutcome> bindSamples(StudioSampleBindRequest request) = 0;
    virtual QFuture<bool> undo() = 0;
    virtual QFuture<bool> redo() = 0;
    virtual QFuture<std::optional<StudioWaveformTile>> waveformTile(StudioTileKey key) = 0;
    virtual QFuture<StudioInstrumentTrackOutcome> addInstrumentTrack(std::string name,
                                                                     int64_t lengthTicks) = 0;
    virtual QFuture<StudioCommandResult> openInStudio(StudioLandingRequest request) = 0;
    virtual QFuture<StudioReviseOutcome> revise(StudioReviseRequest request) = 0;
    virtual QFuture<StudioCommandResult> commitRevise(std::vector<StudioPromotion> promotions,
                                                      std::string reason) = 0;
    virtual QFuture<StudioCommandResult> finalizeRevise(std::vector<std::string> draftTakeIDs) = 0;
    virtual QFuture<StudioCommandResult> discardRevise(std::vector<std::string> takeIDs) = 0;
    virtual QFuture<StudioGenOutcome> extendClip(Uuid clipID, double addedSeconds,
                                                 std::string instruction, int variants) = 0;
    virtual QFuture<StudioCommandResult> commitExtend(std::string takeID, Uuid clipID) = 0;
    virtual QFuture<StudioGenOutcome> addLayer(std::string instruction, int64_t regionStartTicks,
                                               int64_t regionEndTicks,
                                               std::optional<Uuid> contextClipID,
                                               StudioStemKind stem, int variants) = 0;
    virtual QFuture<StudioCommandResult> commitLayer(std::string takeID, std::string targetTrackID,
                                                     int64_t regionStartTicks) = 0;
    virtual QFuture<std::vector<StudioTakeBrowserItem>> takes(StudioTakesQuery query) = 0;
    virtual QFuture<StudioCommandResult> auditionMix(std::string takeID,
                                                     std::vector<std::string> stems) = 0;
    virtual QFuture<StudioPurgeResult> purgeTakes(StudioPurgeScope scope) = 0;
    virtual QFuture<StudioCommandResult> placeTake(std::string takeID, Uuid ontoClipID) = 0;
    virtual QFuture<StudioExportOutcome> exportAudio(StudioExportRequest request) = 0;
    virtual QFuture<StudioExportOutcome> writeManifest(std::string outputPath) = 0;
    virtual QFuture<StudioCommandResult> publishToVelkor(StudioPublishRequest request) = 0;
    virtual QFuture<std::optional<std::string>> routingTrackID(Uuid trackID) = 0;
    virtual QFuture<std::optional<StudioRoutingState>> routingState() = 0;
};

// A core that is also a note engine (the real adapter) answers the note seam
// on the same worker, so note and studio calls stay serial.
class AsyncStudioEngine final : public StudioEngineProtocol, public StudioNoteEngineProtocol {
  public:
    explicit AsyncStudioEngine(std::unique_ptr<StudioEngineCore> core);
    // Lets the running call end, cancels the queued ones, joins the worker.
    ~AsyncStudioEngine() override;
    // Lets the running call end, cancels the queued ones and every later one, joins the worker:
    // for an engine that outlives the application object (the process-wide one), whose worker
    // must not run into the statics destroyed after main returns.
    void shutdown() { worker_->stop(); }

    // Any other work on the core, queued behind the calls before it (the
    // real adapter's note preview, keep and discard go this way).
    template <class F>
    auto run(F f) -> QFuture<std::invoke_result_t<F&, StudioEngineCore&>> {
        using R = std::invoke_result_t<F&, StudioEngineCore&>;
        QPromise<R> promise;
        QFuture<R> future = promise.future();
        // Started here, so a caller that waits before the worker reaches the
        // call waits for its result instead of finding none.
        promise.start();
        worker_->push([this, p = std::move(promise), f = std::move(f)]() mutable {
            auto call = [&] { return f(*core_); };
            settle(p, call);
        });
        return future;
    }

    // Whether the core answers the note seam.
    bool hasNoteEngine() const { return noteCore_ != nullptr; }
    QFuture<std::optional<StudioNoteSessionSnapshot>> noteSession(
        Uuid clipID, std::optional<uint64_t> ifNewerThan) override;
    QFuture<StudioCommandResult> send(StudioNoteCommand command) override;

    // Immutable after start-up: read without queueing.
    std::optional<StudioProjectRecoveryFacts> openRecovery() const { return recovery_; }

    QFuture<std::optional<StudioProjectSnapshot>> snapshot(
        std::optional<uint64_t> ifNewerThan) override;
    QFuture<StudioCommandResult> send(StudioEngineCommand command) override;
    QFuture<void> setMetronome(std::optional<bool> enabled, std::optional<double> levelDB,
                               std::optional<int> countInBeats) override;
    QFuture<StudioCommandResult> importAudio(std::string path, std::optional<Uuid> trackID,
                                             int64_t startTicks) override;
    QFuture<StudioSampleBindOutcome> bindSamples(StudioSampleBindRequest request) override;
    QFuture<bool> undo() override;
    QFuture<bool> redo() override;
    QFuture<std::optional<StudioWaveformTile>> waveformTile(StudioTileKey key) override;
    QFuture<StudioInstrumentTrackOutcome> addInstrumentTrack(std::string name,
                                                             int64_t lengthTicks) override;
    QFuture<StudioCommandResult> openInStudio(StudioLandingRequest request) override;
    QFuture<StudioReviseOutcome> revise(StudioReviseRequest request) override;
    QFuture<StudioCommandResult> commitRevise(std::vector<StudioPromotion> promotions,
                                              std::string reason) override;
    QFuture<StudioCommandResult> finalizeRevise(std::vector<std::string> draftTakeIDs) override;
    QFuture<StudioCommandResult> discardRevise(std::vector<std::string> takeIDs) override;
    QFuture<StudioGenOutcome> extendClip(Uuid clipID, double addedSeconds, std::string instruction,
                                         int variants) override;
    QFuture<StudioCommandResult> commitExtend(std::string takeID, Uuid clipID) override;
    QFuture<StudioGenOutcome> addLayer(std::string instruction, int64_t regionStartTicks,
                                       int64_t regionEndTicks, std::optional<Uuid> contextClipID,
                                       StudioStemKind stem, int variants) override;
    QFuture<StudioCommandResult> commitLayer(std::string takeID, std::string targetTrackID,
                                             int64_t regionStartTicks) override;
    QFuture<std::vector<StudioTakeBrowserItem>> takes(StudioTakesQuery query) override;
    QFuture<StudioCommandResult> auditionMix(std::string takeID,
                                             std::vector<std::string> stems) override;
    QFuture<StudioPurgeResult> purgeTakes(StudioPurgeScope scope) override;
    QFuture<StudioCommandResult> placeTake(std::string takeID, Uuid ontoClipID) override;
    QFuture<StudioExportOutcome> exportAudio(StudioExportRequest request) override;
    QFuture<StudioExportOutcome> writeManifest(std::string outputPath) override;
    QFuture<StudioCommandResult> publishToVelkor(StudioPublishRequest request) override;
    QFuture<std::optional<std::string>> routingTrackID(Uuid trackID) override;
    QFuture<std::optional<StudioRoutingState>> routingState() override;

  private:
    std::unique_ptr<StudioEngineCore> core_;
    StudioNoteEngineCore* noteCore_ = nullptr;
    std::optional<StudioProjectRecoveryFacts> recovery_;
    std::unique_ptr<EngineWorker> worker_;
};

}  // namespace velkor::engine_client

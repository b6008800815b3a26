#pragma once
// The engine seam for tests and benchmarks. Over an inner engine every call is
// passed on unchanged; without one every call answers at once with an empty
// value. A test's own double derives from it and overrides only the members it
// watches or answers itself, calling the base for the rest.

#include <QFuture>
#include <QObject>

#include <map>
#include <memory>
#include <string>

#include "velkor/engine_client_qt/async_studio_engine.hpp"

namespace velkor::engine_client_testing {

using namespace velkor::engine_client;

class StudioEngineDouble : public StudioEngineProtocol {
  public:
    // How the answers of an inner engine come back.
    enum class Answers {
        // As the inner engine gives them.
        direct,
        // On this object's thread, after the events posted before they came; each one
        // counts as unanswered until then, so a test can wait for the engine.
        counted,
    };

    // Every call answers at once with an empty value.
    StudioEngineDouble();
    explicit StudioEngineDouble(std::shared_ptr<StudioEngineProtocol> inner,
                                Answers answers = Answers::direct);
    ~StudioEngineDouble() override;

    // Counted answers not yet back.
    int unanswered() const { return unanswered_; }
    // The calls of one member (by its name, "snapshot", "send", ...) so far.
    int calls(const std::string& member) const {
        auto it = calls_.find(member);
        return it == calls_.end() ? 0 : it->second;
    }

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
    QFuture<StudioGenOutcome> extendClip(Uuid clipID, double addedSeconds,
                                         std::string instruction, int variants) override;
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
    template <class R, class F>
    QFuture<R> pass(const char* member, F forward);

    std::shared_ptr<StudioEngineProtocol> inner_;
    Answers answers_ = Answers::direct;
    // Destroyed before the inner engine: an answer still on its way is then dropped.
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
    int unanswered_ = 0;
    std::map<std::string, int> calls_;
};

}  // namespace velkor::engine_client_testing

#pragma once
// An engine seam for the timeline's tests: every call answers at once with
// an empty value, except the waveform tiles, which wait for the test.

#include <QFuture>
#include <QPromise>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "velkor/engine_client_qt/async_studio_engine.hpp"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace velkor::studio::timeline_testing {

using namespace velkor::engine_client;

class TileEngine final : public StudioEngineProtocol {
  public:
    // Tiles asked for, in order; each answered by `answer` or at once when
    // `autoAnswer` gives one.
    std::vector<StudioTileKey> asked;
    std::function<std::optional<StudioWaveformTile>(const StudioTileKey&)> autoAnswer;
    std::vector<std::shared_ptr<QPromise<std::optional<StudioWaveformTile>>>> pending;
    std::optional<StudioProjectSnapshot> current;

    QFuture<std::optional<StudioWaveformTile>> waveformTile(StudioTileKey key) override {
        asked.push_back(key);
        if (autoAnswer) return QtFuture::makeReadyFuture(autoAnswer(key));
        auto p = std::make_shared<QPromise<std::optional<StudioWaveformTile>>>();
        p->start();
        pending.push_back(p);
        return p->future();
    }
    void answer(size_t i, std::optional<StudioWaveformTile> tile) {
        pending[i]->addResult(std::move(tile));
        pending[i]->finish();
    }
    QFuture<std::optional<StudioProjectSnapshot>> snapshot(std::optional<uint64_t>) override {
        return QtFuture::makeReadyFuture(current);
    }
    std::vector<StudioEngineCommand> sent;
    QFuture<StudioCommandResult> send(StudioEngineCommand command) override {
        sent.push_back(command);
        StudioCommandResult ok;
        ok.ok = true;
        return QtFuture::makeReadyFuture(ok);
    }
    QFuture<void> setMetronome(std::optional<bool> enabled, std::optional<double> levelDB,
                               std::optional<int> countInBeats) override {
        return QtFuture::makeReadyFuture();
    }
    QFuture<StudioCommandResult> importAudio(std::string path, std::optional<Uuid> trackID,
                                             int64_t startTicks) override {
        return QtFuture::makeReadyFuture(StudioCommandResult{});
    }
    QFuture<StudioSampleBindOutcome> bindSamples(StudioSampleBindRequest request) override {
        return QtFuture::makeReadyFuture(StudioSampleBindOutcome{});
    }
    QFuture<bool> undo() override { return QtFuture::makeReadyFuture(bool{}); }
    QFuture<bool> redo() override { return QtFuture::makeReadyFuture(bool{}); }
    QFuture<StudioInstrumentTrackOutcome> addInstrumentTrack(std::string name,
                                                             int64_t lengthTicks) override {
        return QtFuture::makeReadyFuture(StudioInstrumentTrackOutcome{});
    }
    QFuture<StudioCommandResult> openInStudio(StudioLandingRequest request) override {
        return QtFuture::makeReadyFuture(StudioCommandResult{});
    }
    QFuture<StudioReviseOutcome> revise(StudioReviseRequest request) override {
        return QtFuture::makeReadyFuture(StudioReviseOutcome{});
    }
    QFuture<StudioCommandResult> commitRevise(std::vector<StudioPromotion> promotions,
                                              std::string reason) override {
        return QtFuture::makeReadyFuture(StudioCommandResult{});
    }
    QFuture<StudioCommandResult> finalizeRevise(std::vector<std::string> draftTakeIDs) override {
        return QtFuture::makeReadyFuture(StudioCommandResult{});
    }
    QFuture<StudioCommandResult> discardRevise(std::vector<std::string> takeIDs) override {
        return QtFuture::makeReadyFuture(StudioCommandResult{});
    }
    QFuture<StudioGenOutcome> extendClip(Uuid clipID, double addedSeconds, std::string instruction,
                                         int variants) override {
        return QtFuture::makeReadyFuture(StudioGenOutcome{});
    }
    QFuture<StudioCommandResult> commitExtend(std::string takeID, Uuid clipID) override {
        return QtFuture::makeReadyFuture(StudioCommandResult{});
    }
    QFuture<StudioGenOutcome> addLayer(std::string instruction, int64_t regionStartTicks,
                                       int64_t regionEndTicks, std::optional<Uuid> contextClipID,
                                       StudioStemKind stem, int variants) override {
        return QtFuture::makeReadyFuture(StudioGenOutcome{});
    }
    QFuture<StudioCommandResult> commitLayer(std::string takeID, std::string targetTrackID,
                                             int64_t regionStartTicks) override {
        return QtFuture::makeReadyFuture(StudioCommandResult{});
    }
    QFuture<std::vector<StudioTakeBrowserItem>> takes(StudioTakesQuery query) override {
        return QtFuture::makeReadyFuture(std::vector<StudioTakeBrowserItem>{});
    }
    QFuture<StudioCommandResult> auditionMix(std::string takeID,
                                             std::vector<std::string> stems) override {
        return QtFuture::makeReadyFuture(StudioCommandResult{});
    }
    QFuture<StudioPurgeResult> purgeTakes(StudioPurgeScope scope) override {
        return QtFuture::makeReadyFuture(StudioPurgeResult{});
    }
    QFuture<StudioCommandResult> placeTake(std::string takeID, Uuid ontoClipID) override {
        return QtFuture::makeReadyFuture(StudioCommandResult{});
    }
    QFuture<StudioExportOutcome> exportAudio(StudioExportRequest request) override {
        return QtFuture::makeReadyFuture(StudioExportOutcome{});
    }
    QFuture<StudioExportOutcome> writeManifest(std::string outputPath) override {
        return QtFuture::makeReadyFuture(StudioExportOutcome{});
    }
    QFuture<StudioCommandResult> publishToVelkor(StudioPublishRequest request) override {
        return QtFuture::makeReadyFuture(StudioCommandResult{});
    }
    QFuture<std::optional<std::string>> routingTrackID(Uuid trackID) override {
        return QtFuture::makeReadyFuture(std::optional<std::string>{});
    }
    QFuture<std::optional<StudioRoutingState>> routingState() override {
        return QtFuture::makeReadyFuture(std::optional<StudioRoutingState>{});
    }
};

}  // namespace velkor::studio::timeline_testing

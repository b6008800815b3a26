#pragma once
// A studio view model on the real engine over a fresh package, its engine
// wrapped in a pass-through that counts the metronome calls it forwards.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velkor/engine_client_qt/studio_engine_factory.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/studio/project_saver.hpp"
#include "velkor/studio/studio_view_model.hpp"

namespace velkor::studio::transport_testing {

using namespace engine_client;

// One forwarded setMetronome call, as the view model made it.
struct MetronomeCall {
    std::optional<bool> enabled;
    std::optional<double> levelDB;
    std::optional<int> countInBeats;
    bool operator==(const MetronomeCall&) const = default;
};

// Forwards every requirement to the real adapter unchanged.
class PassThroughEngine final : public StudioEngineProtocol {
  public:
    explicit PassThroughEngine(std::shared_ptr<AsyncStudioEngine> inner)
        : inner_(std::move(inner)) {}
    AsyncStudioEngine& inner() { return *inner_; }
    std::vector<MetronomeCall> metronomeCalls;
    std::vector<std::string> sentCommands;

    QFuture<std::optional<StudioProjectSnapshot>> snapshot(std::optional<uint64_t> a) override {
        return inner_->snapshot(a);
    }
    QFuture<StudioCommandResult> send(StudioEngineCommand a) override {
        sentCommands.push_back(catalogName(a));
        return inner_->send(std::move(a));
    }
    QFuture<void> setMetronome(std::optional<bool> a, std::optional<double> b,
                               std::optional<int> c) override {
        metronomeCalls.push_back({a, b, c});
        return inner_->setMetronome(a, b, c);
    }
    QFuture<StudioCommandResult> importAudio(std::string a, std::optional<Uuid> b,
                                             int64_t c) override {
        return inner_->importAudio(std::move(a), b, c);
    }
    QFuture<StudioSampleBindOutcome> bindSamples(StudioSampleBindRequest a) override {
        return inner_->bindSamples(std::move(a));
    }
    QFuture<bool> undo() override { return inner_->undo(); }
    QFuture<bool> redo() override { return inner_->redo(); }
    QFuture<std::optional<StudioWaveformTile>> waveformTile(StudioTileKey a) override {
        return inner_->waveformTile(std::move(a));
    }
    QFuture<StudioInstrumentTrackOutcome> addInstrumentTrack(std::string a, int64_t b) override {
        return inner_->addInstrumentTrack(std::move(a), b);
    }
    QFuture<StudioCommandResult> openInStudio(StudioLandingRequest a) override {
        return inner_->openInStudio(std::move(a));
    }
    QFuture<StudioReviseOutcome> revise(StudioReviseRequest a) override {
        return inner_->revise(std::move(a));
    }
    QFuture<StudioCommandResult> commitRevise(std::vector<StudioPromotion> a,
                                              std::string b) override {
        return inner_->commitRevise(std::move(a), std::move(b));
    }
    QFuture<StudioCommandResult> finalizeRevise(std::vector<std::string> a) override {
        return inner_->finalizeRevise(std::move(a));
    }
    QFuture<StudioCommandResult> discardRevise(std::vector<std::string> a) override {
        return inner_->discardRevise(std::move(a));
    }
    QFuture<StudioGenOutcome> extendClip(Uuid a, double b, std::string c, int d) override {
        return inner_->extendClip(a, b, std::move(c), d);
    }
    QFuture<StudioCommandResult> commitExtend(std::string a, Uuid b) override {
        return inner_->commitExtend(std::move(a), b);
    }
    QFuture<StudioGenOutcome> addLayer(std::string a, int64_t b, int64_t c, std::optional<Uuid> d,
                                       StudioStemKind e, int f) override {
        return inner_->addLayer(std::move(a), b, c, d, e, f);
    }
    QFuture<StudioCommandResult> commitLayer(std::string a, std::string b, int64_t c) override {
        return inner_->commitLayer(std::move(a), std::move(b), c);
    }
    QFuture<std::vector<StudioTakeBrowserItem>> takes(StudioTakesQuery a) override {
        return inner_->takes(std::move(a));
    }
    QFuture<StudioCommandResult> auditionMix(std::string a, std::vector<std::string> b) override {
        return inner_->auditionMix(std::move(a), std::move(b));
    }
    QFuture<StudioPurgeResult> purgeTakes(StudioPurgeScope a) override {
        return inner_->purgeTakes(std::move(a));
    }
    QFuture<StudioCommandResult> placeTake(std::string a, Uuid b) override {
        return inner_->placeTake(std::move(a), b);
    }
    QFuture<StudioExportOutcome> exportAudio(StudioExportRequest a) override {
        return inner_->exportAudio(std::move(a));
    }
    QFuture<StudioExportOutcome> writeManifest(std::string a) override {
        return inner_->writeManifest(std::move(a));
    }
    QFuture<StudioCommandResult> publishToVelkor(StudioPublishRequest a) override {
        return inner_->publishToVelkor(std::move(a));
    }
    QFuture<std::optional<std::string>> routingTrackID(Uuid a) override {
        return inner_->routingTrackID(a);
    }
    QFuture<std::optional<StudioRoutingState>> routingState() override {
        return inner_->routingState();
    }

  private:
    std::shared_ptr<AsyncStudioEngine> inner_;
};

struct TransportWorld {
    QTemporaryDir dir;
    foundation::VirtualScheduler scheduler;
    std::unique_ptr<StudioProjectSaver> saver = std::make_unique<StudioProjectSaver>(&scheduler);
    StudioEngineChoice choice;
    std::shared_ptr<PassThroughEngine> engine;
    std::unique_ptr<StudioViewModel> model;

    // `live`: under the JACK server a live run started, else away from any.
    explicit TransportWorld(bool live = false) {
        setenv("JACK_NO_START_SERVER", "1", 1);
        if (!live) setenv("JACK_DEFAULT_SERVER", "velkor-transport-no-server", 1);
        StudioPaths paths;
        paths.arguments = {"velkor", "--studio-project",
                           dir.filePath("Studio.vstudio").toStdString()};
        paths.temporary = dir.path().toStdString();
        paths.music = dir.path().toStdString();
        choice = StudioEngineFactory::makeDefault(paths);
        engine = std::make_shared<PassThroughEngine>(choice.engine);
        StudioViewModelSeams seams;
        seams.scheduler = &scheduler;
        seams.saver = saver.get();
        seams.microphonePermission = std::make_shared<AlwaysAuthorizedMicrophonePermission>();
        model = std::make_unique<StudioViewModel>(engine, seams);
    }
    ~TransportWorld() { model.reset(); }

    // Turns the event loop and the virtual clock until `done`; the engine
    // works on its own thread, so the bound is a generous one of real time.
    template <class P>
    bool turnUntil(P done, int boundMs = 60000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < boundMs) {
            QTest::qWait(2);
            scheduler.advance(0.01);
        }
        return done();
    }
    bool adopted() {
        model->startPolling();
        return turnUntil([&] { return model->snapshot().has_value(); });
    }
    // Until the adopted snapshot satisfies `p`.
    template <class P>
    bool until(P p) {
        return turnUntil([&] { return model->snapshot() && p(*model->snapshot()); });
    }
};

}  // namespace velkor::studio::transport_testing

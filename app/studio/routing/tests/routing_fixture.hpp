#pragma once
// The routing controller over the real engine on a fresh package, audible
// off, on the virtual scheduler. A pass-through engine counts the calls not
// yet answered so a test can wait, bounded, for the engine; a wrapped binding
// lists the commands that crossed into the engine in order and can fail one
// snapshot read.

#include <QCoreApplication>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "velkor/engine_client/real_studio_engine.hpp"

#include "velkor/studio_routing/routing_controller.hpp"

namespace velkor::studio::routing_testing {

using namespace velkor::engine_client;

class RoutingTempDir {
  public:
    RoutingTempDir();
    ~RoutingTempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string package() const { return (path_ / "Routing.vstudio").string(); }

  private:
    std::filesystem::path path_;
};

// What crossed into the engine, in order: "command:<name>" for a command
// envelope, "snapshot" for a snapshot read.
std::vector<std::string> routing_crossed();
void clear_routing_crossed();
// The next `n`-th snapshot read from now (1: the very next) fails.
void fail_snapshot_read(int n);
// Snapshot reads answer an object without "project" while on.
void answer_snapshots_without_project(bool on);
EngineLibrary& routing_library();

class RoutingTestEngine final : public StudioEngineProtocol {
  public:
    explicit RoutingTestEngine(std::unique_ptr<StudioEngineCore> core);
    int unanswered() const { return unanswered_; }
    int calls(const std::string& member) const {
        auto it = calls_.find(member);
        return it == calls_.end() ? 0 : it->second;
    }
    AsyncStudioEngine& inner() { return inner_; }

    QFuture<std::optional<StudioProjectSnapshot>> snapshot(std::optional<uint64_t> a) override;
    QFuture<StudioCommandResult> send(StudioEngineCommand a) override;
    QFuture<void> setMetronome(std::optional<bool> a, std::optional<double> b,
                               std::optional<int> c) override;
    QFuture<StudioCommandResult> importAudio(std::string a, std::optional<Uuid> b,
                                             int64_t c) override;
    QFuture<StudioSampleBindOutcome> bindSamples(StudioSampleBindRequest a) override;
    QFuture<bool> undo() override;
    QFuture<bool> redo() override;
    QFuture<std::optional<StudioWaveformTile>> waveformTile(StudioTileKey a) override;
    QFuture<StudioInstrumentTrackOutcome> addInstrumentTrack(std::string a, int64_t b) override;
    QFuture<StudioCommandResult> openInStudio(StudioLandingRequest a) override;
    QFuture<StudioReviseOutcome> revise(StudioReviseRequest a) override;
    QFuture<StudioCommandResult> commitRevise(std::vector<StudioPromotion> a,
                                              std::string b) override;
    QFuture<StudioCommandResult> finalizeRevise(std::vector<std::string> a) override;
    QFuture<StudioCommandResult> discardRevise(std::vector<std::string> a) override;
    QFuture<StudioGenOutcome> extendClip(Uuid a, double b, std::string c, int d) override;
    QFuture<StudioCommandResult> commitExtend(std::string a, Uuid b) override;
    QFuture<StudioGenOutcome> addLayer(std::string a, int64_t b, int64_t c, std::optional<Uuid> d,
                                       StudioStemKind e, int f) override;
    QFuture<StudioCommandResult> commitLayer(std::string a, std::string b, int64_t c) override;
    QFuture<std::vector<StudioTakeBrowserItem>> takes(StudioTakesQuery a) override;
    QFuture<StudioCommandResult> auditionMix(std::string a, std::vector<std::string> b) override;
    QFuture<StudioPurgeResult> purgeTakes(StudioPurgeScope a) override;
    QFuture<StudioCommandResult> placeTake(std::string a, Uuid b) override;
    QFuture<StudioExportOutcome> exportAudio(StudioExportRequest a) override;
    QFuture<StudioExportOutcome> writeManifest(std::string a) override;
    QFuture<StudioCommandResult> publishToVelkor(StudioPublishRequest a) override;
    QFuture<std::optional<std::string>> routingTrackID(Uuid a) override;
    QFuture<std::optional<StudioRoutingState>> routingState() override;

  private:
    template <class R>
    QFuture<R> count(QFuture<R> f);
    AsyncStudioEngine inner_;
    QObject context_;
    int unanswered_ = 0;
    std::map<std::string, int> calls_;
    std::vector<std::string> sent_;
};

class RoutingFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Lets every unanswered engine call reach the controller (bounded).
    void settle();
    // One awaited reload.
    void reloadNow();
    // One poll period passes, then the engine is awaited.
    void tick();
    StudioCommandResult direct(const StudioEngineCommand& c);
    StudioCommandResult directRoute(const StudioRoutingCommand& c);
    void addTrack(const std::string& id, const std::string& name);
    // The names of the journal's entries, oldest first.
    std::vector<std::string> journalNames();
    Json journalPage();
    std::optional<StudioRoutingState> engineGraph();
    StudioRoutingController& c() { return *controller; }

    RoutingTempDir dir;
    foundation::VirtualScheduler scheduler{5000.0, 1.7e9};
    std::shared_ptr<RoutingTestEngine> engine;
    std::unique_ptr<StudioRoutingController> controller;
    int tracksAdded = 0;
};

}  // namespace velkor::studio::routing_testing

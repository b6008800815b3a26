#pragma once
// The view model over the real engine for recording, played notes and
// instruments: every command, transport action, tool call and sample bind
// that crosses into the engine is heard in order; the microphone permission
// answers as the test says; bind requests are seen as the view model made
// them.

#include <QPromise>

#include <deque>

#include "studio_fixture.hpp"

namespace velkor::studio::testing {

// A command's catalogue name, "transport:<action>", "tool:<name>", "bind",
// "undo" or "redo", with its parameters.
std::vector<Crossed> heard();
std::vector<std::string> heard_names();
void clear_heard();
engine_client::EngineLibrary& hearing_library();

class ScriptedPermission final : public engine_client::StudioMicrophonePermission {
  public:
    enum class Mode { grant, refuse, wait };
    Mode mode = Mode::grant;
    QFuture<bool> requestIfNeeded() override;
    // Answers the oldest request still waiting.
    void answer(bool granted);
    int asked = 0;
    size_t waiting() const { return pending_.size(); }

  private:
    std::deque<QPromise<bool>> pending_;
};

// Passes every call on; keeps the sample binds and instrument tracks asked for.
class ObservingEngine final : public engine_client::StudioEngineProtocol {
  public:
    explicit ObservingEngine(std::shared_ptr<CountingEngine> inner) : inner_(std::move(inner)) {}
    std::vector<engine_client::StudioSampleBindRequest> binds;
    std::vector<std::pair<std::string, int64_t>> instrumentTracks;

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
    std::shared_ptr<CountingEngine> inner_;
};

class RecordFixture : public StudioFixture {
  protected:
    void SetUp() override;
    // The engine opens audible (a live test's JACK server is up first).
    void makeEngine(bool audible);
    // The view model adopts the engine's current project.
    void adopt();
    // Until a task that works outside the counted engine calls has ended.
    void waitFor(const QFuture<void>& f);
    // Names of what crossed since the last clear, without the reads the
    // view model makes on its own (snapshots are not heard).
    std::vector<std::string> names() { return heard_names(); }
    // A track with a Synth, armed when asked: it records notes, no input.
    engine_client::Uuid instrumentTrack(const std::string& name, bool armed);
    // An armed track without an instrument: it records from the input.
    engine_client::Uuid audioInputTrack(const std::string& name);
    std::string wav(const std::string& name, double seconds = 0.5);
    void selectRegion(int64_t start, int64_t end);
    std::string toastText();
    foundation::ToastStyle toastStyle();
    double toastSeconds();

    std::shared_ptr<ScriptedPermission> permission = std::make_shared<ScriptedPermission>();
    std::shared_ptr<ObservingEngine> observed;
    int madeTracks = 0;
    int packages = 0;
};

}  // namespace velkor::studio::testing

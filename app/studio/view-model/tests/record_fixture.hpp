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
class ObservingEngine final : public engine_client_testing::StudioEngineDouble {
  public:
    explicit ObservingEngine(std::shared_ptr<CountingEngine> inner)
        : StudioEngineDouble(std::move(inner)) {}
    std::vector<engine_client::StudioSampleBindRequest> binds;
    std::vector<std::pair<std::string, int64_t>> instrumentTracks;

    QFuture<StudioSampleBindOutcome> bindSamples(StudioSampleBindRequest a) override;
    QFuture<StudioInstrumentTrackOutcome> addInstrumentTrack(std::string a, int64_t b) override;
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

#pragma once
// The view model over the real engine on a fresh package, on the virtual
// scheduler. A pass-through engine counts the calls still unanswered so a
// test can wait, bounded, for the engine; a recording library lists what
// crossed into the engine in order.

#include <QCoreApplication>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/engine_client_testing/studio_engine_double.hpp"

#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio::testing {

using namespace velkor::engine_client;

class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string package() const { return (path_ / "Test.vstudio").string(); }

  private:
    std::filesystem::path path_;
};

// What reached the engine: a command's catalogue name, "undo", "redo",
// "transport:<action>", or the name of one of the engine's generative
// methods ("revise", "commit", "finalize", "discard", "extend", "layer", ...).
struct Crossed {
    std::string name;
    Json params;
};
std::vector<Crossed> crossed();
void clear_crossed();
std::vector<std::string> crossed_names();
engine_client::EngineLibrary& recording_library();

// Forwards every call unchanged; counts those whose answer has not yet
// reached the GUI thread.
class CountingEngine final : public engine_client_testing::StudioEngineDouble {
  public:
    explicit CountingEngine(std::unique_ptr<engine_client::StudioEngineCore> core);
    int snapshotCalls() const { return calls("snapshot"); }
    engine_client::AsyncStudioEngine& inner() { return *inner_; }
    // The commands (by catalogue name), undos and redos asked for, in order.
    std::vector<std::string>& sent() { return sent_; }

    QFuture<StudioCommandResult> send(StudioEngineCommand a) override;
    QFuture<bool> undo() override;
    QFuture<bool> redo() override;

  private:
    CountingEngine(std::shared_ptr<engine_client::AsyncStudioEngine> inner);
    std::shared_ptr<engine_client::AsyncStudioEngine> inner_;
    std::vector<std::string> sent_;
};

class StudioFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Lets every unanswered engine call reach the view model (bounded).
    void settle();
    // The first poll: starts the loop and lets it adopt.
    void startPolling();
    // One more poll: 33 ms pass, then the answer is awaited.
    void poll(int times = 1);
    // Sent straight to the engine, waiting for its answer.
    engine_client::StudioCommandResult direct(const engine_client::StudioEngineCommand& c);
    engine_client::StudioProjectSnapshot current();
    // A track with one MIDI clip; returns (track, clip) ids.
    std::pair<engine_client::Uuid, engine_client::Uuid> midiTrack(const std::string& name,
                                                                  int64_t start, int64_t length);
    // A track with one audio clip of a sine `seconds` long (made by sox).
    std::pair<engine_client::Uuid, engine_client::Uuid> audioTrack(const std::string& name,
                                                                   double seconds = 4.0);
    void reopenEngine();

    TempDir dir;
    foundation::VirtualScheduler scheduler{5000.0, 1.7e9};
    StudioProjectSaver saver{&scheduler};
    std::shared_ptr<CountingEngine> engine;
    std::unique_ptr<StudioViewModel> vm;
    std::vector<std::string> logs;
    int midiClips = 0;
};

}  // namespace velkor::studio::testing

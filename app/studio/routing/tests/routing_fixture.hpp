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
#include "velkor/engine_client_testing/studio_engine_double.hpp"

#include "velkor/studio/routing/routing_controller.hpp"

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

// Passes every call on; counts those whose answer has not yet reached the GUI thread.
class RoutingTestEngine final : public engine_client_testing::StudioEngineDouble {
  public:
    explicit RoutingTestEngine(std::unique_ptr<StudioEngineCore> core)
        : RoutingTestEngine(std::make_shared<AsyncStudioEngine>(std::move(core))) {}
    AsyncStudioEngine& inner() { return *inner_; }

  private:
    explicit RoutingTestEngine(std::shared_ptr<AsyncStudioEngine> inner)
        : StudioEngineDouble(inner, Answers::counted), inner_(std::move(inner)) {}
    std::shared_ptr<AsyncStudioEngine> inner_;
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

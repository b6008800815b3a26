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
#include "velkor/engine_client_testing/studio_engine_double.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/studio/view_model/project_saver.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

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
class PassThroughEngine final : public engine_client_testing::StudioEngineDouble {
  public:
    explicit PassThroughEngine(std::shared_ptr<AsyncStudioEngine> inner)
        : StudioEngineDouble(inner), inner_(std::move(inner)) {}
    AsyncStudioEngine& inner() { return *inner_; }
    std::vector<MetronomeCall> metronomeCalls;
    std::vector<std::string> sentCommands;

    QFuture<StudioCommandResult> send(StudioEngineCommand a) override {
        sentCommands.push_back(catalogName(a));
        return StudioEngineDouble::send(std::move(a));
    }
    QFuture<void> setMetronome(std::optional<bool> a, std::optional<double> b,
                               std::optional<int> c) override {
        metronomeCalls.push_back({a, b, c});
        return StudioEngineDouble::setMetronome(a, b, c);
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

#pragma once
// The view model over the real engine on a fresh package, audible off, on the
// virtual scheduler, with the mixer dock's presenter over it.

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/studio/mixer/mixer_dock.hpp"
#include "velkor/studio/view_model/project_saver.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio::testing {

// Runs the event loop until `done` holds, bounded generously.
template <class P>
bool mixer_turn_until(P done) {
    QElapsedTimer bound;
    bound.start();
    QTimer wake;  // so a wait for events never outlasts the bound
    wake.start(10);
    while (!done() && bound.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

class MixerFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    engine_client::StudioCommandResult direct(const engine_client::StudioEngineCommand& c);
    // Adopts the engine's current snapshot.
    void adopt();
    // Adopts until `done` holds for the adopted snapshot (bounded).
    template <class P>
    bool adoptUntil(P done) {
        return mixer_turn_until([&] {
            adopt();
            return vm->snapshot() && done(*vm->snapshot());
        });
    }
    // A new project with tracks of these names, adopted.
    void makeProject(const std::vector<std::string>& names);
    const engine_client::StudioTrackSnapshot& trackNamed(const std::string& name) const;
    QString idOf(const std::string& name) const {
        return QString::fromStdString(trackNamed(name).id.text());
    }

    QTemporaryDir dir;
    foundation::VirtualScheduler scheduler{5000.0, 1.7e9};
    StudioProjectSaver saver{&scheduler};
    std::shared_ptr<engine_client::AsyncStudioEngine> engine;
    std::unique_ptr<StudioViewModel> vm;
    std::unique_ptr<StudioMixerDock> dock;
    std::vector<std::string> logs;
};

}  // namespace velkor::studio::testing

#pragma once
// The record bar's presenter over a view model whose snapshot the test
// writes, on the virtual scheduler. The engine behind it refuses every
// command, so any command the bar sends shows as a `commandRefused`.

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/engine_client_qt/studio_engine_factory.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/studio/record_bar/record_bar.hpp"
#include "velkor/studio/view_model/project_saver.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio::testing {

engine_client::Uuid bar_uuid(int n);

// The microphone permission answering as the test says, at once.
class BarPermission final : public engine_client::StudioMicrophonePermission {
  public:
    bool grants = true;
    int asked = 0;
    QFuture<bool> requestIfNeeded() override;
};

struct BarClip {
    int64_t startTicks;
    int64_t lengthTicks = 3840;
};

engine_client::StudioTrackSnapshot bar_track(int n, const std::string& name, bool armed,
                                             std::vector<BarClip> clips = {});

class BarFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the snapshot the view model has adopted.
    void adopt(const engine_client::StudioProjectSnapshot& s) { vm->setSnapshot(s); }
    // One armed track "Vox" (track 1) in an otherwise idle project.
    engine_client::StudioProjectSnapshot armedIdle() const;
    engine_client::StudioInputMeter meter(double peakDB, int channels = 2) const;
    // Runs the event loop until `n` commands were refused (bounded).
    bool untilRefusals(int n);
    // Runs the event loop until `done` holds (bounded).
    bool until(const std::function<bool()>& done);

    foundation::VirtualScheduler scheduler{5000.0, 1.7e9};
    StudioProjectSaver saver{&scheduler};
    std::shared_ptr<engine_client::AsyncStudioEngine> engine;
    std::unique_ptr<StudioViewModel> vm;
    std::unique_ptr<StudioRecordBarPresenter> bar;
    std::shared_ptr<BarPermission> permission = std::make_shared<BarPermission>();
    int refusals = 0;
};

}  // namespace velkor::studio::testing

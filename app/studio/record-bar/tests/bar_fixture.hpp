#pragma once
// The record bar's presenter over a view model whose snapshot the test
// writes, on the virtual scheduler. The engine behind it refuses every
// command, so any command the bar sends shows as a `commandRefused`.

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/studio/project_saver.hpp"
#include "velkor/studio/record_bar/record_bar.hpp"
#include "velkor/studio/studio_view_model.hpp"

namespace velkor::studio::testing {

engine_client::Uuid bar_uuid(int n);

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

    foundation::VirtualScheduler scheduler{5000.0, 1.7e9};
    StudioProjectSaver saver{&scheduler};
    std::shared_ptr<engine_client::AsyncStudioEngine> engine;
    std::unique_ptr<StudioViewModel> vm;
    std::unique_ptr<StudioRecordBarPresenter> bar;
    int refusals = 0;
};

}  // namespace velkor::studio::testing

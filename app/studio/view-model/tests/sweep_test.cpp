// The drawing sweep on the virtual scheduler: when it starts, the viewport
// it writes along the way, its end, and the sweep file.

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {
namespace {

class SweepTest : public ::testing::Test {
  protected:
    void SetUp() override {
        foundation::install_scheduler(&scheduler);
        StudioViewModelSeams vs;
        vs.scheduler = &scheduler;
        vs.saver = &saver;
        // No engine is asked anything by a sweep.
        vm = std::make_unique<StudioViewModel>(nullptr, vs);
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "velkor-sweep-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        vm.reset();
        foundation::install_scheduler(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void project(int64_t bars) {
        engine_client::StudioProjectSnapshot s;
        s.lengthBars = bars;
        vm->setSnapshot(s);
    }
    // Steps of the sweep: each 8 ms sleep, then the next step.
    void step(int n = 1) {
        for (int i = 0; i < n; ++i)
            scheduler.advance(0.008);
    }
    foundation::VirtualScheduler scheduler{7000.0, 1.7e9};
    StudioProjectSaver saver{&scheduler};
    std::unique_ptr<StudioViewModel> vm;
    std::filesystem::path dir;
};

TEST_F(SweepTest, AnEmptyProjectStartsNoSweep) {
    project(0);
    vm->runPerfSweep(1000, 8);
    EXPECT_FALSE(vm->sweepActive());
    EXPECT_FALSE(vm->frameStats().hudVisible());
}

TEST_F(SweepTest, PansAndZoomsTwicePerRunThenRestoresTheDefaults) {
    project(100);  // 384,000 ticks; at 0.025 px per tick 1000 px show 40,000
    vm->setScrollTicks(5000);
    vm->setPxPerTick(0.1);
    vm->frameStats().setHudVisible(false);
    vm->runPerfSweep(1000, 8);
    vm->runPerfSweep(1000, 8);  // ignored: one sweep runs
    EXPECT_TRUE(vm->sweepActive());
    EXPECT_TRUE(vm->frameStats().hudVisible());
    // Elapsed 0: the start of the range at the default zoom. The range came
    // from the zoom at the start: 384,000 - 1000 / 0.1.
    const int64_t range = 384000 - 10000;
    EXPECT_EQ(vm->scrollTicks(), 0);
    EXPECT_DOUBLE_EQ(vm->pxPerTick(), 0.025);
    step(125);  // one eighth: the middle of the range, three times closer
    EXPECT_NEAR(static_cast<double>(vm->scrollTicks()), range / 2.0, 1.0);
    EXPECT_NEAR(vm->pxPerTick(), 0.075, 1e-9);
    step(125);  // a quarter: the end of the range, the default zoom
    EXPECT_NEAR(static_cast<double>(vm->scrollTicks()), static_cast<double>(range), 1.0);
    EXPECT_NEAR(vm->pxPerTick(), 0.025, 1e-9);
    step(250);  // a half: back at the start
    EXPECT_NEAR(static_cast<double>(vm->scrollTicks()), 0.0, 1.0);
    for (int guard = 0; vm->sweepActive() && guard < 510; ++guard)
        step();  // to eight seconds
    EXPECT_FALSE(vm->sweepActive());
    EXPECT_EQ(vm->scrollTicks(), 0);
    EXPECT_DOUBLE_EQ(vm->pxPerTick(), 0.025);
    EXPECT_TRUE(vm->frameStats().hudVisible());
    EXPECT_FALSE(vm->frameStats().lastSweepSummary()) << "no draws were recorded";
    // The next sweep may start once this one is done.
    vm->runPerfSweep(1000, 1);
    EXPECT_TRUE(vm->sweepActive());
}

TEST_F(SweepTest, AProjectShorterThanTheViewSweepsTheZoomOnly) {
    project(2);  // 7,680 ticks under 40,000 visible
    vm->runPerfSweep(1000, 2);
    double lowest = 1, highest = 0;
    while (vm->sweepActive()) {
        EXPECT_EQ(vm->scrollTicks(), 0);
        lowest = std::min(lowest, vm->pxPerTick());
        highest = std::max(highest, vm->pxPerTick());
        step();
    }
    EXPECT_NEAR(highest, 0.075, 1e-3);
    EXPECT_NEAR(lowest, 0.025 / 3, 1e-3);
}

TEST_F(SweepTest, TheSweepFileIsWrittenOnlyWithEnoughFrames) {
    struct Case {
        const char* what;
        bool variable;
        bool draw;
        bool file;
    };
    const std::string out = (dir / "perf.json").string();
    for (const Case c :
         {Case{"frames and the variable", true, true, true},
          Case{"no variable", false, true, false}, Case{"too few frames", true, false, false}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(out);
        vm->frameStats().setEnvironment([&](std::string_view n) -> std::optional<std::string> {
            if (c.variable && n == "STUDIO_PERF_OUT") return out;
            return std::nullopt;
        });
        project(100);
        vm->runPerfSweep(1000, 1);
        int draws = 0;
        while (vm->sweepActive()) {
            // The timeline draws at full rate during a sweep.
            if (c.draw || draws < 5) {
                vm->frameStats().recordDraw(scheduler.uptime() - 0.001, true);
                ++draws;
            }
            step();
        }
        EXPECT_EQ(std::filesystem::exists(out), c.file);
        EXPECT_EQ(vm->frameStats().lastSweepSummary().has_value(), c.draw);
        if (c.file) {
            std::ifstream in(out);
            const auto j = nlohmann::json::parse(in);
            EXPECT_EQ(j["context"], "100-clip/8-track mock fixture, scripted pan+zoom sweep");
            EXPECT_NEAR(j["frame_interval_average_ms"].get<double>(), 8.0, 0.01);
            EXPECT_EQ(j["samples"], vm->frameStats().lastSweepSummary()->samples);
            EXPECT_EQ(j.size(), 9u);
        }
    }
}

}  // namespace
}  // namespace velkor::studio

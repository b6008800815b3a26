/*
 * Drives the record pulse and the sound settings opener with a scheduler that moves only when a
 * test advances it and a seam that stands in for program lookup and start. Each fixture installs
 * its scheduler before the test body and removes it afterwards, because the pulse source and the
 * toast manager are shared by the whole process. The pulse tests watch opacity, subscribers and
 * pending timers; the settings tests compare the recorded commands and the toast.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/studio/record_bar/input_meter.hpp"
#include "velkor/studio/record_bar/record_pulse.hpp"
#include "velkor/studio/record_bar/sound_settings.hpp"
#include "velkor/theme/studio_shimmer.hpp"

namespace velkor::studio {
namespace {

class PulseTest : public ::testing::Test {
  protected:
    void SetUp() override { foundation::install_scheduler(&scheduler); }
    // Clears the motion hook, which may hold a lambda over a test's locals that are gone by now,
    // and the scheduler pointer before the member behind it is destroyed.
    void TearDown() override {
        theme::install_reduce_motion(nullptr);
        foundation::install_scheduler(nullptr);
    }
    foundation::VirtualScheduler scheduler{100.0, 1.7e9};
};

TEST_F(PulseTest, TwoIndicatorsReadOneValueThatFollowsTheWallClock) {
    StudioRecordPulse a, b;
    a.setActive(true);
    b.setActive(true);
    auto& source = StudioRecordPulseSource::shared();
    EXPECT_TRUE(source.running());
    EXPECT_EQ(source.subscribers(), 2);
    for (int i = 0; i < 5; ++i) {
        scheduler.advance(StudioRecordPulseSource::kInterval);
        // Exact equality, since both read one shared value; the computed opacity below gets a
        // tolerance.
        EXPECT_EQ(a.opacity(), b.opacity());
        EXPECT_NEAR(a.opacity(), record_pulse_opacity(scheduler.wallSeconds()), 1e-12);
    }
    // One of two subscribers leaves: it returns to full opacity at once, while the source keeps
    // running for the other.
    a.setActive(false);
    EXPECT_EQ(a.opacity(), 1.0);
    EXPECT_TRUE(source.running());
    b.setActive(false);
    EXPECT_FALSE(source.running());
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST_F(PulseTest, ReducedMotionOrInactiveStandsStillWithNoTimer) {
    StudioRecordPulse idle;
    EXPECT_EQ(idle.opacity(), 1.0);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
    theme::install_reduce_motion([] { return true; });
    StudioRecordPulse a;
    a.setActive(true);
    EXPECT_EQ(a.opacity(), 1.0);
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
    EXPECT_FALSE(StudioRecordPulseSource::shared().running());
}

TEST_F(PulseTest, ReducedMotionSwitchedOnWhilePulsingStopsTheTimer) {
    bool reduce = false;
    theme::install_reduce_motion([&] { return reduce; });
    {
        // The scope ends the indicator without setActive(false), so the count read after it shows
        // that nothing stays subscribed.
        StudioRecordPulse a;
        a.setActive(true);
        scheduler.advance(0.05);
        reduce = true;
        // Flipping the flag notifies nobody, so time has to move again before the timer count is
        // checked.
        scheduler.advance(0.05);
        EXPECT_EQ(a.opacity(), 1.0);
        EXPECT_EQ(scheduler.pendingTimers(), 0u);
    }
    EXPECT_EQ(StudioRecordPulseSource::shared().subscribers(), 0);
}

class SoundSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override { foundation::install_scheduler(&scheduler); }
    void TearDown() override {
        install_sound_settings_seam({});
        foundation::ToastManager::shared().show("", foundation::ToastStyle::Info, 0);
        scheduler.runDue();
        foundation::install_scheduler(nullptr);
    }
    // Fakes a machine holding just these programs; any other name resolves to a null string. A
    // start is recorded as path plus arguments, such as "/usr/bin/gnome-control-center sound", and
    // answers `starts`.
    void installed(QStringList programs, bool starts = true) {
        install_sound_settings_seam(
            {[programs](const QString& p) {
                 return programs.contains(p) ? QStringLiteral("/usr/bin/") + p : QString();
             },
             [this, starts](const QString& path, const QStringList& args) {
                 started.append(path + (args.isEmpty() ? QString() : " " + args.join(' ')));
                 return starts;
             }});
    }
    foundation::VirtualScheduler scheduler;
    QStringList started;
};

TEST_F(SoundSettingsTest, StartsTheFirstInstalledProgramWithItsFixedArguments) {
    const std::pair<QStringList, QString> rows[] = {
        {{"gnome-control-center", "pavucontrol"}, "/usr/bin/gnome-control-center sound"},
        {{"pavucontrol"}, "/usr/bin/pavucontrol"},
        {{"gnome-control-center"}, "/usr/bin/gnome-control-center sound"}};
    for (const auto& [programs, expected] : rows) {
        started.clear();
        installed(programs);
        EXPECT_TRUE(open_sound_settings());
        EXPECT_EQ(started, QStringList{expected});
    }
}

TEST_F(SoundSettingsTest, WithoutAProgramOnlyTheWarningShows) {
    installed({});
    EXPECT_FALSE(open_sound_settings());
    EXPECT_TRUE(started.isEmpty());
    auto& toasts = foundation::ToastManager::shared();
    EXPECT_EQ(toasts.currentMessage(), "No sound settings program was found.");
    EXPECT_EQ(toasts.currentStyle(), foundation::ToastStyle::Warning);
    EXPECT_EQ(toasts.currentToastValue().seconds, 3);
}

TEST_F(SoundSettingsTest, AProgramThatWillNotStartIsNotReportedAsOpened) {
    installed({"gnome-control-center", "pavucontrol"}, false);
    EXPECT_FALSE(open_sound_settings());
    // A failed start moves on to the next program, so both were tried before the warning.
    EXPECT_EQ(started.size(), 2);
    EXPECT_EQ(foundation::ToastManager::shared().currentMessage(),
              "No sound settings program was found.");
}

}  // namespace
}  // namespace velkor::studio

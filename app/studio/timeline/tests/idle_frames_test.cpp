// The canvas in a window over a view model, on the virtual clock: at rest
// its idle ticks paint nothing, a change of anything it shows paints the
// next frame, and while the transport plays every frame of the window paints.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

#include "fake_engine.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation_testing/window_frames.hpp"
#include "velkor/studio/timeline/timeline_canvas.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/theme/studio_shimmer.hpp"

using namespace velkor::studio;
using velkor::engine_client::StudioClipSnapshot;
using velkor::engine_client::StudioProjectSnapshot;
using velkor::engine_client::StudioTrackSnapshot;
using velkor::engine_client::StudioWaveformTile;
using velkor::engine_client::Uuid;
using velkor::studio::timeline_testing::TileEngine;

namespace {

constexpr double kIdleTick = StudioFrameClock::kIdleInterval;

Uuid idle_id(int track, int clip) {
    Uuid u{};
    u.bytes[0] = static_cast<uint8_t>(track);
    u.bytes[1] = static_cast<uint8_t>(clip);
    u.bytes[15] = 9;
    return u;
}

// Three tracks of audio clips, one of them generative but too narrow to
// shimmer at the zoom the tests use.
StudioProjectSnapshot idle_project() {
    StudioProjectSnapshot s;
    s.revision = 1;
    s.lengthBars = 16;
    s.timeSignature = {4, 4};
    for (int t = 0; t < 3; ++t) {
        StudioTrackSnapshot track;
        track.id = idle_id(t, 255);
        track.height = 60;
        for (int c = 0; c < 3; ++c) {
            StudioClipSnapshot clip;
            clip.id = idle_id(t, c);
            clip.name = "Clip " + std::to_string(c);
            clip.startTicks = c * 7680;
            clip.lengthTicks = 7000;
            clip.waveformSeed = static_cast<uint64_t>(t * 10 + c + 1);
            clip.generative = t == 1 && c == 1;
            track.clips.push_back(clip);
        }
        s.tracks.push_back(track);
    }
    s.transport.positionTicks = 1920;
    return s;
}

using CountingCanvas = velkor::foundation_testing::PaintCounting<StudioTimelineCanvas>;

class IdleFrames : public ::testing::Test {
  protected:
    void SetUp() override {
        velkor::theme::install_reduce_motion({});
        velkor::foundation::install_scheduler(&sched_);
        // Tiles wait for the test: the first ones land in a case of their own.
        engine_ = std::make_shared<TileEngine>();
        StudioViewModelSeams seams;
        seams.scheduler = &sched_;
        model_ = std::make_unique<StudioViewModel>(engine_, seams);
        model_->setSnapshot(idle_project());
        model_->setPxPerTick(0.005);
        window_ = std::make_unique<QQuickWindow>();
        window_->resize(800, 400);
        frames_ = std::make_unique<velkor::foundation_testing::WindowFrames>(*window_);
        canvas_ = new CountingCanvas(window_->contentItem());
        canvas_->setSize(QSizeF(800, 400));
        canvas_->setModel(model_.get());
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), 30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return canvas_->paints > 0; }, 30000));
        rendered();
        ASSERT_FALSE(engine_->pending.empty());
    }
    void TearDown() override {
        canvas_ = nullptr;
        frames_.reset();
        window_.reset();
        model_.reset();
        sched_.advance(1);
        velkor::foundation::install_scheduler(nullptr);
    }

    // Every paint asked for so far has happened.
    void rendered() { ASSERT_TRUE(frames_->rendered()); }
    // `ticks` idle ticks of the clock, each one followed by the window's frames.
    int paintsOver(int ticks) {
        const int before = canvas_->paints;
        for (int i = 0; i < ticks; ++i) {
            sched_.advance(kIdleTick);
            rendered();
        }
        return canvas_->paints - before;
    }
    StudioProjectSnapshot edited(const std::function<void(StudioProjectSnapshot&)>& edit) {
        StudioProjectSnapshot s = *model_->snapshot();
        ++s.revision;
        edit(s);
        return s;
    }
    void answerTiles() {
        for (size_t i = 0; i < engine_->pending.size(); ++i) {
            if (engine_->pending[i]->future().isFinished()) continue;
            const auto& key = engine_->asked[i];
            std::vector<float> peaks(256);
            for (int k = 0; k < 256; ++k)
                peaks[k] = static_cast<float>((k * 37 + key.seed) % 100) / 100;
            engine_->answer(i, StudioWaveformTile{key, peaks, int64_t{120} << key.bucket});
        }
    }

    velkor::foundation::VirtualScheduler sched_;
    std::shared_ptr<TileEngine> engine_;
    std::unique_ptr<StudioViewModel> model_;
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<velkor::foundation_testing::WindowFrames> frames_;
    CountingCanvas* canvas_ = nullptr;  // the window's content owns it
};

TEST_F(IdleFrames, AtRestTheIdleTicksPaintNothing) {
    answerTiles();
    rendered();
    model_->setSelection({{idle_id(0, 1)}, std::nullopt});
    rendered();
    EXPECT_EQ(paintsOver(24), 0);
    // The clock still looks on every tick.
    EXPECT_TRUE(canvas_->frameClock().idleTicking());
}

TEST_F(IdleFrames, EveryChangeOfWhatItShowsPaintsTheNextFrame) {
    struct Case {
        const char* what;
        std::function<void()> change;
        // Whether the picture keeps moving on its own afterwards.
        bool keepsMoving = false;
    };
    const Case cases[] = {
        {"the waveform tiles land", [&] { answerTiles(); }},
        {"a clip is selected", [&] { model_->setSelection({{idle_id(2, 0)}, std::nullopt}); }},
        {"the selection is cleared", [&] { model_->setSelection(StudioSelection::empty); }},
        {"a clip is moved",
         [&] {
             model_->setSnapshot(
                 edited([](auto& s) { s.tracks[0].clips[0].startTicks += 960; }));
         }},
        {"the stopped transport is moved",
         [&] { model_->setSnapshot(edited([](auto& s) { s.transport.positionTicks = 5000; })); }},
        {"a loop is set",
         [&] {
             model_->setSnapshot(edited([](auto& s) {
                 s.transport.loopRegion = velkor::engine_client::StudioTickRange{3840, 7680};
             }));
         }},
        {"scrolled sideways", [&] { model_->setScrollTicks(480); }},
        // Not so far that the generative clip grows wide enough to shimmer.
        {"zoomed in", [&] { model_->setPxPerTick(0.008); }},
        {"the canvas is resized", [&] { canvas_->setSize(QSizeF(700, 380)); }},
        // Once there, the accents slide with the clock, unannounced.
        {"a revise region is set",
         [&] { model_->setSelection({{}, StudioRegionSelection{3840, 7680, {idle_id(1, 255)}}}); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(paintsOver(3), 0);
        const TimelineFrame shown = canvas_->currentFrame();
        c.change();
        EXPECT_GE(paintsOver(1), 1);
        EXPECT_FALSE(sameTimelineLayer(shown, canvas_->currentFrame()) &&
                     shown.playheadTick == canvas_->currentFrame().playheadTick);
        if (c.keepsMoving)
            EXPECT_EQ(paintsOver(3), 3);
        else
            EXPECT_EQ(paintsOver(3), 0);
    }
}

TEST_F(IdleFrames, WhilePlayingEveryFramePaintsAndStoppedTheyStop) {
    answerTiles();
    rendered();
    model_->setSnapshot(edited([&](auto& s) {
        s.transport.isPlaying = true;
        s.transport.capturedAtHostTime = sched_.uptime();
    }));
    EXPECT_TRUE(canvas_->frameClock().fullRate());
    EXPECT_FALSE(canvas_->frameClock().idleTicking());
    // Frames follow each other with no tick and no change asking.
    for (int i = 0; i < 5; ++i) {
        const int before = canvas_->paints;
        ASSERT_TRUE(QTest::qWaitFor([&] { return canvas_->paints > before + 2; }, 30000));
    }
    // The playhead runs with the clock.
    const int64_t at = canvas_->currentFrame().playheadTick;
    sched_.advance(0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas_->currentFrame().playheadTick > at; }, 30000));

    model_->setSnapshot(edited([](auto& s) { s.transport.isPlaying = false; }));
    EXPECT_FALSE(canvas_->frameClock().fullRate());
    rendered();
    EXPECT_EQ(paintsOver(12), 0);
}

}  // namespace

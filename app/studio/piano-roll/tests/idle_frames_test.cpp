// The note grid in a window over the controller on the preview engine, on
// the virtual clock: at rest its idle ticks paint nothing, a change of what
// it shows paints the next frame, and during a gesture every frame paints.
#include <QQuickWindow>
#include <QTest>


#include "roll_fixture.hpp"
#include "velkor/studio/piano_roll/piano_roll_view.hpp"
#include "velkor/foundation_testing/window_frames.hpp"
#include "velkor/studio/timeline/frame_clock.hpp"
#include "velkor/theme/studio_shimmer.hpp"

namespace velkor::studio::roll_testing {
namespace {

using CountingGrid = foundation_testing::PaintCounting<StudioPianoRollView>;

class RollIdleFrames : public ::testing::Test {
  protected:
    void SetUp() override {
        theme::install_reduce_motion({});
        h.engine.seed({roll_note("a", 0, 480, 60), roll_note("b", 960, 480, 64)});
        h.openAndWait();
        h.roll->setScrollY(10 * (127 - 72));  // both notes in view
        window_ = std::make_unique<QQuickWindow>();
        window_->resize(900, 500);
        frames_ = std::make_unique<foundation_testing::WindowFrames>(*window_);
        grid_ = new CountingGrid(window_->contentItem());
        grid_->setSize(QSizeF(900, 500));
        grid_->setController(h.roll.get());
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), 30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid_->paints > 0; }, 30000));
        rendered();
    }
    void TearDown() override {
        grid_ = nullptr;
        frames_.reset();
        window_.reset();
    }
    // Every paint asked for so far has happened.
    void rendered() { ASSERT_TRUE(frames_->rendered()); }
    int paintsOver(int ticks) {
        const int before = grid_->paints;
        for (int i = 0; i < ticks; ++i) {
            h.clock.advance(StudioFrameClock::kIdleInterval);
            rendered();
        }
        return grid_->paints - before;
    }

    RollHarness h{RollEngineKind::preview};
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<foundation_testing::WindowFrames> frames_;
    CountingGrid* grid_ = nullptr;  // the window's content owns it
};

TEST_F(RollIdleFrames, AtRestNothingPaintsAndEveryChangePaintsTheNextFrame) {
    EXPECT_EQ(paintsOver(24), 0);
    EXPECT_TRUE(grid_->frameClock()->idleTicking());
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a note is selected", [&] { h.roll->setSelection({"a"}); }},
        {"zoomed in", [&] { h.roll->setPxPerTick(0.25); }},
        {"scrolled sideways", [&] { h.roll->setScrollTicks(h.roll->clipOriginTicks() + 240); }},
        {"the notes change in the engine",
         [&] { h.engine.seed({roll_note("a", 0, 960, 62), roll_note("b", 960, 480, 64)}); }},
        {"the grid is resized", [&] { grid_->setSize(QSizeF(800, 450)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PianoRollFrame shown = grid_->frame();
        const int before = grid_->paints;
        c.change();
        // The controller's poll brings the engine's notes within a few ticks.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                h.clock.advance(StudioFrameClock::kIdleInterval);
                rendered();
                return !samePianoRollLayer(shown, grid_->frame());
            },
            30000));
        EXPECT_GT(grid_->paints, before);
        EXPECT_EQ(paintsOver(6), 0);
    }
}

TEST_F(RollIdleFrames, DuringAGestureEveryFramePaints) {
    const auto l = h.roll->layout(QSizeF(grid_->width(), grid_->height()));
    h.roll->press({l.gutterWidth + 10, 5}, {}, l);  // on the ruler: a scrub
    ASSERT_EQ(h.roll->drag().kind, StudioNoteDragKind::scrub);
    EXPECT_TRUE(grid_->frameClock()->fullRate());
    for (int i = 0; i < 5; ++i) {
        const int before = grid_->paints;
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid_->paints > before + 2; }, 30000));
    }
    h.roll->released({l.gutterWidth + 10, 5}, {}, l);
    EXPECT_FALSE(grid_->frameClock()->fullRate());
    rendered();
    EXPECT_EQ(paintsOver(12), 0);
}

}  // namespace
}  // namespace velkor::studio::roll_testing

/*
 * Checks three helpers of the canvas apart from it: wheel deltas turned into pan or zoom events, a
 * frame clock, and a paint device that records the calls made on it. The clock tests count its two
 * signals while a virtual scheduler is advanced by hand, so their results do not depend on real
 * time.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/studio/timeline/counting_paint_device.hpp"
#include "velkor/studio/timeline/frame_clock.hpp"
#include "velkor/studio/timeline/scroll_event.hpp"
#include "velkor/theme/studio_shimmer.hpp"

using namespace velkor::studio;

TEST(ScrollEventFor, PixelsFirstThenEighthsOfAngle) {
    struct Case {
        QPointF pixels;
        QPoint angle;
        Qt::KeyboardModifiers mods;
        StudioScrollEvent want;
    } cases[] = {
        {{3, -4}, {120, 120}, Qt::NoModifier, StudioScrollEvent::pan(3, -4)},
        {{}, {0, 120}, Qt::NoModifier, StudioScrollEvent::pan(0, 15)},
        // Shift turns a vertical wheel sideways, a diagonal stays as it is.
        {{}, {0, 120}, Qt::ShiftModifier, StudioScrollEvent::pan(15, 0)},
        {{2, 5}, {}, Qt::ShiftModifier, StudioScrollEvent::pan(2, 5)},
    };
    // The pointer's x, 40, plays no part in a pan. Where both deltas are given the pixels win; an
    // angle alone is divided by 8, so 120 gives 15.
    for (const auto& c : cases)
        EXPECT_EQ(scrollEventFor(c.pixels, c.angle, c.mods, 40), c.want);
}

TEST(ScrollEventFor, ControlZoomsAboutThePointer) {
    const auto out = scrollEventFor({0, 10}, {}, Qt::ControlModifier, 321);
    EXPECT_EQ(out.kind, StudioScrollEvent::Kind::zoom);
    EXPECT_NEAR(out.factor, 0.9657, 1e-4);
    EXPECT_EQ(out.atX, 321);
    // The opposite turn gives about the reciprocal, so a step each way nearly restores the scale.
    EXPECT_NEAR(scrollEventFor({0, -10}, {}, Qt::ControlModifier, 0).factor, 1.0356, 1e-4);
    // Ctrl wins over Shift.
    EXPECT_EQ(scrollEventFor({0, 10}, {}, Qt::ControlModifier | Qt::ShiftModifier, 0).kind,
              StudioScrollEvent::Kind::zoom);
}

TEST(FrameClock, IdleTicksTwelveTimesASecondFullRateStopsThem) {
    velkor::foundation::VirtualScheduler sched;
    QQuickItem item;
    StudioFrameClock clock(&item, &sched);
    int frames = 0, ticks = 0;
    QObject::connect(&clock, &StudioFrameClock::frame, [&] { ++frames; });
    QObject::connect(&clock, &StudioFrameClock::idleFrame, [&] { ++ticks; });
    // The tiny excess keeps rounding in the twelve steps from leaving the last tick just past the
    // end.
    sched.advance(1.0 + 1e-9);
    // Idle ticks only look; none asks for a frame.
    EXPECT_EQ(ticks, 12);
    EXPECT_EQ(frames, 0);
    clock.setFullRate(true);  // asks for one frame at once, then follows the window
    EXPECT_EQ(frames, 1);
    EXPECT_FALSE(clock.idleTicking());
    // The item is in no window, so no further frame follows the first one.
    sched.advance(1.0);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(ticks, 12);
    clock.setFullRate(false);
    EXPECT_TRUE(clock.idleTicking());
}

TEST(FrameClock, ReducedMotionPausesTheIdleTickButNotRequests) {
    velkor::foundation::VirtualScheduler sched;
    velkor::theme::install_reduce_motion([] { return true; });
    QQuickItem item;
    StudioFrameClock clock(&item, &sched);
    int frames = 0, ticks = 0;
    QObject::connect(&clock, &StudioFrameClock::frame, [&] { ++frames; });
    QObject::connect(&clock, &StudioFrameClock::idleFrame, [&] { ++ticks; });
    sched.advance(1.0);
    EXPECT_EQ(frames + ticks, 0);
    clock.schedule();
    EXPECT_EQ(frames, 1);
    // The setting outlives this test, so the override is taken off here; refresh then makes the
    // clock look at it again.
    velkor::theme::install_reduce_motion({});
    clock.refresh();
    // 0.09 s lies between one period of 1/12 s (0.083) and two (0.167), so exactly one tick is
    // due.
    sched.advance(0.09);
    EXPECT_EQ(ticks, 1);
}

TEST(CountingPaintDevice, CountsFillsStrokesAndText) {
    StudioCountingPaintDevice dev(200, 100);
    {
        // The inner block ends the painter before the counts are read.
        QPainter p(&dev);
        p.fillRect(QRectF(0, 0, 10, 10), QColor(255, 0, 0));
        p.setPen(QPen(QColor(0, 255, 0), 1));
        p.drawLine(QLineF(0, 0, 10, 10));
        QPainterPath path;
        path.addRect(0, 0, 5, 5);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.drawText(QPointF(10, 10), "Bar");
    }
    EXPECT_EQ(dev.count(StudioPaintCall::Kind::fill), 1);
    EXPECT_EQ(dev.count(StudioPaintCall::Kind::fill, QColor(255, 0, 0)), 1);
    // The line and the path's outline make two; NoBrush keeps the path from adding a second fill.
    EXPECT_EQ(dev.count(StudioPaintCall::Kind::stroke, QColor(0, 255, 0)), 2);
    ASSERT_EQ(dev.count(StudioPaintCall::Kind::text), 1);
    EXPECT_EQ(dev.calls().back().text, "Bar");
}

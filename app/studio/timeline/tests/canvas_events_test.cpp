/*
 * Drives a real timeline canvas with synthetic keys, wheel turns, clicks and direct calls, and
 * checks what they do to the view model and the fake engine. The fixture builds the model first,
 * then a QML window whose canvas is bound to it, so input sent to the window reaches the model
 * through the canvas. Qt warnings raised between set-up and tear-down fail a test even when its
 * own checks hold.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>

#include "fake_engine.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/studio/timeline/timeline_canvas.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_Studio_TimelinePlugin)

using namespace velkor::studio;
using velkor::engine_client::StudioProjectSnapshot;
using velkor::engine_client::StudioTrackSnapshot;
using velkor::engine_client::Uuid;
using velkor::studio::timeline_testing::TileEngine;

namespace {

// A Qt message handler is a plain function pointer and cannot carry the fixture, so messages
// gather in one list for the whole process; SetUp empties it before each test.
QStringList& qml_warnings() {
    static QStringList w;
    return w;
}
void collect_qml_warnings(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtDebugMsg && type != QtInfoMsg) qml_warnings() << msg;
}

// The canvas item alone in a window, over a view model on the fake engine,
// with a Delete shortcut of the window's own.
class CanvasEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        qml_warnings().clear();
        previous_ = qInstallMessageHandler(collect_qml_warnings);
        StudioViewModelSeams seams;
        seams.scheduler = &sched_;
        model_ = std::make_unique<StudioViewModel>(engine_, seams);
        StudioProjectSnapshot s;
        s.revision = 1;
        s.lengthBars = 8;
        for (int i = 0; i < 10; ++i) {
            StudioTrackSnapshot t;
            t.id.bytes[15] = static_cast<uint8_t>(i + 1);
            s.tracks.push_back(t);
        }
        model_->setSnapshot(s);
        engine_qml_ = std::make_unique<QQmlEngine>();
        QQmlComponent c(engine_qml_.get());
        c.setData(R"(
import QtQuick
import Velkor.Studio.Timeline
Window {
    id: w
    width: 800; height: 400; visible: true
    required property QtObject vm
    property int deletes: 0
    StudioTimelineCanvasItem { objectName: "canvas"; anchors.fill: parent; model: w.vm; focus: true }
    Shortcut { sequence: "Delete"; onActivated: w.deletes++ }
}
)",
                  QUrl("qrc:/canvas_events.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        // vm is a required property, so it has to be given at creation; without it the window
        // would not be created.
        window_.reset(qobject_cast<QQuickWindow*>(
            c.createWithInitialProperties({{"vm", QVariant::fromValue<QObject*>(model_.get())}})));
        ASSERT_NE(window_, nullptr);
        canvas_ = window_->findChild<StudioTimelineCanvas*>("canvas");
        ASSERT_NE(canvas_, nullptr);
        window_->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get(), 30000));
        QTest::qWaitFor([&] { return canvas_->hasActiveFocus(); }, 30000);
    }
    void TearDown() override {
        // The window goes before the engine that made it, and the old handler comes back only
        // after both, so warnings raised by their destruction count too.
        window_.reset();
        engine_qml_.reset();
        qInstallMessageHandler(previous_);
        EXPECT_TRUE(qml_warnings().isEmpty()) << qml_warnings().join("\n").toStdString();
    }
    // A test leaves pixels empty to act as a notched wheel, or angle empty to act as a touchpad.
    // Delivery is synchronous, so the model can be checked right after the call.
    void wheel(QPointF pixels, QPoint angle, Qt::KeyboardModifiers mods, QPointF at = {200, 200}) {
        QWheelEvent e(at, window_->mapToGlobal(at), pixels.toPoint(), angle, Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window_.get(), &e);
    }

    std::shared_ptr<TileEngine> engine_ = std::make_shared<TileEngine>();
    velkor::foundation::VirtualScheduler sched_;
    std::unique_ptr<StudioViewModel> model_;
    std::unique_ptr<QQmlEngine> engine_qml_;
    std::unique_ptr<QQuickWindow> window_;
    // Belongs to the window, so it dangles once TearDown resets window_.
    StudioTimelineCanvas* canvas_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

}  // namespace

TEST_F(CanvasEvents, EscapeDuringADragOnlyCancelsIt) {
    Uuid clip;
    clip.bytes[0] = 9;
    model_->setSelection({{clip}, std::nullopt});
    StudioDragState d;
    d.kind = StudioDragKind::rubberBand;
    model_->setDrag(d);
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    EXPECT_EQ(model_->drag().kind, StudioDragKind::none);
    EXPECT_EQ(model_->selection().clipIDs.size(), 1u);
    model_->setReviseArmed(true);
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    EXPECT_TRUE(model_->selection().clipIDs.empty());
    EXPECT_FALSE(model_->reviseArmed());
}

TEST_F(CanvasEvents, ZFitsTheReportedWidth) {
    EXPECT_EQ(model_->timelineViewportWidth, 800);
    QTest::keyClick(window_.get(), Qt::Key_Z);
    // Eight bars of 3840 ticks are 30720 ticks, so 800 points give about 0.026 points a tick.
    EXPECT_DOUBLE_EQ(model_->pxPerTick(), 800.0 / (8 * 3840));
    model_->setPxPerTick(0.1);
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(model_->pxPerTick(), 800.0 / (8 * 3840));
}

TEST_F(CanvasEvents, DeleteWithoutASelectionReachesTheWindowsShortcut) {
    // With nothing selected the canvas leaves the key to the window; once a clip is selected, the
    // count has to stay at 1.
    QTest::keyClick(window_.get(), Qt::Key_Delete);
    EXPECT_EQ(window_->property("deletes").toInt(), 1);
    Uuid clip;
    clip.bytes[0] = 9;
    model_->setSelection({{clip}, std::nullopt});
    QTest::keyClick(window_.get(), Qt::Key_Delete);  // now the canvas's own
    EXPECT_EQ(window_->property("deletes").toInt(), 1);
}

TEST_F(CanvasEvents, ShiftWheelPansSidewaysADiagonalBoth) {
    model_->setScrollTicks(1000);
    wheel({}, {0, -120}, Qt::ShiftModifier);  // 15 points down becomes 15 points right
    // The delta is subtracted from the scroll: -15 points at 0.025 points a tick add 600 ticks.
    EXPECT_EQ(model_->scrollTicks(), 1000 + 600);
    EXPECT_EQ(model_->scrollY(), 0);
    wheel({3, -4}, {}, Qt::ShiftModifier);
    // Shift leaves a diagonal alone: 3 points take off 120 ticks, and -4 adds 4 to scrollY.
    EXPECT_EQ(model_->scrollTicks(), 1600 - 120);
    EXPECT_EQ(model_->scrollY(), 4);
}

TEST_F(CanvasEvents, ControlWheelZoomsAboutThePointer) {
    model_->setScrollTicks(2000);
    const double before = model_->pxPerTick();
    wheel({0, 10}, {}, Qt::ControlModifier, {200, 100});
    const double after = model_->pxPerTick();
    EXPECT_NEAR(after / before, 0.9657, 1e-4);
    // The tick under the pointer stays put: 200 / 0.025 + 2000 is tick 10000, and at the new scale
    // 200 points span about 8284 ticks, so the scroll becomes about 1716.
    EXPECT_EQ(model_->scrollTicks(),
              std::max<int64_t>(std::llround(200 / before + 2000 - 200 / after), 0));
}

TEST_F(CanvasEvents, APinchStopsAtTheLimitsAndStartsAgainFromTheScale) {
    canvas_->pinch(2.0, 100);
    EXPECT_DOUBLE_EQ(model_->pxPerTick(), 0.05);
    canvas_->pinch(1000.0, 100);  // relative to the start, not compounding
    EXPECT_DOUBLE_EQ(model_->pxPerTick(), 5.0 / 24.0);
    canvas_->endPinch();
    // endPinch dropped the old start, so this pinch begins at 5/24 and is held at the lower limit.
    canvas_->pinch(1e-6, 100);
    EXPECT_DOUBLE_EQ(model_->pxPerTick(), 1.0 / 960.0);
}

TEST_F(CanvasEvents, TempoTextIsReadWhole) {
    EXPECT_TRUE(canvas_->setTempoText("500"));
    ASSERT_EQ(engine_->sent.size(), 1u);
    const auto* tempo = std::get_if<velkor::engine_client::cmd::ProjectSetTempo>(&engine_->sent[0]);
    ASSERT_NE(tempo, nullptr);
    // A tempo above the range is accepted but held to 300, so the call returns true and one
    // command is sent.
    EXPECT_EQ(tempo->bpm, 300);
    EXPECT_FALSE(canvas_->setTempoText("abc"));
    // A number followed by other text is refused, and neither refusal sends a command.
    EXPECT_FALSE(canvas_->setTempoText("120 bpm"));
    EXPECT_EQ(engine_->sent.size(), 1u);
}

TEST_F(CanvasEvents, AContextClickRecordsItsBarAndTick) {
    QTest::mouseClick(window_.get(), Qt::RightButton, {}, QPoint(200, 120));
    EXPECT_TRUE(canvas_->hasContextClick());
    EXPECT_EQ(canvas_->contextTick(), 8000);  // 200 / 0.025
    // Bars count from 0 here: 8000 / 3840 is 2.08, so the click falls in bar 2.
    EXPECT_EQ(canvas_->contextBar(), 2);
}

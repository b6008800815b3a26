// Qt Quick's per-device list of reached pointer handlers under a resting
// pointer while something moves: it grows with every frame's hover, the trim
// bounds it, and hover, taps and the refusal while a button is down are as
// before.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

#include "velkor/foundation/hover_targets.hpp"

namespace velkor::foundation {
namespace {

// A hovered box with 40 more hover handlers inside, a tap counter and a
// square that moves on every frame, as a playhead does.
const QByteArray kScene = R"(
import QtQuick
Item {
    width: 300; height: 120
    Rectangle {
        objectName: "box"
        width: 120; height: 120
        color: hover.hovered ? "#ff0000" : "#808080"
        property int taps: 0
        HoverHandler { id: hover; objectName: "hover" }
        TapHandler { onTapped: parent.taps += 1 }
        Repeater { model: 40; Item { width: 120; height: 120; HoverHandler {} } }
    }
    Rectangle {
        x: 250; width: 10; height: 10
        NumberAnimation on y { from: 0; to: 100; duration: 400; loops: Animation.Infinite }
    }
}
)";

class HoverTargetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QQmlComponent c(view.engine());
        c.setData(kScene, QUrl::fromLocalFile(QDir::tempPath() + "/hover_targets_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        root.reset(qobject_cast<QQuickItem*>(c.create()));
        ASSERT_TRUE(root);
        view.setContent(QUrl(), nullptr, root.get());
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        box = root->findChild<QQuickItem*>("box");
        hover = root->findChild<QObject*>("hover");
        ASSERT_TRUE(box && hover);
        QObject::connect(&view, &QQuickWindow::afterAnimating, [this] { ++frames; });
    }
    void TearDown() override {
        // Leave with the lists empty, as the next test expects to start.
        QTest::mouseMove(&view, QPoint(-10, -10));
        trimHoverTargets();
        view.hide();
        root.reset();
    }
    // Lets `n` frames of the moving square pass under the resting pointer.
    bool frames_pass(int n) {
        const int until = frames + n;
        return QTest::qWaitFor([&] { return frames >= until; }, 20000);
    }
    bool shown_hovered() const {
        return hover->property("hovered").toBool() &&
               box->property("color").value<QColor>() == QColor("#ff0000");
    }

    QQuickView view;
    std::unique_ptr<QQuickItem> root;
    QQuickItem* box = nullptr;
    QObject* hover = nullptr;
    int frames = 0;
};

TEST_F(HoverTargetsTest, TheTrimBoundsTheListWhileTheHoverStaysShown) {
    QTest::mouseMove(&view, QPoint(60, 60));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown_hovered(); }, 5000));
    trimHoverTargets();
    ASSERT_EQ(heldHoverTargets(), 0);

    // What the trim mends: each frame's hover adds the handlers it reached
    // again (here the top one of the 40 and the box's, at least one a frame).
    ASSERT_TRUE(frames_pass(10));
    EXPECT_GE(heldHoverTargets(), 10)
        << "this Qt no longer keeps the frame's hover targets; the trim can go";

    VirtualScheduler clock;
    HoverTargetTrim trim(clock, 1.0);
    for (int round = 0; round < 3; ++round) {
        clock.advance(1.0);
        EXPECT_EQ(heldHoverTargets(), 0) << round;
        ASSERT_TRUE(frames_pass(5));
        EXPECT_TRUE(shown_hovered()) << "the hover goes on being shown, round " << round;
    }
    EXPECT_EQ(clock.pendingTimers(), 1u) << "one trim waits at a time";

    // Away and back: leave and enter as before.
    QTest::mouseMove(&view, QPoint(200, 60));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !hover->property("hovered").toBool(); }, 5000));
    EXPECT_EQ(box->property("color").value<QColor>(), QColor("#808080"));
    clock.advance(1.0);
    QTest::mouseMove(&view, QPoint(60, 60));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown_hovered(); }, 5000));
}

TEST_F(HoverTargetsTest, NothingIsTrimmedWhileAButtonIsDownAndTapsCountOnce) {
    QTest::mouseMove(&view, QPoint(60, 60));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown_hovered(); }, 5000));
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(60, 60));
    ASSERT_EQ(QGuiApplication::mouseButtons(), Qt::LeftButton);
    ASSERT_TRUE(frames_pass(3));
    const qsizetype held = heldHoverTargets();
    EXPECT_GT(held, 0) << "the press reached the box's handlers";
    EXPECT_FALSE(trimHoverTargets());
    EXPECT_EQ(heldHoverTargets(), held) << "a delivery may still read the list";
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(box->property("taps").toInt(), 1);

    // Nor from a loop inside the application's loop (a message box opened by
    // a release, a drag); from the application's loop itself it trims.
    std::vector<bool> trimmed;
    QEventLoop outer;
    QTimer::singleShot(0, &outer, [&] {
        trimmed.push_back(trimHoverTargets());
        QEventLoop inner;
        QTimer::singleShot(0, &inner, [&] {
            trimmed.push_back(trimHoverTargets());
            inner.quit();
        });
        inner.exec();
        outer.quit();
    });
    outer.exec();
    EXPECT_EQ(trimmed, (std::vector<bool>{true, false}));

    // Taps after trims under frames of hover: each counted once.
    for (int tap = 2; tap <= 4; ++tap) {
        ASSERT_TRUE(frames_pass(3));
        EXPECT_TRUE(trimHoverTargets());
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(60, 60), 300);
        EXPECT_EQ(box->property("taps").toInt(), tap);
    }
    EXPECT_TRUE(shown_hovered());
}

}  // namespace
}  // namespace velkor::foundation

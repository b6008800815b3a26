#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWheelEvent>
#include <QObject>
#include <QWindow>

#include "velkor/foundation/frame_requests.hpp"

using namespace velkor::foundation;

namespace {

// Counts the update requests it is given.
class CountingWindow final : public QWindow {
  public:
    int requests = 0;

  protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::UpdateRequest) ++requests;
        return QWindow::event(e);
    }
};

}  // namespace

// The request is posted, not sent: it comes when the event loop next takes
// posted events (after the turn's other changes), once per call, and only to
// a window.
TEST(FrameRequests, TheWindowsUpdateRequestComesOnTheNextTurn) {
    CountingWindow window;
    FrameRequests::drawNow(&window);
    EXPECT_EQ(window.requests, 0);
    QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    EXPECT_EQ(window.requests, 1);
    QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    EXPECT_EQ(window.requests, 1);

    QObject notAWindow;
    FrameRequests::drawNow(&notAWindow);
    FrameRequests::drawNow(nullptr);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window.requests, 1);
}

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <memory>

#include "velkor/foundation_testing/qml_test_wait.hpp"

namespace {

using velkor::foundation_testing::spin_until;

// A shown window with one rectangle, its frames counted.
struct CountedWindow {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    int frames = 0;

    explicit CountedWindow(const QByteArray& body = {}) {
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Foundation\n"
                  "Window { id: win; width: 200; height: 200; visible: true\n"
                  " Rectangle { objectName: \"box\"; width: 50; height: 50; color: \"red\" }\n" +
                      body + "}\n",
                  QUrl("qrc:/test/frames.qml"));
        window.reset(qobject_cast<QQuickWindow*>(c.create()));
        if (!window) {
            ADD_FAILURE() << c.errorString().toStdString();
            return;
        }
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, [this] { ++frames; });
        EXPECT_TRUE(spin_until([this] { return frames > 0; }));
        // The first frame's own follow-ups drawn; from here on the window is still.
        const int settled = frames;
        QEventLoop idle;
        QTimer::singleShot(100, &idle, &QEventLoop::quit);
        idle.exec();
        (void)settled;
    }
    QQuickItem* box() const { return window->findChild<QQuickItem*>("box"); }
};

}  // namespace

// The software loop draws the frame inside the update request: taking the
// posted request is the frame, with no timer waited on.
TEST(FrameRequests, AChangeBetweenFramesIsDrawnOnTheNextTurn) {
    CountedWindow w;
    ASSERT_TRUE(w.window);
    ASSERT_EQ(w.window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    const int before = w.frames;
    w.box()->setProperty("color", QColor("blue"));
    FrameRequests::drawNow(w.box());  // an item stands for its window
    FrameRequests::drawNow(w.window.get());  // a second call before the frame: no second request
    EXPECT_EQ(w.frames, before);
    QCoreApplication::sendPostedEvents(w.window.get(), QEvent::UpdateRequest);
    EXPECT_EQ(w.frames, before + 1);
    QCoreApplication::sendPostedEvents(w.window.get(), QEvent::UpdateRequest);
    EXPECT_EQ(w.frames, before + 1);
    // The frame ends with its request: the next step, straight after, is drawn
    // at once too, before the event loop has turned again.
    EXPECT_FALSE(FrameRequests::drawing(w.window.get()));
    w.box()->setProperty("color", QColor("green"));
    FrameRequests::drawNow(w.window.get());
    QCoreApplication::sendPostedEvents(w.window.get(), QEvent::UpdateRequest);
    EXPECT_EQ(w.frames, before + 2);
}

// A change made inside the window's frame (where animations tick and items
// polish and sync) asks for no request of its own: its frame comes after the
// platform's usual wait, so an animation asking in every frame stays paced.
TEST(FrameRequests, AChangeInsideAFrameWaitsForTheUsualRequest) {
    using Signal = void (QQuickWindow::*)();
    const std::vector<std::pair<const char*, Signal>> points = {
        {"afterAnimating", &QQuickWindow::afterAnimating},
        {"beforeSynchronizing", &QQuickWindow::beforeSynchronizing},
        {"afterSynchronizing", &QQuickWindow::afterSynchronizing},
        {"beforeRendering", &QQuickWindow::beforeRendering},
        {"afterRendering", &QQuickWindow::afterRendering},
        {"frameSwapped", &QQuickWindow::frameSwapped},
    };
    for (const auto& [name, signal] : points) {
        SCOPED_TRACE(name);
        CountedWindow w;
        ASSERT_TRUE(w.window);
        FrameRequests::drawNow(w.window.get());  // the window known from here on
        QCoreApplication::sendPostedEvents(w.window.get(), QEvent::UpdateRequest);
        spin_until([&] { return !FrameRequests::drawing(w.window.get()); });
        bool changed = false, wasDrawing = false;
        auto once = QObject::connect(w.window.get(), signal, w.window.get(), [&] {
            if (changed) return;
            changed = true;
            wasDrawing = FrameRequests::drawing(w.window.get());
            w.box()->setProperty("x", w.box()->x() + 10);
            FrameRequests::drawNow(w.window.get());
        }, Qt::DirectConnection);
        w.window->update();
        const int before = w.frames;
        // The frame drawn here and now: a turn of the event loop run to wait for it could also
        // run the platform's timer for the change, drawing it before the checks below.
        FrameRequests::drawNow(w.window.get());
        QCoreApplication::sendPostedEvents(w.window.get(), QEvent::UpdateRequest);
        ASSERT_TRUE(changed && w.frames > before);
        EXPECT_TRUE(wasDrawing);
        const int after = w.frames;
        QCoreApplication::sendPostedEvents(w.window.get(), QEvent::UpdateRequest);
        EXPECT_EQ(w.frames, after) << "drawn at once";
        // The usual request draws the change.
        EXPECT_TRUE(spin_until([&] { return w.frames > after; }));
        EXPECT_FALSE(FrameRequests::drawing(w.window.get()));
        QObject::disconnect(once);
    }
}

// An animation driven by its frames (each frame moves the box, which asks for
// the next) runs at the same frame rate whether or not each step also asks
// to be drawn at once: counted over the same number of ticks of a slow
// timer, with and without, alternated. Drawing at once inside the frame
// would turn it into a busy loop of hundreds of frames per tick.
TEST(FrameRequests, AnAnimationDrivenByItsFramesKeepsItsFrameRate) {
    CountedWindow w(" property bool running: false\n property bool drawAtOnce: false\n"
                    " onAfterAnimating: if (running) { contentItem.children[0].x = (contentItem.children[0].x + 1) % 100;"
                    " if (drawAtOnce) FrameRequests.drawNow(win) }\n");
    ASSERT_TRUE(w.window);
    auto framesOver = [&](bool drawAtOnce) {
        w.window->setProperty("drawAtOnce", drawAtOnce);
        w.window->setProperty("running", true);
        w.window->update();
        QTimer ticks;
        int n = 0;
        QObject::connect(&ticks, &QTimer::timeout, [&] { ++n; });
        const int before = w.frames;
        ticks.start(20);
        spin_until([&] { return n >= 10; });
        ticks.stop();
        w.window->setProperty("running", false);
        return w.frames - before;
    };
    int plain = 0, atOnce = 0;
    for (int round = 0; round < 3; ++round) {
        plain += framesOver(false);
        atOnce += framesOver(true);
    }
    EXPECT_GT(plain, 0);
    EXPECT_LE(atOnce, 2 * plain + 10) << plain << " frames paced by the platform";
}

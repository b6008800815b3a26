#pragma once
// What the Create tab's frame benchmarks share: an item found by object name,
// a step timed from its start to the window's next frame, and the median, 95th
// and 99th percentile reported against the 8 ms budget (the 95th must meet it,
// the 99th at most twice it) beside the 16.7 ms of one frame at 60 Hz.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace create_frame_timing {

inline QQuickItem* findItem(QQuickItem* from, const QString& name) {
    for (QQuickItem* child : from->childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem* i = findItem(child, name)) return i;
    }
    return nullptr;
}

inline void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs `step` and waits for the window's next frame; the milliseconds between.
inline double toFrame(QQuickWindow* window, const std::function<void()>& step) {
    QEventLoop frame;
    auto swapped = QObject::connect(window, &QQuickWindow::frameSwapped, &frame, &QEventLoop::quit,
                                    Qt::QueuedConnection);
    QTimer::singleShot(1000, &frame, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    step();
    frame.exec();
    QObject::disconnect(swapped);
    return double(t.nsecsElapsed()) / 1e6;
}

// Stamps the arrival of the window's frame request: the time before it, after
// the step's own work, is the platform waiting to start the frame (a timer of
// some 5 ms on the offscreen platform), not work of the view's.
struct FrameRequestStamp : QObject {
    QElapsedTimer clock;
    qint64 at = -1;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::UpdateRequest && at < 0) at = clock.nsecsElapsed();
        return false;
    }
};

// One key pressed and released in the window.
inline void sendKey(QQuickWindow* window, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QGuiApplication::sendEvent(window, &press);
    QGuiApplication::sendEvent(window, &release);
}

inline void report(benchmark::State& state, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["budget_ms"] = 8.0;
    state.counters["frame_ms"] = 1000.0 / 60.0;
}

}  // namespace create_frame_timing

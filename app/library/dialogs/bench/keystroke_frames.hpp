#pragma once
// What the keystroke benchmarks share: one letter typed into the focused
// field, or every 16th time Backspace over the last 15 so the text keeps its
// size (untimed); the timed steps summed; and the milliseconds a keystroke
// with their share of one 16.7 ms frame at 60 Hz.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTest>

#include <chrono>
#include <cstdint>

namespace bench_keys {

constexpr double kFrameMs = 1000.0 / 60.0;

inline void settle() {
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

inline void key(QQuickWindow* window, int64_t n) {
    if (n % 16 == 15) {
        for (int i = 0; i < 15; ++i)
            QTest::keyClick(window, Qt::Key_Backspace);
        return;
    }
    QTest::keyClick(window, char('a' + n % 26));
}

// `step(n)` timed for every keystroke n; the Backspace runs between them untimed.
template <typename Step>
void measure(benchmark::State& state, QQuickWindow* window, Step step) {
    using Clock = std::chrono::steady_clock;
    double totalMs = 0;
    int64_t n = 0;
    for (auto _ : state) {
        if (n % 16 == 15) {
            state.PauseTiming();
            key(window, n++);
            settle();
            state.ResumeTiming();
        }
        const auto t0 = Clock::now();
        step(n++);
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    const double ms = totalMs / double(state.iterations());
    state.counters["ms_per_key"] = ms;
    state.counters["share_of_frame"] = ms / kFrameMs;
}

}  // namespace bench_keys

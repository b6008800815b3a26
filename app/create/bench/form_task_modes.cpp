// Switching the Create form's task mode through all seven modes, the whole
// form loaded offscreen: from the change of `generationMode` to the next
// frame (`frameSwapped`), each switch measured, against the 8 ms budget.
// Argument 800: the application's window, 1,280 × 800, the form at the top
// of the workspace's scrolling column, what a person sees; 2400: the form
// filling a window 2,400 tall, as this was measured first. Beside it the
// first switch of a form just made, at the application's size. No outside peer.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>

#include "create_form_window.hpp"
#include "velkor/generation/params/music_parameters.hpp"

namespace {

using namespace velkor;

void BM_TaskModeSwitchToFrame(benchmark::State& state) {
    const auto made = create_form_bench::formWindowFor(state);
    create_form_bench::FormWindow& form = *made;
    if (!form.window) return;
    form.settle();
    std::vector<QString> modes;
    for (auto m : generation::params::allCases<generation::params::StudioGenerationMode>())
        modes.push_back(QString::fromUtf8(generation::params::rawValue(m)));
    std::vector<double> ms, work, waited;
    create_frame_timing::FrameRequestStamp stamp;
    form.window->installEventFilter(&stamp);
    std::size_t next = 1;
    for (auto _ : state) {
        QEventLoop frame;
        bool drawn = false;
        auto swapped = QObject::connect(form.window, &QQuickWindow::frameSwapped, &frame, [&] {
            drawn = true;
            frame.quit();
        }, Qt::QueuedConnection);
        QTimer::singleShot(2000, &frame, &QEventLoop::quit);
        QElapsedTimer t;
        t.start();
        stamp.at = -1;
        stamp.clock.start();
        form.parameters.setGenerationMode(modes[next]);
        work.push_back(double(t.nsecsElapsed()) / 1e6);
        frame.exec();
        const double took = double(t.nsecsElapsed()) / 1e6;
        QObject::disconnect(swapped);
        if (!drawn || form.parameters.generationMode() != modes[next]) {
            state.SkipWithError("the switch drew no frame");
            return;
        }
        // From the switch's work to the frame's start: the platform's wait, when it is not skipped.
        waited.push_back(stamp.at < 0 ? 0 : std::max(0.0, double(stamp.at) / 1e6 - work.back()));
        state.SetIterationTime(took / 1000.0);
        ms.push_back(took);
        next = (next + 1) % modes.size();
    }
    // The switch's own work (bindings, the cards shown and hidden) before the frame.
    std::sort(work.begin(), work.end());
    state.counters["work_median_ms"] = work[work.size() / 2];
    state.counters["work_p99_ms"] = work[std::min(work.size() - 1, work.size() * 99 / 100)];
    std::sort(waited.begin(), waited.end());
    state.counters["wait_median_ms"] = waited[waited.size() / 2];
    create_form_bench::reportFrameTimes(state, std::move(ms));
}
BENCHMARK(BM_TaskModeSwitchToFrame)->Arg(800)->Arg(2400)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(140);

// The first switch of a form just made, from text to music to each other
// mode in turn: the mode's cards, laid out while hidden, shown for the first
// time. A new form each iteration, made and settled unmeasured.
void BM_FirstTaskModeSwitchToFrame(benchmark::State& state) {
    std::vector<QString> modes;
    for (auto m : generation::params::allCases<generation::params::StudioGenerationMode>())
        if (m != generation::params::StudioGenerationMode::textToMusic)
            modes.push_back(QString::fromUtf8(generation::params::rawValue(m)));
    std::vector<double> ms;
    std::size_t next = 0;
    for (auto _ : state) {
        const auto made = create_form_bench::formWindowFor(state);
        if (!made->window) return;
        made->settle();
        const QString mode = modes[next];
        next = (next + 1) % modes.size();
        const double took = create_frame_timing::toFrame(made->window,
                                                         [&] { made->parameters.setGenerationMode(mode); });
        if (made->parameters.generationMode() != mode) {
            state.SkipWithError("the mode did not change");
            return;
        }
        state.SetIterationTime(took / 1000.0);
        ms.push_back(took);
    }
    create_form_bench::reportFrameTimes(state, std::move(ms));
}
BENCHMARK(BM_FirstTaskModeSwitchToFrame)->Arg(800)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

int main(int argc, char** argv) {
    return create_form_bench::runOffscreen(argc, argv);
}

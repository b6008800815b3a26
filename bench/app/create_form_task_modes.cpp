// Switching the Create form's task mode through all seven modes, the whole
// form loaded offscreen: from the change of `generationMode` to the next
// frame (`frameSwapped`), each switch measured, against the 16.7 ms of one
// frame at 60 Hz. Median and 99th percentile. No outside peer.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include "create_form_window.hpp"
#include "velkor/generation/music_parameters.hpp"

namespace {

using namespace velkor;

void BM_TaskModeSwitchToFrame(benchmark::State& state) {
    create_form_bench::FormWindow form(state, 2400);
    if (!form.window) return;
    form.settle();
    std::vector<QString> modes;
    for (auto m : generation::allCases<generation::StudioGenerationMode>())
        modes.push_back(QString::fromUtf8(generation::rawValue(m)));
    std::vector<double> ms;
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
        form.parameters.setGenerationMode(modes[next]);
        frame.exec();
        const double took = double(t.nsecsElapsed()) / 1e6;
        QObject::disconnect(swapped);
        if (!drawn || form.parameters.generationMode() != modes[next]) {
            state.SkipWithError("the switch drew no frame");
            return;
        }
        state.SetIterationTime(took / 1000.0);
        ms.push_back(took);
        next = (next + 1) % modes.size();
    }
    create_form_bench::reportFrameTimes(state, std::move(ms));
}
BENCHMARK(BM_TaskModeSwitchToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(140);

}  // namespace

int main(int argc, char** argv) {
    return create_form_bench::runOffscreen(argc, argv);
}

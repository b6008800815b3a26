// One keystroke in the style field of the Create tab's parameter form, with
// the whole form loaded offscreen: from the key event to the frame that shows
// it (the window's next `frameSwapped`), against the 16.7 ms of one frame at
// 60 Hz. Median and 99th percentile of the measured keystrokes. No outside peer.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>

#include "create_form_window.hpp"

namespace {

using create_frame_timing::sendKey;
using create_frame_timing::toFrame;

void BM_StyleKeystrokeToFrame(benchmark::State& state) {
    create_form_bench::FormWindow form(state, 900);
    if (!form.window) return;
    QQuickWindow* window = form.window;
    QQuickItem* field = form.item("styleField");
    if (!field) {
        state.SkipWithError("no style field");
        return;
    }
    window->requestActivate();
    field->forceActiveFocus();
    form.settle();

    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        // Type a letter, then take it back every tenth key, so the text stays short.
        const bool back = ++n % 10 == 0;
        const int key = back ? Qt::Key_Backspace : Qt::Key_A;
        const double took =
            toFrame(window, [&] { sendKey(window, key, back ? QString() : QStringLiteral("a")); });
        state.SetIterationTime(took / 1000.0);
        ms.push_back(took);
    }
    create_form_bench::reportFrameTimes(state, std::move(ms));
    if (form.parameters.value().style.size() < 21) state.SkipWithError("the keys did not reach the field");
}
BENCHMARK(BM_StyleKeystrokeToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
    return create_form_bench::runOffscreen(argc, argv);
}

// Expanding the Create form's Advanced Parameters, the whole form loaded
// offscreen: from the click on the section's header to the next frame
// (`frameSwapped`), the fourteen cards of the section and its two
// sub-sections made at once, against the 16.7 ms of one frame at 60 Hz.
// Median and 99th percentile; collapsed again between the clicks, unmeasured.
// No outside peer.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include "create_form_window.hpp"

namespace {

using create_form_bench::findItem;

bool clickAndWaitForFrame(QQuickWindow* window, QQuickItem* target, double* took) {
    const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QEventLoop frame;
    bool drawn = false;
    auto swapped = QObject::connect(window, &QQuickWindow::frameSwapped, &frame, [&] {
        drawn = true;
        frame.quit();
    }, Qt::QueuedConnection);
    QTimer::singleShot(2000, &frame, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    // Through the window system's input path, as a real click arrives.
    QTest::mouseClick(window, Qt::LeftButton, {}, at.toPoint());
    frame.exec();
    if (took) *took = double(t.nsecsElapsed()) / 1e6;
    QObject::disconnect(swapped);
    return drawn;
}

void BM_ExpandAdvancedParametersToFrame(benchmark::State& state) {
    create_form_bench::FormWindow form(state, 2400);
    if (!form.window) return;
    QQuickWindow* window = form.window;
    QQuickItem* header = form.item("advancedParametersHeader");
    if (!header) {
        state.SkipWithError("no Advanced Parameters header");
        return;
    }
    form.settle();

    std::vector<double> ms;
    for (auto _ : state) {
        double took = 0;
        if (!clickAndWaitForFrame(window, header, &took) ||
            !findItem(window->contentItem(), "negativePromptEditor")) {
            state.SkipWithError("the click did not expand the section");
            return;
        }
        state.SetIterationTime(took / 1000.0);
        ms.push_back(took);
        clickAndWaitForFrame(window, header, nullptr);  // collapse, unmeasured
    }
    create_form_bench::reportFrameTimes(state, std::move(ms));
}
BENCHMARK(BM_ExpandAdvancedParametersToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
int main(int argc, char** argv) {
    return create_form_bench::runOffscreen(argc, argv);
}

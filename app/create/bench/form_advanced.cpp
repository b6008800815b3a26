// Expanding the Create form's Advanced Parameters, the whole form loaded
// offscreen: from the click on the section's header to the next frame
// (`frameSwapped`), the fourteen cards of the section and its two
// sub-sections shown, against the 8 ms budget. Argument 800: the
// application's window, 1,280 × 800, the form in the workspace's scrolling
// column with the header 200 points under the top, what a person sees;
// 2400: the form filling a window 2,400 tall, three times the repainted area,
// as this was measured first. Collapsed again between the clicks, unmeasured.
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
    const auto made = create_form_bench::formWindowFor(state);
    create_form_bench::FormWindow& form = *made;
    if (!form.window) return;
    QQuickWindow* window = form.window;
    QQuickItem* header = form.item("advancedParametersHeader");
    if (!header) {
        state.SkipWithError("no Advanced Parameters header");
        return;
    }
    QQuickItem* content = form.item("advancedParametersContent");
    form.settle();
    if (form.column) {
        form.reveal(header, 200);
        form.settle();
    }

    std::vector<double> ms;
    for (auto _ : state) {
        double took = 0;
        if (!clickAndWaitForFrame(window, header, &took) || !content->isVisible() ||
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
BENCHMARK(BM_ExpandAdvancedParametersToFrame)->Arg(800)->Arg(2400)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
int main(int argc, char** argv) {
    return create_form_bench::runOffscreen(argc, argv);
}

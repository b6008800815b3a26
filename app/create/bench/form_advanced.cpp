// Expanding the Create form's Advanced Parameters, the whole form loaded
// offscreen: from the click on the section's header to the next frame
// (`frameSwapped`), the fourteen cards of the section and its two
// sub-sections shown, against the 8 ms budget. Argument 800: the
// application's window, 1,280 × 800, the form in the workspace's scrolling
// column with the header 200 points under the top, what a person sees;
// 2400: the form filling a window 2,400 tall, three times the repainted area,
// as this was measured first. Collapsed again between the clicks, unmeasured.
// Beside it the first expand of a form just made, at the application's size.
// No outside peer.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include <memory>

#include "create_form_window.hpp"

namespace {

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

// The form's window with the section's header where the argument puts it,
// the first frames and layouts passed; null (the state skipped) when it does
// not load.
std::unique_ptr<create_form_bench::FormWindow> collapsedForm(benchmark::State& state) {
    auto made = create_form_bench::formWindowFor(state);
    if (!made->window) return nullptr;
    QQuickItem* header = made->item("advancedParametersHeader");
    if (!header) {
        state.SkipWithError("no Advanced Parameters header");
        return nullptr;
    }
    made->settle();
    if (made->column) {
        made->reveal(header, 200);
        made->settle();
    }
    return made;
}

// Clicks the header to expand the section; the milliseconds to its frame, or
// a negative number (the state skipped) when it did not expand.
double expand(benchmark::State& state, create_form_bench::FormWindow& form) {
    double took = 0;
    if (!clickAndWaitForFrame(form.window, form.item("advancedParametersHeader"), &took) ||
        !form.item("advancedParametersContent")->isVisible() || !form.item("negativePromptEditor")) {
        state.SkipWithError("the click did not expand the section");
        return -1;
    }
    return took;
}

void BM_ExpandAdvancedParametersToFrame(benchmark::State& state) {
    const auto made = collapsedForm(state);
    if (!made) return;
    std::vector<double> ms;
    for (auto _ : state) {
        const double took = expand(state, *made);
        if (took < 0) return;
        state.SetIterationTime(took / 1000.0);
        ms.push_back(took);
        clickAndWaitForFrame(made->window, made->item("advancedParametersHeader"), nullptr);  // collapse, unmeasured
    }
    create_form_bench::reportFrameTimes(state, std::move(ms));
}
BENCHMARK(BM_ExpandAdvancedParametersToFrame)->Arg(800)->Arg(2400)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// The first expand of a form just made, the one a person meets on opening the
// section: its cards, made while it was collapsed, shown for the first time.
// A new form each iteration, made and settled unmeasured.
void BM_FirstExpandAdvancedParametersToFrame(benchmark::State& state) {
    std::vector<double> ms;
    for (auto _ : state) {
        const auto made = collapsedForm(state);
        if (!made) return;
        const double took = expand(state, *made);
        if (took < 0) return;
        state.SetIterationTime(took / 1000.0);
        ms.push_back(took);
    }
    create_form_bench::reportFrameTimes(state, std::move(ms));
}
BENCHMARK(BM_FirstExpandAdvancedParametersToFrame)->Arg(800)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
int main(int argc, char** argv) {
    return create_form_bench::runOffscreen(argc, argv);
}

// The creator dashboard's screens: the earnings chart of 120 entries drawn
// whole ("All Time") into a 900 × 200 picture, and the sales view appearing
// with a 1,000-sale list (made, laid out and rendered offscreen to its first
// picture). Real time, the GUI thread's part.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <sstream>

#include "publisher_bench_rig.hpp"
#include "velkor/publisher/screens/dashboard_presenter.hpp"
#include "velkor/publisher/screens/earnings_chart.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::screens;

namespace {

constexpr int kChartEntries = 120;
constexpr int kSaleRows = 1000;

// Timing starts at the loop, so building and filtering the entries stays out of the figure; each
// pass pays for the clear, the painter and the drawing.
void BM_EarningsChartOf120(benchmark::State& state) {
    EarningsChartFrame frame;
    // Twelve entries a year, the month without a leading zero: i = 13 gives "m13", "2017-2" and 15
    // + 481 % 400 = 96. Amounts stay within 15 to 414.
    for (int i = 0; i < kChartEntries; ++i)
        frame.entries.push_back({"m" + std::to_string(i),
                                 std::to_string(2016 + i / 12) + "-" + std::to_string(1 + i % 12),
                                 double(15 + (i * 37) % 400)});
    frame.entries = filteredChartData(frame.entries, "all");
    frame.size = QSizeF(900, 200);
    QImage img(900, 200, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The image is reused, so without the clear each pass would blend over the previous chart.
        img.fill(Qt::transparent);
        QPainter p(&img);
        drawEarningsChart(p, frame);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_EarningsChartOf120)->Unit(benchmark::kMicrosecond);

// The reply is built as one line, since the caller ends the whole script line with its own
// newline. Row 40 gets the amount 1.25 + 40 % 7 = 6.25 and the buyer "listener 9"; every row but
// the first is preceded by a comma.
std::string thousandSales() {
    std::ostringstream out;
    out << R"({"data":[)";
    for (int i = 0; i < kSaleRows; ++i)
        out << (i ? "," : "") << R"({"id":"sale-)" << i << R"(","date":"2026-11-02","track_title":"Night Drive )"
            << i << R"(","amount":)" << (1.25 + i % 7) << R"(,"buyer":"listener )" << i % 31 << "\"}";
    out << "]}";
    return out.str();
}

void BM_SalesListOfAThousandAppears(benchmark::State& state) {
    publisher_bench_rig::BridgeRig rig("on fetch_creator_sales result " + thousandSales() + "\n");
    rig.openSignedInStore();
    if (!rig.vm->hasClient()) {
        state.SkipWithError("the double did not start");
        return;
    }
    QFuture<void> fetched = rig.store->fetchSalesHistory(rig.vm.get(), "week");
    // The size is looked at only once the fetch has finished. A finished future alone does not
    // prove that the rows arrived, so a short list stops the run here.
    if (!publisher_bench_rig::spin([&] { return fetched.isFinished(); }, 60000) ||
        rig.store->salesTransactions().size() != std::size_t(kSaleRows)) {
        state.SkipWithError("the list did not land whole");
        return;
    }
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt-project.org/imports"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        import Velkor.Publisher.Screens
        ApplicationWindow {
            id: win
            width: 900; height: 700
            required property DashboardPresenter presenter
            DashboardSalesView { objectName: "sales"; width: parent.width; presenter: win.presenter }
        })",
                      QUrl("qrc:/bench_sales_view.qml"));
    for (auto _ : state) {
        // Declared before the window, so it is destroyed after it and the QML never outlives the
        // presenter it is bound to. Both are made and torn down inside the timed body.
        DashboardPresenter presenter;
        presenter.setBackend(rig.vm.get());
        presenter.setStore(rig.store.get());
        // The caller owns what the component creates. A failed creation, or a root that is no
        // window, leaves this null.
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(
            component.createWithInitialProperties(
                {{"presenter", QVariant::fromValue<QObject*>(&presenter)}})));
        if (!window) {
            state.SkipWithError(component.errorString().toStdString().c_str());
            return;
        }
        window->show();
        const QImage first = window->grabWindow();
        benchmark::DoNotOptimize(first.constBits());
        // The list holds the thousand sales, and the rows in view are drawn (only those are made).
        auto* list = window->findChild<QQuickItem*>("salesList");
        // The count comes from the model and would be right even with nothing built, so the
        // content item's children are checked too.
        auto* rows = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
        if (!list || list->property("count").toInt() != kSaleRows || !rows ||
            rows->childItems().isEmpty()) {
            state.SkipWithError("the rows did not appear");
            return;
        }
    }
}
// A fixed count replaces the library's own search for one, which would repeat the costly setup
// above.
BENCHMARK(BM_SalesListOfAThousandAppears)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object, whose constructor picks the platform plugin. A
    // value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The versions grid over 1,000 versions in a 1,280 × 800 offscreen window,
// inside a scrolling column as the workspace holds it: the column scrolled
// from the top to the end and back in steps of 40 points (a wheel's notch)
// and of 400 points (a fling), each step timed from the scroll to the frame
// that shows it, median and 99th percentile against the 16.7 ms of one frame
// at 60 Hz. Cards are handed to rows as they come near (kept ones rebound,
// else made) and given back as they go, so the scroll includes that. Beside
// it the busy time: the step's work and the frame's, without the platform's
// wait before it starts the frame. Making one card is timed apart. No outside
// peer.
#include <benchmark/benchmark.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "create_frame_timing.hpp"
#include "create_versions.hpp"
#include "offscreen_frames.hpp"
#include "velkor/create/variant_list_model.hpp"
#include "velkor/foundation/audio_output.hpp"
#include "velkor/player/audio_player.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_CreatePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Library_ViewPlugin)

namespace {

using namespace velkor;

constexpr int kVersions = 1000;

struct GridWindow {
    player::AudioPlayer player{std::make_unique<foundation::SilentAudioOutput>()};
    create::VariantListModel variants;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* flick = nullptr;

    explicit GridWindow(benchmark::State& state) {
        variants.append(create_bench::mixedVersions(kVersions));
        QQmlComponent c(&engine);
        c.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Velkor.Create\nimport Velkor.Library.View\n"
            "ApplicationWindow { id: win; width: 1280; height: 800; visible: true\n"
            " required property VariantListModel variants\n required property AudioPlayer player\n"
            " Flickable { id: flick; objectName: \"column\"; anchors.fill: parent\n"
            "  contentWidth: width; contentHeight: grid.y + grid.implicitHeight + 24\n"
            "  VariantsGridView { id: grid; x: 24; y: 400; width: flick.width - 48\n"
            "   variants: win.variants; player: win.player; sessionStore: null; backend: null\n"
            "   availableWidth: width; viewport: flick } } }\n",
            QUrl("qrc:/bench/variants_grid.qml"));
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"variants", QVariant::fromValue<QObject*>(&variants)},
             {"player", QVariant::fromValue<QObject*>(&player)}})));
        if (!window) {
            state.SkipWithError(c.errorString().toUtf8().constData());
            return;
        }
        flick = create_frame_timing::findItem(window->contentItem(), "column");
        create_frame_timing::settle(300);
    }
};

void BM_VariantsGridScroll(benchmark::State& state) {
    GridWindow w(state);
    if (!w.window) return;
    const double step = double(state.range(0));
    std::vector<double> ms, work, busy;
    create_frame_timing::FrameRequestStamp stamp;
    w.window->installEventFilter(&stamp);
    double y = 0, direction = 1;
    for (auto _ : state) {
        const double end =
            std::max(0.0, w.flick->property("contentHeight").toDouble() - w.flick->height());
        if ((direction > 0 && y >= end) || (direction < 0 && y <= 0)) direction = -direction;
        y = std::clamp(y + direction * step, 0.0, end);
        stamp.at = -1;
        stamp.clock.start();
        const double elapsed = create_frame_timing::toFrame(w.window.get(), [&] {
            QElapsedTimer t;
            t.start();
            w.flick->setProperty("contentY", y);
            work.push_back(double(t.nsecsElapsed()) / 1e6);
        });
        ms.push_back(elapsed);
        // The step's work and the frame's (polish, sync, drawing), without the wait between.
        const double waited = stamp.at < 0 ? 0 : std::max(0.0, double(stamp.at) / 1e6 - work.back());
        busy.push_back(elapsed - waited);
        state.SetIterationTime(elapsed / 1000);
    }
    // The scroll's own work (placing, making and dropping cards) before the frame is drawn.
    std::sort(work.begin(), work.end());
    state.counters["work_median_ms"] = work[work.size() / 2];
    state.counters["work_p99_ms"] = work[std::min(work.size() - 1, work.size() * 99 / 100)];
    std::sort(busy.begin(), busy.end());
    state.counters["busy_median_ms"] = busy[busy.size() / 2];
    state.counters["busy_p99_ms"] = busy[std::min(busy.size() - 1, busy.size() * 99 / 100)];
    create_frame_timing::report(state, std::move(ms));
}

// The same window's frame with nothing changed, asked by `update()`: the
// platform's wait before it starts the frame and the frame's walk of the items
// in view (nothing is dirty, so nothing is repainted). `busy_*` is the frame
// without the wait.
void BM_VariantsGridUnchangedFrame(benchmark::State& state) {
    GridWindow w(state);
    if (!w.window) return;
    w.flick->setProperty("contentY", 20000.0);
    create_frame_timing::settle(300);
    std::vector<double> ms, busy;
    create_frame_timing::FrameRequestStamp stamp;
    w.window->installEventFilter(&stamp);
    for (auto _ : state) {
        stamp.at = -1;
        stamp.clock.start();
        const double elapsed = create_frame_timing::toFrame(w.window.get(), [&] { w.window->update(); });
        ms.push_back(elapsed);
        busy.push_back(stamp.at < 0 ? elapsed : std::max(0.0, elapsed - double(stamp.at) / 1e6));
        state.SetIterationTime(elapsed / 1000);
    }
    std::sort(busy.begin(), busy.end());
    state.counters["busy_median_ms"] = busy[busy.size() / 2];
    state.counters["busy_p99_ms"] = busy[std::min(busy.size() - 1, busy.size() * 99 / 100)];
    create_frame_timing::report(state, std::move(ms));
}
// One card made in the same window (queued, generating, failed, ready by the
// argument), from its creation to the frame that shows it; `make_median_ms` is
// the making alone. What a row of cards coming into view costs, card by card.
void BM_VariantCardMake(benchmark::State& state) {
    GridWindow w(state);
    if (!w.window) return;
    const int row = int(state.range(0)) + 1;  // versions 1-4: generating, queued, failed, ready
    const create::VariantListModel& list = w.variants;
    const QModelIndex at = list.index(row, 0);
    QVariantMap initial;
    const QHash<int, QByteArray> roles = list.roleNames();
    // The roles a card shows, as its grid cell hands them over.
    for (auto it = roles.begin(); it != roles.end(); ++it)
        if (it.value() != "generatedBy")
            initial.insert(QString::fromUtf8(it.value()), list.data(at, it.key()));
    initial.insert("variants", QVariant::fromValue<QObject*>(&w.variants));
    initial.insert("player", QVariant::fromValue<QObject*>(&w.player));
    initial.insert("sessionStore", QVariant::fromValue<QObject*>(nullptr));
    initial.insert("backend", QVariant::fromValue<QObject*>(nullptr));
    initial.insert("width", 400);
    QQmlComponent c(&w.engine);
    c.setData("import Velkor.Create\nVariantCard {}\n", QUrl("qrc:/bench/variant_card.qml"));
    std::vector<double> ms, make;
    for (auto _ : state) {
        std::unique_ptr<QObject> card;
        const double elapsed = create_frame_timing::toFrame(w.window.get(), [&] {
            QElapsedTimer t;
            t.start();
            card.reset(c.createWithInitialProperties(initial));
            if (auto* item = qobject_cast<QQuickItem*>(card.get()))
                item->setParentItem(w.window->contentItem());
            make.push_back(double(t.nsecsElapsed()) / 1e6);
        });
        if (!card) {
            state.SkipWithError(c.errorString().toUtf8().constData());
            return;
        }
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
        card.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::sort(make.begin(), make.end());
    state.counters["make_median_ms"] = make[make.size() / 2];
    create_frame_timing::report(state, std::move(ms));
}
BENCHMARK(BM_VariantCardMake)->DenseRange(0, 3)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariantsGridUnchangedFrame)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);
// 1,000 versions are about 330 rows of 282 points: some 2,300 notches or 230 flings a pass.
BENCHMARK(BM_VariantsGridScroll)->Arg(40)->Iterations(3000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VariantsGridScroll)->Arg(400)->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_frames::run_offscreen(argc, argv);
}

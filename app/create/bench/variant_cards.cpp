// One hundred version cards in an offscreen window over the real player: the
// time from one card's status change (generating 0.42 to 0.43, through the
// workspace's list) to the frame that shows it, median and 99th percentile,
// against the 16.7 ms of one frame at 60 Hz; beside it the same frame with
// nothing changed. No outside peer.
#include <benchmark/benchmark.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "offscreen_frames.hpp"
#include "velkor/create/variant_list_model.hpp"
#include "velkor/create/workspace_rules.hpp"
#include "velkor/foundation/audio_output.hpp"
#include "velkor/player/audio_player.hpp"

// Two benchmarks share `Cards`, a window of version cards bound to a `VariantListModel` and an
// `AudioPlayer`. Its `waitFrame` runs a given change, then turns the event loop until the
// `frameSwapped` handler has moved `frames`. One benchmark changes the status of the first card
// through the model, and the other only asks the window to redraw. The difference between their
// results is roughly what the card's own update costs.
Q_IMPORT_QML_PLUGIN(Velkor_CreatePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Library_ViewPlugin)

namespace {

using namespace velkor;
using generation::params::Variant;
using generation::params::VariantStatus;

// A Repeater creates all its items at once, so the cards below the window's lower edge exist too.
// Five columns make 20 rows, and a row is 5 × 340 + 4 × 16 = 1764 wide, which fits the 1920 of the
// window.
constexpr int kCards = 100;
constexpr double kFrameMs = 1000.0 / 60.0;

// The player and the list are declared before the engine and the window, so they outlive the cards
// that point to them.
struct Cards {
    player::AudioPlayer player{std::make_unique<foundation::SilentAudioOutput>()};
    create::VariantListModel variants;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    int frames = 0;

    Cards() {
        std::vector<Variant> all;
        for (int i = 0; i < kCards; ++i) {
            // Every look: the first generating, then queued, failed and ready in turn.
            VariantStatus s{VariantStatus::generating{0.42}};
            // The remainder of `i` by 4 picks the status, 25 cards of each kind: card 0 keeps
            // generating, 1 is queued, 2 failed, 3 ready, and card 4 is generating again. Only
            // ready cards get an audio path below.
            if (i % 4 == 1) s = {VariantStatus::queued{}};
            if (i % 4 == 2) s = {VariantStatus::failed{"Server error (-32000): out of memory"}};
            if (i % 4 == 3) s = {VariantStatus::ready{}};
            const std::string label = create::versionLabel(i);
            all.push_back(Variant{"v" + std::to_string(i), label, "Version " + label,
                                  "Original parameters", 3, 120.7, "C major", 125, std::move(s),
                                  i % 4 == 3 ? std::optional<std::string>("/tmp/none.wav")
                                             : std::nullopt,
                                  "local"});
        }
        variants.append(std::move(all));
        QQmlComponent c(&engine);
        c.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Velkor.Create\nimport Velkor.Library.View\n"
            "ApplicationWindow { id: win; width: 1920; height: 1080; visible: true\n"
            " required property VariantListModel variants\n required property AudioPlayer player\n"
            " Grid { x: 16; y: 64; columns: 5; spacing: 16\n"
            "  Repeater { model: win.variants\n"
            "   VariantCard { width: 340; variants: win.variants; player: win.player;\n"
            "    sessionStore: null; backend: null } } } }\n",
            QUrl::fromLocalFile(QDir::tempPath() + "/bench_variant_cards.qml"));
        // Both required properties must be given at creation. If the QML doesn't load or its root
        // is not a window, the pointer stays null and the process ends with the QML error printed.
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"variants", QVariant::fromValue<QObject*>(&variants)},
             {"player", QVariant::fromValue<QObject*>(&player)}})));
        if (!window) {
            std::fprintf(stderr, "%s\n", qPrintable(c.errorString()));
            std::abort();
        }
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(),
                         [this] { ++frames; });
        // Three frames are drawn before any sample, so the building of the cards is not counted in
        // the first one.
        for (int i = 0; i < 3; ++i)
            waitFrame([this] { window->update(); });
    }
    // Milliseconds from `change` to the next drawn frame.
    template <typename F>
    double waitFrame(F change) {
        QElapsedTimer t;
        t.start();
        // The count is read before `change()` runs, so a frame swapped during the change also ends
        // the wait. A change that brings no frame returns after about 5000 ms.
        const int seen = frames;
        change();
        while (frames == seen && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return double(t.nsecsElapsed()) / 1e6;
    }
};

using bench_frames::percentile;

void BM_VariantCardProgressFrame(benchmark::State& state) {
    Cards cards;
    std::vector<double> ms;
    bool up = false;
    for (auto _ : state) {
        // The first pass sends 0.43 and the next 0.42, so each update differs from the value
        // already in the list. Repeating a value could leave nothing to redraw, and the wait would
        // then run to its limit.
        up = !up;
        const double elapsed = cards.waitFrame([&] {
            // Row 0 is generating from the start and sits at the top left of the grid, so its
            // change is in view.
            cards.variants.update(0, [&](Variant& v) {
                v.status = VariantStatus{VariantStatus::generating{up ? 0.43 : 0.42}};
            });
        });
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
    }
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["budget_ms"] = kFrameMs;
}
BENCHMARK(BM_VariantCardProgressFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

// The same frame with nothing changed: what drawing the window costs by itself.
void BM_VariantCardUnchangedFrame(benchmark::State& state) {
    Cards cards;
    std::vector<double> ms;
    for (auto _ : state) {
        // Nothing in the scene has changed, so `update()` is needed to ask for a frame at all.
        const double elapsed = cards.waitFrame([&] { cards.window->update(); });
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1000);
    }
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
}
BENCHMARK(BM_VariantCardUnchangedFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
    return bench_frames::run_offscreen(argc, argv);
}

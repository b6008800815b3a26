// The dock's costs against a 60 Hz frame (16.7 ms), on a 2,000-entry
// transcript: a text delta growing the last bubble and a new tool row, first
// through the dock model, the controller's sync and the list models only (the
// model update), then the same with the dock's view shown in a 420×800 window
// and the frame that follows drawn (polish and the lists' layout, sync,
// render); and the parse and sort of a 1,000-model page. Prints each figure
// beside the budget and as a ratio of it. Runs offscreen, with settings of its
// own.

#include <benchmark/benchmark.h>

#include <QAnimationDriver>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <vector>

#include "offscreen_frames.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/studio/copilot/dock_items.hpp"

using namespace velkor;
using namespace velkor::studio;
using nlohmann::json;

namespace {

constexpr double kFrameMs = 16.7;

// A back end whose one turn's poll document the benchmark writes.
class PageBackend final : public assistant::StudioCopilotBackend {
  public:
    std::string document;
    bool isAvailable() const override { return true; }
    assistant::CopilotResult<uint64_t> send(
        const assistant::StudioCopilotSendRequest&) override {
        return 1;
    }
    assistant::CopilotResult<std::string> poll(uint64_t) override { return document; }
    assistant::CopilotResult<void> cancel(uint64_t) override { return {}; }
    assistant::CopilotResult<void> clearHistory() override { return {}; }
    assistant::CopilotResult<bool> undo() override { return false; }
};

struct Rig {
    foundation::VirtualScheduler clock;
    chat::AgentStore store{foundation::app_defaults()};
    PageBackend* backend = nullptr;
    StudioCopilotDockController controller;
    json events = json::array();
    int seq = 0;

    Rig() {
        auto b = std::make_unique<PageBackend>();
        backend = b.get();
        StudioCopilotDockSeams seams;
        seams.model.scheduler = &clock;
        seams.model.arguments = QStringList{};
        controller.adopt(std::make_unique<StudioCopilotDockPresenter>(
            std::move(b), nullptr, store, [] { return 5; }, seams));
        auto& m = controller.presenter()->copilot();
        m.setDraft("go");
        m.send();
        // 2,000 entries: tool rows and replies in turn.
        for (int i = 0; i < 1000; ++i) {
            events.push_back({{"seq", seq++},
                              {"type", "tool_call_started"},
                              {"call_id", "c" + std::to_string(i)},
                              {"tool", "studio_x"},
                              {"tier", "perform"},
                              {"args_summary", R"({"a":1})"}});
            events.push_back({{"seq", seq++}, {"type", "text_delta"}, {"text", "reply "}});
        }
        poll();
    }
    void poll() {
        backend->document = json{{"turn_id", 1}, {"state", "running"}, {"events", events}}.dump();
        controller.presenter()->copilot().pollOnce(1);
    }
};

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// `total_ms` is what the timed loop took in all.
void report(benchmark::State& state, double total_ms) {
    state.counters["budget_ms"] = kFrameMs;
    if (state.iterations() > 0)
        state.counters["ratio"] = total_ms / static_cast<double>(state.iterations()) / kFrameMs;
}

void BM_TextDeltaToTheLastBubble(benchmark::State& state) {
    Rig rig;
    const auto start = Clock::now();
    for (auto _ : state) {
        rig.events = json::array({{{"seq", rig.seq++}, {"type", "text_delta"}, {"text", "x"}}});
        rig.poll();
    }
    report(state, ms_since(start));
}
BENCHMARK(BM_TextDeltaToTheLastBubble)->Unit(benchmark::kMillisecond);

json new_tool_row(int& seq, int n) {
    return json::array({{{"seq", seq++},
                         {"type", "tool_call_started"},
                         {"call_id", "n" + std::to_string(n)},
                         {"tool", "studio_y"},
                         {"tier", "read"},
                         {"args_summary", "{}"}}});
}

void BM_NewToolRow(benchmark::State& state) {
    Rig rig;
    int n = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        rig.events = new_tool_row(rig.seq, n++);
        rig.poll();
    }
    report(state, ms_since(start));
}
BENCHMARK(BM_NewToolRow)->Unit(benchmark::kMillisecond);

// Moves the scene's animations (the lists' scroll, QML timers) one 60 Hz step
// per frame, so a frame does the same work however long the last one took.
class FrameClock final : public QAnimationDriver {
  public:
    void step() {
        now_ += 16;
        advance();
    }
    qint64 elapsed() const override { return now_; }

  private:
    qint64 now_ = 0;
};

// The dock's view as the studio shows it, at the trailing edge of a 420×800
// window, over the rig's transcript, scrolled to its end and at rest.
struct Scene {
    Rig rig;
    FrameClock frames;
    QQuickView view;
    QQuickItem* root = nullptr;
    QQuickItem* transcript = nullptr;

    Scene() {
        frames.install();
        view.resize(420, 800);
        QQmlComponent c(view.engine());
        c.setData("import Velkor.Studio.Copilot\nStudioCopilotDock {}",
                  QUrl::fromLocalFile(QDir::tempPath() + "/copilot_dock_bench.qml"));
        root = qobject_cast<QQuickItem*>(c.createWithInitialProperties(
            {{"studio", QVariant::fromValue<QObject*>(nullptr)},
             {"panelWidth", 420},
             {"open", true},
             {"controller", QVariant::fromValue<QObject*>(&rig.controller)},
             {"width", 420},
             {"height", 800}}));
        if (!root) {
            std::fprintf(stderr, "dock view: %s\n", qPrintable(c.errorString()));
            std::abort();
        }
        view.setContent(QUrl(), nullptr, root);
        view.show();
        transcript = root->findChild<QQuickItem*>("transcript");
        // The first layout and the list's own scroll to its end run out.
        for (int i = 0; i < 20; ++i) rest();
    }
    ~Scene() {
        view.hide();
        delete root;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frames.uninstall();
    }
    // What the scene runs on its next update request: the animations step,
    // then polish (the lists lay out their rows), sync and render into the
    // window's backing store.
    void frame() {
        QCoreApplication::sendPostedEvents();
        frames.step();
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&view, &request);
    }
    // Between changes: the event loop's idle work and one more frame.
    void rest() {
        QCoreApplication::processEvents();
        frame();
    }
    const char* renderer() const {
        switch (view.rendererInterface()->graphicsApi()) {
            case QSGRendererInterface::Software: return "software renderer";
            case QSGRendererInterface::OpenGL: return "OpenGL";
            default: return "other renderer";
        }
    }
    // The transcript's last entry shows at the bottom of the list.
    bool lastEntryShows() const {
        int index = -1;
        const qreal y = transcript->property("contentY").toReal() + transcript->height() - 10;
        QMetaObject::invokeMethod(transcript, "indexAt", Q_RETURN_ARG(int, index), Q_ARG(qreal, 20),
                                  Q_ARG(qreal, y));
        return index >= 0 && index == transcript->property("count").toInt() - 1;
    }
};

// Times `change` and the frame after it together, per iteration; the counters
// split the two, and give the mean of the last tenth of the iterations (the
// longest bubble, the longest transcript). `after` runs untimed before the
// next change.
template <class Change, class After>
void framed(benchmark::State& state, Scene& scene, Change change, After after) {
    double update_ms = 0, frame_ms = 0;
    std::vector<double> totals;
    totals.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = Clock::now();
        change();
        const auto changed = Clock::now();
        scene.frame();
        const double u = std::chrono::duration<double, std::milli>(changed - start).count();
        const double f = ms_since(changed);
        update_ms += u;
        frame_ms += f;
        state.SetIterationTime((u + f) / 1000.0);
        totals.push_back(u + f);
        after();
    }
    const auto n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["update_ms"] = update_ms / n;
    state.counters["frame_ms"] = frame_ms / n;
    const size_t tenth = std::max<size_t>(totals.size() / 10, 1);
    if (totals.size() >= tenth)
        state.counters["last_tenth_ms"] =
            std::accumulate(totals.end() - static_cast<std::ptrdiff_t>(tenth), totals.end(), 0.0) /
            static_cast<double>(tenth);
    report(state, update_ms + frame_ms);
    state.SetLabel(scene.renderer());
}

// A streamed reply growing word by word: 400 deltas take the last bubble from
// "reply " to some 2,000 characters, wrapped over about forty lines.
void BM_TextDeltaToTheLastBubbleWithItsFrame(benchmark::State& state) {
    Scene scene;
    auto& rig = scene.rig;
    if (!scene.lastEntryShows()) return state.SkipWithError("the transcript is not at its end");
    framed(
        state, scene,
        [&] {
            rig.events =
                json::array({{{"seq", rig.seq++}, {"type", "text_delta"}, {"text", "word "}}});
            rig.poll();
        },
        [&] { scene.rest(); });
}
BENCHMARK(BM_TextDeltaToTheLastBubbleWithItsFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(400);

// A new row scrolls the transcript to its end over 100 ms: the frame after
// the change is timed with it; the frames of the scroll that follow are run
// untimed until the list rests at its end, and the slowest is reported.
void BM_NewToolRowWithItsFrame(benchmark::State& state) {
    Scene scene;
    auto& rig = scene.rig;
    if (!scene.lastEntryShows()) return state.SkipWithError("the transcript is not at its end");
    int n = 0;
    double slowest_scroll_ms = 0;
    bool every_row_shows = true;
    framed(
        state, scene, [&] {
            rig.events = new_tool_row(rig.seq, n++);
            rig.poll();
        },
        [&] {
            for (int i = 0; i < 8; ++i) {
                QCoreApplication::processEvents();
                const auto start = Clock::now();
                scene.frame();
                slowest_scroll_ms = std::max(slowest_scroll_ms, ms_since(start));
            }
            every_row_shows = every_row_shows && scene.lastEntryShows();
        });
    state.counters["scroll_frame_max_ms"] = slowest_scroll_ms;
    if (!every_row_shows) state.SkipWithError("a new row did not scroll into view");
}
BENCHMARK(BM_NewToolRowWithItsFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(400);

void BM_ParseAndSortAThousandModelPage(benchmark::State& state) {
    json rows = json::array();
    for (int i = 0; i < 1000; ++i)
        rows.push_back(
            {{"id", "vendor" + std::to_string(i % 17) + "/model-" + std::to_string(i)},
             {"name", "Model " + std::to_string((i * 7919) % 1000)},
             {"pricing", {{"prompt", i % 5 == 0 ? "0" : "0.5"}, {"completion", "1.25"}}}});
    const QByteArray body = QByteArray::fromStdString(json{{"data", rows}}.dump());
    std::vector<double> each;
    const auto start = Clock::now();
    for (auto _ : state) {
        const auto t = Clock::now();
        benchmark::DoNotOptimize(account::VantorelModelCatalog::page(body));
        each.push_back(ms_since(t));
    }
    report(state, ms_since(start));
    // Half a frame: the dock's list takes the page in the same one.
    state.counters["budget_ms"] = 8;
    if (!each.empty()) {
        state.counters["median_ms"] = bench_frames::percentile(each, 0.5);
        state.counters["p95_ms"] = bench_frames::percentile(each, 0.95);
        state.counters["p99_ms"] = bench_frames::percentile(each, 0.99);
    }
}
BENCHMARK(BM_ParseAndSortAThousandModelPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Settings of its own: the user's could name an endpoint and send requests.
    QTemporaryDir dir;
    foundation::SettingsDefaults defaults(dir.filePath("settings.ini"));
    foundation::install_defaults(&defaults);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    foundation::install_defaults(nullptr);
    return 0;
}

// The studio's resident size with a 64-track × 50-clip project open and every
// pane shown (browser, inspector, mixer, routing, the piano roll on a clip,
// the assistant dock), over 3,000 polls of a playing transport (about 100 s
// of real time): the size at the start and at the end, the 400 MB budget and
// the ratio, and beside them the heap held live at both ends (a leak shows
// there; allocator and script-heap slack only in the resident size), with
// the size read every 1,000 polls. Runs offscreen. VELKOR_RESIDENT_EXIT_HELD
// leaves at the end without tearing anything down, so a heap profiler
// (`heaptrack`) lists what the run still holds by where it was allocated, and
// two runs of different lengths compare by allocation site. Qt's hover list
// is trimmed as the application trims it (VELKOR_RESIDENT_UNTRIMMED: not).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QTemporaryDir>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "velkor/foundation/hover_targets.hpp"
#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/studio/window/root_presenter.hpp"

// Qt Core's hook table, as object inspectors use it (QObject's constructor
// and destructor call the two entries when set); no public header has it.
QT_BEGIN_NAMESPACE
extern Q_CORE_EXPORT quintptr qtHookData[];
QT_END_NAMESPACE

namespace {

using namespace velkor;

// QObjects made less those destroyed, on any thread, once counting starts:
// a view that keeps objects per poll or per frame shows here.
std::atomic<long> g_objects_net{0};
void count_objects() {
    constexpr int kAddQObject = 3, kRemoveQObject = 4;
    qtHookData[kAddQObject] =
        reinterpret_cast<quintptr>(+[](QObject*) { g_objects_net.fetch_add(1); });
    qtHookData[kRemoveQObject] =
        reinterpret_cast<quintptr>(+[](QObject*) { g_objects_net.fetch_sub(1); });
}

double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// What malloc holds live, after the script engine has collected its garbage:
// the resident size also counts pages the allocator keeps for reuse and a
// script heap that waits for its next collection, which come and go.
double live_heap_mb(QQmlEngine& engine) {
    engine.collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1e6;
}

template <class P>
bool spin_until(P done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The least of the live heap read after each of the next ten adoptions: one
// reading can land while the worker holds a poll's reply and its decoding
// (the heap swings by about 12 MB within a poll in a heap profile of the
// 64 x 50 project), which hid the trend.
template <class Adopted>
double settled_live_heap_mb(QQmlEngine& engine, Adopted adopted) {
    double least = live_heap_mb(engine);
    for (int i = 0; i < 10; ++i) {
        const int seen = adopted();
        spin_until([&] { return adopted() > seen; }, 30);
        least = std::min(least, live_heap_mb(engine));
    }
    return least;
}

void BM_ResidentWithEveryPaneWhilePlaying(benchmark::State& state) {
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", "velkor-bench-no-server", 1);
    QTemporaryDir dir;
    foundation::SettingsDefaults defaults(dir.filePath("settings.ini"));
    engine_client::StudioPaths paths;
    paths.arguments = {"velkor", "--studio-project", dir.filePath("Bench.vstudio").toStdString()};
    paths.temporary = dir.path().toStdString();
    studio::StudioPaneSizes sizes(&defaults);
    studio::StudioRootSeams seams;
    engine_client::RealStudioEngineSeams es;
    es.log = [](const std::string&) {};
    seams.choice = engine_client::StudioEngineFactory::makeDefault(paths, std::move(es));
    seams.defaults = &defaults;
    seams.paneSizes = &sizes;
    seams.arguments = QStringList{"velkor", "--studio-open-mixer"};
    auto& engine = *seams.choice.engine;
    for (int t = 0; t < 64; ++t) {
        const std::string tid = "t" + std::to_string(t);
        engine.send(engine_client::cmd::TrackAdd{tid, "Track " + std::to_string(t), t})
            .waitForFinished();
        for (int c = 0; c < 50; ++c)
            engine
                .send(engine_client::cmd::Catalog{"clip.placeMidi",
                                                  {{"clipId", tid + "c" + std::to_string(c)},
                                                   {"trackId", tid},
                                                   {"startTicks", c * 1920},
                                                   {"lengthTicks", 960}}})
                .waitForFinished();
    }
    // Where the size comes from: the engine with the project, the window, the panes.
    const double withProject = resident_mb();
    studio::StudioRootPresenter presenter(seams);
    handoff::StudioCoordinator coordinator{QStringList{}};
    coordinator.setSelectedTab(handoff::AppTab::Studio);
    QQuickView view;
    view.engine()->addImportPath("qrc:/qt-project.org/imports");
    view.setInitialProperties({{"coordinator", QVariant::fromValue(&coordinator)},
                               {"presenter", QVariant::fromValue(&presenter)}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1600, 900);
    view.setSource(QUrl("qrc:/qt-project.org/imports/Velkor/Studio/Window/StudioRootView.qml"));
    if (view.status() != QQuickView::Ready) {
        state.SkipWithError("the studio view did not load");
        return;
    }
    view.show();
    // As the application does; VELKOR_RESIDENT_UNTRIMMED leaves Qt's hover
    // list to grow, to compare.
    std::optional<foundation::HoverTargetTrim> hoverTrim;
    if (!qEnvironmentVariableIsSet("VELKOR_RESIDENT_UNTRIMMED"))
        hoverTrim.emplace(foundation::app_scheduler());
    studio::StudioViewModel& model = presenter.model();
    if (!spin_until([&] { return model.snapshot() && model.snapshot()->tracks.size() == 64; },
                    120)) {
        state.SkipWithError("the project never arrived");
        return;
    }
    const double withWindow = resident_mb();
    presenter.setMixerCollapsed(false);
    presenter.setBrowserCollapsed(false);
    presenter.setInspectorCollapsed(false);
    presenter.setRoutingShown(true);
    presenter.setCopilotOpen(true);
    if (auto clip = model.editableMidiClipID()) presenter.pianoRoll()->open(*clip);
    int adopted = 0;
    QObject::connect(&model, &studio::StudioViewModel::snapshotChanged, [&] { ++adopted; });
    model.play();
    spin_until([&] { return adopted >= 30; }, 60);
    const double withPanes = resident_mb();

    // VELKOR_RESIDENT_POLLS runs longer (or shorter): a cache that settles
    // flattens in the sizes read every 1,000 polls, a growth does not.
    const int polls = std::max(1000, qEnvironmentVariableIntValue("VELKOR_RESIDENT_POLLS"));
    const int total = qEnvironmentVariableIsSet("VELKOR_RESIDENT_POLLS") ? polls : 3000;
    std::vector<double> every1000;
    double start = 0, end = 0, liveStart = 0, liveEnd = 0;
    qsizetype hoverStart = 0, hoverEnd = 0;
    long objectsEnd = 0;
    for (auto _ : state) {
        start = resident_mb();
        liveStart = settled_live_heap_mb(*view.engine(), [&] { return adopted; });
        hoverStart = foundation::heldHoverTargets();
        count_objects();
        adopted = 0;
        // While the transport plays every poll hands out a snapshot.
        for (int next = 1000; next <= total; next += 1000) {
            spin_until([&] { return adopted >= next; }, 900);
            every1000.push_back(resident_mb());
        }
        end = resident_mb();
        hoverEnd = foundation::heldHoverTargets();
        objectsEnd = g_objects_net.load();
        liveEnd = settled_live_heap_mb(*view.engine(), [&] { return adopted; });
    }
    model.stop();
    spin_until([] { return false; }, 0.5);
    if (adopted < total) state.SkipWithError("fewer polls adopted than asked");
    for (size_t i = 0; i < every1000.size(); ++i)
        state.counters["mb_at_" + std::to_string((i + 1) * 1000)] = every1000[i];
    state.counters["polls"] = adopted;
    state.counters["project_mb"] = withProject;
    state.counters["window_mb"] = withWindow;
    state.counters["panes_mb"] = withPanes;
    state.counters["start_mb"] = start;
    state.counters["end_mb"] = end;
    state.counters["growth_mb"] = end - start;
    state.counters["live_start_mb"] = liveStart;
    state.counters["live_end_mb"] = liveEnd;
    state.counters["live_growth_mb"] = liveEnd - liveStart;
    state.counters["hover_targets_start"] = double(hoverStart);
    state.counters["hover_targets_end"] = double(hoverEnd);
    state.counters["qobjects_net"] = double(objectsEnd);
    state.counters["budget_mb"] = 400;
    state.counters["ratio"] = end / 400;
    // For a heap profiler: leave with everything still held, so that what
    // the run holds shows as not freed, by the place that allocated it.
    if (qEnvironmentVariableIsSet("VELKOR_RESIDENT_EXIT_HELD")) {
        std::printf("polls %d: resident %.1f -> %.1f MB, live heap %.1f -> %.1f MB\n", adopted,
                    start, end, liveStart, liveEnd);
        std::fflush(nullptr);
        std::_Exit(0);
    }
}
BENCHMARK(BM_ResidentWithEveryPaneWhilePlaying)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

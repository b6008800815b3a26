// Opening the settings window's agents pane over 1,000 agents, click to first
// frame: the pane made with its presenter and the store's list model, its
// visible rows built, and the whole 1000 × 800 window rendered and read back
// (software, offscreen). Beside it the frame of the open pane, unchanged.
// Counters: median, 95th and 99th percentile of an opening in milliseconds
// against the 8 ms it may take (half a frame: the window's own frame follows).
#include <benchmark/benchmark.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "velkor/chat/chat_stores.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"

// Times the creation and first picture of a settings pane that lists many agents, and separately
// the picture of that pane while it stays open. A shared scene writes the agents into temporary
// settings, loads the stores from them and shows a window whose Loader starts inactive. Switching
// the Loader on makes the pane and switching it off destroys it, so each opening starts from
// nothing. Every pass adds one sample, and the sorted samples become percentile counters. The
// scene needs a live application and has to be dropped before it.
Q_IMPORT_QML_PLUGIN(Velkor_Chat_ViewPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)

namespace {

using namespace velkor;
using Clock = std::chrono::steady_clock;
constexpr double kOpenBudgetMs = 8.0;
constexpr int kAgents = 1000;

// The stores are declared before the engine and window, so they outlive the QML objects bound to
// them. The constructor puts this scene's defaults and secrets in the process-wide slots, so two
// scenes must not overlap.
struct PaneScene {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    foundation::InMemorySecretStore secrets;
    ai_settings::LLMProviderSettings settings;
    library::FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
    chat::AgentStore agents{defaults, nullptr, [](const std::string&) {}};
    chat::ConversationStore conversations{&files, nullptr, [](const std::string&) {}};
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QObject* loader = nullptr;

    PaneScene() {
        foundation::install_defaults(&defaults);
        foundation::KeychainStore::install(&secrets);
        std::vector<chat::ChatAgent> list = chat::ChatAgent::builtIns();
        // The built-in agents count towards the total, so the loop tops the list up to 1,000
        // instead of adding 1,000.
        for (int i = 0; list.size() < size_t(kAgents); ++i) {
            chat::ChatAgent a = chat::ChatAgent::blankTemplate();
            a.name = "Agent " + std::to_string(i);
            a.summary = "Helps with part " + std::to_string(i) + " of the mix, one fader at a time.";
            // Agents 0, 3, 6 and so on carry this id, so the list mixes agents with and without
            // it.
            if (i % 3 == 0) a.tarvixAgentID = "tx-" + std::to_string(i);
            list.push_back(a);
        }
        // Written under the store's own key before `load()`, so the agents arrive by the same
        // decoding as a saved list.
        defaults.setValue(chat::kAgentsKey, QByteArray::fromStdString(chat::encodeAgents(list)));
        agents.load();
        // Needs the agents loaded first, as the selected agent's id comes from them.
        conversations.load(agents.selectedAgentID());
        if (agents.agents().size() != size_t(kAgents)) throw std::runtime_error("not 1,000 agents");
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Chat.View\n"
                  "ApplicationWindow {\n id: win; width: 1000; height: 800; visible: true\n"
                  " required property AgentStore agentStore\n"
                  " required property ConversationStore conversationStore\n"
                  " required property QtObject settings\n"
                  " Component { id: pane\n  AgentSettingsView { agentStore: win.agentStore;"
                  " conversationStore: win.conversationStore; settings: win.settings } }\n"
                  " Loader { objectName: \"paneLoader\"; anchors.fill: parent; active: false;"
                  " sourceComponent: pane }\n}\n",
                  QUrl::fromLocalFile(QDir::tempPath() + "/bench_agents_pane.qml"));
        // Qt 6.4 crashes making a component that is not ready: its errors instead.
        if (!c.isReady()) throw std::runtime_error(c.errorString().toStdString());
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"agentStore", QVariant::fromValue<QObject*>(&agents)},
             {"conversationStore", QVariant::fromValue<QObject*>(&conversations)},
             {"settings", QVariant::fromValue<QObject*>(&settings)}})));
        if (!window) throw std::runtime_error(c.errorString().toStdString());
        loader = window->findChild<QObject*>("paneLoader");
        if (!loader) throw std::runtime_error("no loader");
        settle();
        // One opening outside the measurement, checked: the rows are there.
        open();
        auto* item = loader->property("item").value<QQuickItem*>();
        auto* rows = item ? item->findChild<QQuickItem*>("agentList") : nullptr;
        // Checks the list's count, not the number of row items built. This trial opening also
        // takes the one-time cost of loading the pane's QML types out of the samples.
        if (!rows || rows->property("count").toInt() != kAgents)
            throw std::runtime_error("the pane does not list the 1,000 agents");
        close();
    }
    ~PaneScene() {
        // The pane's bindings refer to the stores, so the window is destroyed while they are
        // alive.
        window.reset();
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
    }
    static void settle() {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    // The click's effect: the pane made, then its first frame.
    void open() {
        // A Loader is synchronous unless told otherwise, so the pane exists when this returns and
        // its creation falls inside the timed span.
        loader->setProperty("active", true);
        benchmark::DoNotOptimize(window->grabWindow());
    }
    void close() {
        loader->setProperty("active", false);
        // The Loader deletes its item later, and `processEvents` outside a running event loop does
        // not carry out such deletions. Without this line closed panes would pile up and weigh on
        // later samples.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }
};

std::unique_ptr<PaneScene>& sceneSlot() {
    static std::unique_ptr<PaneScene> s;
    return s;
}
PaneScene& scene() {
    if (!sceneSlot()) sceneSlot() = std::make_unique<PaneScene>();
    return *sceneSlot();
}

// Median, 95th and 99th percentile of `samples` (ms) with the budget they are held to.
void reportPaneSpread(benchmark::State& state, const std::string& name, std::vector<double> samples) {
    // Sorts its own copy, taken by value; the percentiles below index into it.
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) {
        // The position is rounded down: with 100 samples the three quantiles read indexes 49, 94
        // and 98, so the 99th percentile is the second slowest, not the slowest. The empty case is
        // caught first because `size() - 1` would wrap round.
        return samples.empty() ? 0.0 : samples[std::size_t(q * double(samples.size() - 1))];
    };
    state.counters[name + "_median_ms"] = at(0.5);
    state.counters[name + "_p95_ms"] = at(0.95);
    state.counters[name + "_p99_ms"] = at(0.99);
    // Reported beside the results for comparison only; going over it fails nothing.
    state.counters[name + "_budget_ms"] = kOpenBudgetMs;
}

void BM_OpenAgentsPaneOverAThousandAgents(benchmark::State& state) {
    PaneScene& s = scene();
    std::vector<double> samples;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        s.open();
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        // Closing is kept out of the framework's own time as well; the samples already exclude it,
        // since their clock is read before this.
        state.PauseTiming();
        s.close();
        state.ResumeTiming();
    }
    reportPaneSpread(state, "open", std::move(samples));
}
BENCHMARK(BM_OpenAgentsPaneOverAThousandAgents)->Unit(benchmark::kMillisecond)->Iterations(100);

// The open pane's frame alone, nothing changed.
void BM_AgentsPaneFrameOnly(benchmark::State& state) {
    PaneScene& s = scene();
    // Opened before the loop, so making the pane is not part of a sample.
    s.loader->setProperty("active", true);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(s.window->grabWindow());
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // Leaves the pane closed for whoever uses the scene next: with the Loader already active,
    // `open()` would create nothing and time only a frame.
    s.close();
    reportPaneSpread(state, "frame", std::move(samples));
}
BENCHMARK(BM_AgentsPaneFrameOnly)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
    // A platform named by the caller is kept; only an unset or empty variable is replaced.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs the scene's destructor while `app` still exists, which the static slot alone would not
    // ensure.
    sceneSlot().reset();
    return 0;
}

// Switching the selected agent in the chat header with 5,000 conversations in
// the store (2,500 of each built-in agent, three messages each), offscreen at
// 1280 × 800 with the header and the sidebar over the real stores: from the
// choice (`chooseAgent`, as the menu item calls it) to the redrawn window,
// the sidebar's list replaced. Counters: milliseconds and their share of one
// 16.7 ms frame at 60 Hz.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/chat/chat_stores.hpp"
#include "velkor/chat/view/chat_header_presenter.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"

namespace {

using namespace velkor;
using Clock = std::chrono::steady_clock;
// Divisor for the `frames` counter, so 1.0 there means exactly one frame's time, about 16.67 ms.
constexpr double kFrameMs = 1000.0 / 60.0;

// `switching` false: the same window redrawn with nothing changed, the floor
// under the switch (the software renderer's whole picture and its read-back).
void switchAgents(benchmark::State& state, bool switching) {
    // Declared first so that it is destroyed last: the settings file and the data folder both lie
    // inside it.
    QTemporaryDir dir;
    foundation::SettingsDefaults defaults(dir.filePath("defaults.ini"));
    // This and the secret store below are installed as pointers to locals, so both must be taken
    // back before the function returns.
    foundation::install_defaults(&defaults);
    foundation::InMemorySecretStore secrets;
    foundation::KeychainStore::install(&secrets);
    library::FileStore files(defaults, dir.filePath("Data"), [](const std::string&) {});
    {
        std::vector<chat::Conversation> list;
        for (int i = 0; i < 5000; ++i) {
            chat::Conversation c;
            c.agentID = i % 2 ? chat::ChatAgent::engineerAgentID : chat::ChatAgent::velkorAgentID;
            c.title = "Conversation " + std::to_string(i);
            // Every conversation gets its own time, falling by one: 800000000 for number 0,
            // 799995001 for number 4999. No two tie, and the list is written newest first.
            c.updatedAt = 800000000.0 - i;
            for (int m = 0; m < 3; ++m) {
                chat::ChatMessage message;
                message.content = "Message " + std::to_string(m);
                c.messages.push_back(message);
            }
            list.push_back(std::move(c));
        }
        // The list goes to disk before any store exists, so the store takes it in through its
        // ordinary `load`. The file is closed, and its buffer flushed, when `f` leaves this block,
        // which must happen before that load.
        QFile f(files.appSupportDirectory() + "/conversations.json");
        const std::string text = chat::encodeConversations(list);
        if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qsizetype(text.size())) < 0)
            throw std::runtime_error("no conversations file");
    }
    {
        // The stores, engine and window live in this inner block so that they are gone before the
        // installed defaults and secret store are withdrawn below.
        ai_settings::LLMProviderSettings settings;
        chat::AgentStore agents(defaults, nullptr, [](const std::string&) {});
        agents.load();
        chat::ConversationStore conversations(&files, nullptr, [](const std::string&) {});
        // Needs the selected agent's id, so the agents are loaded first.
        conversations.load(agents.selectedAgentID());
        // Without this check a file that was not read would go unnoticed, and the run would time a
        // nearly empty sidebar.
        if (conversations.conversations().size() < 5000) throw std::runtime_error("not loaded");

        QQmlEngine engine;
        QQmlComponent c(&engine);
        c.setData(R"(
import QtQuick
import QtQuick.Layouts
import Velkor.Chat.View
Window {
    id: w
    width: 1280; height: 800; visible: true
    required property AgentStore agents
    required property ConversationStore conversations
    required property LLMProviderSettings settings
    property alias header: header
    ColumnLayout {
        anchors.fill: parent
        ChatHeaderView {
            id: header
            Layout.fillWidth: true
            agentStore: w.agents; conversationStore: w.conversations; settings: w.settings
            showsPopoutButton: true
        }
        ConversationSidebarView { agentStore: w.agents; conversationStore: w.conversations }
    }
}
)", QUrl("qrc:/bench_chat_header.qml"));
        // The window holds plain pointers to the stores on this stack. Being declared after them
        // and after the engine, it is destroyed before them.
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"agents", QVariant::fromValue<QObject*>(&agents)},
             {"conversations", QVariant::fromValue<QObject*>(&conversations)},
             {"settings", QVariant::fromValue<QObject*>(&settings)}})));
        if (!window) throw std::runtime_error(c.errorString().toStdString());
        auto* header = window->property("header").value<QQuickItem*>();
        auto* presenter =
            header ? header->property("presenter").value<chat::view::ChatHeaderPresenter*>()
                   : nullptr;
        if (!presenter) throw std::runtime_error("no header presenter");
        (void)window->grabWindow();
        const QString ids[] = {chat::ChatAgent::engineerAgentID.toString(QUuid::WithoutBraces),
                               chat::ChatAgent::velkorAgentID.toString(QUuid::WithoutBraces)};
        double totalMs = 0;
        int n = 0;
        for (auto _ : state) {
            // The target alternates with `n`: 0 gives the engineer, 1 the other agent, 2 the
            // engineer again. Each choice after the first is therefore a real change, never a
            // repeat of the current agent.
            const QUuid target(ids[n++ % 2]);
            const auto start = Clock::now();
            if (switching) presenter->chooseAgent(target.toString(QUuid::WithoutBraces));
            else window->contentItem()->update();
            // `grabWindow` renders and reads the picture back before it returns, so the clock
            // stops on a finished frame without a turn of the event loop.
            const QImage frame = window->grabWindow();
            benchmark::DoNotOptimize(frame.constBits());
            totalMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            // Checked after the time is added, so the comparison stays out of `totalMs`; a choice
            // that had no effect ends the run instead of passing as a fast switch.
            if (switching && agents.selectedAgentID() != target) throw std::runtime_error("not switched");
        }
        // Averages of the sum kept here, not of the harness's own clock. A total of 800 ms over 40
        // iterations gives 20 ms, or 1.2 frames.
        state.counters["ms"] = totalMs / double(state.iterations());
        state.counters["frames"] = totalMs / double(state.iterations()) / kFrameMs;
    }
    // Both benchmarks run in one process, so each run clears these globals before its locals go,
    // and the next installs its own.
    foundation::KeychainStore::install(nullptr);
    foundation::install_defaults(nullptr);
}
void BM_SwitchAgentWith5000ConversationsToFrame(benchmark::State& state) { switchAgents(state, true); }
BENCHMARK(BM_SwitchAgentWith5000ConversationsToFrame)->Unit(benchmark::kMillisecond)->Iterations(40);
// Same stores, window and grab as the switching run, so the difference between the two `ms` values
// is the cost of the switch itself.
void BM_UnchangedFrameWith5000Conversations(benchmark::State& state) { switchAgents(state, false); }
BENCHMARK(BM_UnchangedFrameWith5000Conversations)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform plugin when constructed. A
    // value already set in the environment is kept, so the run can be shown on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

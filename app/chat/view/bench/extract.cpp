// "Send to The Engineer" on a conversation of 2,000 messages, in an offscreen
// 1280 x 800 application window composed as the main window's tabs are: the
// tab bar over a stack of the chat view and the Create tab's whole workspace
// (`EnhancedStudioView`: its scrolling column, header, form, waveform strip and
// volume control over real stores; its presenter takes the hand-over), shown
// by the coordinator's selected tab:
// - click to request: from the press to the request handed to the bridge's
//   line writer (the typed text and the status message stored, the whole
//   history built), then to the next frame; the press's turn also as median,
//   95th and 99th percentile;
// - reply to Create: from the reply reaching the client (a progress line the
//   double sends just before the held answer, as the GUI thread takes it) to
//   the first frame swapped after the tab change, which shows the Create tab
//   with the parameters in its form; with the part up to the hand-over;
// - release to next frame: the earlier, wider figure: from the bench's own
//   release request (its trip to the double and the reply's trip back
//   included) to the next frame after the hand-over was seen, which can be
//   one frame after the one that showed the Create tab.
// Each against the 16.7 ms of one frame at 60 Hz.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "chat_bench_rig.hpp"
#include "create_frame_timing.hpp"
#include "create_tab_stack.hpp"
#include "velkor/create/enhanced_studio_presenter.hpp"
#include "velkor/foundation/audio_output.hpp"
#include "velkor/generation/generation_queue.hpp"
#include "velkor/generation/models/model_availability.hpp"
#include "velkor/generation/session_store.hpp"
#include "velkor/player/audio_player.hpp"
#include "velkor/handoff/studio_coordinator.hpp"

namespace {

using namespace velkor;
using chat_bench::Clock;
using chat_bench::msSince;
using chat_bench::turnUntil;

// The conversation's length is the argument: 2,000, and 2 for the cost that
// does not grow with it.
void extraction(benchmark::State& state) {
    const int messages = int(state.range(0));
    QTemporaryDir tmp;
    const std::string python = tmp.filePath("python3").toStdString();
    std::filesystem::create_symlink(VELKOR_BACKEND_DOUBLE, python);
    std::ofstream(python + ".scenario")
        << "no-record\non extract_music_parameters hold\n"
           "on extract_music_parameters progress {\"id\":\"\",\"stage\":\"reply\","
           "\"percent\":0,\"message\":\"\"}\n"
           "on extract_music_parameters result {\"parameters\":{\"caption\":\"dusty boom bap\","
           "\"duration\":95,\"bpm\":93,\"key\":\"D minor\",\"lyrics\":\"[Verse]\\nrain\"}}\n";
    chat_bench::Rig rig;
    rig.start(python);
    handoff::StudioCoordinator coordinator(QStringList{});
    // The Create tab's own stores, as the application makes them; a silent player.
    generation::SessionStore sessions{generation::SessionStore::Seams{
        rig.files.get(), nullptr, [](const std::string&) {}, {}}};
    generation::GenerationQueue queue;
    generation::models::ModelAvailabilityManager availability{{rig.settings.get(), nullptr}};
    player::AudioPlayer player{std::make_unique<foundation::SilentAudioOutput>()};
    QQmlEngine engine;
    QQmlComponent c(&engine);
    c.setData(create_tab_stack::windowQml("import Velkor.Chat.View\n", R"(
    required property AgentStore agents
    required property ConversationStore conversations
    required property LLMProviderSettings settings
    required property QtObject bridge
    property alias view: view
)", R"(
            EnhancedChatView {
                id: view
                agentStore: w.agents; conversationStore: w.conversations; settings: w.settings
                backend: w.bridge; studioCoordinator: w.coordinator; showsPopoutButton: true
            }
)", true),
              QUrl("qrc:/bench_chat_extract.qml"));
    QVariantMap initial = create_tab_stack::workspaceStores(
        rig.settings.get(), &coordinator, &sessions, &queue, &availability, &player);
    initial.insert({{"agents", QVariant::fromValue<QObject*>(rig.agents.get())},
                    {"conversations", QVariant::fromValue<QObject*>(rig.conversations.get())},
                    {"bridge", QVariant::fromValue<QObject*>(rig.bridge.get())}});
    std::unique_ptr<QQuickWindow> window(
        qobject_cast<QQuickWindow*>(c.createWithInitialProperties(initial)));
    if (!window) {
        state.SkipWithError(c.errorString().toUtf8().constData());
        return;
    }
    auto* view = window->property("view").value<QQuickItem*>()->property("presenter")
                     .value<chat::view::ChatViewPresenter*>();
    auto* workspace = window->property("workspace").value<QQuickItem*>()->property("p")
                          .value<create::EnhancedStudioPresenter*>();
    if (!view || !workspace) {
        state.SkipWithError("no presenter");
        return;
    }
    rig.conversations->createNewConversation(rig.agents->selectedAgentID());
    for (int i = 0; i < messages; ++i) {
        chat::ChatMessage m;
        m.role = i % 2 ? chat::ChatMessage::Role::assistant : chat::ChatMessage::Role::user;
        m.content = "Message " + std::to_string(i) + ": a slower groove with more room in the low end.";
        rig.conversations->addMessage(m);
    }
    create_frame_timing::settle(500);

    // The reply's arrival: the progress line just before the answer, taken
    // on the GUI thread in the order the lines came.
    std::optional<Clock::time_point> arrived, handedOver, createShown;
    // The hand-over as it happens: a wait on the event loop would also count
    // a frame drawn before the wait's turn ends.
    QObject::connect(
        &coordinator, &handoff::StudioCoordinator::selectedTabChanged, window.get(),
        [&] {
            if (arrived && !handedOver &&
                coordinator.selectedTab() == int(velkor::foundation::AppTab::Create))
                handedOver = Clock::now();
        },
        Qt::DirectConnection);
    QObject::connect(rig.bridge.get(), &backend::BackendViewModel::generationChanged, window.get(),
                     [&] {
                         if (rig.bridge->generationStage() == "reply") arrived = Clock::now();
                     });
    // The first frame swapped once the Create tab is in front (direct: the
    // moment itself, not when the event loop next comes round).
    QObject::connect(
        window.get(), &QQuickWindow::frameSwapped, window.get(),
        [&] {
            if (arrived && !createShown &&
                coordinator.selectedTab() == int(velkor::foundation::AppTab::Create))
                createShown = Clock::now();
        },
        Qt::DirectConnection);
    std::vector<double> toRequest, toRequestFrame, toHandOver, toCreate, releaseToNextFrame;
    for (auto _ : state) {
        // Back on the Chat tab with the last exchange's confirmation gone.
        state.PauseTiming();
        coordinator.setSelectedTab(velkor::foundation::AppTab::Chat);
        create_frame_timing::settle(50);
        view->inputText()->setText("make it 93 bpm in D minor");
        state.ResumeTiming();

        double handed = 0;
        toRequestFrame.push_back(create_frame_timing::toFrame(window.get(), [&] {
            const auto t = Clock::now();
            view->extractAndGenerate();
            handed = msSince(t);
        }));
        toRequest.push_back(handed);
        state.PauseTiming();
        // The request reaches the double before it is released.
        create_frame_timing::settle(20);
        state.ResumeTiming();

        arrived.reset();
        handedOver.reset();
        createShown.reset();
        const auto t = Clock::now();
        auto released = rig.bridge->call("__release", std::nullopt, 30);
        if (!turnUntil([&] {
                return coordinator.selectedTab() == int(velkor::foundation::AppTab::Create) &&
                       !view->isGenerating();
            }) ||
            !arrived) {
            state.SkipWithError("no hand-over");
            return;
        }
        if (!handedOver) {
            state.SkipWithError("the tab changed before the reply");
            return;
        }
        toHandOver.push_back(std::chrono::duration<double, std::milli>(*handedOver - *arrived).count());
        create_frame_timing::toFrame(window.get(), [] {});
        releaseToNextFrame.push_back(msSince(t));
        if (!turnUntil([&] { return createShown.has_value(); })) {
            state.SkipWithError("the Create tab was never shown");
            return;
        }
        toCreate.push_back(std::chrono::duration<double, std::milli>(*createShown - *arrived).count());
        state.PauseTiming();
        turnUntil([&] { return released.isFinished(); });
        if (workspace->parametersModel()->value().style != "dusty boom bap") {
            state.SkipWithError("the form did not take the parameters");
            return;
        }
        // The confirmation and the typed message go, so each press sees the same length.
        for (int i = 0; i < 2; ++i)
            rig.conversations->deleteMessage(rig.conversations->currentConversation()->messages.back().id);
        state.ResumeTiming();
    }
    // One message stored, as the GUI thread pays for it (the write runs behind).
    std::vector<double> oneWrite;
    for (int i = 0; i < 10; ++i) {
        chat::ChatMessage m;
        m.content = "one more";
        const auto t = Clock::now();
        rig.conversations->addMessage(m);
        oneWrite.push_back(msSince(t));
        rig.conversations->deleteMessage(m.id);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["click_to_request_ms"] = median(toRequest);
    // The press's own GUI turn, history built and encoded or not.
    chat_bench::reportSpread(state, "click_to_request", toRequest, 1000.0 / 60);
    state.counters["click_to_frame_ms"] = median(toRequestFrame);
    state.counters["reply_to_hand_over_ms"] = median(toHandOver);
    state.counters["reply_to_create_frame_ms"] = median(toCreate);
    // The reply handed to the Create tab, against its 8 ms budget.
    chat_bench::reportSpread(state, "reply_to_create_frame", toCreate, 8.0);
    state.counters["release_request_to_next_frame_ms"] = median(releaseToNextFrame);
    state.counters["one_message_stored_ms"] = median(oneWrite);
    state.counters["frame_ms"] = 1000.0 / 60.0;
    state.counters["messages"] = messages;
}

BENCHMARK(extraction)->Arg(2000)->Arg(2)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The parameters a reply hands to the Create tab, in an offscreen 1280 x 800
// application window composed as the main window's tabs are: the tab bar over
// a stack of a stand-in Chat page and the Create tab's whole workspace
// (`EnhancedStudioView` over real stores: its scrolling column, header, form,
// waveform strip and volume control). As the chat's extraction does with its
// reply: the parameters handed to the coordinator and the Create tab chosen,
// timed from there to the first frame swapped that shows the Create tab with
// the parameters in its form. Two sets of parameters take turns, so every
// hand-over changes the form. Back to the Chat tab between, unmeasured.
// Median, 95th and 99th percentile against the 8 ms budget. No outside peer.
#include <benchmark/benchmark.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "create_form_window.hpp"
#include "create_frame_timing.hpp"
#include "create_tab_stack.hpp"
#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/create/enhanced_studio_presenter.hpp"
#include "velkor/foundation/audio_output.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/generation/generation_queue.hpp"
#include "velkor/generation/models/model_availability.hpp"
#include "velkor/generation/session_store.hpp"
#include "velkor/player/audio_player.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/handoff/studio_coordinator.hpp"

namespace {

using namespace velkor;
using Clock = std::chrono::steady_clock;

backend::BackendViewModel::MusicParameters reply(int turn) {
    backend::BackendViewModel::MusicParameters p;
    p.caption = turn % 2 ? "dusty boom bap, vinyl crackle" : "bright synth pop with a driving beat";
    p.duration = turn % 2 ? 95 : 140;
    p.bpm = turn % 2 ? 93 : 124;
    p.key = turn % 2 ? "D minor" : "A major";
    p.lyrics = turn % 2 ? "[Verse]\nrain on the window\n[Chorus]\nhold on" : "[Verse]\nneon lights\n";
    return p;
}

bool turnUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void BM_ReplyHandedToCreate(benchmark::State& state) {
    QTemporaryDir dir;
    foundation::SettingsDefaults defaults{dir.filePath("defaults.ini")};
    foundation::install_defaults(&defaults);
    library::FileStore files(defaults, dir.filePath("Data"), [](const std::string&) {});
    ai_settings::LLMProviderSettings settings;
    handoff::StudioCoordinator coordinator(QStringList{});
    generation::SessionStore sessions{
        generation::SessionStore::Seams{&files, nullptr, [](const std::string&) {}, {}}};
    generation::GenerationQueue queue;
    generation::models::ModelAvailabilityManager availability{{&settings, nullptr}};
    player::AudioPlayer player{std::make_unique<foundation::SilentAudioOutput>()};
    QQmlEngine engine;
    QQmlComponent c(&engine);
    c.setData(create_tab_stack::windowQml("", "    required property QtObject settings\n",
                                          "            Rectangle { color: \"white\" }\n", false),
              QUrl("qrc:/bench_create_hand_over.qml"));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(
        c.createWithInitialProperties(create_tab_stack::workspaceStores(
            &settings, &coordinator, &sessions, &queue, &availability, &player))));
    if (!window) {
        state.SkipWithError(c.errorString().toUtf8().constData());
        foundation::install_defaults(nullptr);
        return;
    }
    auto* workspace = window->property("workspace").value<QQuickItem*>()->property("p")
                          .value<create::EnhancedStudioPresenter*>();
    if (!workspace) {
        state.SkipWithError("no presenter");
        foundation::install_defaults(nullptr);
        return;
    }
    // The Create tab shown once, as a person has seen it before the chat hands it work.
    coordinator.setSelectedTab(foundation::AppTab::Create);
    create_frame_timing::settle(500);

    // The first frame swapped with the Create tab in front (direct: the moment itself).
    std::optional<Clock::time_point> handed, shown;
    QObject::connect(
        window.get(), &QQuickWindow::frameSwapped, window.get(),
        [&] {
            if (handed && !shown && coordinator.selectedTab() == int(foundation::AppTab::Create))
                shown = Clock::now();
        },
        Qt::DirectConnection);
    std::vector<double> ms;
    int turn = 0;
    for (auto _ : state) {
        coordinator.setSelectedTab(foundation::AppTab::Chat);
        create_frame_timing::settle(50);
        const auto p = reply(++turn);
        shown.reset();
        handed = Clock::now();
        coordinator.setPendingParameters(p);
        coordinator.setSelectedTab(foundation::AppTab::Create);
        if (!turnUntil([&] { return shown.has_value(); })) {
            state.SkipWithError("the Create tab was never shown");
            break;
        }
        const double took = std::chrono::duration<double, std::milli>(*shown - *handed).count();
        if (workspace->parametersModel()->value().style != p.caption) {
            state.SkipWithError("the form did not take the parameters");
            break;
        }
        state.SetIterationTime(took / 1000.0);
        ms.push_back(took);
        handed.reset();
    }
    create_frame_timing::report(state, std::move(ms));
    window.reset();
    foundation::install_defaults(nullptr);
}
BENCHMARK(BM_ReplyHandedToCreate)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return create_form_bench::runOffscreen(argc, argv);
}

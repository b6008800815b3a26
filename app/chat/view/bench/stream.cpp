// A streamed chat reply, two ways:
// - 50,000 "chat_partial" notifications of 1-2 KB within one reply, from the
//   back-end double through the real bridge into the chat view (offscreen,
//   1280 x 800) until the stored reply's frame is drawn; against `cat` of the
//   same bytes to /dev/null. Counters: milliseconds, the peer's, the ratio
//   (budget 4), the frames drawn (the view repaints at most once a frame),
//   the pieces the bridge handed over (a burst folds into its newest), and
//   the GUI thread's turns that showed a piece or drew a frame (median, 95th,
//   99th percentile) against the frame.
// - a reply of 50,000 SSE deltas from the OpenAI-compatible double through
//   the Python stand-in back end and the bridge to the stored message; against
//   `curl -sN` of the same stream from the same double.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/chat/chat_stores.hpp"
#include "velkor/chat/view/chat_view_presenter.hpp"
#include "velkor/engine_client/uuid.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"

#include "chat_bench_rig.hpp"

namespace {

using namespace velkor;
using chat_bench::Clock;
using chat_bench::msSince;
using chat_bench::Rig;
using chat_bench::reportSpread;
using chat_bench::timedTurnsUntil;
using chat_bench::turnUntil;
constexpr int kPieces = 50000;

double timedShell(const std::string& command) {
    const auto t = Clock::now();
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    return msSince(t);
}

// `withView` false: the bridge and the stores alone, the floor under the view.
void partialReplies(benchmark::State& state, bool withView) {
    QTemporaryDir tmp;
    const std::string python = tmp.filePath("python3").toStdString();
    std::filesystem::create_symlink(VELKOR_BACKEND_DOUBLE, python);
    // The scenario, and the very lines the double writes, for the peer.
    {
        std::ofstream scenario(python + ".scenario");
        std::ofstream wire(tmp.filePath("wire.jsonl").toStdString());
        // The answer written at once, as a back end that keeps ahead of its
        // reader would: what is timed is the reading side, not the double's
        // fifty thousand writes.
        scenario << "no-record\non ask_velkor joined\n";
        for (int i = 0; i < kPieces; ++i) {
            const std::string text(1024 + std::size_t(i * 37) % 1024, char('a' + i % 26));
            const std::string params =
                nlohmann::json{{"id", "c"}, {"stage", "chat_partial"}, {"percent", 50}, {"message", text}}.dump();
            scenario << "on ask_velkor progress " << params << "\n";
            wire << R"({"jsonrpc":"2.0","method":"progress","params":)" << params << "}\n";
        }
        scenario << "on ask_velkor result {\"text\":\"done\"}\n";
    }
    Rig rig;
    rig.start(python);
    // The double notes its process id once it has read its scenario: the
    // first timed reply must not wait on that reading.
    if (!turnUntil([&] { return std::filesystem::exists(python + ".pid"); }))
        throw std::runtime_error("the double never read its scenario");
    chat::view::ChatViewPresenter bare;
    QQmlEngine engine;
    QQmlComponent c(&engine);
    c.setData(R"(
import QtQuick
import Velkor.Chat.View
Window {
    id: w
    width: 1280; height: 800; visible: true
    required property AgentStore agents
    required property ConversationStore conversations
    required property LLMProviderSettings settings
    required property QtObject bridge
    property alias view: view
    EnhancedChatView {
        id: view
        anchors.fill: parent
        agentStore: w.agents; conversationStore: w.conversations; settings: w.settings
        backend: w.bridge; studioCoordinator: null; showsPopoutButton: true
    }
}
)", QUrl("qrc:/bench_chat_stream.qml"));
    std::unique_ptr<QQuickWindow> window;
    chat::view::ChatViewPresenter* view = &bare;
    if (withView) {
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"agents", QVariant::fromValue<QObject*>(rig.agents.get())},
             {"conversations", QVariant::fromValue<QObject*>(rig.conversations.get())},
             {"settings", QVariant::fromValue<QObject*>(rig.settings.get())},
             {"bridge", QVariant::fromValue<QObject*>(rig.bridge.get())}})));
        if (!window) throw std::runtime_error(c.errorString().toStdString());
        auto* item = window->property("view").value<QQuickItem*>();
        view = item ? item->property("presenter").value<chat::view::ChatViewPresenter*>() : nullptr;
        if (!view) throw std::runtime_error("no chat view");
        // The screen's own first frame (every control, icon and glyph of it
        // drawn for the first time) is shown before anything is sent, as a
        // person sees it before typing: the first timed reply must not draw it.
        bool drawn = false;
        const auto first = QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] { drawn = true; });
        if (!turnUntil([&] { return drawn; })) throw std::runtime_error("the chat window never drew");
        QObject::disconnect(first);
    } else {
        bare.setSettings(rig.settings.get());
        bare.setAgentStore(rig.agents.get());
        bare.setConversationStore(rig.conversations.get());
        bare.setBackend(rig.bridge.get());
    }
    int frames = 0;
    if (window) QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] { ++frames; });
    // Pieces that arrive together fold into the newest before the GUI thread
    // takes them: what must hold is that the newest is the last one seen.
    const QString lastPiece =
        QString::fromStdString(std::string(1024 + std::size_t((kPieces - 1) * 37) % 1024, char('a' + (kPieces - 1) % 26)));
    int partials = 0;
    QString lastSeen;
    Clock::time_point firstAt, lastAt;
    QObject::connect(rig.bridge.get(), &backend::BackendViewModel::partialReplyChanged, [&] {
        if (++partials == 1) firstAt = Clock::now();
        if (!rig.bridge->partialReply().isEmpty()) {
            lastSeen = rig.bridge->partialReply();
            lastAt = Clock::now();
        }
    });
    double ours = 0, peer = 0, firstSum = 0, newestSum = 0, storedSum = 0;
    int framesSeen = 0, handedOver = 0;
    std::vector<double> ratios, turns;
    for (auto _ : state) {
        frames = 0;
        partials = 0;
        lastSeen.clear();
        const auto t = Clock::now();
        auto stored = rig.send(*view, "stream it");
        if (!timedTurnsUntil(stored, [&] { return long(partials) + frames; }, turns, 600000)) throw std::runtime_error("no reply");
        storedSum += msSince(t);
        if (window) (void)window->grabWindow();
        const double run = msSince(t);
        ours += run;
        firstSum += std::chrono::duration<double, std::milli>(firstAt - t).count();
        newestSum += std::chrono::duration<double, std::milli>(lastAt - t).count();
        framesSeen += frames;
        handedOver += partials;
        if (lastSeen != lastPiece) throw std::runtime_error("the newest piece never showed");
        // The peer right after, on the same machine's same moment.
        const double cat = timedShell("cat '" + tmp.filePath("wire.jsonl").toStdString() + "' > /dev/null");
        peer += cat;
        ratios.push_back(run / cat);
    }
    const double n = double(state.iterations());
    state.counters["ms"] = ours / n;
    state.counters["cat_ms"] = peer / n;
    state.counters["ratio"] = ours / peer;
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_budget"] = 4;
    // When the first and the newest piece reached the GUI thread and when the
    // reply was stored, from the send: where the view's time goes, against
    // the bridge alone.
    state.counters["first_piece_ms"] = firstSum / n;
    state.counters["newest_piece_ms"] = newestSum / n;
    state.counters["stored_ms"] = storedSum / n;
    // The GUI thread's busy turns in all, per reply: the view's own cost.
    state.counters["turn_total_ms"] = std::accumulate(turns.begin(), turns.end(), 0.0) / n;
    state.counters["frames"] = framesSeen / n;
    state.counters["notifications"] = kPieces;
    state.counters["gui_updates"] = handedOver / n;
    // Each turn of the GUI thread against the 60 Hz frame.
    reportSpread(state, "turn", std::move(turns), 1000.0 / 60);
}
void BM_FiftyThousandPartialRepliesToTheLastFrame(benchmark::State& state) { partialReplies(state, true); }
BENCHMARK(BM_FiftyThousandPartialRepliesToTheLastFrame)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_FiftyThousandPartialRepliesBridgeOnly(benchmark::State& state) { partialReplies(state, false); }
BENCHMARK(BM_FiftyThousandPartialRepliesBridgeOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FiftyThousandSSEDeltasToTheStoredReply(benchmark::State& state) {
    QTemporaryDir tmp;
    QProcess endpoint;
    endpoint.start("/usr/bin/python3", {QStringLiteral(VELKOR_BACKEND_FIXTURES "/sse_double.py"),
                                        tmp.filePath("sse.log"), QString::number(kPieces)});
    if (!endpoint.waitForStarted(30000) || !turnUntil([&] { return endpoint.canReadLine(); }))
        throw std::runtime_error("no endpoint double");
    const std::string url = "http://127.0.0.1:" + QString::fromUtf8(endpoint.readLine()).trimmed().toStdString();
    Rig rig;
    rig.start("/usr/bin/python3", {{"LLM_ENDPOINT_URL", url}, {"LLM_API_KEY", "bench-key"}});
    chat::view::ChatViewPresenter view;
    view.setSettings(rig.settings.get());
    view.setAgentStore(rig.agents.get());
    view.setConversationStore(rig.conversations.get());
    view.setBackend(rig.bridge.get());
    double ours = 0, peer = 0;
    for (auto _ : state) {
        const auto t = Clock::now();
        auto stored = rig.send(view, "stream it");
        if (!turnUntil(stored, 600000)) throw std::runtime_error("no reply");
        ours += msSince(t);
        if (rig.conversations->currentConversation()->messages.back().content.size() < 5u * kPieces)
            throw std::runtime_error("reply cut short");
        peer += timedShell("curl -sN -X POST -H 'Authorization: Bearer bench-key' -d '{\"stream\":true}' '" +
                           url + "/chat/completions' > /dev/null");
    }
    endpoint.kill();
    endpoint.waitForFinished(10000);
    const double n = double(state.iterations());
    state.counters["ms"] = ours / n;
    state.counters["curl_ms"] = peer / n;
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_FiftyThousandSSEDeltasToTheStoredReply)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

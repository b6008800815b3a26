// The chat's pieces on screen, offscreen at 1280 × 800: a message row holding
// 200 KB of text from its creation to its first frame (the window's whole
// picture drawn and read back), and one keystroke typed into a chat input
// that holds 20 KB, from the key to the next frame; beside the row, Qt's bare
// TextEdit of the same text, the floor under it; and the row as the chat
// list holds it (a viewport of 800 px over it), first shown and then scrolled
// through in 40 px steps, each step to its frame. A new window's events are
// handled before its first frame, as the event loop does before a person sees
// it: until then the window's content has no size, the list is 0 px tall and
// the row shows an empty bubble. Counters: milliseconds
// (mean, median, 95th and 99th percentile) and the share of one 16.7 ms frame
// at 60 Hz.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "velkor/chat/chat_agent.hpp"
#include "velkor/chat/chat_models.hpp"
#include "velkor/foundation/text_binding.hpp"
#include "offscreen_frames.hpp"
#include "prose_text.hpp"

namespace {

using namespace velkor;
using Clock = std::chrono::steady_clock;
constexpr double kFrameMs = 1000.0 / 60.0;

using chat_bench::prose;

std::unique_ptr<QQuickWindow> makeWindow(QQmlEngine& engine, const char* body,
                                         const QVariantMap& initial) {
    QQmlComponent c(&engine);
    c.setData(
        QByteArray("import QtQuick\nimport Velkor.Foundation\nimport Velkor.Chat.View\n") + body,
        QUrl("qrc:/bench_chat_views.qml"));
    std::unique_ptr<QQuickWindow> window(
        qobject_cast<QQuickWindow*>(c.createWithInitialProperties(initial)));
    if (!window) throw std::runtime_error(c.errorString().toStdString());
    return window;
}

void report(benchmark::State& state, const std::vector<double>& times);

// A list in the window must have the window's height by the first frame; with
// no size it would lay out nothing and the figure would mean nothing.
void checkSized(QQuickWindow& window) {
    auto* list = window.findChild<QQuickItem*>("list");
    if (list && list->height() != window.height())
        throw std::runtime_error("the list has no size at its first frame");
}

// Each iteration makes the window from `body`, handles its events and draws its first frame.
void firstFrames(benchmark::State& state, const char* body, const QVariantMap& initial) {
    QQmlEngine engine;
    // The types are loaded and compiled once, before the timing: the chat's own window has
    // them long before its first long message.
    (void)makeWindow(engine, body, initial)->grabWindow();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto window = makeWindow(engine, body, initial);
        QCoreApplication::processEvents();
        checkSized(*window);
        const QImage frame = window->grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (frame.isNull()) throw std::runtime_error("no frame");
    }
    report(state, times);
}

void report(benchmark::State& state, const std::vector<double>& times) {
    double total = 0;
    for (double t : times) total += t;
    state.counters["ms"] = total / double(times.size());
    state.counters["frames"] = total / double(times.size()) / kFrameMs;
    state.counters["p50_ms"] = bench_frames::percentile(times, 0.50);
    state.counters["p95_ms"] = bench_frames::percentile(times, 0.95);
    state.counters["p99_ms"] = bench_frames::percentile(times, 0.99);
    state.counters["budget_ms"] = kFrameMs;
}

const char* kRowInAList =
    "Window { id: w; width: 1280; height: 800; visible: true\n"
    " required property chatMessage message\n"
    " required property chatAgent agent\n"
    " Flickable { id: f; objectName: \"list\"; anchors.fill: parent; contentHeight: r.height\n"
    "  MessageRowView { id: r; width: w.width; message: w.message; agent: w.agent; viewport: f } } }";

QVariantMap longMessage() {
    chat::ChatMessage message;
    message.role = chat::ChatMessage::Role::assistant;
    message.content = prose(200 * 1024);
    return {{"message", QVariant::fromValue(message)},
            {"agent", QVariant::fromValue(chat::ChatAgent::builtIns()[1])}};
}

// The row as the chat list shows it, the list at its size: only the text that
// meets the list's 800 px is laid out.
void BM_MessageRowOf200KBInASizedListToFirstFrame(benchmark::State& state) {
    firstFrames(state, kRowInAList, longMessage());
}
BENCHMARK(BM_MessageRowOf200KBInASizedListToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same row scrolled from top to bottom in 40 px steps, each to its frame.
void BM_MessageRowOf200KBScrolledInAList(benchmark::State& state) {
    QQmlEngine engine;
    auto window = makeWindow(engine, kRowInAList, longMessage());
    auto* list = window->findChild<QQuickItem*>("list");
    if (!list) throw std::runtime_error("no list");
    QCoreApplication::processEvents();
    checkSized(*window);
    (void)window->grabWindow();
    std::vector<double> times;
    double y = 0;
    for (auto _ : state) {
        const double bottom = list->property("contentHeight").toDouble() - list->height();
        y = y + 40 > bottom ? 0 : y + 40;
        const auto start = Clock::now();
        list->setProperty("contentY", y);
        const QImage frame = window->grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    report(state, times);
}
BENCHMARK(BM_MessageRowOf200KBScrolledInAList)->Unit(benchmark::kMillisecond)->Iterations(400);

void BM_MessageRowOf200KBToFirstFrame(benchmark::State& state) {
    chat::ChatMessage message;
    message.role = chat::ChatMessage::Role::assistant;
    message.content = prose(200 * 1024);
    firstFrames(state,
                "Window { id: w; width: 1280; height: 800; visible: true\n"
                " required property chatMessage message\n"
                " required property chatAgent agent\n"
                " MessageRowView { width: w.width; message: w.message; agent: w.agent } }",
                {{"message", QVariant::fromValue(message)},
                 {"agent", QVariant::fromValue(chat::ChatAgent::builtIns()[1])}});
}
BENCHMARK(BM_MessageRowOf200KBToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// The floor under the row: Qt's own read-only plain TextEdit of the same text
// at the same width, alone in the window.
void BM_BareTextEditOf200KBToFirstFrame(benchmark::State& state) {
    firstFrames(state,
                "Window { id: w; width: 1280; height: 800; visible: true\n"
                " required property string content\n"
                " TextEdit { x: 88; width: w.width - 104; text: w.content; readOnly: true;"
                " textFormat: TextEdit.PlainText; wrapMode: TextEdit.Wrap;"
                " selectByMouse: true; font.pixelSize: 13 } }",
                {{"content", QString::fromStdString(prose(200 * 1024))}});
}
BENCHMARK(BM_BareTextEditOf200KBToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_KeystrokeInA20KBInputToFrame(benchmark::State& state) {
    QQmlEngine engine;
    foundation::TextBinding typed(QString::fromStdString(prose(20 * 1024)));
    auto window = makeWindow(engine,
                             "Window { id: w; width: 1280; height: 800; visible: true\n"
                             " required property TextBinding typed\n"
                             " ChatInputView { anchors.bottom: parent.bottom; width: w.width;"
                             " inputText: w.typed; isGenerating: false; canGenerate: true } }",
                             {{"typed", QVariant::fromValue(&typed)}});
    auto* editor = window->findChild<QQuickItem*>("editor");
    if (!editor) throw std::runtime_error("no editor");
    window->requestActivate();
    editor->forceActiveFocus();
    editor->setProperty("cursorPosition", typed.text().size() / 2);
    (void)window->grabWindow();
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
        QGuiApplication::sendEvent(window.get(), &press);
        QGuiApplication::sendEvent(window.get(), &release);
        const QImage frame = window->grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    if (typed.text().size() < 20 * 1024 + state.iterations())
        throw std::runtime_error("the keys did not reach the editor");
    state.counters["ms"] = totalMs / double(state.iterations());
    state.counters["frames"] = totalMs / double(state.iterations()) / kFrameMs;
}
BENCHMARK(BM_KeystrokeInA20KBInputToFrame)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A keystroke in the agent editor's System Prompt editor holding 50 KB of
// text, keystroke to frame: the key event into the editor, the presenter's
// draft and every binding that follows, then the whole 1280 × 800 window
// rendered and read back (software, offscreen); beside it the frame of the
// unchanged window. Counters: milliseconds a keystroke and their share of one
// 16.7 ms frame at 60 Hz.
#include <benchmark/benchmark.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "velkor/chat/view/agent_editor_presenter.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/user_defaults.hpp"

// Measures how long a typed character takes to show in a window whose prompt editor holds a long
// text. One scene, built on first use and shared by both benchmarks, owns the settings, presenter,
// QML engine and window, and throws while being built if the editor is not ready to type into.
// Each timed pass sends a key straight to the window and grabs the picture, or only grabs it for
// comparison. The main function must drop the scene before the application object is destroyed.
Q_IMPORT_QML_PLUGIN(Velkor_Chat_ViewPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)

namespace {

using namespace velkor;
using Clock = std::chrono::steady_clock;
constexpr double kFrameMs = 1000.0 / 60.0;

// Walks the visual tree depth first, because a popup's content is shown under the window's overlay
// and is reached there through child items. Returns the first match, or null, also for a null
// start.
QQuickItem* findNamed(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = findNamed(child, name)) return found;
    return nullptr;
}

// Only one may live at a time, since it installs pointers to its own members as the process-wide
// defaults and secret store. Members are destroyed in reverse order, so the engine goes before the
// presenter and settings its objects refer to.
struct EditorScene {
    QTemporaryDir tmp, home;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    foundation::InMemorySecretStore secrets;
    ai_settings::LLMProviderSettings settings;
    std::unique_ptr<chat::view::AgentEditorPresenter> presenter;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* editor = nullptr;

    EditorScene() {
        foundation::install_defaults(&defaults);
        foundation::KeychainStore::install(&secrets);
        chat::ChatAgent agent = chat::ChatAgent::blankTemplate();
        // 50 KB of prompt in lines of 80 characters.
        std::string prompt;
        // Whole lines are added, so the text ends just past the limit: at 73 bytes a line, 702
        // lines make 51,246 bytes against 51,200.
        while (prompt.size() < 50 * 1024)
            prompt += "You are a mixing engineer; answer with settings, then the reason why.   \n";
        agent.systemPrompt = prompt;
        presenter =
            std::make_unique<chat::view::AgentEditorPresenter>(agent, &settings, home.path());
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Chat.View\n"
                  "ApplicationWindow {\n id: win; width: 1280; height: 800; visible: true\n"
                  " required property AgentEditorPresenter presenter\n"
                  " AgentEditorView { objectName: \"sheet\"; presenter: win.presenter }\n}\n",
                  QUrl::fromLocalFile(QDir::tempPath() + "/bench_agent_editor.qml"));
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"presenter", QVariant::fromValue<QObject*>(presenter.get())}})));
        if (!window) throw std::runtime_error(c.errorString().toStdString());
        QObject* sheet = window->findChild<QObject*>("sheet");
        QMetaObject::invokeMethod(sheet, "open");
        const auto until = Clock::now() + std::chrono::seconds(30);
        // The sheet counts as open only once its property says so, which needs the event loop to
        // turn. Running out of the 30 seconds does not throw here; the state of the sheet goes
        // into the message below if no editor is found.
        while (!sheet->property("opened").toBool() && Clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        settle();
        QQuickItem* top = window->contentItem();  // the root, the overlay included
        QQuickItem* area = findNamed(top, "systemPromptEditor");
        editor = area ? area->property("editor").value<QQuickItem*>() : nullptr;
        if (!editor)
            throw std::runtime_error("no System Prompt editor (sheet opened: " +
                                     std::to_string(sheet->property("opened").toBool()) +
                                     ", area " + std::to_string(area != nullptr) + ")");
        // The window hands key events to the item with active focus, so without this the typed
        // characters would not reach the editor.
        editor->forceActiveFocus();
        // Position 25,600 is about the middle of the text, so each insertion has some 25 KB after
        // it to move.
        editor->setProperty("cursorPosition", 25 * 1024);
        settle();
        if (presenter->systemPrompt().size() < 50 * 1024)
            throw std::runtime_error("the editor does not hold 50 KB");
        const QImage frame = window->grabWindow();
        // The grabbed picture is in device pixels: at a ratio of 2 it must be 2560 × 1600.
        if (frame.size() != QSize(1280, 800) * window->devicePixelRatio())
            throw std::runtime_error("the window's picture is not 1280 x 800");
    }
    // The window goes first, while the presenter and the installed stores still exist; the global
    // pointers are then cleared before the members they point to are destroyed.
    ~EditorScene() {
        window.reset();
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
    }
    static void settle() {
        // Several passes, because handling one event may post others. The count is fixed, so this
        // does not wait for a slow condition.
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    // One typed character, delivered as the window delivers a key.
    void keystroke() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        // Sent, not posted: the handlers have run when the call returns, so the grab that follows
        // needs no turn of the event loop to see the new text.
        QCoreApplication::sendEvent(window.get(), &press);
        QCoreApplication::sendEvent(window.get(), &release);
    }
};

// Made on first use and dropped before the application goes.
std::unique_ptr<EditorScene>& sceneSlot() {
    static std::unique_ptr<EditorScene> s;
    return s;
}
EditorScene& scene() {
    if (!sceneSlot()) sceneSlot() = std::make_unique<EditorScene>();
    return *sceneSlot();
}

void report(benchmark::State& state, double totalMs) {
    // For example, 100 passes taking 833 ms give 8.33 ms each, a share of 0.5 of a 60 Hz frame.
    const double ms = totalMs / double(state.iterations());
    state.counters["ms_per_keystroke"] = ms;
    state.counters["share_of_frame"] = ms / kFrameMs;
}

void BM_SystemPromptKeystrokeToFrame(benchmark::State& state) {
    EditorScene& s = scene();
    // Taken on each run because the scene is shared and keeps the characters typed by earlier
    // runs.
    const qsizetype before = s.presenter->systemPrompt().size();
    double totalMs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        s.keystroke();
        benchmark::DoNotOptimize(s.window->grabWindow());
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    // Every pass must add exactly one character to the draft. Otherwise the times would describe a
    // window that ignored the keys, and the run is marked as failed.
    if (s.presenter->systemPrompt().size() != before + qsizetype(state.iterations()))
        state.SkipWithError("the keystrokes did not reach the draft");
    report(state, totalMs);
}
// A fixed count also bounds the growth of the text to 100 characters a run.
BENCHMARK(BM_SystemPromptKeystrokeToFrame)->Unit(benchmark::kMillisecond)->Iterations(100);

// The frame alone, nothing changed: what a whole software frame of the window costs here.
void BM_EditorFrameOnly(benchmark::State& state) {
    EditorScene& s = scene();
    double totalMs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(s.window->grabWindow());
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    report(state, totalMs);
}
BENCHMARK(BM_EditorFrameOnly)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
    // Must precede the application object, which picks its platform plugin when constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A function-local static would outlive `app`, and the window and engine must not.
    sceneSlot().reset();
    return 0;
}

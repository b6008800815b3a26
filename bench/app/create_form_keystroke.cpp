// One keystroke in the style field of the Create tab's parameter form, with
// the whole form loaded offscreen: from the key event to the frame that shows
// it (the window's next `frameSwapped`), against the 16.7 ms of one frame at
// 60 Hz. Median and 99th percentile of the measured keystrokes. No outside peer.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <vector>

#include "create_frame_timing.hpp"
#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/create/music_parameters_model.hpp"

namespace {

using namespace velkor;

using namespace create_frame_timing;

void BM_StyleKeystrokeToFrame(benchmark::State& state) {
    QQmlEngine engine;
    create::MusicParametersModel parameters;
    ai_settings::LLMProviderSettings settings;
    QQmlComponent c(&engine);
    c.setData("import QtQuick\nimport Velkor.Create\n"
              "Window {\n width: 1280; height: 900; visible: true\n"
              " required property QtObject params\n required property QtObject settings\n"
              " ParameterControlsView { anchors.fill: parent; parameters: params\n"
              "  isEnhancingCaption: false; availableWidth: width\n"
              "  llmSettings: settings; modelAvailability: null; library: null }\n}\n",
              QUrl("qrc:/bench/form.qml"));
    std::unique_ptr<QObject> made(c.createWithInitialProperties(
        {{"params", QVariant::fromValue<QObject*>(&parameters)},
         {"settings", QVariant::fromValue<QObject*>(&settings)}}));
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    if (!window) {
        state.SkipWithError(c.errorString().toUtf8().constData());
        return;
    }
    QQuickItem* field = findItem(window->contentItem(), "styleField");
    if (!field) {
        state.SkipWithError("no style field");
        return;
    }
    window->requestActivate();
    field->forceActiveFocus();
    settle(300);

    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        // Type a letter, then take it back every tenth key, so the text stays short.
        const bool back = ++n % 10 == 0;
        const int key = back ? Qt::Key_Backspace : Qt::Key_A;
        const double took =
            toFrame(window, [&] { sendKey(window, key, back ? QString() : QStringLiteral("a")); });
        state.SetIterationTime(took / 1000.0);
        ms.push_back(took);
    }
    report(state, std::move(ms));
    if (parameters.value().style.size() < 21) state.SkipWithError("the keys did not reach the field");
}
BENCHMARK(BM_StyleKeystrokeToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

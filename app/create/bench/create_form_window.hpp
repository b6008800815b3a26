#pragma once
// What the Create form's frame benchmarks share: the whole parameter form in
// an offscreen window over a real parameter model and settings, items found
// by object name, and the median and 99th percentile against one 60 Hz frame.
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <memory>
#include <vector>

#include "create_frame_timing.hpp"
#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/create/music_parameters_model.hpp"

namespace create_form_bench {

using create_frame_timing::findItem;

// The form `height` points tall and 1,280 wide; `window` is null (and the
// state skipped with the reason) when it does not load.
struct FormWindow {
    QQmlEngine engine;
    velkor::create::MusicParametersModel parameters;
    velkor::ai_settings::LLMProviderSettings settings;
    std::unique_ptr<QObject> made;
    QQuickWindow* window = nullptr;

    FormWindow(benchmark::State& state, int height) {
        QQmlComponent c(&engine);
        c.setData(QStringLiteral("import QtQuick\nimport Velkor.Create\n"
                                 "Window {\n width: 1280; height: %1; visible: true\n"
                                 " required property QtObject params\n"
                                 " required property QtObject settings\n"
                                 " ParameterControlsView { anchors.fill: parent; parameters: params\n"
                                 "  isEnhancingCaption: false; availableWidth: width\n"
                                 "  llmSettings: settings; modelAvailability: null; library: null }\n}\n")
                      .arg(height)
                      .toUtf8(),
                  QUrl("qrc:/bench/form.qml"));
        made.reset(c.createWithInitialProperties(
            {{"params", QVariant::fromValue<QObject*>(&parameters)},
             {"settings", QVariant::fromValue<QObject*>(&settings)}}));
        window = qobject_cast<QQuickWindow*>(made.get());
        if (!window) state.SkipWithError(c.errorString().toUtf8().constData());
    }
    QQuickItem* item(const char* name) const {
        return findItem(window->contentItem(), QString::fromLatin1(name));
    }
    // Lets the first frames and layouts pass before anything is measured.
    void settle() {
        window->requestActivate();
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

inline void reportFrameTimes(benchmark::State& state, std::vector<double> ms) {
    create_frame_timing::report(state, std::move(ms));
}

// The benchmarks' main: an offscreen application, then every registered benchmark.
inline int runOffscreen(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace create_form_bench

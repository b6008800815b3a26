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

#include <algorithm>
#include <memory>
#include <vector>

#include "create_frame_timing.hpp"
#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/create/music_parameters_model.hpp"

namespace create_form_bench {

using create_frame_timing::findItem;

// The form in a window of the application's size, 1,280 × 800, inside a
// scrolling column as the workspace holds it (24 points each side, the
// cards made as they meet the column's viewport, a window's height of room
// below where the workspace has its other views), so a frame repaints what
// a person sees; or, given a `height`, the form filling a window that tall
// and 1,280 wide. `window` is null (and the state skipped with the reason)
// when it does not load.
struct FormWindow {
    QQmlEngine engine;
    velkor::create::MusicParametersModel parameters;
    velkor::ai_settings::LLMProviderSettings settings;
    std::unique_ptr<QObject> made;
    QQuickWindow* window = nullptr;
    QQuickItem* column = nullptr;

    explicit FormWindow(benchmark::State& state)
        : FormWindow(state, QStringLiteral(
              "Window {\n width: 1280; height: 800; visible: true\n"
              " required property QtObject params\n"
              " required property QtObject settings\n"
              " Flickable { id: column; objectName: \"workspaceColumn\"; anchors.fill: parent\n"
              "  contentWidth: width; contentHeight: form.implicitHeight + 48 + height\n"
              "  ParameterControlsView { id: form; x: 24; y: 24; width: column.width - 48\n"
              "   parameters: params; isEnhancingCaption: false; availableWidth: width\n"
              "   llmSettings: settings; modelAvailability: null; library: null; viewport: column } } }\n")) {
        if (window) column = item("workspaceColumn");
    }
    FormWindow(benchmark::State& state, int height)
        : FormWindow(state, QStringLiteral(
              "Window {\n width: 1280; height: %1; visible: true\n"
              " required property QtObject params\n"
              " required property QtObject settings\n"
              " ParameterControlsView { anchors.fill: parent; parameters: params\n"
              "  isEnhancingCaption: false; availableWidth: width\n"
              "  llmSettings: settings; modelAvailability: null; library: null }\n}\n")
                                .arg(height)) {}
    // Scrolls the column so that `target` stands `below` points under the window's top.
    void reveal(QQuickItem* target, double below) {
        if (!column) return;
        auto* content = column->property("contentItem").value<QQuickItem*>();
        const double end = std::max(0.0, column->property("contentHeight").toDouble() - column->height());
        const double at = target->mapToItem(content, QPointF(0, 0)).y() - below;
        column->setProperty("contentY", std::clamp(at, 0.0, end));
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

private:
    FormWindow(benchmark::State& state, const QString& window_qml) {
        QQmlComponent c(&engine);
        c.setData(("import QtQuick\nimport Velkor.Create\n" + window_qml).toUtf8(),
                  QUrl("qrc:/bench/form.qml"));
        made.reset(c.createWithInitialProperties(
            {{"params", QVariant::fromValue<QObject*>(&parameters)},
             {"settings", QVariant::fromValue<QObject*>(&settings)}}));
        window = qobject_cast<QQuickWindow*>(made.get());
        if (!window) state.SkipWithError(c.errorString().toUtf8().constData());
    }
};

// The window a benchmark's argument names: 800, the application's, else the
// form filling a window that tall.
inline std::unique_ptr<FormWindow> formWindowFor(benchmark::State& state) {
    if (state.range(0) == 800) return std::make_unique<FormWindow>(state);
    return std::make_unique<FormWindow>(state, int(state.range(0)));
}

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

// The form's audio file chooser as a real QtQuick.Dialogs dialog under Xvfb
// (create.live): on a folder holding a sox-made WAV and a text file it offers
// the WAV only, and choosing it fills the reference field alone.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>

#include "qml_view_support.hpp"
#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/create/parameter_form_presenter.hpp"

using namespace velkor;
using namespace velkor::create;

namespace {

// Walks the visual tree depth first and appends matches to `out` without clearing it, so a caller
// that reads repeatedly has to empty the vector itself. The pointers are borrowed from the scene
// and stay good only while the dialog keeps those delegates.
void live_dialog_items(QQuickItem* from, std::vector<QQuickItem*>& out) {
    for (QQuickItem* child : from->childItems()) {
        if (child->objectName().startsWith("fileDialogDelegate")) out.push_back(child);
        live_dialog_items(child, out);
    }
}

// Tests the condition before looking at the clock, so a condition that already holds succeeds at
// once. `qWait` keeps the event loop running between tries; without it the dialog could not load,
// draw or answer while the test waits.
bool live_dialog_wait(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(20);
    }
    return true;
}

}  // namespace

TEST(LiveAudioDialog, OffersTheWavNotTheTextFileAndFillsTheReference) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    QTemporaryDir folder;
    const QString wav = folder.path() + "/take.wav";
    const std::string sox = "sox -n -r 8000 -c 1 -b 16 '" + wav.toStdString() +
                            "' synth 0.5 sine 440 vol 0.3 2>/dev/null";
    ASSERT_EQ(std::system(sox.c_str()), 0);
    {
        // The inner scope closes the file, so its text is on disk before the dialog lists the
        // folder.
        QFile text(folder.path() + "/notes.txt");
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not audio\n");
    }
    // The engine, parameters and settings are declared before `made`, so the window that uses them
    // is destroyed first.
    QQmlEngine engine;
    MusicParametersModel parameters;
    // A value set beforehand lets the last check notice a write to the wrong field.
    parameters.setSourceAudioPath("/old/source.wav");
    ai_settings::LLMProviderSettings settings;
    QQmlComponent c(&engine);
    c.setData("import QtQuick\nimport Velkor.Create\n"
              "Window {\n width: 1100; height: 760; visible: true\n"
              " required property QtObject params\n required property QtObject settings\n"
              " ParameterControlsView { objectName: \"form\"; anchors.fill: parent; parameters: params\n"
              "  isEnhancingCaption: false; availableWidth: width\n"
              "  llmSettings: settings; modelAvailability: null; library: null }\n}\n",
              QUrl::fromLocalFile(QDir::tempPath() + "/live_dialog_test.qml"));
    // The required properties have to be given at creation. If creation fails the result is null,
    // the cast below yields null too, and the assertion prints the QML errors.
    std::unique_ptr<QObject> made(c.createWithInitialProperties(
        {{"params", QVariant::fromValue<QObject*>(&parameters)},
         {"settings", QVariant::fromValue<QObject*>(&settings)}}));
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    ASSERT_TRUE(window) << c.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QObject* dialog = window->findChild<QObject*>("audioFileDialog");
    auto* form = window->findChild<QQuickItem*>("form");
    ASSERT_TRUE(dialog && form);
    auto* presenter = form->property("p").value<ParameterFormPresenter*>();
    ASSERT_TRUE(presenter);
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(folder.path()));

    // The target is in place before the picker is presented, so the dialog never opens without
    // knowing which field it fills.
    presenter->picker()->target = generation::params::StudioAudioPickTarget::reference;
    presenter->picker()->setIsPresented(true);
    // The folder's list fills and then takes the filter: wait for the WAV with the text file gone.
    std::vector<QQuickItem*> rows;
    QStringList names;
    // Both lists are rebuilt on each poll, because delegates may come and go while the folder
    // loads and an old pointer could dangle.
    auto read = [&] {
        rows.clear();
        names.clear();
        live_dialog_items(window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                              : window->contentItem(),
                          rows);
        // Hidden delegates stay in `rows` but give no name, so a filtered row that is merely
        // hidden counts as gone.
        for (QQuickItem* r : rows)
            if (r->isVisible()) names << r->property("fileName").toString();
        return names.contains("take.wav") && !names.contains("notes.txt");
    };
    // The result is not asserted: on a timeout the two checks below fail and print the names that
    // were seen.
    live_dialog_wait(read, 10000);
    EXPECT_TRUE(names.contains("take.wav")) << names.join(", ").toStdString();
    EXPECT_FALSE(names.contains("notes.txt")) << names.join(", ").toStdString();

    // Choosing the WAV fills the reference field and nothing else.
    QQuickItem* row = nullptr;
    // No events have run since the last `read`, so the collected row pointers are still current.
    for (QQuickItem* r : rows)
        if (r->property("fileName").toString() == "take.wav") row = r;
    create_view_click(window, row);
    // The click has to reach `selectedFile` before the dialog is accepted, or there would be no
    // choice to hand over.
    ASSERT_TRUE(live_dialog_wait(
        [&] { return dialog->property("selectedFile").toUrl() == QUrl::fromLocalFile(wav); }, 5000))
        << dialog->property("selectedFile").toUrl().toString().toStdString();
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(live_dialog_wait([&] { return !presenter->picker()->isPresented(); }));
    EXPECT_EQ(parameters.value().referenceAudioPath, wav.toStdString());
    EXPECT_EQ(parameters.value().sourceAudioPath, "/old/source.wav");
}

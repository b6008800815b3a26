// The size of the Create tab's item trees: every item a version card of each
// status holds (and how many of them are shown), the expanded Advanced
// Parameters section's and each of its cards'. The software renderer walks
// every one of them in each frame, so these are what a frame's walk costs.
// With a folder argument, also the pictures of the versions grid and of the
// expanded form at 1,280 × 800 and 1,920 × 1,080, the column scrolled a
// window's height at a time, to compare two builds pixel by pixel. `--tree`
// prints each card's tree, one line an item.
#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "create_versions.hpp"
#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/create/music_parameters_model.hpp"
#include "velkor/create/variant_list_model.hpp"
#include "velkor/foundation/audio_output.hpp"
#include "velkor/player/audio_player.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_CreatePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Library_ViewPlugin)

namespace {

using namespace velkor;

struct Count {
    int items = 0;
    int shown = 0;
};

// Every item under `root`, itself included; shown: visible with every parent.
Count countItems(const QQuickItem* root) {
    Count c{1, root->isVisible() ? 1 : 0};
    for (const QQuickItem* child : root->childItems()) {
        const Count sub = countItems(child);
        c.items += sub.items;
        c.shown += sub.shown;
    }
    return c;
}

void forEachItem(QQuickItem* root, const std::function<void(QQuickItem*)>& f) {
    f(root);
    for (QQuickItem* child : root->childItems()) forEachItem(child, f);
}

QQuickItem* findItem(QQuickItem* from, const QString& name) {
    QQuickItem* found = nullptr;
    forEachItem(from, [&](QQuickItem* i) {
        if (!found && i->objectName() == name) found = i;
    });
    return found;
}

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool g_tree = false;

// The tree under `item`, one line an item: its type, name and whether it is shown.
void printTree(const QQuickItem* item, int depth) {
    QString type = QString::fromLatin1(item->metaObject()->className());
    type.truncate(type.indexOf(QLatin1String("_QML")) < 0 ? type.size() : type.indexOf(QLatin1String("_QML")));
    std::printf("%*s%s %s%s\n", 2 * depth, "", qPrintable(type), qPrintable(item->objectName()),
                item->isVisible() ? "" : " (hidden)");
    for (const QQuickItem* child : item->childItems()) printTree(child, depth + 1);
}

void print(const char* what, const QQuickItem* item) {
    const Count c = countItems(item);
    std::printf("%-10s %-36s items %4d  shown %4d\n", what, qPrintable(item->objectName()), c.items, c.shown);
    if (g_tree) printTree(item, 1);
}

std::unique_ptr<QQuickWindow> makeWindow(QQmlEngine& engine, const QByteArray& qml, const QVariantMap& with) {
    QQmlComponent c(&engine);
    c.setData(qml, QUrl("qrc:/tools/item_tree.qml"));
    std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(with)));
    if (!w) std::fprintf(stderr, "%s\n", qPrintable(c.errorString()));
    return w;
}

// The column scrolled from `top` to its end (at most eight pictures) a window's height at a time, each picture saved.
void shoot(QQuickWindow* window, QQuickItem* flick, double top, const QString& folder, const QString& stem) {
    const double end = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
    int n = 0;
    for (double y = std::min(top, end);; y = std::min(y + flick->height(), end)) {
        flick->setProperty("contentY", y);
        settle(200);
        // The mini waveform's bars are drawn at random once a run: left out of the
        // pictures (their place kept), so that two runs compare equal.
        forEachItem(window->contentItem(), [](QQuickItem* i) {
            if (QString::fromLatin1(i->metaObject()->className()).contains(QLatin1String("MiniWaveformItem")))
                i->setOpacity(0);
        });
        window->grabWindow().save(QDir(folder).filePath(QStringLiteral("%1-%2x%3-%4.png")
                                                            .arg(stem)
                                                            .arg(window->width())
                                                            .arg(window->height())
                                                            .arg(n++)));
        if (y >= end || n >= 8) break;
    }
}

void grid(QSize size, const QString& folder) {
    player::AudioPlayer player{std::make_unique<foundation::SilentAudioOutput>()};
    create::VariantListModel variants;
    variants.append(create_bench::mixedVersions(24));
    QQmlEngine engine;
    auto window = makeWindow(
        engine,
        QStringLiteral(
            "import QtQuick\nimport QtQuick.Controls\nimport Velkor.Create\nimport Velkor.Library.View\n"
            "ApplicationWindow { id: win; width: %1; height: %2; visible: true\n"
            " required property VariantListModel variants\n required property AudioPlayer player\n"
            " Flickable { id: flick; objectName: \"column\"; anchors.fill: parent\n"
            "  contentWidth: width; contentHeight: grid.y + grid.implicitHeight + 24\n"
            "  VariantsGridView { id: grid; x: 24; y: 24; width: flick.width - 48\n"
            "   variants: win.variants; player: win.player; sessionStore: null; backend: null\n"
            "   availableWidth: width; viewport: flick } } }\n")
            .arg(size.width())
            .arg(size.height())
            .toUtf8(),
        {{"variants", QVariant::fromValue<QObject*>(&variants)},
         {"player", QVariant::fromValue<QObject*>(&player)}});
    if (!window) return;
    settle(300);
    if (folder.isEmpty()) {
        // Versions 0-3: ready, generating, queued, failed.
        for (const char* label : {"A", "B", "C", "D"}) {
            const QString name = QStringLiteral("variantCard-") + QLatin1String(label);
            if (QQuickItem* card = findItem(window->contentItem(), name)) print("card", card);
        }
        return;
    }
    shoot(window.get(), findItem(window->contentItem(), "column"), 0, folder, "grid");
}

void form(QSize size, const QString& folder) {
    create::MusicParametersModel parameters;
    ai_settings::LLMProviderSettings settings;
    QQmlEngine engine;
    auto window = makeWindow(
        engine,
        QStringLiteral(
            "import QtQuick\nimport Velkor.Create\n"
            "Window { width: %1; height: %2; visible: true\n"
            " required property QtObject params\n required property QtObject settings\n"
            " Flickable { id: flick; objectName: \"column\"; anchors.fill: parent\n"
            "  contentWidth: width; contentHeight: form.implicitHeight + 48\n"
            "  ParameterControlsView { id: form; x: 24; y: 24; width: flick.width - 48\n"
            "   parameters: params; isEnhancingCaption: false; availableWidth: width\n"
            "   llmSettings: settings; modelAvailability: null; library: null } } }\n")
            .arg(size.width())
            .arg(size.height())
            .toUtf8(),
        {{"params", QVariant::fromValue<QObject*>(&parameters)},
         {"settings", QVariant::fromValue<QObject*>(&settings)}});
    if (!window) return;
    settle(300);
    QQuickItem* section = findItem(window->contentItem(), "advancedParametersSection");
    QQuickItem* formItem = findItem(window->contentItem(), "parameterForm");
    if (!section || !formItem) return;
    formItem->property("p").value<QObject*>()->setProperty("showAdvanced", true);
    settle(300);
    if (folder.isEmpty()) {
        const bool tree = g_tree;
        g_tree = false;
        print("form", formItem);
        print("section", section);
        g_tree = tree;
        // The section's cards: every item made from one of the form's card types.
        forEachItem(section, [](QQuickItem* i) {
            if (QString::fromLatin1(i->metaObject()->className()).contains(QLatin1String("Card_QML")))
                print("card", i);
        });
        return;
    }
    shoot(window.get(), findItem(window->contentItem(), "column"), 0, folder, "form");
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    QString folder;
    for (int i = 1; i < argc; ++i) {
        if (QLatin1String(argv[i]) == QLatin1String("--tree")) g_tree = true;
        else folder = QString::fromLocal8Bit(argv[i]);
    }
    if (!folder.isEmpty()) QDir().mkpath(folder);
    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        grid(size, folder);
        form(size, folder);
        if (folder.isEmpty()) break;  // the counts do not depend on the window
    }
    return 0;
}

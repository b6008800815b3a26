// Shows the studio root view on the real engine over a fresh package in a
// temporary folder, with every side pane and the mixer open, and writes a
// picture of the window: `velkor_studio_window_shot out.png [width height]`.
// With STUDIO_SHOT_DEMO set, four sox sines and an instrument track are put
// in first, with two sections and a loop, so every area has something to show;
// with STUDIO_SHOT_AUDITION set as well, bars 1-2 of vocals and drums are
// revised into three takes and auditioned, the drums from the second take.
// With STUDIO_SHOT_PREVIEW set, the package sits under a regular file, so the
// engine cannot open it and the studio shows the preview engine's demo song
// around its take lanes.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/studio/window/root_presenter.hpp"

namespace {
void spin(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
template <class T>
void wait_for(QFuture<T> f) {
    while (!f.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s out.png [width height]\n", argv[0]);
        return 2;
    }
    const int width = argc > 3 ? std::atoi(argv[2]) : 1400;
    const int height = argc > 3 ? std::atoi(argv[3]) : 900;
    using namespace velkor;
    QTemporaryDir dir;
    foundation::SettingsDefaults defaults(dir.filePath("settings.ini"));
    using namespace velkor;
    engine_client::StudioPaths paths;
    std::string package = dir.filePath("Demo.vstudio").toStdString();
    if (std::getenv("STUDIO_SHOT_PREVIEW")) {
        const QString plain = dir.filePath("plain");
        QFile file(plain);
        if (!file.open(QIODevice::WriteOnly)) return 4;
        file.close();
        package = (plain + "/Demo.vstudio").toStdString();
    }
    paths.arguments = {"velkor", "--studio-project", package};
    paths.temporary = dir.path().toStdString();
    studio::StudioPaneSizes sizes(&defaults);
    studio::StudioRootSeams seams;
    seams.choice = engine_client::StudioEngineFactory::makeDefault(paths);
    seams.defaults = &defaults;
    seams.paneSizes = &sizes;
    seams.arguments = QStringList{"velkor", "--studio-open-mixer", "--studio-hud"};
    studio::StudioRootPresenter presenter(seams);
    handoff::StudioCoordinator coordinator{QStringList{}};
    coordinator.setSelectedTab(handoff::AppTab::Studio);

    QQuickView view;
    view.setInitialProperties({{"coordinator", QVariant::fromValue(&coordinator)},
                               {"presenter", QVariant::fromValue(&presenter)}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(width, height);
    view.setSource(QUrl("qrc:/qt-project.org/imports/Velkor/Studio/Window/StudioRootView.qml"));
    if (view.status() != QQuickView::Ready) return 1;
    view.show();
    if (std::getenv("STUDIO_SHOT_PREVIEW")) {
        // The demo's take lanes lie at bars 32 to 48.
        studio::StudioViewModel& m = presenter.model();
        for (int i = 0; i < 250 && !m.snapshot(); ++i)
            spin(0.02);
        m.reveal(3840 * 33);
    }
    if (std::getenv("STUDIO_SHOT_DEMO")) {
        studio::StudioViewModel& m = presenter.model();
        for (int i = 0; i < 250 && !m.snapshot(); ++i)
            spin(0.02);
        const std::string sine = dir.filePath("sine.wav").toStdString();
        const std::string make = "sox -n -r 48000 -c 2 '" + sine + "' synth 8 sine 220 vol 0.6";
        if (!m.snapshot() || std::system(make.c_str()) != 0) return 3;
        for (const char* name : {"Vocals", "Bass", "Drums", "Pad"})
            wait_for(m.performImport(sine, std::nullopt, true, name));
        m.addInstrumentTrack(4);
        spin(1.0);
        m.setSection("Verse", 0);
        m.setSection("Chorus", 4);
        m.setLoop(3840 * 2, 3840 * 4);
        spin(1.0);
        if (std::getenv("STUDIO_SHOT_AUDITION")) {
            using engine_client::StudioStemKind;
            m.setSelection(studio::StudioSelection{{}, studio::StudioRegionSelection{0, 7680, {}}});
            m.reviseScope = {StudioStemKind::vocals, StudioStemKind::drums};
            m.generateRevise();
            for (int i = 0; i < 500 && !m.audition(); ++i)
                spin(0.02);
            if (!m.audition()) return 4;
            m.auditionStemVariant(StudioStemKind::drums, 1);
            spin(1.0);
        }
    }
    // STUDIO_SHOT_HOVER=<objectName> rests the pointer on that item first, so
    // the picture shows its help tooltip.
    const QByteArray hover = qgetenv("STUDIO_SHOT_HOVER");
    if (!hover.isEmpty()) {
        QTimer::singleShot(1200, [&] {
            auto* item = view.rootObject()->findChild<QQuickItem*>(QString::fromUtf8(hover));
            if (!item) return;
            const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at.toPoint()), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &move);
        });
    }
    QTimer::singleShot(hover.isEmpty() ? 2500 : 3500, [&] {
        const QImage img = view.grabWindow();
        const bool ok = img.save(QString::fromLocal8Bit(argv[1]));
        app.exit(ok ? 0 : 1);
    });
    return app.exec();
}

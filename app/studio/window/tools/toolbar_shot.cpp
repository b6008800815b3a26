// Shows the studio root view on the real engine over a fresh package while
// it plays, and writes a picture of the toolbar row and one of the window:
// `velkor_studio_toolbar_shot out.png [width height]` (also out.png.window.png).
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/studio/window/root_presenter.hpp"

// Builds the studio's root presenter and coordinator over a temporary package, loads the root QML
// with them, and grabs the window after a fixed delay. The exit code is 2 for missing arguments
// and 1 if the QML fails to load or a picture cannot be saved.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s out.png [width height]\n", argv[0]);
        return 2;
    }
    // The size counts only when both numbers are given; a width alone leaves 1400 by 900.
    const int width = argc > 3 ? std::atoi(argv[2]) : 1400;
    const int height = argc > 3 ? std::atoi(argv[3]) : 900;
    using namespace velkor;
    // Declared first, so the folder is removed after everything that uses it.
    QTemporaryDir dir;
    foundation::SettingsDefaults defaults(dir.filePath("settings.ini"));
    using namespace velkor;
    engine_client::StudioPaths paths;
    paths.arguments = {"velkor", "--studio-project", dir.filePath("Demo.vstudio").toStdString()};
    paths.temporary = dir.path().toStdString();
    studio::StudioPaneSizes sizes(&defaults);
    studio::StudioRootSeams seams;
    seams.choice = engine_client::StudioEngineFactory::makeDefault(paths);
    seams.defaults = &defaults;
    seams.paneSizes = &sizes;
    seams.arguments = QStringList{"velkor", "--studio-autoplay"};
    studio::StudioRootPresenter presenter(seams);
    handoff::StudioCoordinator coordinator{QStringList{}};
    coordinator.setSelectedTab(handoff::AppTab::Studio);

    QQuickView view;
    // Must come before setSource, which creates the root object.
    view.setInitialProperties({{"coordinator", QVariant::fromValue(&coordinator)},
                               {"presenter", QVariant::fromValue(&presenter)}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(width, height);
    view.setSource(QUrl("qrc:/qt-project.org/imports/Velkor/Studio/Window/StudioRootView.qml"));
    if (view.status() != QQuickView::Ready) return 1;
    view.show();
    QTimer::singleShot(4000, [&] {
        const QImage img = view.grabWindow();
        const QString out = QString::fromLocal8Bit(argv[1]);
        // The grabbed image is in device pixels: at a ratio of 2 the 52-point row is 104 pixels
        // high.
        const bool ok = img.copy(0, 0, img.width(), 52 * img.devicePixelRatio()).save(out) &&
                        img.save(out + ".window.png");
        app.exit(ok ? 0 : 1);
    });
    return app.exec();
}

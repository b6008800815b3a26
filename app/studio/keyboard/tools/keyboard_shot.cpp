// Shows the on-screen keyboard pane with held and sounding keys lit and three
// notes to keep, and writes a picture of it, for review:
// `velkor_studio_keyboard_shot out.png [width height]`.
#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "velkor/engine_client/stand_in_engine.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/studio/keyboard/keyboard_controller.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

// Builds one pane in a window, lets the event loop run until a timer grabs the picture, and
// reports the outcome as the exit status. The model brings the engine's side, the keepable count
// and the sounding pitches, while the controller brings the held keys; both are filled before the
// QML is created and outlive the view.
Q_IMPORT_QML_PLUGIN(Velkor_Studio_KeyboardPlugin)

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s out.png [width height]\n", argv[0]);
        return 2;
    }
    // The size counts only when both numbers are given: `out.png 800` alone still yields 1280 by
    // 132.
    const int width = argc > 3 ? std::atoi(argv[2]) : 1280;
    const int height = argc > 3 ? std::atoi(argv[3]) : 132;
    using namespace velkor;
    studio::StudioViewModel model(std::make_shared<engine_client::AsyncStudioEngine>(
        std::make_unique<engine_client::StudioStandInEngine>()));
    engine_client::StudioProjectSnapshot snap;
    snap.performance.keepableNotes = 3;
    // Other pitches than the two pressed below, so the picture shows both kinds of lit key.
    snap.performance.sounding = {67, 71};
    model.setSnapshot(snap);
    studio::StudioKeyboardController keyboard;
    // Does nothing, but its presence keeps the pane from showing its silent line.
    keyboard.onNote = [](uint8_t, int, engine_client::StudioNoteAuditionGate) {};
    keyboard.press(60, 100);
    keyboard.press(63, 100);

    QQuickView view;
    view.setInitialProperties(
        {{"keyboard", QVariant::fromValue(&keyboard)}, {"viewModel", QVariant::fromValue(&model)}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(width, height);
    const QByteArray qml = R"(
import QtQuick
import Velkor.Studio.Keyboard
Item {
    id: shot
    required property var keyboard
    required property var viewModel
    StudioOnScreenKeyboardPane {
        anchors.fill: parent
        controller: shot.keyboard; model: shot.viewModel; paneHeight: shot.height
    }
}
)";
    QQmlComponent c(view.engine());
    c.setData(qml, QUrl::fromLocalFile(QStringLiteral("/tmp/keyboard_shot.qml")));
    auto* root = qobject_cast<QQuickItem*>(
        c.createWithInitialProperties({{"keyboard", QVariant::fromValue(&keyboard)},
                                       {"viewModel", QVariant::fromValue(&model)}}));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(c.errorString()));
        return 1;
    }
    view.setContent(QUrl(), nullptr, root);
    view.show();
    // Stays 1 unless the picture is saved, so closing the window early also counts as a failure.
    int status = 1;
    // Leaves the window 600 ms to draw. The captured locals stay valid because exec() blocks main
    // until the quit.
    QTimer::singleShot(600, [&] {
        const QImage img = view.grabWindow();
        status = img.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return status;
}

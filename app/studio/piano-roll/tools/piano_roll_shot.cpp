// Shows the piano roll pane over a 2,000-note clip on the real engine in a
// temporary folder and writes a picture of it, for review:
// `velkor_studio_piano_roll_shot out.png [width height]`.
#include <QtQml/qqmlextensionplugin.h>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <random>

#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/studio/piano_roll/piano_roll_controller.hpp"

// Registers the statically linked QML plugin, so that the import in the inline document below can
// find the pane's module.
Q_IMPORT_QML_PLUGIN(Velkor_Studio_PianoRollPlugin)

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s out.png [width height]\n", argv[0]);
        return 2;
    }
    // The size counts only when both numbers are given: with `out.png 800` argc is 3, and the
    // picture stays 1400 × 420.
    const int width = argc > 3 ? std::atoi(argv[2]) : 1400;
    const int height = argc > 3 ? std::atoi(argv[3]) : 420;
    using namespace velkor;
    using namespace velkor::engine_client;
    // Declared before the engine, so it is destroyed after it: the project folder is still there
    // while the engine shuts down.
    QTemporaryDir dir;
    auto made = RealStudioEngine::create(dir.filePath("Shot.vstudio").toStdString(), false, {});
    if (!made) return 1;
    // The setup talks to the engine directly through this reference, before the async wrapper
    // takes ownership of it.
    RealStudioEngine& core = **made;
    core.send(cmd::TrackAdd{"t1", "Bass", 0});
    core.send(cmd::Catalog{
        "clip.placeMidi",
        {{"clipId", "c1"}, {"trackId", "t1"}, {"startTicks", 0}, {"lengthTicks", 3840 * 64}}});
    core.send(cmd::Catalog{"clip.rename", {{"clipId", "c1"}, {"name", "Bass line"}}});
    (void)core.snapshot(std::nullopt);
    // The catalogue commands name the clip "c1", while the note command and the controller take
    // its UUID.
    const Uuid clip = core.clipUUID("c1");
    // 2,000 notes: a walking line with chords above it.
    std::mt19937 rng(7);
    std::vector<StudioNote> notes;
    for (int i = 0; i < 2000; ++i) {
        StudioNote n;
        n.id = StudioNoteIDMinter::mint();
        // Notes come in pairs with one start: i = 0 and 1 at tick 0, i = 2 and 3 at 240. The last
        // pair starts at 239,760 and ends by 240,240, inside the clip's 245,760 ticks.
        n.startTicks = (i / 2) * 240;
        n.lengthTicks = i % 2 ? 480 : 220;
        // Even notes draw a pitch from 40 to 53; odd ones climb from 60 to 71, a semitone every
        // four pairs. The fixed seed repeats the same pitches and velocities on each run.
        n.pitch = static_cast<uint8_t>(i % 2 ? 60 + (i / 8) % 12 : 40 + rng() % 14);
        n.velocity = static_cast<int>(30 + rng() % 98);
        notes.push_back(std::move(n));
    }
    core.send(notecmd::Add{clip, notes});
    auto engine = std::make_shared<AsyncStudioEngine>(std::move(*made));
    studio::StudioPianoRollController roll(engine);
    roll.open(clip);
    roll.setShown(true);

    QQuickView view;
    view.setInitialProperties({{"roll", QVariant::fromValue(&roll)}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(width, height);
    view.setColor(Qt::black);
    const QByteArray qml = R"(
import QtQuick
import Velkor.Studio.PianoRoll
Item {
    required property var roll
    StudioPianoRollPane {
        anchors.left: parent.left; anchors.right: parent.right
        controller: parent.roll; frameStats: null; paneHeight: parent.height
    }
}
)";
    // The pane's wrapper has a required property, which must be set while the object is created,
    // so the component is built by hand and its root then given to the view. The URL is only the
    // document's base; no such file is written.
    QQmlComponent c(view.engine());
    c.setData(qml, QUrl::fromLocalFile(dir.filePath("shot.qml")));
    auto* root = qobject_cast<QQuickItem*>(
        c.createWithInitialProperties({{"roll", QVariant::fromValue(&roll)}}));
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(c.errorString()));
        return 1;
    }
    view.setContent(QUrl(), &c, root);
    view.show();
    QTimer::singleShot(1500, [&] {
        // Some notes selected, to show the selected face and handles.
        std::set<std::string> pick;
        const auto& s = roll.session();
        // Takes indexes 0, 7, 14 and so on until twelve ids are held, or fewer in a short clip.
        // With no session the selection is set empty.
        if (s)
            for (size_t i = 0; i < s->clip.notes.size() && pick.size() < 12; i += 7)
                pick.insert(s->clip.notes[i].id);
        roll.setSelection(pick);
    });
    // Fires 1.5 seconds after the selection, which leaves the event loop time to repaint. The
    // captures by reference hold because exec() returns before main's locals go.
    QTimer::singleShot(3000, [&] {
        const QImage img = view.grabWindow();
        const bool ok = img.save(QString::fromLocal8Bit(argv[1]));
        app.exit(ok ? 0 : 1);
    });
    return app.exec();
}

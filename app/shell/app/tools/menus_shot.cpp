// Pictures of the application window for review: the command palette asking
// for the song's speed, then the open Clip menu with its reason footer, over
// a fresh project with two tracks and a selected clip.
// `velkor_shell_menus_shot out-prefix [width height]` writes
// out-prefix-tempo.png and out-prefix-clip-menu.png (run under Xvfb with a
// screen of that size).
#include <QtQml/qqmlextensionplugin.h>
#include <QApplication>
#include <QMouseEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "velkor/foundation/user_defaults.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"
#include "velkor/studio/palette/commands/studio_menu_bridge.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/studio/window/root_presenter.hpp"

// Starts the whole application in a temporary home, builds a small project by sending commands to
// the studio's model, and saves the window twice. Control runs straight down main, and each stage
// turns the event loop until the state it needs has arrived or a fixed time has passed. A stage
// that cannot go on ends the program with an exit code of its own, from 1 to 8, which tells where
// it stopped.
Q_IMPORT_QML_PLUGIN(Velkor_ShellPlugin)

namespace {

// For changes with no state to test, such as drawing that has to settle: handles events for the
// full time, however early things are done.
void spin(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Tests `done` before the deadline, so a condition that already holds succeeds even with no time
// allowed. False means the time ran out.
bool spin_until(const std::function<bool()>& done, double seconds = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Sends a press and a release to the middle of `item`, which must belong to the scene of `w`. The
// release carries no held buttons, as Qt reports the state after the event.
void click(QQuickWindow* w, QQuickItem* item) {
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, w->mapToGlobal(at.toPoint()), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s out-prefix [width height]\n", argv[0]);
        return 2;
    }
    const std::string prefix = argv[1];
    // The size counts only when both numbers are given; a width alone leaves 1280x800.
    const int width = argc > 3 ? std::atoi(argv[2]) : 1280;
    const int height = argc > 3 ? std::atoi(argv[3]) : 800;
    // Settings, data and the project stay in a folder of this run.
    char tmpl[] = "/tmp/velkor-menus-shot-XXXXXX";
    const std::string home = mkdtemp(tmpl);
    // Set before QApplication and the settings are first used, since Qt takes its data, config and
    // cache folders from these variables.
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        setenv(v, (home + "/" + v).c_str(), 1);
    // Keeps the JACK client library from starting a sound server.
    setenv("JACK_NO_START_SERVER", "1", 1);
    std::string project = home + "/Shot.vstudio";
    std::vector<std::string> args = {argv[0], "--studio-project", project, "--open-studio-tab"};
    // The pointers lead into the strings of `args`, so that vector must not change from here on.
    // QApplication also keeps a reference to the count, hence the named variable, and both must
    // outlive it.
    std::vector<char*> cargs;
    for (auto& a : args)
        cargs.push_back(a.data());
    int cargc = static_cast<int>(cargs.size());
    cargs.push_back(nullptr);
    QApplication::setOrganizationName("Velkor");
    QApplication::setApplicationName("VelkorMusicStudio");
    QApplication qapp(cargc, cargs.data());
    QApplication::setQuitOnLastWindowClosed(false);

    using namespace velkor;
    using shell::app::VelkorMusicStudioApp;
    foundation::app_defaults().setValue(VelkorMusicStudioApp::hasLaunchedBeforeKey, true);
    foundation::app_defaults().setValue("UpdateChecker.autoCheckOnStartup", false);
    QQmlApplicationEngine engine;
    VelkorMusicStudioApp app(engine, QCoreApplication::arguments());
    QQuickWindow* w = app.openWindow("");
    if (!w) return 1;
    app.handleArguments(QCoreApplication::arguments());
    w->setGeometry(w->screen()->availableGeometry().adjusted(0, 0, 0, 0));
    w->resize(width, height);
    spin(1.0);

    auto* view = w->findChild<QQuickItem*>("studioRootView");
    auto* root =
        view ? qobject_cast<studio::StudioRootPresenter*>(view->property("p").value<QObject*>())
             : nullptr;
    if (!root) return 3;
    studio::StudioViewModel& m = root->model();
    // The code below reads the snapshot without testing it, so nothing may go on before the first
    // one is there.
    if (!spin_until([&] { return m.snapshot().has_value(); })) return 4;
    namespace cmd = engine_client::cmd;
    m.send(cmd::TrackAdd{"t1", "Bass Line", 0});
    m.send(cmd::TrackAdd{"t2", "Warm Keys", 1});
    // The clip covers ticks 3840 to 3840 + 7680 = 11520, which leaves tick 0 outside it.
    m.send(cmd::Catalog{"clip.placeMidi",
                        {{"clipId", "c1"}, {"trackId", "t2"}, {"startTicks", 3840},
                         {"lengthTicks", 7680}}});
    std::optional<engine_client::Uuid> clip;
    // Commands take effect later, so the clip is looked for in each new snapshot, and its id is
    // taken from there for the selection.
    if (!spin_until([&] {
            for (const auto& t : m.snapshot()->tracks)
                if (t.name == "Warm Keys" && !t.clips.empty()) clip = t.clips.front().id;
            return clip.has_value();
        }))
        return 5;
    // The play head at 0 lies outside the clip: its split and trim have reasons.
    m.setSelection({{*clip}, std::nullopt});
    spin(1.0);

    auto& bridge = studio::StudioMenuBridge::shared();
    bridge.run("project.setTempo");
    spin(1.5);
    if (!w->grabWindow().save(QString::fromStdString(prefix + "-tempo.png"))) return 6;
    // Hidden before the menu opens, so that the palette is not in the second picture.
    m.setPaletteShown(false);
    spin(0.8);

    // The Clip menu opened from its menu bar button, as a click opens it.
    QObject* clipMenu = w->findChild<QObject*>("clipMenu");
    if (!clipMenu) return 7;
    QQuickItem* button = nullptr;
    // Matched by the menu it holds, not by its label. The class is compared by name because it is
    // not part of Qt's public headers. If no button matches, the menu is opened directly.
    for (QQuickItem* i : w->contentItem()->findChildren<QQuickItem*>())
        if (i->inherits("QQuickMenuBarItem") && i->property("menu").value<QObject*>() == clipMenu)
            button = i;
    if (button)
        click(w, button);
    else
        QMetaObject::invokeMethod(clipMenu, "open");
    spin(1.5);
    if (!w->grabWindow().save(QString::fromStdString(prefix + "-clip-menu.png"))) return 8;
    QMetaObject::invokeMethod(clipMenu, "close");
    spin(0.5);
    return 0;
}

/*
 * Runs the application object and its QML windows inside the test process, on a settings file in a
 * temporary folder and a clock that the tests move by hand. A typical test builds an AppRig, opens
 * windows by id (the empty id is the main window), acts through the coordinator, a store or a key
 * press, and reads the outcome from items found by object name. Timed work is reached by moving
 * the clock, while work on other threads or in child processes is waited for in real time. The
 * file store, interface scale, toast manager and list of logged warnings are shared by the whole
 * process, so tests restore, delete or clear what they leave there.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>

#include "shell_test_support.hpp"
#include "velkor/foundation/notification_center.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation/ui_scale.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/generation/params/music_parameters.hpp"
#include "velkor/generation/session_store.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/shell/app/shell_commands.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"
#include "velkor/stem_sessions/engine/stem_engine.hpp"
#include "velkor/stem_sessions/views/stem_sessions_presenter.hpp"
#include "velkor/theme/studio_palette.hpp"

using namespace velkor;
using shell::app::VelkorMusicStudioApp;

namespace {

// One application with its surroundings. Declaration order matters: `defaults` takes its path from
// `tmp`, and members are destroyed in reverse, so the application goes before the engine it was
// given, and the engine before the clock and settings.
struct AppRig {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    foundation::VirtualScheduler clock;
    QQmlApplicationEngine engine;
    // A pointer, so that a test can end the application early, or put a second one in its place,
    // while the settings and the clock live on.
    std::unique_ptr<VelkorMusicStudioApp> app;

    // `wall`: the clock's seconds since 1970.
    explicit AppRig(bool launchedBefore, double wall = 1.7e9) : clock(1000.0, wall) {
        // Settings and clock are installed, and both settings written, before the application is
        // constructed, so whatever it reads while being built comes from this rig.
        foundation::install_defaults(&defaults);
        foundation::install_scheduler(&clock);
        // Written only for a later launch. On a first launch the key is left absent rather than
        // set to false, as in a fresh settings file.
        if (launchedBefore) defaults.setValue(VelkorMusicStudioApp::hasLaunchedBeforeKey, true);
        // Keeps the start-up update check out of the tests. The one that needs it turns the
        // setting on again and builds a second application.
        defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
        app = std::make_unique<VelkorMusicStudioApp>(engine, QStringList{"velkor-studio"});
    }
    // The application ends while its clock and settings are still installed, and both are
    // withdrawn before the members die, so no global pointer outlives its object. A test that has
    // already reset `app` is fine here, since resetting an empty pointer does nothing.
    ~AppRig() {
        app.reset();
        // The toast belongs to the process, not to the rig. It has to run out on this clock before
        // the clock is withdrawn, or it would still be showing for a later test that expects none.
        shell_test::run_out_shared_toast(clock);
        foundation::install_scheduler(nullptr);
        foundation::install_defaults(nullptr);
    }
    template <class T>
    T* find(QObject* root, const char* name) {
        return root->findChild<T*>(name);
    }
};

}  // namespace

// Opens the windows, checks their palettes, then raises the sheets, walks through the tabs and
// zooms. The last expectation covers the whole run: a QML warning logged at an earlier step fails
// it too.
TEST(ShellSmoke, EveryWindowSheetAndAlertLoadsWithoutAWarning) {
    AppRig rig(true);
    QQuickWindow* main = rig.app->openWindow("");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->title(), "Velkor's Music Studio");
    EXPECT_EQ(main->objectName(), "main-window");
    EXPECT_EQ(main->minimumSize(), QSize(900, 600));
    for (const char* id : {"settings-window", "library-window", "studio-window",
                           "vantorel-chat-window", "help-window"}) {
        QQuickWindow* w = rig.app->openWindow(id);
        ASSERT_NE(w, nullptr) << id;
        EXPECT_EQ(w->objectName(), id);
        // An open single window is raised, never made twice.
        EXPECT_EQ(rig.app->openWindow(id), w);
    }
    // Every window, and the menus and popups its file declares, in the
    // studio's dark palette rather than the style's light one.
    const QPalette studio = theme::studio_palette();
    // Tooltips are checked on the application's palette as well as on the windows, because the two
    // are set separately from the test's point of view and either could keep the style's colours.
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::ToolTipBase),
              studio.color(QPalette::ToolTipBase));
    // QML exposes a palette as an object with one property per role. An object without one gives
    // an invalid QColor, which differs from the studio's colours, so the comparison fails instead
    // of a null pointer being followed.
    auto colour = [](QObject* o, const char* role) {
        auto* pal = o->property("palette").value<QObject*>();
        return pal ? pal->property(role).value<QColor>() : QColor();
    };
    int popups = 0;
    for (const char* id : {"", "settings-window", "library-window", "studio-window",
                           "vantorel-chat-window", "help-window"}) {
        // For the empty id, `id[0]` is the terminating zero, so the main window already held is
        // used and openWindow is not asked for another one.
        QQuickWindow* w = id[0] ? rig.app->openWindow(id) : main;
        ASSERT_NE(w, nullptr) << id;
        EXPECT_EQ(colour(w, "window"), studio.color(QPalette::Window)) << id;
        EXPECT_EQ(colour(w, "toolTipBase"), studio.color(QPalette::ToolTipBase)) << id;
        // Popups are QObject children of what declares them, not visual children, so the search
        // goes through the object tree. They are matched by class name because the C++ class is
        // private to Qt Quick.
        for (QObject* o : w->findChildren<QObject*>())
            if (o->inherits("QQuickPopup")) {
                ++popups;
                auto* parentItem = o->property("parent").value<QObject*>();
                const std::string where =
                    std::string(id) + " " + o->metaObject()->className() + " " +
                    o->objectName().toStdString() + " in " +
                    (parentItem ? parentItem->metaObject()->className() : "nothing");
                EXPECT_EQ(colour(o, "base"), studio.color(QPalette::Base)) << where;
                EXPECT_EQ(colour(o, "highlightedText"), studio.color(QPalette::HighlightedText))
                    << where;
            }
    }
    // Without this, a search that found no popup would let the colour checks above pass with
    // nothing tested.
    EXPECT_GT(popups, 0);
    // Sets the flags behind three sheets and alerts together. Nothing is asserted here; a fault in
    // their QML shows up in the warnings at the end.
    rig.app->setShowUpdateNotification(true);
    rig.app->setShowFirstRunSetup(true);
    rig.app->setShowLibraryPathMissing(true);
    // The tags in the order the tabs stand on the strip. Events are processed after each, so that
    // a tab's bindings run and can log before the next one comes forward.
    for (int tag : {0, 1, 5, 4, 2, 3}) {
        rig.app->studioCoordinator.setSelectedTab(tag);
        QCoreApplication::processEvents();
    }
    // The scale is shared by the process, so it is put back to actual size once the larger font
    // has been seen; otherwise later tests would lay out their windows enlarged.
    foundation::UiScale::shared().zoomIn();
    QCoreApplication::processEvents();
    EXPECT_GT(main->property("font").value<QFont>().pixelSize(), 13);
    foundation::UiScale::shared().actualSize();
    EXPECT_TRUE(shell_test::warnings().isEmpty())
        << shell_test::warnings().join("\n").toStdString();
}

// Checks the link between tab position and tag in both directions: setting the tag moves the
// strip, and moving the strip sets the tag.
TEST(ShellSmoke, TabsShowInOrderWithTheirTags) {
    AppRig rig(true);
    QQuickWindow* main = rig.app->openWindow("");
    ASSERT_NE(main, nullptr);
    auto* tabs = main->findChild<QQuickItem*>("tabs");
    ASSERT_NE(tabs, nullptr);
    QStringList labels;
    for (int i = 0; i < tabs->property("count").toInt(); ++i) {
        QQuickItem* b = nullptr;
        // `itemAt` is reached through the meta-object because the bar is known here only as a
        // QQuickItem. If the call fails, `b` stays null and the next line stops the test.
        QMetaObject::invokeMethod(tabs, "itemAt", Q_RETURN_ARG(QQuickItem*, b), Q_ARG(int, i));
        ASSERT_NE(b, nullptr);
        labels << b->property("text").toString();
    }
    EXPECT_EQ(labels, (QStringList{"Chat", "Create", "Studio", "Stems", "Library", "Publisher"}));
    struct Case {
        int tag, index;
    };
    // Tags are not positions. Tag 5 is Studio at index 2, and tag 2 is Library at index 4, so code
    // that used one for the other would go wrong from the third tab on.
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{5, 2}, Case{4, 3}, Case{2, 4}, Case{3, 5}}) {
        rig.app->studioCoordinator.setSelectedTab(c.tag);
        EXPECT_EQ(tabs->property("currentIndex").toInt(), c.index) << c.tag;
    }
    // The reverse direction: index 3 is Stems, whose tag is 4.
    tabs->setProperty("currentIndex", 3);
    EXPECT_EQ(rig.app->studioCoordinator.selectedTab(), int(velkor::foundation::AppTab::Stems));
}

// The window's start makes the tab in front and the Studio and Library tabs; every
// other tab is made in the turn it first comes to the front, or a menu command it
// answers is chosen, and is kept from then on.
TEST(ShellSmoke, ATabIsMadeWhenFirstInFrontOrAskedForAndKept) {
    AppRig rig(true);
    QQuickWindow* main = rig.app->openWindow("");
    ASSERT_NE(main, nullptr);
    // Asks whether the view exists, not whether it is visible, since a tab that has been made
    // stays in the object tree behind the others.
    auto made = [&](const char* view) { return main->findChild<QQuickItem*>(view) != nullptr; };
    EXPECT_TRUE(made("studioRootView"));
    for (const char* view : {"enhancedStudioView", "stemSessionsView", "libraryView", "publisherView"})
        EXPECT_FALSE(made(view)) << view;

    // "Find in Catalogue" from the Chat tab: the Publisher tab is made, Chat stays in front.
    QObject* find = nullptr;
    // The action is recognised by its text, so renaming the menu item means changing this test as
    // well.
    for (QObject* o : main->findChildren<QObject*>())
        if (o->inherits("QQuickAction") && o->property("text").toString() == "Find in Catalogue")
            find = o;
    ASSERT_NE(find, nullptr);
    QMetaObject::invokeMethod(find, "trigger");
    EXPECT_TRUE(made("publisherView"));
    EXPECT_EQ(rig.app->studioCoordinator.selectedTab(), int(velkor::foundation::AppTab::Chat));

    struct Case {
        velkor::foundation::AppTab tag;
        const char* view;
    };
    // Studio is left out because the window's start makes it, and Publisher because the menu
    // command above already has.
    for (const Case& c : {Case{velkor::foundation::AppTab::Create, "enhancedStudioView"},
                          Case{velkor::foundation::AppTab::Stems, "stemSessionsView"},
                          Case{velkor::foundation::AppTab::Library, "libraryView"}}) {
        rig.app->studioCoordinator.setSelectedTab(c.tag);
        // Looked up with no events processed in between, so the tab has to be made within the
        // setSelectedTab call itself and not in a later turn of the event loop.
        auto* view = main->findChild<QQuickItem*>(c.view);
        ASSERT_NE(view, nullptr) << c.view;
        rig.app->studioCoordinator.setSelectedTab(velkor::foundation::AppTab::Chat);
        QCoreApplication::processEvents();
        // Comparing with the earlier pointer shows that the view was kept. A view destroyed and
        // made again would also be found by name.
        EXPECT_EQ(main->findChild<QQuickItem*>(c.view), view) << "kept: " << c.view;
        EXPECT_FALSE(view->isVisible()) << c.view;
    }
    EXPECT_TRUE(shell_test::warnings().isEmpty())
        << shell_test::warnings().join("\n").toStdString();
}

// The Studio tab is made at the start behind the start tab (the window's first width
// reads its row), but its view leaves the scene before the first frame, so that frame
// prepares none of it; it comes back, laid out in the window's font, when first in front,
// and a start on the Studio tab keeps it throughout.
TEST(ShellSmoke, TheStudioTabBehindTheStartTabIsDrawnFromItsFirstShowing) {
    struct Case {
        velkor::foundation::AppTab start;
        bool inSceneAtStart;
    };
    for (const Case& c : {Case{velkor::foundation::AppTab::Chat, false},
                          Case{velkor::foundation::AppTab::Studio, true}}) {
        SCOPED_TRACE(int(c.start));
        AppRig rig(true);
        // Chosen before the window is opened, which makes it the tab in front from the start.
        rig.app->studioCoordinator.setSelectedTab(c.start);
        QQuickWindow* main = rig.app->openWindow("");
        ASSERT_NE(main, nullptr);
        auto* studio = main->findChild<QQuickItem*>("studioRootView");
        ASSERT_NE(studio, nullptr);
        int frames = 0;
        // Qt emits afterAnimating once per frame on the GUI thread, before the frame is rendered,
        // so a plain counter is enough.
        QObject::connect(main, &QQuickWindow::afterAnimating, main, [&] { ++frames; });
        // Waiting for the second frame means that the first has gone through completely, so the
        // check below sees the state the first frame was drawn in.
        ASSERT_TRUE(shell_test::spin_until([&] { return frames >= 2; }));
        // An item outside a scene has no window. The view is an object child of the window in both
        // cases, so findChild succeeds and only `window()` tells them apart.
        EXPECT_EQ(studio->window() == main, c.inSceneAtStart);

        rig.app->studioCoordinator.setSelectedTab(velkor::foundation::AppTab::Studio);
        QCoreApplication::processEvents();
        EXPECT_EQ(main->findChild<QQuickItem*>("studioRootView"), studio);
        EXPECT_EQ(studio->window(), main);
        EXPECT_TRUE(studio->isVisible());
        auto* toolbar = main->findChild<QQuickItem*>("studioToolbar");
        ASSERT_NE(toolbar, nullptr);
        EXPECT_GT(toolbar->width(), 0);
        // Its controls take the window's font again, not the default one of an item
        // outside any window.
        QQuickItem* control = nullptr;
        // Depth-first search that keeps the first visible control and then returns at once from
        // the remaining calls. It is a std::function because the lambda has to call itself by
        // name.
        std::function<void(QQuickItem*)> look = [&](QQuickItem* i) {
            if (control) return;
            if (i->inherits("QQuickControl") && i->isVisible()) control = i;
            for (QQuickItem* c : i->childItems()) look(c);
        };
        look(studio);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->property("font").value<QFont>().pixelSize(),
                  main->property("font").value<QFont>().pixelSize());

        // Shown once, it stays in the scene behind another tab and in front again.
        const int before = frames;
        rig.app->studioCoordinator.setSelectedTab(velkor::foundation::AppTab::Library);
        // Counts on from the value taken before the switch, so two new frames are drawn with
        // Library in front; a view that left the scene again would be caught here.
        ASSERT_TRUE(shell_test::spin_until([&] { return frames >= before + 2; }));
        EXPECT_EQ(studio->window(), main);
        rig.app->studioCoordinator.setSelectedTab(velkor::foundation::AppTab::Studio);
        QCoreApplication::processEvents();
        EXPECT_TRUE(studio->isVisible());
        EXPECT_TRUE(shell_test::warnings().isEmpty())
            << shell_test::warnings().join("\n").toStdString();
    }
}

TEST(ShellSmoke, ThePublisherTabHoldsTheApplicationsStores) {
    AppRig rig(true);
    QQuickWindow* main = rig.app->openWindow("");
    ASSERT_NE(main, nullptr);
    rig.app->studioCoordinator.setSelectedTab(velkor::foundation::AppTab::Publisher);
    QCoreApplication::processEvents();
    auto* view = main->findChild<QQuickItem*>("publisherView");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    // Pointer comparison: the tab must work on the application's own store. A second store of the
    // same kind would look alike on screen but hold other data.
    EXPECT_EQ(view->property("publisherStore").value<QObject*>(), rig.app->publisherObject());
    // The expected object is read through the window's `app` property, so the test follows the
    // same path to the backend model that QML has.
    EXPECT_EQ(view->property("backend").value<QObject*>(),
              main->property("app").value<QObject*>()->property("backendModel").value<QObject*>());
    EXPECT_NE(view->property("libraryStore").value<QObject*>(), nullptr);
    // Signed out at start: the sign-in panel fills the tab.
    auto* panel = main->findChild<QQuickItem*>("publisherSignInPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(shell_test::warnings().isEmpty())
        << shell_test::warnings().join("\n").toStdString();
}

// The tab lends the coordinator a play/pause hook while it is in front and takes it back on
// leaving, so that the command does not reach stems that are out of sight.
TEST(ShellSmoke, TheStemsTabHoldsTheApplicationsStoresAndItsHookWhileShown) {
    AppRig rig(true);
    QQuickWindow* main = rig.app->openWindow("");
    ASSERT_NE(main, nullptr);
    // The tab is made when it first comes to the front.
    EXPECT_EQ(main->findChild<QQuickItem*>("stemSessionsView"), nullptr);
    rig.app->studioCoordinator.setSelectedTab(velkor::foundation::AppTab::Stems);
    auto* view = main->findChild<QQuickItem*>("stemSessionsView");
    ASSERT_NE(view, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->property("stemSessionStore").value<QObject*>(), rig.app->stemSessionStoreObject());
    EXPECT_EQ(view->property("coordinator").value<QObject*>(), &rig.app->studioCoordinator);
    EXPECT_EQ(view->property("player").value<QObject*>(), &rig.app->player);
    EXPECT_EQ(view->property("libraryStore").value<QObject*>(), rig.app->libraryStore());
    QObject* tab = view->property("presenter").value<QObject*>();
    ASSERT_NE(tab, nullptr);
    // `shown` may turn true a little after the tab is selected, so it is waited for; the hook is
    // checked after that.
    ASSERT_TRUE(shell_test::spin_until([&] { return tab->property("shown").toBool(); }));
    EXPECT_TRUE(rig.app->studioCoordinator.stemTransportToggle) << "installed while shown";
    rig.app->studioCoordinator.setSelectedTab(velkor::foundation::AppTab::Library);
    QCoreApplication::processEvents();
    EXPECT_FALSE(tab->property("shown").toBool());
    EXPECT_FALSE(rig.app->studioCoordinator.stemTransportToggle) << "withdrawn on leaving";
    EXPECT_TRUE(shell_test::warnings().isEmpty())
        << shell_test::warnings().join("\n").toStdString();
}

// Follows one command to its two possible targets. The coordinator's hook comes first, and when
// the stems have nothing loaded the library player handles it.
TEST(ShellSmoke, ThePlayPauseCommandOnTheStemsTabTogglesALoadedSessionElseThePlayer) {
    AppRig rig(true);
    // Writes a two-second stereo tone into the rig's folder and returns its path. It needs the sox
    // program; if that is absent or fails, the exit status is not zero and the expectation reports
    // it.
    auto tone = [&](const QString& name) {
        const QString path = rig.tmp.path() + "/" + name;
        const std::string cmd = "sox -n -r 44100 -c 2 -b 16 '" + path.toStdString() +
                                "' synth 2 sine 330 vol 0.2 2>/dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return path;
    };
    // Created before the window is opened, so the session is there when the Stems tab is first
    // made. The test selects nothing itself and relies on the tab having it loaded.
    auto made = rig.app->stemSessions.createSession(
        "Play me", {{"Vocals", QUrl::fromLocalFile(tone("vocals.wav"))}}, std::nullopt,
        std::nullopt, "created-from-files", "One part");
    ASSERT_TRUE(made);
    QQuickWindow* main = rig.app->openWindow("");
    ASSERT_NE(main, nullptr);
    rig.app->studioCoordinator.setSelectedTab(velkor::foundation::AppTab::Stems);
    auto* view = main->findChild<QQuickItem*>("stemSessionsView");
    ASSERT_NE(view, nullptr);
    QObject* tab = view->property("presenter").value<QObject*>();
    auto* engine = tab->property("engine").value<stem_sessions::engine::StemEngine*>();
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(shell_test::spin_until([&] { return tab->property("shown").toBool(); }));
    auto& c = rig.app->studioCoordinator;

    // A loaded session: the command toggles the stems.
    EXPECT_TRUE(shell::app::routePlayPause(c, &rig.app->player));
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_TRUE(shell::app::routePlayPause(c, &rig.app->player));
    EXPECT_FALSE(engine->isPlaying());

    // Nothing loaded: the stems decline and the library player toggles.
    rig.app->player.load(QUrl::fromLocalFile(tone("song.wav")));
    // An empty id clears the selection, which unloads the stems. The next line insists on that,
    // since with stems still loaded the command would go to them again.
    tab->setProperty("selectedSessionID", QString());
    ASSERT_TRUE(engine->loadedStemIDs().empty());
    EXPECT_TRUE(shell::app::routePlayPause(c, &rig.app->player));
    EXPECT_TRUE(rig.app->player.isPlaying());
    EXPECT_FALSE(engine->isPlaying());
    // Stops the sound before the rig is destroyed and its temporary folder, with the file being
    // played, is removed.
    rig.app->player.stop();
    EXPECT_TRUE(shell_test::warnings().isEmpty())
        << shell_test::warnings().join("\n").toStdString();
}

// Follows a handover: the Stems tab leaves a request on the coordinator and brings Studio forward,
// and the studio side picks the request up in its own time.
TEST(ShellSmoke, StemsOpenedInTheStudioAreTakenByTheStudioWindow) {
    AppRig rig(true);
    const QString tone = rig.tmp.path() + "/part.wav";
    const std::string cmd = "sox -n -r 44100 -c 2 -b 16 '" + tone.toStdString() +
                            "' synth 1 sine 330 vol 0.2 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Both parts use the same file, since only the handover is tested and not the sound.
    auto made = rig.app->stemSessions.createSession(
        "Hand over", {{"Vocals", QUrl::fromLocalFile(tone)}, {"Drums", QUrl::fromLocalFile(tone)}},
        std::nullopt, std::nullopt, "created-from-files", "Two parts");
    ASSERT_TRUE(made);
    QQuickWindow* main = rig.app->openWindow("");
    ASSERT_NE(main, nullptr);
    auto& c = rig.app->studioCoordinator;
    c.setSelectedTab(velkor::foundation::AppTab::Stems);
    auto* view = main->findChild<QQuickItem*>("stemSessionsView");
    ASSERT_NE(view, nullptr);
    // Cast to the C++ class, because `openInStudio` takes the stems and the session as C++ values
    // and is called directly.
    auto* tab = qobject_cast<stem_sessions::views::StemSessionsPresenter*>(
        view->property("presenter").value<QObject*>());
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(shell_test::spin_until([&] { return tab->isShown(); }));
    tab->openInStudio(made->stems, *made);
    // Checked without waiting: the tab changes within the call, while the pending request may be
    // cleared later and is waited for below.
    EXPECT_EQ(c.selectedTab(), int(velkor::foundation::AppTab::Studio));
    // The studio window takes the request and clears it.
    EXPECT_TRUE(shell_test::spin_until([&] { return !c.pendingStemImport(); }));
}

namespace {

// Through the visual tree: the strip's buttons and the loaded pane are not
// all QObject children of the window.
QQuickItem* visual(QQuickItem* root, const QString& name) {
    // A null root gives null, and so does a name that is nowhere below it. Otherwise the first
    // match in depth-first order wins, a parent before its children.
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = visual(child, name)) return found;
    return nullptr;
}

// Order matters: the settings test takes entries 4 and 5 by index as the Library Location and
// Library Backup panes.
const QStringList kSettingsPanes = {
    "agentsPane",        "vantorelPane",   "llmModelsPane", "modelsPane", "libraryLocationPane",
    "libraryBackupPane", "serverPoolPane", "midiPane",      "mcpPane"};

// The names of the panes that exist in the window: one at a time.
QString settings_panes_in(QQuickWindow* w) {
    // Names are joined without a separator, so comparing with one name also proves that no other
    // pane is visible. With Agents and MIDI both showing the result would be "agentsPanemidiPane",
    // which equals neither name.
    QString shown;
    for (const QString& name : kSettingsPanes)
        if (auto* p = visual(w->contentItem(), name); p && p->isVisible()) shown += name;
    return shown;
}

// Works like the function above, for the strip's buttons. The result is empty when no listed
// button is selected, which is what an unknown tab id has to give.
QString selected_tabs_in(QQuickWindow* w) {
    QString selected;
    for (const char* name : {"agents", "vantorel", "llmModels", "models", "libraryLocation",
                             "libraryBackup", "serverPool", "midi", "mcp"})
        if (auto* b = visual(w->contentItem(), name); b && b->property("isSelected").toBool())
            selected += name;
    return selected;
}

}  // namespace

TEST(ShellSettings, NineTabsByIdEachPaneBuiltAfreshAndANewViewOnEachOpening) {
    AppRig rig(true);
    // Loaded by hand because no main window is opened in this test, and it is the main window's
    // start-up that otherwise loads the agents.
    rig.app->agentStore.load();
    QQuickWindow* w = rig.app->openWindow("settings-window");
    ASSERT_NE(w, nullptr);
    auto* view = w->findChild<QQuickItem*>("settingsView");
    ASSERT_TRUE(view);
    EXPECT_EQ(w->minimumSize(), QSize(980, 520));
    EXPECT_EQ(w->width(), 1000);
    EXPECT_GT(w->maximumWidth(), 1000);
    // The strip's buttons in the table's order, left to right, with their titles.
    struct Tab {
        const char* button;
        const char* title;
    };
    // Starts below zero so that a first button standing at x = 0 passes the strict comparison.
    // After that each button must lie to the right of the one before.
    double x = -1;
    for (Tab t :
         {Tab{"agents", "Agents"}, Tab{"vantorel", "Vantorel"}, Tab{"llmModels", "LLM & Models"},
          Tab{"models", "Models"}, Tab{"libraryLocation", "Library Location"},
          Tab{"libraryBackup", "Library Backup"}, Tab{"serverPool", "Server Pool"},
          Tab{"midi", "MIDI"}, Tab{"mcp", "MCP / API"}}) {
        SCOPED_TRACE(t.button);
        QQuickItem* b = visual(w->contentItem(), t.button);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->property("title").toString(), t.title);
        EXPECT_GT(b->x(), x);
        x = b->x();
    }
    EXPECT_EQ(settings_panes_in(w), "agentsPane");
    EXPECT_EQ(selected_tabs_in(w), "agents");

    // Each id its pane, in strip order; an id no tab has shows Agents with no
    // tab selected.
    struct Case {
        int id;
        const char* pane;
        const char* button;
    };
    // Ids do not follow the strip: 7 is the second button and 1 the third. The unknown ids 9 and
    // -1 are followed by 0, which shows the same pane but with its button selected.
    for (Case c :
         {Case{7, "vantorelPane", "vantorel"}, Case{1, "llmModelsPane", "llmModels"},
          Case{5, "modelsPane", "models"}, Case{2, "libraryLocationPane", "libraryLocation"},
          Case{3, "libraryBackupPane", "libraryBackup"}, Case{4, "serverPoolPane", "serverPool"},
          Case{6, "midiPane", "midi"}, Case{8, "mcpPane", "mcp"}, Case{9, "agentsPane", ""},
          Case{-1, "agentsPane", ""}, Case{0, "agentsPane", "agents"}}) {
        SCOPED_TRACE(c.id);
        view->setProperty("selectedTab", c.id);
        // Gives the pane swap a turn of the event loop. The helpers count visible panes, so both
        // old and new would be listed if the old one were still showing.
        QCoreApplication::processEvents();
        EXPECT_EQ(settings_panes_in(w), c.pane);
        EXPECT_EQ(selected_tabs_in(w), c.button);
        // A pane built after the window still draws its popups in the studio's colours.
        for (QObject* o : w->findChildren<QObject*>())
            if (o->inherits("QQuickPopup")) {
                auto* pal = o->property("palette").value<QObject*>();
                ASSERT_NE(pal, nullptr);
                EXPECT_EQ(pal->property("base").value<QColor>(),
                          theme::studio_palette().color(QPalette::Base))
                    << o->metaObject()->className() << " " << o->objectName().toStdString();
            }
    }
    // A tab pressed on the strip is the one selected.
    QQuickItem* pool = visual(w->contentItem(), "serverPool");
    // Emits the button's `clicked` signal, which runs its handlers as a press would without
    // depending on where the button lies in the scrolled strip.
    QMetaObject::invokeMethod(pool, "clicked");
    EXPECT_EQ(view->property("selectedTab").toInt(), 4);
    EXPECT_EQ(settings_panes_in(w), "serverPoolPane");

    // The library panes work on the application's library.
    for (int id : {2, 3}) {
        view->setProperty("selectedTab", id);
        QCoreApplication::processEvents();
        // Id 2 takes entry 4, "libraryLocationPane", and id 3 takes entry 5, "libraryBackupPane".
        auto* libraryPane = visual(w->contentItem(), kSettingsPanes[id == 2 ? 4 : 5]);
        ASSERT_NE(libraryPane, nullptr) << id;
        EXPECT_EQ(libraryPane->property("library").value<QObject*>(), rig.app->libraryStore());
    }
    // Leaving Library Backup and coming back: a new pane, its message gone.
    QObject* backup =
        visual(w->contentItem(), "libraryBackupPane")->property("presenter").value<QObject*>();
    ASSERT_NE(backup, nullptr);
    QMetaObject::invokeMethod(backup, "performManualBackup");
    // The message marks this presenter. If it were empty already, finding it empty after coming
    // back would prove nothing.
    ASSERT_FALSE(backup->property("lastBackupMessage").toString().isEmpty());
    // Becomes null when the presenter is destroyed. Comparing addresses would not do, since a new
    // object may be placed where the old one was.
    QPointer<QObject> left = backup;
    view->setProperty("selectedTab", 0);
    QCoreApplication::processEvents();
    view->setProperty("selectedTab", 3);
    QCoreApplication::processEvents();
    // processEvents does not carry out deferred deletions, so they are delivered explicitly;
    // without this the old presenter could still be alive at the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QObject* again =
        visual(w->contentItem(), "libraryBackupPane")->property("presenter").value<QObject*>();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(left.isNull());
    EXPECT_TRUE(again->property("lastBackupMessage").toString().isEmpty());

    // The agents pane lists the application's own agents.
    view->setProperty("selectedTab", 0);
    QCoreApplication::processEvents();
    auto* pane = visual(w->contentItem(), "agentsPane");
    ASSERT_NE(pane, nullptr);
    auto* presenter = pane->property("presenter").value<QObject*>();
    ASSERT_NE(presenter, nullptr);
    // The agents pane must share the application's stores and settings, so that a change made in
    // this window is seen by the rest of the application.
    EXPECT_EQ(presenter->property("agentStore").value<QObject*>(), &rig.app->agentStore);
    EXPECT_EQ(presenter->property("conversationStore").value<QObject*>(),
              &rig.app->conversationStore);
    EXPECT_EQ(presenter->property("settings").value<QObject*>(), &rig.app->llmSettings);

    // Closed, the window goes; the next opening is a new view on Agents.
    view->setProperty("selectedTab", 6);
    QPointer<QQuickWindow> closed = w;
    w->close();
    QCoreApplication::processEvents();
    // The application forgets the window on closing, before the object itself is deleted, so the
    // next opening makes a new one instead of raising this one.
    EXPECT_EQ(rig.app->window("settings-window"), nullptr);
    QQuickWindow* reopened = rig.app->openWindow("settings-window");
    ASSERT_NE(reopened, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(reopened->findChild<QQuickItem*>("settingsView")->property("selectedTab").toInt(), 0);
    EXPECT_EQ(settings_panes_in(reopened), "agentsPane");
    EXPECT_TRUE(shell_test::warnings().isEmpty())
        << shell_test::warnings().join("\n").toStdString();
}

// Covers the request in both situations: with no settings window it opens one on the right tab,
// and with one already open it turns that window and scrolls its strip.
TEST(ShellSettings, TheLibraryLocationRequestOpensOrTurnsTheWindowToIt) {
    AppRig rig(true);
    rig.app->agentStore.load();
    // Closed: "Open Settings" of the missing-drive alert opens on Library Location.
    ASSERT_EQ(rig.app->window("settings-window"), nullptr);
    rig.app->commands.openLibraryLocationSettings();
    QQuickWindow* w = rig.app->window("settings-window");
    ASSERT_NE(w, nullptr);
    auto* view = w->findChild<QQuickItem*>("settingsView");
    ASSERT_NE(view, nullptr);
    // Read before events are processed, so a window opened by the request already has the tab
    // selected rather than starting on Agents.
    EXPECT_EQ(view->property("selectedTab").toInt(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(settings_panes_in(w), "libraryLocationPane");

    // Open on another tab with the strip scrolled to its end: the request
    // selects Library Location and scrolls it into view.
    QQuickItem* viewport = visual(w->contentItem(), "settingsTabViewport");
    QQuickItem* tab = visual(w->contentItem(), "libraryLocation");
    ASSERT_TRUE(viewport && tab);
    auto* strip = visual(w->contentItem(), "settingsTabStrip");
    auto* layout = strip->property("presenter").value<QObject*>();
    ASSERT_NE(layout, nullptr);
    // The scrolling part means something only if the strip is wider than the window. If the nine
    // buttons fitted, the tab would be in view whatever the request did.
    ASSERT_TRUE(layout->property("canScrollRight").toBool())
        << "the nine tabs fit a 1000-point window";
    // Id 8 is the last button, MCP / API, so bringing it into view drives the strip to its right
    // end.
    view->setProperty("selectedTab", 8);
    // True when the whole width of the item lies inside the viewport. A button starting at x = -10
    // counts as out of view even if most of it can be seen.
    auto inView = [&](QQuickItem* item) {
        const QRectF r = item->mapRectToItem(viewport, QRectF(0, 0, item->width(), item->height()));
        return r.left() >= 0 && r.right() <= viewport->width();
    };
    ASSERT_TRUE(shell_test::spin_until([&] {
        return !layout->property("canScrollRight").toBool() &&
               inView(visual(w->contentItem(), "mcp"));
    }));
    layout->setProperty("scrollX", 2000.0);  // beyond the end: drawn at the end
    // Sent as a notification this time, not through the command used above, to show that both
    // routes end at the same tab. The window must be the one already open.
    rig.app->commands.post(foundation::notification::openSettingsToLibraryLocation);
    EXPECT_EQ(rig.app->window("settings-window"), w);
    EXPECT_EQ(view->property("selectedTab").toInt(), 2);
    ASSERT_TRUE(shell_test::spin_until([&] { return inView(tab); }))
        << tab->mapToItem(viewport, QPointF(0, 0)).x();
    QCoreApplication::processEvents();
    EXPECT_EQ(settings_panes_in(w), "libraryLocationPane");
    EXPECT_TRUE(shell_test::warnings().isEmpty())
        << shell_test::warnings().join("\n").toStdString();
}

// Steps the virtual clock to just before and then exactly onto each delay, so that an effect
// coming too early fails as well as one that is missing.
TEST(ShellStartUp, EffectsInOrderWithTheirDelays) {
    struct Case {
        bool launchedBefore;
        bool wizard;
    };
    for (Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.launchedBefore ? "launched before" : "first launch");
        AppRig rig(c.launchedBefore);
        // The rig has switched the check off and built an application already, so the setting is
        // changed and a second application is built that starts with it on. The new one is
        // constructed before the assignment destroys the first.
        rig.defaults.setValue("UpdateChecker.autoCheckOnStartup", true);
        rig.app = std::make_unique<VelkorMusicStudioApp>(rig.engine, QStringList{"velkor-studio"});
        QQuickWindow* main = rig.app->openWindow("");
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(rig.app->startUpRan());
        EXPECT_EQ(rig.app->delegate.backend, &rig.app->backend);
        EXPECT_EQ(rig.app->delegate.studioCoordinator, &rig.app->studioCoordinator);
        EXPECT_EQ(rig.app->studioCoordinator.stemSeparator, &rig.app->backend);
        EXPECT_TRUE(rig.app->backend.lastEnvironment().has_value());
        // Time since the window opened runs 0.49, 0.50, 1.99, 2.00. The wizard is due at 0.50 and
        // the update check at 2.00, both counted from the start.
        rig.clock.advance(0.49);
        EXPECT_FALSE(rig.app->showFirstRunSetup());
        rig.clock.advance(0.01);
        EXPECT_EQ(rig.app->showFirstRunSetup(), c.wizard);
        rig.clock.advance(1.49);
        EXPECT_FALSE(rig.app->updateChecker.isChecking());
        rig.clock.advance(0.01);
        EXPECT_TRUE(rig.app->updateChecker.isChecking());
        // Closing the wizard leaves the flag unset; completing it sets it.
        rig.app->setShowFirstRunSetup(false);
        // Compares with the starting value because the flag is already true in the second case;
        // closing the wizard must not change it either way.
        EXPECT_EQ(rig.defaults.boolValue(VelkorMusicStudioApp::hasLaunchedBeforeKey),
                  c.launchedBefore);
        rig.app->commands.completeSetup();
        EXPECT_TRUE(rig.defaults.boolValue(VelkorMusicStudioApp::hasLaunchedBeforeKey));
        // A second main window runs no second start-up.
        rig.app->setShowFirstRunSetup(false);
        rig.app->openWindow("");
        // One second is longer than the wizard's half-second delay, so a start-up run again by the
        // second window would have reached that step by now.
        rig.clock.advance(1);
        EXPECT_FALSE(rig.app->showFirstRunSetup());
        // Lets the check finish while the application still exists, so that what it logs arrives
        // before the list is cleared after the loop. How the check ends is not tested.
        shell_test::spin_until([&] { return !rig.app->updateChecker.isChecking(); });
    }
    shell_test::warnings().clear();  // the unreachable update host logs, by design
}

TEST(ShellStartUp, TheLibraryLoadsOnceBeforeTheImportPassAndQuitWritesAPendingRating) {
    // This file belongs to the process-wide file store and not to the rig's temporary folder, so
    // the test removes it and the audio file itself at the end.
    const QString path = library::FileStore::shared().libraryURL();
    library::Track t;
    t.id = QUuid::createUuid();
    t.title = "Kept";
    t.audioFileName = "kept.wav";
    // The start-up cleanup keeps only records whose files are there.
    const QString audio = library::FileStore::shared().audioDirectory() + "/kept.wav";
    QDir().mkpath(QFileInfo(audio).path());
    {
        // The inner scope closes the file, and so writes it out, before the application is built.
        // An empty file is enough, as it only has to exist.
        QFile a(audio);
        ASSERT_TRUE(a.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(library::encodeLibrary({t})));
    }
    AppRig rig(true);
    auto& store = rig.app->library;
    // Building the application reads nothing; the load begins with the first main window.
    EXPECT_TRUE(store.tracks().empty());
    ASSERT_NE(rig.app->openWindow(""), nullptr);
    // Read on the store's own thread: the window is there before the records.
    ASSERT_TRUE(shell_test::spin_until([&] { return !store.isLoading(); }));
    ASSERT_EQ(store.tracks().size(), 1u) << "loaded before the start-up task runs";
    // The start-up task is still waiting on the virtual clock, so the record found above was not
    // loaded by that task.
    EXPECT_EQ(rig.clock.pendingTimers() > 0, true);
    // Not yet saved, so it serves as a marker: a second load would bring back the record as it
    // stands in the file, without the 4.
    store.setRating(t.id, 4);
    // A second main window and the start-up task load nothing again: the
    // unsaved rating is still there.
    rig.app->openWindow("");
    // Runs the timers that are already due without moving the time on, which lets the start-up
    // task go ahead but not work with a delay.
    rig.clock.runDue();
    ASSERT_EQ(store.tracks().size(), 1u);
    EXPECT_EQ(store.tracks()[0].rating, 4);
    rig.app->delegate.willTerminate();
    // Ends the application before the file is read, so that no later write of its own can change
    // what is checked.
    rig.app.reset();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    auto onDisk = library::decodeLibrary(f.readAll().toStdString());
    ASSERT_TRUE(onDisk.has_value());
    ASSERT_EQ(onDisk->values.size(), 1u);
    EXPECT_EQ(onDisk->values[0].rating, 4);
    QFile::remove(path);
    QFile::remove(audio);
    shell_test::warnings().clear();
}

// Sets a stray staging file against the folder of a listed session. Both are equally old by the
// rig's clock, so only the listing can decide which of them stays.
TEST(ShellStartUp, TheStagingCleanUpRunsOnceInTheBackgroundTask) {
    auto& files = library::FileStore::shared();
    const QString staging = files.stagingDirectory();
    QDir().mkpath(staging);
    // One listed session; its folder and a stray file, both made now.
    generation::params::StudioSession listed{};
    // Gives the session an id of its own, from which the name of its staging folder is made
    // further down.
    listed.id = QUuid::createUuid();
    listed.name = "Studio Session";
    listed.createdAt = listed.updatedAt = QDateTime::currentDateTimeUtc();
    {
        // The sessions file is a JSON array, here with one element, written with the store's own
        // date codec so that the application can read it back.
        nlohmann::ordered_json a = nlohmann::ordered_json::array();
        a.push_back(generation::params::encodeStudioSession(
            listed, generation::params::sessionDateCodec()));
        QFile f(files.sessionsURL());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(a.dump()));
    }
    // QUuid writes lower-case digits in braces, while the folder is named without braces in upper
    // case: {3f2a...} becomes 3F2A... . With another spelling the folder would not be matched to
    // its session.
    const QString listedFolder = staging + "/" + listed.id.toString(QUuid::WithoutBraces).toUpper();
    QDir().mkpath(listedFolder);
    // The file gets the real present time. The rig's clock is set 31 * 86400 = 2678400 seconds
    // ahead, which makes it look 31 days old.
    auto makeStray = [&](const QString& name) {
        QFile f(staging + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    makeStray("stray-1.wav");
    // The clock stands 31 days on, so whatever is made now is stale by then.
    AppRig rig(true, double(QDateTime::currentSecsSinceEpoch()) + 31 * 86400.0);
    // The session must have been read, or its folder would count as unlisted and the later check
    // on it would mean something else.
    ASSERT_EQ(rig.app->sessionStore.recentSessions().size(), 1u);
    ASSERT_NE(rig.app->openWindow(""), nullptr);
    EXPECT_TRUE(QFileInfo::exists(staging + "/stray-1.wav")) << "not before the task runs";
    rig.clock.runDue();
    // The clean-up follows the library's import, which measures files on its own thread.
    EXPECT_TRUE(shell_test::spin_until([&] {
        // Due timers are run on each pass because the import finishes on another thread, and what
        // it then schedules would otherwise wait on a clock that stands still.
        rig.clock.runDue();
        return !QFileInfo::exists(staging + "/stray-1.wav");
    }));
    EXPECT_TRUE(QFileInfo::exists(listedFolder));
    // A second window runs no second clean-up.
    makeStray("stray-2.wav");
    rig.app->openWindow("");
    // The second stray file is just as stale by this clock, so a repeated clean-up would have
    // removed it.
    rig.clock.advance(3);
    EXPECT_TRUE(QFileInfo::exists(staging + "/stray-2.wav"));
    rig.app.reset();
    QFile::remove(staging + "/stray-2.wav");
    QFile::remove(files.sessionsURL());
    QDir(listedFolder).removeRecursively();
    shell_test::warnings().clear();
}

// The tab and the stores belong to the application, not to a window, so they can be used while no
// window is open and the next main window takes them up.
TEST(ShellWindows, ClosingEveryWindowKeepsTheStoresAndReopenMakesAMainWindow) {
    AppRig rig(true);
    QQuickWindow* main = rig.app->openWindow("");
    QQuickWindow* settings = rig.app->openWindow("settings-window");
    ASSERT_TRUE(main && settings);
    QPointer<QQuickWindow> closedSettings = settings;
    main->close();
    settings->close();
    QCoreApplication::processEvents();
    // After closing, the main window may be gone or merely hidden; both are accepted, as long as
    // none is visible.
    EXPECT_EQ(shell::app::mainAppWindow() ? shell::app::mainAppWindow()->isVisible() : false, false);
    // Set while no window is open, then checked after reopening to show that the choice was kept.
    rig.app->studioCoordinator.setSelectedTab(velkor::foundation::AppTab::Publisher);
    rig.app->delegate.perform(shell::app::TrayRow::Action::openMain);
    QWindow* again = shell::app::mainAppWindow();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(again->objectName(), "main-window");
    // A scene window is never taken for the main one (a closed settings window goes).
    EXPECT_TRUE(!closedSettings || !closedSettings->isVisible());
    EXPECT_EQ(rig.app->studioCoordinator.selectedTab(), int(velkor::foundation::AppTab::Publisher));
    rig.app->delegate.perform(shell::app::TrayRow::Action::newTrack);
    EXPECT_EQ(rig.app->studioCoordinator.selectedTab(), int(velkor::foundation::AppTab::Create));
}

// Ctrl+Q in any of the application's windows asks the quit the application menu's Quit
// asks: with a version marked to keep, the question whether to save it first (answered
// Cancel here, so the run goes on).
TEST(ShellWindows, CtrlQInEveryWindowAsksTheApplicationToQuit) {
    AppRig rig(true);
    // A staged version belongs to a session, so one is created before the version is added. The
    // version's keep mark is what makes quitting ask first.
    rig.app->sessionStore.createNewSession(generation::params::MusicParameters{});
    generation::params::StagingTrack kept{};
    kept.id = QUuid::createUuid();
    kept.variantId = "a";
    kept.title = "Version A";
    kept.audioFileName = "a.wav";
    kept.isMarkedForKeep = true;
    rig.app->sessionStore.addStagingTrack(kept);
    int asked = 0;
    // Replaces the question with a counter, so no dialog blocks the run. The answer 2 is Cancel,
    // which leaves the application running for the next window.
    rig.app->delegate.askQuit = [&](const shell::app::QuitAlert&) {
        ++asked;
        return 2;
    };
    ASSERT_NE(rig.app->openWindow(""), nullptr);
    for (const char* id : {"", "help-window", "settings-window", "library-window", "studio-window",
                           "vantorel-chat-window"}) {
        SCOPED_TRACE(id);
        QQuickWindow* w = rig.app->openWindow(id);
        ASSERT_NE(w, nullptr);
        // A key goes to its shortcut only in a window that is shown and active, so both are waited
        // for, up to 30 seconds each.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
        w->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, 30000));
        const int before = asked;
        QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
        // Exactly one more than before: a shortcut that two windows both answered would add two,
        // and one that was not delivered would add none.
        EXPECT_EQ(asked, before + 1) << "Ctrl+Q in " << w->title().toStdString();
    }
}

TEST(ShellStartUp, TheFirstShowLaunchesOneBackEndAndQuitEndsIt) {
    QTemporaryDir bin;
    // The double is reached through a link in a folder of its own, so the files kept beside that
    // path, `.scenario` and `.runs`, belong to this test alone.
    const std::string python = bin.path().toStdString() + "/python3";
    std::filesystem::create_symlink(VELKOR_BACKEND_DOUBLE, python);
    std::ofstream(python + ".scenario") << "";
    // Set before the rig is built, as the back end is launched when the first window is shown. The
    // inner block ends the application before both variables are removed.
    qputenv("VELKOR_PYTHON", QByteArray::fromStdString(python));
    qputenv("VELKOR_PYTHON_PROJECT_DIR", VELKOR_BACKEND_FIXTURES);
    {
        AppRig rig(true);
        ASSERT_NE(rig.app->openWindow(""), nullptr);
        auto& backend = rig.app->backend;
        // Measured in real time, because the child process does not follow the virtual clock.
        // After 60 seconds the loop gives up and the assertion shows the last status.
        QElapsedTimer t;
        t.start();
        while (backend.statusMessage() != "Backend running (velkor_backend)" && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_EQ(backend.statusMessage().toStdString(), "Backend running (velkor_backend)");
        // Taken while the process runs, since the client cannot be asked for it once the
        // application is gone.
        const int64_t pid = backend.client()->processId();
        rig.app->openWindow("");
        QCoreApplication::processEvents();
        std::ifstream runs(python + ".runs");
        // The double's log is read after the second window was opened, and a line reading "rpc"
        // counts as one launch. A second launch would make it 2.
        int rpc = 0;
        for (std::string l; std::getline(runs, l);)
            rpc += l == "rpc";
        EXPECT_EQ(rpc, 1);
        rig.app->delegate.willTerminate();
        EXPECT_EQ(backend.statusMessage().toStdString(), "Backend stopped");
        rig.app.reset();
        // Signal 0 sends nothing and only asks whether the process exists. A process that has
        // ended but not been waited for still counts as existing, so the child must be reaped as
        // well.
        EXPECT_NE(::kill(pid_t(pid), 0), 0);
    }
    qunsetenv("VELKOR_PYTHON");
    qunsetenv("VELKOR_PYTHON_PROJECT_DIR");
}

namespace {

// Read once the store's writes handed over so far are on disk.
std::vector<library::Track> libraryOnDiskNow(library::LibraryStore& store) {
    // Saves are written in the background, so reading without this wait could find the previous
    // contents.
    store.waitForSaves();
    QFile f(library::FileStore::shared().libraryURL());
    // A file that is missing or cannot be decoded gives an empty list, which the callers notice by
    // their check on the size.
    if (!f.open(QIODevice::ReadOnly)) return {};
    auto r = library::decodeLibrary(f.readAll().toStdString());
    return r ? r->values : std::vector<library::Track>{};
}

}  // namespace

// The first show removes the record of a deleted file and imports the song
// the user put into the audio folder; Library > Organize All Files
// (Shift+Ctrl+O) then files it, and the moved record reaches "library.json"
// with the debounced save.
TEST(ShellLibraryPass, StartUpImportsTheAudioFolderAndShiftCtrlOOrganisesIt) {
    // Takes one song through the whole path: found in the folder, imported, filed by the menu
    // shortcut, and saved. The library on disk is read after both steps.
    auto& files = library::FileStore::shared();
    const QString audio = files.audioDirectory();
    // Only this song: other tests of the program (the Playback menu's) leave theirs in the folder.
    QDir(audio).removeRecursively();
    QDir().mkpath(audio);
    // At 44100 samples a second, 0.25 seconds is 11025 samples exactly, so the imported duration
    // can be compared with 0.25 without a tolerance.
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 '" + audio.toStdString() +
                           "/take.wav' synth 0.25 sine 440 >/dev/null 2>&1")
                              .c_str()),
              0);
    // A record with no file behind it, for the start-up pass to remove.
    library::Track gone;
    gone.id = QUuid::createUuid();
    gone.title = "Gone";
    gone.audioFileName = "gone.wav";
    {
        QFile f(files.libraryURL());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(library::encodeLibrary({gone})));
    }
    {
        AppRig rig(true);
        auto& store = rig.app->library;
        QQuickWindow* w = rig.app->openWindow("");
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(shell_test::spin_until([&] { return !store.isLoading(); }));
        ASSERT_EQ(store.tracks().size(), 1u);
        rig.clock.runDue();
        // The library holds one record before the pass and one after it, so the size alone would
        // not show the change; the file name tells "gone.wav" from "take.wav".
        ASSERT_TRUE(shell_test::spin_until([&] {
            return store.tracks().size() == 1 && store.tracks()[0].audioFileName == "take.wav";
        }));
        // The title comes from the file name without its extension, as the generated tone carries
        // none of its own.
        EXPECT_EQ(store.tracks()[0].title, "take");
        EXPECT_DOUBLE_EQ(store.tracks()[0].duration, 0.25);
        ASSERT_EQ(libraryOnDiskNow(store).size(), 1u);
        EXPECT_EQ(libraryOnDiskNow(store)[0].audioFileName, "take.wav");

        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
        w->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, 30000));
        QTest::keyClick(w, Qt::Key_O, Qt::ShiftModifier | Qt::ControlModifier);
        // The file moves on the library's worker; the run is written once it lands.
        ASSERT_TRUE(shell_test::spin_until([&] {
            // Names in the records are relative to the audio folder. A song with no artist and no
            // album goes into "Unknown Artist/Singles".
            return store.tracks().size() == 1 &&
                   store.tracks()[0].audioFileName == "Unknown Artist/Singles/take.wav";
        }));
        EXPECT_TRUE(QFileInfo::exists(audio + "/Unknown Artist/Singles/take.wav"));
        // The old path must be gone as well. A copy left behind would be imported as another song
        // at the next start.
        EXPECT_FALSE(QFileInfo::exists(audio + "/take.wav"));
        ASSERT_EQ(libraryOnDiskNow(store).size(), 1u);
        EXPECT_EQ(libraryOnDiskNow(store)[0].audioFileName, "Unknown Artist/Singles/take.wav");
    }
    QDir(audio + "/Unknown Artist").removeRecursively();
    QFile::remove(files.libraryURL());
}

TEST(ShellChat, CtrlNMakesAnEmptyConversationOfTheSelectedAgentWithoutAToast) {
    // Removed before the application starts, so that the counts below begin from the one
    // conversation start-up makes and not from what another test has saved.
    QFile::remove(library::FileStore::shared().appSupportDirectory() + "/conversations.json");
    AppRig rig(true);
    QQuickWindow* w = rig.app->openWindow("");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(rig.app->startUpRan());
    // Start-up loaded the agents, then the conversations with the selected agent.
    auto& conversations = rig.app->conversationStore;
    ASSERT_EQ(rig.app->agentStore.agents().size(), 2u);
    ASSERT_EQ(conversations.conversations().size(), 1u);
    EXPECT_EQ(conversations.currentConversation()->agentID, chat::ChatAgent::velkorAgentID);
    // The conversations go from one to two here, because the newly selected agent has none yet,
    // and to three with Ctrl+N although that agent already has an empty one.
    rig.app->agentStore.selectAgent(chat::ChatAgent::engineerAgentID);
    // The Chat tab's view follows the choice: The Engineer, who had none, gets one.
    ASSERT_EQ(conversations.conversations().size(), 2u);
    // Copied by value, because adding a conversation may move the stored ones and would leave a
    // reference pointing at the wrong place.
    const QUuid opened = conversations.currentConversation()->id;
    EXPECT_EQ(conversations.currentConversation()->agentID, chat::ChatAgent::engineerAgentID);

    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
    w->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 30000));
    QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(conversations.conversations().size(), 3u);
    const chat::Conversation& made = *conversations.currentConversation();
    EXPECT_NE(made.id, opened);
    EXPECT_EQ(made.agentID, chat::ChatAgent::engineerAgentID);
    EXPECT_TRUE(made.messages.empty());
    EXPECT_EQ(made.title, "New Conversation");
    // The new conversation goes to the front of the list, besides being the current one.
    EXPECT_EQ(conversations.conversations().front().id, made.id);
    EXPECT_FALSE(foundation::ToastManager::shared().hasToast())
        << foundation::ToastManager::shared().currentMessage().toStdString();
    // The file holds all three, once the writer has caught up.
    conversations.flush();
    QFile file(conversations.fileURL());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Decoded from the file itself, so the count shows what was saved and not what the store holds
    // in memory.
    const auto onDisk = chat::decodeConversations(file.readAll().toStdString());
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_EQ(onDisk->size(), 3u);
}

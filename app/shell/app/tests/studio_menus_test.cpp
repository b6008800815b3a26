// The studio menus in the application's menu bar: disabled with their
// reason before any studio is shown, and one enabled binding per key. The
// Playback menu's keys and the tray's play/pause on the library player
// (the silent output of the tests' processes).

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlListReference>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>

#include <map>

#include "shell_test_support.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"
#include "velkor/studio/palette/commands/menu_plan.hpp"
#include "velkor/studio/palette/commands/studio_menu_bridge.hpp"
#include "velkor/studio/piano_roll/piano_roll_controller.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/studio/window/root_presenter.hpp"

using namespace velkor;
using shell::app::TrayRow;
using shell::app::VelkorMusicStudioApp;

namespace {

// Set-up shared by the tests that need the whole application. The declaration order matters: tmp
// comes before defaults, which builds its file path from it, and the engine comes before the app,
// which is constructed on it.
struct MenuRig {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    foundation::VirtualScheduler clock;
    QQmlApplicationEngine engine;
    std::unique_ptr<VelkorMusicStudioApp> app;

    MenuRig() {
        // Both are installed before the app is built below, so its constructor already runs with
        // the temporary settings and the virtual clock in place.
        foundation::install_defaults(&defaults);
        foundation::install_scheduler(&clock);
        defaults.setValue(VelkorMusicStudioApp::hasLaunchedBeforeKey, true);
        defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
        // The bridge is one object for the whole process, so a provider set by an earlier test
        // would still be there when this one starts.
        studio::StudioMenuBridge::shared().setProvider({});
        app = std::make_unique<VelkorMusicStudioApp>(engine, QStringList{"velkor-studio"});
    }
    ~MenuRig() {
        // The app is destroyed by hand, while the scheduler and the defaults are still installed.
        // Left to the member destructors, it would go only after this body had uninstalled both.
        // The toast also needs the clock, so it is run out before the scheduler is cleared.
        app.reset();
        shell_test::run_out_shared_toast(clock);
        studio::StudioMenuBridge::shared().setProvider({});
        studio::StudioMenuBridge::shared().showStudioTab = {};
        foundation::install_scheduler(nullptr);
        foundation::install_defaults(nullptr);
    }
};

// Reads the key of either kind of object: a Shortcut keeps it in "sequence", an Action in
// "shortcut". The meta-object lookup gives -1 for a property that is not there, which picks the
// second name.
QString sequence_of(QObject* o) {
    const QVariant v =
        o->property(o->metaObject()->indexOfProperty("sequence") >= 0 ? "sequence" : "shortcut");
    // QKeySequence::toString() gives the portable form by default, so the result reads "Ctrl+S"
    // whatever the language of the system.
    if (v.canConvert<QKeySequence>()) return v.value<QKeySequence>().toString();
    return v.toString();
}

// Every Shortcut and Action under `root` that is enabled, by key sequence.
std::map<QString, int> enabled_bindings(QObject* root) {
    // Counts objects per key, not presses. A count of 2 means two enabled bindings share one key,
    // which Qt reports as ambiguous instead of triggering either in the normal way.
    std::map<QString, int> n;
    for (QObject* o : root->findChildren<QObject*>()) {
        // The classes are matched by name because Qt Quick keeps their C++ types in private
        // headers. Other objects, which may have neither property, never reach sequence_of().
        if (!o->inherits("QQuickShortcut") && !o->inherits("QQuickAction")) continue;
        const QString seq = sequence_of(o);
        if (seq.isEmpty() || !o->property("enabled").toBool()) continue;
        // Passing the text through QKeySequence once more brings different spellings to one map
        // key, so "ctrl+s" and "Ctrl+S" would add up to 2.
        ++n[QKeySequence(seq).toString()];
    }
    return n;
}

// Two one-second songs in the data folder's audio folder.
std::vector<library::Track> menu_songs() {
    // Needs the sox command on the machine. A failed run is reported with EXPECT and not ASSERT,
    // because the fatal macros can only be used in functions that return void.
    std::vector<library::Track> out;
    for (const char* name : {"menu-one.wav", "menu-two.wav"}) {
        const QString path = library::FileStore::shared().audioDirectory() + "/" + name;
        const std::string cmd =
            "sox -n -r 8000 -c 1 -b 16 '" + path.toStdString() + "' synth 1 sine 330 2>/dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        library::Track t;
        t.id = QUuid::createUuid();
        t.title = name;
        t.audioFileName = name;
        // Matches the one second that sox synthesizes above, so the track's stated length agrees
        // with its file.
        t.duration = 1;
        out.push_back(t);
    }
    return out;
}

// The menus of the window's menu bar, in their order.
QList<QObject*> menus_of(QQuickWindow* w) {
    // A window without a menu bar gives an empty list, not a failure. Callers that depend on the
    // menus have to check the size or the count themselves.
    QList<QObject*> out;
    QObject* bar = w->property("menuBar").value<QObject*>();
    if (!bar) return out;
    // Reads the QML list property by name, which avoids depending on the menu bar's own C++ type.
    QQmlListReference menus(bar, "menus");
    for (qsizetype i = 0; i < menus.count(); ++i)
        out << menus.at(i);
    return out;
}

// The items the menu bar's menus hold.
int menu_items_made(QQuickWindow* w) {
    // Sums each menu's "count", so a menu that has not made its items yet adds 0. Dividers and
    // footers held as menu items are included.
    int n = 0;
    for (QObject* menu : menus_of(w))
        n += menu->property("count").toInt();
    return n;
}

// Returns null both when the view is not in the window's object tree and when the object it holds
// is of another type, so callers assert on the result before using it.
studio::StudioRootPresenter* studio_root(QQuickWindow* w) {
    auto* view = w->findChild<QQuickItem*>("studioRootView");
    return view ? qobject_cast<studio::StudioRootPresenter*>(view->property("p").value<QObject*>())
                : nullptr;
}

}  // namespace

// Fills every menu without a studio provider, then checks the items twice over: through the
// QObject tree for the whole window, and through the visual children for the View menu's repeated
// ones.
TEST(StudioMenus, BeforeAnyStudioEveryItemIsDisabledWithOneFooter) {
    MenuRig rig;
    QQuickWindow* main = rig.app->openWindow("");
    ASSERT_NE(main, nullptr);
    // No studio window has installed its provider in this rig.
    studio::StudioMenuBridge::shared().setProvider({});
    // Each menu makes its items when it first opens.
    const QList<QObject*> menus = menus_of(main);
    // An exact count, also because the loops below would have nothing to check if the menu bar
    // were not found and the list came back empty.
    ASSERT_EQ(menus.size(), 12);
    for (QObject* menu : menus)
        QMetaObject::invokeMethod(menu, "aboutToShow");
    QCoreApplication::processEvents();
    int items = 0;
    for (QObject* o : main->findChildren<QObject*>()) {
        if (!o->objectName().startsWith("menuItem:")) continue;
        ++items;
        EXPECT_FALSE(o->property("available").toBool()) << o->objectName().toStdString();
        // The named object is a wrapper around the real menu item. Only the inner item is
        // disabled; a disabled wrapper could not react to the pointer and show its tooltip.
        QObject* inner = o->property("item").value<QObject*>();
        ASSERT_TRUE(inner);
        EXPECT_FALSE(inner->property("enabled").toBool());
        // The enabled wrapper's tooltip says why.
        EXPECT_EQ(QQmlProperty(o, "ToolTip.text", qmlContext(o)).read().toString(),
                  studio::StudioMenuBridge::noStudio);
    }
    EXPECT_EQ(items, 54 + 3);  // the command items and the studio menus' view items
    // The View menu's three, made by its repeater.
    auto* view = main->findChild<QQuickItem*>("studioViewItems");
    ASSERT_TRUE(view);
    int viewItems = 0;
    // childItems() follows visual parents and returns direct children only; the name filter leaves
    // out whatever else sits beside the items, such as the repeater.
    for (QQuickItem* child : view->childItems())
        if (child->objectName().startsWith("menuItem:")) {
            ++viewItems;
            EXPECT_FALSE(child->property("available").toBool());
        }
    EXPECT_EQ(viewItems, 3);
    int footers = 0;
    for (QObject* o : main->findChildren<QObject*>("reasonFooter")) {
        ++footers;
        EXPECT_EQ(o->property("lines").toStringList(),
                  (QStringList{"Open the Studio tab first — these", "act on the song you have open",
                               "there. View ▸ Go to ▸ Studio."}));
    }
    // With no studio all five footers show the same three lines, whatever items their menus hold.
    EXPECT_EQ(footers, 5);
    EXPECT_TRUE(shell_test::warnings().isEmpty())
        << shell_test::warnings().join("\n").toStdString();
}

// The window opens with no menu item made, and the menus' keys work all the
// same; a menu's items are made when it first opens, once.
TEST(StudioMenus, KeysWorkBeforeAnyMenuOpensAndItemsAreMadeOnOpening) {
    MenuRig rig;
    QQuickWindow* main = rig.app->openWindow("");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(menu_items_made(main), 0);
    main->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, 30000));
    struct Key {
        Qt::Key key;
        velkor::foundation::AppTab tab;
    };
    // The second and third keys each lead to a different tab from the one before, so a dead key
    // cannot pass by leaving the tab as it was.
    for (const Key& k : {Key{Qt::Key_4, velkor::foundation::AppTab::Stems},
                         Key{Qt::Key_5, velkor::foundation::AppTab::Library},
                         Key{Qt::Key_1, velkor::foundation::AppTab::Chat}}) {
        // Qt's codes for the digit keys equal their ASCII values, which is why the cast to char in
        // the message prints "Ctrl+4" for Key_4.
        QTest::keyClick(main, k.key, Qt::ControlModifier);
        EXPECT_TRUE(shell_test::spin_until(
            [&] { return rig.app->studioCoordinator.selectedTab() == int(k.tab); }))
            << "Ctrl+" << char(k.key);
    }
    EXPECT_EQ(menu_items_made(main), 0) << "no key made a menu's items";

    QObject* clip = main->findChild<QObject*>("clipMenu");
    ASSERT_TRUE(clip);
    // Emits the menu's signal by name, which sets off the making of its items without showing a
    // popup.
    QMetaObject::invokeMethod(clip, "aboutToShow");
    QCoreApplication::processEvents();
    const int clipItems = clip->property("count").toInt();
    EXPECT_GT(clipItems, 2);
    // The sum over all menus equals the Clip menu's own count only if every other menu still holds
    // 0 items.
    EXPECT_EQ(menu_items_made(main), clipItems) << "only the Clip menu's";
    QMetaObject::invokeMethod(clip, "aboutToShow");
    EXPECT_EQ(clip->property("count").toInt(), clipItems) << "made once";
    // A menu of Actions lists them, with its dividers, in their order.
    for (QObject* menu : menus_of(main)) {
        // The ampersand marks the mnemonic letter and is part of the property's text, so the
        // comparison has to include it.
        if (menu->property("title").toString() != "&Playback") continue;
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QStringList texts;
        for (int i = 0; i < menu->property("count").toInt(); ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
            ASSERT_TRUE(item);
            texts << (item->inherits("QQuickMenuSeparator") ? "—" : item->property("text").toString());
        }
        EXPECT_EQ(texts, (QStringList{"Play/Pause", "Stop", "—", "Next Track", "Previous Track", "—",
                                      "Shuffle", "Repeat"}));
    }
    EXPECT_TRUE(shell_test::warnings().isEmpty())
        << shell_test::warnings().join("\n").toStdString();
}

// Counts the bindings over several tabs, then with the palette and with a menu open, since each of
// these states can enable further bindings on a key that is already taken.
TEST(StudioMenus, OneEnabledBindingPerKeyOnEveryTab) {
    MenuRig rig;
    QQuickWindow* main = rig.app->openWindow("");
    ASSERT_NE(main, nullptr);
    // Tab 5 comes twice, so its bindings are counted again after the other tabs have been shown
    // and whatever they created is in the tree.
    for (int tab : {5, 2, 0, 5}) {
        rig.app->studioCoordinator.setSelectedTab(tab);
        QCoreApplication::processEvents();
        const auto bindings = enabled_bindings(main);
        // The walk sees the menu bar's keys and the menus' own Ctrl+U.
        EXPECT_EQ(bindings.count("Ctrl+S"), 1u);
        EXPECT_EQ(bindings.count("Ctrl+U"), 0u) << "enabled with no studio";
        for (const auto& [seq, count] : bindings)
            EXPECT_LE(count, 1) << seq.toStdString() << " on tab " << tab;
    }
    // With the palette open, then with a studio menu open.
    auto* model = studio::StudioMenuBridge::shared().model();
    // The model is null while no provider is installed, and the palette steps below dereference
    // it.
    ASSERT_TRUE(model) << "the Studio tab installs its provider";
    model->setPaletteShown(true);
    QCoreApplication::processEvents();
    for (const auto& [seq, count] : enabled_bindings(main))
        EXPECT_LE(count, 1) << seq.toStdString() << " with the palette open";
    model->setPaletteShown(false);
    QObject* clip = main->findChild<QObject*>("clipMenu");
    ASSERT_TRUE(clip);
    // Unlike the aboutToShow calls in the other tests, this really opens the menu, so bindings
    // that are enabled only while it is open are counted too.
    QMetaObject::invokeMethod(clip, "open");
    QCoreApplication::processEvents();
    for (const auto& [seq, count] : enabled_bindings(main))
        EXPECT_LE(count, 1) << seq.toStdString() << " with the Clip menu open";
    QMetaObject::invokeMethod(clip, "close");
    // Let the menu finish closing while its window still renders, so its textures go with it.
    for (int i = 0; i < 20 && clip->property("visible").toBool(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // processEvents() called outside a running event loop leaves objects marked with deleteLater()
    // alive, so their deletion is sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The piano roll focused over two selected notes: the Clip menu's Ctrl+U is
// the one enabled binding of its key, and the roll takes the key first.
TEST(StudioMenus, OneEnabledBindingPerKeyWithThePianoRollFocused) {
    MenuRig rig;
    QQuickWindow* main = rig.app->openWindow("");
    ASSERT_NE(main, nullptr);
    rig.app->studioCoordinator.setSelectedTab(velkor::foundation::AppTab::Studio);
    QCoreApplication::processEvents();
    studio::StudioRootPresenter* root = studio_root(main);
    ASSERT_TRUE(root);
    studio::StudioViewModel& m = root->model();
    // The rig's scheduler is virtual and moves only when told to. Each poll advances it by 0.05,
    // so work timed on that clock can go on while the test waits; a plain spin_until would leave
    // the clock standing still.
    const auto polled = [&](const std::function<bool()>& done) {
        return shell_test::spin_until([&] {
            rig.clock.advance(0.05);
            return done();
        });
    };
    // Also a precondition for the wait on the clip further down, which dereferences the snapshot
    // without checking it.
    ASSERT_TRUE(polled([&] { return m.snapshot().has_value(); }));
    namespace cmd = engine_client::cmd;
    // The track goes first because the clip command names it by its id, "keys".
    m.send(cmd::TrackAdd{"keys", "Keys", 0});
    m.send(cmd::Catalog{"clip.placeMidi",
                        {{"clipId", "roll"}, {"trackId", "keys"}, {"startTicks", 0},
                         {"lengthTicks", 7680}}});
    // The clip's id is read back from the snapshot, since the roll is opened with a Uuid and not
    // with the "roll" text sent in the command.
    std::optional<engine_client::Uuid> clip;
    ASSERT_TRUE(polled([&] {
        for (const auto& t : m.snapshot()->tracks)
            if (t.name == "Keys" && !t.clips.empty()) clip = t.clips.front().id;
        return clip.has_value();
    }));
    studio::StudioPianoRollController* roll = root->pianoRoll();
    roll->open(*clip);
    ASSERT_TRUE(polled([&] { return roll->hasSession(); }));
    // The test rests on note a starting at 130, a place quantizing moves it away from; the last
    // wait looks for any other start.
    roll->dispatch(engine_client::notecmd::Add{*clip, {{"a", 130, 240, 60, 100},
                                                       {"b", 1000, 240, 64, 100}}});
    ASSERT_TRUE(polled([&] { return !roll->busy() && roll->noteCount() == 2; }));
    // The notes are selected by id, so this has to follow the wait that sees both of them in the
    // roll.
    roll->setSelection({"a", "b"});
    roll->setShown(true);
    auto* grid = main->findChild<QQuickItem*>("pianoRollGridView");
    ASSERT_TRUE(grid);
    // A visible grid can still have no size before its first layout, so the width is awaited as
    // well before focus is given.
    ASSERT_TRUE(polled([&] { return grid->isVisible() && grid->width() > 0; }));
    main->requestActivate();
    grid->forceActiveFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(grid->hasActiveFocus());
    // The bridge is asked to work out its items again, so that the Clip menu's key reflects the
    // two selected notes.
    studio::StudioMenuBridge::shared().refresh();
    QCoreApplication::processEvents();

    const auto bindings = enabled_bindings(main);
    // at() throws for a missing key, so count() is asked first and a missing binding shows up as 0
    // in the failure message.
    EXPECT_EQ(bindings.count("Ctrl+U") ? bindings.at("Ctrl+U") : 0, 1)
        << "the Clip menu's quantize key, live over selected notes";
    for (const auto& [seq, count] : bindings)
        EXPECT_LE(count, 1) << seq.toStdString() << " with the piano roll focused";

    // Every footer follows the refreshed reasons of its menu's items (the
    // Clip menu's include the unselected notes' and the revise's); a footer
    // is made when its menu first opens.
    for (QObject* menu : menus_of(main))
        QMetaObject::invokeMethod(menu, "fill");
    QCoreApplication::processEvents();
    int withLines = 0;
    for (QObject* f : main->findChildren<QObject*>("reasonFooter")) {
        // One entry per id, in the footer's order. An id that is not in the map has no reason
        // against it and is passed on as nullopt.
        std::vector<std::optional<QString>> rs;
        for (const QString& id : f->property("ids").toStringList()) {
            const auto& reasons = studio::StudioMenuBridge::shared().reasons();
            const auto it = reasons.find(id);
            rs.push_back(it == reasons.end() ? std::nullopt : std::optional(it->second));
        }
        // The expected lines come from the layout function itself, so this checks that each footer
        // is up to date with the current reasons, not how the lines are worded.
        QStringList want;
        for (const auto& l : studio::StudioMenuLayout::footerLines(rs))
            want << l;
        EXPECT_EQ(f->property("lines").toStringList(), want);
        withLines += !want.isEmpty();
    }
    // Without this, the comparisons above would also pass if every footer and every expected list
    // were empty.
    EXPECT_GE(withLines, 1);

    // Ctrl+U goes to the roll (it quantizes at once) before the menu's
    // binding, which would ask for a strength in the palette.
    QTest::keyClick(main, Qt::Key_U, Qt::ControlModifier);
    ASSERT_TRUE(polled([&] { return !roll->busy(); }));
    EXPECT_FALSE(m.paletteShown());
    // The session is looked up again on each poll and may be absent for a while; an absent session
    // or note counts as not done yet, not as a failure.
    ASSERT_TRUE(polled([&] {
        const auto& s = roll->session();
        if (!s) return false;
        for (const auto& n : s->clip.notes)
            if (n.id == "a") return n.startTicks != 130;
        return false;
    })) << "the roll did not quantize";
    EXPECT_TRUE(shell_test::warnings().isEmpty())
        << shell_test::warnings().join("\n").toStdString();
}

// Works without the rig, on a coordinator and a presenter alone. The coordinator is declared first
// because the presenter is given its address and must not outlive it.
TEST(StudioMenus, AnAskingItemChosenOnTheLibraryTabShowsThePaletteOnTheStudioTab) {
    handoff::StudioCoordinator coordinator({});
    auto presenter = std::make_unique<studio::StudioRootPresenter>();
    presenter->setCoordinator(&coordinator);
    presenter->setShown(true);
    auto& bridge = studio::StudioMenuBridge::shared();
    ASSERT_TRUE(bridge.provider());
    coordinator.setSelectedTab(velkor::foundation::AppTab::Library);
    // Run while the Library tab is selected, this has to do three things: switch to the Studio
    // tab, show the palette and seed it with the id of the command that was chosen.
    bridge.run("project.setTempo");
    EXPECT_EQ(coordinator.selectedTab(), int(velkor::foundation::AppTab::Studio));
    EXPECT_TRUE(presenter->model().paletteShown());
    EXPECT_EQ(presenter->model().paletteSeed(), std::optional<std::string>("project.setTempo"));
    // The window's context carries its piano roll, and its routing
    // controller only while the Effects panel is shown.
    auto x = bridge.provider()();
    EXPECT_EQ(x.pianoRoll.data(), presenter->pianoRoll());
    EXPECT_EQ(x.routing.data(), presenter->model().routingShown() ? presenter->routing() : nullptr);
    // Flipping the flag, whatever it was at the start, makes the two checks cover both cases: a
    // routing controller while the panel is shown and null while it is not.
    presenter->model().setRoutingShown(!presenter->model().routingShown());
    x = bridge.provider()();
    EXPECT_EQ(x.routing.data(), presenter->model().routingShown() ? presenter->routing() : nullptr);
    // The presenter goes before the shared bridge is cleared, so nothing it installs or removes on
    // its way out is left for the next test.
    presenter.reset();
    bridge.setProvider({});
    bridge.showStudioTab = {};
}

TEST(PlaybackMenu, SpaceTogglesCtrlRightSkipsCtrlDotStopsAndTheTrayFollows) {
    MenuRig rig;
    QQuickWindow* w = rig.app->openWindow("");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
    rig.app->runStartUp(w);                        // once per process, whoever asks first
    rig.app->studioCoordinator.setSelectedTab(
        velkor::foundation::AppTab::Library);  // the Library: no tab takes the key first
    w->requestActivate();
    // Keeps Space away from any text field or button that might hold the focus, so the key reaches
    // the menu's binding.
    w->contentItem()->forceActiveFocus();
    shell_test::spin_until([&] { return w->isActive(); }, 10000);

    player::AudioPlayer& player = rig.app->player;
    player::PlaybackQueue& queue = rig.app->playbackQueue;
    const auto tracks = menu_songs();
    // Starting at index 0 of two songs leaves exactly one to skip to, which both hasNext() and the
    // Ctrl+Right step below depend on.
    queue.playAll(tracks, 0);
    ASSERT_TRUE(player.isPlaying());
    EXPECT_TRUE(rig.app->commands.playerHasFile());
    EXPECT_TRUE(rig.app->commands.hasNext());

    QTest::keyClick(w, Qt::Key_Space);
    EXPECT_FALSE(player.isPlaying()) << "Space pauses";
    QTest::keyClick(w, Qt::Key_Space);
    EXPECT_TRUE(player.isPlaying()) << "Space plays on";

    QTest::keyClick(w, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(queue.currentIndex(), 1) << "Ctrl+Right skips";
    EXPECT_EQ(player.currentURL()->fileName(), "menu-two.wav");
    EXPECT_TRUE(player.isPlaying());

    // The tray's rows and its play/pause.
    const auto rows = shell::app::trayRows(&player);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const TrayRow& r) {
        return r.title == "Now Playing: menu-two.wav";
    }));
    // The tray action goes through the delegate, not through a key, and has to act on the same
    // player: the first call pauses, the second plays on.
    rig.app->delegate.perform(TrayRow::Action::togglePlay);
    EXPECT_FALSE(player.isPlaying());
    rig.app->delegate.perform(TrayRow::Action::togglePlay);
    EXPECT_TRUE(player.isPlaying());

    QTest::keyClick(w, Qt::Key_Period, Qt::ControlModifier);
    EXPECT_FALSE(player.isPlaying()) << "Ctrl+. stops";
    // This is what tells a stop from a pause: stopping also lets go of the file, so there is no
    // current URL and the commands see no file either.
    EXPECT_FALSE(player.currentURL());
    EXPECT_FALSE(rig.app->commands.playerHasFile());
}

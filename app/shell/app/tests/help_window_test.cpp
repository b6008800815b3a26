// The help window in the application: its scene (title, size, least width
// from its content), every key its shortcut tables and texts name bound by
// the menu bar to that action, and the window's page searched through
// offscreen with no warning.
#include <gtest/gtest.h>

#include <QKeySequence>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <map>

#include "shell_test_support.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/help/help_topics.hpp"
#include "velkor/help/help_view_presenter.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"

using namespace velkor;
using shell::app::VelkorMusicStudioApp;

namespace help_window_test {

// The application on a temporary settings file and a virtual clock. Member order matters: defaults
// takes its path from tmp, and app is built on engine and the two installed objects, so it has to
// go before they do.
struct HelpRig {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    foundation::VirtualScheduler clock;
    QQmlApplicationEngine engine;
    std::unique_ptr<VelkorMusicStudioApp> app;

    // Both globals are installed and both settings written before the app is constructed, so its
    // start-up already sees them: it starts as one that has launched before, with the start-up
    // update check off.
    HelpRig() {
        foundation::install_defaults(&defaults);
        foundation::install_scheduler(&clock);
        defaults.setValue(VelkorMusicStudioApp::hasLaunchedBeforeKey, true);
        defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
        app = std::make_unique<VelkorMusicStudioApp>(engine, QStringList{"velkor-studio"});
    }
    ~HelpRig() {
        // The app goes first, while its engine, clock and defaults still exist. The toast is
        // shared, not the rig's, so it is run out before this clock is uninstalled. Clearing the
        // globals keeps them from pointing at destroyed members.
        app.reset();
        shell_test::run_out_shared_toast(clock);
        foundation::install_scheduler(nullptr);
        foundation::install_defaults(nullptr);
    }
};

// Every menu bar action's key sequence (portable text) by its text; several
// actions may share a text, so each text keeps all of its sequences.
std::multimap<QString, QString> menu_bindings(QObject* root) {
    std::multimap<QString, QString> out;
    for (QObject* o : root->findChildren<QObject*>()) {
        if (!o->inherits("QQuickAction")) continue;
        const QVariant v = o->property("shortcut");
        // The property may hold a key sequence or plain text. Either way it passes through
        // QKeySequence again below, so "ctrl+n" and "Ctrl+N" come out the same; actions without a
        // shortcut are left out.
        const QString seq =
            v.canConvert<QKeySequence>() ? v.value<QKeySequence>().toString() : v.toString();
        if (!seq.isEmpty())
            out.emplace(o->property("text").toString(), QKeySequence(seq).toString());
    }
    return out;
}

}  // namespace help_window_test

TEST(HelpWindow, EveryKeyTheHelpNamesIsTheMenusBindingForThatAction) {
    using namespace help_window_test;
    HelpRig rig;
    QQuickWindow* main = rig.app->openWindow("");
    ASSERT_NE(main, nullptr);
    const auto bindings = menu_bindings(main);
    // The help's action names and the menu items that carry them.
    const std::map<QString, QString> menuItem{
        {"New Conversation", "New Conversation"},
        {"Settings", "Settings..."},
        {"Quit", "Quit Velkor's Music Studio"},
        {"Help", "Velkor's Music Studio Help"},
        {"New Artist", "New Artist..."},
        {"New Album", "New Album..."},
        {"Organize All Files", "Organize All Files"},
        {"Show Audio Folder", "Show Audio Folder in Files"},
        {"Search Library", "Find in Library"},
        {"Import Audio", "Import Audio..."},
        {"Play/Pause", "Play/Pause"},
        {"Stop", "Stop"},
        {"Next Track", "Next Track"},
        {"Previous Track", "Previous Track"},
        {"Toggle Library Window", "Pop Out Library"},
        {"Toggle Studio Window", "Pop Out Studio"},
        {"Publish Selected", "Publish Selected"},
        {"Refresh", "Refresh"},
    };
    help::HelpTopicsContext context{"/d", "/h", "p", "m", "s@e"};
    int rows = 0;
    for (const help::HelpBlock& b : help::pageBlocks(help::HelpSection::keyboardShortcuts, context))
        for (const help::ShortcutRow& r : b.shortcuts) {
            ++rows;
            // An action missing from the table ends the test here with its name, before at() could
            // throw.
            ASSERT_TRUE(menuItem.count(r.action)) << r.action.toStdString();
            const QString item = menuItem.at(r.action);
            const QString bound = QKeySequence(r.binding).toString();
            bool found = false;
            // One match among the actions sharing this text is enough. Both sides are portable
            // text from QKeySequence, so comparing strings works.
            for (auto [it, end] = bindings.equal_range(item); it != end; ++it)
                found = found || it->second == bound;
            EXPECT_TRUE(found) << r.action.toStdString() << ": the menu's \"" << item.toStdString()
                               << "\" is not bound to " << bound.toStdString();
            EXPECT_EQ(r.keys, QKeySequence(r.binding).toString(QKeySequence::NativeText));
        }
    // Without rows the loops would check nothing and pass; the count rules that out. A new
    // shortcut row needs an entry in menuItem and a higher number here.
    EXPECT_EQ(rows, 18);
}

TEST(HelpWindow, TheSceneShowsTheHelpViewAtItsSize) {
    using namespace help_window_test;
    HelpRig rig;
    QQuickWindow* w = rig.app->openWindow("help-window");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->title(), "Velkor's Music Studio Help");
    EXPECT_EQ(w->size(), QSize(900, 700));
    // No narrower than the sidebar's 200 and the page's 600 points.
    EXPECT_EQ(w->minimumWidth(), 800);
    auto* view = w->findChild<QQuickItem*>("helpView");
    ASSERT_NE(view, nullptr);
    auto* presenter =
        qobject_cast<help::HelpViewPresenter*>(view->property("presenter").value<QObject*>());
    ASSERT_NE(presenter, nullptr);
    // Compared by address: the view must use the application's own checker, not another instance.
    EXPECT_EQ(presenter->updateChecker(), &rig.app->updateChecker);
    EXPECT_EQ(presenter->activeSection(), "Getting Started");
    // Every page and an empty result, with no warning.
    for (const char* query : {"", "play", "lib", "s", "track first", ""}) {
        // Each query walks only the sections it leaves listed, and ending on the empty text covers
        // clearing a search. Events run after each selection so that the page reacts to it before
        // the next one.
        presenter->setSearchText(query);
        for (const QString& s : presenter->filteredSections()) {
            presenter->setSelectedSection(s);
            QCoreApplication::processEvents();
        }
    }
    EXPECT_TRUE(shell_test::warnings().isEmpty())
        << shell_test::warnings().join("\n").toStdString();
}

// Under Xvfb (run_tab_live.sh, once at 1280 x 800 and once at 1920 x 1080):
// the help window at its own size, searched for "play" with Features shown,
// then the About page. Every button, field, row and text the accessibility
// tree shows has a name, lies inside the window and under no other; the
// pictures are kept for review.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "pointer_input.hpp"
#include "tab_fit.hpp"
#include "velkor/help/help_view_presenter.hpp"

using namespace velkor;

namespace help_window_live {

// Buttons, fields and list rows under `item` that a person presses, with no name.
void collect_unnamed(QQuickItem* item, QStringList& out) {
    if (!item || !item->isVisible()) return;
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item)) {
        const QAccessible::Role r = a->role();
        if ((r == QAccessible::Button || r == QAccessible::EditableText ||
             r == QAccessible::ListItem) &&
            a->text(QAccessible::Name).trimmed().isEmpty())
            out << QString::fromLatin1(item->metaObject()->className()) + " " + item->objectName();
    }
    for (QQuickItem* child : item->childItems())
        collect_unnamed(child, out);
}

void check_named(QQuickWindow* w, const char* what) {
    QStringList unnamed;
    collect_unnamed(w->contentItem(), unnamed);
    EXPECT_TRUE(unnamed.isEmpty()) << what << ": " << unnamed.join(", ").toStdString();
}

}  // namespace help_window_live

TEST(LiveHelpWindow, SearchingPlayShowsFeaturesAndEveryControlIsNamedAndInside) {
    using namespace help_window_live;
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    shell_test::LiveTabWindow live;
    QQuickWindow* w = live.app->openWindow("help-window");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
    w->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 30000));
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return w->screen()->availableGeometry().contains(w->frameGeometry()); }, 10000));
    auto* view = w->findChild<QQuickItem*>("helpView");
    ASSERT_NE(view, nullptr);
    auto* presenter =
        qobject_cast<help::HelpViewPresenter*>(view->property("presenter").value<QObject*>());
    ASSERT_NE(presenter, nullptr);
    const QString shots = QStringLiteral(VELKOR_HELP_SHOT_DIR);

    // Typed into the field as a person types.
    QQuickItem* field = shell_test::named(view, "helpSearchField");
    ASSERT_TRUE(shell_test::click_at(field));
    ASSERT_TRUE(shell_test::spin_until([&] { return field->hasActiveFocus(); }));
    ASSERT_TRUE(shell_test::xdotool({"type", "--delay", "40", "play"}));
    ASSERT_TRUE(shell_test::spin_until([&] { return presenter->searchText() == "play"; }));
    EXPECT_EQ(presenter->filteredSections(), QStringList({"Features", "Keyboard Shortcuts"}));
    EXPECT_EQ(presenter->activeSection(), "Features");
    QTest::qWait(400);
    // The search row, the two rows, the page's heading and its first blocks.
    shell_test::check_tab_fit(w, w->contentItem(), "play", 10);
    check_named(w, "play");
    shell_test::save_tab_picture(w, shots, "help-window", "play-features");

    // The clear button, then the About page from its row.
    ASSERT_TRUE(shell_test::click_at(shell_test::named(view, "clearSearchButton")));
    ASSERT_TRUE(shell_test::spin_until([&] { return presenter->searchText().isEmpty(); }));
    ASSERT_TRUE(shell_test::spin_until([&] {
        QQuickItem* list = shell_test::named(view, "helpSidebar");
        return list && list->property("count").toInt() == 5;
    }));
    presenter->setSelectedSection("About");
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return shell_test::named(view, "checkForUpdatesButton") != nullptr; }));
    QTest::qWait(400);
    shell_test::check_tab_fit(w, w->contentItem(), "about", 10);
    check_named(w, "about");
    shell_test::save_tab_picture(w, shots, "help-window", "about");

    // The foot of the About page, and the two pages of tables, for review.
    auto* flick =
        shell_test::named(view, "helpDetail")->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(flick, nullptr);
    flick->setProperty("contentY", flick->property("contentHeight").toDouble() - flick->height());
    QTest::qWait(400);
    shell_test::check_tab_fit(w, w->contentItem(), "about, its foot", 10);
    check_named(w, "about, its foot");
    EXPECT_NE(shell_test::named(view, "supportMailButton"), nullptr);
    shell_test::save_tab_picture(w, shots, "help-window", "about-foot");
    for (const char* page : {"Keyboard Shortcuts", "Troubleshooting"}) {
        presenter->setSelectedSection(page);
        QTest::qWait(400);
        flick->setProperty("contentY", 0);
        QTest::qWait(200);
        shell_test::check_tab_fit(w, w->contentItem(), page, 10);
        check_named(w, page);
        shell_test::save_tab_picture(
            w, shots, "help-window",
            QString(page).toLower().replace(' ', '-').toUtf8().constData());
    }
}

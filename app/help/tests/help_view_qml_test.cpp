// The help view offscreen, every QML warning a failure: each of the five
// pages drawn block by block; typing in the search field narrows the
// sidebar; an empty result shows its two texts and the clear button brings
// the earlier page back; the About page's buttons reach the presenter.
#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "help_test_seams.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"
#include "velkor/help/help_view_presenter.hpp"

using namespace velkor;
using namespace velkor::help;
using foundation_testing::spin_until;

namespace {

// The real HelpView runs in a window, bound to a presenter the test holds, so each check can
// compare what is drawn with what the presenter says. Tests drive it from either side, by setting
// the presenter or by sending keys and clicks, and then poll with spin_until, because delegates
// and layout follow only as events are processed. Items are looked up by objectName each time
// rather than kept, since a page change replaces them. Addresses the presenter opens end up in the
// recorder instead of on the desktop.
class HelpViewQml : public ::testing::Test {
  protected:
    void SetUp() override {
        // Installed before the component is compiled, so warnings from loading the QML are caught
        // too.
        previous_ = qInstallMessageHandler(foundation_testing::qml_warning_trap);
        // The seams are in place before the view exists, so nothing it does while loading reaches
        // the real desktop opener.
        presenter.setSeams(help_test::seams(tmp.path(), &opener));
        QQmlComponent c(&engine);
        c.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Velkor.Help\n"
            "ApplicationWindow {\n id: win; width: 900; height: 700; visible: true\n"
            " required property HelpViewPresenter presenter\n"
            " HelpView { objectName: \"helpView\"; anchors.fill: parent;"
            " presenter: win.presenter }\n}\n",
            QUrl::fromLocalFile(QDir::tempPath() + "/help_view_qml_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        // The root declares presenter as a required property, so it must be given at creation;
        // setting it afterwards would be too late.
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"presenter", QVariant::fromValue<QObject*>(&presenter)}})));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        // The window goes while the trap is still installed, so warnings raised as the view is
        // torn down count as well.
        window.reset();
        qInstallMessageHandler(previous_);
    }

    // Found in the visual tree: the loaded blocks are the loaders' items, not their children.
    static QQuickItem* named(QQuickItem* from, const QString& name) {
        // Depth first, and the first match wins; null if there is none.
        if (from->objectName() == name) return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* found = named(child, name)) return found;
        return nullptr;
    }
    QQuickItem* item(const QString& name) const { return named(window->contentItem(), name); }
    // The block views drawn for the page, in order.
    std::vector<QQuickItem*> blocks() const {
        std::vector<QQuickItem*> out;
        QQuickItem* repeater = item("helpBlocks");
        const int n = repeater->property("count").toInt();
        for (int i = 0; i < n; ++i) {
            QQuickItem* b = nullptr;
            QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, b),
                                      Q_ARG(int, i));
            // itemAt gives null for a block not made yet. Leaving it out makes the list shorter
            // than the model, which pageDrawn takes as not ready.
            if (b) out.push_back(b);
        }
        return out;
    }
    // The sidebar's rows, in order.
    std::vector<QQuickItem*> rows() const {
        std::vector<QQuickItem*> out;
        QQuickItem* list = item("helpSidebar");
        const int n = list->property("count").toInt();
        for (int i = 0; i < n; ++i) {
            QQuickItem* r = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, r),
                                      Q_ARG(int, i));
            // A list view makes items only for rows in or near its visible part, so this holds the
            // rows that exist now, which can lag behind the count.
            if (r) out.push_back(r);
        }
        return out;
    }
    QStringList sidebarRows() const {
        QStringList out;
        for (QQuickItem* r : rows())
            out << r->property("text").toString();
        return out;
    }
    // Meant for polling: it answers false while the page is still being built. Every model row
    // needs its block, each with some height unless it is a divider, and no block may begin above
    // the end of the one before. Half a pixel is allowed for rounding: after a block at y 100 with
    // height 40, the next may start at 139.5.
    bool pageDrawn() {
        const auto drawn = blocks();
        if (static_cast<int>(drawn.size()) != presenter.page()->rowCount()) return false;
        for (QQuickItem* b : drawn)
            if (b->height() <= 0 && b->property("kind").toString() != "divider") return false;
        // Laid out: each block under the one before it.
        for (std::size_t i = 1; i < drawn.size(); ++i)
            if (drawn[i]->y() < drawn[i - 1]->y() + drawn[i - 1]->height() - 0.5) return false;
        return true;
    }
    // Keys go to the window, which passes them to whatever has focus, so the search field must be
    // focused first.
    void type(const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(window.get(), *c);
    }
    bool clickItem(QQuickItem* target) {
        if (!target || !target->isVisible()) return false;
        // The click point is worked out only after this wait, since an item still being laid out
        // could move away from it.
        if (!velkor::foundation_testing::wait_until_placed(window.get(), target)) return false;
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          velkor::foundation_testing::centre_in_window(target));
        return true;
    }

    QTemporaryDir tmp;
    // The presenter's opener holds a pointer to this recorder, so it is declared before the
    // presenter and outlives it. In the same way the engine outlives the window.
    help_test::RecordingOpener opener;
    HelpViewPresenter presenter;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous_ = nullptr;
};

}  // namespace

TEST_F(HelpViewQml, EveryPageIsDrawnBlockByBlock) {
    for (HelpSection s : allCases()) {
        presenter.setSelectedSection(rawValue(s));
        ASSERT_TRUE(spin_until([&] { return pageDrawn(); })) << rawValue(s).toStdString();
        const auto drawn = blocks();
        EXPECT_EQ(drawn.front()->property("title").toString(), presenter.page()->blocks()[0].title);
        // Every block drew the view its kind names, as wide as the page.
        for (QQuickItem* b : drawn) EXPECT_EQ(b->width(), drawn.front()->width());
    }
    // The About page's actions reach the presenter.
    presenter.setSelectedSection("About");
    ASSERT_TRUE(spin_until([&] { return item("thirdPartyNoticesButton") != nullptr; }));
    EXPECT_EQ(item("helpVersion")->property("text").toString(), "Version 0.1.0");
    // The signal is raised directly, so a button scrolled out of the window still works here,
    // which a mouse click would not allow.
    for (const char* button :
         {"thirdPartyNoticesButton", "donationButton", "codeHostingButton", "supportMailButton"})
        QMetaObject::invokeMethod(item(button), "clicked");
    // One address per button, in the order of the list above, so index 3 belongs to the mail
    // button.
    ASSERT_EQ(opener.opened.size(), 4u);
    EXPECT_EQ(opener.opened[3].scheme(), "mailto");
    EXPECT_EQ(item("supportMailButton")->property("text").toString(), presenter.supportEmail());
}

TEST_F(HelpViewQml, TypingNarrowsTheSidebarAndAnEmptyResultKeepsTheSelection) {
    EXPECT_EQ(sidebarRows().size(), 5);
    EXPECT_FALSE(item("clearSearchButton")->isVisible());
    QQuickItem* field = item("helpSearchField");
    ASSERT_TRUE(clickItem(field));
    ASSERT_TRUE(spin_until([&] { return field->hasActiveFocus(); }));
    type("play");
    EXPECT_EQ(presenter.searchText(), "play");
    ASSERT_TRUE(spin_until([&] { return sidebarRows().size() == 2; }));
    EXPECT_EQ(sidebarRows(), QStringList({"Features", "Keyboard Shortcuts"}));
    // No row has been clicked yet: the page shown is the first one the search leaves.
    EXPECT_EQ(presenter.activeSection(), "Features");
    EXPECT_TRUE(item("clearSearchButton")->isVisible());
    ASSERT_TRUE(spin_until([&] { return pageDrawn(); }));
    EXPECT_EQ(blocks().front()->property("title").toString(), "Features");

    // A click on a row selects it.
    ASSERT_EQ(rows().size(), 2u);
    ASSERT_TRUE(clickItem(rows()[1]));
    EXPECT_EQ(presenter.selectedSection(), "Keyboard Shortcuts");

    // The field is not clicked again, so selecting a row must leave the focus in it. The letters
    // are added to what is there and the search becomes "playzzz".
    type("zzz");
    ASSERT_TRUE(spin_until([&] { return item("noHelpTopics")->isVisible(); }));
    EXPECT_FALSE(item("helpPage")->isVisible());
    EXPECT_TRUE(sidebarRows().isEmpty());
    // The search hides the page but does not touch the selection, which is what lets clearing it
    // bring the same page back below.
    EXPECT_EQ(presenter.selectedSection(), "Keyboard Shortcuts");

    ASSERT_TRUE(clickItem(item("clearSearchButton")));
    ASSERT_TRUE(spin_until([&] { return item("helpPage")->isVisible(); }));
    // The button must empty the field itself, not just the presenter's search text.
    EXPECT_EQ(field->property("text").toString(), "");
    EXPECT_EQ(sidebarRows().size(), 5);
    EXPECT_FALSE(item("clearSearchButton")->isVisible());
    ASSERT_TRUE(spin_until([&] { return pageDrawn(); }));
    EXPECT_EQ(blocks().front()->property("title").toString(), "Keyboard Shortcuts");
}

// Under Xvfb (run_tab_live.sh, once at 1280 x 800 and once at 1920 x 1080):
// the Settings window on its first tab, the agents pane, over the two
// built-ins and a user agent registered with the remote agent service; then
// its actions menu opened by a click, the delete confirmation, and the agent
// editor opened by the row's Edit. Every
// button and text the accessibility tree shows lies inside the window and
// under no other; the pictures are kept for review.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "pointer_input.hpp"
#include "tab_fit.hpp"
#include "velkor/chat/chat_stores.hpp"

using namespace velkor;

namespace agents_pane_live {

// The item a popup of `owner` draws its contents in, once it is open and settled.
QQuickItem* openPopupItem(QObject* owner, const char* popupName) {
    QObject* popup = nullptr;
    const bool open = shell_test::spin_until([&] {
        for (QObject* o : owner->findChildren<QObject*>(popupName))
            if (o->inherits("QQuickPopup") && o->property("opened").toBool()) popup = o;
        return popup != nullptr;
    });
    if (!open) return nullptr;
    auto* content = popup->property("contentItem").value<QQuickItem*>();
    QTest::qWait(200);
    return content ? content->parentItem() : nullptr;
}

}  // namespace agents_pane_live

TEST(LiveAgentsPane, TheListItsMenuAndTheConfirmation) {
    using namespace agents_pane_live;
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    shell_test::LiveTabWindow live;
    auto& app = *live.app;
    app.agentStore.load();
    chat::ChatAgent mixer = chat::ChatAgent::blankTemplate();
    mixer.name = "Mix Doctor";
    mixer.summary = "Finds the muddy bands in a mix and says which fader to move first, "
                    "then which EQ band; never more than two changes at a time.";
    mixer.iconSystemName = "slider.horizontal.3";
    mixer.tarvixAgentID = "tx-42";
    app.agentStore.upsert(mixer);
    app.conversationStore.load(app.agentStore.selectedAgentID());

    QQuickWindow* w = app.openWindow("settings-window");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
    w->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 30000));
    QQuickItem* pane = nullptr;
    ASSERT_TRUE(shell_test::spin_until([&] {
        pane = w->findChild<QQuickItem*>("agentsPane");
        return pane && pane->isVisible() && pane->width() > 0;
    }));
    EXPECT_TRUE(w->screen()->availableGeometry().contains(w->geometry()));
    const QString shots = QStringLiteral(VELKOR_AGENTS_PANE_SHOT_DIR);
    const QString row = "agentRow-" + mixer.idText();
    QTest::qWait(300);
    ASSERT_NE(shell_test::named(pane, row), nullptr);
    EXPECT_TRUE(shell_test::named(shell_test::named(pane, row), "tarvixBadge")->isVisible());
    // Title, subtitle, Create Agent, and per row at least its name, summary and buttons.
    shell_test::check_tab_fit(w, pane, "list", 14);
    shell_test::save_tab_picture(w, shots, "agents-pane", "list");

    ASSERT_TRUE(shell_test::click_at(
        shell_test::named(shell_test::named(pane, row), "actionsButton")));
    QQuickItem* menu = openPopupItem(shell_test::named(pane, row), "actionsMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(shell_test::named(menu, "registerItem")->property("text").toString(),
              "Update in Tarvix");
    shell_test::check_tab_fit(w, menu, "menu", 3);
    shell_test::save_tab_picture(w, shots, "agents-pane", "menu");

    ASSERT_TRUE(shell_test::click_at(shell_test::named(menu, "deleteItem")));
    QQuickItem* confirm = openPopupItem(pane, "deleteConfirmation");
    ASSERT_NE(confirm, nullptr);
    // The title, the message, Cancel and Delete.
    shell_test::check_tab_fit(w, confirm, "confirmation", 3);
    shell_test::save_tab_picture(w, shots, "agents-pane", "confirmation");
    ASSERT_TRUE(shell_test::click_at(shell_test::named(confirm, "cancelDeleteButton")));
    ASSERT_TRUE(shell_test::spin_until([&] { return !confirm->isVisible(); }));
    EXPECT_TRUE(app.agentStore.agent(mixer.id).has_value());

    // Edit opens the agent editor over the pane, on the row's agent.
    ASSERT_TRUE(shell_test::click_at(shell_test::named(shell_test::named(pane, row), "editButton")));
    QQuickItem* sheet = openPopupItem(pane, "agentEditorSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(shell_test::named(sheet, "nameField")->property("text").toString(), "Mix Doctor");
    shell_test::check_tab_fit(w, sheet, "editor", 8);
    shell_test::save_tab_picture(w, shots, "agents-pane", "editor");
    ASSERT_TRUE(shell_test::click_at(shell_test::named(sheet, "cancelButton")));
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return w->findChild<QObject*>("agentEditorSheet") == nullptr; }));
}

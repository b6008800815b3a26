// Under Xvfb (run_tab_live.sh, once at 1280 x 800 and once at 1920 x 1080):
// the Settings window over the screen's free area, then at its narrowest
// (980 x 700) with the strip nudged by its right arrow and the MIDI tab
// pressed. Every tab and arrow the accessibility tree shows lies inside the
// window and under no other; the pictures are kept for review.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "pointer_input.hpp"
#include "tab_fit.hpp"

using namespace velkor;

namespace settings_window_live {

// Whether `item` lies wholly inside the strip's visible area.
bool in_view(QQuickItem* viewport, QQuickItem* item) {
    const QRectF r = item->mapRectToItem(viewport, QRectF(0, 0, item->width(), item->height()));
    return r.left() >= 0 && r.right() <= viewport->width();
}

}  // namespace settings_window_live

TEST(LiveSettingsWindow, TheStripAtTheScreenSizeAndNarrowOnTheMidiTab) {
    using namespace settings_window_live;
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    shell_test::LiveTabWindow live;
    auto& app = *live.app;
    app.agentStore.load();
    QQuickWindow* w = app.openWindow("settings-window");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
    w->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 30000));
    const QString shots = QStringLiteral(VELKOR_SETTINGS_WINDOW_SHOT_DIR);
    QQuickItem* strip = shell_test::named(w->contentItem(), "settingsTabStrip");
    QQuickItem* viewport = shell_test::named(w->contentItem(), "settingsTabViewport");
    ASSERT_TRUE(strip && viewport);

    // Over the screen's free area: the nine tabs and both arrows.
    w->setGeometry(w->screen()->availableGeometry());
    ASSERT_TRUE(shell_test::spin_until([&] {
        return viewport->width() == w->width() - 44 &&
               w->screen()->availableGeometry().contains(w->frameGeometry());
    }));
    QTest::qWait(300);
    shell_test::check_tab_fit(w, strip, "strip", 11);
    shell_test::save_tab_picture(w, shots, "settings-window", "agents");

    // At 980 x 700 the strip scrolls: the right arrow nudges it until the MIDI
    // tab is in view, and pressing the tab shows its pane.
    w->setGeometry(QRect(w->screen()->availableGeometry().topLeft(), QSize(980, 700)));
    ASSERT_TRUE(shell_test::spin_until([&] { return viewport->width() == 980 - 44; }))
        << viewport->width();
    QQuickItem* right = shell_test::named(w->contentItem(), "settingsScrollRight");
    QQuickItem* midi = shell_test::named(w->contentItem(), "midi");
    ASSERT_TRUE(right && midi);
    ASSERT_TRUE(right->isEnabled()) << "the nine tabs fit a 980-point window";
    while (!in_view(viewport, midi) && right->isEnabled())
        ASSERT_TRUE(shell_test::click_at(right));
    ASSERT_TRUE(in_view(viewport, midi));
    ASSERT_TRUE(shell_test::click_at(midi));
    QQuickItem* pane = nullptr;
    ASSERT_TRUE(shell_test::spin_until([&] {
        pane = shell_test::named(w->contentItem(), "midiPane");
        return pane && pane->isVisible() && pane->width() > 0;
    }));
    EXPECT_TRUE(midi->property("isSelected").toBool());
    QTest::qWait(300);
    EXPECT_TRUE(in_view(viewport, midi));
    shell_test::check_tab_fit(w, strip, "narrow strip", 5);
    shell_test::save_tab_picture(w, shots, "settings-window", "midi-980x700");
}

// The setup wizard over the real main window under Xvfb (run_player_bar_live.sh
// runs it on a 1280 × 800 and a 1920 × 1080 screen): a first start, the window
// filling the screen, the wizard on its first step. Every button and text of
// the sheet, read from the accessibility tree, lies inside the window and
// under no other, every button has a name (also over the desktop's
// accessibility bus when the run has one), and the picture is kept for review.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "at_spi_reader.hpp"
#include "shell_test_support.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/setup_wizard/setup_wizard_presenter.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"
#include "window_fit.hpp"

using namespace velkor;
using shell::app::VelkorMusicStudioApp;

namespace {

// Every button under `item` that is shown, named or not.
void wizard_buttons(QQuickItem* item, std::vector<QAccessibleInterface*>& out) {
    // Qt reports an item inside a hidden parent as not visible, so a hidden branch is cut here
    // with everything in it. A null item simply adds nothing.
    if (!item || !item->isVisible()) return;
    // An item with no accessible interface, or with another role, is not an end point: the walk
    // goes on into its children. The interfaces belong to Qt's accessibility cache, so callers
    // must not delete them, nor use them once their items are gone.
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item))
        if (a->role() == QAccessible::Button) {
            out.push_back(a);
            // The walk stops at a button, so the label or icon inside it is not taken for a
            // control of its own.
            return;
        }
    for (QQuickItem* child : item->childItems())
        wizard_buttons(child, out);
}

}  // namespace

// Fixture for a first start on throwaway settings. SetUp installs the stores, the test body builds
// the application on top of them, and TearDown takes both down in the opposite order. A test gets
// the wizard either from openWizard() or by its own start.
class LiveSetupWizard : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so nothing below is installed and the test body does not
        // run. TearDown still runs then, with `app` null, and has to cope with that.
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
        foundation::install_defaults(&defaults);
        foundation::KeychainStore::install(&secrets);
        // Written before any test builds the application, so the start already finds it. The
        // launched-before key is left unset: setting it would no longer make this a first start.
        defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
    }
    void TearDown() override {
        // The application goes first, while the stores it was started with are still installed.
        // The installed pointers are then cleared before the members they point to are destroyed.
        app.reset();
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
    }
    // The member order matters. `defaults` builds its path from `tmp`, and `app` holds on to work
    // done with `engine`, so each must be declared after what it needs. Destruction runs
    // backwards, which removes the directory last.
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    foundation::InMemorySecretStore secrets;
    QQmlApplicationEngine engine;
    std::unique_ptr<VelkorMusicStudioApp> app;

    // The application started as a new user starts it, its window on the whole screen and
    // the wizard shown over it.
    void openWizard() {
        // The ASSERT macros below return from this helper only, not from the test. Callers
        // therefore wrap it in ASSERT_NO_FATAL_FAILURE, or they would go on with null pointers.
        app = std::make_unique<VelkorMusicStudioApp>(engine, QStringList{"velkor-studio"});
        w = app->openWindow("");
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
        // Only a request to the window system: the new size may arrive after this helper has
        // returned. Tests that measure wait for the geometry themselves.
        w->setGeometry(w->screen()->availableGeometry());
        popup = w->findChild<QObject*>("setupWizard");
        ASSERT_NE(popup, nullptr);
        // A Qt Quick popup reports `opened` only when its enter transition has ended, so the sheet
        // is not caught halfway through its entrance.
        ASSERT_TRUE(
            shell_test::spin_until([&] { return popup->property("opened").toBool(); }, 30000));
        // The way in goes from the popup to its content item, from there through `item` to the
        // loaded page, and from the page to its presenter. Tests drive the presenter directly and
        // use the page to find items by name.
        sheet = popup->property("contentItem").value<QQuickItem*>();
        view = sheet->property("item").value<QQuickItem*>();
        ASSERT_NE(view, nullptr);
        p = view->property("presenter").value<setup_wizard::SetupWizardPresenter*>();
        ASSERT_NE(p, nullptr);
    }
    // Filled by openWizard() and null before it. None of these pointers owns its object, so they
    // must not be used after `app` is reset.
    QQuickWindow* w = nullptr;
    QObject* popup = nullptr;
    QQuickItem* sheet = nullptr;
    QQuickItem* view = nullptr;
    setup_wizard::SetupWizardPresenter* p = nullptr;
};

// Checks the first step three ways: by geometry against the window and the menu bar, by the
// accessible names inside the process, and, when the environment asks for it, by the names another
// process reads from the accessibility bus.
TEST_F(LiveSetupWizard, TheFirstStepFitsTheWindowAndEveryControlIsNamed) {
    app = std::make_unique<VelkorMusicStudioApp>(engine, QStringList{"velkor-studio"});
    // The start is written out here instead of calling openWizard(). The locals `w`, `popup` and
    // `sheet` hide the fixture's members of the same names, which stay null in this test.
    QQuickWindow* w = app->openWindow("");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
    w->setGeometry(w->screen()->availableGeometry());
    QObject* popup = w->findChild<QObject*>("setupWizard");
    ASSERT_NE(popup, nullptr);
    // Half a second after the start on the real clock.
    ASSERT_TRUE(shell_test::spin_until([&] { return popup->property("opened").toBool(); }, 30000));
    // Both halves must hold: the window with its frame has reached the free area, and the popup
    // has followed the new width. A window 1280 wide gives min(900, 1248) = 900; one 800 wide
    // would give 768.
    ASSERT_TRUE(shell_test::spin_until(
        [&] {
            return w->screen()->availableGeometry().contains(w->frameGeometry()) &&
                   popup->property("width").toDouble() == std::min(900.0, w->width() - 32.0);
        },
        10000));
    QTest::qWait(300);

    auto* sheet = popup->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(sheet, nullptr);
    // Inside the window: the sheet and each control, none under another.
    const QRect window = w->geometry();
    // Scene coordinates start at the window's corner, so adding the window's position makes them
    // comparable with geometry(). toAlignedRect rounds outwards: a left edge at 190.5 with width
    // 900 becomes 190 to 1091, so even a fraction of a pixel over the edge counts as outside.
    const QRect shown = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()))
                            .translated(w->position())
                            .toAlignedRect();
    EXPECT_TRUE(window.contains(shown));
    // The menu bar stays uncovered.
    auto* menu = w->property("menuBar").value<QQuickItem*>();
    ASSERT_NE(menu, nullptr);
    // Converted the same way as the sheet, so the two rectangles can be compared. Edges that
    // merely touch do not intersect: a menu bar ending at y = 30 and a sheet starting there pass.
    const QRect menuShown = menu->mapRectToScene(QRectF(0, 0, menu->width(), menu->height()))
                                .translated(w->position())
                                .toAlignedRect();
    EXPECT_FALSE(shown.intersects(menuShown)) << "the sheet covers the menu bar";
    // The step line, the page's line and Next (headings are not counted).
    shell_test::check_tab_fit(w, sheet, "setup wizard, first step", 3);
    std::vector<QAccessibleInterface*> buttons;
    wizard_buttons(sheet, buttons);
    // Without this, an empty list would let the loop below pass with no button looked at.
    ASSERT_FALSE(buttons.empty());
    for (QAccessibleInterface* b : buttons)
        EXPECT_FALSE(b->text(QAccessible::Name).isEmpty()) << "a button without a name";

    // The variable only has to exist; its value does not matter. Runs without an accessibility bus
    // leave it unset and skip this block.
    if (qEnvironmentVariableIsSet("VELKOR_READ_AT_SPI")) {
        // Declared outside the lambda because the loop after the wait goes through the last
        // successful reading.
        std::optional<QJsonObject> read;
        QStringList names;
        ASSERT_TRUE(shell_test::spin_until(
            [&] {
                read = shell_test::read_at_spi();
                if (!read || !(*read)["app"].toBool()) return false;
                // Each attempt starts afresh, so a name from an earlier reading cannot satisfy the
                // condition. On a timeout the message lists what the last usable reading found.
                names.clear();
                for (const QJsonValue& v : (*read)["controls"].toArray()) {
                    const QJsonObject c = v.toObject();
                    // The reading may also hold controls outside the sheet. Only those whose
                    // centre lies on it count, so a "Next" elsewhere in the window does not end
                    // the wait.
                    if (shown.contains(shell_test::at_spi_rect(c["rect"]).center()))
                        names << c["name"].toString();
                }
                return names.contains("Next") && names.contains("Step 1 of 6");
            },
            shell_test::kAtSpiReadLimitMs))
            << names.join(", ").toStdString();
        for (const QJsonValue& v : (*read)["controls"].toArray()) {
            const QJsonObject c = v.toObject();
            // "push button" is the bus's name for the button role. The same centre test limits the
            // check to the sheet.
            if (c["role"].toString() == "push button" &&
                shown.contains(shell_test::at_spi_rect(c["rect"]).center()))
                EXPECT_FALSE(c["name"].toString().isEmpty()) << "a button without a name";
        }
    }
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_WIZARD_SHOT_DIR), "setup-wizard",
                                 "step0");
    EXPECT_TRUE(shell_test::warnings().isEmpty())
        << shell_test::warnings().join("\n").toStdString();
}

// Puts the engine step into a state with three models and one running download by setting the
// presenter and the download manager directly, then measures it like the first step.
TEST_F(LiveSetupWizard, TheEngineStepWithThreeModelsAndADownloadFitsTheWindow) {
    ASSERT_NO_FATAL_FAILURE(openWizard());
    p->handleNext();
    p->handleNext();
    // The detection of entering the step finds nothing in the test's home first.
    QTest::qWait(200);
    // Set after the wait, since a detection result arriving later could overwrite it.
    p->setAceStepDetected(true);
    using Info = ai_settings::LLMSettingsView::ModelInfo;
    // The first id is used again to start and to end the download below; the three places must
    // stay the same.
    p->setAvailableACEModels(
        {{"acestep-5Hz-lm-0.6B",
          Info{"ACE-Step LM 0.6B", 1.5, "Fast, for smaller machines", false, std::nullopt}},
         {"acestep-5Hz-lm-1.7B",
          Info{"ACE-Step LM 1.7B", 3.5, "Balanced quality and speed", true, std::nullopt}},
         {"acestep-5Hz-lm-4B", Info{"ACE-Step LM 4B", 8, "Best quality", false, std::nullopt}}});
    app->backend.downloadManager().startACEDownload("acestep-5Hz-lm-0.6B");
    // Needed here too, because openWizard() returns without waiting for the new window size.
    ASSERT_TRUE(shell_test::spin_until(
        [&] {
            return w->screen()->availableGeometry().contains(w->frameGeometry()) &&
                   popup->property("width").toDouble() == std::min(900.0, w->width() - 32.0);
        },
        10000));
    QTest::qWait(300);
    const QRect shown = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()))
                            .translated(w->position())
                            .toAlignedRect();
    EXPECT_TRUE(w->geometry().contains(shown));
    shell_test::check_tab_fit(w, sheet, "setup wizard, engine step", 8);
    std::vector<QAccessibleInterface*> buttons;
    wizard_buttons(sheet, buttons);
    for (QAccessibleInterface* b : buttons)
        EXPECT_FALSE(b->text(QAccessible::Name).isEmpty()) << "a button without a name";
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_WIZARD_SHOT_DIR), "setup-wizard",
                                 "engine-downloading");
    // Ended only after the picture, which is meant to show the download running.
    app->backend.downloadManager().completeACEDownload("acestep-5Hz-lm-0.6B", false, "stopped");
    EXPECT_TRUE(shell_test::warnings().isEmpty())
        << shell_test::warnings().join("\n").toStdString();
}

TEST_F(LiveSetupWizard, TheLanguageModelStepWithADownloadRunningFitsTheWindow) {
    ASSERT_NO_FATAL_FAILURE(openWizard());
    for (int i = 0; i < 3; ++i)
        p->handleNext();
    // Steps count from 0, so three moves from the first step give 3. If the order of steps
    // changes, the test stops here and does not measure another page.
    ASSERT_EQ(p->currentStep(), 3);
    app->backend.downloadManager().startMLXDownload("mlx-community/Qwen3.5-9B-4bit");
    ASSERT_TRUE(shell_test::spin_until(
        [&] {
            return w->screen()->availableGeometry().contains(w->frameGeometry()) &&
                   popup->property("width").toDouble() == std::min(900.0, w->width() - 32.0);
        },
        10000));
    QTest::qWait(300);
    const QRect shown = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()))
                            .translated(w->position())
                            .toAlignedRect();
    EXPECT_TRUE(w->geometry().contains(shown));
    shell_test::check_tab_fit(w, sheet, "setup wizard, language model step", 8);
    std::vector<QAccessibleInterface*> buttons;
    wizard_buttons(sheet, buttons);
    // The two cards, eleven rows, eleven statuses or Download buttons, Back and Next at least.
    EXPECT_GE(buttons.size(), 4u);
    for (QAccessibleInterface* b : buttons)
        EXPECT_FALSE(b->text(QAccessible::Name).isEmpty()) << "a button without a name";
    if (qEnvironmentVariableIsSet("VELKOR_READ_AT_SPI")) {
        std::optional<QJsonObject> read;
        QStringList names;
        ASSERT_TRUE(shell_test::spin_until(
            [&] {
                read = shell_test::read_at_spi();
                if (!read || !(*read)["app"].toBool()) return false;
                names.clear();
                // Here the names are gathered from the whole reading; the limit to the sheet comes
                // only in the loop after the wait.
                for (const QJsonValue& v : (*read)["controls"].toArray())
                    names << v.toObject()["name"].toString();
                return names.contains("Local MLX (Apple Silicon)") && names.contains("Next");
            },
            shell_test::kAtSpiReadLimitMs))
            << names.join(", ").toStdString();
        for (const QJsonValue& v : (*read)["controls"].toArray()) {
            const QJsonObject c = v.toObject();
            if (c["role"].toString() == "push button" &&
                shown.contains(shell_test::at_spi_rect(c["rect"]).center()))
                EXPECT_FALSE(c["name"].toString().isEmpty()) << "a button without a name";
        }
    }
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_WIZARD_SHOT_DIR), "setup-wizard",
                                 "llm-downloading");
    // Scrolled down to the information box: the hourglass and progress lines.
    auto* scroll = view->findChild<QQuickItem*>("wizardScroll");
    ASSERT_NE(scroll, nullptr);
    // The scroll view's content item is the flickable, and the flickable has a content item of its
    // own, the one that moves.
    auto* flick = scroll->property("contentItem").value<QQuickItem*>();
    auto* info = view->findChild<QQuickItem*>("llmInfoBox");
    ASSERT_TRUE(flick && info);
    // Measured against the moving content, the position does not depend on how far the page is
    // scrolled, so it can be used for contentY directly.
    const double y =
        info->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
    // Brings the top of the box to the middle of the visible area. With y = 700 and a height of
    // 500 the page scrolls to 450; with y = 200 the result would be -50 and is held at 0.
    flick->setProperty("contentY", std::max(0.0, y - flick->height() / 2));
    QTest::qWait(300);
    EXPECT_TRUE(view->findChild<QQuickItem*>("llmHourglass")->isVisible());
    // Checked a second time because scrolling brings other controls into view.
    shell_test::check_tab_fit(w, sheet, "setup wizard, language model step scrolled", 6);
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_WIZARD_SHOT_DIR), "setup-wizard",
                                 "llm-downloading-info");
    app->backend.downloadManager().completeMLXDownload("mlx-community/Qwen3.5-9B-4bit", false,
                                                       "stopped");
    EXPECT_TRUE(shell_test::warnings().isEmpty())
        << shell_test::warnings().join("\n").toStdString();
}

// The assistant step after a failed connection test (the diagnosis shown), then
// the completion page: each inside the window, every button named, the
// pictures kept.
TEST_F(LiveSetupWizard, TheAssistantStepAfterAFailedTestAndTheCompletionPageFitTheWindow) {
    ASSERT_NO_FATAL_FAILURE(openWizard());
    // Goes by the named step, not by a count, so a step added before it does no harm. Each
    // handleNext() must move on for the loop to end.
    while (p->currentStep() < setup_wizard::SetupWizardPresenter::vantorelStep)
        p->handleNext();
    ASSERT_TRUE(shell_test::spin_until(
        [&] {
            return w->screen()->availableGeometry().contains(w->frameGeometry()) &&
                   popup->property("width").toDouble() == std::min(900.0, w->width() - 32.0);
        },
        10000));
    // No endpoint: the probe's diagnosis comes at once, without a request.
    p->setVantorelModel("qwen3.6-35b");
    p->testVantorel();
    ASSERT_TRUE(shell_test::spin_until([&] { return !p->vantorelProbing(); }, 10000));
    QTest::qWait(300);
    auto* headline = view->findChild<QQuickItem*>("probeHeadline");
    ASSERT_NE(headline, nullptr);
    EXPECT_TRUE(headline->isVisible());
    // The exact text ties the test to the missing-endpoint diagnosis; a failure of another kind
    // would not pass.
    EXPECT_EQ(headline->property("text").toString(), "No endpoint is set.");
    const QRect shown = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()))
                            .translated(w->position())
                            .toAlignedRect();
    EXPECT_TRUE(w->geometry().contains(shown));
    shell_test::check_tab_fit(w, sheet, "setup wizard, assistant step", 4);
    std::vector<QAccessibleInterface*> buttons;
    wizard_buttons(sheet, buttons);
    EXPECT_GE(buttons.size(), 3u);  // Test connection, Back, Save and Continue
    for (QAccessibleInterface* b : buttons)
        EXPECT_FALSE(b->text(QAccessible::Name).isEmpty()) << "a button without a name";
    if (qEnvironmentVariableIsSet("VELKOR_READ_AT_SPI")) {
        QStringList names;
        ASSERT_TRUE(shell_test::spin_until(
            [&] {
                // Only the names are needed afterwards, so the reading itself stays inside the
                // lambda.
                const auto read = shell_test::read_at_spi();
                if (!read || !(*read)["app"].toBool()) return false;
                names.clear();
                for (const QJsonValue& v : (*read)["controls"].toArray())
                    names << v.toObject()["name"].toString();
                return names.contains("Test connection") && names.contains("Save and Continue");
            },
            shell_test::kAtSpiReadLimitMs))
            << names.join(", ").toStdString();
    }
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_WIZARD_SHOT_DIR), "setup-wizard",
                                 "assistant-failed-test");

    p->handleNext();
    // A single move leads from the assistant step to completion, and the failed connection test
    // does not hold it back.
    ASSERT_EQ(p->currentStep(), setup_wizard::SetupWizardPresenter::completeStep);
    QTest::qWait(300);
    ASSERT_NE(view->findChild<QQuickItem*>("completionStep"), nullptr);
    shell_test::check_tab_fit(w, sheet, "setup wizard, completion page", 4);
    // wizard_buttons() only appends. The old entries belong to the step just left and must not be
    // asked for their names again.
    buttons.clear();
    wizard_buttons(sheet, buttons);
    for (QAccessibleInterface* b : buttons)
        EXPECT_FALSE(b->text(QAccessible::Name).isEmpty()) << "a button without a name";
    if (qEnvironmentVariableIsSet("VELKOR_READ_AT_SPI")) {
        QStringList names;
        ASSERT_TRUE(shell_test::spin_until(
            [&] {
                const auto read = shell_test::read_at_spi();
                if (!read || !(*read)["app"].toBool()) return false;
                names.clear();
                for (const QJsonValue& v : (*read)["controls"].toArray())
                    names << v.toObject()["name"].toString();
                return names.contains("Start Creating Music!") && names.contains("Set up later");
            },
            shell_test::kAtSpiReadLimitMs))
            << names.join(", ").toStdString();
    }
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_WIZARD_SHOT_DIR), "setup-wizard",
                                 "completion");
    EXPECT_TRUE(shell_test::warnings().isEmpty())
        << shell_test::warnings().join("\n").toStdString();
}

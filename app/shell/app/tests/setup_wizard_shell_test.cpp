// The setup wizard in the main window offscreen: it opens half a second after
// a first start on the virtual clock, only its final button closes it (not
// Escape, not a click outside: the sheet's own size and the buttons' clicks
// are checked in a real window, LiveSetupWizard), that button sets "HasLaunchedBefore" and
// hands the choices to the AI provider settings whatever was skipped, and the
// next start shows no wizard.
#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include "shell_test_support.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/setup_wizard/setup_wizard_presenter.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"

using namespace velkor;
using shell::app::VelkorMusicStudioApp;

namespace {

struct WizardShellRig {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    foundation::InMemorySecretStore secrets;
    foundation::VirtualScheduler clock;
    QQmlApplicationEngine engine;
    std::unique_ptr<VelkorMusicStudioApp> app;
    QQuickWindow* main = nullptr;

    WizardShellRig() {
        foundation::install_defaults(&defaults);
        foundation::install_scheduler(&clock);
        foundation::KeychainStore::install(&secrets);
        defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
    }
    ~WizardShellRig() {
        app.reset();
        shell_test::run_out_shared_toast(clock);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        foundation::KeychainStore::install(nullptr);
        foundation::install_scheduler(nullptr);
        foundation::install_defaults(nullptr);
    }
    // A start of the application and its first main window.
    void start() {
        app.reset();
        app = std::make_unique<VelkorMusicStudioApp>(engine, QStringList{"velkor-studio"});
        main = app->openWindow("");
        ASSERT_NE(main, nullptr);
    }
    QObject* popup() { return main->findChild<QObject*>("setupWizard"); }
    bool opened() { return popup() && popup()->property("opened").toBool(); }
    QQuickItem* view() {
        auto* loader = popup()->property("contentItem").value<QQuickItem*>();
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    }
    setup_wizard::SetupWizardPresenter* presenter() {
        QQuickItem* v = view();
        return v ? v->property("presenter").value<setup_wizard::SetupWizardPresenter*>() : nullptr;
    }
};

}  // namespace

TEST(ShellSetupWizard, AFirstStartOpensItAfterHalfASecondAndOnlyTheFinalButtonClosesIt) {
    WizardShellRig rig;
    rig.start();
    ASSERT_NE(rig.popup(), nullptr);
    rig.clock.advance(0.49);
    EXPECT_FALSE(rig.app->showFirstRunSetup());
    EXPECT_FALSE(rig.popup()->property("visible").toBool());
    rig.clock.advance(0.01);
    EXPECT_TRUE(rig.app->showFirstRunSetup());
    ASSERT_TRUE(shell_test::spin_until([&] { return rig.opened(); }));
    ASSERT_NE(rig.presenter(), nullptr);
    EXPECT_EQ(rig.presenter()->currentStep(), 0);
    // The showing ran: the machine's memory is read.
    EXPECT_GT(rig.presenter()->systemRAM(), 0);
    // The sheet's size: 900 x 800 points less what the window lacks.
    // Neither Escape nor a click outside closes it.
    QTest::keyClick(rig.main, Qt::Key_Escape);
    QTest::mouseClick(rig.main, Qt::LeftButton, {}, QPoint(4, rig.main->height() - 4));
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.opened());
    EXPECT_TRUE(rig.app->showFirstRunSetup());

    // Every page skipped: Next five times, then the final button (the
    // buttons' own clicks are the view's tests; here the shell's wiring).
    for (int i = 0; i < 5; ++i)
        rig.presenter()->handleNext();
    ASSERT_EQ(rig.presenter()->currentStep(), 5);
    rig.presenter()->finish();
    ASSERT_TRUE(shell_test::spin_until([&] { return !rig.popup()->property("visible").toBool(); }));
    EXPECT_FALSE(rig.app->showFirstRunSetup());
    EXPECT_TRUE(rig.defaults.boolValue(VelkorMusicStudioApp::hasLaunchedBeforeKey));
    // The local provider with the memory's model went to the settings, saved.
    EXPECT_EQ(rig.defaults.stringValue("velkor_primary_provider").value_or(""), "mlx_local");
    EXPECT_FALSE(rig.defaults.stringValue("velkor_mlx_model").value_or("").isEmpty());

    // The next start shows no wizard.
    rig.start();
    rig.clock.advance(1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.app->showFirstRunSetup());
    EXPECT_FALSE(rig.opened());
    EXPECT_TRUE(shell_test::warnings().isEmpty())
        << shell_test::warnings().join("\n").toStdString();
}

TEST(ShellSetupWizard, EachOpeningStartsOnTheFirstStepWithFreshState) {
    WizardShellRig rig;
    rig.start();
    rig.clock.advance(0.5);
    ASSERT_TRUE(shell_test::spin_until([&] { return rig.opened(); }));
    rig.presenter()->handleNext();
    rig.presenter()->setOpenRouterAPIKey("typed");
    // The sheet goes without its final button (the shell hides it) and comes back.
    rig.app->setShowFirstRunSetup(false);
    ASSERT_TRUE(shell_test::spin_until([&] { return !rig.popup()->property("visible").toBool(); }));
    rig.app->setShowFirstRunSetup(true);
    ASSERT_TRUE(shell_test::spin_until([&] { return rig.opened() && rig.presenter(); }));
    EXPECT_EQ(rig.presenter()->currentStep(), 0);
    EXPECT_TRUE(rig.presenter()->openRouterAPIKey().isEmpty());
    EXPECT_FALSE(rig.defaults.boolValue(VelkorMusicStudioApp::hasLaunchedBeforeKey));
    EXPECT_TRUE(shell_test::warnings().isEmpty())
        << shell_test::warnings().join("\n").toStdString();
}

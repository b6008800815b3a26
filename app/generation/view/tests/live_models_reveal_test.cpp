// The "Models" page's Reveal over the real session bus (the live run gives
// the program a private one, see CMakeLists): a row's folder is asked of a
// FileManager1 double exactly as the desktop's file browser gets it, and with
// no such service on the bus the parent folder opens instead.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QProcess>

#include "models_page_rig.hpp"
#include "velkor/foundation_testing/file_manager_double.hpp"

namespace velkor::generation::view {
namespace {

using namespace models_page_test;

using foundation_testing::file_manager_double_owned;

struct LiveModelsPageReveal : ::testing::Test {
    Rig rig;
    std::unique_ptr<ManageModelsPresenter> page;

    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus";
        ASSERT_FALSE(file_manager_double_owned()) << "another file browser owns the name on this bus";
        // The page's own reveal: FileManager1 on the bus; only the opener is recorded.
        rig.seams.reveal.showItems = nullptr;
        rig.standardInstall();
        page = std::make_unique<ManageModelsPresenter>(rig.seams);
        page->setSettings(&rig.settings);
        page->refresh(false);
        rig.executor.runAll();
        ASSERT_TRUE(page->loaded());
    }
    QString turboFolder() {
        for (const auto& f : page->rows()->faces())
            if (f.modelId == "acestep-v15-turbo") return f.folderPath;
        return {};
    }
};

TEST_F(LiveModelsPageReveal, ARowsRevealAsksTheFileBrowserToShowItsFolder) {
    const QString log = QString::fromStdString((rig.s / "calls.log").string());
    QProcess browser;
    browser.start(VELKOR_FILE_MANAGER_DOUBLE, {log});
    ASSERT_TRUE(browser.waitForStarted());
    ASSERT_TRUE(pump_until([] { return file_manager_double_owned(); }));
    auto calls = [&] { return foundation_testing::file_manager_double_calls(log); };

    ASSERT_EQ(turboFolder(), QString::fromStdString((rig.checkpoints / "acestep-v15-turbo").string()));
    page->revealInFinder(turboFolder());
    ASSERT_TRUE(pump_until([&] { return !calls().isEmpty(); }));
    EXPECT_EQ(calls(), QStringLiteral("ShowItems [\"file://%1\"] \"\"\n")
                           .arg(QString::fromStdString((rig.checkpoints / "acestep-v15-turbo").string())));
    // Once the reply is in, the browser having taken it, nothing else opened.
    ASSERT_TRUE(foundation_testing::file_manager_double_caught_up());
    EXPECT_TRUE(rig.opened.empty());

    browser.closeWriteChannel();
    ASSERT_TRUE(browser.waitForFinished(30'000));
    ASSERT_TRUE(pump_until([] { return !file_manager_double_owned(); }));
}

TEST_F(LiveModelsPageReveal, WithNoFileBrowserOnTheBusTheParentFolderOpens) {
    const QString turbo = turboFolder();
    page->revealInFinder(turbo);
    ASSERT_TRUE(pump_until([&] { return !rig.opened.empty(); }));
    EXPECT_EQ(rig.opened, std::vector<QUrl>{QUrl::fromLocalFile(
                              QString::fromStdString(rig.checkpoints.string()))});
    // A folder deleted after the scan: its nearest existing parent, without the bus.
    rig.opened.clear();
    fs::remove_all(rig.checkpoints);
    page->revealInFinder(turbo);
    ASSERT_EQ(rig.opened.size(), 1u);
    EXPECT_EQ(rig.opened[0], QUrl::fromLocalFile(QString::fromStdString(rig.ace.string())));
}

}  // namespace
}  // namespace velkor::generation::view

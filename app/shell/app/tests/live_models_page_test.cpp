// Under Xvfb (run_live_models.sh, once at 1280 x 800 and once at 1920 x 1080):
// the Settings window on its "Models" tab with Turbo installed, Base
// downloading and the stem weights present. Every control the accessibility
// tree shows lies inside the window and under no other, at the top of the
// page and scrolled to its end; both pictures are kept for review.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDebug>
#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "page_fit.hpp"
#include "shell_test_support.hpp"
#include "velkor/backend/download_manager.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/generation/view/manage_models_presenter.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"

using namespace velkor;

namespace {

namespace fs = std::filesystem;

// Makes a file of the given length without writing its contents: the stream creates it empty, or
// empties one already there, and resize_file then extends it with zeros. The parent folders come
// first because opening a stream does not create them, and resize_file needs an existing file. A
// failing folder or resize step throws, which fails the test.
void models_sized_file(const fs::path& p, uintmax_t bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).close();
    fs::resize_file(p, bytes);
}

}  // namespace

TEST(LiveModelsPage, TheModelsTabFitsWithTurboInstalledBaseDownloadingAndWeights) {
    // The desktop's accessibility bus is up when the run's bridge is on (see the script).
    ASSERT_TRUE(shell_test::spin_until([] { return QAccessible::isActive(); }, 30000))
        << "no accessibility bus";
    QTemporaryDir tmp;
    // canonical resolves symbolic links and needs a path that exists, which the temporary folder
    // already does.
    const fs::path root = fs::canonical(tmp.path().toStdString());
    const fs::path ace = root / "ACE-Step";
    const fs::path home = root / "home";
    models_sized_file(ace / "checkpoints/acestep-v15-turbo/model.safetensors", 1'200'000'000);
    models_sized_file(ace / "checkpoints/acestep-v15-turbo/vae/diffusion.bin", 300'000'000);
    models_sized_file(home / ".cache/torch/hub/checkpoints/955717e8-8726e21a.th", 84'000'000);
    models_sized_file(home / ".cache/torch/hub/checkpoints/htdemucs.TH", 2'000'000);

    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    foundation::install_defaults(&defaults);
    // Both keys are set before the application is built, so whatever it reads at start-up already
    // finds them.
    defaults.setValue(shell::app::VelkorMusicStudioApp::hasLaunchedBeforeKey, true);
    defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
    std::vector<QStringList> revealed;
    generation::view::ManageModelsPresenter::Seams seams;
    seams.store.home = home;
    // Stands in for the real reveal action: it records the paths and reports success at once.
    seams.reveal.showItems = [&](const QStringList& uris, std::function<void(bool)> done) {
        revealed.push_back(uris);
        done(true);
    };
    generation::view::ManageModelsPresenter::installDefaultSeams(&seams);
    // The cached scan outlives any one presenter, so one left from earlier in the process could
    // describe other folders than these.
    generation::view::ManageModelsPresenter::forgetCachedScan();
    {
        // The inner scope ends the application, then the engine, while the settings and seams they
        // were given by address still exist.
        QQmlApplicationEngine engine;
        shell::app::VelkorMusicStudioApp app(engine, QCoreApplication::arguments());
        app.llmSettings.setAceStepPath(QString::fromStdString(ace.string()));
        auto& downloads = backend::DownloadManager::shared();
        downloads.startDiTDownload("acestep-v15-base");
        downloads.setDitDownloadProgress(std::string("Downloading Base..."));

        QQuickWindow* w = app.openWindow("settings-window");
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
        auto* view = w->findChild<QQuickItem*>("settingsView");
        ASSERT_NE(view, nullptr);
        view->setProperty("selectedTab", 5);
        auto* page = w->findChild<QQuickItem*>("modelsPane");
        ASSERT_NE(page, nullptr);
        auto* presenter = page->findChild<generation::view::ManageModelsPresenter*>();
        ASSERT_NE(presenter, nullptr);
        ASSERT_TRUE(shell_test::spin_until([&] { return presenter->loaded(); }));
        // The four files add up to 1,200 + 300 + 84 + 2 = 1,586 million bytes, shown as 1.6 GB in
        // decimal units. The checkpoint files alone would give 1.5, so the stem weights have to be
        // counted too.
        EXPECT_EQ(presenter->usageText(), "Using 1.6 GB on disk");
        // The window keeps to the screen's free area.
        EXPECT_LE(w->height(), w->screen()->availableGeometry().height());

        const QString dir = QStringLiteral(VELKOR_MODELS_SHOT_DIR);
        QDir().mkpath(dir);
        auto* flick = page->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(flick, nullptr);
        for (const char* where : {"top", "end"}) {
            if (std::string(where) == "end") {
                // The furthest scroll position is the content height less the visible height: 1500
                // in a view of 700 gives 800. Content shorter than the view gives 0 rather than a
                // negative offset.
                const double end = std::max(0.0, flick->property("contentHeight").toDouble() -
                                                     flick->height());
                flick->setProperty("contentY", end);
            }
            // Two equal readings in a row: the layout has settled.
            QStringList last, now;
            // The 50 ms wait lets events run between readings. The problems and the key are taken
            // in the same pass, so what is checked afterwards belongs to the settled layout.
            ASSERT_TRUE(shell_test::spin_until([&] {
                QTest::qWait(50);
                now = shell_test::page_fit_problems(w, page, 40);
                const auto c = shell_test::page_controls(w, page);
                QStringList key;
                for (const auto& x : c)
                    key << shell_test::describe(x);
                const bool same = key == last;
                last = key;
                return same;
            }));
            EXPECT_TRUE(now.isEmpty()) << where << ":\n" << now.join('\n').toStdString();
            const QString png = dir + "/models-page-" + shell_test::screen_name("VELKOR_MODELS_SCREEN") + "-" + where + ".png";
            ASSERT_TRUE(w->grabWindow().save(png)) << png.toStdString();
        }
        // The download manager is shared by the process, so the download begun above is ended here
        // rather than left running for later tests.
        downloads.completeDiTDownload("acestep-v15-base", false, std::string("stopped"));
        w->close();
    }
    // The seams and settings are locals of this test, so their addresses are withdrawn before they
    // go out of scope.
    generation::view::ManageModelsPresenter::installDefaultSeams(nullptr);
    generation::view::ManageModelsPresenter::forgetCachedScan();
    foundation::install_defaults(nullptr);
    // Checked last, so warnings raised while the window and application close count as well.
    EXPECT_TRUE(shell_test::warnings().isEmpty()) << shell_test::warnings().join('\n').toStdString();
}

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <filesystem>

#include "shell_test_support.hpp"
#include "velkor/engine_client_qt/studio_engine_factory.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"
#include "velkor/studio/view_model/project_saver.hpp"
#include "velkor/studio/window/root_presenter.hpp"

using namespace velkor;
using engine_client::StudioEngineFactory;

namespace {

// The Studio tab's root view and the project its view model holds.
studio::StudioRootPresenter* rootPresenter(QQuickWindow* w) {
    auto* view = w->findChild<QQuickItem*>("studioRootView");
    return view ? qobject_cast<studio::StudioRootPresenter*>(view->property("p").value<QObject*>())
                : nullptr;
}

const engine_client::StudioProjectSnapshot* shownProject(QQuickWindow* w) {
    auto* p = rootPresenter(w);
    if (!p || !p->model().snapshot()) return nullptr;
    return &*p->model().snapshot();
}

std::string trackNames(const engine_client::StudioProjectSnapshot* s) {
    std::string out;
    if (!s) return "<no project>";
    for (const auto& t : s->tracks)
        out += (out.empty() ? "" : ", ") + t.name;
    return out;
}

std::string projectArgument() {
    const QStringList args = QCoreApplication::arguments();
    int i = args.indexOf("--studio-project");
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toStdString() : std::string();
}

}  // namespace

// Under Xvfb at 1280 x 800 (see CMakeLists): the real window on the real engine.
TEST(LiveScreenshot, TheStudioTabShowsTheProjectAndSpacePlaysIt) {
    const std::string project = projectArgument();
    ASSERT_FALSE(project.empty()) << "run with --studio-project <path> --open-studio-tab";
    std::filesystem::remove_all(project);
    {
        // Two named tracks at 96 BPM, made through the engine itself.
        auto made = StudioEngineFactory::makeDefault(StudioEngineFactory::platformPaths());
        ASSERT_TRUE(made.real) << made.fallbackReason.value_or("");
        namespace cmd = engine_client::cmd;
        for (engine_client::StudioEngineCommand c :
             {engine_client::StudioEngineCommand(cmd::TrackAdd{"t1", "Bass Line", 0}),
              engine_client::StudioEngineCommand(cmd::TrackAdd{"t2", "Warm Keys", 1}),
              engine_client::StudioEngineCommand(cmd::ProjectSetTempo{96}),
              engine_client::StudioEngineCommand(cmd::Catalog{"project.save", {}})}) {
            auto f = made.engine->send(c);
            ASSERT_TRUE(shell_test::spin_until([&] { return f.isFinished(); }));
            ASSERT_TRUE(f.result().ok) << f.result().message.value_or("");
        }
    }

    // Not a first launch: no wizard over the read-out.
    foundation::app_defaults().setValue(shell::app::VelkorMusicStudioApp::hasLaunchedBeforeKey,
                                        true);
    QQmlApplicationEngine engine;
    shell::app::VelkorMusicStudioApp app(engine, QCoreApplication::arguments());
    QQuickWindow* w = app.openWindow("");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
    EXPECT_EQ(app.studioCoordinator.selectedTab(), int(velkor::foundation::AppTab::Studio));
    ASSERT_TRUE(shell_test::spin_until([&] {
        const auto* s = shownProject(w);
        return s && s->tempoBPM == 96 && trackNames(s) == "Bass Line, Warm Keys";
    })) << trackNames(shownProject(w));
    ASSERT_TRUE(rootPresenter(w)->shown());
    auto* playerBar = w->findChild<QQuickItem*>("playerBar");
    ASSERT_NE(playerBar, nullptr);
    EXPECT_FALSE(playerBar->isVisible());

    // The 1200 x 900 window was clamped into the 1280 x 800 screen.
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return w->screen()->availableGeometry().contains(w->frameGeometry()); }, 10000))
        << w->frameGeometry().height();

    const QString png = QString::fromStdString(project) + ".png";
    ASSERT_TRUE(w->grabWindow().save(png));
    QImage shot(png);
    EXPECT_EQ(shot.size(), w->size() * w->devicePixelRatio());

    QTest::keyClick(w, Qt::Key_Space);
    ASSERT_TRUE(shell_test::spin_until([&] {
        const auto* s = shownProject(w);
        return s && s->transport.isPlaying;
    }));

    // An edit, then the quit's checkpoint covers it.
    auto& saver = studio::StudioProjectSaver::shared();
    auto edit = StudioEngineFactory::shared()->send(engine_client::cmd::ProjectSetTempo{100});
    ASSERT_TRUE(shell_test::spin_until([&] { return edit.isFinished(); }));
    ASSERT_TRUE(shell_test::spin_until([&] { return saver.hasUnsavedRevisions(); }));
    app.delegate.willTerminate();
    EXPECT_FALSE(saver.hasUnsavedRevisions());
    EXPECT_EQ(saver.checkpointedRevision(), saver.latestRevision());
}

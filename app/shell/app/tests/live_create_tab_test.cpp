// The Create tab in the real main window under Xvfb (run_create_live.sh runs
// it on a 1280 × 800 and a 1920 × 1080 screen) after a three-version run:
// the cards queued on a target without a service, then finished onto staging
// files. Every control and text of the tab read from the accessibility tree
// must lie inside the window and under no other; the pictures are kept.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

#include "shell_test_support.hpp"
#include "velkor/create/enhanced_studio_presenter.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/shell_app/velkor_music_studio_app.hpp"

using namespace velkor;
using shell_app::VelkorMusicStudioApp;

namespace {

struct CreateTabControl {
    QString name;
    QRect rect;
};

void create_tab_collect(QQuickItem* item, std::vector<CreateTabControl>& out, QRect clip = {}) {
    if (!item || !item->isVisible() || item->opacity() == 0) return;
    const QRect own = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                          .translated(item->window()->position())
                          .toAlignedRect();
    if (item->clip()) clip = clip.isNull() ? own : clip.intersected(own);
    if (!clip.isNull() && !clip.intersects(own)) return;
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item)) {
        const QAccessible::Role r = a->role();
        if (r == QAccessible::Button || r == QAccessible::StaticText) {
            const QRect shown = clip.isNull() ? a->rect() : a->rect().intersected(clip);
            if (!a->state().invisible && !shown.isEmpty() && !a->text(QAccessible::Name).isEmpty())
                out.push_back({a->text(QAccessible::Name), shown});
            if (r == QAccessible::Button) return;
        }
    }
    for (QQuickItem* child : item->childItems())
        create_tab_collect(child, out, clip);
}

void create_tab_check_fit(QQuickWindow* w, QQuickItem* tab, const char* what, std::size_t atLeast) {
    std::vector<CreateTabControl> controls;
    create_tab_collect(tab, controls);
    EXPECT_GE(controls.size(), atLeast) << what;
    const QRect window = w->geometry();
    for (const auto& c : controls)
        EXPECT_TRUE(window.contains(c.rect))
            << what << ": " << c.name.toStdString() << " at " << c.rect.x() << "," << c.rect.y()
            << " " << c.rect.width() << "x" << c.rect.height();
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i].rect.intersects(controls[j].rect))
                << what << ": " << controls[i].name.toStdString() << " overlaps "
                << controls[j].name.toStdString();
}

void create_tab_save(QQuickWindow* w, const char* what) {
    const QSize screen = w->screen()->size();
    const QString dir = QStringLiteral(VELKOR_CREATE_TAB_SHOT_DIR);
    QDir().mkpath(dir);
    const QString png = QStringLiteral("%1/create-%2-%3x%4.png")
                            .arg(dir, what)
                            .arg(screen.width())
                            .arg(screen.height());
    EXPECT_TRUE(w->grabWindow().save(png));
    std::printf("create tab picture: %s\n", png.toUtf8().constData());
}

}  // namespace

TEST(LiveCreateTab, ThreeVersionRunFitsTheWindow) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    foundation::install_defaults(&defaults);
    defaults.setValue(VelkorMusicStudioApp::hasLaunchedBeforeKey, true);
    defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
    const QString data = tmp.path() + "/Data";
    QDir().mkpath(data + "/Audio");
    defaults.setValue(library::FileStore::customPathKey, data);

    QQmlApplicationEngine engine;
    auto app = std::make_unique<VelkorMusicStudioApp>(engine, QStringList{"velkor-studio"});
    QQuickWindow* w = app->openWindow("");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
    w->setGeometry(w->screen()->availableGeometry());
    app->studioCoordinator.setSelectedTab(1);
    QQuickItem* tab = nullptr;
    ASSERT_TRUE(shell_test::spin_until([&] {
        tab = w->findChild<QQuickItem*>("enhancedStudioView");
        return tab && tab->isVisible() && tab->width() > 0;
    }));
    auto* p = qobject_cast<create::EnhancedStudioPresenter*>(tab->property("p").value<QObject*>());
    ASSERT_TRUE(p);
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return w->screen()->availableGeometry().contains(w->frameGeometry()); }, 10000));
    QTest::qWait(300);
    create_tab_check_fit(w, tab, "empty workspace", 4);
    create_tab_save(w, "empty");

    // Three versions sent where no service is set: they wait, queued.
    app->llmSettings.setGenerationMode(ai_settings::GenerationMode::remoteOnly);
    app->llmSettings.setAceStepServerURL("");
    p->parametersModel()->setVariantCount(3);
    p->generateVariants();
    ASSERT_EQ(p->variants().size(), 3u);
    ASSERT_TRUE(app->generationQueue.isProcessing());
    ASSERT_TRUE(shell_test::spin_until([&] {
        auto* grid = w->findChild<QQuickItem*>("versionsGridPlaceholder");
        auto* queue = w->findChild<QQuickItem*>("queuePanelPlaceholder");
        return grid && grid->isVisible() && queue && queue->isVisible();
    }));
    QTest::qWait(300);
    create_tab_check_fit(w, tab, "three queued versions", 6);
    create_tab_save(w, "queued");

    // Each finishes onto a staging file of the session.
    const auto session = *app->sessionStore.currentSession();
    for (const auto& job : app->generationQueue.jobs().jobs()) {
        const QString file = library::FileStore::shared().stagingDirectory() + "/" +
                             session.id.toString(QUuid::WithoutBraces).toUpper() + "/" +
                             QString::fromStdString(job.variantId) + "/out.wav";
        QDir().mkpath(QFileInfo(file).absolutePath());
        const std::string cmd = "sox -n -r 8000 -c 1 -b 16 '" + file.toStdString() +
                                "' synth 1 sine 300 vol 0.3 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        p->handleJobCompleted(job, QUrl::fromLocalFile(file), foundation::JSONValue());
    }
    EXPECT_EQ(app->sessionStore.currentSession()->stagingTracks.size(), 3u);
    QTest::qWait(300);
    create_tab_check_fit(w, tab, "three ready versions", 6);
    create_tab_save(w, "ready");

    p->stopGeneration();
    app.reset();
    foundation::install_defaults(nullptr);
}

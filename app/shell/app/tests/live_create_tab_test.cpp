// The Create tab in the real main window under Xvfb (run_tab_live.sh runs
// it on a 1280 × 800 and a 1920 × 1080 screen): the header idle with its DiT
// menu open (installed, missing and not yet known models), then a
// three-version run, the cards queued on a target without a service (the
// header while the queue works), then finished onto staging files. Every
// control and text of the tab read from the accessibility tree must lie
// inside the window and under no other; the pictures are kept.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "create_tab_live.hpp"
#include "shell_test_support.hpp"
#include "tab_fit.hpp"
#include "velkor/create/enhanced_studio_presenter.hpp"
#include "velkor/create/parameter_form_presenter.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"

using namespace velkor;
using shell::app::VelkorMusicStudioApp;


TEST(LiveCreateTab, ThreeVersionRunFitsTheWindow) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    shell_test::LiveTabWindow live;
    auto& app = live.app;
    QQuickItem* tab = live.showTab(1, "enhancedStudioView");
    ASSERT_TRUE(tab);
    QQuickWindow* w = live.window;
    auto* p = qobject_cast<create::EnhancedStudioPresenter*>(tab->property("p").value<QObject*>());
    ASSERT_TRUE(p);
    shell_test::check_tab_fit(w, tab, "empty workspace", 4);
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_CREATE_TAB_SHOT_DIR), "create", "empty");

    // Advanced Parameters expanded and scrolled to the top of the column: every
    // control shown lies inside the window and under no other. Each step waits
    // for a drawn frame: the layouts place what a Loader made at the next polish.
    {
        auto* form = w->findChild<QQuickItem*>("parameterForm");
        ASSERT_TRUE(form);
        auto* fp = form->property("p").value<create::ParameterFormPresenter*>();
        ASSERT_TRUE(fp);
        QQuickItem* header = w->findChild<QQuickItem*>("advancedParametersHeader");
        ASSERT_TRUE(header);
        auto* chevron = header->findChild<QQuickItem*>("disclosureChevron");
        ASSERT_TRUE(chevron);
        auto* loader = w->findChild<QQuickItem*>("advancedParametersContent");
        ASSERT_TRUE(loader);
        fp->setShowAdvanced(true);
        // The chevron turns down while expanded.
        ASSERT_TRUE(shell_test::spin_until([&] { return chevron->rotation() == 90; }));
        ASSERT_TRUE(create_live::drawn_frame(w));
        QQuickItem* section = w->findChild<QQuickItem*>("advancedParametersSection");
        ASSERT_TRUE(section);
        QQuickItem* flick = create_live::column_of(section);
        ASSERT_TRUE(flick);
        ASSERT_TRUE(w->findChild<QQuickItem*>("negativePromptEditor"));
        // The volume control floats over the column's top right
        // corner, so a scrolled column passes under it: hidden for this check.
        auto* volume = w->findChild<QQuickItem*>("volumeControl");
        ASSERT_TRUE(volume);
        volume->setVisible(false);
        ASSERT_TRUE(create_live::scroll_to_top(w, section));
        shell_test::check_tab_fit(w, tab, "advanced parameters expanded", 10);
        shell_test::save_tab_picture(w, QStringLiteral(VELKOR_CREATE_TAB_SHOT_DIR), "create",
                                     "advanced");
        // Collapsed, the section's cards stay made and are hidden.
        fp->setShowAdvanced(false);
        flick->setProperty("contentY", 0.0);
        volume->setVisible(true);
        ASSERT_TRUE(shell_test::spin_until([&] { return !loader->isVisible() && chevron->rotation() == 0; }));
        ASSERT_TRUE(create_live::drawn_frame(w));
    }

    // The DiT menu: only the turbo model's checkpoints are here. Local only
    // marks the rest missing; here or on servers whose lists are not known
    // marks them not yet known.
    QTemporaryDir engine;
    ASSERT_TRUE(QDir().mkpath(engine.path() + "/checkpoints/acestep-v15-turbo"));
    app->llmSettings.setAceStepPath(engine.path());
    auto* ditButton = w->findChild<QQuickItem*>("ditMenuButton");
    ASSERT_TRUE(ditButton);
    const std::pair<ai_settings::GenerationMode, const char*> menus[] = {
        {ai_settings::GenerationMode::localOnly, "dit-menu-local"},
        {ai_settings::GenerationMode::both, "dit-menu-both"}};
    for (const auto& [mode, picture] : menus) {
        app->llmSettings.setGenerationMode(mode);
        velkor::foundation_testing::click_where_shown(w, ditButton);
        QObject* menu = w->findChild<QObject*>("ditMenu");
        ASSERT_TRUE(menu);
        ASSERT_TRUE(shell_test::spin_until([&] { return menu->property("opened").toBool(); }));
        EXPECT_EQ(menu->property("count").toInt(), 6);
        QTest::qWait(300);
        shell_test::save_tab_picture(w, QStringLiteral(VELKOR_CREATE_TAB_SHOT_DIR), "create", picture);
        QTest::keyClick(w, Qt::Key_Escape);
        ASSERT_TRUE(shell_test::spin_until([&] { return !menu->property("visible").toBool(); }));
    }

    // Three versions sent where no service is set: they wait, queued.
    app->llmSettings.setGenerationMode(ai_settings::GenerationMode::remoteOnly);
    app->llmSettings.setAceStepServerURL("");
    p->parametersModel()->setVariantCount(3);
    p->generateVariants();
    ASSERT_EQ(p->variants().size(), 3u);
    ASSERT_TRUE(app->generationQueue.isProcessing());
    ASSERT_TRUE(shell_test::spin_until([&] {
        auto* grid = w->findChild<QQuickItem*>("variantsGrid");
        auto* queue = w->findChild<QQuickItem*>("generationQueueView");
        return grid && grid->isVisible() && queue && queue->isVisible();
    }));
    QTest::qWait(300);
    // The header while the queue works: "Add 3 to Queue" on orange and Stop All.
    auto* stop = w->findChild<QQuickItem*>("stopAllButton");
    ASSERT_TRUE(stop);
    EXPECT_TRUE(stop->isVisible());
    EXPECT_EQ(w->findChild<QQuickItem*>("generateLead")->property("text").toString(), "Add");
    shell_test::check_tab_fit(w, tab, "three queued versions", 6);
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_CREATE_TAB_SHOT_DIR), "create", "queued");

    // Each finishes onto a staging file of the session.
    ASSERT_TRUE(create_live::finish_jobs_onto_staging(*app, *p));
    EXPECT_EQ(app->sessionStore.currentSession()->stagingTracks.size(), 3u);
    QTest::qWait(300);
    shell_test::check_tab_fit(w, tab, "three ready versions", 6);
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_CREATE_TAB_SHOT_DIR), "create", "ready");
    // Nothing to scroll sideways, and no horizontal bar over the column's foot (an empty
    // one would still take the presses there), at the screen's width and the minimum.
    const auto noSideScroll = [&](const char* what) {
        auto* scroll = w->findChild<QQuickItem*>("workspaceScroll");
        ASSERT_TRUE(scroll);
        auto* flick = scroll->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(flick);
        EXPECT_LE(flick->property("contentWidth").toDouble(), flick->width()) << what;
        for (QQuickItem* bar : scroll->childItems())
            if (bar->property("orientation").toInt() == Qt::Horizontal)
                EXPECT_FALSE(bar->isVisible()) << what;
    };
    noSideScroll("three ready versions");

    p->stopGeneration();

    // The parameter form at 990 and 1,200 points (the task-mode menu, then the segments).
    const QSize full = w->size();
    for (const int formWidth : {990, 1200}) {
        w->resize(formWidth + 48, full.height());
        ASSERT_TRUE(shell_test::spin_until([&] { return p->availableWidth() == formWidth; }));
        // The column's content follows the narrower window: the header and the form fit it.
        auto* header = w->findChild<QQuickItem*>("projectHeader");
        auto* form = w->findChild<QQuickItem*>("parameterForm");
        ASSERT_TRUE(header && form);
        EXPECT_TRUE(shell_test::spin_until([&] {
            return header->width() <= formWidth && form->width() <= formWidth;
        }, 5000)) << formWidth << ": header " << header->width() << ", form " << form->width();
        QTest::qWait(300);
        auto* menu = w->findChild<QQuickItem*>("taskModeMenu");
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->isVisible(), formWidth < 1000);
        shell_test::check_tab_fit(w, tab, formWidth < 1000 ? "form at 990" : "form at 1200", 6);
        shell_test::save_tab_picture(w, QStringLiteral(VELKOR_CREATE_TAB_SHOT_DIR), "create",
                                     formWidth < 1000 ? "form-990" : "form-1200");
    }
    w->resize(900, full.height());
    ASSERT_TRUE(shell_test::spin_until([&] { return p->availableWidth() == 900 - 48; }));
    QTest::qWait(300);
    noSideScroll("at the minimum width");
    shell_test::check_tab_fit(w, tab, "at the minimum width", 6);
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_CREATE_TAB_SHOT_DIR), "create", "width-900");
    w->resize(full);
}

// The repaint and extract cards, then the form's DiT picker open under the
// auto target: every control shown inside the window and under no other.
TEST(LiveCreateTab, TaskModeCardsAndTheModelPickerFitTheWindow) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    shell_test::LiveTabWindow live;
    auto& app = live.app;
    QQuickItem* tab = live.showTab(1, "enhancedStudioView");
    ASSERT_TRUE(tab);
    QQuickWindow* w = live.window;
    auto* form = w->findChild<QQuickItem*>("parameterForm");
    ASSERT_TRUE(form);
    auto* fp = form->property("p").value<create::ParameterFormPresenter*>();
    ASSERT_TRUE(fp);
    auto* params = fp->parameters();
    ASSERT_TRUE(params);
    // The volume control floats over the scrolled column's top right corner.
    auto* volume = w->findChild<QQuickItem*>("volumeControl");
    ASSERT_TRUE(volume);
    volume->setVisible(false);

    params->setSourceAudioPath("/music/a rehearsal mix with a rather long name, take three.wav");
    params->setRepaintEnd(20);
    for (const char* mode : {"repaint", "extract"}) {
        SCOPED_TRACE(mode);
        params->setGenerationMode(mode);
        auto* cards = w->findChild<QQuickItem*>("taskModeControls");
        ASSERT_TRUE(cards);
        ASSERT_TRUE(create_live::drawn_frame(w));
        ASSERT_TRUE(create_live::scroll_to_top(w, form));
        shell_test::check_tab_fit(w, tab, mode, 10);
        shell_test::save_tab_picture(w, QStringLiteral(VELKOR_CREATE_TAB_SHOT_DIR), "create",
                                     (std::string("mode-") + mode).c_str());
    }

    // Only the turbo model is here and no list is known: green, then not yet known.
    QTemporaryDir engine;
    ASSERT_TRUE(QDir().mkpath(engine.path() + "/checkpoints/acestep-v15-turbo"));
    app->llmSettings.setAceStepPath(engine.path());
    app->llmSettings.setGenerationMode(ai_settings::GenerationMode::autoMode);
    auto* grid = w->findChild<QQuickItem*>("modelSelectionGrid");
    ASSERT_TRUE(grid);
    ASSERT_TRUE(create_live::scroll_to_top(w, grid));
    auto* picker = w->findChild<QQuickItem*>("ditModelPicker");
    ASSERT_TRUE(picker);
    QObject* popup = picker->property("popup").value<QObject*>();
    ASSERT_TRUE(popup);
    velkor::foundation_testing::click_where_shown(w, picker);
    ASSERT_TRUE(shell_test::spin_until([&] { return popup->property("opened").toBool(); }));
    ASSERT_TRUE(create_live::drawn_frame(w));
    std::set<QString> dots;
    for (const QVariant& row : fp->modelChoice()->ditRows())
        dots.insert(row.toMap()["availability"].toString());
    EXPECT_EQ(dots, (std::set<QString>{"available", "unknown"}));
    // The rows are the list's delegates: found through the popup's visual tree.
    std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* from) -> QQuickItem* {
        for (QQuickItem* child : from->childItems()) {
            if (child->objectName() == "ditRow_acestep-v15-turbo") return child;
            if (QQuickItem* i = find(child)) return i;
        }
        return nullptr;
    };
    auto* turbo = find(popup->property("contentItem").value<QQuickItem*>());
    ASSERT_TRUE(turbo);
    const QRect row = turbo->mapRectToScene(QRectF(0, 0, turbo->width(), turbo->height())).toAlignedRect();
    EXPECT_TRUE(QRect(QPoint(0, 0), w->size()).contains(row));
    shell_test::check_tab_fit(w, tab, "model picker open", 10);
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_CREATE_TAB_SHOT_DIR), "create",
                                 "dit-picker-auto");
    QTest::keyClick(w, Qt::Key_Escape);
    ASSERT_TRUE(shell_test::spin_until([&] { return !popup->property("visible").toBool(); }));
}

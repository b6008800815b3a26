// The Create tab's queue panel in real windows under Xvfb (run_tab_live.sh
// runs it on a 1280 × 800 and a 1920 × 1080 screen): the main window with one
// active, three pending and three finished jobs (one failed, its error
// popover open), and the workspace alone in windows 850 and 1,200 points
// wide. Every control and text read from the accessibility tree lies inside
// its window and under no other; the pictures are kept.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <memory>

#include "shell_test_support.hpp"
#include "tab_fit.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/generation/generation_queue.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"

using namespace velkor;
using generation::GenerationJob;
using generation::GenerationJobStatus;

namespace {

// Scrolls the tab's column so `item` sits in the window, as a user scrolls to a row
// below the form before clicking it.
void live_queue_scroll_into_view(QQuickWindow* w, QQuickItem* item) {
    // The outermost one: the panel's own lists are flickables too.
    QQuickItem* flick = nullptr;
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem())
        if (up->inherits("QQuickFlickable")) flick = up;
    ASSERT_NE(flick, nullptr);
    QQuickItem* content = flick->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    const double y = item->mapToItem(content, QPointF(0, 0)).y();
    const double most = std::max(0.0, flick->property("contentHeight").toDouble() - flick->height());
    flick->setProperty("contentY", std::clamp(y - flick->height() / 2, 0.0, most));
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return item->mapToScene(QPointF(0, item->height())).y() <= w->height(); }));
}

QQuickItem* live_queue_item(QQuickItem* from, const QString& name) {
    for (QQuickItem* child : from->childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem* i = live_queue_item(child, name)) return i;
    }
    return nullptr;
}

// A: generating; B, C, D: waiting; E: completed; F: failed; G: cancelled.
void live_queue_seven_jobs(generation::GenerationQueue& q) {
    std::vector<GenerationJob> jobs;
    const QUuid session = QUuid::createUuid();
    for (const char* l : {"A", "B", "C", "D", "E", "F", "G"}) {
        generation::params::MusicParameters p;
        p.duration = 59.9;
        p.bpm = 87.6;
        jobs.push_back(GenerationJob::make(std::string("v-") + l, l, p, session,
                                           generation::GenerationTarget::local));
    }
    q.jobs().append(jobs);
    auto set = [&](int i, GenerationJobStatus s, std::string m) {
        q.updateJob(jobs[std::size_t(i)].id, [&](GenerationJob& j) {
            j.status = std::move(s);
            j.progressMessage = std::move(m);
        });
    };
    set(0, GenerationJobStatus::generating(0.42), "diffusion: Step 21 of 50");
    set(4, GenerationJobStatus::completed(), "Complete");
    const std::string why =
        "Server error (-32000): CUDA out of memory. Tried to allocate 2.50 GiB (GPU 0; 23.65 GiB "
        "total capacity; 19.12 GiB already allocated; 1.98 GiB free; 20.01 GiB reserved in total "
        "by PyTorch). If reserved memory is >> allocated memory try setting max_split_size_mb to "
        "avoid fragmentation.";
    set(5, GenerationJobStatus::failed(why), "Error: " + why);
    set(6, GenerationJobStatus::cancelled(), "Cancelled");
}

// The popover's own controls inside the window and apart from each other.
void live_queue_check_popover(QQuickWindow* w, QObject* pop, const char* what) {
    auto* content = pop->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(content);
    QQuickItem* box = content->parentItem();
    ASSERT_TRUE(box);
    shell_test::check_tab_fit(w, box, what, 4);
}

}  // namespace

TEST(LiveCreateTab, QueuePanelWithSevenJobsFitsTheMainWindow) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    shell_test::LiveTabWindow live;
    QQuickItem* tab = live.showTab(1, "enhancedStudioView");
    ASSERT_TRUE(tab);
    QQuickWindow* w = live.window;
    live_queue_seven_jobs(live.app->generationQueue);
    QQuickItem* panel = nullptr;
    ASSERT_TRUE(shell_test::spin_until([&] {
        panel = live_queue_item(tab, "generationQueueView");
        return panel && panel->isVisible() && live_queue_item(tab, "finishedRow-F");
    }));
    QTest::qWait(300);
    shell_test::check_tab_fit(w, tab, "queue panel with seven jobs", 20);
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_CREATE_TAB_SHOT_DIR), "create", "queue");

    QQuickItem* row = live_queue_item(tab, "finishedRow-F");
    QQuickItem* button = live_queue_item(row, "errorButton");
    ASSERT_TRUE(button && button->isVisible());
    live_queue_scroll_into_view(w, button);
    velkor::foundation_testing::click_where_shown(w, button);
    QObject* pop = row->findChild<QObject*>("errorPopover-F");
    ASSERT_TRUE(pop);
    ASSERT_TRUE(shell_test::spin_until([&] { return pop->property("opened").toBool(); }));
    QTest::qWait(300);
    live_queue_check_popover(w, pop, "error popover");
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_CREATE_TAB_SHOT_DIR), "create",
                                 "queue-error");
    row->setProperty("showErrorDetail", false);
    live.app->generationQueue.stopProcessing();
    live.app->generationQueue.clearCompleted();
}

TEST(LiveCreateTab, QueuePanelFitsTheTabAt850And1200PointsWide) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    shell_test::LiveTabWindow live;
    auto& app = *live.app;
    live_queue_seven_jobs(app.generationQueue);
    QQmlComponent c(&live.engine);
    // An application window on the studio's background, as the main window is.
    c.setData(
        "import QtQuick\nimport QtQuick.Controls\nimport Velkor.Theme\nimport Velkor.Create\n"
        "ApplicationWindow {\n id: win; width: 850; height: 760; visible: true\n"
        " color: StudioTokens.bg\n"
        " required property QtObject app\n required property QtObject coordinator\n"
        " EnhancedStudioView { objectName: \"tab\"; anchors.fill: parent\n"
        "  library: win.app.libraryStore; player: null; backend: win.app.backendModel\n"
        "  studioCoordinator: win.coordinator; sessionStore: win.app.sessionStore\n"
        "  generationQueue: win.app.generationQueue; llmSettings: win.app.llmSettings\n"
        "  serverPool: win.app.serverPool; modelAvailability: win.app.modelAvailability }\n}\n",
        QUrl("qrc:/live_queue_panel_window.qml"));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
        {{"app", QVariant::fromValue<QObject*>(&app)},
         {"coordinator", QVariant::fromValue<QObject*>(&app.studioCoordinator)}})));
    ASSERT_TRUE(w) << c.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get(), 30000));
    QQuickItem* tab = live_queue_item(w->contentItem(), "tab");
    ASSERT_TRUE(tab);
    for (int width : {850, 1200}) {
        w->resize(width, 760);
        ASSERT_TRUE(shell_test::spin_until([&] { return int(tab->width()) == width; }));
        QTest::qWait(400);
        const std::string what = "tab " + std::to_string(width) + " wide";
        shell_test::check_tab_fit(w.get(), tab, what.c_str(), 20);
        shell_test::save_tab_picture(w.get(), QStringLiteral(VELKOR_CREATE_TAB_SHOT_DIR), "create",
                                     width == 850 ? "queue-850" : "queue-1200");
    }
    app.generationQueue.stopProcessing();
    app.generationQueue.clearCompleted();
    w.reset();
}

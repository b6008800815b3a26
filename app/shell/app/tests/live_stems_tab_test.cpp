// The Stems tab in the real main window under Xvfb, filling the screen: with
// no sessions, with three and one selected, and with a split held in its
// separator (the progress block showing); no control outside the window or
// under another, each state's picture kept in stems-tab-shots/, the Bounce
// Complete alert's too.
#include <gtest/gtest.h>

#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdlib>
#include <memory>

#include "tab_fit.hpp"
#include "velkor/backend/stem_separating.hpp"
#include "velkor/stem_sessions/run/stem_separation_run.hpp"
#include "velkor/stem_sessions/views/stem_sessions_presenter.hpp"

using namespace velkor;

namespace {

// Keeps the split's answer until the test gives it.
struct StemsTabHeldSeparator : backend::StemSeparating {
    std::shared_ptr<QPromise<backend::StemExportResult>> reply;
    QFuture<backend::StemExportResult> exportStems(const std::string&, const std::string&) override {
        reply = std::make_shared<QPromise<backend::StemExportResult>>();
        reply->start();
        return reply->future();
    }
};

// A short tone sox writes.
QString stems_tab_tone(const QString& path) {
    const std::string cmd = "sox -n -r 44100 -c 2 -b 16 '" + path.toStdString() +
                            "' synth 2 sine 220 vol 0.2 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return path;
}

TEST(LiveStemsTab, NoneThreeSessionsAndAHeldSplitFitTheWindow) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    shell_test::LiveTabWindow live;
    auto& run = stem_sessions::run::StemSeparationRun::shared();
    run.resetForTesting();
    QQuickItem* tab = live.showTab(4, "stemSessionsView");
    ASSERT_TRUE(tab);
    QQuickWindow* w = live.window;
    const QString shots = QStringLiteral(VELKOR_STEMS_TAB_SHOT_DIR);

    // No sessions: the sidebar's placeholder and the detail's.
    ASSERT_TRUE(w->findChild<QQuickItem*>("emptySidebarPlaceholder")->isVisible());
    ASSERT_TRUE(w->findChild<QQuickItem*>("noSelectionPlaceholder")->isVisible());
    QTest::qWait(300);
    shell_test::check_tab_fit(w, tab, "no sessions", 3);
    shell_test::save_tab_picture(w, shots, "stems", "none");

    // Three sessions, the middle one selected; one name too long for the column.
    auto& store = live.app->stemSessions;
    std::vector<QUuid> ids;
    for (const char* name : {"Night Drive — Stems", "A session whose name is far too long for the sidebar column",
                             "Demo"}) {
        std::vector<stem_sessions::store::StemSessionStem> stems;
        for (const char* part : {"Vocals", "Drums"})
            stems.emplace_back(part, QUrl::fromLocalFile(stems_tab_tone(
                                         live.tmp.path() + "/" + part + ".wav")));
        auto made = store.createSession(QString::fromUtf8(name), stems, std::nullopt, std::nullopt,
                                        "created-from-files", "Two parts");
        ASSERT_TRUE(made);
        ids.push_back(made->id);
    }
    QObject* presenter = tab->property("presenter").value<QObject*>();
    ASSERT_TRUE(presenter);
    presenter->setProperty("selectedSessionID", stem_sessions::store::uuidText(ids[1]));
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return w->findChild<QQuickItem*>("sessionList")->isVisible(); }));
    QTest::qWait(300);
    shell_test::check_tab_fit(w, tab, "three sessions", 4);
    shell_test::save_tab_picture(w, shots, "stems", "three-sessions");

    // The selected session bounced: the Bounce Complete alert over the tab.
    auto* tabPresenter = qobject_cast<stem_sessions::views::StemSessionsPresenter*>(presenter);
    ASSERT_TRUE(tabPresenter);
    tabPresenter->bounceSession(tabPresenter->selectedSessionValue());
    ASSERT_TRUE(tabPresenter->bounceChooser()->asking());
    const QString bounced = live.tmp.path() + "/take1.wav";
    tabPresenter->bounceChooser()->accept(QUrl::fromLocalFile(bounced));
    QObject* alert = w->findChild<QObject*>("bounceCompleteAlert");
    ASSERT_TRUE(alert);
    ASSERT_TRUE(shell_test::spin_until([&] { return alert->property("opened").toBool(); }));
    EXPECT_TRUE(QFile::exists(bounced));
    QTest::qWait(300);
    shell_test::save_tab_picture(w, shots, "stems", "bounce-complete");
    tabPresenter->dismissCompletedBounce();
    ASSERT_TRUE(shell_test::spin_until([&] { return !alert->property("visible").toBool(); }));

    // A split held in its separator: the progress block under the split button.
    StemsTabHeldSeparator held;
    backend::StemSeparating* const before = live.app->studioCoordinator.stemSeparator;
    live.app->studioCoordinator.stemSeparator = &held;
    const QString song = stems_tab_tone(live.tmp.path() + "/Song.wav");
    QFuture<std::optional<QUuid>> split =
        run.separateIntoSession(song, "Song", std::nullopt, &held, &store,
                                &live.app->studioCoordinator, live.data);
    ASSERT_TRUE(shell_test::spin_until([&] { return held.reply != nullptr; }));
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return w->findChild<QQuickItem*>("separationProgress")->isVisible(); }));
    EXPECT_FALSE(w->findChild<QQuickItem*>("splitButton")->isEnabled());
    QTest::qWait(300);
    shell_test::check_tab_fit(w, tab, "split held", 4);
    shell_test::save_tab_picture(w, shots, "stems", "split-held");
    held.reply->addResult(std::unexpected(backend::StemSeparationError{"Stopped by the test."}));
    held.reply->finish();
    ASSERT_TRUE(shell_test::spin_until([&] { return split.isFinished(); }));
    live.app->studioCoordinator.stemSeparator = before;
    run.resetForTesting();
}

}  // namespace

// The Library tab in the real main window under Xvfb (run_library_live.sh
// runs it on a 1280 × 800 and a 1920 × 1080 screen): first the empty
// library's view, then the header strip, the count line and the flat list of
// 200 tracks with one playing and another selected; before it the column
// browser with a row playing, one analysing and one under the pointer, an
// artist row's menu, and a track row dragged by xdotool onto another
// artist's row. Every control of the tab read from the accessibility tree
// must lie inside the window and under no other; the pictures are kept. Then the Library menu's New Artist and Find
// in Library, by their shortcuts, reach the tab, xdotool types a search, and
// the header is checked and pictured in each filter state with Sync shown.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QCursor>
#include <QProcess>
#include <QPromise>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include "shell_test_support.hpp"
#include "tab_fit.hpp"
#include "velkor/foundation/notification_center.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/library_browser/column_browser.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"
#include "velkor/stem_sessions/run/stem_separation_run.hpp"

using namespace velkor;
using shell::app::VelkorMusicStudioApp;

namespace {

// Keeps the one split's answer until the test gives it.
struct HeldSeparator : backend::StemSeparating {
    std::shared_ptr<QPromise<backend::StemExportResult>> reply;
    QFuture<backend::StemExportResult> exportStems(const std::string&, const std::string&) override {
        reply = std::make_shared<QPromise<backend::StemExportResult>>();
        reply->start();
        return reply->future();
    }
};

QString idText(const library::Track& t) { return t.id.toString(QUuid::WithoutBraces).toUpper(); }

// Items named `name` among the visual children (a list's rows).
std::vector<QQuickItem*> items_named(QQuickItem* from, const QString& name) {
    std::vector<QQuickItem*> out;
    for (QQuickItem* c : from->childItems()) {
        if (c->objectName() == name) out.push_back(c);
        for (QQuickItem* i : items_named(c, name)) out.push_back(i);
    }
    return out;
}

// xdotool run beside the event loop, so the window sees the pointer as it moves.
int tab_xdotool(const QString& args) {
    QProcess x;
    x.start("sh", {"-c", "xdotool " + args});
    if (!x.waitForStarted(10000)) return -1;
    if (!shell_test::spin_until([&] { return x.state() == QProcess::NotRunning; }, 30000)) return -1;
    return x.exitStatus() == QProcess::NormalExit ? x.exitCode() : -1;
}

// The menu entries shown now, in the window's overlay.
std::vector<QQuickItem*> shown_menu_items(QQuickWindow* w) {
    std::vector<QQuickItem*> out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
        for (QQuickItem* c : i->childItems()) {
            if (!c->isVisible()) continue;
            if (QString(c->metaObject()->className()).contains("MenuItem") && c->height() > 0)
                out.push_back(c);
            walk(c);
        }
    };
    walk(w->contentItem());
    return out;
}

}  // namespace

TEST(LiveLibraryTab, EmptyThenTwoHundredTracksFitTheWindow) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    shell_test::LiveTabWindow live;
    auto& app = live.app;
    const QString data = live.data;
    ASSERT_EQ(library::FileStore::shared().baseDirectory(), data);
    QQuickItem* tab = live.showTab(2, "libraryView");
    ASSERT_TRUE(tab);
    QQuickWindow* w = live.window;
    auto* p = qobject_cast<library_browser::LibraryViewPresenter*>(
        tab->property("p").value<QObject*>());
    ASSERT_TRUE(p);

    // The empty library.
    ASSERT_EQ(p->trackArea(), library_browser::LibraryViewPresenter::EmptyLibrary);
    ASSERT_TRUE(w->findChild<QQuickItem*>("emptyLibraryView")->isVisible());
    shell_test::check_tab_fit(w, tab, "empty library", 4);
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_LIBRARY_TAB_SHOT_DIR), "library", "empty");

    // Two hundred tracks, the fourth with a file of its own that plays.
    const std::string cmd = "sox -n -r 8000 -c 1 -b 16 '" + (data + "/Audio/playing.wav").toStdString() +
                            "' synth 200 sine 300 vol 0.3 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<library::Track> tracks;
    const char* artists[] = {"Mara Vell", "Kai Lumen", "Nova", "The Amber Fields"};
    for (int i = 0; i < 200; ++i) {
        library::Track t;
        t.id = QUuid::createUuid();
        t.title = (i % 7 == 0 ? "Night Drive Through the Neon Rain, Part " : "Song ") +
                  std::to_string(i + 1);
        t.artist = i % 5 == 4 ? std::optional<std::string>() : artists[i % 4];
        t.album = "Album " + std::to_string(i % 9);
        t.audioFileName = i == 3 ? "playing.wav" : "song-" + std::to_string(i) + ".wav";
        t.duration = 60 + (i * 37) % 300;
        t.rating = i % 6;
        if (i % 3 == 0) t.bpm = 90 + i % 40;
        t.createdAt.secondsSinceReferenceDate = 7e8 - i * 60;
        tracks.push_back(t);
    }
    live.loadLibrary(tracks);

    // The column browser, the mode the tab opens in: its three columns filled
    // on first showing.
    QQuickItem* trackColumn = nullptr;
    ASSERT_TRUE(shell_test::spin_until([&] {
        trackColumn = w->findChild<QQuickItem*>("trackList");
        return trackColumn && trackColumn->isVisible() && trackColumn->property("count").toInt() > 0;
    }));
    auto* columns = qobject_cast<library_browser::ColumnBrowserPresenter*>(
        w->findChild<QQuickItem*>("columnBrowser")->property("columns").value<QObject*>());
    ASSERT_TRUE(columns);
    EXPECT_EQ(columns->selectedArtistText(), "Kai Lumen") << "the first artist";
    EXPECT_EQ(columns->selectedAlbumText(), "Album 0") << "and its first album";
    // The playing track's album: one row playing, one analysing, one under the pointer.
    columns->chooseArtist("The Amber Fields");
    columns->chooseAlbum("Album 3");
    ASSERT_TRUE(shell_test::spin_until([&] { return trackColumn->property("count").toInt() == 5; }));
    columns->playTrack(idText(tracks[3]));
    ASSERT_TRUE(shell_test::spin_until([&] { return app->player.isPlaying(); }));
    p->setAnalyzingTrackId(tracks[75].id);
    auto trackRow = [&](const library::Track& t) -> QQuickItem* {
        for (QQuickItem* r : items_named(trackColumn, "trackRowView"))
            if (r->property("track").toMap()["id"].toString() == idText(t)) return r;
        return nullptr;
    };
    auto centre = [](QQuickItem* i) {
        return velkor::foundation_testing::on_screen_where_placed(i);
    };
    ASSERT_TRUE(shell_test::spin_until([&] {
        QQuickItem* r = trackRow(tracks[111]);
        return r && r->width() > 100 && r->isVisible();
    }));
    QTest::qWait(300);
    const QPoint hoverAt = centre(trackRow(tracks[111]));
    ASSERT_EQ(tab_xdotool(QString("mousemove %1 %2").arg(hoverAt.x()).arg(hoverAt.y())), 0);
    ASSERT_TRUE(shell_test::spin_until([&] { return trackRow(tracks[111])->property("isHovered").toBool(); }, 10000))
        << hoverAt.x() << "," << hoverAt.y() << " window " << w->geometry().x() << "," << w->geometry().y()
        << " cursor " << QCursor::pos().x() << "," << QCursor::pos().y();
    ASSERT_TRUE(shell_test::spin_until([&] {
        return trackRow(tracks[3])->property("isPlaying").toBool() &&
               trackRow(tracks[75])->property("isAnalyzing").toBool();
    }));
    QTest::qWait(400);
    shell_test::check_tab_fit(w, tab, "column browser", 20);
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_LIBRARY_TAB_SHOT_DIR), "library", "columns");

    // An artist row's context menu, opened by the right button.
    QQuickItem* artistList = w->findChild<QQuickItem*>("artistList");
    auto artistRow = [&](const char* name) -> QQuickItem* {
        for (QQuickItem* r : items_named(artistList, "artistRowView"))
            if (r->property("name").toString() == QLatin1String(name)) return r;
        return nullptr;
    };
    const QPoint menuAt = centre(artistRow("Nova"));
    ASSERT_EQ(tab_xdotool(QString("mousemove %1 %2 click 3").arg(menuAt.x()).arg(menuAt.y())), 0);
    std::vector<QQuickItem*> entries;
    ASSERT_TRUE(shell_test::spin_until([&] {
        entries = shown_menu_items(w);
        // No photo: Change, Rename and Delete only.
        return entries.size() == 3 && entries.back()->property("text").toString() == "Delete Artist";
    })) << entries.size();
    QTest::qWait(300);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const QRect r = entries[i]->mapRectToScene(QRectF(0, 0, entries[i]->width(), entries[i]->height()))
                            .toAlignedRect();
        EXPECT_TRUE(QRect(QPoint(0, 0), w->size()).contains(r)) << entries[i]->property("text").toString().toStdString();
        for (std::size_t j = i + 1; j < entries.size(); ++j)
            EXPECT_FALSE(r.intersects(entries[j]->mapRectToScene(
                QRectF(0, 0, entries[j]->width(), entries[j]->height())).toAlignedRect()));
    }
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_LIBRARY_TAB_SHOT_DIR), "library", "columns-menu");
    ASSERT_EQ(tab_xdotool("key Escape"), 0);
    ASSERT_TRUE(shell_test::spin_until([&] { return shown_menu_items(w).empty(); }));
    p->setAnalyzingTrackId(std::nullopt);
    app->player.stop();

    // A track row dragged by the pointer onto another artist's row moves it
    // there: the artist set, the album cleared, the file in that artist's folder.
    const library::Track& moved = tracks[147];
    const QString oldFile = data + "/Audio/" + QString::fromStdString(moved.audioFileName);
    const std::string make = "sox -n -r 8000 -c 1 -b 16 '" + oldFile.toStdString() +
                             "' synth 1 sine 300 vol 0.3 2>/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    ASSERT_TRUE(shell_test::spin_until([&] {
        QQuickItem* r = trackRow(moved);
        return r && r->width() > 100 && r->isVisible();
    }));
    const QPoint from = centre(trackRow(moved));
    const QPoint to = centre(artistRow("Kai Lumen"));
    ASSERT_EQ(tab_xdotool(QString("mousemove %1 %2 mousedown 1 sleep 0.3 mousemove %3 %4 sleep 0.3 "
                              "mousemove %5 %6 sleep 0.5 mousemove %7 %8 sleep 0.5 mouseup 1")
                          .arg(from.x()).arg(from.y())
                          .arg(from.x() - 30).arg(from.y() + 5)
                          .arg(to.x() + 20).arg(to.y())
                          .arg(to.x()).arg(to.y())),
              0);
    std::optional<library::Track> after;
    ASSERT_TRUE(shell_test::spin_until([&] {
        for (const auto& t : app->library.tracks())
            if (t.id == moved.id && t.artist == std::optional<std::string>("Kai Lumen")) after = t;
        return after.has_value();
    }, 20000)) << "the dragged track did not move";
    EXPECT_FALSE(after->album);
    EXPECT_TRUE(QString::fromStdString(after->audioFileName).startsWith("Kai Lumen/"))
        << after->audioFileName;
    EXPECT_TRUE(QFile::exists(data + "/Audio/" + QString::fromStdString(after->audioFileName)));
    EXPECT_FALSE(QFile::exists(oldFile));

    p->setViewModeValue(library_browser::LibraryViewPresenter::Flat);
    p->trackList()->play(QString::fromStdString(tracks[3].id.toString(QUuid::WithoutBraces).toUpper().toStdString()));
    ASSERT_TRUE(shell_test::spin_until([&] { return app->player.isPlaying(); }));
    p->setSelectedTrack(app->library.tracks()[1]);
    QQuickItem* list = w->findChild<QQuickItem*>("flatList");
    ASSERT_TRUE(list);
    ASSERT_TRUE(shell_test::spin_until([&] { return list->isVisible() && list->height() > 100; }));
    EXPECT_EQ(list->property("count").toInt(), 200);
    EXPECT_TRUE(p->trackList()->trackModel()->rows()[3].isPlaying);
    EXPECT_TRUE(p->trackList()->trackModel()->rows()[1].isSelected);
    QQuickItem* countText = w->findChild<QQuickItem*>("countText");
    ASSERT_TRUE(countText);
    EXPECT_TRUE(countText->isVisible());
    EXPECT_EQ(countText->property("text").toString(), "200 tracks");
    EXPECT_TRUE(w->findChild<QQuickItem*>("headerBar")->isVisible());
    QTest::qWait(400);
    shell_test::check_tab_fit(w, tab, "flat list", 40);
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_LIBRARY_TAB_SHOT_DIR), "library", "flat");

    // "Split into Stems" from a flat-list row's menu, by the pointer, brings
    // the Stems tab forward; the Library tab comes back after. A separator of
    // the test's own holds its answer, then refuses in its own words.
    {
        HeldSeparator held;
        backend::StemSeparating* const separatorBefore = app->studioCoordinator.stemSeparator;
        app->studioCoordinator.stemSeparator = &held;
        auto& run = stem_sessions::run::StemSeparationRun::shared();
        run.resetForTesting();
        QQuickItem* more = nullptr;
        ASSERT_TRUE(shell_test::spin_until([&] {
            for (QQuickItem* r : items_named(list, "libraryTrackRow"))
                for (QQuickItem* b : items_named(r, "actionsButton"))
                    if (b->isVisible() && b->width() > 0 && !more) more = b;
            return more != nullptr;
        }));
        const QPoint at = velkor::foundation_testing::on_screen_where_placed(more);
        ASSERT_EQ(tab_xdotool(QString("mousemove %1 %2 click 1").arg(at.x()).arg(at.y())), 0);
        QQuickItem* split = nullptr;
        ASSERT_TRUE(shell_test::spin_until([&] {
            for (QQuickItem* e : shown_menu_items(w))
                if (e->property("text").toString() == "Split into Stems") split = e;
            return split != nullptr;
        }));
        QTest::qWait(300);  // the menu's opening transition
        const QPoint entry = velkor::foundation_testing::on_screen_where_placed(split);
        ASSERT_EQ(tab_xdotool(QString("mousemove %1 %2 click 1").arg(entry.x()).arg(entry.y())), 0);
        ASSERT_TRUE(shell_test::spin_until([&] {
            return app->studioCoordinator.selectedTab() == int(velkor::foundation::AppTab::Stems);
        })) << app->studioCoordinator.selectedTab();
        auto* tabs = w->findChild<QQuickItem*>("tabs");
        ASSERT_TRUE(tabs);
        ASSERT_TRUE(shell_test::spin_until([&] {
            auto* current = tabs->property("currentItem").value<QQuickItem*>();
            return current && current->property("text").toString() == "Stems" && !tab->isVisible();
        }));
        // The split waits for the separator; its refusal reaches the Stems
        // tab in the run's words.
        ASSERT_TRUE(shell_test::spin_until([&] { return held.reply != nullptr; }));
        EXPECT_TRUE(run.isRunning());
        held.reply->addResult(std::unexpected(backend::StemSeparationError{"The separator stopped."}));
        held.reply->finish();
        ASSERT_TRUE(shell_test::spin_until([&] { return !run.isRunning(); }));
        EXPECT_EQ(run.failureText(), "The separator stopped.");
        // The Stems tab's alert says it.
        QObject* alert = w->findChild<QObject*>("splitFailureAlert");
        ASSERT_TRUE(alert);
        ASSERT_TRUE(shell_test::spin_until([&] { return alert->property("opened").toBool(); }));
        QObject* why = w->findChild<QObject*>("splitFailureMessage");
        ASSERT_TRUE(why);
        EXPECT_FALSE(stem_sessions::run::StemSeparationRun::shared().failureText().isEmpty());
        EXPECT_EQ(why->property("text").toString(),
                  stem_sessions::run::StemSeparationRun::shared().failureText());
        QTest::qWait(300);
        shell_test::save_tab_picture(w, QStringLiteral(VELKOR_LIBRARY_TAB_SHOT_DIR), "library", "split-stems");
        app->studioCoordinator.setSelectedTab(velkor::foundation::AppTab::Library);
        ASSERT_TRUE(shell_test::spin_until([&] { return tab->isVisible() && list->isVisible(); }));
        app->studioCoordinator.stemSeparator = separatorBefore;
        run.resetForTesting();
    }

    // The Library menu's commands, by their shortcuts.
    w->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 10000));
    QTest::keyClick(w, Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_TRUE(shell_test::spin_until([&] { return p->artistAlbumSheets()->showNewArtist(); }))
        << "New Artist...";
    QObject* sheet = w->findChild<QObject*>("newArtistSheet");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(shell_test::spin_until([&] { return sheet->property("opened").toBool(); }));
    p->artistAlbumSheets()->setShowNewArtist(false);
    ASSERT_TRUE(shell_test::spin_until([&] { return !sheet->property("visible").toBool(); }));
    QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(shell_test::spin_until([&] { return p->header()->isSearchFocused(); })) << "Find in Library";
    // Typing now goes into the search field, and the list follows it.
    ASSERT_EQ(std::system("xdotool type --delay 40 'Song 12'"), 0);
    ASSERT_TRUE(shell_test::spin_until([&] { return p->searchText() == "Song 12"; }))
        << p->searchText().toStdString();
    const int matching = int(std::count_if(tracks.begin(), tracks.end(), [](const auto& t) {
        return QString::fromStdString(t.title).contains("Song 12", Qt::CaseInsensitive);
    }));
    ASSERT_GT(matching, 1);
    ASSERT_TRUE(shell_test::spin_until([&] { return list->property("count").toInt() == matching; }));
    EXPECT_EQ(w->findChild<QQuickItem*>("headerCount")->property("text").toString(),
              QString::number(matching) + " of 200 track(s)");
    p->setSearchText("");

    // The header in each filter state, signed in (Sync shown) and while ticking.
    app->publisherStore.signInForTesting({"kc-live", "token"});
    struct State {
        const char* name;
        std::function<void()> set;
    };
    const std::vector<State> states{
        {"by-artist", [&] { p->setFilterTypeRaw("By Artist"); p->header()->chooseFilterValue(2); }},
        {"by-album", [&] { p->setFilterTypeRaw("By Album"); }},
        {"by-rating", [&] { p->setFilterTypeRaw("By Rating"); p->header()->chooseRating(2); }},
        {"selecting", [&] { p->header()->clearFilter(); p->header()->beginSelecting(); }},
    };
    for (const State& st : states) {
        st.set();
        QTest::qWait(300);
        EXPECT_TRUE(w->findChild<QQuickItem*>("syncButton")->isVisible());
        shell_test::check_tab_fit(w, tab, st.name, 30);
        shell_test::save_tab_picture(w, QStringLiteral(VELKOR_LIBRARY_TAB_SHOT_DIR), "header",
                                     st.name);
    }
    // Three ticked tracks and their toolbar, the rename-album sheet and the
    // delete-artist alert, each pictured and checked.
    p->setViewModeValue(library_browser::LibraryViewPresenter::Flat);
    for (int i : {0, 1, 2}) p->trackList()->toggleSelection(idText(app->library.tracks()[std::size_t(i)]));
    ASSERT_TRUE(shell_test::spin_until([&] {
        auto* bar = w->findChild<QQuickItem*>("bottomToolbars");
        return bar && bar->isVisible() && bar->height() > 0;
    }));
    EXPECT_EQ(w->findChild<QQuickItem*>("selectedCountLabel")->property("text").toString(),
              "3 track(s) selected");
    QTest::qWait(300);
    shell_test::check_tab_fit(w, tab, "batch toolbar", 30);
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_LIBRARY_TAB_SHOT_DIR), "library", "toolbar");
    auto popupFits = [&](const char* name) {
        auto* sheet = w->findChild<QObject*>(name);
        ASSERT_TRUE(sheet) << name;
        ASSERT_TRUE(shell_test::spin_until([&] { return sheet->property("opened").toBool(); })) << name;
        QTest::qWait(300);
        auto* content = sheet->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(content);
        // The popup's own item holds its header, content and footer.
        shell_test::check_tab_fit(w, content->parentItem() ? content->parentItem() : content, name, 2);
        shell_test::save_tab_picture(w, QStringLiteral(VELKOR_LIBRARY_TAB_SHOT_DIR), "library", name);
    };
    p->takeAlbumCommand("RenameAlbum", {{"artist", "Nova"}, {"album", "Album 2"}});
    popupFits("editAlbumSheet");
    p->artistAlbumSheets()->cancelEditAlbum();
    p->takeArtistCommand("DeleteArtist", {{"artist", "Nova"}});
    popupFits("deleteArtistAlert");
    p->artistAlbumSheets()->cancelDeleteArtist();

    // Delete All by the pointer, through the toolbar's question and the
    // library's alert: the ticked tracks and their files go.
    std::vector<library::Track> ticked;
    for (const auto& t : app->library.tracks())
        if (p->selectedTrackIds().count(t.id)) ticked.push_back(t);
    ASSERT_EQ(ticked.size(), 3u);
    for (const auto& t : ticked) {
        const QString file = data + "/Audio/" + QString::fromStdString(t.audioFileName);
        QDir().mkpath(QFileInfo(file).path());
        const std::string tone = "sox -n -r 8000 -c 1 -b 16 '" + file.toStdString() +
                                 "' synth 0.5 sine 300 2>/dev/null";
        ASSERT_EQ(std::system(tone.c_str()), 0);
    }
    auto press = [&](const char* name) {
        QQuickItem* b = nullptr;
        ASSERT_TRUE(shell_test::spin_until([&] {
            for (QQuickItem* i : items_named(w->contentItem(), name))
                if (i->isVisible() && i->width() > 0) b = i;
            return b != nullptr;
        })) << name;
        QTest::qWait(300);  // the popup's opening transition
        const QPoint at = velkor::foundation_testing::on_screen_where_placed(b);
        ASSERT_EQ(tab_xdotool(QString("mousemove %1 %2 click 1").arg(at.x()).arg(at.y())), 0) << name;
    };
    press("deleteAllButton");
    press("confirmDeleteButton");
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return p->trackMoveSheets()->showBatchDeleteConfirmation(); }));
    press("alertDeleteButton");
    ASSERT_TRUE(shell_test::spin_until([&] { return app->library.tracks().size() == 197; }))
        << app->library.tracks().size();
    for (const auto& t : ticked)
        EXPECT_FALSE(QFile::exists(data + "/Audio/" + QString::fromStdString(t.audioFileName)))
            << t.audioFileName;
    EXPECT_EQ(p->batchToolbar()->selectedTrackCount(), 0);
    p->header()->endSelecting();

    app->player.stop();
}

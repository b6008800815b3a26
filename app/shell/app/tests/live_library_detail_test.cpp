// The Library tab's track detail sheet in the real main window under Xvfb
// (run_tab_live.sh runs it on a 1280 × 800 and a 1920 × 1080 screen): a
// row's double click by xdotool opens it on that track; every control it
// shows, read from the accessibility tree, lies inside the window and under
// no other; a title typed by xdotool and saved shows in the list. Pictures
// of the open sheet and of the list after the save are kept.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cstdlib>

#include "pointer_input.hpp"
#include "shell_test_support.hpp"
#include "tab_fit.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"

using namespace velkor;

namespace {

// A shown item by its name among the visual children (a Repeater's too).
QQuickItem* detail_named(QQuickItem* from, const QString& name) {
    for (QQuickItem* c : from->childItems()) {
        if (!c->isVisible()) continue;
        if (c->objectName() == name) return c;
        if (QQuickItem* found = detail_named(c, name)) return found;
    }
    return nullptr;
}

// The shown row of the track with this id, or null.
QQuickItem* detail_row(QQuickItem* from, const QString& id) {
    for (QQuickItem* c : from->childItems()) {
        if (c->objectName() == "libraryTrackRow" && c->isVisible() &&
            c->property("track").toMap().value("id").toString() == id)
            return c;
        if (QQuickItem* found = detail_row(c, id)) return found;
    }
    return nullptr;
}
QQuickItem* detail_row_title(QQuickItem* from, const QString& id) {
    QQuickItem* row = detail_row(from, id);
    return row ? detail_named(row, "titleLabel") : nullptr;
}

// A popup's item by its name.
QQuickItem* detail_in_popup(QObject* popup, const char* name) {
    auto* content = popup->property("contentItem").value<QQuickItem*>();
    if (!content) return nullptr;
    return detail_named(content->parentItem() ? content->parentItem() : content,
                        QString::fromLatin1(name));
}

}  // namespace

TEST(LiveLibraryDetailSheet, OpensFromARowAndItsSaveShowsInTheList) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    shell_test::LiveTabWindow live;
    auto& app = live.app;
    std::vector<library::Track> tracks;
    for (int i = 0; i < 12; ++i) {
        library::Track t;
        t.id = QUuid::createUuid();
        t.title = "Song " + std::to_string(i + 1);
        t.artist = i % 2 ? "Mara Vell" : "Kai Lumen";
        t.album = "Album " + std::to_string(i % 3);
        t.caption = "warm synth pads, slow build";
        t.audioFileName = *t.artist + "/" + *t.album + "/" + t.title + ".wav";
        t.duration = 120 + i;
        t.bpm = 96;
        t.createdAt.secondsSinceReferenceDate = 7e8 - i * 60;
        tracks.push_back(t);
    }
    // Every track with its file (the library hides a track whose file is missing).
    const QString audio = library::FileStore::shared().audioDirectory();
    const QString first = audio + "/" + QString::fromStdString(tracks[0].audioFileName);
    QDir().mkpath(QFileInfo(first).path());
    const std::string tone = "sox -n -r 8000 -c 1 -b 16 '" + first.toStdString() +
                             "' synth 2 sine 300 2>/dev/null";
    ASSERT_EQ(std::system(tone.c_str()), 0);
    for (const auto& t : tracks) {
        const QString file = audio + "/" + QString::fromStdString(t.audioFileName);
        QDir().mkpath(QFileInfo(file).path());
        if (file != first) ASSERT_TRUE(QFile::copy(first, file)) << t.audioFileName;
    }
    live.loadLibrary(tracks);

    QQuickItem* tab = live.showTab(2, "libraryView");
    ASSERT_TRUE(tab);
    QQuickWindow* w = live.window;
    auto* p = qobject_cast<library_browser::LibraryViewPresenter*>(
        tab->property("p").value<QObject*>());
    ASSERT_TRUE(p);
    p->setViewModeValue(library_browser::LibraryViewPresenter::Flat);
    ASSERT_TRUE(shell_test::spin_until([&] { return p->filteredCount() == 12; }))
        << p->filteredCount();
    const QString id = tracks[0].id.toString(QUuid::WithoutBraces).toUpper();
    QQuickItem* title = nullptr;
    ASSERT_TRUE(shell_test::spin_until([&] {
        title = detail_row_title(tab, id);
        return title && title->width() > 0;
    }));
    QTest::qWait(300);
    const QPoint row =
        velkor::foundation_testing::on_screen_where_placed(title, QPointF(10, title->height() / 2));
    ASSERT_TRUE(shell_test::move_pointer(row));
    ASSERT_TRUE(shell_test::xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));

    // The sheet is made when the double click asks for it.
    QObject* sheet = nullptr;
    ASSERT_TRUE(shell_test::spin_until([&] {
        sheet = w->findChild<QObject*>("trackDetailView");
        return sheet && sheet->property("opened").toBool();
    }));
    auto in = [&](const char* name) { return detail_in_popup(sheet, name); };
    ASSERT_TRUE(in("titleField"));
    EXPECT_EQ(in("titleField")->property("text").toString(), "Song 1");
    QTest::qWait(300);
    auto* content = sheet->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(content);
    shell_test::check_tab_fit(w, content->parentItem() ? content->parentItem() : content,
                              "track detail sheet", 8);
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_LIBRARY_TAB_SHOT_DIR), "library",
                                 "detail-sheet");

    // A new title typed and saved: the sheet closes, the file follows, the list shows it.
    ASSERT_TRUE(shell_test::click_at(in("titleField")));
    ASSERT_TRUE(shell_test::xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(shell_test::xdotool({"type", "--delay", "30", "Neon Tide"}));
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return in("titleField")->property("text").toString() == "Neon Tide"; }));
    ASSERT_TRUE(shell_test::click_at(in("saveButton")));
    ASSERT_TRUE(shell_test::spin_until([&] { return !sheet->property("visible").toBool(); }));
    const auto& stored = app->library.tracks();
    const auto it = std::find_if(stored.begin(), stored.end(),
                                 [&](const library::Track& t) { return t.id == tracks[0].id; });
    ASSERT_NE(it, stored.end());
    EXPECT_EQ(it->title, "Neon Tide");
    EXPECT_EQ(it->audioFileName, "Kai Lumen/Album 0/Neon Tide.wav");
    EXPECT_TRUE(QFile::exists(audio + "/Kai Lumen/Album 0/Neon Tide.wav"));
    EXPECT_FALSE(QFile::exists(first));
    ASSERT_TRUE(shell_test::spin_until([&] {
        QQuickItem* shown = detail_row_title(tab, id);
        return shown && shown->property("text").toString() == "Neon Tide";
    })) << "the list shows the saved title";
    QTest::qWait(300);
    // The header and the saved row; the floating volume control stands over
    // the list's corner by design, so the whole list is not checked here.
    shell_test::check_tab_fit(w, w->findChild<QQuickItem*>("headerBar"), "header after the save", 12);
    shell_test::check_tab_fit(w, detail_row(tab, id), "the saved row", 4);
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_LIBRARY_TAB_SHOT_DIR), "library",
                                 "detail-saved");
}

// The Create tab's arrangement strip and organisation fields in the real main
// window under Xvfb (run_tab_live.sh runs it on a 1280 × 800 and a 1920 ×
// 1080 screen): a version playing through the real player (its silent
// output in the tests' process, pulled by the test) moves the
// playhead while a section is selected, then the artist field's drop-down
// opens with the library's names. Every control and text read from the
// accessibility tree lies inside the window and under no other; the
// pictures are kept.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdlib>
#include <functional>

#include "shell_test_support.hpp"
#include "tab_fit.hpp"
#include "velkor/create/enhanced_studio_presenter.hpp"
#include "velkor/foundation/audio_output.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"

using namespace velkor;

namespace {

// The workspace's column scrolled so that `item`'s bottom edge stands 20 points above the
// view's (or as far as the column goes).
void live_strip_scroll_to(QQuickWindow* w, QQuickItem* item) {
    auto* scroll = w->findChild<QQuickItem*>("workspaceScroll");
    ASSERT_TRUE(scroll && item);
    QObject* flick = scroll->property("contentItem").value<QObject*>();
    ASSERT_TRUE(flick);
    auto* content = flick->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(content);
    const double most = flick->property("contentHeight").toDouble() - scroll->height();
    const double y =
        item->mapToItem(content, QPointF(0, item->height())).y() + 20 - scroll->height();
    flick->setProperty("contentY", std::clamp(y, 0.0, std::max(0.0, most)));
}

// Delegates of repeaters and what their loaders make are found by the item tree only.
QQuickItem* live_strip_find(QQuickItem* from, const char* name) {
    for (QQuickItem* child : from->childItems()) {
        if (child->objectName() == QLatin1String(name)) return child;
        if (QQuickItem* i = live_strip_find(child, name)) return i;
    }
    return nullptr;
}

void live_strip_click(QQuickWindow* w, QQuickItem* i) {
    ASSERT_TRUE(i);
    velkor::foundation_testing::click_where_shown(w, i);
}

}  // namespace

TEST(LiveCreateTab, StripPlaysWithASectionSelectedAndTheArtistDropDownOpens) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    shell_test::LiveTabWindow live;
    auto& app = live.app;
    QQuickItem* tab = live.showTab(1, "enhancedStudioView");
    ASSERT_TRUE(tab);
    QQuickWindow* w = live.window;
    // Songs with artists and albums, their files sox-made in the library's audio folder; added
    // once the window has shown, since the start-up reads the library afresh from its folder.
    const std::tuple<const char*, const char*, const char*> songs[] = {
        {"Neon", "Nova", "Sky"}, {"Tide", "Novella", "Sea"}, {"Dust", "Echo", "Dunes"}};
    for (const auto& [title, artist, album] : songs) {
        const QString file = live.data + "/Audio/" + title + ".wav";
        const std::string cmd = "sox -n -r 8000 -c 1 -b 16 '" + file.toStdString() +
                                "' synth 1 sine 300 vol 0.3 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        library::Track t;
        t.id = QUuid::createUuid();
        t.title = title;
        t.audioFileName = std::string(title) + ".wav";
        t.artist = artist;
        t.album = album;
        t.duration = 1;
        app->library.addTrack(t);
    }
    auto* p = qobject_cast<create::EnhancedStudioPresenter*>(tab->property("p").value<QObject*>());
    ASSERT_TRUE(p);

    // A version plays: a 20-second tone through the real player moves the playhead.
    const QString take = live.data + "/Audio/take.wav";
    const std::string cmd = "sox -n -r 44100 -c 2 -b 16 '" + take.toStdString() +
                            "' synth 20 sine 220 vol 0.2 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    QQuickItem* strip = live_strip_find(tab, "interactiveWaveform");
    QQuickItem* playhead = live_strip_find(tab, "playhead");
    ASSERT_TRUE(strip && playhead);
    // The tests' process has no sound card: its silent output is pulled here, 50 ms of frames
    // once every 50 ms, as a card would pull it (pulled as fast as the wait polls, the
    // 20 s take could end before the player's progress timer first moved the playhead).
    auto* output = dynamic_cast<foundation::SilentAudioOutput*>(&app->player.output());
    ASSERT_TRUE(output);
    QElapsedTimer sincePull;
    sincePull.start();
    const auto pulled = [&](const std::function<bool()>& done) {
        return [&, done] {
            if (sincePull.elapsed() >= 50) {
                sincePull.restart();
                output->render(2205);
            }
            return done();
        };
    };
    app->player.load(QUrl::fromLocalFile(take));
    app->player.play();
    ASSERT_FALSE(app->player.loadFailed());
    ASSERT_TRUE(shell_test::spin_until(
        pulled([&] { return playhead->isVisible() && playhead->x() > 0; }), 10000))
        << "playing " << app->player.isPlaying() << " at " << app->player.currentTime()
        << ", the workspace's copy " << p->currentPlaybackTime() << ", playhead shown "
        << playhead->isVisible() << " at " << playhead->x();
    const double first = playhead->x();
    EXPECT_TRUE(shell_test::spin_until(pulled([&] { return playhead->x() > first; }), 10000))
        << "the playhead stays at " << first;
    // A section chosen by its legend button, the strip scrolled in (the player bar now shows).
    live_strip_scroll_to(w, strip);
    QTest::qWait(300);
    live_strip_click(w, live_strip_find(tab, "legendButton_verse1"));
    EXPECT_EQ(strip->property("selectedSectionId").toString(), "verse1");
    QTest::qWait(300);
    shell_test::check_tab_fit(w, tab, "playing with a section selected", 6);
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_CREATE_TAB_SHOT_DIR), "create",
                                 "strip-playing");
    app->player.stop();

    // The artist field's drop-down with the library's names.
    QQuickItem* org = live_strip_find(tab, "libraryOrganizationGrid");
    ASSERT_TRUE(org);
    live_strip_scroll_to(w, org);
    QQuickItem* artistCard = nullptr;
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return (artistCard = live_strip_find(tab, "artistCard")) != nullptr; }));
    QQuickItem* field = live_strip_find(artistCard, "autocompleteField");
    ASSERT_TRUE(field);
    live_strip_click(w, field);
    ASSERT_TRUE(shell_test::spin_until([&] { return field->hasActiveFocus(); }));
    QTest::keyClick(w, Qt::Key_N);
    QTest::keyClick(w, Qt::Key_O);
    // The list stands on the window's overlay, over what follows the field.
    auto* popup = artistCard->findChild<QObject*>("autocompleteDropdownPopup");
    ASSERT_TRUE(popup);
    ASSERT_TRUE(shell_test::spin_until([&] { return popup->property("opened").toBool(); }));
    auto* rows = popup->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(rows);
    // The popup places and sizes its list at its next polish after it opens.
    EXPECT_TRUE(shell_test::spin_until([&] {
        return w->contentItem()->mapRectToScene(w->contentItem()->boundingRect())
            .contains(rows->mapRectToScene(QRectF(0, 0, rows->width(), rows->height())));
    })) << "the list runs past the window";
    EXPECT_EQ(p->parameters().artist, "no");
    QTest::qWait(300);
    shell_test::check_tab_fit(w, tab, "artist drop-down open", 6);
    shell_test::save_tab_picture(w, QStringLiteral(VELKOR_CREATE_TAB_SHOT_DIR), "create",
                                 "artist-dropdown");
}

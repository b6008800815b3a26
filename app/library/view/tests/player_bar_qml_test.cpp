// The persistent player bar offscreen in QML with the real player and queue,
// every Qt warning a failure: what it shows for a song with 25 up next, the
// strip and transport pressed with the mouse, the popover, the artwork.
#include <gtest/gtest.h>
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

#include "player_bar_rig.hpp"

namespace velkor::library::view {
namespace {

using player_bar_testing::BarRig;
using player::AudioPlayer;
using player::NowPlayingInfo;
using player::PlaybackQueue;

// Each test first puts its songs into the rig, then calls show() to build a window around the bar,
// and last drives that window with synthesized mouse events. Results are read from both ends: QML
// items found by objectName, and the player, queue and presenter behind them. Playback time moves
// only when a test pulls the output or seeks, so times can be compared closely, while changes that
// come through the event loop are waited for with bar_spin_until. The fixture keeps the warning
// trap installed from before the window exists until after it is gone.
constexpr auto& player_bar_warning_trap = velkor::foundation_testing::qml_warning_trap;
constexpr auto& bar_spin_until = velkor::foundation_testing::spin_until;

class PlayerBarQml : public ::testing::Test {
  protected:
    void SetUp() override {
        previous = qInstallMessageHandler(player_bar_warning_trap);
        // The cache outlives a single test, so it is emptied to let each one start without
        // waveforms from the one before.
        WaveformData::clearCacheForTesting();
    }
    // The window goes while the engine and the rig still live, and the message handler is put back
    // last, so that warnings raised during destruction still reach the trap.
    void TearDown() override {
        window.reset();
        // Objects handed to deleteLater() die only when this event is delivered; sending it here
        // does that without running an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qInstallMessageHandler(previous);
    }
    // The bar at the foot of a 1280 × 800 window, as the shell places it.
    QQuickItem* show() {
        QQmlComponent c(&engine);
        // The URL is only the base the inline source is resolved against and named by in errors;
        // no such file has to exist.
        c.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Velkor.Library.View\n"
            "ApplicationWindow {\n id: win; width: 1280; height: 800; visible: true\n"
            " required property AudioPlayer player\n"
            " required property PlaybackQueue queue\n"
            " PersistentPlayerBar { objectName: \"bar\"; anchors.left: parent.left;"
            " anchors.right: parent.right; anchors.bottom: parent.bottom; height: 90;"
            " player: win.player; queue: win.queue }\n}\n",
            QUrl::fromLocalFile(QDir::tempPath() + "/player_bar_test.qml"));
        // EXPECT, not ASSERT: a fatal assertion returns void, which a function returning a pointer
        // cannot do. Callers therefore check the result for null themselves.
        EXPECT_TRUE(c.isReady()) << c.errorString().toStdString();
        // Both properties are required in the QML, so they must be there at creation; setting them
        // afterwards would be too late and creation would fail.
        QObject* made = c.createWithInitialProperties({{"player", QVariant::fromValue(&rig.player)},
                                                       {"queue", QVariant::fromValue(&rig.queue)}});
        window.reset(qobject_cast<QQuickWindow*>(made));
        EXPECT_TRUE(window) << c.errorString().toStdString();
        if (!window) return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
        return window->findChild<QQuickItem*>("bar");
    }
    // Searches the whole object tree under the window by objectName and gives null when no
    // QQuickItem has that name.
    QQuickItem* item(const char* name) { return window->findChild<QQuickItem*>(name); }
    PlayerBarPresenter* presenter(QQuickItem* bar) {
        return qobject_cast<PlayerBarPresenter*>(bar->property("p").value<QObject*>());
    }
    // Clicks an item's point (in its own coordinates).
    void click(QQuickItem* target, QPointF at) {
        foundation_testing::click_where_shown(window.get(), target, at);
    }

    // Members are destroyed in reverse order, so the engine goes before the rig whose player and
    // queue its QML objects point to.
    BarRig rig;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous = nullptr;
};

TEST_F(PlayerBarQml, ASongWithTwentyFiveUpNextShowsEveryPartOfTheBar) {
    const std::vector<Track> all = rig.tracks(26);
    rig.queue.playAll(all, 0);
    // The pull moves playback on and the tick makes the player publish it: 67 s is shown as 1:07,
    // and the sweep's 222 s as 3:42.
    rig.pullSeconds(67, 8000);
    rig.tick();
    QQuickItem* bar = show();
    ASSERT_TRUE(bar);
    PlayerBarPresenter* p = presenter(bar);
    ASSERT_TRUE(p);
    EXPECT_EQ(bar->height(), 90);
    for (const char* name : {"seekStrip", "rowWaveform", "shuffleButton", "previousButton",
                             "playPauseButton", "nextButton", "repeatButton", "stopButton",
                             "upNextButton", "volumeSlider", "timeLabel", "titleLabel"}) {
        QQuickItem* it = item(name);
        ASSERT_TRUE(it) << name;
        EXPECT_TRUE(it->isVisible()) << name;
        // An item's x and y are relative to its parent, so its own rectangle is mapped to the
        // scene before it is compared with the window.
        const QRectF r = it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
        // contains() is also false for an empty rectangle, so a control squeezed to no width or
        // height fails here too.
        EXPECT_TRUE(QRectF(0, 0, 1280, 800).contains(r)) << name;
    }
    EXPECT_FALSE(item("seekSlider")->isVisible()) << "a file URL: the waveform, not the slider";
    EXPECT_EQ(item("timeLabel")->property("text").toString(), "1:07 / 3:42");
    EXPECT_EQ(item("titleLabel")->property("text").toString(), "Song 1");
    // The rig gives an artist only to tracks at even indexes; the first one, at index 0, has both
    // parts of this line.
    EXPECT_EQ(item("detailLabel")->property("text").toString(), "Artist 1 — Album");
    EXPECT_EQ(item("upNextCount")->property("text").toString(), "25");
    // The player starts at its initialVolume of 0.7.
    EXPECT_EQ(item("volumeText")->property("text").toString(), "70%");

    // A help text shows above its control, inside the window. The pointer comes from elsewhere:
    // Qt drops a move to where the pointer already is, and the last click of an earlier run of
    // this test, in an earlier window, was on this very point.
    QQuickItem* stopButton = item("stopButton");
    QTest::mouseMove(window.get(), QPoint(640, 100));
    QTest::mouseMove(window.get(),
                     foundation_testing::in_window_where_placed(stopButton, QPointF(8, 8)));
    QObject* tip = nullptr;
    ASSERT_TRUE(bar_spin_until([&] {
        // The tooltip is matched by class name, which needs no private Qt header, and must be
        // visible, since one may exist before it is shown.
        for (QObject* o : stopButton->findChildren<QObject*>())
            if (o->inherits("QQuickToolTip") && o->property("visible").toBool()) tip = o;
        return tip != nullptr;
    }));
    EXPECT_EQ(tip->property("text").toString(), "Stop playback");
    // The tooltip's y counts from the button's top edge, so a bottom edge below zero means it ends
    // above the button: y -30 with height 24 ends at -6.
    EXPECT_LT(tip->property("y").toDouble() + tip->property("height").toDouble(), 0)
        << "above the button";
    // Back to a spot above the bar, which fills only the lowest 90 pixels, so the button is no
    // longer hovered.
    QTest::mouseMove(window.get(), QPoint(640, 100));

    // The popover with twenty rows.
    click(item("upNextButton"), {10, 10});
    ASSERT_TRUE(bar_spin_until([&] { return p->showUpNext(); }));
    auto* list = item("upNextList");
    ASSERT_TRUE(list);
    // Waiting for a height above zero matters: a list not yet laid out would pass the upper limit
    // below without proving anything.
    ASSERT_TRUE(bar_spin_until([&] { return list->isVisible() && list->height() > 0; }));
    // The list stops at 20 rows although 25 songs wait; the count on the button still gives the
    // full number.
    EXPECT_EQ(list->property("count").toInt(), 20);
    EXPECT_LE(list->height(), 300);
    auto* popover = window->findChild<QObject*>("upNextPopover");
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->property("width").toDouble(), 280);
    // Its button closes it again.
    click(item("upNextButton"), {10, 10});
    ASSERT_TRUE(bar_spin_until([&] { return !p->showUpNext(); }));

    // A click at the strip's right edge seeks to the end of the song.
    QQuickItem* strip = item("seekStrip");
    // One pixel inside the edge, as a point at the full width lies outside the item. On a strip
    // 1280 wide that is 1279 / 1280 of 222 s, about 221.8 s, within the half second allowed.
    click(strip, {strip->width() - 1, 12});
    EXPECT_NEAR(rig.player.currentTime(), BarRig::sweepSeconds, 0.5);
    EXPECT_TRUE(rig.player.isPlaying());
    // 150 points into the row's waveform.
    QQuickItem* wave = item("rowWaveform");
    // The middle of the waveform is half of 222 s, so 111 s.
    click(wave, {wave->width() / 2, 14});
    EXPECT_NEAR(rig.player.currentTime(), BarRig::sweepSeconds / 2, 1.0);
    EXPECT_FALSE(p->isSeeking());

    // Transport through the mouse: pause, repeat, shuffle, next.
    click(item("playPauseButton"), {10, 10});
    EXPECT_FALSE(rig.player.isPlaying());
    click(item("repeatButton"), {8, 8});
    EXPECT_EQ(rig.queue.repeatMode(), PlaybackQueue::RepeatMode::all);
    click(item("nextButton"), {8, 8});
    EXPECT_EQ(rig.queue.currentIndex(), 1);
    // Repeat is on for the whole queue by now, yet the count does not wrap round: 26 songs less
    // the two up to index 1 leave 24.
    EXPECT_EQ(item("upNextCount")->property("text").toString(), "24");
    click(item("stopButton"), {8, 8});
    EXPECT_FALSE(rig.player.currentURL());
    EXPECT_FALSE(strip->isVisible()) << "no duration: no strip";
}

TEST_F(PlayerBarQml, ADragOnTheStripShowsThePointerEverywhereAndSeeksOnceOnRelease) {
    rig.queue.playAll(rig.tracks(3), 0);
    rig.pullSeconds(67, 8000);
    rig.tick();
    QQuickItem* bar = show();
    ASSERT_TRUE(bar);
    PlayerBarPresenter* p = presenter(bar);
    QQuickItem* strip = item("seekStrip");
    // The two waveform views are picked out by their C++ class among the direct children of items
    // that do have a name.
    QQuickItem* compact = nullptr;
    for (QQuickItem* c : strip->childItems())
        if (c->inherits("velkor::library::dialogs::CompactWaveformView")) compact = c;
    ASSERT_TRUE(compact);
    QQuickItem* wave = nullptr;
    for (QQuickItem* c : item("rowWaveform")->childItems())
        if (c->inherits("velkor::library::dialogs::AudioWaveformView")) wave = c;
    ASSERT_TRUE(wave);
    // Attached after the first tick, so the count starts at zero for the drag. It counts published
    // positions, which come from ticks as well as from seeks.
    QSignalSpy seeks(&rig.player, &AudioPlayer::currentTimeChanged);
    auto at = [&](double fraction) {
        // Rounded to a whole pixel for the mouse event, which is why the checks on the pointer's
        // position allow a small difference.
        return strip->mapToScene(QPointF(strip->width() * fraction, 12)).toPoint();
    };
    QTest::mousePress(window.get(), Qt::LeftButton, {}, at(0.10));
    for (double f : {0.12, 0.2, 0.3, 0.4, 0.5})
        QTest::mouseMove(window.get(), at(f));
    ASSERT_TRUE(p->isSeeking());
    EXPECT_NEAR(p->seekPosition(), 0.5 * BarRig::sweepSeconds, 1.0);
    // The strip, the row's waveform and the shown position follow the pointer...
    EXPECT_NEAR(compact->property("playbackProgress").toDouble(), 0.5, 0.01);
    // The player itself stands at 67 / 222, about 0.30, so a value of 0.5 can only come from the
    // drag.
    EXPECT_NEAR(wave->property("playbackProgress").toDouble(), 0.5, 0.01);
    // ...the player's ticks go on under it, and the label keeps the player's time.
    rig.pullSeconds(1, 8000);
    rig.tick();
    EXPECT_EQ(item("timeLabel")->property("text").toString(), "1:08 / 3:42");
    EXPECT_NEAR(compact->property("playbackProgress").toDouble(), 0.5, 0.01);
    EXPECT_EQ(seeks.count(), 1) << "only the tick so far";
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, at(0.5));
    EXPECT_FALSE(p->isSeeking());
    // A seek publishes its position at once, so the second signal is the release; seeking on each
    // of the five moves would have raised the count well before.
    EXPECT_EQ(seeks.count(), 2) << "one seek, on release";
    EXPECT_NEAR(rig.player.currentTime(), 0.5 * BarRig::sweepSeconds, 1.0);
    EXPECT_TRUE(rig.player.isPlaying());
    // Dragged back to the strip's leading edge: the song's start.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, at(0.2));
    for (double f : {0.15, 0.05, 0.0})
        QTest::mouseMove(window.get(), at(f));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, at(0.0));
    EXPECT_LT(rig.player.currentTime(), 0.5);
}

TEST_F(PlayerBarQml, AtTheMainWindowsNarrowestEveryControlStillFitsApart) {
    rig.queue.playAll(rig.tracks(26), 0);
    QQuickItem* bar = show();
    ASSERT_TRUE(bar);
    for (int width : {900, 1280, 1920}) {
        SCOPED_TRACE(width);
        window->resize(width, 800);
        // The new size reaches the bar through the event loop, so measuring straight after
        // resize() could still see the old layout.
        ASSERT_TRUE(bar_spin_until([&] { return bar->width() == width; }));
        QCoreApplication::processEvents();
        std::vector<std::pair<const char*, QRectF>> rects;
        for (const char* name : {"titleLabel", "timeLabel", "rowWaveform", "shuffleButton",
                                 "previousButton", "playPauseButton", "nextButton",
                                 "repeatButton", "stopButton", "upNextButton", "volumeSlider",
                                 "volumeText"}) {
            QQuickItem* it = item(name);
            ASSERT_TRUE(it) << name;
            const QRectF r = it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
            EXPECT_TRUE(QRectF(0, 0, width, 800).contains(r)) << name;
            // intersects() is false for a rectangle without width, so a collapsed control would
            // slip through the overlap check below.
            EXPECT_GT(r.width(), 0) << name;
            rects.emplace_back(name, r);
        }
        // Each pair is compared once, 66 pairs for 12 controls. Rectangles that merely share an
        // edge do not count as intersecting.
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j)
                EXPECT_FALSE(rects[i].second.intersects(rects[j].second))
                    << rects[i].first << " overlaps " << rects[j].first;
    }
}

TEST_F(PlayerBarQml, NoNowPlayingShowsThePlaceholderAndAMissingArtworkToo) {
    // Loaded straight into the player, past the queue: there is a file with a length, but no
    // description of it and nothing up next.
    rig.player.load(rig.sweep());
    QQuickItem* bar = show();
    ASSERT_TRUE(bar);
    EXPECT_EQ(item("titleLabel")->property("text").toString(), "Playing");
    EXPECT_TRUE(item("seekStrip")->isVisible());
    EXPECT_FALSE(item("upNextButton")->isVisible());
    QQuickItem* art = item("artwork");
    ASSERT_TRUE(art);
    auto image = [&] {
        for (QQuickItem* c : art->childItems())
            if (c->inherits("QQuickImage")) return c;
        // The cast gives both returns the same type, which the lambda's deduced return type
        // requires.
        return static_cast<QQuickItem*>(nullptr);
    };
    ASSERT_TRUE(image());
    QQuickItem* placeholder = item("artworkPlaceholder");
    ASSERT_TRUE(placeholder);
    // Status 0 is Image.Null, an image without a source; 1, waited for further down, is
    // Image.Ready.
    EXPECT_EQ(image()->property("status").toInt(), 0) << "no load attempt";
    EXPECT_TRUE(placeholder->isVisible());
    // Blue at the top left corner, purple at the bottom right.
    const QImage shot = window->grabWindow();
    const QPoint origin = art->mapToScene(QPointF(0, 0)).toPoint();
    const QColor topLeft = shot.pixelColor(origin + QPoint(9, 9));
    const QColor bottomRight = shot.pixelColor(origin + QPoint(39, 39));
    EXPECT_GT(topLeft.blue(), topLeft.red() + 60);
    EXPECT_GT(bottomRight.red(), topLeft.red() + 40);
    // Across the square's diagonal, not down it: the other two corners alike.
    const QColor topRight = shot.pixelColor(origin + QPoint(39, 9));
    // These corners lie equally far along the diagonal, so their colours should nearly match. A
    // gradient running straight down would make the top right resemble the top left instead.
    const QColor bottomLeft = shot.pixelColor(origin + QPoint(9, 39));
    EXPECT_NEAR(topRight.red(), bottomLeft.red(), 8);
    EXPECT_NEAR(topRight.blue(), bottomLeft.blue(), 8);
    NowPlayingInfo gone{.title = "Gone", .duration = BarRig::sweepSeconds};
    gone.artworkURL = QUrl::fromLocalFile(rig.tmp.path() + "/gone.png");
    rig.player.setNowPlaying(gone);
    // The bar has to notice the missing file before the image gets its URL: an Image that fails to
    // open a file logs a warning, and the trap would fail the test.
    EXPECT_EQ(image()->property("status").toInt(), 0) << "no file: still no load attempt";
    EXPECT_TRUE(placeholder->isVisible()) << "a missing file: the placeholder";
    NowPlayingInfo real = gone;
    real.artworkURL = rig.artwork("cover.png");
    rig.player.setNowPlaying(real);
    ASSERT_TRUE(bar_spin_until([&] { return image()->property("status").toInt() == 1; }))
        << "the PNG loads asynchronously";
    EXPECT_TRUE(image()->isVisible());
    EXPECT_FALSE(placeholder->isVisible());
}

TEST_F(PlayerBarQml, WithALengthButNoFileTheFlatBarAndTheSliderSeekOnLetGo) {
    // What is playing is known with its length, but no file: no waveforms.
    rig.player.setNowPlaying(
        NowPlayingInfo{.title = "Far Away", .artist = "Mara", .duration = 200});
    QQuickItem* bar = show();
    ASSERT_TRUE(bar);
    PlayerBarPresenter* p = presenter(bar);
    QQuickItem* strip = item("seekStrip");
    QQuickItem* slider = item("seekSlider");
    QQuickItem* flat = item("flatProgress");
    ASSERT_TRUE(strip && slider && flat);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(flat->isVisible());
    EXPECT_TRUE(slider->isVisible());
    EXPECT_FALSE(item("rowWaveform")->isVisible());
    EXPECT_EQ(item("timeLabel")->property("text").toString(), "0:00 / 3:20");
    // The flat bar's width is the played share of the strip, so at 0 s it has none.
    EXPECT_EQ(flat->width(), 0);

    // Pressed and dragged: the slider's position goes to the bar, the flat
    // bar follows it, and nothing is sought until the slider is let go.
    auto along = [&](double fraction) {
        return slider->mapToScene(QPointF(slider->width() * fraction, slider->height() / 2))
            .toPoint();
    };
    QTest::mousePress(window.get(), Qt::LeftButton, {}, along(0.3));
    for (double f : {0.35, 0.4, 0.5})
        QTest::mouseMove(window.get(), along(f));
    ASSERT_TRUE(p->isSeeking());
    // seekPosition() is in seconds, so it is divided by the 200 s length. The range is wide
    // because a slider's handle takes up room, and its value need not equal the pointer's share of
    // the width.
    const double fraction = p->seekPosition() / 200;
    EXPECT_GT(fraction, 0.3);
    EXPECT_LT(fraction, 0.6);
    // On a strip 1280 wide, a fraction of 0.5 would make the flat bar 640 wide.
    EXPECT_NEAR(flat->width(), strip->width() * fraction, 1.0);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, along(0.5));
    ASSERT_TRUE(bar_spin_until([&] { return !p->isSeeking(); })) << "let go: the seek ends";
    // Nothing loaded: the player's seek did nothing, and the bar shows its position again.
    EXPECT_EQ(rig.player.currentTime(), 0);
    EXPECT_EQ(flat->width(), 0);
}

}  // namespace
}  // namespace velkor::library::view

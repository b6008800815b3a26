// The grid mode and the volume control offscreen in the whole tab over the
// real stores, every QML warning a failure: cells built as they come into
// view, hover showing the play button, a click on the artwork selecting, the
// selected group's rows under the grid, and the speaker button with its slider.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>

#include "browser_rig.hpp"
#include "velkor/library_browser/album_grid_presenter.hpp"
#include "velkor/library_browser/library_volume_control.hpp"

using namespace browser_rig;

namespace {

void grid_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (text.contains("propagateSizeHints")) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

std::vector<QQuickItem*> grid_items_named(QQuickItem* from, const QString& name) {
    std::vector<QQuickItem*> out;
    for (QQuickItem* child : from->childItems()) {
        if (child->objectName() == name && child->isVisible()) out.push_back(child);
        for (QQuickItem* i : grid_items_named(child, name)) out.push_back(i);
    }
    return out;
}

bool grid_spin_until(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class AlbumGridQml : public ::testing::Test {
  protected:
    void SetUp() override { previous = qInstallMessageHandler(grid_warning_trap); }
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qInstallMessageHandler(previous);
    }
    QQuickItem* show() {
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Library\nimport Velkor.LibraryBrowser\n"
                  "ApplicationWindow {\n id: win; width: 1280; height: 800; visible: true\n"
                  " required property QtObject library\n required property AudioPlayer player\n"
                  " required property PlaybackQueue queue\n required property QtObject coordinator\n"
                  " required property QtObject publisher\n"
                  " LibraryView { objectName: \"tab\"; anchors.fill: parent; focus: true\n"
                  "  library: win.library; player: win.player; playbackQueue: win.queue\n"
                  "  backend: null; studioCoordinator: win.coordinator;"
                  " publisherStore: win.publisher }\n}\n",
                  QUrl::fromLocalFile(QDir::tempPath() + "/album_grid_test.qml"));
        EXPECT_TRUE(c.isReady()) << c.errorString().toStdString();
        QObject* made = c.createWithInitialProperties(
            {{"library", QVariant::fromValue<QObject*>(&rig.store)},
             {"player", QVariant::fromValue(&rig.audio.player)},
             {"queue", QVariant::fromValue(&rig.queue)},
             {"coordinator", QVariant::fromValue<QObject*>(&rig.coordinator)},
             {"publisher", QVariant::fromValue<QObject*>(&rig.publisher)}});
        window.reset(qobject_cast<QQuickWindow*>(made));
        EXPECT_TRUE(window) << c.errorString().toStdString();
        if (!window) return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
        return window->findChild<QQuickItem*>("tab");
    }
    LibraryViewPresenter* presenterOf(QQuickItem* tab) {
        return qobject_cast<LibraryViewPresenter*>(tab->property("p").value<QObject*>());
    }
    QPointF centre(QQuickItem* item) {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    }
    void click(QQuickItem* item) {
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre(item).toPoint());
    }
    // The grid, when the tab shows it (a visual child, made by a Repeater).
    QQuickItem* findGrid() {
        const auto found = grid_items_named(window->contentItem(), "albumGrid");
        return found.empty() ? nullptr : found.front();
    }
    void moveTo(QQuickItem* item) { QTest::mouseMove(window.get(), centre(item).toPoint()); }

    QtMessageHandler previous = nullptr;
    BrowserRig rig;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

std::vector<Track> grid_library(int albums, int singles) {
    std::vector<Track> ts;
    for (int a = 0; a < albums; ++a)
        for (int k = 0; k < 1 + a % 3; ++k)
            ts.push_back(song("Track " + std::to_string(a) + "." + std::to_string(k), "Nova",
                              "Album " + std::to_string(100 + a)));
    for (int s = 0; s < singles; ++s) ts.push_back(song("Single " + std::to_string(s), "Vela"));
    return ts;
}

TEST_F(AlbumGridQml, CellsHoverSelectAndListTheGroupWithinTheWindow) {
    rig.setTracks(grid_library(40, 10));
    for (const Track& t : rig.store.tracks())
        if (t.album == "Album 101") rig.makeAudio(t.audioFileName);
    QQuickItem* tab = show();
    ASSERT_TRUE(tab);
    LibraryViewPresenter* p = presenterOf(tab);
    p->setViewModeValue(LibraryViewPresenter::Grid);
    QQuickItem* grid = nullptr;
    ASSERT_TRUE(grid_spin_until([&] { return (grid = findGrid()); }));
    auto* presenter = qobject_cast<velkor::library_browser::AlbumGridPresenter*>(
        grid->property("presenter").value<QObject*>());
    ASSERT_TRUE(presenter);
    EXPECT_EQ(presenter->groupModel()->rowCount(), 50);
    // Only what is in view is built: far fewer cells than groups.
    std::vector<QQuickItem*> cells;
    ASSERT_TRUE(grid_spin_until([&] { return (cells = grid_items_named(grid, "albumCell")).size() > 4; }));
    EXPECT_LT(cells.size(), 50u);
    // Columns: 180 or wider, as many as fit.
    const double width = grid->width() - 32;
    EXPECT_EQ(grid->property("cellWidth").toDouble(), width / std::floor(width / 180));
    for (QQuickItem* cell : cells) {
        const QRectF r = cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height()));
        if (r.top() >= grid->mapToScene(QPointF(0, grid->height())).y()) continue;
        EXPECT_GE(r.left(), 0);
        EXPECT_LE(r.right(), window->width() + 0.5);
    }
    // Hover: the play button of that cell only.
    QQuickItem* second = cells[1];
    moveTo(second);
    ASSERT_TRUE(grid_spin_until([&] { return grid_items_named(grid, "cellPlayButton").size() == 1; }));
    EXPECT_EQ(presenter->hoveredAlbum(), std::optional<QString>("Album 101"));
    // A click on the artwork selects and lists the group under the grid.
    QQuickItem* artwork = grid_items_named(second, "cellArtwork").at(0);
    QTest::mouseClick(window.get(), Qt::LeftButton, {},
                      artwork->mapToScene(QPointF(12, 12)).toPoint());
    ASSERT_TRUE(grid_spin_until([&] { return presenter->showsList(); }));
    EXPECT_EQ(presenter->listTitle(), "Album 101");
    EXPECT_EQ(grid_items_named(grid, "albumTrackRow").size(), 2u);
    // The play button plays the whole group.
    click(grid_items_named(grid, "cellPlayButton").at(0));
    ASSERT_TRUE(grid_spin_until([&] { return rig.audio.player.isPlaying(); }));
    EXPECT_EQ(rig.queue.queue().size(), 2u);
    EXPECT_EQ(presenter->selectedAlbum(), std::optional<QString>("Album 101"));
    // Leaving the grid drops it; coming back starts with nothing chosen.
    p->setViewModeValue(LibraryViewPresenter::Flat);
    ASSERT_TRUE(grid_spin_until([&] { return !findGrid(); }));
    p->setViewModeValue(LibraryViewPresenter::Grid);
    ASSERT_TRUE(grid_spin_until([&] { return (grid = findGrid()); }));
    presenter = qobject_cast<velkor::library_browser::AlbumGridPresenter*>(
        grid->property("presenter").value<QObject*>());
    EXPECT_FALSE(presenter->selectedAlbum());
    EXPECT_FALSE(presenter->showsList());
}

TEST_F(AlbumGridQml, TheSpeakerButtonOpensTheSliderWhichSetsThePlayersVolume) {
    rig.setTracks(grid_library(2, 1));
    QQuickItem* tab = show();
    ASSERT_TRUE(tab);
    QQuickItem* control = window->findChild<QQuickItem*>("volumeControl");
    ASSERT_TRUE(control);
    auto* state = qobject_cast<velkor::library_browser::LibraryVolumeControl*>(
        control->property("control").value<QObject*>());
    ASSERT_TRUE(state);
    QQuickItem* button = window->findChild<QQuickItem*>("volumeButton");
    QQuickItem* slider = window->findChild<QQuickItem*>("volumeSlider");
    ASSERT_TRUE(button && slider);
    EXPECT_FALSE(slider->isVisible());
    // 20 in from the trailing and bottom edges.
    const QRectF card = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
    EXPECT_NEAR(card.right(), tab->width() - 20, 0.5);
    EXPECT_NEAR(card.bottom(), tab->height() - 20, 0.5);
    click(button);
    ASSERT_TRUE(grid_spin_until([&] { return slider->isVisible() && slider->width() > 0; }));
    EXPECT_EQ(slider->width(), 100);
    // The slider grew the card toward the leading side.
    const QRectF open = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
    EXPECT_NEAR(open.right(), card.right(), 0.5);
    EXPECT_LT(open.left(), card.left() - 90);
    // Dragging to the leading end mutes, and back up shows the waves.
    const QPointF mid = slider->mapToScene(QPointF(slider->width() / 2, slider->height() / 2));
    const QPointF start = slider->mapToScene(QPointF(-20, slider->height() / 2));
    QTest::mousePress(window.get(), Qt::LeftButton, {}, mid.toPoint());
    QTest::mouseMove(window.get(), start.toPoint());
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, start.toPoint());
    ASSERT_TRUE(grid_spin_until([&] { return rig.audio.player.volume() == 0; }));
    EXPECT_EQ(state->volumeIcon(), "speaker.slash.fill");
    const QPointF high = slider->mapToScene(QPointF(slider->width() * 0.9, slider->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, high.toPoint());
    ASSERT_TRUE(grid_spin_until([&] { return rig.audio.player.volume() > 0.66; }));
    EXPECT_EQ(state->volumeIcon(), "speaker.wave.3.fill");
    const double kept = rig.audio.player.volume();
    click(button);
    ASSERT_TRUE(grid_spin_until([&] { return !slider->isVisible(); }));
    click(button);
    ASSERT_TRUE(grid_spin_until([&] { return slider->isVisible(); }));
    EXPECT_EQ(rig.audio.player.volume(), kept);
}

}  // namespace

namespace {

// As far down as the user can scroll: the footer and the bottom margin in view.
void scrollToEnd(QQuickItem* grid) {
    const double end = grid->property("originY").toDouble() + grid->property("contentHeight").toDouble() -
                       grid->height() + grid->property("bottomMargin").toDouble();
    grid->setProperty("contentY", end);
}

// Under a real X server (run by hand: QT_QPA_PLATFORM=xcb on an Xvfb screen
// of 1280 × 800 or 1920 × 1080): the tab filling the screen in the grid mode
// with one cell hovered, another selected and its rows listed, and the
// volume control open; every cell, row and the control inside the window;
// the picture is left in VELKOR_GRID_SHOT_DIR when set.
TEST_F(AlbumGridQml, LiveGridWithHoverSelectionAndVolumeFitsTheScreen) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    rig.setTracks(grid_library(40, 10));
    QQuickItem* tab = show();
    ASSERT_TRUE(tab);
    const QSize screen = window->screen()->size();
    window->setGeometry(0, 0, screen.width(), screen.height());
    ASSERT_TRUE(grid_spin_until([&] { return window->width() == screen.width(); }));
    presenterOf(tab)->setViewModeValue(LibraryViewPresenter::Grid);
    QQuickItem* grid = nullptr;
    ASSERT_TRUE(grid_spin_until([&] { return (grid = findGrid()); }));
    auto* presenter = qobject_cast<velkor::library_browser::AlbumGridPresenter*>(
        grid->property("presenter").value<QObject*>());
    // Select the second group, so that its rows follow the last grid row.
    presenter->select(1);
    ASSERT_TRUE(grid_spin_until([&] { return presenter->showsList(); }));
    std::vector<QQuickItem*> cells;
    ASSERT_TRUE(grid_spin_until([&] { return (cells = grid_items_named(grid, "albumCell")).size() > 4; }));
    moveTo(cells[2]);
    ASSERT_TRUE(grid_spin_until([&] { return grid_items_named(grid, "cellPlayButton").size() == 1; }));
    click(window->findChild<QQuickItem*>("volumeButton"));
    QQuickItem* slider = window->findChild<QQuickItem*>("volumeSlider");
    ASSERT_TRUE(grid_spin_until([&] { return slider->isVisible() && slider->width() == 100; }));
    QTest::qWait(300);
    const QRectF inside(0, 0, window->width(), window->height());
    const QRectF gridBox = grid->mapRectToScene(QRectF(0, 0, grid->width(), grid->height()));
    for (QQuickItem* cell : grid_items_named(grid, "albumCell")) {
        const QRectF r = cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height()));
        if (!r.intersects(gridBox)) continue;
        EXPECT_GE(r.left(), gridBox.left() - 0.5);
        EXPECT_LE(r.right(), gridBox.right() + 0.5);
    }
    QQuickItem* control = window->findChild<QQuickItem*>("volumeControl");
    const QRectF card = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
    EXPECT_TRUE(inside.contains(card));
    // Scrolled to the end, the listed rows are in the window too.
    scrollToEnd(grid);
    QTest::qWait(300);
    for (QQuickItem* row : grid_items_named(grid, "albumTrackRow")) {
        const QRectF r = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        EXPECT_TRUE(inside.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
    // The floating control covers no row's button once scrolled to the end.
    for (QQuickItem* button : grid_items_named(grid, "albumTrackPlayButton")) {
        const QRectF r = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        EXPECT_FALSE(r.intersects(card)) << r.y();
    }
    if (const QByteArray dir = qgetenv("VELKOR_GRID_SHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        const QString size = QString("%1x%2").arg(screen.width()).arg(screen.height());
        QMetaObject::invokeMethod(grid, "positionViewAtBeginning");
        QTest::qWait(300);
        moveTo(grid_items_named(grid, "albumCell")[2]);
        QTest::qWait(300);
        window->grabWindow().save(QString::fromLocal8Bit(dir) + "/grid-top-" + size + ".png");
        scrollToEnd(grid);
        QTest::qWait(300);
        window->grabWindow().save(QString::fromLocal8Bit(dir) + "/grid-end-" + size + ".png");
    }
}

}  // namespace

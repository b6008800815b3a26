// The player bar in the real main window under Xvfb (run_player_bar_live.sh
// runs it on a 1280 × 800 and a 1920 × 1080 screen): the 3:42 sweep playing
// at 1:07 with 25 songs up next, the strip and the transport clicked by
// xdotool as a person would, the popover open; then every control of the bar
// read from the accessibility tree must lie inside the window and under no
// other, and the picture is kept for review. Then both waveforms of a sweep
// paused at four tenths, inside their places, played bars in the accent only
// left of that point; that picture is kept too.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <optional>

#include "at_spi_reader.hpp"
#include "pointer_input.hpp"
#include "shell_test_support.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/library/dialogs/waveform_views.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/view/player_bar_presenter.hpp"
#include "velkor/shell/app/velkor_music_studio_app.hpp"

using namespace velkor;
using shell::app::VelkorMusicStudioApp;

namespace {

// One control as the accessibility tree gives it.
struct BarControl {
    QString name;
    QAccessible::Role role;
    QRect rect;  // on the screen
};

// Everything a person presses or reads under `item`, as the accessibility
// tree gives it: buttons, sliders and texts of the items shown; a button's or
// a slider's own parts belong to it.
void bar_collect(QQuickItem* item, std::vector<BarControl>& out, QRect clip = {}) {
    if (!item || !item->isVisible()) return;
    // What a clipping item (a scrolled list) does not show is not on screen.
    const QRect own = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                          .translated(item->window()->position())
                          .toAlignedRect();
    if (item->clip()) clip = clip.isNull() ? own : clip.intersected(own);
    if (!clip.isNull() && !clip.intersects(own)) return;
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item)) {
        const QAccessible::Role r = a->role();
        if (r == QAccessible::Button || r == QAccessible::Slider || r == QAccessible::StaticText) {
            const QRect shown = clip.isNull() ? a->rect() : a->rect().intersected(clip);
            if (!a->state().invisible && !shown.isEmpty())
                out.push_back({a->text(QAccessible::Name), r, shown});
            if (r != QAccessible::StaticText) return;
        }
    }
    for (QQuickItem* child : item->childItems())
        bar_collect(child, out, clip);
}

bool bar_xdotool_click(QPoint screenPoint) {
    return shell_test::move_pointer(screenPoint) && shell_test::xdotool({"click", "1"});
}

QPoint bar_centre_on_screen(QQuickItem* item, std::optional<QPointF> at = {}) {
    return velkor::foundation_testing::on_screen_where_placed(item, at);
}

}  // namespace

// The application with settings of its own and its main window on the Library tab.
class LivePlayerBar : public ::testing::Test {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
        foundation::install_defaults(&defaults);
        defaults.setValue(VelkorMusicStudioApp::hasLaunchedBeforeKey, true);
        defaults.setValue("UpdateChecker.autoCheckOnStartup", false);
    }
    void TearDown() override {
        app.reset();
        foundation::install_defaults(nullptr);
    }
    QQuickWindow* openLibraryWindow() {
        app = std::make_unique<VelkorMusicStudioApp>(engine, QStringList{"velkor-studio"});
        QQuickWindow* w = app->openWindow("");
        if (!w || !QTest::qWaitForWindowExposed(w, 30000)) return nullptr;
        app->studioCoordinator.setSelectedTab(velkor::foundation::AppTab::Library);  // Library
        return w;
    }
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    QQmlApplicationEngine engine;
    std::unique_ptr<VelkorMusicStudioApp> app;
};

TEST_F(LivePlayerBar, PlayingWithTwentyFiveUpNextEveryControlFitsTheWindow) {
    ASSERT_EQ(QProcess::execute("xdotool", {"version"}), 0) << "xdotool is missing";

    // The 3:42 sweep and a short second file, by sox.
    auto sox = [&](const QString& name, double seconds) {
        const std::string cmd = "sox -n -r 8000 -c 1 -b 16 '" +
                                (tmp.path() + "/" + name).toStdString() + "' synth " +
                                std::to_string(seconds) + " sine 200-4000 vol 0.5 2>/dev/null";
        return std::system(cmd.c_str()) == 0;
    };
    ASSERT_TRUE(sox("sweep.wav", 222));
    ASSERT_TRUE(sox("second.wav", 1));

    QQuickWindow* w = openLibraryWindow();
    ASSERT_NE(w, nullptr);

    std::vector<library::Track> tracks;
    for (int i = 0; i < 26; ++i) {
        library::Track t;
        t.id = QUuid::createUuid();
        t.title = i == 0 ? "Sweep Across the Bands" : "Interlude " + std::to_string(i);
        t.artist =
            i % 3 == 0 ? std::optional<std::string>() : std::optional<std::string>("Mara Vell");
        t.album = "Night Drive";
        t.audioFileName = i == 0 ? "sweep.wav" : "second.wav";
        t.duration = i == 0 ? 222 : 61;
        tracks.push_back(t);
    }
    // Audio files are found in the data folder's audio folder: put them there.
    const QString audioDir = library::FileStore::shared().audioDirectory();
    QDir().mkpath(audioDir);
    for (const char* f : {"sweep.wav", "second.wav"})
        QFile::copy(tmp.path() + "/" + f, audioDir + "/" + f);
    app->playbackQueue.playAll(tracks, 0);
    ASSERT_TRUE(app->player.currentURL());
    ASSERT_TRUE(app->player.isPlaying());

    QQuickItem* bar = nullptr;
    ASSERT_TRUE(shell_test::spin_until([&] {
        bar = w->findChild<QQuickItem*>("persistentPlayerBar");
        return bar && bar->isVisible() && bar->height() == 90;
    }));
    auto* p = qobject_cast<library::view::PlayerBarPresenter*>(bar->property("p").value<QObject*>());
    ASSERT_TRUE(p);
    auto find = [&](const char* name) { return bar->findChild<QQuickItem*>(name); };
    // The window settles into the screen first.
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return w->screen()->availableGeometry().contains(w->frameGeometry()); }, 10000));
    QTest::qWait(200);

    // A person clicks three quarters along the strip: the seek lands there.
    QQuickItem* strip = find("seekStrip");
    ASSERT_TRUE(strip);
    ASSERT_TRUE(bar_xdotool_click(bar_centre_on_screen(strip, QPointF(strip->width() * 0.75, 12))));
    ASSERT_TRUE(shell_test::spin_until([&] {
        return std::abs(app->player.currentTime() - 0.75 * 222) < 1.0;
    })) << app->player.currentTime();
    EXPECT_TRUE(app->player.isPlaying()) << "a seek leaves playing as it was";
    // Pause and play again through the transport.
    QQuickItem* playPause = find("playPauseButton");
    ASSERT_TRUE(bar_xdotool_click(bar_centre_on_screen(playPause)));
    ASSERT_TRUE(shell_test::spin_until([&] { return !app->player.isPlaying(); }));
    ASSERT_TRUE(bar_xdotool_click(bar_centre_on_screen(playPause)));
    ASSERT_TRUE(shell_test::spin_until([&] { return app->player.isPlaying(); }));

    // At 1:07 with the popover open.
    app->player.seek(67);
    ASSERT_EQ(p->timeText(), "1:07 / 3:42");
    ASSERT_TRUE(bar_xdotool_click(bar_centre_on_screen(find("upNextButton"))));
    ASSERT_TRUE(shell_test::spin_until([&] { return p->showUpNext(); }));
    auto* list = w->findChild<QQuickItem*>("upNextList");
    ASSERT_TRUE(list);
    ASSERT_TRUE(shell_test::spin_until([&] { return list->isVisible() && list->height() > 100; }));
    EXPECT_EQ(list->property("count").toInt(), 20);
    QTest::qWait(300);

    // The accessibility tree: the bar's controls and the popover's texts.
    std::vector<BarControl> controls, popover;
    bar_collect(bar, controls);
    if (QObject* pop = w->findChild<QObject*>("upNextPopover"))
        bar_collect(pop->property("contentItem").value<QQuickItem*>(), popover);
    const QRect window = w->geometry();
    const QStringList wanted = {p->shuffleHelp(), p->previousHelp(), p->playPauseHelp(),
                                p->nextHelp(),    p->repeatHelp(),   p->stopHelp(),
                                p->upNextHelp(),  p->volumeHelp(),   p->seekHelp()};
    QStringList names;
    for (const auto& c : controls)
        names << c.name;
    for (const QString& n : wanted)
        EXPECT_TRUE(names.contains(n))
            << n.toStdString() << " is not in the tree: " << names.join(" | ").toStdString();
    ASSERT_GE(controls.size(), 12u);
    for (const auto& c : controls) {
        EXPECT_TRUE(c.rect.isValid() && !c.rect.isEmpty()) << c.name.toStdString();
        EXPECT_TRUE(window.contains(c.rect))
            << c.name.toStdString() << " at " << c.rect.x() << "," << c.rect.y() << " "
            << c.rect.width() << "x" << c.rect.height();
    }
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i].rect.intersects(controls[j].rect))
                << controls[i].name.toStdString() << " overlaps " << controls[j].name.toStdString();
    EXPECT_GE(popover.size(), 20u) << "the heading and the rows' texts";
    for (const auto& t : popover) {
        EXPECT_TRUE(window.contains(t.rect)) << "popover text " << t.name.toStdString();
        for (const auto& c : controls)
            EXPECT_FALSE(t.rect.intersects(c.rect))
                << "the popover's " << t.name.toStdString() << " covers " << c.name.toStdString();
    }

    // What a screen reader reads: the bar's controls (those within its rectangle on
    // the screen) inside the window and under no other, none of them missing.
    if (qEnvironmentVariableIsSet("VELKOR_READ_AT_SPI")) {
        std::optional<QJsonObject> read;
        const QRect barOnScreen(bar->mapToGlobal(QPointF(0, 0)).toPoint(),
                                QSize(int(bar->width()), int(bar->height())));
        std::vector<BarControl> spoken;
        // The bridge registers the window's controls as they are asked for: read
        // until the bar's buttons are all there.
        ASSERT_TRUE(shell_test::spin_until(
            [&] {
                read = shell_test::read_at_spi();
                spoken.clear();
                if (!read || !(*read)["app"].toBool()) return false;
                for (const QJsonValue& v : (*read)["controls"].toArray()) {
                    const QJsonObject c = v.toObject();
                    const QRect r = shell_test::at_spi_rect(c["rect"]);
                    if (barOnScreen.contains(r.center()))
                        spoken.push_back({c["name"].toString(), QAccessible::NoRole, r});
                }
                QStringList got;
                for (const auto& c : spoken)
                    got << c.name;
                for (const QString& n : wanted)
                    if (!got.contains(n)) return false;
                return true;
            },
            240000))
            << "the accessibility bus did not give the bar's controls";
        const QRect win = shell_test::at_spi_rect((*read)["window"]);
        ASSERT_TRUE(win.isValid());
        for (const auto& c : spoken)
            EXPECT_TRUE(win.contains(c.rect)) << "AT-SPI: " << c.name.toStdString();
        for (size_t i = 0; i < spoken.size(); ++i)
            for (size_t j = i + 1; j < spoken.size(); ++j)
                EXPECT_FALSE(spoken[i].rect.intersects(spoken[j].rect))
                    << "AT-SPI: " << spoken[i].name.toStdString() << " overlaps "
                    << spoken[j].name.toStdString();
        std::printf("accessibility bus: %zu controls of the bar read\n", spoken.size());
    }

    const QSize screen = w->screen()->size();
    const QString dir = QStringLiteral(VELKOR_PLAYER_BAR_SHOT_DIR);
    QDir().mkpath(dir);
    const QString png =
        QStringLiteral("%1/player-bar-%2x%3.png").arg(dir).arg(screen.width()).arg(screen.height());
    ASSERT_TRUE(w->grabWindow().save(png));
    std::printf("player bar picture: %s\n", png.toUtf8().constData());

    app->player.stop();
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return !w->findChild<QQuickItem*>("playerBar")->isVisible(); }));
}

namespace {

// How many pixels of the item's middle row, between the fractions `from` and
// `to` of its width, are mostly `colour`: the full view's 200 bars are about a
// pixel wide, so its played bars never cover a pixel whole, while a dimmed bar
// (30 %) stays far from the colour whatever it covers.
int waveform_pixels_near(const QImage& shot, QQuickItem* item, double from, double to,
                         const QColor& colour) {
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const double dpr = shot.devicePixelRatio();
    const int y = int((r.top() + r.height() / 2) * dpr);
    int near = 0;
    for (int x = int((r.left() + from * r.width()) * dpr);
         x < int((r.left() + to * r.width()) * dpr); ++x) {
        const QColor c = shot.pixelColor(x, y);
        if (std::abs(c.red() - colour.red()) < 80 && std::abs(c.green() - colour.green()) < 80 &&
            std::abs(c.blue() - colour.blue()) < 80)
            ++near;
    }
    return near;
}

}  // namespace

TEST_F(LivePlayerBar, BothWaveformsOfASweepAtFourTenthsSitInTheirPlaces) {
    // A sweep that swells from silence and fades again, so the bars have a shape.
    const QString name = "swell-sweep.wav";
    const std::string cmd = "sox -n -r 8000 -c 1 -b 16 '" +
                            (tmp.path() + "/" + name).toStdString() +
                            "' synth 222 sine 200-4000 vol 0.5 fade q 90 222 90 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    QQuickWindow* w = openLibraryWindow();
    ASSERT_NE(w, nullptr);
    const QString audioDir = library::FileStore::shared().audioDirectory();
    QDir().mkpath(audioDir);
    QFile::remove(audioDir + "/" + name);
    ASSERT_TRUE(QFile::copy(tmp.path() + "/" + name, audioDir + "/" + name));
    library::Track t;
    t.id = QUuid::createUuid();
    t.title = "Swelling Sweep";
    t.artist = "Mara Vell";
    t.audioFileName = name.toStdString();
    t.duration = 222;
    app->playbackQueue.playAll({t}, 0);
    ASSERT_TRUE(app->player.isPlaying());
    app->player.togglePlayPause();
    ASSERT_TRUE(shell_test::spin_until([&] { return !app->player.isPlaying(); }));
    app->player.seek(0.4 * 222);

    QQuickItem* bar = nullptr;
    ASSERT_TRUE(shell_test::spin_until([&] {
        bar = w->findChild<QQuickItem*>("persistentPlayerBar");
        return bar && bar->isVisible() && bar->height() == 90;
    }));
    auto* strip = bar->findChild<library::dialogs::CompactWaveformView*>();
    auto* full = bar->findChild<library::dialogs::AudioWaveformView*>();
    ASSERT_TRUE(strip && full);
    ASSERT_TRUE(shell_test::spin_until([&] {
        return strip->waveform().samples().size() == 100 &&
               // Its own read (200), or the strip's from the cache (100) had it come later.
               full->waveform().samples().size() >= 100 &&
               std::abs(strip->playbackProgress() - 0.4) < 0.01 &&
               std::abs(full->playbackProgress() - 0.4) < 0.01;
    })) << strip->playbackProgress();
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return w->screen()->availableGeometry().contains(w->frameGeometry()); }, 10000));
    QTest::qWait(300);

    // Each inside its place, and its place inside the window.
    const QRectF window(0, 0, w->width(), w->height());
    for (QQuickItem* view : {static_cast<QQuickItem*>(strip), static_cast<QQuickItem*>(full)}) {
        SCOPED_TRACE(view->metaObject()->className());
        const QRectF own = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
        QQuickItem* place = view->parentItem();
        const QRectF room = place->mapRectToScene(QRectF(0, 0, place->width(), place->height()));
        EXPECT_GT(own.width(), 100);
        EXPECT_TRUE(room.contains(own))
            << own.x() << "," << own.y() << " " << own.width() << "x" << own.height();
        EXPECT_TRUE(window.contains(room));
    }
    const QImage shot = w->grabWindow();
    const QColor accent = strip->accentColor();
    EXPECT_EQ(full->barColor(), accent);
    for (QQuickItem* view : {static_cast<QQuickItem*>(strip), static_cast<QQuickItem*>(full)}) {
        SCOPED_TRACE(view->metaObject()->className());
        EXPECT_GT(waveform_pixels_near(shot, view, 0.0, 0.38, accent), 20) << "played: accent";
        EXPECT_EQ(waveform_pixels_near(shot, view, 0.43, 1.0, accent), 0) << "unplayed: dimmed";
    }
    const QSize screen = w->screen()->size();
    const QString dir = QStringLiteral(VELKOR_PLAYER_BAR_SHOT_DIR);
    QDir().mkpath(dir);
    const QString png =
        QStringLiteral("%1/waveforms-%2x%3.png").arg(dir).arg(screen.width()).arg(screen.height());
    ASSERT_TRUE(shot.save(png));
    std::printf("waveforms picture: %s\n", png.toUtf8().constData());

    app->player.stop();
}

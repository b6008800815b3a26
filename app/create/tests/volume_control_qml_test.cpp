// The volume control offscreen over the real player, every QML warning a
// failure: collapsed it shows only the button, a press opens the slider to
// its left, a second press hides it; the texts follow the volume.
#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include "player_test_support.hpp"
#include "qml_view_support.hpp"

using namespace velkor;

namespace {

// Builds a small QML window around the control and hands it the rig's player. It then works from
// both ends: clicks on the button must show and hide the slider, and setVolume calls on the player
// must reach the slider's value and the icon's symbol. The three items are looked up by object
// name once and used to the end, so the window has to outlive every check.
TEST(VolumeControlQml, OpensAndClosesTheSliderAndFollowsTheVolume) {
    const auto previous = qInstallMessageHandler(create_view_warning_trap);
    {
        player::player_testing::PlayerRig audio;
        QQmlEngine engine;
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Create\nimport Velkor.Library.View\n"
                  "ApplicationWindow {\n id: win; width: 400; height: 100; visible: true\n"
                  " required property AudioPlayer player\n"
                  " VolumeControlView { objectName: \"volume\"; x: 200; y: 16; player: win.player }\n}\n",
                  QUrl::fromLocalFile(QDir::tempPath() + "/volume_control_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        // The window's player is a required property, so it has to come with the creation call and
        // cannot be set afterwards. The window is declared after the player and the engine, and so
        // is destroyed before them.
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"player", QVariant::fromValue<QObject*>(&audio.player)}})));
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QQuickItem* slider = create_view_item(window->contentItem(), "volumeSlider");
        QQuickItem* button = create_view_item(window->contentItem(), "volumeButton");
        QQuickItem* icon = create_view_item(window->contentItem(), "volumeIcon");
        ASSERT_TRUE(slider && button && icon);

        EXPECT_FALSE(slider->isVisible());
        EXPECT_EQ(icon->property("symbol").toString(), "speaker.wave.3.fill");
        create_view_click(window.get(), button);
        // The row lays out again at its next polish.
        EXPECT_TRUE(velkor::foundation_testing::wait_until_placed(window.get(), slider));
        EXPECT_TRUE(slider->isVisible());
        // Compares the slider's right edge with the button's left edge in scene coordinates, with
        // half a pixel allowed for fractional positions.
        EXPECT_LT(slider->mapToScene({slider->width(), 0}).x(), button->mapToScene({0, 0}).x() + 0.5);

        // The change is made on the player and not by moving the slider, so this checks the way
        // from the player to the view.
        audio.player.setVolume(0.29);
        QCoreApplication::processEvents();
        EXPECT_EQ(icon->property("symbol").toString(), "speaker.wave.1.fill");
        EXPECT_DOUBLE_EQ(slider->property("value").toDouble(), 0.29);
        audio.player.setVolume(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(icon->property("symbol").toString(), "speaker.slash.fill");

        create_view_click(window.get(), button);
        QCoreApplication::processEvents();
        EXPECT_FALSE(slider->isVisible());
        EXPECT_EQ(audio.player.volume(), 0);  // collapsing leaves the volume
    }
    // The inner block has closed by now, so messages raised while the window, engine and player
    // were destroyed still went to the trap.
    qInstallMessageHandler(previous);
}

}  // namespace

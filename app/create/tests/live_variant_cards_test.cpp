// The version cards in a real window under Xvfb (create.live), at 1280 × 800
// and at 1920 × 1080: a queued, a generating, a failed and a ready card, the
// ready one under the pointer, and the volume control opened. Every button
// and text read from the accessibility tree lies inside the window and under
// no other; the pictures are kept for review.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCursor>
#include <QGuiApplication>
#include <QTest>

#include "player_test_support.hpp"
#include "variant_card_window.hpp"
#include "velkor/generation/params/music_parameters.hpp"
#include "velkor/generation/session_store.hpp"
#include "velkor/theme/control_accessible.hpp"
#include "window_fit.hpp"

using namespace velkor;
using namespace velkor::create;
using generation::params::Variant;
using generation::params::VariantStatus;

namespace {

TEST(LiveVariantCards, FourCardsAndTheOpenVolumeControlFitTheWindow) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    const QString shots = qEnvironmentVariableIsSet("VELKOR_CARD_SHOT_DIR")
                              ? qEnvironmentVariable("VELKOR_CARD_SHOT_DIR")
                              : QDir::tempPath() + "/card-shots";
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        player::player_testing::PlayerRig audio;
        audio.make("d.wav", 2);
        generation::SessionStore sessions(generation::SessionStore::Seams{
            .files = &audio.files, .scheduler = &audio.clock, .print = [](const std::string&) {},
            .creationTime = {}});
        sessions.createNewSession(generation::params::MusicParameters{});
        card_test::card_staging_track(sessions, "r", "Version D", "d.wav", true);
        VariantListModel variants;
        const auto make = [&](const char* id, const char* label, VariantStatus s,
                              std::optional<std::string> path) {
            return Variant{id, label, std::string("Version ") + label,
                           "Original parameters with a longer note that wraps onto a second line",
                           3, 120.7, "F minor", 125, std::move(s), std::move(path), "local"};
        };
        variants.append(
            {make("q", "A", {VariantStatus::queued{}}, std::nullopt),
             make("g", "B", {VariantStatus::generating{0.426}}, std::nullopt),
             make("f", "C", {VariantStatus::failed{"Generation failed:\nout of memory\nat step 3"}},
                  std::nullopt),
             make("r", "D", {VariantStatus::ready{}}, audio.audio("d.wav").toStdString())});
        card_test::CardWindow cards;
        // Four to a row, as the grid lays them out at its narrowest (300 points).
        const int cardWidth = std::min(320, (size.width() - 40 - 3 * 16) / 4);
        ASSERT_TRUE(cards.load(variants, audio.player, &sessions, nullptr, size, cardWidth));
        QQuickWindow* w = cards.window.get();
        w->setPosition(0, 0);
        ASSERT_TRUE(card_test::card_wait([&] { return w->size() == size; }));

        // The ready card under the pointer, then the volume control opened.
        QQuickItem* ready = cards.card("D");
        ASSERT_TRUE(ready);

        // The real pointer, warped on the X server, so the window sees it enter and move.
        const auto pointAtReady = [&] {
            QCursor::setPos(w->screen(), w->mapToGlobal(ready->mapToScene({ready->width() - 6, 6}).toPoint()));
        };
        pointAtReady();
        ASSERT_TRUE(card_test::card_wait([&] { return ready->scale() == 1.02; }));
        QQuickItem* button = cards.item("volumeButton");
        QQuickItem* slider = cards.item("volumeSlider");
        ASSERT_TRUE(button && slider);
        create_view_click(w, button);
        ASSERT_TRUE(card_test::card_wait([&] { return slider->isVisible() && slider->width() > 0; }));
        pointAtReady();
        ASSERT_TRUE(card_test::card_wait([&] { return ready->scale() == 1.02; }));
        QTest::qWait(300);  // the last frame of the hover's animation on screen

        // Each card's title, duration, rating, note and pills, the looks' texts
        // and buttons, the hovered title's pencil and the volume button.
        shell_test::check_tab_fit(w, w->contentItem(), "four cards", 37);
        // The slider is no button or text: it is checked apart, left of the button, inside.
        const QRectF sliderBox = slider->mapRectToScene({0, 0, slider->width(), slider->height()});
        const QRectF buttonBox = button->mapRectToScene({0, 0, button->width(), button->height()});
        EXPECT_LE(sliderBox.right(), buttonBox.left() + 0.5);
        EXPECT_TRUE(QRectF(0, 0, w->width(), w->height()).contains(sliderBox));
        for (const char* label : {"A", "B", "C", "D"}) {
            QQuickItem* card = cards.card(label);
            const QRectF box = card->mapRectToScene({0, 0, card->width(), card->height()});
            EXPECT_TRUE(QRectF(0, 0, w->width(), w->height()).contains(box)) << label;
            EXPECT_FALSE(box.intersects(sliderBox.united(buttonBox))) << label;
        }
        shell_test::save_tab_picture(w, shots, "cards", size.width() == 1280 ? "small" : "large");
    }
}

}  // namespace

namespace {

// A card that finishes while a screen reader is listening makes its Keep switch with the
// accessibility bus up: the switch still reads by the name and state its card gives it.
TEST(LiveVariantCards, AKeepSwitchMadeWithTheBusUpReadsItsNameAndState) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    theme::ControlAccessibility::install();
    ASSERT_TRUE(card_test::card_wait([] { return QAccessible::isActive(); }))
        << "the accessibility bus is not up";
    player::player_testing::PlayerRig audio;
    audio.make("a.wav", 2);
    generation::SessionStore sessions(generation::SessionStore::Seams{
        .files = &audio.files, .scheduler = &audio.clock, .print = [](const std::string&) {},
        .creationTime = {}});
    sessions.createNewSession(generation::params::MusicParameters{});
    VariantListModel variants;
    variants.append({Variant{"a", "A", "Version A", "", 0, 120, "C major", 2,
                             VariantStatus{VariantStatus::generating{0.3}},
                             audio.audio("a.wav").toStdString(), "local"}});
    card_test::CardWindow cards;
    ASSERT_TRUE(cards.load(variants, audio.player, &sessions, nullptr, {900, 600}));
    card_test::card_staging_track(sessions, "a", "Version A", "a.wav", true);
    variants.update(0, [](Variant& v) { v.status = VariantStatus{VariantStatus::ready{}}; });
    QQuickItem* keep = nullptr;
    ASSERT_TRUE(card_test::card_wait(
        [&] { return (keep = create_view_item(cards.card("A"), "keepSwitch")) != nullptr; }));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(keep);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), "Keep Version A");
    EXPECT_EQ(node->text(QAccessible::Description), "On");
    EXPECT_EQ(node->role(), QAccessible::CheckBox);
    EXPECT_TRUE(node->state().checked);
    // Turned off by a click: the node says so.
    create_view_click(cards.window.get(), keep);
    ASSERT_TRUE(card_test::card_wait(
        [&] { return !sessions.currentSession()->stagingTracks[0].isMarkedForKeep; }));
    EXPECT_EQ(node->text(QAccessible::Description), "Off");
    EXPECT_FALSE(node->state().checked);
}

}  // namespace

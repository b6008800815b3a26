// The version card offscreen in its four statuses over the real player and
// session store, every QML warning a failure.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <string_view>
#include <vector>

#include "player_test_support.hpp"
#include "qml_view_support.hpp"
#include "variant_card_window.hpp"
#include "velkor/create/variant_card_presenter.hpp"
#include "velkor/create/variant_list_model.hpp"
#include "velkor/generation/params/music_parameters.hpp"
#include "velkor/generation/session_store.hpp"

using namespace velkor;
using namespace velkor::create;
using generation::params::Variant;
using generation::params::VariantStatus;

namespace {

// Shows real version cards in a window, drives them by mouse and keyboard, and checks both sides:
// what the items show and what reached the list, the session and the player. The later tests
// compile a small window around one component and look at its pixels. Each test installs a warning
// trap, works in an inner scope and puts the earlier handler back after that scope, so warnings
// raised while the window is torn down still meet the trap. Effects that arrive through bindings,
// animations or layout are waited for.
TEST(VariantCardQml, LoadsInEveryStatus) {
    const auto previous = qInstallMessageHandler(create_view_warning_trap);
    {
        // The order of these locals is the order of their dependence: the store uses the rig's
        // files and clock, and the window uses the list, the player and the store. Destruction
        // runs backwards, so the window goes before anything its cards point at.
        player::player_testing::PlayerRig audio;
        generation::SessionStore sessions(generation::SessionStore::Seams{
            .files = &audio.files, .scheduler = &audio.clock, .print = [](const std::string&) {},
            .creationTime = {}});
        sessions.createNewSession(generation::params::MusicParameters{});
        card_test::card_staging_track(sessions, "q", "Version A", "q.wav");
        VariantListModel variants;
        // None of the four has an audio path, so the ready card's export further down ends in the
        // no-audio message.
        const auto make = [](const char* id, const char* label, VariantStatus s) {
            return Variant{id, label, std::string("Version ") + label, "Original parameters", 3,
                           120.7, "C major", 125, std::move(s), std::nullopt, "local"};
        };
        variants.append({make("q", "A", {VariantStatus::queued{}}),
                         make("g", "B", {VariantStatus::generating{0.426}}),
                         make("f", "C", {VariantStatus::failed{"1\n2\n3\n4\n5\n6"}}),
                         make("r", "D", {VariantStatus::ready{}})});
        card_test::CardWindow cards;
        ASSERT_TRUE(cards.load(variants, audio.player, &sessions, nullptr, {1400, 560}));
        QQuickWindow* window = cards.window.get();
        for (const char* label : {"A", "B", "C", "D"})
            ASSERT_TRUE(create_view_item(window->contentItem(), QString("variantCard-") + label))
                << label;
        auto* generating = create_view_item(window->contentItem(), "variantCard-B");
        // 0.426 is 42.6 %, shown as 42: the figure is cut, since rounding would give 43.
        EXPECT_EQ(create_view_item(generating, "percentText")->property("text").toString(), "42%");
        EXPECT_TRUE(create_view_item(generating, "generatingSection")->isVisible());
        EXPECT_EQ(create_view_item(generating, "readySection"), nullptr);  // only its status's section
        auto* ready = create_view_item(window->contentItem(), "variantCard-D");
        auto* keep = create_view_item(ready, "keepSwitch");
        EXPECT_FALSE(keep->isEnabled());  // no staging track
        // On although disabled: with no track the presenter's keep() answers true, and the switch
        // shows that.
        EXPECT_TRUE(keep->property("checked").toBool());
        // The share placeholder never reacts.
        auto* share = create_view_item(ready, "shareButton");
        ASSERT_TRUE(share);
        EXPECT_FALSE(share->isEnabled());
        // The signal is given in string form because the button is known here only as a
        // QQuickItem, which has no clicked() of its own. The spy must exist before the click or
        // the zero below would prove nothing.
        QSignalSpy shareClicks(share, SIGNAL(clicked()));
        // The click is sent to the window at the middle of the button, so it is delivered the way
        // a user's click is and the disabled state has to stop it.
        QTest::mouseClick(window, Qt::LeftButton, {},
                          share->mapToScene({share->width() / 2, share->height() / 2}).toPoint());
        EXPECT_EQ(shareClicks.size(), 0);

        // Title: a single click does nothing, the pencil shows only under the
        // pointer, a double click opens the field with the focus.
        auto* queued = create_view_item(window->contentItem(), "variantCard-A");
        auto* titleText = create_view_item(queued, "titleText");
        // The pencil is made when the pointer first comes over the card.
        const auto pencil = [&] { return create_view_item(queued, "pencilButton"); };
        // The field is made when the title is first edited.
        const auto field = [&] { return create_view_item(queued, "titleField"); };
        // The field is looked up again on each call, so a field that has not been made yet counts
        // as not shown instead of being a null access.
        const auto fieldShown = [&] { return field() && field()->isVisible(); };
        // Four points in from the left edge lies on the text even for a short title. The point is
        // worked out once and used for every later click on the title, so it relies on the title
        // staying where it is.
        const QPoint titleAt = velkor::foundation_testing::in_window_where_placed(
            titleText, QPointF(4, titleText->height() / 2));
        // All three are asked because an item at opacity 0, or a disabled one, still reports
        // itself as visible.
        const auto pencilShown = [&] {
            QQuickItem* p = pencil();
            return p && p->isVisible() && p->opacity() > 0 && p->isEnabled();
        };
        EXPECT_FALSE(pencilShown());
        // A click as soon as the pencil shows lands on the title, not on the
        // pencil (a pencil that appeared took the title's place until the row
        // was laid out again).
        QTest::mouseMove(window, titleAt);
        EXPECT_TRUE(card_test::card_wait([&] { return pencilShown(); }));
        QTest::mouseClick(window, Qt::LeftButton, {}, titleAt, 1000);
        // Both boxes are taken to scene coordinates before they are compared, since the
        // coordinates of two items agree only when they have the same parent.
        const QRectF titleBox = titleText->mapRectToScene({0, 0, titleText->width(), titleText->height()});
        const QRectF pencilBox = pencil()->mapRectToScene({0, 0, pencil()->width(), pencil()->height()});
        EXPECT_FALSE(titleBox.intersects(pencilBox));
        QTest::qWait(400);  // past the double-click interval
        // The wait gives a wrongly opened field time to appear, and it keeps the single click from
        // counting as the first half of the double click that follows.
        EXPECT_FALSE(fieldShown());
        QTest::mouseDClick(window, Qt::LeftButton, {}, titleAt);
        EXPECT_TRUE(card_test::card_wait([&] { return fieldShown() && field()->hasActiveFocus(); }));
        // While the title is edited the pencil is gone, although the pointer has not left the
        // card.
        EXPECT_FALSE(pencilShown());
        // One key turns "Version A" into "Version Ax". This also shows that the field opens with
        // the cursor at the end and nothing selected; with the text selected the title would
        // become just "x".
        QTest::keyClick(window, Qt::Key_X);
        EXPECT_TRUE(card_test::card_wait([&] { return variants.at(0).title == "Version Ax"; }))
            << variants.at(0).title;  // on the version at once
        // A click elsewhere (the failed card's frame) leaves the field open
        // and the old title on the track: only Return commits.
        auto* elsewhere = create_view_item(window->contentItem(), "variantCard-C");
        velkor::foundation_testing::click_where_shown(window, elsewhere, QPointF(6, 6));
        // Something that must not happen cannot be waited for, so a fixed pause gives a wrong
        // close or commit time to show itself.
        QTest::qWait(50);
        EXPECT_TRUE(fieldShown());
        EXPECT_EQ(sessions.currentSession()->stagingTracks[0].title, "Version A");
        // The click inside the field makes sure it has the focus for Return, whatever the click on
        // the other card did to it.
        velkor::foundation_testing::click_where_shown(window, field(), QPointF(4, 4));
        QTest::keyClick(window, Qt::Key_Return);
        EXPECT_TRUE(card_test::card_wait([&] { return !fieldShown(); }));
        EXPECT_EQ(sessions.currentSession()->stagingTracks[0].title, "Version Ax");
        // A second edit shows the same field again, with the focus and the stored title.
        QTest::qWait(400);
        // The pause above separates this from the earlier click, so the two presses here count as
        // one double click of their own.
        QTest::mouseDClick(window, Qt::LeftButton, {}, titleAt);
        EXPECT_TRUE(card_test::card_wait([&] { return fieldShown() && field()->hasActiveFocus(); }));
        EXPECT_EQ(field()->property("text").toString(), "Version Ax");
        // Return without a change closes the field, so no open editor takes part in the steps
        // below.
        QTest::keyClick(window, Qt::Key_Return);
        EXPECT_TRUE(card_test::card_wait([&] { return !fieldShown(); }));

        // A six-line failure shows five lines; Copy Error copies all six.
        auto* failed = create_view_item(window->contentItem(), "variantCard-C");
        auto* failure = create_view_item(failed, "failureText");
        // contentHeight covers all six lines even though one is clipped, so a sixth of it is the
        // height of one line.
        const double lineHeight = failure->property("contentHeight").toDouble() / 6;
        // Five lines in view, the sixth clipped.
        EXPECT_LT(failure->height(), lineHeight * 5.5);
        // The two bounds of 4.5 and 5.5 lines leave room for rounding but exclude four lines and
        // six.
        EXPECT_GT(failure->height(), lineHeight * 4.5);
        // A known text goes in first, so the wait below can tell that the copy has happened and is
        // not reading something left over.
        QGuiApplication::clipboard()->setText("before");
        // Right click on the message opens the menu; its one item copies.
        velkor::foundation_testing::click_where_shown(window, failure, QPointF(8, 4),
                                                      Qt::RightButton);
        // A menu is a popup, not an item in the card's visual tree, so it is searched among the
        // card's object children.
        auto* errorMenu = failed->findChild<QObject*>("errorMenu");
        ASSERT_TRUE(errorMenu);
        // "opened" turns true only when the opening transition has ended. A click sent before that
        // could miss the item.
        ASSERT_TRUE(card_test::card_wait([&] { return errorMenu->property("opened").toBool(); }));
        auto* copyItem = errorMenu->findChild<QQuickItem*>("copyErrorItem");
        ASSERT_TRUE(copyItem);
        EXPECT_EQ(copyItem->property("text").toString(), "Copy Error");
        create_view_click(window, copyItem);
        ASSERT_TRUE(card_test::card_wait([&] { return QGuiApplication::clipboard()->text() != "before"; }));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "1\n2\n3\n4\n5\n6");
        // Plain text is the only format on the clipboard: no rich text version of the message goes
        // with it.
        EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"text/plain"});

        // The export alert of a version with no audio: its message, no "Show in Files", OK closes.
        auto* readyPresenter = ready->property("p").value<VariantCardPresenter*>();
        // This is the presenter the card itself uses, so a call on it here shows up in the card's
        // own items.
        ASSERT_TRUE(readyPresenter);
        readyPresenter->exportVariant("WAV");
        // The alert is looked up only after the export, because the first export is what makes it.
        auto* alert = ready->findChild<QObject*>("exportAlert");
        ASSERT_TRUE(alert);
        ASSERT_TRUE(card_test::card_wait([&] { return alert->property("opened").toBool(); }));
        auto* message = alert->findChild<QQuickItem*>("exportAlertMessage");
        ASSERT_TRUE(message);
        EXPECT_EQ(message->property("text").toString(), "No audio available to export");
        auto* okButton = alert->findChild<QQuickItem*>("exportOkButton");
        auto* reveal = alert->findChild<QQuickItem*>("showInFilesButton");
        ASSERT_TRUE(okButton && reveal);
        // The button exists but stays hidden, as nothing was exported that could be shown.
        EXPECT_FALSE(reveal->isVisible());
        create_view_click(window, okButton);
        // OK has to reach the presenter's flag and not just close the popup, so the flag is what
        // is waited for.
        EXPECT_TRUE(card_test::card_wait([&] { return !readyPresenter->showExportAlert(); }));
    }
    qInstallMessageHandler(previous);
}

// The lower left corner, 4 points in from both edges. It serves to end hovering, so it works only
// while no card reaches that far down.
QPoint testing_point_away(QQuickWindow* w) { return {4, w->height() - 4}; }

// An attached property of a control as QML reads it ("ToolTip.text").
QVariant card_attached(QQuickItem* item, const char* expression) {
    // An attached property cannot be read with property() under its dotted name, so the expression
    // is evaluated in the item's own QML context with the item as its scope. The item must
    // therefore come from QML. Each call evaluates afresh, and an expression that fails gives an
    // invalid value, which reads as an empty string or false.
    QQmlExpression e(qmlContext(item), item, QString::fromLatin1(expression));
    return e.evaluate();
}

TEST(VariantCardQml, ReadyCardsDriveThePlayerAndTheKeepMark) {
    const auto previous = qInstallMessageHandler(create_view_warning_trap);
    {
        player::player_testing::PlayerRig audio;
        // Both files are really made, since this test plays them through the player.
        audio.make("a.wav", 2);
        audio.make("b.wav", 2);
        generation::SessionStore sessions(generation::SessionStore::Seams{
            .files = &audio.files, .scheduler = &audio.clock, .print = [](const std::string&) {},
            .creationTime = {}});
        sessions.createNewSession(generation::params::MusicParameters{});
        // Only A gets a track. B is left without one so that the enabled and the disabled Keep
        // switch can be compared side by side.
        card_test::card_staging_track(sessions, "a", "Version A", "a.wav", true);
        VariantListModel variants;
        // The id also names the file: "a" gives a.wav, one of the two made above, and it is the id
        // A's track was filed under.
        const auto ready = [&](const char* id, const char* label) {
            return Variant{id, label, std::string("Version ") + label, "", 0, 120, "C major", 2,
                           VariantStatus{VariantStatus::ready{}},
                           audio.audio(QString(id) + ".wav").toStdString(), "local"};
        };
        variants.append({ready("a", "A"), ready("b", "B")});
        card_test::CardWindow cards;
        ASSERT_TRUE(cards.load(variants, audio.player, &sessions, nullptr, {900, 600}));
        QQuickWindow* window = cards.window.get();
        QQuickItem* a = cards.card("A");
        QQuickItem* b = cards.card("B");
        ASSERT_TRUE(a && b);

        // Under the pointer the card lifts, its shadow deepens and its edge turns blue; both go back.
        auto* shadow = create_view_item(a, "cardShadow");
        auto* frame = create_view_item(a, "cardBackground");
        ASSERT_TRUE(shadow && frame);
        // "border" is a grouped property, an object of its own, so it is fetched once and its
        // width and colour are read from it.
        QObject* border = frame->property("border").value<QObject*>();
        ASSERT_TRUE(border);
        EXPECT_DOUBLE_EQ(a->scale(), 1.0);
        EXPECT_EQ(border->property("width").toInt(), 0);
        // The resting alpha is kept and the lifted one is compared with it, so the test asks for a
        // deeper shadow without fixing the theme's values.
        const double restingShadow = shadow->property("color").value<QColor>().alphaF();
        QTest::mouseMove(window, velkor::foundation_testing::in_window_where_placed(
                                     a, QPointF(a->width() - 4, 4)));
        // An exact comparison with 1.02 works because an animation ends on its target value; the
        // steps on the way there just keep the wait going.
        EXPECT_TRUE(card_test::card_wait([&] { return a->scale() == 1.02; })) << a->scale();
        EXPECT_DOUBLE_EQ(b->scale(), 1.0);
        EXPECT_TRUE(card_test::card_wait([&] {
            return shadow->property("color").value<QColor>().alphaF() > restingShadow + 0.08;
        }));
        EXPECT_EQ(border->property("width").toInt(), 1);
        EXPECT_EQ(border->property("color").value<QColor>().blue(), 255);
        // Lifted, the rectangles are drawn (scaled, edged), not the resting plates.
        auto* shadowPlate = create_view_item(a, "cardShadowPlate");
        auto* framePlate = create_view_item(a, "cardBackgroundPlate");
        ASSERT_TRUE(shadowPlate && framePlate);
        EXPECT_TRUE(shadow->isVisible() && frame->isVisible());
        EXPECT_FALSE(shadowPlate->isVisible() || framePlate->isVisible());
        QTest::mouseMove(window, {4, window->height() - 4});
        EXPECT_TRUE(card_test::card_wait([&] { return a->scale() == 1.0; })) << a->scale();
        EXPECT_EQ(border->property("width").toInt(), 0);
        // By now the scale is back at 1.0, and the plates are read without another wait: the swap
        // back must not come later than the end of the shrinking.
        EXPECT_TRUE(shadowPlate->isVisible() && framePlate->isVisible());
        EXPECT_FALSE(shadow->isVisible() || frame->isVisible());

        // Play A, then B: one player, one card shows pause; Stop stops it and both show play.
        auto* playA = create_view_item(a, "playButton");
        auto* playB = create_view_item(b, "playButton");
        auto* iconA = create_view_item(a, "playIcon");
        auto* iconB = create_view_item(b, "playIcon");
        create_view_click(window, playA);
        ASSERT_TRUE(card_test::card_wait([&] { return audio.player.isPlaying(); }));
        EXPECT_EQ(iconA->property("symbol").toString(), "pause.fill");
        EXPECT_EQ(card_attached(playA, "Accessible.name").toString(), "Pause Version A");
        create_view_click(window, playB);
        // The wait is on B's icon and not on isPlaying(), which is already true from A and would
        // let the checks run before the change to B.
        ASSERT_TRUE(card_test::card_wait([&] { return iconB->property("symbol") == "pause.fill"; }));
        EXPECT_EQ(iconA->property("symbol").toString(), "play.fill");
        EXPECT_EQ(card_attached(playA, "Accessible.name").toString(), "Play Version A");
        EXPECT_EQ(audio.player.currentURL(), audio.url("b.wav"));
        // Stop on A while B plays: there is one player, so the button of either card stops it.
        create_view_click(window, create_view_item(a, "stopButton"));
        ASSERT_TRUE(card_test::card_wait([&] { return !audio.player.isPlaying(); }));
        EXPECT_EQ(iconA->property("symbol").toString(), "play.fill");
        EXPECT_EQ(iconB->property("symbol").toString(), "play.fill");

        // Keep: A's switch flips its track's mark and says so; B has no track.
        auto* keepA = create_view_item(a, "keepSwitch");
        auto* keepB = create_view_item(b, "keepSwitch");
        ASSERT_TRUE(keepA && keepB);
        EXPECT_TRUE(keepA->isEnabled());
        EXPECT_FALSE(keepB->isEnabled());
        EXPECT_TRUE(keepB->property("checked").toBool());
        EXPECT_EQ(card_attached(keepB, "Accessible.description").toString(), "On");
        create_view_click(window, keepA);
        // The store is waited for first, since the mark on the track is what must change; the
        // switch is then checked against it.
        ASSERT_TRUE(card_test::card_wait(
            [&] { return !sessions.currentSession()->stagingTracks[0].isMarkedForKeep; }));
        EXPECT_FALSE(keepA->property("checked").toBool());
        EXPECT_EQ(card_attached(keepA, "Accessible.description").toString(), "Off");
        // The tooltips, shown under the pointer even over the disabled switch.
        const std::pair<QQuickItem*, const char*> tips[] = {
            {keepA, "Toggle to mark this track for saving to your library"},
            {keepB, "Generate track first to enable Keep toggle"}};
        // A's switch is enabled and B's is not, so the second round shows that the tooltip appears
        // over a disabled control as well.
        for (const auto& [keep, text] : tips) {
            SCOPED_TRACE(text);
            ASSERT_TRUE(velkor::foundation_testing::wait_until_placed(window, keep));
            QTest::mouseMove(window, velkor::foundation_testing::centre_in_window(keep));
            // ToolTip.visible is only the request to show. The popup itself is ToolTip.toolTip,
            // one object shared by the controls, and its "opened" comes after the transition.
            EXPECT_TRUE(card_test::card_wait([&] { return card_attached(keep, "ToolTip.visible").toBool(); }));
            EXPECT_EQ(card_attached(keep, "ToolTip.text").toString(), text);
            EXPECT_TRUE(card_test::card_wait(
                [&] { return card_attached(keep, "ToolTip.toolTip.opened").toBool(); }));
        }

        // Saved to the library: the track leaves the session and A's switch disables, on.
        create_view_click(window, keepA);
        // The earlier click turned the mark off, and a track that is not marked would not be
        // saved. So it must be on again before keepSelectedTracks.
        ASSERT_TRUE(card_test::card_wait(
            [&] { return sessions.currentSession()->stagingTracks[0].isMarkedForKeep; }));
        // The file is written to the staging directory under the track's own file name before the
        // store is asked to save that track.
        ASSERT_TRUE(player::player_testing::sox_tone(
            audio.files.stagingDirectory() + "/a.wav", 8000, 1, 0.2));
        EXPECT_EQ(sessions.keepSelectedTracks().size(), 1u);
        EXPECT_TRUE(sessions.currentSession()->stagingTracks.empty());
        EXPECT_TRUE(card_test::card_wait([&] { return !keepA->isEnabled(); }));
        // The switch goes back to its look without a track, disabled but on, and the tooltip's
        // text changes with it.
        EXPECT_TRUE(keepA->property("checked").toBool());
        EXPECT_EQ(card_attached(keepA, "ToolTip.text").toString(),
                  "Generate track first to enable Keep toggle");

        // The export menu's two items; with no back end the alert says it is not running.
        QTest::mouseMove(window, testing_point_away(window));
        // The pointer was moved off the switches first, so that no tooltip is left open in the way
        // of this click.
        create_view_click(window, create_view_item(a, "exportButton"));
        auto* menu = a->findChild<QObject*>("exportMenu");
        ASSERT_TRUE(menu);
        ASSERT_TRUE(card_test::card_wait([&] { return menu->property("opened").toBool(); }));
        auto* wav = menu->findChild<QQuickItem*>("exportWAVItem");
        auto* flac = menu->findChild<QQuickItem*>("exportFLACItem");
        ASSERT_TRUE(wav && flac);
        EXPECT_EQ(wav->property("text").toString(), "Export WAV");
        EXPECT_EQ(flac->property("text").toString(), "Export FLAC");
        create_view_click(window, flac);
        auto* presenterA = a->property("p").value<VariantCardPresenter*>();
        // The presenter's flag is waited for before its message is read. Just the start of the
        // message is compared, as the rest comes from the back end's error.
        ASSERT_TRUE(card_test::card_wait([&] { return presenterA->showExportAlert(); }));
        EXPECT_TRUE(presenterA->exportAlertMessage().startsWith("Export failed: "));
    }
    qInstallMessageHandler(previous);
}

// A card makes only the section its status calls for and makes it again when the
// status changes: the look's own controls there and working, the other sections
// absent, the card as tall as what it shows. The export alert is made by the
// first export and opens from the remade section's menu.
TEST(VariantCardQml, AStatusChangeRemakesTheSectionItCallsFor) {
    const auto previous = qInstallMessageHandler(create_view_warning_trap);
    {
        player::player_testing::PlayerRig audio;
        audio.make("v.wav", 2);
        generation::SessionStore sessions(generation::SessionStore::Seams{
            .files = &audio.files, .scheduler = &audio.clock, .print = [](const std::string&) {},
            .creationTime = {}});
        sessions.createNewSession(generation::params::MusicParameters{});
        card_test::card_staging_track(sessions, "v", "Version A", "v.wav");
        VariantListModel variants;
        // The audio path is there from the start, though the status is queued, so the ready looks
        // below can play as soon as they appear.
        variants.append({Variant{"v", "A", "Version A", "", 0, 120, "C major", 2,
                                 VariantStatus{VariantStatus::queued{}},
                                 audio.audio("v.wav").toStdString(), "local"}});
        card_test::CardWindow cards;
        ASSERT_TRUE(cards.load(variants, audio.player, &sessions, nullptr, {900, 600}));
        QQuickWindow* window = cards.window.get();
        QQuickItem* card = cards.card("A");
        ASSERT_TRUE(card);
        auto* presenter = card->property("p").value<VariantCardPresenter*>();
        ASSERT_TRUE(presenter);
        // The card only asks for the deletion. Nothing in this test answers by removing the row,
        // so the card outlives each Remove click and the loop can go on with it.
        QSignalSpy deletes(card, SIGNAL(deleteRequested(QString)));
        EXPECT_EQ(card->findChild<QObject*>("exportAlert"), nullptr);  // no export yet

        // One step of the loop: the status to set, the section it must bring and the controls
        // inside. A null percent means the look has no figure, and the loop picks its branch by
        // that.
        struct Look {
            VariantStatus status;
            const char* section;
            std::vector<const char*> controls;
            const char* percent = nullptr;  // the generating look's figure
        };
        const std::vector<const char*> readyControls = {
            "playButton", "stopButton", "exportButton", "shareButton", "keepSwitch", "deleteButton"};
        // The card starts out queued. Generating and ready each come twice with other looks in
        // between, so their second turn tests a section that was taken away and made again.
        const Look looks[] = {
            {{VariantStatus::generating{0.5}}, "generatingSection", {"percentText"}, "50%"},
            {{VariantStatus::ready{}}, "readySection", readyControls},
            {{VariantStatus::failed{"out of memory"}}, "failedSection", {"failureText", "removeFailedButton"}},
            {{VariantStatus::queued{}}, "queuedSection", {"removeQueuedButton"}},
            {{VariantStatus::generating{0.75}}, "generatingSection", {"percentText"}, "75%"},
            {{VariantStatus::ready{}}, "readySection", readyControls},
        };
        const char* sections[] = {"queuedSection", "generatingSection", "failedSection", "readySection"};
        int exports = 0;
        for (const Look& look : looks) {
            SCOPED_TRACE(look.section);
            // The status is changed through the list model, so the card learns of it by the
            // model's change signal like any other edit of the row.
            variants.update(0, [&](Variant& v) { v.status = look.status; });
            // The section is looked up again in each look and in each pass of the wait: the item
            // from an earlier look went away with its status and must not be used again.
            QQuickItem* section = nullptr;
            ASSERT_TRUE(card_test::card_wait([&] {
                section = create_view_item(card, look.section);
                return section && section->isVisible();
            }));
            // string_view compares the text, where two const char* would compare addresses. The
            // other three sections must be absent, not merely hidden.
            for (const char* other : sections)
                if (std::string_view(other) != look.section)
                    EXPECT_EQ(create_view_item(card, other), nullptr) << other;
            // The controls are searched below the section, not below the card, so a control of the
            // same name elsewhere in the card would not satisfy the check.
            for (const char* control : look.controls) {
                QQuickItem* c = create_view_item(section, control);
                ASSERT_TRUE(c) << control;
                EXPECT_TRUE(c->isVisible()) << control;
                EXPECT_GT(c->width(), 0) << control;
            }
            // The section closes the card: its bottom 14 above the card's, the whole of it inside.
            EXPECT_TRUE(card_test::card_wait([&] {
                // In a card 200 tall the section must end at 186, give or take half a point. The
                // height is asked as well, so a section not yet laid out does not pass.
                const QRectF box = section->mapRectToItem(card, {0, 0, section->width(), section->height()});
                return section->height() > 0 && std::abs(box.bottom() - (card->height() - 14)) < 0.5 &&
                       QRectF(0, 0, card->width(), card->height()).contains(box);
            })) << card->height();

            const std::string_view name = look.section;
            if (look.percent) {
                EXPECT_EQ(create_view_item(section, "percentText")->property("text").toString(), look.percent);
            } else if (name == "queuedSection" || name == "failedSection") {
                // Remove asks the workspace to delete the version.
                const char* remove = name == "queuedSection" ? "removeQueuedButton" : "removeFailedButton";
                // The spy collects over all looks, so the wait is for one more than before and not
                // for a fixed count.
                const qsizetype before = deletes.size();
                create_view_click(window, create_view_item(section, remove));
                ASSERT_TRUE(card_test::card_wait([&] { return deletes.size() == before + 1; }));
                // The signal carries the version's id and not its row.
                EXPECT_EQ(deletes.last().at(0).toString(), "v");
            }
            if (name == "failedSection") {
                // The message's menu, made by the right click.
                QQuickItem* failure = create_view_item(section, "failureText");
                EXPECT_EQ(failure->property("text").toString(), "out of memory");
                velkor::foundation_testing::click_where_shown(window, failure, QPointF(8, 4),
                                                              Qt::RightButton);
                // The menu is searched inside the wait, because it does not exist until the right
                // click has made it.
                QObject* menu = nullptr;
                ASSERT_TRUE(card_test::card_wait([&] {
                    menu = card->findChild<QObject*>("errorMenu");
                    return menu && menu->property("opened").toBool();
                }));
                // Escape closes the menu without choosing Copy. The closing is waited for, so that
                // no open popup swallows the clicks of the next look.
                QTest::keyClick(window, Qt::Key_Escape);
                ASSERT_TRUE(card_test::card_wait([&] { return !menu->property("opened").toBool(); }));
            }
            if (name == "readySection") {
                // Play and Stop drive the player; Keep follows the track's mark.
                QQuickItem* keep = create_view_item(section, "keepSwitch");
                EXPECT_TRUE(keep->isEnabled());
                EXPECT_EQ(keep->property("checked").toBool(), presenter->keep());
                create_view_click(window, create_view_item(section, "playButton"));
                ASSERT_TRUE(card_test::card_wait([&] { return audio.player.isPlaying(); }));
                EXPECT_EQ(create_view_item(section, "playIcon")->property("symbol").toString(), "pause.fill");
                create_view_click(window, create_view_item(section, "stopButton"));
                // Stopping here also prepares the second ready look, whose wait for isPlaying()
                // would otherwise be met by the playback of the first.
                ASSERT_TRUE(card_test::card_wait([&] { return !audio.player.isPlaying(); }));
                // Export from the menu: the alert opens in the middle of the window
                // (no back end: it says the export failed); OK closes it.
                QTest::mouseMove(window, {4, window->height() - 4});
                create_view_click(window, create_view_item(section, "exportButton"));
                QObject* menu = nullptr;
                ASSERT_TRUE(card_test::card_wait([&] {
                    menu = card->findChild<QObject*>("exportMenu");
                    return menu && menu->property("opened").toBool();
                }));
                // The first ready look exports WAV and the second FLAC, so both menu items are
                // used once.
                auto* item = menu->findChild<QQuickItem*>(exports == 0 ? "exportWAVItem" : "exportFLACItem");
                ASSERT_TRUE(item);
                create_view_click(window, item);
                QObject* alert = nullptr;
                ASSERT_TRUE(card_test::card_wait([&] {
                    alert = card->findChild<QObject*>("exportAlert");
                    return alert && alert->property("opened").toBool();
                }));
                ++exports;
                EXPECT_TRUE(presenter->exportAlertMessage().startsWith("Export failed: "));
                auto* message = alert->findChild<QQuickItem*>("exportAlertMessage");
                ASSERT_TRUE(message);
                EXPECT_EQ(message->property("text").toString(), presenter->exportAlertMessage());
                auto* ok = alert->findChild<QQuickItem*>("exportOkButton");
                ASSERT_TRUE(ok && ok->isVisible());
                // The alert is a popup and has no geometry of its own in the scene. Its frame is
                // reached as the parent of its content item, so the middle measured here includes
                // the padding.
                QQuickItem* box = alert->property("contentItem").value<QQuickItem*>()->parentItem();
                ASSERT_TRUE(box);
                const QPointF middle = box->mapToScene({box->width() / 2, box->height() / 2});
                // One point of tolerance allows for a box that is placed on whole points in a
                // window of odd size.
                EXPECT_NEAR(middle.x(), window->width() / 2.0, 1.0);
                EXPECT_NEAR(middle.y(), window->height() / 2.0, 1.0);
                create_view_click(window, ok);
                ASSERT_TRUE(card_test::card_wait([&] { return !presenter->showExportAlert(); }));
                // The flag drops at once but the popup stays visible until its closing transition
                // is over. Waiting for that keeps it out of the next look.
                EXPECT_TRUE(card_test::card_wait([&] { return !alert->property("visible").toBool(); }));
            }
        }
        // Two exports prove that both ready looks ran to the end, which the check for a single
        // alert below depends on.
        EXPECT_EQ(exports, 2);
        // One alert, made by the first export, shown again by the second.
        EXPECT_EQ(card->findChildren<QObject*>("exportAlert").size(), 1);
    }
    qInstallMessageHandler(previous);
}

// A symbol the set lacks: the icon says so once, the pill still shows its text.
int g_pill_icon_warnings = 0;
// A Qt message handler is a plain function without state, so the count lives in a global. Only the
// one expected warning is counted and held back; everything else goes on to the strict trap, so
// this test still fails on other warnings.
void pill_warning_trap(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.contains("StudioIcon: the icon set has no \"no.such.symbol\"")) {
        ++g_pill_icon_warnings;
        return;
    }
    create_view_warning_trap(type, context, text);
}

TEST(VariantCardQml, APillWithAnUnknownSymbolStillShowsItsText) {
    g_pill_icon_warnings = 0;
    const auto previous = qInstallMessageHandler(pill_warning_trap);
    {
        QQmlEngine engine;
        QQmlComponent c(&engine);
        // The component is compiled from this text. The URL given with it only serves as its name
        // and base address; no file is written there.
        c.setData("import QtQuick\nimport Velkor.Create\n"
                  "Window { visible: true; width: 200; height: 60\n"
                  " MetadataPill { objectName: \"pill\"; icon: \"no.such.symbol\"; pillText: \"F minor\" } }\n",
                  QUrl::fromLocalFile(QDir::tempPath() + "/pill_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        // create() hands over ownership of the root object, and the cast gives null if the root is
        // not a window, which the next check catches.
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(c.create()));
        ASSERT_TRUE(window);
        // Layout sizes and a grabbed picture mean something only once the window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto* pill = create_view_item(window->contentItem(), "pill");
        auto* text = create_view_item(window->contentItem(), "pillText");
        ASSERT_TRUE(pill && text);
        EXPECT_TRUE(text->isVisible());
        EXPECT_EQ(text->property("text").toString(), "F minor");
        // More than 20 points wide rules out a label squeezed to nothing by the missing symbol,
        // for which the text property alone would still look right.
        EXPECT_GT(text->width(), 20);
        // The text lies inside the pill, after the (empty) symbol's place.
        const QRectF inPill = text->mapRectToItem(pill, {0, 0, text->width(), text->height()});
        EXPECT_TRUE(QRectF(0, 0, pill->width(), pill->height()).contains(inPill));
        EXPECT_EQ(card_attached(pill, "Accessible.name").toString(), "F minor");
        // The picture has the text's ink: some pixel in its box differs from the pill's fill.
        const QImage shot = window->grabWindow();
        const QRect box = text->mapRectToScene({0, 0, text->width(), text->height()}).toAlignedRect();
        // The fill is sampled from the picture, two points in from the pill's corner, so the
        // theme's colour need not be written here. Scene points serve directly as pixels, which
        // holds at a device pixel ratio of 1.
        const QRgb fill = shot.pixel(pill->mapToScene({2, 2}).toPoint());
        bool ink = false;
        for (int y = box.top(); y <= box.bottom() && !ink; ++y)
            for (int x = box.left(); x <= box.right() && !ink; ++x)
                ink = shot.pixel(x, y) != fill;
        EXPECT_TRUE(ink);
        window.reset();
        // No event loop runs here to carry out deleteLater(), so those deletions are forced now,
        // while the engine is alive and the trap is in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    qInstallMessageHandler(previous);
    // Exactly one: none would mean the icon kept silent about the missing symbol, more would mean
    // it repeats itself. It is read after the teardown, so warnings from there count too.
    EXPECT_EQ(g_pill_icon_warnings, 1);
}

// The rating's five stars in one item are the picture of five of the theme's
// icons in a row, for every rating: the same symbols, colours and places.
TEST(VariantCardQml, TheRatingDrawsTheStarsOfARowOfIcons) {
    const auto previous = qInstallMessageHandler(create_view_warning_trap);
    {
        QQmlEngine engine;
        QQmlComponent c(&engine);
        // Both drawings start at x 4 on whole pixels, so their edges are smoothed alike. Five
        // stars of 10 with four gaps of 3 are 62 wide and end at 66 of 100. The rows cover 4 to 14
        // and 22 to 32, so neither crop catches the other.
        c.setData("import QtQuick\nimport Velkor.Theme\nimport Velkor.Create\n"
                  "Window { id: w; visible: true; width: 100; height: 40; color: \"#3a3a3a\"\n"
                  " property int rating: 0\n"
                  " RatingStars { objectName: \"stars\"; x: 4; y: 4; rating: w.rating; size: 10; spacing: 3\n"
                  "  filledColor: \"#FFCC00\"; emptyColor: Qt.rgba(0.5, 0.5, 0.5, 0.3) }\n"
                  " Row { objectName: \"icons\"; x: 4; y: 22; spacing: 3\n"
                  "  Repeater { model: 5\n"
                  "   StudioIcon { required property int index; size: 10; width: 10; height: 10\n"
                  "    symbol: index < w.rating ? \"star.fill\" : \"star\"\n"
                  "    color: index < w.rating ? \"#FFCC00\" : Qt.rgba(0.5, 0.5, 0.5, 0.3) } } } }\n",
                  QUrl::fromLocalFile(QDir::tempPath() + "/rating_stars_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(c.create()));
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto* stars = create_view_item(window->contentItem(), "stars");
        auto* icons = create_view_item(window->contentItem(), "icons");
        ASSERT_TRUE(stars && icons);
        EXPECT_EQ(stars->implicitWidth(), icons->implicitWidth());
        EXPECT_EQ(stars->implicitHeight(), icons->implicitHeight());
        // The pictures are kept to compare neighbours. Two drawings that both ignored the rating
        // would still equal each other, and only the comparison across ratings would show it.
        std::vector<QImage> seen;
        for (int rating : {0, 1, 2, 3, 4, 5}) {
            window->setProperty("rating", rating);
            // Waits until the binding has carried the window's rating to the stars, so the grab
            // does not show the previous one.
            QTRY_COMPARE(stars->property("rating").toInt(), rating);
            const QImage shot = window->grabWindow();
            const QImage drawn = shot.copy(stars->mapRectToScene(stars->boundingRect()).toAlignedRect());
            const QImage expected = shot.copy(icons->mapRectToScene(icons->boundingRect()).toAlignedRect());
            EXPECT_EQ(drawn, expected) << "rating " << rating;
            seen.push_back(drawn);
        }
        // Each rating looks different: the stars follow it.
        for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[i - 1]) << i;
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    qInstallMessageHandler(previous);
}

// The card's plate is the picture of a rectangle of its radius and colour, at
// rest on the card's sizes and on fractional places and heights, and none of
// its pieces is as tall as the 96 lines the raster engine hands to its threads.
TEST(VariantCardQml, ThePlateDrawsTheRoundedRectangleInShortPieces) {
    const auto previous = qInstallMessageHandler(create_view_warning_trap);
    {
        QQmlEngine engine;
        QQmlComponent c(&engine);
        // The two shapes share y, size, radius and colour and stand 440 apart, from 10 and from
        // 450. The widest case, 420, ends at 430 and 870 in a window 900 wide, and the tallest,
        // 440 from y 10, ends at 450 of 480.
        c.setData("import QtQuick\nimport Velkor.Create\n"
                  "Window { id: w; visible: true; width: 900; height: 480; color: \"#3a3a3a\"\n"
                  " property real plateY: 10; property real plateWidth: 300; property real plateHeight: 282\n"
                  " property color plateColor: Qt.rgba(0.5, 0.5, 0.5, 0.08)\n"
                  " Rectangle { objectName: \"expected\"; x: 10; y: w.plateY; width: w.plateWidth\n"
                  "  height: w.plateHeight; radius: 12; color: w.plateColor }\n"
                  " CardPlate { objectName: \"plate\"; x: 450; y: w.plateY; width: w.plateWidth\n"
                  "  height: w.plateHeight; radius: 12; color: w.plateColor } }\n",
                  QUrl::fromLocalFile(QDir::tempPath() + "/card_plate_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(c.create()));
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto* expected = create_view_item(window->contentItem(), "expected");
        auto* plate = create_view_item(window->contentItem(), "plate");
        ASSERT_TRUE(expected && plate);
        struct Case {
            double y, width, height;
            QColor color;
        };
        // Both colours are translucent, and that makes seams visible: pieces that overlap by a
        // line would blend twice there, and a gap would let the window's colour through.
        const QColor background = QColor::fromRgbF(0.5, 0.5, 0.5, 0.08);
        const QColor shadow = QColor::fromRgbF(0, 0, 0, 0.15);
        // With a radius of 12, a height of 24 is two rows of corners with nothing between them,
        // and 25 leaves one line. At 96 one piece is already too tall, and 440 needs at least
        // five, as four below 96 stay under 384. The cases at 10.5 and 282.5 put edges between
        // pixels.
        const Case cases[] = {
            {10, 300, 282, background}, {10, 420, 404, shadow},    {12, 320, 24, background},
            {10, 320, 25, shadow},      {10, 250, 96, background}, {10, 250, 120, shadow},
            {10, 250, 204, background}, {10.5, 300, 282, shadow},  {11, 300, 282.5, background},
            {10, 400, 440, shadow},
        };
        for (const Case& k : cases) {
            window->setProperty("plateY", k.y);
            window->setProperty("plateWidth", k.width);
            window->setProperty("plateHeight", k.height);
            window->setProperty("plateColor", k.color);
            QTRY_COMPARE(plate->height(), k.height);
            const QImage shot = window->grabWindow();
            // A row above and below, so a piece drawn past the edge shows.
            const QRect reference = expected->mapRectToScene(expected->boundingRect())
                                        .toAlignedRect()
                                        .adjusted(-1, -1, 1, 1);
            // The same rectangle moved by the 440 between the two x positions, not the plate's own
            // box, so a plate that is misplaced or has the wrong size also differs.
            const QImage drawn = shot.copy(reference.translated(440, 0));
            EXPECT_EQ(drawn, shot.copy(reference)) << k.y << " " << k.width << "x" << k.height;
            // The plate is there at all: its middle is not the window's colour.
            EXPECT_NE(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2), QColor("#3a3a3a"));
            // Invisible pieces are skipped, since a piece that a given height does not need is not
            // drawn and its size does not matter.
            for (QQuickItem* piece : plate->childItems()) {
                if (!piece->isVisible()) continue;
                EXPECT_LT(piece->height(), 96) << piece->objectName().toStdString() << " of " << k.height;
            }
        }
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    qInstallMessageHandler(previous);
}

}  // namespace

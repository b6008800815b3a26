// The version card offscreen in its four statuses over the real player and
// session store, every QML warning a failure.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "player_test_support.hpp"
#include "qml_view_support.hpp"
#include "velkor/create/variant_card_presenter.hpp"
#include "velkor/create/variant_list_model.hpp"
#include "velkor/generation/session_store.hpp"

using namespace velkor;
using namespace velkor::create;
using generation::Variant;
using generation::VariantStatus;

namespace {

TEST(VariantCardQml, LoadsInEveryStatus) {
    const auto previous = qInstallMessageHandler(create_view_warning_trap);
    {
        library::player_testing::PlayerRig audio;
        generation::SessionStore sessions(generation::SessionStore::Seams{
            .files = &audio.files, .scheduler = &audio.clock, .print = [](const std::string&) {},
            .creationTime = {}});
        VariantListModel variants;
        const auto make = [](const char* id, const char* label, VariantStatus s) {
            return Variant{id, label, std::string("Version ") + label, "Original parameters", 3,
                           120.7, "C major", 125, std::move(s), std::nullopt, "local"};
        };
        variants.append({make("q", "A", {VariantStatus::queued{}}),
                         make("g", "B", {VariantStatus::generating{0.426}}),
                         make("f", "C", {VariantStatus::failed{"1\n2\n3\n4\n5\n6"}}),
                         make("r", "D", {VariantStatus::ready{}})});
        QQmlEngine engine;
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Create\nimport Velkor.Library\n"
                  "ApplicationWindow {\n id: win; width: 1400; height: 500; visible: true\n"
                  " required property VariantListModel variants\n required property AudioPlayer player\n"
                  " required property QtObject sessions\n"
                  " Row { spacing: 16; x: 16; y: 16\n"
                  "  Repeater { model: win.variants\n"
                  "   VariantCard { width: 320; variants: win.variants; player: win.player;\n"
                  "    sessionStore: win.sessions; backend: null } } }\n}\n",
                  QUrl::fromLocalFile(QDir::tempPath() + "/variant_card_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"variants", QVariant::fromValue<QObject*>(&variants)},
             {"player", QVariant::fromValue<QObject*>(&audio.player)},
             {"sessions", QVariant::fromValue<QObject*>(&sessions)}})));
        ASSERT_TRUE(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(20);
        for (const char* label : {"A", "B", "C", "D"})
            ASSERT_TRUE(create_view_item(window->contentItem(), QString("variantCard-") + label))
                << label;
        auto* generating = create_view_item(window->contentItem(), "variantCard-B");
        EXPECT_EQ(create_view_item(generating, "percentText")->property("text").toString(), "42%");
        EXPECT_TRUE(create_view_item(generating, "generatingSection")->isVisible());
        EXPECT_FALSE(create_view_item(generating, "readySection")->isVisible());
        auto* ready = create_view_item(window->contentItem(), "variantCard-D");
        auto* keep = create_view_item(ready, "keepSwitch");
        EXPECT_FALSE(keep->isEnabled());  // no staging track
        EXPECT_TRUE(keep->property("checked").toBool());
        // The share placeholder never reacts.
        auto* share = create_view_item(ready, "shareButton");
        ASSERT_TRUE(share);
        EXPECT_FALSE(share->isEnabled());
        QSignalSpy shareClicks(share, SIGNAL(clicked()));
        QTest::mouseClick(window.get(), Qt::LeftButton, {},
                          share->mapToScene({share->width() / 2, share->height() / 2}).toPoint());
        EXPECT_EQ(shareClicks.size(), 0);

        // Title: a single click does nothing, the pencil shows only under the
        // pointer, a double click opens the field with the focus.
        auto* queued = create_view_item(window->contentItem(), "variantCard-A");
        auto* titleText = create_view_item(queued, "titleText");
        auto* pencil = create_view_item(queued, "pencilButton");
        auto* field = create_view_item(queued, "titleField");
        const QPoint titleAt = titleText->mapToScene({4, titleText->height() / 2}).toPoint();
        EXPECT_FALSE(pencil->isVisible());
        QTest::mouseMove(window.get(), titleAt);
        QTest::qWait(20);
        EXPECT_TRUE(pencil->isVisible());
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, titleAt);
        QTest::qWait(400);  // past the double-click interval
        EXPECT_FALSE(field->isVisible());
        QTest::mouseDClick(window.get(), Qt::LeftButton, {}, titleAt);
        QTest::qWait(20);
        EXPECT_TRUE(field->isVisible());
        EXPECT_TRUE(field->hasActiveFocus());
        EXPECT_FALSE(pencil->isVisible());
        QTest::keyClick(window.get(), Qt::Key_X);
        QTest::qWait(20);
        EXPECT_EQ(variants.at(0).title, "Version Ax");  // on the version at once

        // A six-line failure shows five lines; Copy Error copies all six.
        auto* failed = create_view_item(window->contentItem(), "variantCard-C");
        auto* failure = create_view_item(failed, "failureText");
        const double lineHeight = failure->property("contentHeight").toDouble() / 6;
        // Five lines in view, the sixth clipped.
        EXPECT_LT(failure->height(), lineHeight * 5.5);
        EXPECT_GT(failure->height(), lineHeight * 4.5);
        QGuiApplication::clipboard()->setText("before");
        auto* cardPresenter = failed->property("p").value<VariantCardPresenter*>();
        ASSERT_TRUE(cardPresenter);
        EXPECT_TRUE(cardPresenter->copyError());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "1\n2\n3\n4\n5\n6");
        EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{"text/plain"});

        // The export alert of a version with no audio: its message, no "Show in Files", OK closes.
        auto* readyPresenter = ready->property("p").value<VariantCardPresenter*>();
        ASSERT_TRUE(readyPresenter);
        readyPresenter->exportVariant("WAV");
        QTest::qWait(20);
        auto* alert = ready->findChild<QObject*>("exportAlert");
        ASSERT_TRUE(alert);
        EXPECT_TRUE(alert->property("opened").toBool() || alert->property("visible").toBool());
        auto* okButton = alert->findChild<QQuickItem*>("exportOkButton");
        auto* reveal = alert->findChild<QQuickItem*>("showInFilesButton");
        ASSERT_TRUE(okButton && reveal);
        EXPECT_FALSE(reveal->isVisible());
        QMetaObject::invokeMethod(alert, "close");
        QTest::qWait(300);
        EXPECT_FALSE(readyPresenter->showExportAlert());

        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    qInstallMessageHandler(previous);
}

}  // namespace

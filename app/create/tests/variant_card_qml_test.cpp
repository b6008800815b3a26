// The version card offscreen in its four statuses over the real player and
// session store, every QML warning a failure.
#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include "player_test_support.hpp"
#include "qml_view_support.hpp"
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
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    qInstallMessageHandler(previous);
}

}  // namespace

// The avatars of both built-ins and of two custom agents at 24, 48 and 96,
// and The Engineer's mark in both forms, in a real window at 1280 × 800 and
// at 1920 × 1080 (run under Xvfb by the live command, which names the folder
// the screenshots go to).
#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "chat_test_support.hpp"
#include "velkor/chat/chat_agent.hpp"
#include "velkor/chat/view/engineer_logo.hpp"

namespace velkor::chat::view {
namespace {

// The outer Repeater makes one Row per size and the inner one fills it with an avatar per agent.
// The inner delegate reads its size through the id `row`, since `modelData` belongs to the outer
// delegate. The Row named "logos" starts empty and is filled from C++.
const char* kScene = R"(
import QtQuick
import Velkor.Chat.View
Window {
    id: window
    color: "#0F0F17"
    visible: true
    property var agents: []
    Column {
        objectName: "rows"
        x: 24; y: 24
        spacing: 18
        Repeater {
            model: [24, 48, 96]
            Row {
                id: row
                required property int modelData
                spacing: 18
                Repeater {
                    model: window.agents.length
                    AgentAvatarView {
                        required property int index
                        agent: window.agents[index]
                        size: row.modelData
                    }
                }
            }
        }
        Row { objectName: "logos"; spacing: 18 }
    }
}
)";

// Fields other than these three keep the values of the blank template.
ChatAgent customAgent(const char* icon, const char* accent, const char* name) {
    ChatAgent a = ChatAgent::blankTemplate();
    a.iconSystemName = icon;
    a.accentColorHex = accent;
    a.name = name;
    return a;
}

TEST(LiveChatDisplays, AvatarsAndLogoInARealWindowAtBothSizes) {
    ASSERT_FALSE(testing::shotsFolder().empty()) << "the live command names the shots folder";
    const QString shots = QString::fromStdString(testing::shotsFolder());
    QDir().mkpath(shots);
    QQmlEngine engine;
    QQmlComponent scene(&engine);
    scene.setData(kScene, QUrl("qrc:/live_scene.qml"));
    QVariantList agents;
    for (const auto& a : ChatAgent::builtIns()) agents << QVariant::fromValue(a);
    agents << QVariant::fromValue(customAgent("music.mic", "#E11D48", "Topliner"))
           << QVariant::fromValue(customAgent("text.book.closed", "#059669", "Lyricist"));
    // The agents go in as an initial property, so the Repeaters find them while the scene is being
    // built. `root` is declared after `engine` and so is destroyed before it.
    std::unique_ptr<QObject> root(scene.createWithInitialProperties({{"agents", agents}}));
    ASSERT_TRUE(root) << scene.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_TRUE(window);

    // The logo in both forms: made with the picture, then with nothing to find.
    QQmlComponent logo(&engine);
    logo.setData("import Velkor.Chat.View\nEngineerLogo {}", QUrl("qrc:/live_logo.qml"));
    auto* row = root->findChild<QQuickItem*>("logos");
    ASSERT_TRUE(row);
    // Owns the logos. Declared after `root`, it is destroyed first, so each logo leaves the row
    // while the row still exists.
    std::vector<std::unique_ptr<QObject>> logos;
    for (bool picture : {true, false}) {
        EngineerImageSources sources = installedEngineerImageSources();
        if (!picture) {
            // Both sources have to go: the URL is emptied and the folder lookup answers with no
            // folder.
            sources.bundledURL.clear();
            sources.resourceFolder = [] { return std::optional<QString>(); };
        }
        setEngineerImageSourcesForTesting(sources);
        for (double size : {24.0, 48.0, 96.0}) {
            logos.emplace_back(logo.createWithInitialProperties({{"size", size}}));
            auto* item = qobject_cast<QQuickItem*>(logos.back().get());
            ASSERT_TRUE(item) << logo.errorString().toStdString();
            // An item created from C++ has no visual parent and would not be drawn. This call
            // places it in the row but leaves ownership with `logos`.
            item->setParentItem(row);
        }
    }
    // Drops the override, which would otherwise outlast this test in the same process.
    setEngineerImageSourcesForTesting(std::nullopt);

    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        window->resize(size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QTest::qWait(200);
        // A resize is carried out by the window system some time after the call, so the size is
        // awaited before anything is measured against it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == size; }, 5000));
        // Every avatar and logo lies inside the window, none over another.
        std::vector<QRectF> rects;
        // A std::function, because the lambda calls itself. It stops at a match, so items nested
        // in an avatar or logo are not counted again. The prefix test allows for the suffix QML
        // adds to its generated class names.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            const QString type = QString::fromLatin1(item->metaObject()->className());
            if (type.startsWith("AgentAvatarView") || type.startsWith("EngineerLogo_")) {
                rects.push_back(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
                return;
            }
            for (auto* child : item->childItems()) walk(child);
        };
        walk(window->contentItem());
        // Four agents at three sizes make 12, and two logo forms at three sizes make 6, so 18.
        // Without this count, a walk that found nothing would pass the checks below.
        EXPECT_EQ(rects.size(), 4u * 3u + 6u);
        const QRectF inside(0, 0, size.width(), size.height());
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_TRUE(inside.contains(rects[i])) << i;
            // Starting at i + 1 compares each pair once and no rectangle with itself.
            for (size_t j = i + 1; j < rects.size(); ++j)
                EXPECT_FALSE(rects[i].intersects(rects[j])) << i << " " << j;
        }
        const QImage shot = window->grabWindow();
        ASSERT_FALSE(shot.isNull());
        // For the first size the name is chat-displays-1280x800.png, so the two shots don't
        // overwrite each other.
        const QString path = QStringLiteral("%1/chat-displays-%2x%3.png")
                                 .arg(shots)
                                 .arg(size.width())
                                 .arg(size.height());
        ASSERT_TRUE(shot.save(path)) << path.toStdString();
    }
}

}  // namespace
}  // namespace velkor::chat::view

// Under Xvfb (run_tab_live.sh, once at 1280 x 800 and once at 1920 x 1080):
// the agent editor sheet over the real main window on its Chat tab, on the
// blank template, on The Engineer with the inference controls shown, and
// with a refused capability note. Every button and text the accessibility
// tree shows lies inside the window and under no other; pictures are kept.
#include <gtest/gtest.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>

#include "tab_fit.hpp"
#include "velkor/chat/view/agent_editor_presenter.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_Chat_ViewPlugin)

using namespace velkor;

TEST(LiveAgentEditorWindow, ThreeStatesOverTheMainWindow) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    shell_test::LiveTabWindow live;
    QQuickItem* tab = live.showTab(0, "tabContent");
    ASSERT_TRUE(tab);
    QQuickWindow* w = live.window;
    auto& settings = live.app->llmSettings;
    settings.setPrimaryProvider(ai_settings::LLMProvider::mlxLocal);
    settings.setPrimaryModel("mlx-community/Llama-3.2-3B-Instruct-4bit");
    QTemporaryDir home;  // no model downloaded: the note is refused

    struct State {
        const char* name;
        std::function<chat::ChatAgent()> agent;
        const char* scrollTo;
    };
    const std::vector<State> states = {
        {"blank", chat::ChatAgent::blankTemplate, nullptr},
        {"engineer-inference", [] { return chat::ChatAgent::builtIns()[1]; }, "inferenceControls"},
        {"refused-note", chat::ChatAgent::blankTemplate, "capabilityRefused"},
    };
    // The window's popup layer, where the sheet's own binding would put it.
    QQuickItem* overlay = nullptr;
    for (QQuickItem* child : w->contentItem()->childItems())
        if (child->inherits("QQuickOverlay")) overlay = child;
    ASSERT_TRUE(overlay);
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        chat::view::AgentEditorPresenter presenter(state.agent(), &settings, home.path());
        QQmlComponent c(&live.engine);
        c.setData("import Velkor.Chat.View\nAgentEditorView {}\n",
                  QUrl("qrc:/live_editor_window.qml"));
        std::unique_ptr<QObject> sheet(c.createWithInitialProperties(
            {{"presenter", QVariant::fromValue<QObject*>(&presenter)},
             {"parent", QVariant::fromValue<QObject*>(overlay)}}));
        ASSERT_TRUE(sheet) << c.errorString().toStdString();
        QMetaObject::invokeMethod(sheet.get(), "open");
        ASSERT_TRUE(shell_test::spin_until([&] { return sheet->property("opened").toBool(); }));
        auto* content = sheet->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(content);
        QQuickItem* popupItem = content->parentItem();
        if (state.scrollTo) {
            std::function<QQuickItem*(QQuickItem*, const QString&)> find =
                [&](QQuickItem* from, const QString& name) -> QQuickItem* {
                if (from->objectName() == name) return from;
                for (QQuickItem* child : from->childItems())
                    if (QQuickItem* found = find(child, name)) return found;
                return nullptr;
            };
            auto* scroll = find(popupItem, "editorScroll");
            auto* target = find(popupItem, QString::fromLatin1(state.scrollTo));
            ASSERT_TRUE(scroll && target && target->isVisible());
            auto* flick = scroll->property("contentItem").value<QQuickItem*>();
            auto* inner = flick->property("contentItem").value<QQuickItem*>();
            flick->setProperty("contentY", std::max(0.0, target->mapToItem(inner, QPointF(0, 0)).y() - 40));
        }
        QTest::qWait(300);
        shell_test::check_tab_fit(w, popupItem, state.name, 8);
        shell_test::save_tab_picture(w, QStringLiteral(VELKOR_AGENT_EDITOR_SHOT_DIR), "agent-editor",
                                     state.name);
        sheet->setProperty("visible", false);
        QTest::qWait(50);
    }
}

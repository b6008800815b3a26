// The agent editor sheet in a real window at 1280 × 800 and 1920 × 1080
// (under Xvfb by the live command): the blank template, The Engineer with
// the inference controls shown, and a refused capability note. No control
// lies outside the window or under another; the screenshots are kept.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <set>
#include <memory>

#include "chat_test_support.hpp"
#include "velkor/chat/view/agent_editor_presenter.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/user_defaults.hpp"

namespace velkor::chat::view {
namespace {

using testing::findNamed;

const char* kEditorScene = R"(
import QtQuick
import QtQuick.Controls
import Velkor.Chat.View
ApplicationWindow {
    id: window
    color: "#0F0F17"
    visible: true
    required property AgentEditorPresenter presenter
    AgentEditorView { objectName: "sheet"; presenter: window.presenter }
}
)";

// Matches by class name along the inheritance chain, so QML types built on these controls count
// too. A new kind of control that derives from none of them has to be added here, or the layout
// checks pass over it.
bool isControl(QQuickItem* item) {
    for (const char* type : {"QQuickAbstractButton", "QQuickTextField", "QQuickSlider",
                             "QQuickSpinBox", "QQuickComboBox", "QQuickTextArea"})
        if (item->inherits(type)) return true;
    return false;
}

// Walks up through the parents because opacity() gives only an item's own value: a child at 1
// inside a parent at 0 can't be seen.
bool shownOnScreen(QQuickItem* item) {
    for (QQuickItem* i = item; i; i = i->parentItem())
        if (!i->isVisible() || i->opacity() == 0) return false;
    return true;
}

struct Shot {
    const char* name;
    // Called again for each window size, so every presenter starts from a fresh agent.
    std::function<ChatAgent()> agent;
    const char* scrollTo;  // the item the form is scrolled to, or none
};

// Opens a new window for each of the three states at both sizes, six in all, and checks what is
// drawn against what the accessibility tree reports.
TEST(LiveAgentEditor, ThreeStatesAtBothSizes) {
    ASSERT_FALSE(testing::shotsFolder().empty()) << "the live command names the shots folder";
    const QString shots = QString::fromStdString(testing::shotsFolder());
    QDir().mkpath(shots);
    QTemporaryDir dir, home;
    foundation::SettingsDefaults defaults(dir.filePath("defaults.ini"));
    // The installed defaults and secret store are locals of this test, kept in a temporary file
    // and in memory. The calls at the end withdraw them before they are destroyed.
    foundation::install_defaults(&defaults);
    foundation::InMemorySecretStore secrets;
    foundation::KeychainStore::install(&secrets);
    ai_settings::LLMProviderSettings settings;
    settings.setPrimaryProvider(ai_settings::LLMProvider::mlxLocal);
    settings.setPrimaryModel("mlx-community/Llama-3.2-3B-Instruct-4bit");

    const std::vector<Shot> states = {
        {"blank", ChatAgent::blankTemplate, nullptr},
        {"engineer-inference", [] { return ChatAgent::builtIns()[1]; }, "inferenceControls"},
        {"refused-note", ChatAgent::blankTemplate, "capabilityRefused"},
    };
    for (const Shot& state : states) {
        for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            SCOPED_TRACE(std::string(state.name) + " " + std::to_string(size.width()));
            // Declared before the engine and the scene, so it is destroyed after them and the
            // bindings never outlive the presenter they read.
            AgentEditorPresenter presenter(state.agent(), &settings, home.path());
            QQmlEngine engine;
            QQmlComponent scene(&engine);
            scene.setData(kEditorScene, QUrl("qrc:/live_editor.qml"));
            std::unique_ptr<QObject> root(scene.createWithInitialProperties(
                {{"presenter", QVariant::fromValue<QObject*>(&presenter)}}));
            ASSERT_TRUE(root) << scene.errorString().toStdString();
            auto* window = qobject_cast<QQuickWindow*>(root.get());
            ASSERT_TRUE(window);
            window->resize(size);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            // The window system may apply the size late, and every rectangle below is measured
            // against it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == size; }, 5000));
            QObject* sheet = root->findChild<QObject*>("sheet");
            ASSERT_TRUE(sheet);
            QMetaObject::invokeMethod(sheet, "open");
            // A popup reports "opened" only once its enter transition is over, so nothing is
            // measured in mid-animation.
            ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, 5000));

            QQuickItem* top = window->contentItem();  // the root, the overlay included
            auto* scroll = findNamed(top, "editorScroll");
            ASSERT_TRUE(scroll);
            auto* flick = scroll->property("contentItem").value<QQuickItem*>();
            ASSERT_TRUE(flick);
            if (state.scrollTo) {
                QQuickItem* target = findNamed(top, state.scrollTo);
                ASSERT_TRUE(target);
                ASSERT_TRUE(target->isVisible());
                // Mapping into the moving content item gives a position that doesn't depend on the
                // current scroll offset.
                auto* content = flick->property("contentItem").value<QQuickItem*>();
                const double y = target->mapToItem(content, QPointF(0, 0)).y();
                // Leaves 40 pixels above the target but never scrolls past the top: y = 900 gives
                // 860, y = 25 gives 0.
                flick->setProperty("contentY", std::max(0.0, y - 40));
            }
            // Lets the event loop work through the scroll and any pending layout before the
            // picture and the rectangles are taken.
            QTest::qWait(100);
            const QImage shot = window->grabWindow();
            ASSERT_FALSE(shot.isNull());

            // Controls shown: those of the form only where its viewport shows them whole.
            const QRectF inside(0, 0, size.width(), size.height());
            const QRectF viewport = flick->mapRectToScene(QRectF(0, 0, flick->width(), flick->height()));
            std::vector<std::pair<QQuickItem*, QRectF>> shown;
            // Collects the controls to compare. Those in the form count only when wholly inside
            // its viewport, as a half-scrolled one is normal; those outside it, such as fixed
            // buttons, must fit in the window at once.
            std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
                if (!item->isVisible()) return;
                if (isControl(item) && shownOnScreen(item)) {
                    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
                    const bool inForm = flick->isAncestorOf(item);
                    if (!inForm || viewport.contains(r)) shown.emplace_back(item, r);
                    if (!inForm) EXPECT_TRUE(inside.contains(r)) << item->objectName().toStdString();
                    return;  // a control's own parts are its business
                }
                for (auto* child : item->childItems()) walk(child);
            };
            walk(top);
            // Keeps the checks below from passing merely because the walk found nothing.
            EXPECT_GE(shown.size(), 6u);
            // The same controls as the desktop's accessibility tree reads them:
            // each has a name and its rectangle on the screen lies in the window.
            const QRect onScreen(window->mapToGlobal(QPoint(0, 0)), size);
            const QRect viewOnScreen(window->mapToGlobal(viewport.topLeft().toPoint()),
                                     viewport.size().toSize());
            std::set<QQuickItem*> named;
            // Follows the same rules as the walk above: it skips the invisible, takes form
            // controls only when whole, and doesn't descend into a control. The depth limit stops
            // a tree that loops back on itself.
            std::function<void(QAccessibleInterface*, int)> read = [&](QAccessibleInterface* a, int depth) {
                if (!a || depth > 60) return;
                for (int i = 0; i < a->childCount(); ++i) {
                    QAccessibleInterface* c = a->child(i);
                    if (!c || c->state().invisible) continue;
                    auto* item = qobject_cast<QQuickItem*>(c->object());
                    const bool control = item && isControl(item);
                    if (control && (!flick->isAncestorOf(item) || viewOnScreen.contains(c->rect()))) {
                        EXPECT_FALSE(c->text(QAccessible::Name).isEmpty())
                            << item->metaObject()->className() << " " << item->objectName().toStdString();
                        EXPECT_TRUE(onScreen.contains(c->rect())) << item->objectName().toStdString();
                        // Entered even when the name check above failed, so the set means "present
                        // in the tree" and a nameless control isn't reported as missing too.
                        named.insert(item);
                    }
                    if (!control) read(c, depth + 1);
                }
            };
            read(QAccessible::queryAccessibleInterface(window), 0);
            for (const auto& [item, r] : shown)
                EXPECT_TRUE(named.contains(item)) << "not in the accessibility tree: "
                                                  << item->metaObject()->className() << " "
                                                  << item->objectName().toStdString();
            // Compares each pair once. Rectangles that only share an edge don't intersect: one
            // ending at x = 100 beside one starting there passes.
            for (size_t i = 0; i < shown.size(); ++i) {
                EXPECT_TRUE(inside.contains(shown[i].second)) << shown[i].first->objectName().toStdString();
                for (size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
                        << shown[i].first->objectName().toStdString() << " over "
                        << shown[j].first->objectName().toStdString();
            }
            const QString path = QStringLiteral("%1/agent-editor-%2-%3x%4.png")
                                     .arg(shots, state.name)
                                     .arg(size.width())
                                     .arg(size.height());
            // The layout checks above don't stop the test, so the screenshot is saved for a
            // failing layout as well, for example as agent-editor-blank-1280x800.png.
            ASSERT_TRUE(shot.save(path)) << path.toStdString();
            window->hide();
        }
    }
    foundation::KeychainStore::install(nullptr);
    foundation::install_defaults(nullptr);
}

}  // namespace
}  // namespace velkor::chat::view

// A conversation's pieces in a real window at 1280 × 800 and 1920 × 1080, laid
// out as the chat tab holds them: the empty states of both built-ins, then a
// conversation of user and agent rows (one editing) with the typing
// indicator, a streaming reply and the input. Every control lies inside the
// window and none under another, the buttons and fields are found by name in
// the accessibility tree, and a click on the answer's Copy, at the rectangle
// the tree gives, leaves its text on the X clipboard (read with xclip).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>
#include <memory>

#include "chat_test_support.hpp"
#include "velkor/chat/chat_agent.hpp"
#include "velkor/chat/chat_models.hpp"
#include "velkor/chat/view/message_row_state.hpp"
#include "velkor/foundation/text_binding.hpp"

namespace velkor::chat::view {
namespace {

const char* kEmptyScene = R"(
import QtQuick
import Velkor.Chat.View
Window {
    id: window
    color: "#F2F2F7"
    visible: true
    required property chatAgent producer
    required property chatAgent engineer
    EmptyStateView {
        objectName: "producerEmpty"
        width: window.width / 2
        height: window.height
        agent: window.producer
    }
    EmptyStateView {
        objectName: "engineerEmpty"
        x: window.width / 2
        width: window.width / 2
        height: window.height
        agent: window.engineer
    }
}
)";

const char* kConversationScene = R"(
import QtQuick
import Velkor.Foundation
import Velkor.Chat.View
Window {
    id: window
    color: "#F2F2F7"
    visible: true
    required property chatAgent agent
    required property chatMessage question
    required property chatMessage answer
    required property chatMessage edited
    required property TextBinding typed
    Column {
        x: 16
        y: 16
        width: window.width - 32
        spacing: 16
        MessageRowView { objectName: "questionRow"; width: parent.width; message: window.question; agent: window.agent }
        MessageRowView { objectName: "answerRow"; width: parent.width; message: window.answer; agent: window.agent }
        MessageRowView { objectName: "editedRow"; width: parent.width; message: window.edited; agent: window.agent }
        TypingIndicatorView { agent: window.agent }
        StreamingMessageView { width: parent.width; agent: window.agent
            text: "The low end gets cleaner once the kick and the bass share" }
    }
    ChatInputView {
        anchors.bottom: parent.bottom
        width: window.width
        inputText: window.typed
        isGenerating: false
        canGenerate: true
    }
}
)";

ChatMessage liveMessage(ChatMessage::Role role, std::string text) {
    ChatMessage m;
    m.role = role;
    m.content = std::move(text);
    m.timestamp = testing::kClockStart;
    return m;
}

// The rectangles of the controls a person presses or reads: buttons, text
// fields and texts, each in scene coordinates.
std::vector<std::pair<QString, QRectF>> controls(QQuickItem* root) {
    std::vector<std::pair<QString, QRectF>> out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible() || item->opacity() == 0) return;
        const QString type = QString::fromLatin1(item->metaObject()->className());
        const bool leaf = type.contains("Button") || type.contains("TextArea") ||
                          type.startsWith("QQuickTextEdit") || type.startsWith("QQuickText") ||
                          type.contains("SuggestionChip") || type.startsWith("AgentAvatarView");
        if (leaf) {
            out.emplace_back(type + ":" + item->objectName(),
                             item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
            return;
        }
        for (auto* child : item->childItems()) walk(child);
    };
    walk(root);
    return out;
}

void checkFit(QQuickWindow* window, QSize size) {
    const auto rects = controls(window->contentItem());
    EXPECT_GT(rects.size(), 5u);
    const QRectF inside(0, 0, size.width(), size.height());
    for (size_t i = 0; i < rects.size(); ++i) {
        EXPECT_TRUE(inside.contains(rects[i].second))
            << rects[i].first.toStdString() << " outside at " << size.width();
        for (size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(rects[i].second.intersects(rects[j].second))
                << rects[i].first.toStdString() << " over " << rects[j].first.toStdString()
                << " at " << size.width();
    }
}

void shoot(QQuickWindow* window, const char* name, QSize size) {
    const QString path = QStringLiteral("%1/%2-%3x%4.png")
                             .arg(QString::fromStdString(testing::shotsFolder()), name)
                             .arg(size.width())
                             .arg(size.height());
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(path)) << path.toStdString();
}

void showAt(QQuickWindow* window, QSize size) {
    window->resize(size);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == size; }, 5000));
    // Laid out and drawn at the new size before anything is measured.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->contentItem()->width() == size.width(); }, 5000));
    int frames = 0;
    auto counter = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    window->update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames >= 2 || (window->update(), false); }, 5000));
    QObject::disconnect(counter);
}

// The scene made from `qml` with `initial`, with the shots folder ready.
std::unique_ptr<QObject> makeScene(QQmlEngine& engine, const char* qml, const QVariantMap& initial) {
    EXPECT_FALSE(testing::shotsFolder().empty()) << "the live command names the shots folder";
    QDir().mkpath(QString::fromStdString(testing::shotsFolder()));
    QQmlComponent scene(&engine);
    scene.setData(qml, QUrl("qrc:/live_conversation_views.qml"));
    std::unique_ptr<QObject> root(scene.createWithInitialProperties(initial));
    EXPECT_TRUE(root) << scene.errorString().toStdString();
    return root;
}

// The controls the accessibility tree offers under `item`: name, role, rectangle.
struct Accessible {
    QString name;
    QAccessible::Role role;
    QRect rect;
    QAccessibleInterface* face;
};
void accessibleControls(QQuickItem* item, std::vector<Accessible>& out) {
    if (!item || !item->isVisible() || item->opacity() == 0) return;
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item)) {
        const auto role = a->role();
        if (role == QAccessible::Button || role == QAccessible::EditableText) {
            out.push_back({a->text(QAccessible::Name), role, a->rect(), a});
            return;
        }
    }
    for (auto* child : item->childItems()) accessibleControls(child, out);
}

TEST(LiveConversationViews, EmptyStatesOfBothBuiltIns) {
    QQmlEngine engine;
    const auto builtIns = ChatAgent::builtIns();
    auto root = makeScene(engine, kEmptyScene,
        {{"producer", QVariant::fromValue(builtIns[0])}, {"engineer", QVariant::fromValue(builtIns[1])}});
    ASSERT_TRUE(root);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        showAt(window, size);
        auto* producer = root->findChild<QQuickItem*>("producerEmpty");
        ASSERT_TRUE(producer);
        EXPECT_EQ(producer->width(), size.width() / 2);
        checkFit(window, size);
        shoot(window, "chat-empty-states", size);
    }
}

TEST(LiveConversationViews, AConversationWithTheIndicatorsAndTheInput) {
    // As under a screen reader: the controls answer the accessibility tree.
    QAccessible::setActive(true);
    QQmlEngine engine;
    foundation::TextBinding typed("A second verse with **more** drive");
    const ChatMessage question =
        liveMessage(ChatMessage::Role::user, "How should I EQ muddy guitars and vocals?");
    const ChatMessage answer = liveMessage(ChatMessage::Role::assistant,
        "Cut around 250–400 Hz on the guitars, keep `presence` near 3 kHz for the vocal, "
        "and high-pass everything that is not bass or kick.");
    const ChatMessage edited = liveMessage(ChatMessage::Role::user, "And the **low end**?");
    auto root = makeScene(engine, kConversationScene,
        {{"agent", QVariant::fromValue(ChatAgent::builtIns()[1])},
         {"question", QVariant::fromValue(question)},
         {"answer", QVariant::fromValue(answer)},
         {"edited", QVariant::fromValue(edited)},
         {"typed", QVariant::fromValue(&typed)}});
    ASSERT_TRUE(root);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    auto* editedRow = root->findChild<QQuickItem*>("editedRow");
    ASSERT_TRUE(editedRow);
    editedRow->property("rowState").value<MessageRowState*>()->beginEditing();
    std::vector<Accessible> faces;
    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        showAt(window, size);
        checkFit(window, size);
        shoot(window, "chat-conversation", size);
        // The buttons and fields by their names and roles in the accessibility
        // tree, each on screen inside the window.
        faces.clear();
        accessibleControls(window->contentItem(), faces);
        QStringList names;
        for (const auto& f : faces) {
            names << f.name;
            EXPECT_TRUE(window->geometry().contains(f.rect)) << f.name.toStdString();
        }
        for (const char* name : {"Edit", "Delete", "Copy message", "Save", "Cancel", "Send",
                                 "Send to The Engineer", "Message", "Message text"})
            EXPECT_TRUE(names.contains(name)) << name << " in " << names.join(", ").toStdString();
        EXPECT_EQ(names.count("Copy message"), 2) << "the two rows showing their bubble";
    }

    // Copy the answer with a click, then read the X clipboard from outside.
    auto* answerRow = root->findChild<QQuickItem*>("answerRow");
    QQuickItem* copy = nullptr;
    std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
        if (item->objectName() == "copyButton") copy = item;
        for (auto* child : item->childItems()) find(child);
    };
    find(answerRow);
    ASSERT_TRUE(copy);
    // Found by its accessible name, clicked as a person would.
    QAccessibleInterface* copyFace = QAccessible::queryAccessibleInterface(copy);
    ASSERT_TRUE(copyFace);
    EXPECT_EQ(copyFace->text(QAccessible::Name), "Copy message");
    EXPECT_EQ(copyFace->role(), QAccessible::Button);
    const QRect r = copyFace->rect();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, window->mapFromGlobal(r.center()));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return answerRow->property("rowState").value<MessageRowState*>()->didCopy();
    }, 5000));
    QProcess xclip;
    xclip.start("xclip", {"-o", "-selection", "clipboard"});
    // The event loop keeps turning meanwhile, so this process can answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(xclip.readAllStandardOutput()), QString::fromStdString(answer.content));
}

}  // namespace
}  // namespace velkor::chat::view

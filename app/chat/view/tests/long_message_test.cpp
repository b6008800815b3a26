// A long message in pieces: the cut (the pieces read back as the text), the row in a
// scrolling list laying out only the pieces that meet it, a slot telling when it meets the
// list, and the pieces drawing the same picture as the whole text in one editor.
#include <gtest/gtest.h>

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "chat_test_support.hpp"
#include "velkor/chat/chat_agent.hpp"
#include "velkor/chat/chat_models.hpp"
#include "velkor/chat/view/message_row_state.hpp"

namespace velkor::chat::view {
namespace {

QString numberedLines(qsizetype chars, int width = 70) {
    QString out;
    int n = 0;
    while (out.size() < chars)
        out += QString("Line %1: ").arg(++n) + QString(width, u'x').left(width - 10) + u'\n';
    out.truncate(chars);
    return out;
}

TEST(LongTextPieces, PiecesReadBackAsTheTextAndCutOnlyAtLineEnds) {
    const QString longLine = QString(9000, u'a');
    struct Case {
        const char* what;
        QString text;
        qsizetype pieces;  // 0: shown whole
    };
    const Case cases[] = {
        {"short text", "hello\nworld", 0},
        {"one under the limit", QString(99, u'b'), 0},
        {"at the limit, one line", QString(100, u'b'), 1},
        {"many lines", numberedLines(1000), 0 /* counted below */},
        {"a trailing line end", numberedLines(400) + "\n", 0},
        {"empty lines at a cut", numberedLines(300) + "\n\n\n" + numberedLines(300), 0},
        {"a line longer than a piece", numberedLines(120) + longLine + "\n" + numberedLines(120), 0},
    };
    for (const auto& c : cases) {
        const QStringList pieces = longTextPieces(c.text, 100, 40);
        if (c.text.size() < 100) {
            EXPECT_TRUE(pieces.isEmpty()) << c.what;
            continue;
        }
        ASSERT_FALSE(pieces.isEmpty()) << c.what;
        if (c.pieces) EXPECT_EQ(pieces.size(), c.pieces) << c.what;
        EXPECT_EQ(pieces.join(u'\n'), c.text) << c.what;
        for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
            EXPECT_GE(pieces[i].size(), 40) << c.what << ", piece " << i;
        if (c.text.contains(longLine)) EXPECT_TRUE(pieces.join("|").contains(longLine)) << c.what;
    }
    // The row's own sizes: a message under 16 KB is one editor, one over it is pieces of 4 KB.
    EXPECT_TRUE(longTextPieces(numberedLines(16 * 1024 - 1)).isEmpty());
    const QStringList big = longTextPieces(numberedLines(200 * 1024));
    EXPECT_GE(big.size(), 40);
    EXPECT_LE(big.size(), 51);
}

TEST(LongTextPieces, TheEstimateGrowsWithWrappedLines) {
    const QString line = QString(400, u'm');
    const qreal one = estimatedTextHeight("x", 600, 13);
    EXPECT_GT(one, 10);
    EXPECT_DOUBLE_EQ(estimatedTextHeight("x\ny\n", 600, 13), 3 * one) << "an empty line is a line";
    EXPECT_GT(estimatedTextHeight(line, 300, 13), estimatedTextHeight(line, 600, 13));
    EXPECT_GE(estimatedTextHeight(line, 300, 13), 4 * one);
}

class LongMessageWindow : public ::testing::Test {
  protected:
    std::unique_ptr<QQuickWindow> make(const QByteArray& body, const QVariantMap& initial) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Velkor.Chat.View\n" + body,
                          QUrl("qrc:/long_message_test.qml"));
        std::unique_ptr<QQuickWindow> window(
            qobject_cast<QQuickWindow*>(component.createWithInitialProperties(initial)));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        if (window) EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }
    // The items of that name under `root`, in drawing order (a Repeater's rows are
    // children of its parent item, not of the objects that made them).
    static QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name) {
        QList<QQuickItem*> out;
        for (auto* child : root->childItems()) {
            if (child->objectName() == name) out.append(child);
            out.append(itemsNamed(child, name));
        }
        return out;
    }
    static QList<QQuickItem*> loadedPieces(QQuickItem* root) {
        QList<QQuickItem*> out;
        for (auto* loader : itemsNamed(root, "pieceLoader"))
            if (loader->property("active").toBool()) out.append(loader);
        return out;
    }
    QQmlEngine engine;
};

TEST_F(LongMessageWindow, TheListLaysOutOnlyThePiecesItShowsAndKeepsThem) {
    ChatMessage message;
    message.role = ChatMessage::Role::assistant;
    message.content = numberedLines(64 * 1024).toStdString();
    auto window = make(
        "Window { id: w; width: 900; height: 400; visible: true\n"
        " required property chatMessage message\n required property chatAgent agent\n"
        " Flickable { id: f; objectName: \"list\"; anchors.fill: parent; contentHeight: r.height\n"
        "  MessageRowView { id: r; objectName: \"row\"; width: w.width; message: w.message;"
        " agent: w.agent; viewport: f } } }",
        {{"message", QVariant::fromValue(message)},
         {"agent", QVariant::fromValue(ChatAgent::builtIns()[1])}});
    ASSERT_TRUE(window);
    auto* list = window->findChild<QQuickItem*>("list");
    auto* row = window->findChild<QQuickItem*>("row");
    ASSERT_TRUE(list && row);
    const auto pieceSlots = itemsNamed(row, "pieceLoader");
    ASSERT_GE(pieceSlots.size(), 15);
    const auto first = loadedPieces(row);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_LE(first.size(), 2) << "a 400 px list over 64 KB shows about one piece";

    // The row reads the whole message to a screen reader, and its pieces stay silent.
    auto* pieces = window->findChild<QQuickItem*>("bubblePieces");
    ASSERT_TRUE(pieces);
    EXPECT_TRUE(pieces->isVisible());
    EXPECT_FALSE(window->findChild<QQuickItem*>("bubbleText")->isVisible());

    // Scrolled to the end, the last piece is laid out, the first kept; every piece met on
    // the way stays laid out, and the texts shown read back as the message.
    for (double y = 0; y <= list->property("contentHeight").toDouble() - list->height(); y += 300) {
        list->setProperty("contentY", y);
        QCoreApplication::processEvents();
    }
    list->setProperty("contentY", list->property("contentHeight").toDouble() - list->height());
    QTRY_VERIFY_WITH_TIMEOUT(pieceSlots.last()->property("active").toBool(), 5000);
    EXPECT_TRUE(pieceSlots.first()->property("active").toBool());
    EXPECT_EQ(loadedPieces(row).size(), pieceSlots.size());
    QStringList texts;
    for (auto* t : itemsNamed(row, "pieceText")) texts.append(t->property("text").toString());
    EXPECT_EQ(texts.join(u'\n'), QString::fromStdString(message.content));
}

TEST_F(LongMessageWindow, PiecesDrawTheSamePictureAsTheWholeText) {
    const QString text = numberedLines(20 * 1024, 55) + "\n\nthe end";
    const QStringList pieces = longTextPieces(text);
    ASSERT_GE(pieces.size(), 4);
    const QByteArray editor =
        "textFormat: TextEdit.PlainText; readOnly: true; wrapMode: TextEdit.Wrap;"
        " font.pixelSize: Theme.bodyPixelSize; color: \"black\" }";
    auto whole = make("import Velkor.Theme\nWindow { id: w; width: 420; height: 6000; visible: true; color: \"white\"\n"
                      " required property string text\n"
                      " TextEdit { width: 400; text: w.text; " + editor + " }",
                      {{"text", text}});
    // The pieces as the row places them (no viewport: all laid out at once), in the same type.
    auto cut = make("import Velkor.Theme\nWindow { id: w; width: 420; height: 6000; visible: true; color: \"white\"\n"
                    " required property var pieces\n"
                    " Column { width: 400; Repeater { model: w.pieces; delegate: MessagePieceSlot {"
                    " required property string modelData; width: 400; piece: modelData;"
                    " estimatedHeight: 10; palette.text: \"black\" } } } }",
                    {{"pieces", pieces}});
    ASSERT_TRUE(whole && cut);
    const QImage a = whole->grabWindow().convertToFormat(QImage::Format_RGB32);
    const QImage b = cut->grabWindow().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(a.size(), b.size());
    int lastInk = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (qGray(a.pixel(x, y)) < 200) lastInk = y;
    ASSERT_GT(lastInk, 2000) << "the text reaches far down the window";
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0) << "the pieces are drawn where the whole text is";
}

// A slot turns reached the first time it meets the viewport, whatever brings it there (the
// list scrolled, resized, or the delegate holding the slot moved), and stays reached.
TEST_F(LongMessageWindow, ASlotIsReachedOnceItMeetsTheViewportAndStaysReached) {
    struct Case {
        const char* what;
        const char* move;  // applied to `list` (the viewport) or `holder` (the mover)
        double value;
        bool reached;
    };
    const Case cases[] = {
        {"still below the viewport", "", 0, false},
        {"scrolled to its top edge, not yet in", "contentY", 100, false},
        {"scrolled a point into it", "contentY", 101, true},
        {"the viewport grown to it", "height", 301, true},
        {"its holder moved up into the viewport", "holderY", -150, true},
        {"its holder moved, still below", "holderY", -50, false},
        {"scrolled past it, bottom at the viewport's top", "contentY", 400, false},
        {"scrolled past it, a point of it in the viewport", "contentY", 399, true},
    };
    for (const auto& c : cases) {
        auto window = make(
            "Window { width: 300; height: 600; visible: true\n"
            " Flickable { id: f; objectName: \"list\"; width: 300; height: 200; contentHeight: 2000\n"
            "  Item { id: h; objectName: \"holder\"; width: 300; height: 1000\n"
            "   ViewportSlot { objectName: \"slot\"; y: 300; width: 300; height: 100;"
            " viewport: f; mover: h } } } }",
            {});
        ASSERT_TRUE(window) << c.what;
        auto* list = window->findChild<QQuickItem*>("list");
        auto* holder = window->findChild<QQuickItem*>("holder");
        auto* slot = window->findChild<QQuickItem*>("slot");
        ASSERT_TRUE(list && holder && slot) << c.what;
        ASSERT_FALSE(slot->property("reached").toBool()) << c.what << ": reached before any move";
        const std::string move = c.move;
        if (move == "contentY") list->setProperty("contentY", c.value);
        if (move == "height") list->setHeight(c.value);
        if (move == "holderY") holder->setY(c.value);
        EXPECT_EQ(slot->property("reached").toBool(), c.reached) << c.what;
        // Scrolled far away again, a reached slot stays reached.
        list->setProperty("contentY", 1900);
        EXPECT_EQ(slot->property("reached").toBool(), c.reached) << c.what << ", then scrolled away";
    }
    // With no viewport, a slot is reached as it is made.
    auto alone = make("Window { width: 300; height: 300; visible: true\n"
                      " ViewportSlot { objectName: \"slot\"; y: 5000; height: 10 } }",
                      {});
    ASSERT_TRUE(alone);
    EXPECT_TRUE(alone->findChild<QQuickItem*>("slot")->property("reached").toBool());
}

// A long message replaced by another cut as often: the row shows the new text.
TEST_F(LongMessageWindow, ANewLongTextCutAsOftenIsShown) {
    ChatMessage message;
    message.role = ChatMessage::Role::assistant;
    message.content = numberedLines(40 * 1024).toStdString();
    auto window = make("Window { id: w; width: 900; height: 400; visible: true\n"
                       " property chatMessage message\n required property chatAgent agent\n"
                       " MessageRowView { objectName: \"row\"; width: w.width; message: w.message;"
                       " agent: w.agent } }",
                       {{"message", QVariant::fromValue(message)},
                        {"agent", QVariant::fromValue(ChatAgent::builtIns()[1])}});
    ASSERT_TRUE(window);
    auto* row = window->findChild<QQuickItem*>("row");
    ASSERT_TRUE(row);
    const auto shown = [&] {
        QStringList texts;
        for (auto* t : itemsNamed(row, "pieceText")) texts.append(t->property("text").toString());
        return texts;
    };
    const qsizetype before = shown().size();
    ASSERT_GE(before, 5);
    ChatMessage edited = message;
    edited.content = QString(message.content.c_str()).replace("Line", "Take").toStdString();
    ASSERT_EQ(longTextPieces(QString::fromStdString(edited.content)).size(), before);
    window->setProperty("message", QVariant::fromValue(edited));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown().join(u'\n'), QString::fromStdString(edited.content));
}

}  // namespace
}  // namespace velkor::chat::view

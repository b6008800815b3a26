// A conversation's pieces: the Return decision, the row's state with its copy
// feedback on the virtual clock, the empty state's texts and the dots, then
// every view offscreen in a window, driven by clicks and keys, with every QML
// warning a failure.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "chat_test_support.hpp"
#include "velkor/chat/chat_agent.hpp"
#include "velkor/chat/chat_models.hpp"
#include "velkor/chat/view/chat_faces.hpp"
#include "velkor/chat/view/chat_input_presenter.hpp"
#include "velkor/chat/view/message_row_state.hpp"
#include "velkor/foundation/date_text.hpp"
#include "velkor/foundation/text_binding.hpp"
#include "velkor/foundation_testing/qml_click.hpp"

namespace velkor::chat::view {
namespace {

using testing::ChatClock;

// Only role, content and timestamp are set; the other fields keep their defaults. The timestamp is
// an offset from testing::kClockStart, not the current time, so a message doesn't depend on when
// the test runs.
ChatMessage messageOf(ChatMessage::Role role, std::string content) {
    ChatMessage m;
    m.role = role;
    m.content = std::move(content);
    m.timestamp = testing::kClockStart + 3600;
    return m;
}

// The rules the table pins: Return sends when the text has something besides whitespace and Shift
// isn't held. Shift wins over Ctrl, while Ctrl, Alt or Meta alone change nothing. Key_Enter goes
// to the editor with or without the keypad flag, so a check on the flag alone would fail here.
TEST(ReturnKey, DecisionTable) {
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        ReturnKeyDecision expected;
    };
    using enum ReturnKeyDecision;
    const Case cases[] = {
        {"Return with text", Qt::Key_Return, Qt::NoModifier, "hello", send},
        {"Return with text inside spaces", Qt::Key_Return, Qt::NoModifier, "  hi \n", send},
        {"Return in an empty input", Qt::Key_Return, Qt::NoModifier, "", passToEditor},
        {"Return in spaces and line breaks", Qt::Key_Return, Qt::NoModifier, "  \n\t \n", passToEditor},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, "hello", passToEditor},
        {"Ctrl+Shift+Return", Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, "hello", passToEditor},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, "hello", send},
        {"Alt+Return", Qt::Key_Return, Qt::AltModifier, "hello", send},
        {"Meta+Return", Qt::Key_Return, Qt::MetaModifier, "hello", send},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "hello", passToEditor},
        {"Enter without keypad flag", Qt::Key_Enter, Qt::NoModifier, "hello", passToEditor},
        {"a letter", Qt::Key_A, Qt::NoModifier, "hello", passToEditor},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(returnKeyDecision(c.key, c.modifiers, c.text), c.expected) << c.what;
        // The presenter's form takes the modifiers as a plain int and answers with a bool, so the
        // same rows prove that both entry points agree and that only send becomes true.
        EXPECT_EQ(ChatInputPresenter::sendsOnReturn(c.key, int(c.modifiers), c.text),
                  c.expected == send) << c.what;
    }
}

// The button is more lenient than the Return key: canSend refuses only an empty text, so two
// spaces can be sent by a click, while Return in the same text goes to the editor.
TEST(ChatInput, ButtonsAndTexts) {
    EXPECT_FALSE(ChatInputPresenter::canSend(""));
    EXPECT_TRUE(ChatInputPresenter::canSend("  "));
    EXPECT_TRUE(ChatInputPresenter::canSend("\n"));
    // The first argument says whether there is anything to generate from, the second whether a
    // generation is running; of the combinations tried, only true then false enables the button.
    EXPECT_TRUE(ChatInputPresenter::generateEnabled(true, false));
    EXPECT_FALSE(ChatInputPresenter::generateEnabled(false, false)) << "no messages";
    EXPECT_FALSE(ChatInputPresenter::generateEnabled(true, true)) << "while generating";
    EXPECT_EQ(ChatInputPresenter::generateLabel(false), "Send to The Engineer");
    EXPECT_EQ(ChatInputPresenter::generateLabel(true), "Sending...");
    EXPECT_EQ(chatInputKeyHint(), "Return to send \u2022 Shift+Return for new line");
}

TEST(ChatInput, TheFocusComesHalfASecondAfterTheEditorAppears) {
    // Declared before the presenter so that it is destroyed after it; a presenter that ends with a
    // timer pending still has a live clock to withdraw it from.
    ChatClock clock;
    auto presenter = std::make_unique<ChatInputPresenter>();
    QSignalSpy focus(presenter.get(), &ChatInputPresenter::focusRequested);
    presenter->editorShown();
    // The delay is checked from both sides on virtual time: nothing at 0.49 s, then 0.01 s more
    // reaches 0.5 s and the signal comes exactly once.
    clock.advance(0.49);
    EXPECT_EQ(focus.count(), 0);
    clock.advance(0.01);
    EXPECT_EQ(focus.count(), 1);
    // A presenter gone before its time leaves no timer behind.
    presenter->editorShown();
    // This destroys the presenter while its second focus timer is still pending. The count of zero
    // below must come from the destruction, because the clock isn't advanced again.
    presenter.reset();
    EXPECT_EQ(clock.clock.pendingTimers(), 0u);
}

// Suggestions are chosen by the agent's id, not by its name or summary: the engineer's copy has
// the same origin but a new id, and so gets the general list.
TEST(EmptyState, SummaryAndSuggestions) {
    const auto builtIns = ChatAgent::builtIns();
    const ChatAgent engineer = builtIns[1];
    ChatAgent duplicate = engineer.copyForDuplicate();
    ChatAgent blank = ChatAgent::blankTemplate();
    // Cleared here so that the fallback text is tested whatever summary the template carries.
    blank.summary.clear();
    const QStringList engineering{"How should I EQ muddy guitars and vocals?",
                                  "What BPM and key fit an energetic synthwave track?",
                                  "Help me tighten my low end and kick/bass balance"};
    const QStringList general{"Upbeat electronic dance music", "Chill lo-fi beats for studying",
                              "Epic cinematic orchestral track"};
    EXPECT_EQ(emptyStateSuggestions(engineer), engineering);
    EXPECT_EQ(emptyStateSuggestions(duplicate), general) << "a duplicate has another id";
    EXPECT_EQ(emptyStateSuggestions(builtIns[0]), general);
    EXPECT_EQ(emptyStateSummary(blank), "What kind of music should we create today?");
    EXPECT_EQ(emptyStateSummary(engineer), QString::fromStdString(engineer.summary));
    ChatAgent spaces = blank;
    spaces.summary = " ";
    EXPECT_EQ(emptyStateSummary(spaces), " ") << "only an empty summary is replaced";
}

// dotCount names the dot that is growing bright and the one before it, modulo 3, is fading. With
// phase p the first has opacity 0.3 + 0.7p and the second 1 - 0.7p, so both stand at 0.65 when p
// is 0.5. The remaining dot stays at 0.3. With dotCount 0 the fading dot is 2.
TEST(TypingIndicator, DotOpacities) {
    struct Case {
        int index, dotCount;
        double phase, expected;
    };
    const Case cases[] = {
        // The first showing moves the bright dot from 0 to 1; the third stays dim.
        {0, 1, 0.0, 1.0}, {1, 1, 0.0, 0.3}, {2, 1, 0.0, 0.3},
        {0, 1, 0.5, 0.65}, {1, 1, 0.5, 0.65}, {2, 1, 0.5, 0.3},
        {0, 1, 1.0, 0.3}, {1, 1, 1.0, 1.0}, {2, 1, 1.0, 0.3},
        // From the last dot round to the first.
        {2, 0, 0.0, 1.0}, {0, 0, 1.0, 1.0}, {1, 0, 0.5, 0.3},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(typingDotOpacity(c.index, c.dotCount, c.phase), c.expected, 1e-9)
            << c.index << " " << c.dotCount << " " << c.phase;
}

// The row keeps a draft apart from its message. beginEditing fills the draft from the content,
// save emits it and leaves editing, and cancelEditing leaves without a signal. No step writes to
// the message, so the receiver of saved has to store the new text and set the message again.
TEST(MessageRowState, EditSaveCancel) {
    ChatClock clock;
    MessageRowState row;
    row.setMessage(messageOf(ChatMessage::Role::assistant, "first take"));
    QSignalSpy saved(&row, &MessageRowState::saved);
    EXPECT_FALSE(row.isEditing());
    // The draft is empty until the first beginEditing; setMessage doesn't fill it.
    EXPECT_EQ(row.editedContent(), "");
    row.beginEditing();
    EXPECT_TRUE(row.isEditing());
    EXPECT_EQ(row.editedContent(), "first take");
    row.save();  // unchanged still hands the text on
    // A fatal assertion, because the next line reads the first recorded signal and an index past
    // the end of the spy's list is not allowed.
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).toString(), "first take");
    EXPECT_FALSE(row.isEditing());

    row.beginEditing();
    row.setEditedContent("");
    row.save();  // an empty edit is handed on too
    ASSERT_EQ(saved.count(), 2);
    EXPECT_EQ(saved.at(1).at(0).toString(), "");

    row.beginEditing();
    row.setEditedContent("typed and dropped");
    row.cancelEditing();
    EXPECT_FALSE(row.isEditing());
    EXPECT_EQ(saved.count(), 2);
    // Without a fresh copy of the content here, the draft would still hold the dropped text, or
    // the empty one from the save before it.
    row.beginEditing();
    EXPECT_EQ(row.editedContent(), "first take") << "the next Edit starts from the content";
    // The row's own text is never changed by it.
    EXPECT_EQ(row.message().content, "first take");
}

// A second copy neither cancels nor extends the first one's 1.2 s timer. With copies at 0 s and
// 1.0 s, the feedback ends at 1.2 s, only 0.2 s after the second copy, and the timer due at 2.2 s
// finds the flag already false.
TEST(MessageRowState, EveryCopySchedulesItsOwnReset) {
    ChatClock clock;
    MessageRowState row;
    const std::string content = "**bold** and `code`\nsecond line";
    row.setMessage(messageOf(ChatMessage::Role::user, content));
    // The clipboard is shared by the whole process, so it gets a different text first; otherwise a
    // leftover from another test could satisfy the check below.
    QGuiApplication::clipboard()->setText("something else");
    QSignalSpy changes(&row, &MessageRowState::didCopyChanged);
    row.copyMessageToClipboard();  // at 0 s
    EXPECT_TRUE(row.didCopy());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(content));
    clock.advance(1.0);
    row.copyMessageToClipboard();  // at 1.0 s
    EXPECT_TRUE(row.didCopy());
    clock.advance(0.19);
    EXPECT_TRUE(row.didCopy()) << "1.19 s";
    clock.advance(0.01);
    EXPECT_FALSE(row.didCopy()) << "the first copy's reset at 1.2 s";
    // Counted after the first reset, so that the comparison below sees only what the second reset
    // does. It must not emit a change signal when the value stays false.
    const int before = changes.count();
    clock.advance(1.0);  // 2.2 s: the second reset finds nothing to change
    EXPECT_FALSE(row.didCopy());
    EXPECT_EQ(changes.count(), before);
    EXPECT_EQ(clock.clock.pendingTimers(), 0u);
}

TEST(MessageRowState, ARowGoneBeforeItsResetLeavesNoTimer) {
    ChatClock clock;
    {
        // The inner scope ends the row's life while the clock lives on, so the timer count can be
        // read after the row's destructor. No message is set: copying starts the reset timer even
        // for a default one.
        MessageRowState row;
        row.copyMessageToClipboard();
        EXPECT_EQ(clock.clock.pendingTimers(), 1u);
    }
    EXPECT_EQ(clock.clock.pendingTimers(), 0u);
}

TEST(MessageRowState, TheTimeInTheShortStyle) {
    MessageRowState row;
    const auto m = messageOf(ChatMessage::Role::user, "x");
    row.setMessage(m);
    // The expected text comes from the same formatting functions instead of a literal, so the test
    // holds in any locale or time zone. The check for emptiness below is needed because two empty
    // texts would also compare equal.
    EXPECT_EQ(row.timeText(), foundation::shortTimeText(chatDateTime(m.timestamp)));
    EXPECT_FALSE(row.timeText().isEmpty());
}

// ---- the views in a window, offscreen --------------------------------------


class ViewWindow : public ::testing::Test {
  protected:
    // Compiles a one-line QML document around the given type and places the created item in the
    // window. The properties are handed over at creation, so required ones are met and bindings
    // start with real values. Returns null after a recorded failure, which is why callers assert
    // the result before using it.
    QQuickItem* show(const QByteArray& type, const QVariantMap& initial, QSize size = {900, 600}) {
        QQmlComponent component(&engine);
        component.setData("import Velkor.Chat.View\n" + type + " {}",
                          QUrl("qrc:/conversation_views_test.qml"));
        // The new view is created before reset deletes the previous one, so for a moment both
        // exist. Pointers to the old view's items are dead after this line, which matters to tests
        // that call show in a loop.
        object.reset(component.createWithInitialProperties(initial));
        EXPECT_TRUE(object) << component.errorString().toStdString();
        auto* item = qobject_cast<QQuickItem*>(object.get());
        if (!item) return nullptr;
        window.resize(size);
        // This sets only the visual parent. The unique_ptr stays the owner, and deleting the item
        // also takes it out of the window.
        item->setParentItem(window.contentItem());
        // The width goes first because wrapped text gets its height from it; an implicit height
        // read earlier could belong to another width.
        item->setWidth(size.width());
        item->setHeight(item->implicitHeight());
        window.show();
        window.requestActivate();
        // Key events and active focus need an active window, so the tests wait for it here before
        // they click or type.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return item;
    }
    // A fatal assertion in a helper leaves only the helper, so the test goes on after a failed
    // click. Checking visibility first gives a failure that names the item, not a click that lands
    // on whatever else is there.
    void click(QQuickItem* item) {
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->isVisible()) << item->objectName().toStdString();
        foundation_testing::click_where_shown(&window, item);
    }
    // The view must go before the things it refers to. Members of a derived fixture, such as the
    // TextBinding that InputWindow passes by pointer, are destroyed before the members of this
    // class, so waiting for the destructor of object would leave the view with a dangling pointer.
    void TearDown() override {
        object.reset();
    }
    // The order matters for destruction, which runs from the bottom up: the view, the window, the
    // engine and finally the clock.
    ChatClock clock;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QObject> object;
};

TEST_F(ViewWindow, MessageRowsOfEveryRole) {
    const ChatAgent engineer = ChatAgent::builtIns()[1];
    struct Case {
        ChatMessage::Role role;
        bool user;
    };
    // The view makes a two-way choice from three roles: a system message is drawn like the
    // assistant's, with the agent's avatar, name and color.
    const Case cases[] = {{ChatMessage::Role::user, true},
                          {ChatMessage::Role::assistant, false},
                          {ChatMessage::Role::system, false}};
    for (const auto& c : cases) {
        // Carries Markdown and HTML together, so reading either kind of markup would change the
        // plain text compared below.
        const std::string content = "**bold** and `code` <b>not bold</b>";
        auto* row = show("MessageRowView", {{"message", QVariant::fromValue(messageOf(c.role, content))},
                                            {"agent", QVariant::fromValue(engineer)}});
        ASSERT_TRUE(row);
        const std::string what = roleRawValue(c.role);
        EXPECT_EQ(testing::findNamed(row, "userSymbol")->isVisible(), c.user) << what;
        EXPECT_EQ(testing::findNamed(row, "agentAvatar")->isVisible(), !c.user) << what;
        EXPECT_EQ(testing::findNamed(row, "speakerName")->property("text").toString(),
                  c.user ? QString("You") : engineer.nameText()) << what;
        const QColor tint = c.user ? QColor("#007AFF") : engineer.accentColor();
        const QColor bubble = testing::findNamed(row, "bubble")->property("color").value<QColor>();
        EXPECT_EQ(bubble.rgb() & 0xFFFFFF, tint.rgb() & 0xFFFFFF) << what;
        // The tolerance leaves room for an alpha rounded to 8 bits: 0.12 becomes 31/255, about
        // 0.1216.
        EXPECT_NEAR(bubble.alphaF(), c.user ? 0.10 : 0.12, 0.005) << what;
        // Shown as typed: the plain text is the content, no markup read.
        auto* text = testing::findNamed(row, "bubbleText");
        EXPECT_EQ(text->property("text").toString(), QString::fromStdString(content));
        EXPECT_EQ(text->property("textFormat").toInt(), 0) << "TextEdit.PlainText";
        EXPECT_EQ(text->property("lineCount").toInt(), 1);

        // The pointer is elsewhere: the action row is dimmed and still works.
        auto* state = row->property("rowState").value<MessageRowState*>();
        ASSERT_TRUE(state);
        // Clicks in the previous round leave the pointer over the row, so it is moved to the far
        // corner, 2 pixels inside the window. Hover and opacity are then polled, since they follow
        // in the event loop on real time and the virtual clock doesn't drive them.
        QTest::mouseMove(&window, QPoint(window.width() - 2, window.height() - 2));
        QTRY_VERIFY_WITH_TIMEOUT(!state->isHovered(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(testing::findNamed(row, "actionRow")->opacity(), 0.4, 5000);
        // These signals are declared in QML and have no C++ member to point to, so the spies use
        // the string form with the exact parameter types.
        QSignalSpy edits(row, SIGNAL(edit(QString)));
        QSignalSpy deletes(row, SIGNAL(deleteRequested()));
        click(testing::findNamed(row, "deleteButton"));
        EXPECT_EQ(deletes.count(), 1) << "at once, no confirmation: " << what;

        click(testing::findNamed(row, "copyButton"));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(content));
        EXPECT_EQ(testing::findNamed(row, "copyGlyph")->property("text").toString(), "\u2713");
        // The glyph returns on the virtual clock, 1.2 s after the copy, without any real waiting.
        clock.advance(1.2);
        EXPECT_EQ(testing::findNamed(row, "copyGlyph")->property("text").toString(), "\U0001F4CB");

        click(testing::findNamed(row, "editButton"));
        ASSERT_TRUE(state->isEditing()) << what;
        auto* editor = testing::findNamed(row, "editor");
        EXPECT_EQ(editor->property("text").toString(), QString::fromStdString(content));
        EXPECT_FALSE(testing::findNamed(row, "bubble")->isVisible());
        // Written to the editor item and not to the row's state, so the save below also proves
        // that the editor's text reaches the draft.
        editor->setProperty("text", "");
        click(testing::findNamed(row, "saveButton"));
        ASSERT_EQ(edits.count(), 1) << what;
        EXPECT_EQ(edits.at(0).at(0).toString(), "") << "an empty save is handed on";
        EXPECT_FALSE(state->isEditing());
        EXPECT_EQ(testing::findNamed(row, "bubbleText")->property("text").toString(),
                  QString::fromStdString(content)) << "the row changes no message itself";

        click(testing::findNamed(row, "editButton"));
        testing::findNamed(row, "editor")->setProperty("text", "dropped");
        click(testing::findNamed(row, "cancelButton"));
        EXPECT_EQ(edits.count(), 1);
        // Opening the editor once more shows that the cancelled text is gone from the item as well
        // as from the draft.
        click(testing::findNamed(row, "editButton"));
        EXPECT_EQ(testing::findNamed(row, "editor")->property("text").toString(),
                  QString::fromStdString(content));
        click(testing::findNamed(row, "saveButton"));
        ASSERT_EQ(edits.count(), 2);
        EXPECT_EQ(edits.at(1).at(0).toString(), QString::fromStdString(content)) << "unchanged save";
        clock.advance(2);
    }
}

TEST_F(ViewWindow, TheHoveredRowIsDrawnInFull) {
    auto* row = show("MessageRowView",
                     {{"message", QVariant::fromValue(messageOf(ChatMessage::Role::user, "hi"))},
                      {"agent", QVariant::fromValue(ChatAgent::builtIns()[0])}});
    ASSERT_TRUE(row);
    auto* state = row->property("rowState").value<MessageRowState*>();
    QQuickItem* bubble = testing::findNamed(row, "bubble");
    // The point for the mouse is computed once from the bubble's geometry, so the layout has to be
    // settled first or the pointer would go to an outdated place.
    ASSERT_TRUE(foundation_testing::wait_until_placed(&window, bubble));
    QTest::mouseMove(&window, bubble->mapToScene(QPointF(4, 4)).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(state->isHovered(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(testing::findNamed(row, "actionRow")->opacity(), 1.0, 5000);
}

class InputWindow : public ViewWindow {
  protected:
    QQuickItem* showInput(bool canGenerate = true) {
        // The view gets the address of the fixture's binding, so test and view share one text:
        // setText shows up in the editor, and typing shows up in text.text().
        auto* input = show("ChatInputView", {{"inputText", QVariant::fromValue(&text)},
                                             {"isGenerating", generating},
                                             {"canGenerate", canGenerate}});
        if (input) {
            sends = std::make_unique<QSignalSpy>(input, SIGNAL(send()));
            generates = std::make_unique<QSignalSpy>(input, SIGNAL(generate()));
        }
        return input;
    }
    // Passes the presenter's half second, after which the editor must hold the focus. Tests that
    // type need this first, or their keys don't reach the editor.
    void focusNow(QQuickItem* input) {
        clock.advance(0.5);
        ASSERT_TRUE(testing::findNamed(input, "editor")->hasActiveFocus());
    }
    foundation::TextBinding text;
    bool generating = false;
    std::unique_ptr<QSignalSpy> sends, generates;
};

TEST_F(InputWindow, ReturnTypedIntoTheEditor) {
    auto* input = showInput();
    ASSERT_TRUE(input);
    auto* editor = testing::findNamed(input, "editor");
    text.setText("hello");
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(sends->count(), 0) << "before the focus is given nothing is sent";
    EXPECT_FALSE(editor->hasActiveFocus());
    focusNow(input);

    struct Case {
        const char* what;
        QString before;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool sends;
        QString after;
    };
    const Case cases[] = {
        {"Return sends and keeps the text", "hello", Qt::Key_Return, Qt::NoModifier, true, "hello"},
        {"empty: a line break", "", Qt::Key_Return, Qt::NoModifier, false, "\n"},
        {"blank: a line break, the text kept", "  ", Qt::Key_Return, Qt::NoModifier, false, "  \n"},
        {"Shift+Return: a line break", "hello", Qt::Key_Return, Qt::ShiftModifier, false, "hello\n"},
        {"Ctrl+Return sends", "hello", Qt::Key_Return, Qt::ControlModifier, true, "hello"},
        {"keypad Enter: a line break", "hello", Qt::Key_Enter, Qt::KeypadModifier, false, "hello\n"},
    };
    for (const auto& c : cases) {
        sends->clear();
        text.setText(c.before);
        // Puts the cursor at the end, so that a line break lands after the text: "hello" must
        // become "hello\n", not a break somewhere inside.
        editor->setProperty("cursorPosition", int(c.before.size()));
        QTest::keyClick(&window, c.key, c.modifiers);
        EXPECT_EQ(sends->count(), c.sends ? 1 : 0) << c.what;
        EXPECT_EQ(text.text(), c.after) << c.what;
    }

    // Neither Return nor the button looks at the generating flag.
    input->setProperty("isGenerating", true);
    sends->clear();
    text.setText("again");
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(sends->count(), 1);
    click(testing::findNamed(input, "sendButton"));
    EXPECT_EQ(sends->count(), 2);

    // Another control holds the focus: Return sends nothing.
    testing::findNamed(input, "generateButton")->forceActiveFocus();
    sends->clear();
    // With the focus on the other button the key reaches neither the send rule nor the editor, so
    // the text must not gain a line break either.
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(sends->count(), 0);
    EXPECT_EQ(text.text(), "again");
    // A click into the field focuses the editor at once.
    click(testing::findNamed(input, "inputField"));
    EXPECT_TRUE(editor->hasActiveFocus());
}

TEST_F(InputWindow, TheButtons) {
    auto* input = showInput(false);
    ASSERT_TRUE(input);
    auto* sendButton = testing::findNamed(input, "sendButton");
    auto* generate = testing::findNamed(input, "generateButton");
    EXPECT_FALSE(sendButton->isEnabled()) << "empty";
    EXPECT_TRUE(testing::findNamed(input, "placeholder")->isVisible());
    // The placeholder and the button depend on the text being empty, not blank, so two spaces hide
    // the one and enable the other.
    text.setText("  ");
    EXPECT_TRUE(sendButton->isEnabled()) << "spaces";
    EXPECT_FALSE(testing::findNamed(input, "placeholder")->isVisible());
    // The view only reports the click. Clearing the input after a send is left to whoever handles
    // the signal, so the text is unchanged here.
    click(sendButton);
    EXPECT_EQ(sends->count(), 1);
    EXPECT_EQ(text.text(), "  ") << "a blank text is kept";
    EXPECT_FALSE(generate->isEnabled()) << "no messages";
    EXPECT_EQ(generate->property("text").toString(), "Send to The Engineer");
    // Set on the living view, so the button has to follow the property through its binding and not
    // just read it at creation.
    input->setProperty("canGenerate", true);
    EXPECT_TRUE(generate->isEnabled());
    click(generate);
    EXPECT_EQ(generates->count(), 1);
    input->setProperty("isGenerating", true);
    EXPECT_FALSE(generate->isEnabled());
    EXPECT_EQ(generate->property("text").toString(), "Sending...");
    EXPECT_EQ(testing::findNamed(input, "keyHint")->property("text").toString(),
              "Return to send \u2022 Shift+Return for new line");
}

TEST_F(ViewWindow, EmptyStatesAndChips) {
    const auto builtIns = ChatAgent::builtIns();
    ChatAgent blank = ChatAgent::blankTemplate();
    blank.summary.clear();
    blank.name = "Nova";
    struct Case {
        ChatAgent agent;
        QString greeting;
    };
    const Case cases[] = {{builtIns[1], "Hi! I'm " + builtIns[1].nameText() + "."},
                          {builtIns[1].copyForDuplicate(), "Hi! I'm " + builtIns[1].nameText() + " Copy."},
                          {blank, "Hi! I'm Nova."}};
    for (const auto& c : cases) {
        auto* empty = show("EmptyStateView", {{"agent", QVariant::fromValue(c.agent)}});
        ASSERT_TRUE(empty);
        EXPECT_EQ(testing::findNamed(empty, "greeting")->property("text").toString(), c.greeting);
        EXPECT_EQ(testing::findNamed(empty, "summary")->property("text").toString(), emptyStateSummary(c.agent));
        auto* chips = testing::findNamed(empty, "suggestions");
        QStringList shown;
        QList<QQuickItem*> chipItems;
        // The container's children can include items that aren't chips, such as a Repeater. Those
        // without a text property, or with an empty text, are skipped; the rest must match the
        // suggestions in order.
        for (auto* child : chips->childItems())
            if (child->property("text").isValid() && !child->property("text").toString().isEmpty()) {
                shown << child->property("text").toString();
                chipItems << child;
            }
        EXPECT_EQ(shown, emptyStateSuggestions(c.agent));
        QSignalSpy taps(empty, SIGNAL(suggestionTapped(QString)));
        // Must be fatal, because the third chip is indexed next.
        ASSERT_EQ(chipItems.size(), 3);
        // The chip's corner takes the click as its middle does.
        foundation_testing::click_where_shown(&window, chipItems[2], QPointF(2, 2));
        ASSERT_EQ(taps.count(), 1);
        EXPECT_EQ(taps.at(0).at(0).toString(), shown[2]);
    }
}

// dotCount steps through 0, 1, 2 and round again, one step for each time the bubble becomes
// visible. It counts whether the whole indicator or only the bubble inside was hidden, so the
// three showings here give 1, 2 and 0.
TEST_F(ViewWindow, TheTypingIndicatorAdvancesEachTimeItIsShown) {
    auto* typing = show("TypingIndicatorView", {{"agent", QVariant::fromValue(ChatAgent::builtIns()[1])}});
    ASSERT_TRUE(typing);
    EXPECT_EQ(typing->property("dotCount").toInt(), 1) << "shown once";
    auto* bubble = testing::findNamed(typing, "typingBubble");
    typing->setVisible(false);
    typing->setVisible(true);
    EXPECT_EQ(typing->property("dotCount").toInt(), 2) << "the indicator shown again";
    bubble->setVisible(false);
    bubble->setVisible(true);
    EXPECT_EQ(typing->property("dotCount").toInt(), 0) << "round to the first dot";
    // With dotCount at 0 the light passes from dot 2 to dot 0, so at half phase both have 0.65 and
    // dot 1 stays dim. The opacities are read straight after the write, before the running phase
    // moves on.
    typing->setProperty("phase", 0.5);
    EXPECT_NEAR(testing::findNamed(typing, "dot2")->opacity(), 0.65, 1e-6);
    EXPECT_NEAR(testing::findNamed(typing, "dot0")->opacity(), 0.65, 1e-6);
    EXPECT_NEAR(testing::findNamed(typing, "dot1")->opacity(), 0.3, 1e-6);
    // The phase runs while the indicator shows.
    const double phase = typing->property("phase").toDouble();
    // Any change counts, with no demand that the phase grows, because it may already have started
    // over when it is read.
    QTRY_VERIFY_WITH_TIMEOUT(typing->property("phase").toDouble() != phase, 5000);
}

TEST_F(ViewWindow, TheStreamingReplyReplacesItsWholeText) {
    auto* streaming = show("StreamingMessageView", {{"text", "Hel"},
                                                    {"agent", QVariant::fromValue(ChatAgent::builtIns()[1])}});
    ASSERT_TRUE(streaming);
    auto* text = testing::findNamed(streaming, "streamingText");
    EXPECT_EQ(text->property("text").toString(), "Hel");
    // Each value is the whole reply so far, not a piece to append: "Other" doesn't begin with the
    // text before it and must still replace it. The asterisks must come through as typed.
    streaming->setProperty("text", "Hello *there*");
    EXPECT_EQ(text->property("text").toString(), "Hello *there*");
    streaming->setProperty("text", "Other");
    EXPECT_EQ(text->property("text").toString(), "Other");
    // A screen reader reads the reply while it streams.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(text);
    // The query returns null for an item without accessibility support, so this is checked before
    // the role and name are read. The name has to follow the latest text, not the one given at
    // creation.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::StaticText);
    EXPECT_EQ(read->text(QAccessible::Name), "Other");
}

}  // namespace
}  // namespace velkor::chat::view

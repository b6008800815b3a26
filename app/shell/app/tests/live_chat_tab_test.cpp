// The Chat tab in the real main window under Xvfb (run_tab_live.sh runs it on
// a 1280 x 800 and a 1920 x 1080 screen), over the real stores and the real
// bridge whose child is the back-end double, pressed with xdotool:
// - the header with its agent menu open and the sidebar with five
//   conversations, one highlighted; Pop Out pressed twice leaves one
//   "Vantorel" window, which shows the same chat without Pop Out;
// - both built-ins' empty states, a conversation with a row being edited,
//   the typing indicator, a streamed reply and the open override popover;
// - a message typed with xdotool and Return, streamed back by the Python
//   stand-in back end and stored;
// - the "Vantorel" window beside the main window: shared choices, a send
//   from it, its size floor, and the hand-over to the Create tab.
// Every button and text the accessibility tree shows lies inside the window
// and under no other; the pictures are kept.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "pointer_input.hpp"
#include "tab_fit.hpp"
#include "velkor/chat/view/chat_view_presenter.hpp"
#include "velkor/create/enhanced_studio_presenter.hpp"
#include "velkor/foundation/scheduler.hpp"

using namespace velkor;

namespace {

const QString kChatShots = QStringLiteral(VELKOR_CHAT_TAB_SHOT_DIR);

// The back end of this run: the recording double with `scenario`, or the
// Python stand-in when `scenario` is empty.
void chat_live_backend(shell_test::LiveTabWindow& live, const std::string& scenario) {
    std::string python = "/usr/bin/python3";
    if (!scenario.empty()) {
        python = live.tmp.path().toStdString() + "/python3";
        std::filesystem::remove(python);
        std::filesystem::create_symlink(VELKOR_BACKEND_DOUBLE, python);
        std::ofstream(python + ".scenario", std::ios::trunc) << scenario;
    }
    qputenv("VELKOR_PYTHON", QByteArray::fromStdString(python));
    qputenv("VELKOR_PYTHON_PROJECT_DIR", VELKOR_BACKEND_FIXTURES);
    live.app->backend.stop();
    live.app->backend.start(live.app->llmSettings.getEnvironmentVariables());
    ASSERT_TRUE(shell_test::spin_until([&] { return live.app->backend.isConnected(); }, 60000));
}

// Every control a person presses or reads under `from`: buttons, menu
// entries, switches, sliders, fields and texts, by the accessibility tree.
void chat_live_controls(QQuickItem* from, std::vector<shell_test::TabControl>& out) {
    if (!from || !from->isVisible() || from->opacity() == 0) return;
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(from)) {
        static const std::set<QAccessible::Role> roles{
            QAccessible::Button,   QAccessible::StaticText, QAccessible::MenuItem,
            QAccessible::CheckBox, QAccessible::Slider,     QAccessible::EditableText};
        if (roles.count(a->role()) && !a->state().invisible && !a->rect().isEmpty() &&
            !a->text(QAccessible::Name).isEmpty()) {
            out.push_back({a->text(QAccessible::Name), a->rect()});
            if (a->role() != QAccessible::StaticText) return;
        }
    }
    for (QQuickItem* child : from->childItems()) chat_live_controls(child, out);
}

// The popup's own controls (a menu, the popover) inside the window and apart.
void chat_live_popup_fit(QQuickWindow* w, QQuickItem* popupItem, const char* what, std::size_t atLeast) {
    std::vector<shell_test::TabControl> controls;
    chat_live_controls(popupItem, controls);
    EXPECT_GE(controls.size(), atLeast) << what;
    for (const auto& c : controls)
        EXPECT_TRUE(w->geometry().contains(c.rect)) << what << ": " << c.name.toStdString();
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i].rect.intersects(controls[j].rect))
                << what << ": " << controls[i].name.toStdString() << " overlaps "
                << controls[j].name.toStdString();
}

std::set<QString> chat_live_names(QQuickItem* from) {
    std::vector<shell_test::TabControl> controls;
    chat_live_controls(from, controls);
    std::set<QString> out;
    for (const auto& c : controls) out.insert(c.name);
    return out;
}

chat::ChatMessage chat_live_message(chat::ChatMessage::Role role, std::string text) {
    chat::ChatMessage m;
    m.role = role;
    m.content = std::move(text);
    return m;
}

}  // namespace

// The conversations file's folder of this run (the library's own start-up makes it in the app).
void chat_live_folder(shell::app::VelkorMusicStudioApp& app) {
    QDir().mkpath(QFileInfo(app.conversationStore.fileURL()).path());
}

TEST(LiveChatTab, HeaderMenuSidebarAndOneVantorelWindow) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    shell_test::LiveTabWindow live;
    auto& app = *live.app;
    chat_live_folder(app);
    QQuickItem* tab = live.showTab(0, "enhancedChatView");
    ASSERT_TRUE(tab);
    QQuickWindow* w = live.window;

    // Five conversations of the producer, the third from the top current.
    const char* titles[] = {"Lo-fi beat for studying", "Mixing the chorus vocals",
                            "A darker synthwave bassline", "Drum groove at 92 BPM",
                            "Ideas for the bridge"};
    std::vector<QUuid> made;
    for (const char* t : titles) {
        app.conversationStore.createNewConversation(chat::ChatAgent::velkorAgentID);
        for (int i = 0; i < 2; ++i)
            app.conversationStore.addMessage(chat_live_message(
                i ? chat::ChatMessage::Role::assistant : chat::ChatMessage::Role::user, t));
        made.push_back(app.conversationStore.currentConversation()->id);
    }
    // The empty one start-up made goes, so exactly five are listed.
    for (const auto& c : std::vector(app.conversationStore.conversations()))
        if (c.messages.empty()) app.conversationStore.deleteConversation(c);
    auto* list = shell_test::named(tab, "conversationList");
    ASSERT_TRUE(list);
    ASSERT_TRUE(shell_test::spin_until([&] { return list->property("count").toInt() == 5; }));
    const QString third = "conversation:" + made[2].toString(QUuid::WithoutBraces).toUpper();
    ASSERT_TRUE(shell_test::click_at(shell_test::named(tab, third)));
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return app.conversationStore.currentConversation()->id == made[2]; }));
    EXPECT_EQ(list->property("currentIndex").toInt(), 2);
    QTest::qWait(300);
    shell_test::check_tab_fit(w, tab, "five conversations", 15);
    shell_test::save_tab_picture(w, kChatShots, "chat", "sidebar");

    // The agent menu, opened with the pointer.
    ASSERT_TRUE(shell_test::click_at(shell_test::named(tab, "agentPicker")));
    QObject* menu = tab->findChild<QObject*>("agentMenu");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(shell_test::spin_until([&] { return menu->property("opened").toBool(); }));
    auto* menuContent = menu->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(menuContent && menuContent->parentItem());
    QTest::qWait(300);
    chat_live_popup_fit(w, menuContent->parentItem(), "agent menu", 4);
    const auto entries = chat_live_names(menuContent->parentItem());
    for (const char* want : {"Vantorel", "The Engineer", "Create Agent…", "Edit Current Agent…"})
        EXPECT_TRUE(entries.count(want)) << want;
    shell_test::save_tab_picture(w, kChatShots, "chat", "agent-menu");
    // The Engineer, chosen in the menu, becomes the label.
    QQuickItem* engineer = nullptr;
    std::function<void(QQuickItem*)> find = [&](QQuickItem* i) {
        if (engineer) return;
        if (i->objectName() == "agentItem:" + chat::ChatAgent::engineerAgentID.toString(QUuid::WithoutBraces).toUpper())
            engineer = i;
        for (auto* c : i->childItems()) find(c);
    };
    find(menuContent);
    ASSERT_TRUE(shell_test::click_at(engineer));
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return app.agentStore.selectedAgentID() == chat::ChatAgent::engineerAgentID; }));
    EXPECT_EQ(shell_test::named(tab, "agentName")->property("text").toString(), "The Engineer");
    ASSERT_TRUE(shell_test::spin_until([&] { return list->property("count").toInt() == 1; }))
        << "the sidebar lists The Engineer's conversation only";

    // Pop Out twice: one "Vantorel" window, the same agent, no Pop Out in it.
    auto* popOut = shell_test::named(tab, "popOutButton");
    ASSERT_TRUE(shell_test::click_at(popOut));
    QQuickWindow* chatWindow = nullptr;
    ASSERT_TRUE(shell_test::spin_until([&] {
        chatWindow = app.window("vantorel-chat-window");
        return chatWindow && chatWindow->isExposed();
    }));
    w->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 10000));
    ASSERT_TRUE(shell_test::click_at(popOut));
    QTest::qWait(500);
    QProcess search;
    search.start("xdotool", {"search", "--name", "Vantorel"});
    ASSERT_TRUE(search.waitForFinished(30000));
    const auto ids = QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(ids.size(), 1) << ids.join(",").toStdString();
    auto* other = shell_test::named(chatWindow->contentItem(), "enhancedChatView");
    ASSERT_TRUE(other);
    EXPECT_FALSE(shell_test::named(other, "popOutButton")->isVisible());
    EXPECT_EQ(shell_test::named(other, "agentName")->property("text").toString(), "The Engineer");
    QTest::qWait(300);
    shell_test::check_tab_fit(chatWindow, other, "Vantorel window", 10);
    const QString png = kChatShots + "/chat-vantorel-window-" +
                        QString::number(w->screen()->size().width()) + ".png";
    EXPECT_TRUE(chatWindow->grabWindow().save(png));
    app.closeWindow("vantorel-chat-window");
}

TEST(LiveChatTab, EmptyStatesRowsReplyAndPopoverFitTheWindow) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    shell_test::LiveTabWindow live;
    auto& app = *live.app;
    chat_live_folder(app);
    QAccessible::setActive(true);
    QQuickItem* tab = live.showTab(0, "enhancedChatView");
    ASSERT_TRUE(tab);
    // The first send is held by the double (the typing indicator), the second streams and stalls.
    ASSERT_NO_FATAL_FAILURE(chat_live_backend(live, "on ask_velkor hold\non ask_velkor result "
                                                    "{\"text\":\"Try a high-pass at 120 Hz.\"}\n"));
    QQuickWindow* w = live.window;
    auto* p = tab->property("presenter").value<chat::view::ChatViewPresenter*>();
    ASSERT_TRUE(p);

    // Both built-ins' empty states.
    for (const QUuid& agent : {chat::ChatAgent::velkorAgentID, chat::ChatAgent::engineerAgentID}) {
        app.agentStore.selectAgent(agent);
        app.conversationStore.createNewConversation(agent);
        ASSERT_TRUE(shell_test::spin_until([&] { return shell_test::named(tab, "chatEmptyState") &&
                                                        shell_test::named(tab, "chatEmptyState")->isVisible(); }));
        QTest::qWait(300);
        const bool producer = agent == chat::ChatAgent::velkorAgentID;
        shell_test::check_tab_fit(w, tab, producer ? "producer empty" : "engineer empty", 10);
        shell_test::save_tab_picture(w, kChatShots, "chat", producer ? "empty-producer" : "empty-engineer");
    }

    // A conversation of the producer: a question, an answer, one row being edited.
    app.agentStore.selectAgent(chat::ChatAgent::velkorAgentID);
    app.conversationStore.createNewConversation(chat::ChatAgent::velkorAgentID);
    app.conversationStore.addMessage(chat_live_message(chat::ChatMessage::Role::user,
                                                       "How should I EQ muddy guitars and vocals?"));
    app.conversationStore.addMessage(chat_live_message(
        chat::ChatMessage::Role::assistant,
        "Cut around 250–400 Hz on the guitars, keep presence near 3 kHz for the vocal, and "
        "high-pass everything that is not bass or kick."));
    const auto msgs = app.conversationStore.currentConversation()->messages;
    QQuickItem* row = nullptr;
    ASSERT_TRUE(shell_test::spin_until([&] {
        row = shell_test::named(tab, "messageRow:" + msgs[0].idText());
        return row && row->isVisible();
    }));
    QObject* rowState = row->property("rowState").value<QObject*>();
    ASSERT_TRUE(rowState);
    QMetaObject::invokeMethod(rowState, "beginEditing");
    QTest::qWait(300);
    shell_test::check_tab_fit(w, tab, "editing", 16);
    const auto names = chat_live_names(tab);
    for (const char* want : {"Save", "Cancel", "Send", "Send to The Engineer", "Override Settings",
                             "New Chat", "Pop Out", "Hide Conversations", "Vantorel"})
        EXPECT_TRUE(names.count(want)) << want << " among " << QStringList(names.begin(), names.end()).join("|").toStdString();
    shell_test::save_tab_picture(w, kChatShots, "chat", "conversation-editing");
    QMetaObject::invokeMethod(rowState, "cancelEditing");

    // A send held by the double: the typing indicator.
    p->inputText()->setText("And the low end?");
    ASSERT_TRUE(shell_test::click_at(shell_test::named(tab, "sendButton")));
    ASSERT_TRUE(shell_test::spin_until([&] { return shell_test::named(tab, "typingIndicator") != nullptr &&
                                                    shell_test::named(tab, "typingIndicator")->isVisible(); }));
    QTest::qWait(400);
    shell_test::check_tab_fit(w, tab, "typing", 16);
    shell_test::save_tab_picture(w, kChatShots, "chat", "typing");
    auto released = app.backend.call("__release", std::nullopt, 30);
    ASSERT_TRUE(shell_test::spin_until([&] { return released.isFinished(); }));
    const QUuid here = app.conversationStore.currentConversation()->id;
    ASSERT_TRUE(shell_test::spin_until([&] {
        return app.conversationStore.currentConversation()->id == here &&
               app.conversationStore.currentConversation()->messages.size() == 4;
    }));
    EXPECT_EQ(app.conversationStore.currentConversation()->messages[3].content, "Try a high-pass at 120 Hz.");

    // A streamed piece, then the request stalls: the streaming reply.
    ASSERT_NO_FATAL_FAILURE(chat_live_backend(
        live, "on ask_velkor progress {\"id\":\"c\",\"stage\":\"chat_partial\",\"percent\":40,"
              "\"message\":\"Roll off below 40 Hz on the bass, then add a gentle shelf around\"}\n"
              "on ask_velkor silent\n"));
    p->inputText()->setText("And the bass?");
    ASSERT_TRUE(shell_test::click_at(shell_test::named(tab, "sendButton")));
    ASSERT_TRUE(shell_test::spin_until([&] { return shell_test::named(tab, "streamingReply") != nullptr &&
                                                    shell_test::named(tab, "streamingReply")->isVisible(); }));
    QTest::qWait(500);
    shell_test::check_tab_fit(w, tab, "streaming", 16);
    shell_test::save_tab_picture(w, kChatShots, "chat", "streaming");

    // The override popover, opened with the pointer, temperature and prompt on.
    ASSERT_TRUE(shell_test::click_at(shell_test::named(tab, "overrideSettingsButton")));
    QObject* popover = tab->findChild<QObject*>("overridePopover");
    ASSERT_TRUE(popover);
    ASSERT_TRUE(shell_test::spin_until([&] { return popover->property("opened").toBool(); }));
    p->setUseTemperatureOverride(true);
    p->setUsePromptOverride(true);
    QTest::qWait(400);
    auto* content = popover->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(content && content->parentItem());
    chat_live_popup_fit(w, content->parentItem(), "popover", 6);
    const auto inPopover = chat_live_names(content->parentItem());
    for (const char* want : {"Conversation Overrides", "Override Temperature",
                             "Use custom prompt for this chat", "Reset to Model Defaults"})
        EXPECT_TRUE(inPopover.count(want)) << want;
    const QRect box = content->parentItem()
                          ->mapRectToScene(QRectF(0, 0, content->parentItem()->width(),
                                                  content->parentItem()->height()))
                          .translated(w->position())
                          .toAlignedRect();
    EXPECT_TRUE(w->geometry().contains(box)) << box.x() << "," << box.y() << " " << box.width() << "x"
                                             << box.height();
    shell_test::save_tab_picture(w, kChatShots, "chat", "override-popover");
    p->setShowingOverridePopover(false);
    app.backend.stop();
    qunsetenv("VELKOR_PYTHON");
    qunsetenv("VELKOR_PYTHON_PROJECT_DIR");
}

TEST(LiveChatTab, ATypedMessageStreamsBackAndIsStored) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
    shell_test::LiveTabWindow live;
    auto& app = *live.app;
    chat_live_folder(app);
    QQuickItem* tab = live.showTab(0, "enhancedChatView");
    ASSERT_TRUE(tab);
    ASSERT_NO_FATAL_FAILURE(chat_live_backend(live, ""));
    QQuickWindow* w = live.window;
    std::vector<QString> partials;
    QObject::connect(&app.backend, &backend::BackendViewModel::partialReplyChanged,
                     [&] { partials.push_back(app.backend.partialReply()); });
    // A fresh conversation (the file is this process's, shared by the live checks).
    app.conversationStore.createNewConversation(app.agentStore.selectedAgentID());
    const QUuid here = app.conversationStore.currentConversation()->id;
    const std::size_t before = 0;
    // Into the editor with the pointer, then typed and sent with Return.
    w->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 10000));
    ASSERT_TRUE(shell_test::click_at(shell_test::named(tab, "editor")));
    ASSERT_TRUE(shell_test::xdotool({"type", "--delay", "30", "make it warmer"}));
    ASSERT_TRUE(shell_test::xdotool({"key", "Return"}));
    auto* p = tab->property("presenter").value<chat::view::ChatViewPresenter*>();
    ASSERT_TRUE(shell_test::spin_until([&] {
        const auto& c = app.conversationStore.currentConversation();
        return c && c->id == here && c->messages.size() == before + 2;
    }, 30000)) << "typed: '" << p->inputText()->text().toStdString() << "', stored "
               << app.conversationStore.currentConversation()->messages.size() << ", last reply '"
               << app.backend.lastReply().toStdString() << "', status '"
               << app.backend.statusMessage().toStdString() << "'";
    const auto& stored = app.conversationStore.currentConversation()->messages;
    EXPECT_EQ(stored[0].content, "make it warmer");
    EXPECT_EQ(stored[1].content, "You said: make it warmer");
    // Pieces read together fold into the newest: the first shows, and the
    // whole text last. The request's end empties the reply row before the
    // reply is stored, and no partial reply of it comes after.
    ASSERT_GE(partials.size(), 3u);
    EXPECT_EQ(partials.front(), "You");
    EXPECT_EQ(partials[partials.size() - 2], "You said: make it warmer");
    EXPECT_EQ(partials.back(), "");
    app.conversationStore.flush();
    QFile file(app.conversationStore.fileURL());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("You said: make it warmer"));
    QTest::qWait(300);
    EXPECT_EQ(app.backend.partialReply().toStdString(), "");
    shell_test::check_tab_fit(w, tab, "typed and answered", 12);
    shell_test::save_tab_picture(w, kChatShots, "chat", "typed-reply");
    app.backend.stop();
    qunsetenv("VELKOR_PYTHON");
    qunsetenv("VELKOR_PYTHON_PROJECT_DIR");
}

// End to end: the Python stand-in back end asks the OpenAI-compatible double
// for a streamed completion with the run's bearer key; the typed message's
// reply streams into the Chat tab and is stored. The key reaches the
// double's log and no line of the app's log.
TEST(LiveChatTab, AReplyStreamedFromTheEndpointDoubleIsStoredAndTheKeyStaysOutOfTheLog) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3";
    std::vector<std::string> logged;
    foundation::install_log_sink([&](const std::string& line) { logged.push_back(line); });
    shell_test::LiveTabWindow live;
    auto& app = *live.app;
    chat_live_folder(app);
    const QString sseLog = live.tmp.path() + "/sse.log";
    QProcess endpoint;
    endpoint.start("/usr/bin/python3", {QStringLiteral(VELKOR_BACKEND_FIXTURES "/../sse_double.py"),
                                        sseLog, "120", "0.02"});
    ASSERT_TRUE(endpoint.waitForStarted(30000));
    ASSERT_TRUE(shell_test::spin_until([&] { return endpoint.canReadLine(); }, 30000));
    const int port = QString::fromUtf8(endpoint.readLine()).trimmed().toInt();
    ASSERT_GT(port, 0);
    QQuickItem* tab = live.showTab(0, "enhancedChatView");
    ASSERT_TRUE(tab);
    QQuickWindow* w = live.window;
    const std::string key = "sk-live-chat-7f3a9c";
    qputenv("VELKOR_PYTHON", "/usr/bin/python3");
    qputenv("VELKOR_PYTHON_PROJECT_DIR", VELKOR_BACKEND_FIXTURES);
    auto env = app.llmSettings.getEnvironmentVariables();
    env["LLM_ENDPOINT_URL"] = "http://127.0.0.1:" + std::to_string(port);
    env["LLM_API_KEY"] = key;
    app.backend.stop();
    app.backend.start(env);
    ASSERT_TRUE(shell_test::spin_until([&] { return app.backend.isConnected(); }, 60000));

    app.conversationStore.createNewConversation(app.agentStore.selectedAgentID());
    const QUuid here = app.conversationStore.currentConversation()->id;
    std::set<QString> pieces;
    QObject::connect(&app.backend, &backend::BackendViewModel::partialReplyChanged,
                     [&] { pieces.insert(app.backend.partialReply()); });
    w->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 10000));
    ASSERT_TRUE(shell_test::click_at(shell_test::named(tab, "editor")));
    ASSERT_TRUE(shell_test::xdotool({"type", "--delay", "30", "a warm pad"}));
    ASSERT_TRUE(shell_test::xdotool({"key", "Return"}));
    // While it streams, the reply row shows the text so far.
    ASSERT_TRUE(shell_test::spin_until([&] {
        auto* r = shell_test::named(tab, "streamingReply");
        return r && r->isVisible();
    }));
    QTest::qWait(300);
    shell_test::check_tab_fit(w, tab, "streamed from the endpoint", 12);
    shell_test::save_tab_picture(w, kChatShots, "chat", "endpoint-streaming");
    std::string want;
    for (int n = 0; n < 120; ++n) want += "w" + std::to_string(n) + " ";
    ASSERT_TRUE(shell_test::spin_until([&] {
        const auto& c = app.conversationStore.currentConversation();
        return c && c->id == here && c->messages.size() == 2;
    }));
    const auto& stored = app.conversationStore.currentConversation()->messages;
    EXPECT_EQ(stored[0].content, "a warm pad");
    EXPECT_EQ(stored[1].content, want);
    EXPECT_GT(pieces.size(), 3u) << "the reply arrived in pieces";
    auto* replyRow = shell_test::named(tab, "streaming-bottom");
    EXPECT_TRUE(!replyRow || !replyRow->isVisible()) << "the row left when the request ended";

    QFile log(sseLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(QByteArray::fromStdString("/chat/completions Bearer " + key)));
    for (const auto& line : logged) EXPECT_EQ(line.find(key), std::string::npos) << line;
    app.conversationStore.flush();
    QFile file(app.conversationStore.fileURL());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(QByteArray::fromStdString(key)));
    app.backend.stop();
    endpoint.kill();
    endpoint.waitForFinished(10000);
    foundation::install_log_sink({});
    qunsetenv("VELKOR_PYTHON");
    qunsetenv("VELKOR_PYTHON_PROJECT_DIR");
}

namespace {

// The X window of the one window named exactly "Vantorel", by xdotool.
QStringList chat_live_vantorel_ids() {
    QProcess search;
    search.start("xdotool", {"search", "--name", "^Vantorel$"});
    if (!search.waitForFinished(30000)) return {};
    return QString::fromUtf8(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The size xwininfo reads for the X window `id`.
QSize chat_live_xwininfo_size(const QString& id) {
    QProcess info;
    info.start("xwininfo", {"-id", id});
    if (!info.waitForFinished(30000)) return {};
    QSize out;
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split('\n')) {
        const QString t = line.trimmed();
        if (t.startsWith("Width:")) out.setWidth(t.mid(6).trimmed().toInt());
        if (t.startsWith("Height:")) out.setHeight(t.mid(7).trimmed().toInt());
    }
    return out;
}

// Picks `agent` in the agent menu of the chat view `view` with the pointer.
void chat_live_choose_agent(QQuickItem* view, const QUuid& agent) {
    ASSERT_TRUE(shell_test::click_at(shell_test::named(view, "agentPicker")));
    QObject* menu = view->findChild<QObject*>("agentMenu");
    ASSERT_TRUE(menu);
    ASSERT_TRUE(shell_test::spin_until([&] { return menu->property("opened").toBool(); }));
    auto* content = menu->property("contentItem").value<QQuickItem*>();
    QTest::qWait(200);
    ASSERT_TRUE(shell_test::click_at(shell_test::named(
        content, "agentItem:" + agent.toString(QUuid::WithoutBraces).toUpper())));
    ASSERT_TRUE(shell_test::spin_until([&] { return !menu->property("opened").toBool(); }));
}

QString chat_live_row(const QUuid& conversation) {
    return "conversation:" + conversation.toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace

// The assistant window beside the main window over the same stores: opened
// by Shift+Ctrl+S and by Pop Out (one window either way), choices in either
// shown in the other at once, a message sent from the window shown in the
// tab, a reply stored after the window closed mid-send, its 560 x 420 floor
// against xdotool, both windows' controls inside their windows, and "Send to
// The Engineer" pressed in the window bringing the main window's Create tab
// up with the parameters in its form.
TEST(LiveChatTab, TheVantorelWindowBesideTheMainWindow) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    shell_test::LiveTabWindow live;
    auto& app = *live.app;
    chat_live_folder(app);
    QQuickItem* tab = live.showTab(0, "enhancedChatView");
    ASSERT_TRUE(tab);
    ASSERT_NO_FATAL_FAILURE(chat_live_backend(
        live, "on ask_velkor hold\non ask_velkor result {\"text\":\"Start from a dusty kick.\"}\n"
              "on extract_music_parameters result {\"parameters\":{\"caption\":\"dusty boom bap "
              "with vinyl crackle\",\"duration\":95,\"bpm\":93,\"key\":\"D minor\",\"lyrics\":"
              "\"[Verse]\\nrain on the window\"}}\n"));
    QQuickWindow* w = live.window;
    using chat::ChatAgent;
    using chat::ChatMessage;

    // Two conversations of The Producer; the older one current.
    std::vector<QUuid> made;
    for (const char* t : {"Boom bap at 88", "A softer intro"}) {
        app.conversationStore.createNewConversation(ChatAgent::velkorAgentID);
        app.conversationStore.addMessage(chat_live_message(ChatMessage::Role::user, t));
        app.conversationStore.addMessage(
            chat_live_message(ChatMessage::Role::assistant, std::string("About ") + t + ": yes."));
        made.push_back(app.conversationStore.currentConversation()->id);
    }
    for (const auto& c : std::vector(app.conversationStore.conversations()))
        if (c.messages.empty()) app.conversationStore.deleteConversation(c);
    ASSERT_TRUE(shell_test::click_at(shell_test::named(tab, chat_live_row(made[0]))));
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return app.conversationStore.currentConversation()->id == made[0]; }));

    // Shift+Ctrl+S opens it; again, and Pop Out, raise the same one.
    w->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 10000));
    ASSERT_TRUE(shell_test::xdotool({"key", "shift+ctrl+s"}));
    QPointer<QQuickWindow> chatWindow;
    ASSERT_TRUE(shell_test::spin_until([&] {
        chatWindow = app.window("vantorel-chat-window");
        return chatWindow && chatWindow->isExposed();
    }));
    EXPECT_EQ(chatWindow->title(), "Vantorel");
    EXPECT_EQ(chatWindow->minimumSize(), QSize(560, 420));
    auto* other = shell_test::named(chatWindow->contentItem(), "enhancedChatView");
    ASSERT_TRUE(other);
    EXPECT_FALSE(shell_test::named(other, "popOutButton")->isVisible()) << "no Pop Out in the window";
    for (int press = 0; press < 2; ++press) {
        w->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w, 10000));
        if (press == 0)
            ASSERT_TRUE(shell_test::xdotool({"key", "shift+ctrl+s"}));
        else
            ASSERT_TRUE(shell_test::click_at(shell_test::named(tab, "popOutButton")));
        ASSERT_TRUE(shell_test::spin_until([&] { return chatWindow->isActive(); }, 10000))
            << (press ? "Pop Out" : "Shift+Ctrl+S") << " brings it forward";
        EXPECT_EQ(app.window("vantorel-chat-window"), chatWindow.data());
        EXPECT_EQ(chat_live_vantorel_ids().size(), 1) << "one window";
    }
    // Beside the main window, on its right.
    const QRect screen = w->screen()->availableGeometry();
    chatWindow->setGeometry(screen.right() - 640 + 1, screen.top() + 40, 640, 720);
    QTest::qWait(400);

    // A conversation chosen in the window shows in the tab, and the other way round.
    auto* tabList = shell_test::named(tab, "conversationList");
    auto* windowList = shell_test::named(other, "conversationList");
    ASSERT_TRUE(tabList && windowList);
    ASSERT_TRUE(shell_test::click_at(shell_test::named(other, chat_live_row(made[1]))));
    ASSERT_TRUE(shell_test::spin_until([&] { return tabList->property("currentIndex").toInt() == 0; }))
        << "the tab highlights the newer conversation";
    const auto second = app.conversationStore.currentConversation()->messages;
    ASSERT_TRUE(shell_test::spin_until([&] {
        auto* row = shell_test::named(tab, "messageRow:" + second[0].idText());
        return row && row->isVisible();
    }));
    w->requestActivate();
    ASSERT_TRUE(shell_test::click_at(shell_test::named(tab, chat_live_row(made[0]))));
    ASSERT_TRUE(shell_test::spin_until([&] { return windowList->property("currentIndex").toInt() == 1; }));
    // An agent chosen in the window shows in the tab, and back.
    chatWindow->requestActivate();
    ASSERT_NO_FATAL_FAILURE(chat_live_choose_agent(other, ChatAgent::engineerAgentID));
    ASSERT_TRUE(shell_test::spin_until([&] {
        return shell_test::named(tab, "agentName")->property("text").toString() == "The Engineer";
    }));
    w->requestActivate();
    ASSERT_NO_FATAL_FAILURE(chat_live_choose_agent(tab, ChatAgent::velkorAgentID));
    ASSERT_TRUE(shell_test::spin_until([&] {
        return shell_test::named(other, "agentName")->property("text").toString() == "Vantorel";
    }));
    ASSERT_TRUE(shell_test::click_at(shell_test::named(tab, chat_live_row(made[0]))));
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return app.conversationStore.currentConversation()->id == made[0]; }));

    // Typed in the window and sent: the tab shows it at once; the window closes
    // while the reply is held, and the reply is stored all the same.
    chatWindow->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(chatWindow, 10000));
    // (The input's own editor: the message rows have one each too.)
    ASSERT_TRUE(shell_test::click_at(
        shell_test::named(shell_test::named(other, "chatInput"), "editor")));
    ASSERT_TRUE(shell_test::xdotool({"type", "--delay", "30", "more swing"}));
    ASSERT_TRUE(shell_test::xdotool({"key", "Return"}));
    auto* windowPresenter = other->property("presenter").value<chat::view::ChatViewPresenter*>();
    ASSERT_TRUE(windowPresenter);
    ASSERT_TRUE(shell_test::spin_until(
        [&] { return app.conversationStore.currentConversation()->messages.size() == 3; }))
        << "typed: '" << windowPresenter->inputText()->text().toStdString() << "', active "
        << chatWindow->isActive() << ", tab typed '"
        << tab->property("presenter")
               .value<chat::view::ChatViewPresenter*>()
               ->inputText()
               ->text()
               .toStdString()
        << "'";
    const auto sent = app.conversationStore.currentConversation()->messages[2];
    EXPECT_EQ(sent.content, "more swing");
    ASSERT_TRUE(shell_test::spin_until([&] {
        auto* row = shell_test::named(tab, "messageRow:" + sent.idText());
        return row && row->isVisible();
    })) << "the tab shows the window's message";
    app.closeWindow("vantorel-chat-window");
    ASSERT_TRUE(shell_test::spin_until([&] { return chatWindow.isNull(); }))
        << "closing destroys the window and its view";
    auto released = app.backend.call("__release", std::nullopt, 30);
    ASSERT_TRUE(shell_test::spin_until([&] {
        const auto& c = app.conversationStore.currentConversation();
        return released.isFinished() && c->messages.size() == 4;
    }));
    EXPECT_EQ(app.conversationStore.currentConversation()->messages[3].content,
              "Start from a dusty kick.");

    // Opened anew by Pop Out; xdotool cannot shrink it below 560 x 420.
    w->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 10000));
    ASSERT_TRUE(shell_test::click_at(shell_test::named(tab, "popOutButton")));
    ASSERT_TRUE(shell_test::spin_until([&] {
        chatWindow = app.window("vantorel-chat-window");
        return chatWindow && chatWindow->isExposed();
    }));
    other = shell_test::named(chatWindow->contentItem(), "enhancedChatView");
    ASSERT_TRUE(other);
    auto ids = chat_live_vantorel_ids();
    ASSERT_EQ(ids.size(), 1);
    ASSERT_TRUE(shell_test::xdotool({"windowsize", "--sync", ids[0], "300", "300"}) ||
                shell_test::xdotool({"windowsize", ids[0], "300", "300"}));
    QTest::qWait(500);
    ASSERT_TRUE(shell_test::spin_until([&] {
        return chat_live_xwininfo_size(ids[0]) == QSize(560, 420);
    }, 10000)) << chat_live_xwininfo_size(ids[0]).width() << "x"
               << chat_live_xwininfo_size(ids[0]).height();

    // Side by side on one conversation, each window's controls inside it.
    chatWindow->setGeometry(screen.right() - 640 + 1, screen.top() + 40, 640, 720);
    ASSERT_TRUE(shell_test::spin_until([&] { return chatWindow->width() == 640; }));
    QTest::qWait(500);
    shell_test::check_tab_fit(w, tab, "main window beside the Vantorel window", 12);
    shell_test::check_tab_fit(chatWindow, other, "Vantorel window beside the main window", 10);
    EXPECT_TRUE(screen.contains(chatWindow->geometry()));
    shell_test::save_tab_picture(w, kChatShots, "chat", "beside-main");
    shell_test::save_tab_picture(chatWindow, kChatShots, "chat", "beside-vantorel");
    QProcess::execute("import", {"-window", "root",
                                 kChatShots + QStringLiteral("/chat-both-windows-%1x%2.png")
                                                  .arg(w->screen()->size().width())
                                                  .arg(w->screen()->size().height())});

    // "Send to The Engineer" in the window: the main window shows Create with the form filled.
    chatWindow->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(chatWindow, 10000));
    ASSERT_TRUE(shell_test::click_at(shell_test::named(other, "generateButton")));
    ASSERT_TRUE(shell_test::spin_until([&] {
        return app.studioCoordinator.selectedTab() == int(velkor::foundation::AppTab::Create);
    }));
    QQuickItem* create = nullptr;
    ASSERT_TRUE(shell_test::spin_until([&] {
        create = w->findChild<QQuickItem*>("enhancedStudioView");
        return create && create->isVisible() && !app.studioCoordinator.pendingParameters();
    })) << "the Create tab in front took the parameters";
    auto* workspace = create->property("p").value<create::EnhancedStudioPresenter*>();
    ASSERT_TRUE(workspace);
    const auto& form = workspace->parametersModel()->value();
    EXPECT_EQ(form.style, "dusty boom bap with vinyl crackle");
    EXPECT_EQ(form.duration, 95.0);
    EXPECT_EQ(form.bpm, 93.0);
    EXPECT_EQ(form.key, "D minor");
    EXPECT_EQ(form.lyrics, "[Verse]\nrain on the window");
    EXPECT_EQ(app.conversationStore.currentConversation()->messages.back().content,
              "Got it! I've loaded those parameters into Studio. Head over there to review and "
              "generate!");
    QTest::qWait(400);
    shell_test::save_tab_picture(w, kChatShots, "chat", "handed-to-create");
    app.closeWindow("vantorel-chat-window");
    app.backend.stop();
    qunsetenv("VELKOR_PYTHON");
    qunsetenv("VELKOR_PYTHON_PROJECT_DIR");
}

// Both windows side by side on one conversation, the main window at the size
// VELKOR_LIVE_MAIN_SIZE names (1280x800 unless told; run_tab_live.sh's
// "beside" runs it at 1280x800 and 1920x1080 on a screen wide enough for both), the
// "Vantorel" window at 640 x 720 on its right: every control inside its own
// window, none under another, the windows apart, the pictures kept.
TEST(LiveChatWindows, SideBySideOnOneConversation) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    const QStringList wanted =
        qEnvironmentVariable("VELKOR_LIVE_MAIN_SIZE", "1280x800").split('x');
    ASSERT_EQ(wanted.size(), 2);
    const QSize mainSize(wanted[0].toInt(), wanted[1].toInt());
    shell_test::LiveTabWindow live;
    auto& app = *live.app;
    chat_live_folder(app);
    QQuickItem* tab = live.showTab(0, "enhancedChatView");
    ASSERT_TRUE(tab);
    QQuickWindow* w = live.window;
    const QRect screen = w->screen()->availableGeometry();
    if (screen.width() < mainSize.width() + 640 || screen.height() < mainSize.height())
        GTEST_SKIP() << "the screen is too small for both windows side by side";
    using chat::ChatMessage;
    app.conversationStore.createNewConversation(chat::ChatAgent::velkorAgentID);
    app.conversationStore.addMessage(
        chat_live_message(ChatMessage::Role::user, "A boom bap beat with a dusty kick, please."));
    app.conversationStore.addMessage(chat_live_message(
        ChatMessage::Role::assistant,
        "Try 93 BPM in D minor: a dusty kick, a rim on two and four, and vinyl crackle under it."));
    app.conversationStore.addMessage(
        chat_live_message(ChatMessage::Role::user, "Good, send it to the studio."));
    w->setGeometry(QRect(screen.topLeft(), mainSize));
    ASSERT_TRUE(shell_test::click_at(shell_test::named(tab, "popOutButton")));
    QQuickWindow* chatWindow = nullptr;
    ASSERT_TRUE(shell_test::spin_until([&] {
        chatWindow = app.window("vantorel-chat-window");
        return chatWindow && chatWindow->isExposed();
    }));
    chatWindow->setGeometry(screen.left() + mainSize.width(), screen.top(), 640, 720);
    ASSERT_TRUE(shell_test::spin_until([&] {
        return w->size() == mainSize && chatWindow->geometry() ==
               QRect(screen.left() + mainSize.width(), screen.top(), 640, 720);
    })) << w->width() << "x" << w->height();
    QTest::qWait(600);
    auto* other = shell_test::named(chatWindow->contentItem(), "enhancedChatView");
    ASSERT_TRUE(other);
    EXPECT_FALSE(w->frameGeometry().intersects(chatWindow->frameGeometry())) << "side by side";
    // The same conversation's rows in both.
    for (const auto& m : app.conversationStore.currentConversation()->messages) {
        for (QQuickItem* view : {tab, other}) {
            auto* row = shell_test::named(view, "messageRow:" + m.idText());
            EXPECT_TRUE(row && row->isVisible()) << m.content;
        }
    }
    shell_test::check_tab_fit(w, tab, "main window beside Vantorel", 14);
    shell_test::check_tab_fit(chatWindow, other, "Vantorel beside the main window", 14);
    const QString size = QStringLiteral("%1x%2").arg(mainSize.width()).arg(mainSize.height());
    QDir().mkpath(kChatShots);
    EXPECT_TRUE(w->grabWindow().save(kChatShots + "/side-by-side-main-" + size + ".png"));
    EXPECT_TRUE(chatWindow->grabWindow().save(kChatShots + "/side-by-side-vantorel-" + size + ".png"));
    QProcess::execute("import", {"-window", "root", kChatShots + "/side-by-side-" + size + ".png"});
    app.closeWindow("vantorel-chat-window");
}

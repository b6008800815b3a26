// The chat header's and the conversation sidebar's presenters over the real
// agent store (a temporary INI), the real conversation store (a temporary
// data folder) and the real settings: the picker, the editor sheet's save
// and cancel, New Chat, the model labels, two headers over one pair of
// stores, and the sidebar's list, highlight and actions with the list
// model's signals counted.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include "chat_stores_rig.hpp"
#include "chat_test_support.hpp"
#include "velkor/chat/chat_stores.hpp"
#include "velkor/chat/view/chat_header_presenter.hpp"
#include "velkor/chat/view/conversation_sidebar_presenter.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"

namespace velkor::chat::view {
namespace {


using ChatHeader = ChatStoresRig;

// Covers choosing the agent that is already selected. The choice is still written out, but no
// conversation is added and the current one stays.
TEST_F(ChatHeader, ReChoosingTheSelectedAgentRewritesTheSelectionAndKeepsItsConversation) {
    auto& h = header();
    const QUuid current = conversationOf(kProducer, 1);
    // Removing the key makes the write visible: the value read back below can only come from
    // chooseAgent storing it again, not from an earlier save.
    defaults->remove(kSelectedAgentKey);
    const auto count = conversations->conversations().size();
    h.chooseAgent(pickID(kProducer));
    EXPECT_EQ(defaults->stringValue(kSelectedAgentKey), pickID(kProducer));
    EXPECT_EQ(currentID(), current);
    EXPECT_EQ(conversations->conversations().size(), count);
}

// Two cases of one call. The engineer already has conversations, so the newest of them is shown;
// the fresh agent has none, so one is started.
TEST_F(ChatHeader, ChoosingAnAgentShowsItsNewestConversationOrStartsOne) {
    auto& h = header();
    conversationOf(kEngineer, 1);
    const QUuid newest = conversationOf(kEngineer, 2);
    // The producer's conversation is made last, so the newest one overall belongs to another
    // agent. Picking by recency without looking at the agent would fail the check on newest.
    conversationOf(kProducer, 1);
    h.chooseAgent(pickID(kEngineer));
    EXPECT_EQ(agents->selectedAgentID(), kEngineer);
    EXPECT_EQ(currentID(), newest);
    EXPECT_EQ(h.agentName(), "The Engineer");
    EXPECT_EQ(h.selectedAgentID(), pickID(kEngineer));

    const ChatAgent fresh = customAgent("Fresh");
    agents->upsert(fresh);
    // Counted after the upsert, so the difference of one below belongs to chooseAgent alone.
    const auto before = conversations->conversations().size();
    h.chooseAgent(pickID(fresh.id));
    ASSERT_TRUE(conversations->currentConversation());
    EXPECT_EQ(conversations->currentConversation()->agentID, fresh.id);
    EXPECT_EQ(conversations->currentConversation()->titleText(), "New Conversation");
    EXPECT_TRUE(conversations->currentConversation()->messages.empty());
    EXPECT_EQ(conversations->conversations().size(), before + 1);
}

TEST_F(ChatHeader, NewChatTwiceMakesTwoEmptyConversations) {
    auto& h = header();
    h.chooseAgent(pickID(kEngineer));
    // Counted after chooseAgent, because choosing an agent without conversations starts one
    // itself. Only the two newChat calls may then add to the number.
    const auto before = conversations->conversationsFor(kEngineer).size();
    h.newChat();
    const QUuid first = currentID();
    h.newChat();
    const auto mine = conversations->conversationsFor(kEngineer);
    ASSERT_EQ(mine.size(), before + 2);
    EXPECT_NE(currentID(), first);
    // The store lists an agent's conversations newest first, so the second new chat is at 0 and
    // the first at 1. The first is still there and still empty: an unused conversation is not
    // taken over by the next New Chat.
    EXPECT_EQ(mine[0].id, currentID());
    EXPECT_EQ(mine[1].id, first);
    EXPECT_TRUE(mine[0].messages.empty() && mine[1].messages.empty());
}

TEST_F(ChatHeader, CreateAgentThenCancelStoresAndChangesNothing) {
    auto& h = header();
    const QUuid current = conversationOf(kProducer, 1);
    defaults->sync();
    // The raw stored bytes are kept rather than the parsed agents, so even a rewrite with a
    // different encoding of the same list would show up in the comparison after cancel.
    const QByteArray stored = defaults->value(kAgentsKey).toByteArray();
    const auto count = conversations->conversations().size();
    // Attached after the setup, so it counts only what opening, editing and cancelling the sheet
    // emit.
    QSignalSpy agentsSpy(agents.get(), &AgentStore::agentsChanged);
    h.createAgent();
    ASSERT_TRUE(h.showingEditor());
    ASSERT_NE(h.editor(), nullptr);
    EXPECT_EQ(h.editorSeed().name, "New Agent");
    // Gives the draft a change that cancel has to drop. With an untouched draft the checks below
    // would say nothing about edits leaking into the store.
    h.editor()->setName("Not Kept");
    h.editor()->cancel();
    EXPECT_FALSE(h.showingEditor());
    EXPECT_EQ(agentsSpy.count(), 0);
    EXPECT_EQ(defaults->value(kAgentsKey).toByteArray(), stored);
    EXPECT_EQ(agents->selectedAgentID(), kProducer);
    EXPECT_EQ(currentID(), current);
    EXPECT_EQ(conversations->conversations().size(), count);
}

TEST_F(ChatHeader, SavingANewAgentAppendsChecksLabelsAndGivesItAConversation) {
    auto& h = header();
    h.createAgent();
    // Read before saving, while the sheet is open. The stored agent must carry this same id, which
    // is how the checks below find it again.
    const QUuid seed = h.editorSeed().id;
    h.editor()->setName("Mixer");
    h.editor()->save();
    EXPECT_FALSE(h.showingEditor());
    // Two agents exist from the start, so an append gives three. The assertion also guards the
    // back() calls that follow.
    ASSERT_EQ(agents->agents().size(), 3u);
    EXPECT_EQ(agents->agents().back().id, seed);
    EXPECT_EQ(agents->agents().back().name, "Mixer");
    EXPECT_EQ(h.selectedAgentID(), pickID(seed));
    EXPECT_EQ(h.agentName(), "Mixer");
    auto* rows = h.agentRows();
    // The picker's list model must have grown along with the store, with the new agent in the last
    // row, index 2.
    ASSERT_EQ(rows->rowCount(), 3);
    EXPECT_EQ(rows->data(rows->index(2), AgentListModel::IdRole).toString(), pickID(seed));
    ASSERT_TRUE(conversations->currentConversation());
    EXPECT_EQ(conversations->currentConversation()->agentID, seed);
    EXPECT_TRUE(conversations->currentConversation()->messages.empty());
    // A second "Create Agent…" opens on another new agent.
    h.createAgent();
    // A repeated id would make the next save replace Mixer instead of adding an agent, since
    // saving under a known id updates that agent.
    EXPECT_NE(h.editorSeed().id, seed);
}

TEST_F(ChatHeader, EditCurrentAgentOpensTheEngineersCopyAndItsSaveKeepsTheId) {
    auto& h = header();
    h.chooseAgent(pickID(kEngineer));
    h.editCurrentAgent();
    ASSERT_NE(h.editor(), nullptr);
    EXPECT_EQ(h.editorSeed().id, kEngineer);
    // The sheet works on a draft with the engineer's own id. That id is what turns the save into
    // an update and not an append.
    EXPECT_EQ(h.editor()->draft().id, kEngineer);
    h.editor()->setSummary("Mixes and masters");
    h.editor()->save();
    // Still two agents, with the engineer still at index 1: the save replaced the entry in place,
    // without adding a copy or changing the order.
    ASSERT_EQ(agents->agents().size(), 2u);
    EXPECT_EQ(agents->agents()[1].id, kEngineer);
    EXPECT_EQ(agents->agents()[1].summary, "Mixes and masters");
    EXPECT_EQ(agents->selectedAgentID(), kEngineer);
}

TEST_F(ChatHeader, ModelLabels) {
    auto& h = header();
    // Each row pairs a model id with its label. In the first, the "mlx-community/" prefix,
    // "Instruct" and "4bit" go and the remaining hyphens become spaces, which gives "Qwen3 30B A3B
    // 2507". The markers go in either case, as the lower-case "instruct" of the granite row shows,
    // while dots in version numbers stay.
    struct Case {
        std::string model;
        QString label;
    } const cases[] = {
        {"mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit", "Qwen3 30B A3B 2507"},
        {"mlx-community/gpt-oss-20b-MXFP4-Q8", "gpt oss 20b"},
        {"mlx-community/numind-NuExtract-1.5-MLX-4bit", "numind NuExtract 1.5"},
        {"google/gemini-2.0-flash", "gemini 2.0 flash"},
        {"anthropic/claude-3.5-sonnet", "claude 3.5 sonnet"},
        {"mlx-community/granite-3.3-8b-instruct-4bit", "granite 3.3 8b"},
        // No known prefix: only the markers go and the hyphens become spaces.
        {"acme-labs/Tiny-Model-8bit", "acme labs/Tiny Model"},
    };
    ChatAgent a = customAgent("Labelled");
    agents->upsert(a);
    h.chooseAgent(pickID(a.id));
    // The same agent is upserted again with another model and is never chosen anew, so every label
    // here also shows that a change to the selected agent's model reaches the header.
    for (const auto& c : cases) {
        a.modelID = c.model;
        agents->upsert(a);
        EXPECT_EQ(h.modelLabel(), c.label) << c.model;
    }
    // An agent without a model of its own follows the app's model.
    h.chooseAgent(pickID(kProducer));
    EXPECT_EQ(h.modelLabel(), "Qwen3 30B A3B 2507");
    // Only the settings change here, with no agent touched, so the new label must come from
    // reading the app's model afresh.
    settings->setPrimaryModel("mlx-community/gpt-oss-20b-MXFP4-Q8");
    EXPECT_EQ(h.modelLabel(), "gpt oss 20b");
}

TEST_F(ChatHeader, TwoHeadersShowOneChoiceAtOnce) {
    auto& main = header();
    auto& window = header();
    // The signal is watched on the header that is not used for the choice. It can only hear of it
    // through the shared stores, and one choice must give exactly one signal, not one per store
    // that changed.
    QSignalSpy windowLabel(&window, &ChatHeaderPresenter::labelChanged);
    main.chooseAgent(pickID(kEngineer));
    EXPECT_EQ(windowLabel.count(), 1);
    EXPECT_EQ(window.selectedAgentID(), pickID(kEngineer));
    EXPECT_EQ(window.agentName(), "The Engineer");
    // The same in the other direction, so neither header is the leading one.
    window.chooseAgent(pickID(kProducer));
    EXPECT_EQ(main.selectedAgentID(), pickID(kProducer));
    EXPECT_EQ(main.agentName(), window.agentName());
}

TEST_F(ChatHeader, PopOutNamesTheWindowAndItsKey) {
    EXPECT_EQ(ChatHeaderPresenter::popOutWindowID(), "vantorel-chat-window");
    // Native key text differs by platform, with symbols on macOS and words such as "Ctrl+Shift+S"
    // elsewhere, so the expected text is built with the same Qt call instead of being spelled out.
    const QString key =
        QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S).toString(QKeySequence::NativeText);
    EXPECT_EQ(ChatHeaderPresenter::popOutToolTip(),
              "Chat with Vantorel in a floating window (" + key + ")");
}

using Sidebar = ChatStoresRig;

TEST_F(Sidebar, OnlyTheSelectedAgentsConversationsReplacedAtOnceOnASwitch) {
    auto& s = sidebar();
    const QUuid e1 = conversationOf(kEngineer, 1);
    const QUuid e2 = conversationOf(kEngineer, 0);
    const QUuid p1 = conversationOf(kProducer, 1);
    // The expected size is taken from the store, so the check does not depend on how many
    // conversations the fixture starts with.
    const auto producers = conversations->conversationsFor(kProducer);
    EXPECT_EQ(listed(s).size(), producers.size());
    EXPECT_EQ(listed(s).front(), p1);

    // The spies are attached once the producer's rows are in place, so they count the switch
    // alone.
    QSignalSpy resets(s.conversations(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(s.conversations(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(s.conversations(), &QAbstractItemModel::rowsRemoved);
    agents->selectAgent(kEngineer);
    EXPECT_EQ(listed(s), (std::vector<QUuid>{e2, e1}));
    EXPECT_EQ(s.agentName(), "The Engineer");
    // A reset would make an attached view rebuild all its rows, so the switch has to arrive as row
    // changes.
    EXPECT_EQ(resets.count(), 0);
    // The producer's rows go and the engineer's come, one run each.
    EXPECT_EQ(inserted.count(), 1);
    // The signals count runs, not rows: two engineer rows, e2 and e1, come in with a single
    // rowsInserted.
    EXPECT_EQ(removed.count(), 1);
    // The current conversation is still the producer's: no highlight.
    EXPECT_EQ(s.currentRow(), -1);
    // selectAgent changes only the agent. activateAgent then makes one of its conversations
    // current, here the newest at row 0, and the highlight returns.
    conversations->activateAgent(kEngineer);
    EXPECT_EQ(s.currentRow(), 0);
}

TEST_F(Sidebar, ANewMessageMovesItsConversationToTheTopByAMove) {
    auto& s = sidebar();
    const QUuid older = conversationOf(kProducer, 1);
    const QUuid newer = conversationOf(kProducer, 1);
    ASSERT_EQ(listed(s)[0], newer);
    // addMessage takes no conversation id and writes to the current one, so the older conversation
    // must be opened first. Opening leaves the order alone, hence row 1.
    s.open(pickID(older));
    EXPECT_EQ(s.currentRow(), 1);
    QSignalSpy resets(s.conversations(), &QAbstractItemModel::modelReset);
    QSignalSpy moved(s.conversations(), &QAbstractItemModel::rowsMoved);
    QSignalSpy removed(s.conversations(), &QAbstractItemModel::rowsRemoved);
    // The new message needs a later time than anything in newer, because the list is ordered by
    // recency.
    clock->advance(5);
    conversations->addMessage(sidebarMessage("later"));
    EXPECT_EQ(listed(s)[0], older);
    EXPECT_EQ(s.currentRow(), 0);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    // Going from row 1 to row 0 must be one move. A removal and insertion would end in the same
    // order, but a view would drop the row's item and build another.
    EXPECT_EQ(moved.count(), 1);
}

TEST_F(Sidebar, OpeningWritesNothingAndAnUnknownIdDoesNothing) {
    auto& s = sidebar();
    const QUuid a = conversationOf(kProducer, 1);
    const QUuid b = conversationOf(kProducer, 1);
    defaults->sync();
    // The flush comes first so that the file holds everything done so far. Otherwise the setup's
    // own pending changes could reach the disk later and look like a write caused by opening.
    const QByteArray before = [&] {
        conversations->flush();
        QFile f(files->appSupportDirectory() + "/conversations.json");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QSignalSpy changed(conversations.get(), &ConversationStore::conversationsChanged);
    s.open(pickID(a));
    EXPECT_EQ(currentID(), a);
    EXPECT_EQ(changed.count(), 0);
    // Two kinds of bad id: a well-formed one that no conversation has, and text that is no id at
    // all. Both must leave the current conversation as it is.
    s.open(pickID(QUuid::createUuid()));
    s.open("not an id");
    EXPECT_EQ(currentID(), a);
    // Pushes out anything the open calls may have left pending, so an unwanted change would be in
    // the file before it is compared byte for byte.
    conversations->flush();
    QFile f(files->appSupportDirectory() + "/conversations.json");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    (void)b;
}

TEST_F(Sidebar, PlusAlwaysMakesAnother) {
    auto& s = sidebar();
    const auto before = listed(s).size();
    s.newConversation();
    const QUuid first = currentID();
    s.newConversation();
    // Both additions stay listed, so the first, still empty conversation is not reused for the
    // second.
    EXPECT_EQ(listed(s).size(), before + 2);
    EXPECT_NE(currentID(), first);
    EXPECT_EQ(s.currentRow(), 0);
}

TEST_F(Sidebar, Deleting) {
    auto& s = sidebar();
    agents->selectAgent(kEngineer);
    // Selecting alone opens nothing. Activating gives the engineer a current conversation, which
    // is the oldest of the three listed below.
    conversations->activateAgent(kEngineer);
    const QUuid only = currentID();
    const QUuid older = conversationOf(kEngineer, 1);
    const QUuid newer = conversationOf(kEngineer, 1);
    ASSERT_EQ(listed(s), (std::vector<QUuid>{newer, older, only}));

    // Not the current one: the current one and its highlight stay.
    s.open(pickID(older));
    // This removes row 2, below the highlighted row 1, so the highlight must not shift.
    s.deleteConversation(pickID(only));
    EXPECT_EQ(currentID(), older);
    EXPECT_EQ(s.currentRow(), 1);

    // The current one with a sibling: the first remaining becomes current.
    s.deleteConversation(pickID(older));
    EXPECT_EQ(currentID(), newer);
    EXPECT_EQ(s.currentRow(), 0);

    // The last one: a fresh "New Conversation", current and highlighted.
    s.deleteConversation(pickID(newer));
    ASSERT_EQ(listed(s).size(), 1u);
    // A different id shows that the last conversation was really replaced, not emptied and kept.
    EXPECT_NE(listed(s)[0], newer);
    ASSERT_TRUE(conversations->currentConversation());
    EXPECT_EQ(conversations->currentConversation()->titleText(), "New Conversation");
    EXPECT_EQ(conversations->currentConversation()->agentID, kEngineer);
    EXPECT_EQ(s.currentRow(), 0);
}

TEST_F(Sidebar, CountsAndDates) {
    auto& s = sidebar();
    conversationOf(kProducer, 1);
    conversationOf(kProducer, 0);
    auto* m = s.conversations();
    // The second conversation made is the newest and has no messages, so it is row 0; the one with
    // a single message is row 1.
    EXPECT_EQ(m->data(m->index(0), ConversationListModel::MessageCountRole).toInt(), 0);
    EXPECT_EQ(m->data(m->index(1), ConversationListModel::MessageCountRole).toInt(), 1);
    // The default locale is shared by the whole process, so it is remembered here and put back at
    // the end. Otherwise later tests would format with the US locale.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // 2026-03-05 15:07 in the local zone, as seconds since 2001.
    const QDateTime moment(QDate(2026, 3, 5), QTime(15, 7));
    // Qt counts seconds from 1970 in UTC, so the seconds up to the start of 2001, 978307200, are
    // taken off. As the moment is built in local time, the expected 3:07 PM holds in whatever zone
    // the test runs.
    const double since2001 =
        double(moment.toSecsSinceEpoch() - QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)
                                               .toSecsSinceEpoch());
    EXPECT_EQ(ConversationSidebarPresenter::updatedText(since2001), "Mar 5, 3:07 PM");
    QLocale::setDefault(before);
}

TEST_F(Sidebar, TheHeaderNamesTheAgentOverAnEmptyList) {
    auto& s = sidebar();
    const ChatAgent lonely = customAgent("Lonely");
    agents->upsert(lonely);
    QSignalSpy agentSpy(&s, &ConversationSidebarPresenter::agentChanged);
    // The agent is selected but not activated, so no conversation is started for it and the list
    // is truly empty.
    agents->selectAgent(lonely.id);
    EXPECT_GE(agentSpy.count(), 1);
    EXPECT_TRUE(listed(s).empty());
    EXPECT_EQ(s.agentName(), "Lonely");
    EXPECT_EQ(s.agent().id, lonely.id);
    // With no rows there is nothing to highlight, and -1 stands for that.
    EXPECT_EQ(s.currentRow(), -1);
}

// Two headers (the Chat tab's with Pop Out, the window's without) and a
// sidebar over one pair of stores, offscreen, driven by clicks.
class HeaderViews : public ChatStoresRig {
  protected:
    // The order matters. The QML items are bound to the stores, so they are deleted, and pending
    // deleteLater calls carried out, before the base class tears down. The view is a member and
    // outlives this function, so root cannot be left for its destructor. If load never created
    // root, deleting null does nothing.
    void TearDown() override {
        view.hide();
        delete root;
        root = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ChatStoresRig::TearDown();
    }
    // Builds the scene from inline QML and returns once it is on screen. Conversations a test
    // wants in the first layout must be made before the call. It returns void because the ASSERT
    // macros need that.
    void load(QSize size = {1280, 800}) {
        view.resize(size);
        QQmlComponent c(view.engine());
        c.setData(R"(
import QtQuick
import QtQuick.Layouts
import Velkor.Chat.View
Item {
    id: host
    required property AgentStore agents
    required property ConversationStore conversations
    required property LLMProviderSettings settings
    property string opened
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        ChatHeaderView {
            objectName: "mainHeader"
            Layout.fillWidth: true
            agentStore: host.agents; conversationStore: host.conversations; settings: host.settings
            showsPopoutButton: true
            onOpenWindowRequested: (id) => host.opened = id
        }
        ChatHeaderView {
            objectName: "windowHeader"
            Layout.fillWidth: true
            agentStore: host.agents; conversationStore: host.conversations; settings: host.settings
            showsPopoutButton: false
        }
        ConversationSidebarView {
            agentStore: host.agents; conversationStore: host.conversations
        }
    }
}
)", QUrl::fromLocalFile(QDir::tempPath() + "/chat_header_view_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        // The host's properties are required, so they must be given at creation; setting them on
        // the finished object would be too late. The cast gives null if creation failed, which the
        // next assertion reports.
        root = qobject_cast<QQuickItem*>(c.createWithInitialProperties(
            {{"agents", QVariant::fromValue<QObject*>(agents.get())},
             {"conversations", QVariant::fromValue<QObject*>(conversations.get())},
             {"settings", QVariant::fromValue<QObject*>(settings.get())}}));
        ASSERT_TRUE(root) << c.errorString().toStdString();
        // Sized before setContent because the view by default takes its size from the root item,
        // and an unsized item would shrink the window.
        root->setSize(size);
        // The item already exists, so the URL and the component are left empty.
        view.setContent(QUrl(), nullptr, root);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        settle();
    }
    void settle() { settleView(view); }
    // Searches the whole window unless from narrows it. Both headers hold items with the same
    // object names, such as agentPicker, so those must be looked up inside one header.
    QQuickItem* at(const QString& name, QQuickItem* from = nullptr) {
        return testing::findNamed(from ? from : view.contentItem(), name);
    }
    // Inside this fixture the name hides the header() without arguments that the tests above use.
    // This one finds a header's QML item, not a presenter.
    QQuickItem* header(const char* name) { return at(name); }
    void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) { clickItem(view, item, button); }
    // The open menu's item (menus live in the window's overlay).
    QQuickItem* menuItem(const QString& name) { return visibleNamed(view.contentItem(), name); }
    // A missing item gives an empty string, so the comparison fails with a readable message
    // instead of dereferencing null.
    QString textOf(const char* headerName, const char* item) {
        auto* t = at(item, header(headerName));
        return t ? t->property("text").toString() : QString();
    }
    QQuickView view;
    // Owned by the fixture: created in load and deleted in TearDown.
    QQuickItem* root = nullptr;
};

TEST_F(HeaderViews, ChoosingInOneHeaderRelabelsAndChecksTheOther) {
    load();
    EXPECT_TRUE(at("popOutButton", header("mainHeader"))->isVisible());
    EXPECT_FALSE(at("popOutButton", header("windowHeader"))->isVisible());
    // The starting agent has no model of its own, so this is the app's model, shortened.
    EXPECT_EQ(textOf("windowHeader", "modelLabel"), "Qwen3 30B A3B 2507");

    click(at("agentPicker", header("mainHeader")));
    click(menuItem("agentItem:" + pickID(kEngineer)));
    EXPECT_EQ(agents->selectedAgentID(), kEngineer);
    EXPECT_EQ(textOf("windowHeader", "agentName"), "The Engineer");
    EXPECT_EQ(textOf("mainHeader", "agentName"), "The Engineer");

    // The choice was made in the first header, and the menu is now opened in the second, so its
    // check marks can only come from the shared selection.
    click(at("agentPicker", header("windowHeader")));
    // With --shots, the picture of the open menu over both headers and the sidebar.
    if (!testing::shotsFolder().empty())
        view.grabWindow().save(QString::fromStdString(testing::shotsFolder()) + "/chat-header-menu-offscreen.png");
    auto* engineer = menuItem("agentItem:" + pickID(kEngineer));
    auto* producer = menuItem("agentItem:" + pickID(kProducer));
    ASSERT_TRUE(engineer && producer);
    EXPECT_TRUE(engineer->property("checked").toBool());
    EXPECT_FALSE(producer->property("checked").toBool());
    // Re-choosing the checked one leaves it checked.
    click(engineer);
    // A checkable item flips itself on a click, which would clear the mark here. It must follow
    // the store's selection instead.
    EXPECT_TRUE(engineer->property("checked").toBool());
    EXPECT_EQ(agents->selectedAgentID(), kEngineer);
}

TEST_F(HeaderViews, PopOutAsksForTheChatWindow) {
    load();
    click(at("popOutButton", header("mainHeader")));
    // No window is opened here. The click raises openWindowRequested and the host's handler keeps
    // the id in opened, which starts out empty.
    EXPECT_EQ(root->property("opened").toString(), "vantorel-chat-window");
}

TEST_F(HeaderViews, TheSidebarsRowsCountsAndDelete) {
    conversationOf(kProducer, 1);
    // Made second, so it is the newest: row 0, and the current conversation when the view loads.
    const QUuid empty = conversationOf(kProducer, 0);
    load();
    auto* list = at("conversationList");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->property("count").toInt(), int(conversations->conversationsFor(kProducer).size()));
    EXPECT_EQ(list->property("currentIndex").toInt(), 0);
    auto* first = at("conversation:" + pickID(empty));
    ASSERT_TRUE(first);
    EXPECT_EQ(at("messageCount", first)->property("text").toString(), "0 messages");
    auto* second = at("conversation:" + pickID(conversations->conversationsFor(kProducer)[1].id));
    ASSERT_TRUE(second);
    EXPECT_EQ(at("messageCount", second)->property("text").toString(), "1 messages");

    click(second);
    // Opening does not reorder the list, so index 1 is still the row that was clicked.
    EXPECT_EQ(currentID(), conversations->conversationsFor(kProducer)[1].id);
    EXPECT_EQ(list->property("currentIndex").toInt(), 1);

    // The right click targets the row that is not current, and its menu is then used to delete it.
    click(first, Qt::RightButton);
    click(menuItem("deleteConversation"));
    // The row's item is gone from the scene, so first must not be used from here on.
    EXPECT_EQ(at("conversation:" + pickID(empty)), nullptr);
    EXPECT_EQ(list->property("count").toInt(), int(conversations->conversationsFor(kProducer).size()));

    click(at("newConversationButton"));
    // The new conversation goes to the top and becomes current, so the highlight moves to row 0.
    EXPECT_EQ(list->property("currentIndex").toInt(), 0);
    EXPECT_EQ(at("sidebarAgentName")->property("text").toString(), "Vantorel");
}

}  // namespace
}  // namespace velkor::chat::view

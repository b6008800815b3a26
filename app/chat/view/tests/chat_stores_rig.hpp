/*
 * Builds a fresh set of chat stores over temporary folders for each test and makes presenters
 * wired to them. SetUp follows the order of need: the defaults are installed before the stores
 * built on them, and the agents load before the conversations, whose load takes the selected
 * agent's id. Presenters are given raw pointers to the fixture's stores, so TearDown destroys them
 * first. The free functions after the class drive an offscreen view by turning the event loop,
 * drawing frames, clicking and looking up shown items.
 */
#pragma once
// The chat presenters' tests share it: the real agent store (a temporary
// INI), the real conversation store (a temporary data folder), the real
// settings and a virtual clock, with a few helpers over them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "chat_test_support.hpp"
#include "velkor/chat/chat_stores.hpp"
#include "velkor/chat/view/chat_header_presenter.hpp"
#include "velkor/chat/view/conversation_sidebar_presenter.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/library/file_store.hpp"

namespace velkor::chat::view {

using ai_settings::LLMProvider;
using ai_settings::LLMProviderSettings;

inline const QUuid kProducer = ChatAgent::velkorAgentID;
inline const QUuid kEngineer = ChatAgent::engineerAgentID;

// QUuid prints lower-case digits in braces by default; this form has no braces and capital
// letters, so a text compared with it must be written the same way.
inline QString pickID(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

inline ChatMessage sidebarMessage(std::string content) {
    ChatMessage m;
    m.content = std::move(content);
    return m;
}

class ChatStoresRig : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body but still run TearDown, where
        // resetting the pointers that are still null does nothing.
        ASSERT_TRUE(dir.isValid() && home.isValid());
        clock = std::make_unique<testing::ChatClock>();
        defaults = std::make_unique<foundation::SettingsDefaults>(dir.filePath("defaults.ini"));
        // Both installs lend out a pointer to a member of this fixture, so TearDown has to take
        // them back before the members die.
        foundation::install_defaults(defaults.get());
        foundation::KeychainStore::install(&secrets);
        files = std::make_unique<library::FileStore>(*defaults, dir.filePath("Data"),
                                                     [](const std::string&) {});
        settings = std::make_unique<LLMProviderSettings>();
        settings->setPrimaryProvider(LLMProvider::mlxLocal);
        settings->setPrimaryModel("mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit");
        agents = std::make_unique<AgentStore>(*defaults, nullptr, [](const std::string&) {});
        agents->load();
        conversations = std::make_unique<ConversationStore>(files.get(), nullptr,
                                                            [](const std::string&) {});
        // Needs the agents loaded, since the selected agent's id is the argument.
        conversations->load(agents->selectedAgentID());
    }
    void TearDown() override {
        headers.clear();
        sidebars.clear();
        conversations.reset();
        agents.reset();
        settings.reset();
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
        clock.reset();
    }
    // The rig keeps ownership and returns a reference. The vector holds pointers, so references
    // handed out earlier stay valid when it grows.
    ChatHeaderPresenter& header() {
        auto h = std::make_unique<ChatHeaderPresenter>();
        h->setEditorHome(home.path());
        h->setSettings(settings.get());
        h->setAgentStore(agents.get());
        h->setConversationStore(conversations.get());
        headers.push_back(std::move(h));
        return *headers.back();
    }
    ConversationSidebarPresenter& sidebar() {
        auto s = std::make_unique<ConversationSidebarPresenter>();
        s->setAgentStore(agents.get());
        s->setConversationStore(conversations.get());
        sidebars.push_back(std::move(s));
        return *sidebars.back();
    }
    // A null id stands for "no conversation open".
    QUuid currentID() const {
        return conversations->currentConversation() ? conversations->currentConversation()->id
                                                    : QUuid();
    }
    // A conversation of `agent` with `messages` user messages, made current.
    QUuid conversationOf(const QUuid& agent, int messages) {
        // Messages are added to the current conversation, so the new one has to be created first.
        conversations->createNewConversation(agent);
        for (int i = 0; i < messages; ++i)
            conversations->addMessage(sidebarMessage("message " + std::to_string(i)));
        return currentID();
    }
    std::vector<QUuid> listed(ConversationSidebarPresenter& s) {
        std::vector<QUuid> out;
        auto* m = s.conversations();
        for (int r = 0; r < m->rowCount(); ++r)
            out.push_back(QUuid(m->data(m->index(r), ConversationListModel::IdRole).toString()));
        return out;
    }
    // Builds the record and no more: a test has to upsert it before the store knows the agent.
    ChatAgent customAgent(std::string name, std::string model = {}) {
        ChatAgent a = ChatAgent::blankTemplate();
        a.name = std::move(name);
        a.modelID = std::move(model);
        return a;
    }

    // Members die in reverse order, so the two folders outlast the file store and the defaults,
    // which TearDown leaves to the destructor.
    QTemporaryDir dir, home;
    std::unique_ptr<testing::ChatClock> clock;
    std::unique_ptr<foundation::SettingsDefaults> defaults;
    foundation::InMemorySecretStore secrets;
    std::unique_ptr<library::FileStore> files;
    std::unique_ptr<LLMProviderSettings> settings;
    std::unique_ptr<AgentStore> agents;
    std::unique_ptr<ConversationStore> conversations;
    std::vector<std::unique_ptr<ChatHeaderPresenter>> headers;
    std::vector<std::unique_ptr<ConversationSidebarPresenter>> sidebars;
};

// What the offscreen view tests share: a few turns of the event loop with a
// frame drawn, a click at an item's centre, and a shown item by its name.
inline void settleView(QQuickView& view) {
    // Handling one event can post another, hence several turns; grabbing a frame makes a visible
    // view lay out and draw.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        if (view.isVisible()) view.grabWindow();
    }
}

inline void clickItem(QQuickView& view, QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) {
    // The assertion returns from this helper alone; the calling test goes on after the failure.
    ASSERT_TRUE(item);
    foundation_testing::click_where_shown(&view, item, button);
    settleView(view);
}

inline QQuickItem* visibleNamed(QQuickItem* from, const QString& name) {
    // A hidden item ends the search of its whole subtree, so a name that exists but is not shown
    // gives null, as does a null start.
    if (!from || !from->isVisible()) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = visibleNamed(child, name)) return found;
    return nullptr;
}

}  // namespace velkor::chat::view

#pragma once
// The chat area's two stores, GUI thread only, each made once by the shell:
// the agents in the user defaults (the built-ins always present and first)
// with the selected agent, and every agent's conversations in
// "conversations.json" of the data folder with the current one. Every change
// stores the whole value: the agents at once, the conversations through one
// writer thread that replaces the file whole with the newest state (handed
// over as the event-loop turn that made the changes ends, or on `flush`).

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velkor/chat/chat_agent.hpp"
#include "velkor/chat/chat_models.hpp"
#include "velkor/foundation/user_defaults.hpp"

namespace velkor::library {
class FileStore;
}

namespace velkor::chat {

class ConversationWriter;

inline constexpr const char* kAgentsKey = "velkor_chat_agents_v1";
inline constexpr const char* kSelectedAgentKey = "velkor_selected_agent_id_v1";
// Where a stored agent list this version cannot read is kept before the
// built-ins are written over it (an older copy is replaced).
inline constexpr const char* kUnreadableAgentsKey = "velkor_chat_agents_v1_unreadable";
inline constexpr const char* kConversationsFileName = "conversations.json";

// (QML sees both stores as uncreatable elements of `Velkor.Chat.View`.)

// A list model of rows keyed by id: a new list is applied as removals,
// moves, insertions and changed rows, never as a reset (one insertion or
// removal between unmoved rows, the usual change, without a walk by id).
class KeyedRowsModel : public QAbstractListModel {
    Q_OBJECT
  public:
    using QAbstractListModel::QAbstractListModel;

  protected:
    // `Row` has `id` and `operator==`; ids are unique in `next`.
    template <class Row>
    void applyRows(std::vector<Row>& rows, const std::vector<Row>& next);
    // The same over a source of the new list: `size()`, `id(i)`,
    // `same(row, i)` and `row(i)`, which makes the row at `i`.
    template <class Row, class Next>
    void applyRowsFrom(std::vector<Row>& rows, const Next& next);
};

// The agents in store order.
class AgentListModel : public KeyedRowsModel {
    Q_OBJECT
  public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        SummaryRole,
        IconRole,
        AccentRole,
        BuiltInRole,
        AgentRole,
    };
    using KeyedRowsModel::KeyedRowsModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void apply(const std::vector<ChatAgent>& agents);

  private:
    std::vector<ChatAgent> rows_;
};

class AgentStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString selectedAgentID READ selectedAgentIDText NOTIFY selectedAgentIDChanged FINAL)
    Q_PROPERTY(velkor::chat::AgentListModel* agentList READ agentList CONSTANT FINAL)
  public:
    // `log`: the standard output when empty.
    explicit AgentStore(foundation::UserDefaults& defaults, QObject* parent = nullptr,
                        std::function<void(const std::string&)> log = {});

    // Reads both keys, tidies the list and writes both back (a first start
    // stores the built-ins and the producer's selection).
    void load();

    // In store order: the built-ins first, then the custom agents.
    const std::vector<ChatAgent>& agents() const { return agents_; }
    AgentListModel* agentList() { return &model_; }
    QUuid selectedAgentID() const { return selectedAgentID_; }
    QString selectedAgentIDText() const;
    // Publishes only; the next save writes it.
    void setSelectedAgentID(const QUuid& id);

    // None for a missing id or no id.
    std::optional<ChatAgent> agent(const std::optional<QUuid>& id) const;
    // The selected agent, else the producer's default definition.
    ChatAgent selectedAgent() const;

    // Replaces the agent with its id in place, or appends it; tidies; saves.
    void upsert(const ChatAgent& agent);
    // Appends the agent's copy, tidies, saves and returns the copy as made.
    ChatAgent duplicate(const ChatAgent& agent);
    // A built-in (by its flag) is refused and nothing is written; else every
    // agent with its id goes, the producer is selected in place of it, and
    // both keys are written.
    void deleteAgent(const ChatAgent& agent);
    // Sets the selection and writes only its key; the id is not checked.
    void selectAgent(const QUuid& id);

    // The built-ins first (stored copies kept, flagged built in, the
    // producer's legacy name, icon and summary repaired), then the other
    // agents in order; each agent tidied, the first of a repeated id kept.
    static std::vector<ChatAgent> normalize(const std::vector<ChatAgent>& agents);
    // Trimmed texts, a blank name "Untitled Agent", a blank remote id
    // removed, tools without repeats in ascending order.
    static ChatAgent sanitized(ChatAgent agent);

  signals:
    void agentsChanged();
    void selectedAgentIDChanged();

  private:
    void setAgents(std::vector<ChatAgent> agents);
    void save();
    void saveSelection();

    foundation::UserDefaults& defaults_;
    std::function<void(const std::string&)> log_;
    std::vector<ChatAgent> agents_;
    QUuid selectedAgentID_ = ChatAgent::velkorAgentID;
    AgentListModel model_;
};

// The conversations newest first, all of them or one agent's (the sidebar's).
class ConversationListModel : public KeyedRowsModel {
    Q_OBJECT
    Q_PROPERTY(QString agentID READ agentIDText WRITE setAgentIDText NOTIFY agentIDChanged FINAL)
  public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        AgentIdRole,
        TitleRole,
        UpdatedAtRole,  // seconds since 2001
        MessageCountRole,
    };
    struct Row {
        QUuid id;
        QUuid agentID;
        QString title;
        double updatedAt = 0;
        int messageCount = 0;
        bool operator==(const Row&) const = default;
    };
    using KeyedRowsModel::KeyedRowsModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Empty: every agent's.
    QString agentIDText() const;
    void setAgentIDText(const QString& id);
    std::optional<QUuid> agentFilter() const { return filter_; }
    void setAgentFilter(std::optional<QUuid> id);
    void apply(const std::vector<Conversation>& conversations);
    // The shown row of the conversation, -1 when it is not shown.
    int rowOf(const QUuid& id) const;

  signals:
    void agentIDChanged();

  private:
    void showRows();
    std::optional<QUuid> filter_;
    std::vector<Row> all_;  // every conversation's row, unfiltered
    std::vector<Row> rows_;
};

// One conversation's messages in order, each with the agent its row shows:
// a chat view's message list, keyed by message id.
class MessageListModel : public KeyedRowsModel {
    Q_OBJECT
  public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        MessageRole,  // the `ChatMessage`
        AgentRole,    // the `ChatAgent` that wrote it, or the conversation's
    };
    struct Row {
        QUuid id;
        ChatMessage message;
        // Shared by the rows of one writer: a long conversation has few.
        std::shared_ptr<const ChatAgent> agent;
    };
    // The record that wrote a message.
    using AgentOf = std::function<std::shared_ptr<const ChatAgent>(const ChatMessage&)>;
    using KeyedRowsModel::KeyedRowsModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void apply(const std::vector<ChatMessage>& messages, const AgentOf& agentOf);
    const std::vector<Row>& rows() const { return rows_; }

  private:
    std::vector<Row> rows_;
};

class ConversationStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(velkor::chat::Conversation currentConversation READ currentConversationValue NOTIFY
                   currentConversationChanged FINAL)
    Q_PROPERTY(bool hasCurrentConversation READ hasCurrentConversation NOTIFY
                   currentConversationChanged FINAL)
    Q_PROPERTY(velkor::chat::ConversationListModel* conversationList READ conversationList CONSTANT
                   FINAL)
  public:
    // `fileStore`: FileStore::shared() when none; `print`: the standard output when empty.
    explicit ConversationStore(library::FileStore* fileStore = nullptr, QObject* parent = nullptr,
                               std::function<void(const std::string&)> print = {});
    // Writes what is still waiting first.
    ~ConversationStore() override;

    // Reads the file and chooses the current conversation; a file that is
    // missing or does not decode starts over with one new conversation.
    void load(const QUuid& defaultAgentID);
    // The agent's most recent conversation becomes current (or one is made),
    // unless the current one is already the agent's.
    void activateAgent(const QUuid& agentID);
    // Every agent's, newest change first.
    const std::vector<Conversation>& conversations() const { return conversations_; }
    std::vector<Conversation> conversationsFor(const QUuid& agentID) const;
    const std::optional<Conversation>& currentConversation() const { return current_; }
    Conversation currentConversationValue() const;  // a null id when none
    bool hasCurrentConversation() const { return current_.has_value(); }
    // A view's own choice: published, nothing written.
    void setCurrentConversation(std::optional<Conversation> conversation);
    QUuid fallbackAgentID() const { return fallbackAgentID_; }
    ConversationListModel* conversationList() { return &model_; }

    // A new empty conversation at the front, current, saved: of the agent
    // given, else of the current conversation, else of the fallback agent.
    void createNewConversation(const std::optional<QUuid>& agentID = std::nullopt);
    void addMessage(const ChatMessage& message);
    // An unknown id changes and writes nothing.
    void updateConversation(const Conversation& conversation);
    void deleteMessage(const QUuid& messageID);
    void deleteConversation(const Conversation& conversation);

    // Where the file is now (the data folder read afresh).
    QString fileURL() const;
    // Returns once the file holds every change made so far (or their
    // failures are printed); also run when the application quits.
    void flush();

  signals:
    void conversationsChanged();
    void currentConversationChanged();

  private:
    library::FileStore& fileStore() const;
    void setConversations(std::vector<Conversation> conversations);
    void replaceConversation(Conversation conversation);
    // `change` made to the open conversation, which the list holds too.
    void changeCurrent(const std::function<void(Conversation&)>& change);
    // The list in order of its last change, published and handed to the writer.
    void reorderAndSave();
    // Tells the list model and the observers that the list changed.
    void published();
    void setCurrent(std::optional<Conversation> conversation);
    // Queues the list's hand-over to the writer for the end of this turn.
    void save();
    // Hands the queued state to the writer now.
    void submitQueued();
    void printFailures();

    library::FileStore* fileStore_;
    std::function<void(const std::string&)> print_;
    std::vector<Conversation> conversations_;
    std::optional<Conversation> current_;
    QUuid fallbackAgentID_ = ChatAgent::velkorAgentID;
    // A file that was there but did not decode, not yet kept aside: nothing
    // is written over it until it is.
    std::optional<QString> unreadable_;
    // Conversations changed since the last hand-over to the writer.
    std::set<QUuid> unsent_;
    // The file a hand-over is queued for, until it is made.
    std::optional<QString> queuedPath_;
    ConversationListModel model_;
    std::unique_ptr<ConversationWriter> writer_;
};

}  // namespace velkor::chat

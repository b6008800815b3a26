/*
 * Keeps the agents and the conversations of the chat, saves them, and shows them to QML through
 * list models. A change goes into the store's own list first, then into the model, then out as a
 * signal, and is saved last. The models compare old and new rows by id and announce just the
 * differences, so views keep their place. Agents go straight to the user defaults; conversations
 * are collected for one turn of the event loop and handed to a writer with the ids in order and
 * the changed records. Loading comes before editing, as it sets the selection and the fallback
 * agent.
 */
#include "velkor/chat/chat_stores.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <set>

#include "conversation_writer.hpp"
#include "record_fields.hpp"
#include "velkor/foundation/print_line.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/set_aside.hpp"
#include "velkor/library/file_store.hpp"

namespace velkor::chat {

namespace {

using fields::trimmed;

QString upperText(const QUuid& id) {
    return QString::fromStdString(fields::uuidText(id));
}

// The interface's clock as a date, for the names of kept files.
QDateTime clockNow() {
    // Rounded and not cut off, so a time such as 1.9996 s becomes 2000 ms and not 1999.
    return QDateTime::fromMSecsSinceEpoch(
        qint64(std::llround(foundation::app_scheduler().wallSeconds() * 1000.0)), Qt::UTC);
}

}  // namespace

// ---------------------------------------------------------------- keyed rows

namespace {

// A new list as applyRows reads it: its rows themselves.
template <class Row>
struct RowList {
    // A reference, so the list must outlive this object; applyRows uses it within a single call.
    const std::vector<Row>& rows;
    size_t size() const { return rows.size(); }
    const QUuid& id(size_t i) const { return rows[i].id; }
    bool same(const Row& row, size_t i) const { return row == rows[i]; }
    const Row& row(size_t i) const { return rows[i]; }
};

}  // namespace

template <class Row>
void KeyedRowsModel::applyRows(std::vector<Row>& rows, const std::vector<Row>& next) {
    applyRowsFrom(rows, RowList<Row>{next});
}

// Turns rows into next with the insert, remove, move and change signals a view needs. Ids must be
// unique within each list, since rows are matched by id alone. The common cases, one block added
// or removed, take the short path; mixed changes and new orders take the general one below.
template <class Row, class Next>
void KeyedRowsModel::applyRowsFrom(std::vector<Row>& rows, const Next& next) {
    auto update = [&](size_t i) {
        // An unchanged row sends no signal, so its delegate is not refreshed for nothing.
        if (next.same(rows[i], i)) return;
        rows[i] = next.row(i);
        emit dataChanged(index(int(i)), index(int(i)));
    };
    // The rows in place at both ends; between them only new rows or only
    // gone ones make one insertion or removal.
    size_t head = 0;
    while (head < rows.size() && head < next.size() && rows[head].id == next.id(head)) ++head;
    size_t tail = 0;
    // Both limits leave out the rows already counted in head, so the two ends cannot overlap and
    // the unsigned subtractions below cannot wrap.
    while (tail < rows.size() - head && tail < next.size() - head &&
           rows[rows.size() - 1 - tail].id == next.id(next.size() - 1 - tail))
        ++tail;
    const size_t gone = rows.size() - head - tail;
    const size_t added = next.size() - head - tail;
    // From A B C D to A D, head and tail are 1, gone is 2 and added is 0: one removal of rows 1 to
    // 2. With both at 0 the ids agree and just the contents are compared.
    if (gone == 0 || added == 0) {
        for (size_t i = 0; i < head; ++i) update(i);
        if (gone > 0) {
            beginRemoveRows({}, int(head), int(head + gone - 1));
            rows.erase(rows.begin() + qsizetype(head), rows.begin() + qsizetype(head + gone));
            endRemoveRows();
        } else if (added > 0) {
            // The new rows are made before beginInsertRows, so the work of making them, such as
            // looking up an agent, stays outside the announced change.
            std::vector<Row> fresh;
            fresh.reserve(added);
            for (size_t i = head; i < head + added; ++i) fresh.push_back(next.row(i));
            beginInsertRows({}, int(head), int(head + added - 1));
            rows.insert(rows.begin() + qsizetype(head), std::make_move_iterator(fresh.begin()),
                        std::make_move_iterator(fresh.end()));
            endInsertRows();
        }
        // Runs after the insertion or removal, when the rows behind the gap have the same index in
        // both lists.
        for (size_t i = head + added; i < next.size(); ++i) update(i);
        return;
    }
    // General path: first drop the rows whose ids are gone, then walk the new order and put the
    // right row at each position.
    std::set<QUuid> kept;
    for (size_t i = 0; i < next.size(); ++i) kept.insert(next.id(i));
    // Rows that went, a run of neighbours at a time, from the back so the
    // indexes stay true (a switch of the sidebar's agent is one removal).
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        if (kept.count(rows[size_t(i)].id)) continue;
        int first = i;
        while (first > 0 && !kept.count(rows[size_t(first - 1)].id)) --first;
        beginRemoveRows({}, first, i);
        rows.erase(rows.begin() + first, rows.begin() + i + 1);
        endRemoveRows();
        // The loop's own step then goes on to the row in front of the removed run, which is known
        // to be kept.
        i = first;
    }
    // Taken after the removals, so an id missing from this set belongs to a new row.
    std::set<QUuid> present;
    for (const auto& r : rows) present.insert(r.id);
    // Before each step, rows 0 to i - 1 already have the ids of the new list, so the wanted row
    // can only be at i or behind it.
    for (size_t i = 0; i < next.size(); ++i) {
        const QUuid& want = next.id(i);
        if (i < rows.size() && rows[i].id == want) {
            update(i);
            continue;
        }
        if (!present.count(want)) {
            // New rows side by side go in as one insertion.
            size_t end = i + 1;
            while (end < next.size() && !present.count(next.id(end))) ++end;
            std::vector<Row> fresh;
            for (size_t k = i; k < end; ++k) fresh.push_back(next.row(k));
            beginInsertRows({}, int(i), int(end - 1));
            rows.insert(rows.begin() + qsizetype(i), std::make_move_iterator(fresh.begin()),
                        std::make_move_iterator(fresh.end()));
            endInsertRows();
            // The loop's increment then lands on the first entry after the inserted run.
            i = end - 1;
            continue;
        }
        // The id was present and is not among the rows already placed, so the search from i finds
        // it.
        auto found = std::find_if(rows.begin() + qsizetype(i), rows.end(),
                                  [&](const Row& r) { return r.id == want; });
        const int from = int(found - rows.begin());
        // Rows move only towards the front, so the target is plainly i. From A B C to C A B, row 2
        // moves to 0 and the other two then match without a move.
        beginMoveRows({}, from, from, {}, int(i));
        Row moved = std::move(*found);
        rows.erase(found);
        rows.insert(rows.begin() + qsizetype(i), std::move(moved));
        endMoveRows();
        // Done after the move is closed, because dataChanged must name the row's new index.
        update(i);
    }
}

int AgentListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant AgentListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const ChatAgent& a = rows_[size_t(index.row())];
    switch (role) {
    case IdRole: return a.idText();
    case Qt::DisplayRole:
    case NameRole: return a.nameText();
    case SummaryRole: return QString::fromStdString(a.summary);
    case IconRole: return a.iconText();
    case AccentRole: return a.accentText();
    case BuiltInRole: return a.isBuiltIn;
    // Hands over the complete agent as one value, next to the single fields above.
    case AgentRole: return QVariant::fromValue(a);
    default: return {};
    }
}

QHash<int, QByteArray> AgentListModel::roleNames() const {
    return {{IdRole, "agentID"},        {NameRole, "name"},           {SummaryRole, "summary"},
            {IconRole, "iconSystemName"}, {AccentRole, "accentColorHex"}, {BuiltInRole, "isBuiltIn"},
            {AgentRole, "agent"}};
}

void AgentListModel::apply(const std::vector<ChatAgent>& agents) {
    applyRows(rows_, agents);
}

int ConversationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row& r = rows_[size_t(index.row())];
    switch (role) {
    case IdRole: return upperText(r.id);
    case AgentIdRole: return upperText(r.agentID);
    case Qt::DisplayRole:
    case TitleRole: return r.title;
    case UpdatedAtRole: return r.updatedAt;
    case MessageCountRole: return r.messageCount;
    default: return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const {
    return {{IdRole, "conversationID"},
            {AgentIdRole, "agentID"},
            {TitleRole, "title"},
            {UpdatedAtRole, "updatedAt"},
            {MessageCountRole, "messageCount"}};
}

int MessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

// The message and its agent travel as whole values. An agent that cannot be found gives an invalid
// variant, which the delegate has to handle.
QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row& r = rows_[size_t(index.row())];
    switch (role) {
    case IdRole: return upperText(r.id);
    case Qt::DisplayRole: return r.message.contentText();
    case MessageRole: return QVariant::fromValue(r.message);
    case AgentRole: return r.agent ? QVariant::fromValue(*r.agent) : QVariant();
    default: return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const {
    return {{IdRole, "messageID"}, {MessageRole, "message"}, {AgentRole, "agent"}};
}

void MessageListModel::apply(const std::vector<ChatMessage>& messages, const AgentOf& agentOf) {
    // A row is made only where one goes in or changes.
    struct Source {
        const std::vector<ChatMessage>& messages;
        const AgentOf& agentOf;
        size_t size() const { return messages.size(); }
        const QUuid& id(size_t i) const { return messages[i].id; }
        bool same(const Row& row, size_t i) const {
            if (!(row.message == messages[i])) return false;
            // The agent counts as part of the row: renaming an agent refreshes its messages
            // although the messages themselves did not change.
            const auto agent = agentOf(messages[i]);
            // The first test also covers two unset agents; the second finds equal contents in
            // separate objects, so a new copy of the same agent causes no refresh.
            return row.agent == agent || (row.agent && agent && *row.agent == *agent);
        }
        Row row(size_t i) const { return {messages[i].id, messages[i], agentOf(messages[i])}; }
    };
    applyRowsFrom(rows_, Source{messages, agentOf});
}

QString ConversationListModel::agentIDText() const {
    return filter_ ? upperText(*filter_) : QString();
}

// Empty text clears the filter and shows all conversations. Text that is no id becomes the null id
// instead, so a mistaken value does not open the list to every agent.
void ConversationListModel::setAgentIDText(const QString& id) {
    const auto parsed = fields::parseUuid(id.toStdString());
    setAgentFilter(id.isEmpty() ? std::nullopt : std::optional<QUuid>(parsed.value_or(QUuid())));
}

void ConversationListModel::setAgentFilter(std::optional<QUuid> id) {
    if (filter_ == id) return;
    filter_ = id;
    // The rows change before the signal, so a handler of agentIDChanged already finds the filtered
    // list.
    showRows();
    emit agentIDChanged();
}

// Keeps a short record per conversation, with the number of messages in place of the messages.
// all_ holds the unfiltered list, so a change of filter needs nothing from the store.
void ConversationListModel::apply(const std::vector<Conversation>& conversations) {
    all_.clear();
    all_.reserve(conversations.size());
    for (const auto& c : conversations)
        all_.push_back({c.id, c.agentID, c.titleText(), c.updatedAt, c.messageCount()});
    showRows();
}

// Counts among the rows shown, so a conversation hidden by the filter gives -1 just like an
// unknown one.
int ConversationListModel::rowOf(const QUuid& id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id) return int(i);
    return -1;
}

void ConversationListModel::showRows() {
    std::vector<Row> next;
    for (const auto& r : all_)
        if (!filter_ || r.agentID == *filter_) next.push_back(r);
    applyRows(rows_, next);
}

// ---------------------------------------------------------------- agents

AgentStore::AgentStore(foundation::UserDefaults& defaults, QObject* parent,
                       std::function<void(const std::string&)> log)
    : QObject(parent), defaults_(defaults), log_(std::move(log)), model_(this) {}

// Brings the agents and the selection from the user defaults, falling back to the built-ins when
// nothing usable is stored. The result is written back at the end, so later starts read the
// normalized form.
void AgentStore::load() {
    std::vector<ChatAgent> stored = ChatAgent::builtIns();
    const QVariant value = defaults_.value(QString::fromLatin1(kAgentsKey));
    if (value.isValid()) {
        // Accepts the list as bytes, the form save() writes, and also as text.
        const QByteArray bytes = value.typeId() == QMetaType::QByteArray
                                     ? value.toByteArray()
                                     : value.toString().toUtf8();
        if (auto decoded = decodeAgents(std::string_view(bytes.constData(), size_t(bytes.size())))) {
            stored = std::move(*decoded);
        } else {
            // The built-ins are about to be written over it: keep what the user had.
            defaults_.setValue(QString::fromLatin1(kUnreadableAgentsKey), bytes);
            foundation::print_line(log_, std::string("[ChatStore] Kept an unreadable agent list as ") +
                                             kUnreadableAgentsKey + " (" + decoded.error() + ")");
        }
    }
    // Must come before the selection, which is checked against the agents now held.
    setAgents(normalize(stored));
    std::optional<QUuid> selection;
    if (auto text = defaults_.stringValue(QString::fromLatin1(kSelectedAgentKey)))
        selection = fields::parseUuid(text->toStdString());
    // A stored selection counts only when its agent still exists; otherwise the producer is
    // selected.
    setSelectedAgentID(selection && agent(*selection) ? *selection : ChatAgent::velkorAgentID);
    save();
}

QString AgentStore::selectedAgentIDText() const {
    return upperText(selectedAgentID_);
}

// Changes the selection in memory only. selectAgent() and save() are what write it.
void AgentStore::setSelectedAgentID(const QUuid& id) {
    if (selectedAgentID_ == id) return;
    selectedAgentID_ = id;
    emit selectedAgentIDChanged();
}

std::optional<ChatAgent> AgentStore::agent(const std::optional<QUuid>& id) const {
    if (!id) return std::nullopt;
    for (const auto& a : agents_)
        if (a.id == *id) return a;
    return std::nullopt;
}

// An id without an agent, as before load(), gives the first built-in's default definition, so
// callers get a usable agent in every case.
ChatAgent AgentStore::selectedAgent() const {
    if (auto a = agent(selectedAgentID_)) return *a;
    return ChatAgent::builtIns().front();
}

// An agent with a known id is replaced where it stands; a new one goes to the end. The edit is
// made on a copy, so setAgents() can still compare it with the old list.
void AgentStore::upsert(const ChatAgent& a) {
    std::vector<ChatAgent> next = agents_;
    auto it = std::find_if(next.begin(), next.end(), [&](const ChatAgent& x) { return x.id == a.id; });
    if (it != next.end()) *it = sanitized(a);
    else next.push_back(sanitized(a));
    setAgents(normalize(next));
    save();
}

ChatAgent AgentStore::duplicate(const ChatAgent& a) {
    ChatAgent copy = a.copyForDuplicate();
    std::vector<ChatAgent> next = agents_;
    next.push_back(copy);
    setAgents(normalize(next));
    save();
    // Same id as the stored agent, but before the clean-up in normalize: its name, for one, may
    // still have outer spaces.
    return copy;
}

void AgentStore::deleteAgent(const ChatAgent& a) {
    // Goes by the flag on the argument. A built-in that did slip through would come back from
    // normalize with its default definition.
    if (a.isBuiltIn) return;
    std::vector<ChatAgent> next = agents_;
    std::erase_if(next, [&](const ChatAgent& x) { return x.id == a.id; });
    // Moves the selection before the agent goes, so handlers of agentsChanged find it on an agent
    // that is still there.
    if (selectedAgentID_ == a.id) setSelectedAgentID(ChatAgent::velkorAgentID);
    setAgents(normalize(next));
    save();
}

void AgentStore::selectAgent(const QUuid& id) {
    setSelectedAgentID(id);
    saveSelection();
}

// Brings an agent to its stored form. Running it twice gives the same result, which matters
// because upsert() applies it and normalize() applies it again.
ChatAgent AgentStore::sanitized(ChatAgent a) {
    a.name = trimmed(a.name);
    if (a.name.empty()) a.name = "Untitled Agent";
    a.summary = trimmed(a.summary);
    a.systemPrompt = trimmed(a.systemPrompt);
    a.customInstructions = trimmed(a.customInstructions);
    a.modelID = trimmed(a.modelID);
    if (a.tarvixAgentID) {
        a.tarvixAgentID = trimmed(*a.tarvixAgentID);
        if (a.tarvixAgentID->empty()) a.tarvixAgentID.reset();
    }
    // The set sorts and removes repeats: b, a, b becomes a, b. Equal choices of tools then compare
    // as equal agents whatever order they were made in.
    const std::set<std::string> tools(a.enabledToolIDs.begin(), a.enabledToolIDs.end());
    a.enabledToolIDs.assign(tools.begin(), tools.end());
    return a;
}

// Builds the list the store may hold: unique ids, cleaned fields, the built-ins first in their
// fixed order, then the others in the order given. A missing built-in is added, so the agent that
// selections fall back to is there.
std::vector<ChatAgent> AgentStore::normalize(const std::vector<ChatAgent>& agents) {
    // The first agent of an id wins; a later one with the same id is damage and goes.
    std::vector<ChatAgent> unique;
    std::set<QUuid> seen;
    for (const auto& a : agents)
        if (seen.insert(a.id).second) unique.push_back(sanitized(a));

    std::vector<ChatAgent> out;
    std::set<QUuid> builtInIDs;
    for (ChatAgent b : ChatAgent::builtIns()) {
        builtInIDs.insert(b.id);
        auto stored = std::find_if(unique.begin(), unique.end(),
                                   [&](const ChatAgent& a) { return a.id == b.id; });
        if (stored == unique.end()) {
            out.push_back(std::move(b));
            continue;
        }
        // A stored built-in keeps the user's edits; the lines below set its flag and replace just
        // the default texts of earlier days.
        ChatAgent kept = *stored;
        kept.isBuiltIn = true;
        if (b.id == ChatAgent::velkorAgentID) {
            if (kept.name == "Velkor") {
                kept.name = b.name;
                kept.iconSystemName = b.iconSystemName;
            }
            const auto& legacy = ChatAgent::legacyVelkorSummaries();
            // Tested apart from the name, so a renamed producer still gets the current summary,
            // while a summary the user wrote stays.
            if (std::find(legacy.begin(), legacy.end(), kept.summary) != legacy.end())
                kept.summary = b.summary;
        }
        out.push_back(std::move(kept));
    }
    for (const auto& a : unique)
        if (!builtInIDs.count(a.id)) out.push_back(a);
    return out;
}

void AgentStore::setAgents(std::vector<ChatAgent> agents) {
    // An equal list ends here, without touching the model or sending agentsChanged.
    if (agents == agents_) return;
    agents_ = std::move(agents);
    model_.apply(agents_);
    emit agentsChanged();
}

void AgentStore::save() {
    const std::string text = encodeAgents(agents_);
    defaults_.setValue(QString::fromLatin1(kAgentsKey),
                       QByteArray(text.data(), qsizetype(text.size())));
    saveSelection();
}

// Writes the id alone, so picking an agent does not encode the whole list again.
void AgentStore::saveSelection() {
    defaults_.setValue(QString::fromLatin1(kSelectedAgentKey), selectedAgentIDText());
}

// ---------------------------------------------------------------- conversations

ConversationStore::ConversationStore(library::FileStore* fileStore, QObject* parent,
                                     std::function<void(const std::string&)> print)
    : QObject(parent), fileStore_(fileStore), print_(std::move(print)), model_(this) {
    writer_ = std::make_unique<ConversationWriter>([this] {
        // Queued, so the failures are printed from the store's own event loop and not from inside
        // the writer's callback.
        QMetaObject::invokeMethod(this, &ConversationStore::printFailures, Qt::QueuedConnection);
    });
    // A submission still waiting in the event queue would be lost once the loop ends, so quitting
    // hands it over and waits for the writer.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ConversationStore::flush);
}

// Hands over what is still queued, lets the writer finish and prints its failures while the
// members they need are alive.
ConversationStore::~ConversationStore() {
    submitQueued();
    writer_->flush();
    printFailures();
    // Ended explicitly, because the writer's callback captures this and must be gone before the
    // remaining members are destroyed.
    writer_.reset();
}

void ConversationStore::flush() {
    submitQueued();
    writer_->flush();
    printFailures();
}

void ConversationStore::printFailures() {
    for (const std::string& line : writer_->takeFailures()) foundation::print_line(print_, line);
}

// Without a store of its own it uses the shared one, looked up at each call.
library::FileStore& ConversationStore::fileStore() const {
    return fileStore_ ? *fileStore_ : library::FileStore::shared();
}

// Built anew each time, since the support directory may differ between calls; save() compares
// paths for that reason.
QString ConversationStore::fileURL() const {
    return fileStore().appSupportDirectory() + "/" + QString::fromLatin1(kConversationsFileName);
}

// Replaces the list with the file's contents and settles on a current conversation. A list with
// entries goes through activateAgent, an empty one gets a first conversation, and a missing or
// unreadable file starts a new list.
void ConversationStore::load(const QUuid& defaultAgentID) {
    flush();  // read what was stored last
    fallbackAgentID_ = defaultAgentID;
    const QString path = fileURL();
    QFile file(path);
    std::optional<std::vector<Conversation>> decoded;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        auto list = decodeConversations(std::string_view(bytes.constData(), size_t(bytes.size())));
        if (list) decoded = std::move(*list);
    }
    // A file that is there but does not read is kept aside before the first write over it.
    unreadable_.reset();
    // Only remembered here; save() does the setting aside just before it would queue a write. A
    // missing file needs no such care.
    if (!decoded && QFileInfo::exists(path)) unreadable_ = path;
    if (decoded) {
        std::vector<Conversation> list = std::move(*decoded);
        // Newest first, the order the searches below rely on. Being stable, the sort leaves
        // conversations with equal times as they were in the file.
        std::stable_sort(list.begin(), list.end(), [](const Conversation& a, const Conversation& b) {
            return a.updatedAt > b.updatedAt;
        });
        setConversations(std::move(list));
        if (!conversations_.empty()) activateAgent(defaultAgentID);
        else createNewConversation(defaultAgentID);
        return;
    }
    Conversation fresh;
    fresh.agentID = defaultAgentID;
    setConversations({fresh});
    setCurrent(fresh);
    save();
}

void ConversationStore::activateAgent(const QUuid& agentID) {
    fallbackAgentID_ = agentID;
    // Already with this agent: the open conversation stays, even if another of the same agent is
    // newer.
    if (current_ && current_->agentID == agentID) return;
    for (const auto& c : conversations_) {
        if (c.agentID != agentID) continue;
        // The list is sorted newest first, so the first match is the agent's latest conversation.
        setCurrent(c);
        return;
    }
    createNewConversation(agentID);
}

std::vector<Conversation> ConversationStore::conversationsFor(const QUuid& agentID) const {
    std::vector<Conversation> out;
    for (const auto& c : conversations_)
        if (c.agentID == agentID) out.push_back(c);
    return out;
}

Conversation ConversationStore::currentConversationValue() const {
    if (current_) return *current_;
    Conversation none;
    // A new Conversation comes with an id of its own; clearing it marks the value as none, and
    // idText() then gives empty text.
    none.id = QUuid();
    return none;
}

// Changes just what is shown: the list is not touched and nothing is saved.
void ConversationStore::setCurrentConversation(std::optional<Conversation> conversation) {
    setCurrent(std::move(conversation));
}

void ConversationStore::createNewConversation(const std::optional<QUuid>& agentID) {
    Conversation c;
    // The agent asked for comes first, then that of the current conversation, then the one last
    // given to load() or activateAgent().
    c.agentID = agentID ? *agentID : current_ ? current_->agentID : fallbackAgentID_;
    conversations_.insert(conversations_.begin(), c);
    unsent_.insert(c.id);
    // The list goes out before the current conversation changes, so a handler of that change
    // already finds the new row.
    published();
    setCurrent(c);
    save();
}

void ConversationStore::addMessage(const ChatMessage& message) {
    if (!current_) createNewConversation(fallbackAgentID_);
    // Creating a conversation sends signals, and a handler may have cleared the current one again;
    // changeCurrent() needs one to be set.
    if (!current_) return;
    changeCurrent([&](Conversation& c) { c.addMessage(message); });
}

void ConversationStore::updateConversation(const Conversation& conversation) {
    replaceConversation(conversation);
}

// Overwrites the whole stored conversation, messages included, so the caller has to start from the
// latest copy. The time is left as given, and that decides its new place in the list. An unknown
// id is ignored and does not add a conversation.
void ConversationStore::replaceConversation(Conversation conversation) {
    auto it = std::find_if(conversations_.begin(), conversations_.end(),
                           [&](const Conversation& c) { return c.id == conversation.id; });
    if (it == conversations_.end()) return;
    *it = conversation;
    unsent_.insert(conversation.id);
    if (current_ && current_->id == conversation.id) setCurrent(std::move(conversation));
    reorderAndSave();
}

// Needs a current conversation, which both callers check. It applies the change to current_ and
// copies the result into the list, so the two stay equal.
void ConversationStore::changeCurrent(const std::function<void(Conversation&)>& change) {
    auto it = std::find_if(conversations_.begin(), conversations_.end(),
                           [&](const Conversation& c) { return c.id == current_->id; });
    // A current conversation that is not in the list is left unchanged, since the change could not
    // be stored.
    if (it == conversations_.end()) return;
    // Changed where it is held and copied once into the list: a long
    // conversation is not copied twice and freed once per message.
    change(*current_);
    *it = *current_;
    // Marks this conversation for the next submission; without the mark its new text would not
    // reach the writer.
    unsent_.insert(current_->id);
    emit currentConversationChanged();
    reorderAndSave();
}

// An edit stamps updatedAt and so moves its conversation to the top; the model then announces a
// move and not a new list.
void ConversationStore::reorderAndSave() {
    std::stable_sort(conversations_.begin(), conversations_.end(),
                     [](const Conversation& a, const Conversation& b) {
                         return a.updatedAt > b.updatedAt;
                     });
    published();
    save();
}

void ConversationStore::deleteMessage(const QUuid& messageID) {
    if (!current_) return;
    // The time is stamped even for an unknown message id, so the conversation still moves to the
    // top and is saved.
    changeCurrent([&](Conversation& c) { c.deleteMessage(messageID); });
}

void ConversationStore::deleteConversation(const Conversation& conversation) {
    // Copied first: the argument may be an element of the list itself.
    const QUuid id = conversation.id;
    const QUuid agentID = conversation.agentID;
    std::erase_if(conversations_, [&](const Conversation& c) { return c.id == id; });
    // A deleted conversation has nothing left to send; its absence from the submitted order is
    // what records the deletion.
    unsent_.erase(id);
    published();
    if (!current_ || current_->id != id) {
        save();
        return;
    }
    // The open conversation is gone: the agent's latest remaining one takes its place, or a new
    // one if there is none.
    for (const auto& c : conversations_) {
        if (c.agentID != agentID) continue;
        setCurrent(c);
        save();
        return;
    }
    // Saves by itself, which also covers the deletion.
    createNewConversation(agentID);
}

void ConversationStore::setConversations(std::vector<Conversation> conversations) {
    conversations_ = std::move(conversations);
    unsent_.clear();
    // The whole list is new to the writer, so every conversation is marked for sending.
    for (const auto& c : conversations_) unsent_.insert(c.id);
    published();
}

// The model is brought up to date before the signal, so a handler that reads rows sees the list it
// is told about.
void ConversationStore::published() {
    model_.apply(conversations_);
    emit conversationsChanged();
}

void ConversationStore::setCurrent(std::optional<Conversation> conversation) {
    current_ = std::move(conversation);
    emit currentConversationChanged();
}

// Asks for a write and returns without touching the conversations file, unless an unreadable one
// must be set aside first. Several calls in one turn lead to one submission per path.
void ConversationStore::save() {
    const QString path = fileURL();
    // Once the path has changed or the file is gone, this save would overwrite nothing worth
    // keeping, and the mark is dropped.
    if (unreadable_) {
        // Never over the only copy of what the user had: keep it first, or write nothing yet.
        if (*unreadable_ != path || !QFileInfo::exists(path)) {
            unreadable_.reset();
        } else if (auto kept = foundation::setAsideUnreadable(path, clockNow())) {
            foundation::print_line(print_, "[ChatStore] Kept an unreadable conversations file as " +
                                               QFileInfo(*kept).fileName().toStdString());
            unreadable_.reset();
        } else {
            foundation::print_line(print_, "Failed to save conversations: " +
                                               kept.error().toStdString());
            // The mark and the unsent ids both stay, so the next save tries again and loses no
            // change.
            return;
        }
    }
    // Handed to the writer when this turn of the event loop ends: the
    // changes of one turn (a reply's status line removed and its answer
    // added) go as one copy, and not in the turn that shows them.
    if (queuedPath_ && *queuedPath_ != path) submitQueued();
    // A submission for this path is already waiting. It reads the conversations when it runs, so
    // it includes this change too.
    if (queuedPath_) return;
    queuedPath_ = path;
    QMetaObject::invokeMethod(this, &ConversationStore::submitQueued, Qt::QueuedConnection);
}

// Runs from the event queue, from flush() or from save() when the path changes, whichever comes
// first.
void ConversationStore::submitQueued() {
    // A queued call finds nothing to do when flush() has already sent its changes.
    if (!queuedPath_) return;
    // The path is cleared as it is taken, so a later save can queue a new submission.
    const QString path = *std::exchange(queuedPath_, std::nullopt);
    // The writer encodes and writes; it keeps the text of what did not change.
    std::vector<QUuid> order;
    order.reserve(conversations_.size());
    std::vector<Conversation> changed;
    for (const auto& c : conversations_) {
        order.push_back(c.id);
        // With three conversations and one edited, the order has three ids and the changed list
        // one record; an id without a record stands for unchanged text.
        if (unsent_.count(c.id)) changed.push_back(c);
    }
    // From here on only newer changes are marked; the copies just made belong to the writer.
    unsent_.clear();
    writer_->submit(path, std::move(order), std::move(changed));
}

}  // namespace velkor::chat

#include "velkor/chat/chat_stores.hpp"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <set>

#include "record_fields.hpp"
#include "velkor/foundation/file_write.hpp"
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
    return QDateTime::fromMSecsSinceEpoch(
        qint64(std::llround(foundation::app_scheduler().wallSeconds() * 1000.0)), Qt::UTC);
}

}  // namespace

// ---------------------------------------------------------------- keyed rows

template <class Row>
void KeyedRowsModel::applyRows(std::vector<Row>& rows, const std::vector<Row>& next) {
    std::set<QUuid> kept;
    for (const auto& r : next) kept.insert(r.id);
    // Rows that went, a run of neighbours at a time, from the back so the
    // indexes stay true (a switch of the sidebar's agent is one removal).
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        if (kept.count(rows[size_t(i)].id)) continue;
        int first = i;
        while (first > 0 && !kept.count(rows[size_t(first - 1)].id)) --first;
        beginRemoveRows({}, first, i);
        rows.erase(rows.begin() + first, rows.begin() + i + 1);
        endRemoveRows();
        i = first;
    }
    std::set<QUuid> present;
    for (const auto& r : rows) present.insert(r.id);
    for (size_t i = 0; i < next.size(); ++i) {
        const Row& want = next[i];
        if (i < rows.size() && rows[i].id == want.id) {
            if (!(rows[i] == want)) {
                rows[i] = want;
                emit dataChanged(index(int(i)), index(int(i)));
            }
            continue;
        }
        if (!present.count(want.id)) {
            // New rows side by side go in as one insertion.
            size_t end = i + 1;
            while (end < next.size() && !present.count(next[end].id)) ++end;
            beginInsertRows({}, int(i), int(end - 1));
            rows.insert(rows.begin() + qsizetype(i), next.begin() + qsizetype(i),
                        next.begin() + qsizetype(end));
            endInsertRows();
            i = end - 1;
            continue;
        }
        auto found = std::find_if(rows.begin() + qsizetype(i), rows.end(),
                                  [&](const Row& r) { return r.id == want.id; });
        const int from = int(found - rows.begin());
        beginMoveRows({}, from, from, {}, int(i));
        Row moved = std::move(*found);
        rows.erase(found);
        rows.insert(rows.begin() + qsizetype(i), std::move(moved));
        endMoveRows();
        if (!(rows[i] == want)) {
            rows[i] = want;
            emit dataChanged(index(int(i)), index(int(i)));
        }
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

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row& r = rows_[size_t(index.row())];
    switch (role) {
    case IdRole: return upperText(r.id);
    case Qt::DisplayRole: return r.message.contentText();
    case MessageRole: return QVariant::fromValue(r.message);
    case AgentRole: return QVariant::fromValue(r.agent);
    default: return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const {
    return {{IdRole, "messageID"}, {MessageRole, "message"}, {AgentRole, "agent"}};
}

void MessageListModel::apply(const std::vector<Row>& rows) {
    applyRows(rows_, rows);
}

QString ConversationListModel::agentIDText() const {
    return filter_ ? upperText(*filter_) : QString();
}

void ConversationListModel::setAgentIDText(const QString& id) {
    const auto parsed = fields::parseUuid(id.toStdString());
    setAgentFilter(id.isEmpty() ? std::nullopt : std::optional<QUuid>(parsed.value_or(QUuid())));
}

void ConversationListModel::setAgentFilter(std::optional<QUuid> id) {
    if (filter_ == id) return;
    filter_ = id;
    showRows();
    emit agentIDChanged();
}

void ConversationListModel::apply(const std::vector<Conversation>& conversations) {
    all_.clear();
    all_.reserve(conversations.size());
    for (const auto& c : conversations)
        all_.push_back({c.id, c.agentID, c.titleText(), c.updatedAt, c.messageCount()});
    showRows();
}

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

void AgentStore::load() {
    std::vector<ChatAgent> stored = ChatAgent::builtIns();
    const QVariant value = defaults_.value(QString::fromLatin1(kAgentsKey));
    if (value.isValid()) {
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
    setAgents(normalize(stored));
    std::optional<QUuid> selection;
    if (auto text = defaults_.stringValue(QString::fromLatin1(kSelectedAgentKey)))
        selection = fields::parseUuid(text->toStdString());
    setSelectedAgentID(selection && agent(*selection) ? *selection : ChatAgent::velkorAgentID);
    save();
}

QString AgentStore::selectedAgentIDText() const {
    return upperText(selectedAgentID_);
}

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

ChatAgent AgentStore::selectedAgent() const {
    if (auto a = agent(selectedAgentID_)) return *a;
    return ChatAgent::builtIns().front();
}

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
    return copy;
}

void AgentStore::deleteAgent(const ChatAgent& a) {
    if (a.isBuiltIn) return;
    std::vector<ChatAgent> next = agents_;
    std::erase_if(next, [&](const ChatAgent& x) { return x.id == a.id; });
    if (selectedAgentID_ == a.id) setSelectedAgentID(ChatAgent::velkorAgentID);
    setAgents(normalize(next));
    save();
}

void AgentStore::selectAgent(const QUuid& id) {
    setSelectedAgentID(id);
    saveSelection();
}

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
    const std::set<std::string> tools(a.enabledToolIDs.begin(), a.enabledToolIDs.end());
    a.enabledToolIDs.assign(tools.begin(), tools.end());
    return a;
}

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
        ChatAgent kept = *stored;
        kept.isBuiltIn = true;
        if (b.id == ChatAgent::velkorAgentID) {
            if (kept.name == "Velkor") {
                kept.name = b.name;
                kept.iconSystemName = b.iconSystemName;
            }
            const auto& legacy = ChatAgent::legacyVelkorSummaries();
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

void AgentStore::saveSelection() {
    defaults_.setValue(QString::fromLatin1(kSelectedAgentKey), selectedAgentIDText());
}

// ---------------------------------------------------------------- conversations

ConversationStore::ConversationStore(library::FileStore* fileStore, QObject* parent,
                                     std::function<void(const std::string&)> print)
    : QObject(parent), fileStore_(fileStore), print_(std::move(print)), model_(this) {}

library::FileStore& ConversationStore::fileStore() const {
    return fileStore_ ? *fileStore_ : library::FileStore::shared();
}

QString ConversationStore::fileURL() const {
    return fileStore().appSupportDirectory() + "/" + QString::fromLatin1(kConversationsFileName);
}

void ConversationStore::load(const QUuid& defaultAgentID) {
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
    if (!decoded && QFileInfo::exists(path)) unreadable_ = path;
    if (decoded) {
        std::vector<Conversation> list = std::move(*decoded);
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
    if (current_ && current_->agentID == agentID) return;
    for (const auto& c : conversations_) {
        if (c.agentID != agentID) continue;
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
    none.id = QUuid();
    return none;
}

void ConversationStore::setCurrentConversation(std::optional<Conversation> conversation) {
    setCurrent(std::move(conversation));
}

void ConversationStore::createNewConversation(const std::optional<QUuid>& agentID) {
    Conversation c;
    c.agentID = agentID ? *agentID : current_ ? current_->agentID : fallbackAgentID_;
    conversations_.insert(conversations_.begin(), c);
    published();
    setCurrent(c);
    save();
}

void ConversationStore::addMessage(const ChatMessage& message) {
    if (!current_) createNewConversation(fallbackAgentID_);
    if (!current_) return;
    Conversation copy = *current_;
    copy.addMessage(message);
    updateConversation(copy);
}

void ConversationStore::updateConversation(const Conversation& conversation) {
    auto it = std::find_if(conversations_.begin(), conversations_.end(),
                           [&](const Conversation& c) { return c.id == conversation.id; });
    if (it == conversations_.end()) return;
    *it = conversation;
    encoded_.erase(conversation.id);
    if (current_ && current_->id == conversation.id) setCurrent(conversation);
    std::stable_sort(conversations_.begin(), conversations_.end(),
                     [](const Conversation& a, const Conversation& b) {
                         return a.updatedAt > b.updatedAt;
                     });
    published();
    save();
}

void ConversationStore::deleteMessage(const QUuid& messageID) {
    if (!current_) return;
    Conversation copy = *current_;
    copy.deleteMessage(messageID);
    updateConversation(copy);
}

void ConversationStore::deleteConversation(const Conversation& conversation) {
    // Copied first: the argument may be an element of the list itself.
    const QUuid id = conversation.id;
    const QUuid agentID = conversation.agentID;
    std::erase_if(conversations_, [&](const Conversation& c) { return c.id == id; });
    encoded_.erase(id);
    published();
    if (!current_ || current_->id != id) {
        save();
        return;
    }
    for (const auto& c : conversations_) {
        if (c.agentID != agentID) continue;
        setCurrent(c);
        save();
        return;
    }
    createNewConversation(agentID);
}

void ConversationStore::setConversations(std::vector<Conversation> conversations) {
    conversations_ = std::move(conversations);
    encoded_.clear();
    published();
}

void ConversationStore::published() {
    model_.apply(conversations_);
    emit conversationsChanged();
}

void ConversationStore::setCurrent(std::optional<Conversation> conversation) {
    current_ = std::move(conversation);
    emit currentConversationChanged();
}

void ConversationStore::save() {
    const QString path = fileURL();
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
            return;
        }
    }
    // The whole list, each conversation's text encoded once until it changes:
    // the same bytes as encodeConversations, without re-encoding every message
    // of every conversation for each one added.
    QByteArray text("[");
    std::map<QUuid, std::string> kept;
    for (const auto& c : conversations_) {
        auto it = encoded_.find(c.id);
        std::string piece = it != encoded_.end()
                                ? std::move(it->second)
                                : encodeConversation(c).dump(
                                      -1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        if (text.size() > 1) text += ',';
        text.append(piece.data(), qsizetype(piece.size()));
        kept.emplace(c.id, std::move(piece));
    }
    text += ']';
    encoded_ = std::move(kept);
    if (auto error = foundation::writeFileAtomically(path, text))
        foundation::print_line(print_, "Failed to save conversations: " + error->toStdString());
}

}  // namespace velkor::chat

// The conversation store over a temporary data folder under the real
// FileStore: loading and its failure path, activation, every change writing
// the whole file, a failed save, a moved data folder, and the list model.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <expected>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "backend_rig.hpp"
#include "chat_test_support.hpp"
#include "velkor/chat/chat_stores.hpp"
#include "velkor/library/file_store.hpp"

namespace velkor::chat {
namespace {

using Role = ChatMessage::Role;
using testing::kClockStart;

const QUuid kProducerAgent = ChatAgent::velkorAgentID;
const QUuid kEngineerAgent = ChatAgent::engineerAgentID;
const QUuid kCustomAgent("{0D5E7C3A-91B2-4F6E-8A1D-3C4B5A697887}");

ChatMessage userMessage(std::string content) {
    ChatMessage m;
    m.content = std::move(content);
    return m;
}

std::vector<QString> titles(const std::vector<Conversation>& list) {
    std::vector<QString> out;
    for (const auto& c : list) out.push_back(c.titleText());
    return out;
}

class ConversationStoreRig : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<foundation::SettingsDefaults>(dir.filePath("defaults.ini"));
        files = std::make_unique<library::FileStore>(*defaults, dir.filePath("Data"),
                                                     [](const std::string&) {});
        store = makeStore();
    }
    void TearDown() override {
        if (!readOnly.isEmpty()) ::chmod(readOnly.toLocal8Bit().constData(), 0755);
    }
    std::unique_ptr<ConversationStore> makeStore() {
        return std::make_unique<ConversationStore>(
            files.get(), nullptr, [this](const std::string& l) { printed.push_back(l); });
    }
    QString path() const { return files->appSupportDirectory() + "/conversations.json"; }
    void putFixture(const char* name) {
        const std::string text = testing::fixtureText(name);
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), qsizetype(text.size()));
    }
    // What is on disk once the writer has caught up.
    QByteArray fileBytes() const {
        store->flush();
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::vector<Conversation> onDisk() const {
        auto list = decodeConversations(fileBytes().toStdString());
        EXPECT_TRUE(list.has_value());
        return list.value_or(std::vector<Conversation>{});
    }
    QStringList keptFiles() const {
        store->flush();
        return QDir(files->appSupportDirectory())
            .entryList({"conversations.json.unreadable-*"}, QDir::Files);
    }
    // The file's modification, so a test sees whether anything was written.
    qint64 writeStamp() const {
        store->flush();
        struct stat st {};
        if (::stat(path().toLocal8Bit().constData(), &st) != 0) return -1;
        return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec + st.st_ino;
    }
    void expectSameFields(const std::vector<Conversation>& a, const std::vector<Conversation>& b) {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].id, b[i].id);
            EXPECT_EQ(a[i].agentID, b[i].agentID);
            EXPECT_EQ(a[i].title, b[i].title);
            EXPECT_EQ(a[i].messages, b[i].messages);
            EXPECT_EQ(a[i].createdAt, b[i].createdAt);
            EXPECT_EQ(a[i].updatedAt, b[i].updatedAt);
        }
    }

    testing::ChatClock clock;
    QTemporaryDir dir;
    std::unique_ptr<foundation::SettingsDefaults> defaults;
    std::unique_ptr<library::FileStore> files;
    std::unique_ptr<ConversationStore> store;
    std::vector<std::string> printed;
    QString readOnly;
};

TEST_F(ConversationStoreRig, LoadingAFileThatIsMissingEmptyOrOfOtherAgents) {
    struct Case {
        const char* what;
        const char* fixture;  // none: no file
        QUuid defaultAgent;
        size_t count;
    } cases[] = {
        {"first start", nullptr, kProducerAgent, 1},
        {"an empty array", "conversations_empty.json", kEngineerAgent, 1},
        {"other agents only", "conversations_other_agents.json", kProducerAgent, 3},
    };
    for (const auto& c : cases) {
        QFile::remove(path());
        if (c.fixture) putFixture(c.fixture);
        auto s = makeStore();
        s->load(c.defaultAgent);
        ASSERT_EQ(s->conversations().size(), c.count) << c.what;
        const Conversation& made = s->conversations().front();
        EXPECT_EQ(made.agentID, c.defaultAgent) << c.what;
        EXPECT_EQ(made.title, "New Conversation") << c.what;
        EXPECT_TRUE(made.messages.empty()) << c.what;
        EXPECT_EQ(made.createdAt, kClockStart) << c.what;
        EXPECT_EQ(made.updatedAt, kClockStart) << c.what;
        ASSERT_TRUE(s->currentConversation()) << c.what;
        EXPECT_EQ(s->currentConversation()->id, made.id) << c.what;
        EXPECT_EQ(s->fallbackAgentID(), c.defaultAgent) << c.what;
        s->flush();
        expectSameFields(onDisk(), s->conversations());
        EXPECT_TRUE(keptFiles().isEmpty()) << c.what;
    }
    // The other agents' conversations are kept, newest first after the new one.
    auto s = makeStore();
    s->load(kProducerAgent);
    EXPECT_EQ(titles(s->conversations()),
              (std::vector<QString>{"New Conversation", "Mix notes", "Hooks"}));
    s->flush();
    QProcess check;
    check.start("python3", {"-m", "json.tool", path()});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
}

TEST_F(ConversationStoreRig, OutOfOrderAndEqualTimes) {
    putFixture("conversations_out_of_order.json");
    const qint64 before = writeStamp();
    store->load(kProducerAgent);
    EXPECT_EQ(titles(store->conversations()),
              (std::vector<QString>{"newest", "tie first", "tie second", "old"}));
    EXPECT_EQ(store->currentConversation()->title, "tie first");  // the producer's most recent
    EXPECT_EQ(writeStamp(), before);  // nothing had to be made, nothing written
    EXPECT_EQ(store->conversationsFor(kProducerAgent).size(), 3u);
    EXPECT_EQ(titles(store->conversationsFor(kEngineerAgent)), std::vector<QString>{"newest"});
    EXPECT_TRUE(store->conversationsFor(kCustomAgent).empty());
}

TEST_F(ConversationStoreRig, AnUnknownRoleStartsOverAndKeepsTheFileAside) {
    putFixture("conversations_unknown_role.json");
    const QByteArray original = fileBytes();
    store->load(kEngineerAgent);
    ASSERT_EQ(store->conversations().size(), 1u);
    EXPECT_EQ(store->conversations()[0].agentID, kEngineerAgent);
    expectSameFields(onDisk(), store->conversations());
    const QStringList kept = keptFiles();
    ASSERT_EQ(kept.size(), 1);
    QFile keptFile(files->appSupportDirectory() + "/" + kept[0]);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), original);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "[ChatStore] Kept an unreadable conversations file as " +
                              kept[0].toStdString());
    // Later saves need no second copy.
    store->addMessage(userMessage("hello"));
    EXPECT_EQ(keptFiles().size(), 1);
    EXPECT_EQ(printed.size(), 1u);
}

TEST_F(ConversationStoreRig, ATruncatedFileIsKeptAndOneConversationWritten) {
    putFixture("conversations_truncated.json");
    const QByteArray original = fileBytes();
    store->load(kProducerAgent);
    EXPECT_EQ(onDisk().size(), 1u);
    const QStringList kept = keptFiles();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept[0].startsWith("conversations.json.unreadable-"));
    QFile keptFile(files->appSupportDirectory() + "/" + kept[0]);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), original);
}

TEST_F(ConversationStoreRig, WhenTheDamagedFileCannotBeKeptNothingIsWrittenOverIt) {
    putFixture("conversations_truncated.json");
    const QByteArray original = fileBytes();
    // The name the kept copy would take, held by a folder: the copy fails.
    const QString stamp = QDateTime::fromMSecsSinceEpoch(
                              qint64((kClockStart + 978307200.0) * 1000), Qt::UTC)
                              .toString("yyyyMMdd-HHmmss");
    const QString blocker = path() + ".unreadable-" + stamp;
    ASSERT_TRUE(QDir().mkpath(blocker));
    store->load(kProducerAgent);
    EXPECT_EQ(store->conversations().size(), 1u);  // the new state, in memory
    EXPECT_EQ(fileBytes(), original);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].rfind("Failed to save conversations: ", 0), 0u);
    store->addMessage(userMessage("still not over it"));
    EXPECT_EQ(fileBytes(), original);
    // Once it can be kept, the next save keeps it first, then writes.
    ASSERT_TRUE(QDir(blocker).removeRecursively());
    clock.advance(1);
    store->addMessage(userMessage("after"));
    ASSERT_EQ(keptFiles().size(), 1);
    QFile keptFile(files->appSupportDirectory() + "/" + keptFiles()[0]);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), original);
    ASSERT_EQ(onDisk().size(), 1u);
    EXPECT_EQ(onDisk()[0].messages.size(), 2u);
}

TEST_F(ConversationStoreRig, ActivatingAnAgent) {
    putFixture("conversations_out_of_order.json");
    store->load(kProducerAgent);
    // The current conversation's own agent: it stays, though "tie second" is as recent.
    Conversation older = store->conversationsFor(kProducerAgent)[2];
    store->setCurrentConversation(older);
    const qint64 before = writeStamp();
    store->activateAgent(kProducerAgent);
    EXPECT_EQ(store->currentConversation()->id, older.id);
    // An agent with conversations: its most recent, nothing written.
    store->activateAgent(kEngineerAgent);
    EXPECT_EQ(store->currentConversation()->title, "newest");
    EXPECT_EQ(store->fallbackAgentID(), kEngineerAgent);
    EXPECT_EQ(writeStamp(), before);
    // An agent with none: a new one, written.
    store->activateAgent(kCustomAgent);
    EXPECT_EQ(store->currentConversation()->agentID, kCustomAgent);
    EXPECT_EQ(store->conversations().front().id, store->currentConversation()->id);
    EXPECT_EQ(store->conversations().size(), 5u);
    EXPECT_EQ(onDisk().size(), 5u);
}

TEST_F(ConversationStoreRig, NewConversationsAndMessages) {
    store->load(kProducerAgent);
    store->activateAgent(kEngineerAgent);
    ASSERT_EQ(store->currentConversation()->agentID, kEngineerAgent);
    // No agent given: the current conversation's, not the fallback's.
    store->activateAgent(kEngineerAgent);
    store->createNewConversation();
    EXPECT_EQ(store->currentConversation()->agentID, kEngineerAgent);
    EXPECT_EQ(store->conversations().size(), 3u);  // every call makes a new one

    // No current conversation: one of the fallback agent, holding the message.
    store->setCurrentConversation(std::nullopt);
    store->createNewConversation();
    EXPECT_EQ(store->currentConversation()->agentID, kEngineerAgent);  // the fallback
    store->setCurrentConversation(std::nullopt);
    clock.advance(5);
    store->addMessage(userMessage("Tighten the low end"));
    ASSERT_TRUE(store->currentConversation());
    EXPECT_EQ(store->currentConversation()->agentID, kEngineerAgent);
    EXPECT_EQ(store->currentConversation()->title, "Tighten the low end");
    EXPECT_EQ(store->conversations().size(), 5u);

    // A message to an older conversation moves it to the front; the file holds it.
    const Conversation oldest = store->conversations().back();
    store->setCurrentConversation(oldest);
    clock.advance(5);
    store->addMessage(userMessage("Back to this one"));
    EXPECT_EQ(store->conversations().front().id, oldest.id);
    EXPECT_EQ(store->currentConversation()->messages.size(), 1u);
    const auto disk = onDisk();
    EXPECT_EQ(disk.front().id, oldest.id);
    ASSERT_EQ(disk.front().messages.size(), 1u);
    EXPECT_EQ(disk.front().messages[0].content, "Back to this one");
    EXPECT_EQ(disk.front().updatedAt, kClockStart + 10);
}

TEST_F(ConversationStoreRig, UpdatingAndDeleting) {
    putFixture("conversations_out_of_order.json");
    store->load(kProducerAgent);
    const qint64 before = writeStamp();
    Conversation stranger;
    stranger.title = "not stored";
    store->updateConversation(stranger);
    EXPECT_EQ(store->conversations().size(), 4u);
    EXPECT_EQ(writeStamp(), before);  // nothing written
    // An open conversation the list does not hold takes no message: the view
    // never shows one that was not stored.
    const Conversation opened = *store->currentConversation();
    store->setCurrentConversation(stranger);
    store->addMessage(userMessage("lost"));
    EXPECT_TRUE(store->currentConversation()->messages.empty());
    EXPECT_EQ(writeStamp(), before);
    store->setCurrentConversation(opened);

    // A message deleted from the current conversation.
    store->addMessage(userMessage("one"));
    const QUuid messageID = store->currentConversation()->messages[0].id;
    store->deleteMessage(messageID);
    EXPECT_TRUE(store->currentConversation()->messages.empty());
    EXPECT_TRUE(onDisk().front().messages.empty());

    // Not the current one: removed and written, the current stays.
    const Conversation current = *store->currentConversation();
    const Conversation other = store->conversationsFor(kEngineerAgent)[0];
    store->deleteConversation(other);
    EXPECT_EQ(store->currentConversation()->id, current.id);
    EXPECT_EQ(onDisk().size(), 3u);
    // The current one with a sibling of its agent: the sibling becomes current.
    store->deleteConversation(current);
    ASSERT_TRUE(store->currentConversation());
    EXPECT_EQ(store->currentConversation()->agentID, kProducerAgent);
    EXPECT_NE(store->currentConversation()->id, current.id);
    EXPECT_EQ(onDisk().size(), 2u);
    // The last one of its agent: a new empty one of that agent.
    store->deleteConversation(*store->currentConversation());
    store->deleteConversation(*store->currentConversation());
    EXPECT_EQ(store->currentConversation()->agentID, kProducerAgent);
    EXPECT_EQ(store->currentConversation()->title, "New Conversation");
    EXPECT_EQ(store->conversationsFor(kProducerAgent).size(), 1u);
    expectSameFields(onDisk(), store->conversations());
    // Conversations kept encoded between saves write the same bytes as encoding them all.
    store->addMessage(userMessage("again"));
    store->deleteConversation(store->conversations().back());  // an element of the list itself
    EXPECT_EQ(fileBytes().toStdString(), encodeConversations(store->conversations()));
}

TEST_F(ConversationStoreRig, AFailedSavePrintsOneLineAndKeepsTheLists) {
    struct Case {
        const char* what;
        std::function<bool()> block;  // false: cannot be set up here
        std::function<void()> unblock;
    };
    const Case cases[] = {
        {"a folder made read-only (mode 555)",
         [&] {
             if (::geteuid() == 0) return false;  // root writes anywhere
             readOnly = files->appSupportDirectory();
             return ::chmod(readOnly.toLocal8Bit().constData(), 0555) == 0;
         },
         [&] { ::chmod(readOnly.toLocal8Bit().constData(), 0755); }},
        {"a folder standing where the file goes",
         [&] { return QFile::remove(path()) && QDir().mkpath(path()); },
         [&] { QDir(path()).removeRecursively(); }},
    };
    int ran = 0;
    for (const auto& c : cases) {
        QFile::remove(path());
        store = makeStore();
        store->load(kProducerAgent);
        if (!c.block()) continue;
        ++ran;
        printed.clear();
        store->addMessage(userMessage("kept in memory"));
        // The writer's line reaches the GUI thread by itself, then no other.
        ASSERT_TRUE(backend::testing::wait_until([&] { return !printed.empty(); })) << c.what;
        store->flush();
        ASSERT_EQ(printed.size(), 1u) << c.what;
        EXPECT_EQ(printed[0].rfind("Failed to save conversations: ", 0), 0u) << printed[0];
        EXPECT_GT(printed[0].size(), std::string("Failed to save conversations: ").size());
        EXPECT_EQ(store->currentConversation()->messages.size(), 1u) << c.what;
        EXPECT_EQ(store->conversations().front().messages.size(), 1u) << c.what;
        c.unblock();
        store->createNewConversation();
        ASSERT_EQ(onDisk().size(), 2u) << c.what;  // the next save writes the whole state
        EXPECT_EQ(onDisk()[1].messages.size(), 1u) << c.what;
    }
    EXPECT_GE(ran, 1);
}

// Messages stored in a burst are written behind the GUI thread, each turn of
// the event loop handing over what it changed: a reader never finds the file
// half written, the file ends as the final state, and a store that goes (the
// application quitting) writes what was still waiting.
TEST_F(ConversationStoreRig, ABurstIsWrittenWholeAndAQuitWritesWhatWaits) {
    store->load(kProducerAgent);
    store->flush();
    std::atomic<bool> bursting{true};
    std::vector<std::string> unreadable;  // the reader's thread only until joined
    std::thread reader([&] {
        while (bursting) {
            QFile f(path());
            if (!f.open(QIODevice::ReadOnly)) {
                unreadable.push_back("missing");
                continue;
            }
            const QByteArray bytes = f.readAll();
            if (!decodeConversations(bytes.toStdString())) unreadable.push_back(bytes.toStdString());
        }
    });
    for (int i = 0; i < 300; ++i) {
        clock.advance(1);
        store->addMessage(userMessage("take " + std::to_string(i) + std::string(200, 'x')));
        if (i % 3 == 0) QCoreApplication::processEvents();
    }
    bursting = false;
    reader.join();
    EXPECT_TRUE(unreadable.empty()) << (unreadable.empty() ? "" : unreadable.front().substr(0, 200));
    EXPECT_EQ(fileBytes().toStdString(), encodeConversations(store->conversations()));

    for (int i = 0; i < 50; ++i) store->addMessage(userMessage("late " + std::to_string(i)));
    store->createNewConversation(kEngineerAgent);
    const std::vector<Conversation> last = store->conversations();
    store.reset();
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), encodeConversations(last));
    store = makeStore();
    store->load(kProducerAgent);
    expectSameFields(store->conversations(), last);
}

// The changes of one turn go to the writer as that turn ends, without a
// flush: the status line removed and the answer added land together, and a
// change made and undone in one turn still leaves the file as it stands.
TEST_F(ConversationStoreRig, ATurnsChangesReachTheFileWhenTheTurnEnds) {
    store->load(kProducerAgent);
    store->flush();
    auto fileNow = [&] {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? decodeConversations(f.readAll().toStdString())
                                           : std::expected<std::vector<Conversation>, std::string>();
    };
    const ChatMessage status = userMessage("working on it");
    store->addMessage(userMessage("first"));
    store->addMessage(status);
    store->deleteMessage(status.id);
    store->addMessage(userMessage("answer"));
    // Nothing waits on the writer here: only the event loop turns.
    std::vector<std::string> contents;
    ASSERT_TRUE(backend::testing::wait_until([&] {
        auto list = fileNow();
        if (!list || list->size() != 1) return false;
        contents.clear();
        for (const auto& m : list->front().messages) contents.push_back(m.content);
        return contents.size() == 2;
    }, 10000)) << "the turn's changes never reached the file";
    EXPECT_EQ(contents, (std::vector<std::string>{"first", "answer"}));
    EXPECT_EQ(fileBytes().toStdString(), encodeConversations(store->conversations()));
}

TEST_F(ConversationStoreRig, TheNextSaveGoesToAMovedDataFolder) {
    store->load(kProducerAgent);
    const QString first = path();
    store->addMessage(userMessage("before the move"));
    const QString moved = dir.filePath("Elsewhere");
    ASSERT_TRUE(QDir().mkpath(moved));
    files->relocateLibrary(moved);
    ASSERT_NE(path(), first);
    store->addMessage(userMessage("after the move"));
    const auto disk = onDisk();
    ASSERT_EQ(disk.size(), 1u);
    EXPECT_EQ(disk[0].messages.size(), 2u);
    // A fresh store over the moved folder reads it back equal, field by field.
    auto fresh = makeStore();
    fresh->load(kProducerAgent);
    expectSameFields(fresh->conversations(), store->conversations());
    EXPECT_EQ(fresh->currentConversation()->messages, store->currentConversation()->messages);
}

TEST_F(ConversationStoreRig, TheListModelFollowsWithoutAReset) {
    auto* model = store->conversationList();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    putFixture("conversations_out_of_order.json");
    store->load(kProducerAgent);
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->data(model->index(0), ConversationListModel::TitleRole).toString(), "newest");
    clock.advance(1000);
    store->setCurrentConversation(store->conversationsFor(kProducerAgent).back());  // "old"
    store->addMessage(userMessage("Renamed?"));
    EXPECT_EQ(moved.count(), 1);
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(model->data(model->index(0), ConversationListModel::TitleRole).toString(), "old");
    EXPECT_EQ(model->data(model->index(0), ConversationListModel::MessageCountRole).toInt(), 1);
    // One agent's: the sidebar's filter.
    model->setAgentIDText("5927daa4-0808-4922-bc1d-a588fa8a4a03");
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->agentIDText(), "5927DAA4-0808-4922-BC1D-A588FA8A4A03");
    store->createNewConversation(kProducerAgent);
    EXPECT_EQ(model->rowCount(), 1);
    model->setAgentIDText("");
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(resets.count(), 0);
}

}  // namespace
}  // namespace velkor::chat

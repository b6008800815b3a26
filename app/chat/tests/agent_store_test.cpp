// The agent store over a real INI file: loading, tidying, the built-ins kept
// present and first, the legacy repairs, the selection, and every change
// writing both keys (or, for the selection, only its own).
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "chat_test_support.hpp"
#include "velkor/chat/chat_stores.hpp"

namespace velkor::chat {
namespace {

// Neither id belongs to a built-in. The braces are for QUuid's constructor only; the store writes
// ids without them and in upper case.
const QUuid kStoredCustom("{0D5E7C3A-91B2-4F6E-8A1D-3C4B5A697887}");
const QUuid kStoredOther("{1A2B3C4D-5E6F-4A1B-8C2D-3E4F5A6B7C8D}");

// Returns a copy, so a test can edit it without touching the definition. Index 0 is the producer
// and 1 The Engineer; nothing checks the range.
ChatAgent builtInAgent(int i) {
    return ChatAgent::builtIns()[size_t(i)];
}

std::vector<QString> names(const std::vector<ChatAgent>& agents) {
    std::vector<QString> out;
    for (const auto& a : agents) out.push_back(a.nameText());
    return out;
}

// Each test gets its own temporary directory and INI file, so no stored value crosses from one
// test to another. Stores made within one test share the defaults object, which lets a second
// store read what the first wrote.
class AgentStoreRig : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps googletest from running the test body, which would
        // otherwise work without settings.
        ASSERT_TRUE(dir.isValid());
        ini = dir.filePath("defaults.ini");
        defaults = std::make_unique<foundation::SettingsDefaults>(ini);
    }
    std::unique_ptr<AgentStore> makeStore() {
        // The logger captures the fixture, so a store must not outlive it; stores held in test
        // bodies are gone before the fixture is destroyed.
        return std::make_unique<AgentStore>(*defaults, nullptr,
                                            [this](const std::string& l) { lines.push_back(l); });
    }
    void storeList(const std::string& text) {
        // Writes the bytes directly under the key, bypassing any store, so untidy or damaged text
        // reaches load() exactly as given.
        defaults->setValue(kAgentsKey, QByteArray::fromStdString(text));
    }
    std::vector<ChatAgent> storedList() const {
        const QByteArray bytes = defaults->value(kAgentsKey).toByteArray();
        auto list = decodeAgents(bytes.toStdString());
        // A list that does not decode is reported with its bytes, and the empty list returned
        // instead lets the caller's comparison run.
        EXPECT_TRUE(list.has_value()) << bytes.toStdString();
        return list.value_or(std::vector<ChatAgent>{});
    }
    std::optional<QString> storedSelection() const {
        return defaults->stringValue(kSelectedAgentKey);
    }
    QByteArray iniBytes() {
        // The file may lag behind the values in memory, so they are flushed before it is read.
        defaults->sync();
        QFile f(ini);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Declared before defaults and therefore destroyed after it, so the directory still exists
    // while the settings object is torn down.
    QTemporaryDir dir;
    QString ini;
    std::unique_ptr<foundation::SettingsDefaults> defaults;
    std::vector<std::string> lines;
};

TEST_F(AgentStoreRig, FirstStartWritesTheBuiltInsAndTheProducersSelection) {
    auto store = makeStore();
    // Construction reads nothing; even the built-ins appear only once load() has run.
    EXPECT_TRUE(store->agents().empty());
    EXPECT_EQ(store->selectedAgent(), builtInAgent(0));  // before load: the default definition
    store->load();
    EXPECT_EQ(store->agents(), ChatAgent::builtIns());
    EXPECT_EQ(store->selectedAgentID(), ChatAgent::velkorAgentID);
    // Checked apart from the content because toByteArray() also converts a string, so storedList()
    // would not notice a change of stored type.
    EXPECT_EQ(defaults->value(kAgentsKey).typeId(), QMetaType::QByteArray);
    EXPECT_EQ(storedList(), ChatAgent::builtIns());
    EXPECT_EQ(storedSelection(), "7C701E35-39C2-4A03-84E7-E7A8D8F3B201");
    EXPECT_TRUE(lines.empty());
}

TEST_F(AgentStoreRig, LoadingPutsTheBuiltInsFirstAndTidiesTheRest) {
    ChatAgent custom = ChatAgent::blankTemplate();
    custom.id = kStoredCustom;
    custom.name = "Beat Doctor";
    // Only the prompt differs from the definition, and the legacy repair leaves that field alone,
    // so the edit can be followed through the cases.
    ChatAgent editedProducer = builtInAgent(0);
    editedProducer.systemPrompt = "Mine.";
    ChatAgent other = custom;
    other.id = kStoredOther;
    other.name = "Mixer";
    struct Case {
        const char* what;
        std::vector<ChatAgent> stored;
        std::vector<QString> names;
    } cases[] = {
        {"without The Engineer", {editedProducer, custom},
         {"Vantorel", "The Engineer", "Beat Doctor"}},
        {"custom agents only", {other, custom}, {"Vantorel", "The Engineer", "Mixer", "Beat Doctor"}},
        {"built-ins after the custom ones", {custom, builtInAgent(1), editedProducer},
         {"Vantorel", "The Engineer", "Beat Doctor"}},
    };
    // Custom agents keep their relative order, as Mixer before Beat Doctor shows in the second
    // case, while the built-ins move to the front from wherever they were.
    for (const auto& c : cases) {
        storeList(encodeAgents(c.stored));
        auto store = makeStore();
        store->load();
        EXPECT_EQ(names(store->agents()), c.names) << c.what;
        // Holds both where The Engineer was missing and had to be added and where it was stored
        // behind a custom agent.
        EXPECT_EQ(store->agents()[1], builtInAgent(1)) << c.what;
        // Loading also writes the tidied list back, so memory and settings agree before any edit
        // is made.
        EXPECT_EQ(storedList(), store->agents()) << c.what;
    }
    // The user's edit of a built-in survives.
    EXPECT_EQ(makeStore()->agents().size(), 0u);
    auto store = makeStore();
    store->load();
    // The settings hold what the last case wrote back, so the edit has by now survived two loads:
    // one that moved the producer forward and one that found it in front.
    EXPECT_EQ(store->agents()[0].systemPrompt, "Mine.");
}

TEST_F(AgentStoreRig, TheProducersLegacyNameIconAndSummaryAreRepaired) {
    storeList(testing::fixtureText("agents_legacy_producer.json"));
    auto store = makeStore();
    store->load();
    const auto& agents = store->agents();
    // Fatal, because the checks below index up to 2.
    ASSERT_EQ(agents.size(), 3u);
    const ChatAgent& producer = agents[0];
    EXPECT_EQ(producer.name, "Vantorel");
    EXPECT_EQ(producer.iconSystemName, "gearshape.2");
    EXPECT_EQ(producer.summary, builtInAgent(0).summary);
    EXPECT_TRUE(producer.isBuiltIn);
    EXPECT_EQ(producer.systemPrompt, "Be a producer.");  // other fields kept
    EXPECT_EQ(producer.customInstructions, "Short answers.");
    EXPECT_EQ(producer.accentColorHex, "#7C3AED");
    EXPECT_EQ(producer.modelID, "gpt-4o");
    EXPECT_EQ(producer.temperature, 0.9);
    EXPECT_EQ(producer.enabledToolIDs, std::vector<std::string>{"generate_music"});
    // The legacy summary elsewhere stays.
    EXPECT_EQ(agents[1].summary, ChatAgent::legacyVelkorSummaries()[0]);
    // The Engineer at index 1 and the custom agent at index 2 carry the same old summary and keep
    // it, so the repair depends on which agent holds the text and not on the text alone.
    EXPECT_EQ(agents[2].summary, ChatAgent::legacyVelkorSummaries()[0]);
    // A blank name, repeated tools, a blank remote id, padded texts.
    EXPECT_EQ(agents[2].name, "Untitled Agent");
    EXPECT_EQ(agents[2].enabledToolIDs, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(agents[2].tarvixAgentID);
    EXPECT_EQ(agents[2].modelID, "m");

    // "Velkor " is the legacy name too once trimmed; the second summary is legacy as well.
    ChatAgent spaced = builtInAgent(0);
    // The trailing space requires trimming to happen before the comparison with the legacy name;
    // in the other order the result would be a trimmed but unrepaired "Velkor".
    spaced.name = "Velkor ";
    spaced.iconSystemName = "music.mic";
    spaced.summary = ChatAgent::legacyVelkorSummaries()[1];
    storeList(encodeAgents({spaced}));
    auto again = makeStore();
    again->load();
    EXPECT_EQ(again->agents()[0], builtInAgent(0));
    // "Velkor" elsewhere than the producer is a name like any other.
    ChatAgent namesake = ChatAgent::blankTemplate();
    namesake.name = "Velkor";
    // normalize works on a plain list without settings. It puts the two built-ins in front, so the
    // single agent passed in lands at index 2.
    EXPECT_EQ(AgentStore::normalize({namesake})[2].name, "Velkor");
}

TEST_F(AgentStoreRig, SanitisingEachField) {
    ChatAgent a = ChatAgent::blankTemplate();
    a.name = " \n Name \t";
    a.summary = "  s ";
    a.systemPrompt = "\n p \n";
    a.customInstructions = " i ";
    // A no-break space and an em space: trimming has to cover Unicode blanks as well as the ASCII
    // ones.
    a.modelID = "\u00A0model\u2003";
    a.tarvixAgentID = "  remote ";
    // Four entries with one repeat come out as three in alphabetical order, so the order in which
    // tools were ticked is not kept.
    a.enabledToolIDs = {"zeta", "generate_music", "zeta", "alpha"};
    a.iconSystemName = "  icon ";
    a.accentColorHex = " #fff ";
    const ChatAgent s = AgentStore::sanitized(a);
    EXPECT_EQ(s.name, "Name");
    EXPECT_EQ(s.summary, "s");
    EXPECT_EQ(s.systemPrompt, "p");
    EXPECT_EQ(s.customInstructions, "i");
    EXPECT_EQ(s.modelID, "model");
    EXPECT_EQ(s.tarvixAgentID, std::optional<std::string>("remote"));
    EXPECT_EQ(s.enabledToolIDs, (std::vector<std::string>{"alpha", "generate_music", "zeta"}));
    EXPECT_EQ(s.iconSystemName, "  icon ");  // not tidied
    EXPECT_EQ(s.accentColorHex, " #fff ");
    // The id must pass through unchanged, since the selection refers to an agent by it.
    EXPECT_EQ(s.id, a.id);
    EXPECT_EQ(s.temperature, a.temperature);
}

TEST_F(AgentStoreRig, TheSelection) {
    struct Case {
        const char* what;
        std::optional<QString> stored;
        QUuid selected;
    } cases[] = {
        {"lower case is accepted", "5927daa4-0808-4922-bc1d-a588fa8a4a03",
         ChatAgent::engineerAgentID},
        {"a dangling id gives the producer", "11111111-2222-4333-8444-555555555555",
         ChatAgent::velkorAgentID},
        {"not a UUID gives the producer", "The Engineer", ChatAgent::velkorAgentID},
        {"braces are no UUID text here", "{5927DAA4-0808-4922-BC1D-A588FA8A4A03}",
         ChatAgent::velkorAgentID},
    };
    for (const auto& c : cases) {
        // With no list stored, load() installs just the two built-ins, so The Engineer's id
        // resolves and the 11111111 one dangles. The selection left by the previous case is
        // overwritten on the next line.
        defaults->remove(kAgentsKey);
        if (c.stored) defaults->setValue(kSelectedAgentKey, *c.stored);
        auto store = makeStore();
        store->load();
        EXPECT_EQ(store->selectedAgentID(), c.selected) << c.what;
        // The resolved choice is written back: 5927daa4 becomes 5927DAA4, and a text that was not
        // accepted is replaced by the producer's id.
        EXPECT_EQ(storedSelection(), c.selected.toString(QUuid::WithoutBraces).toUpper()) << c.what;
    }
}

TEST_F(AgentStoreRig, DeletingRefusesBuiltInsAndReselectsTheProducer) {
    storeList(testing::fixtureText("agents_custom_built_in.json"));
    auto store = makeStore();
    store->load();
    // Later lines rely on this layout: the built-ins at 0 and 1, the flagged Pinned Helper at 2,
    // and the agent with kStoredOther at 3.
    ASSERT_EQ(store->agents().size(), 4u);
    EXPECT_TRUE(store->agents()[2].isBuiltIn);  // a custom agent flagged built in keeps it

    const QByteArray before = iniBytes();
    // The braced list copies the three agents before the first call, so the loop does not depend
    // on the store's list staying unchanged.
    for (const ChatAgent& refused : {store->agents()[0], store->agents()[1], store->agents()[2]})
        store->deleteAgent(refused);
    EXPECT_EQ(store->agents().size(), 4u);
    EXPECT_EQ(iniBytes(), before);  // nothing written

    store->selectAgent(kStoredOther);
    EXPECT_EQ(storedSelection(), "1A2B3C4D-5E6F-4A1B-8C2D-3E4F5A6B7C8D");
    // Snapshot for the check below that deleting rewrites the list as well as the selection.
    const QByteArray listBefore = defaults->value(kAgentsKey).toByteArray();
    store->deleteAgent(store->agents()[3]);
    EXPECT_EQ(store->selectedAgentID(), ChatAgent::velkorAgentID);
    EXPECT_EQ(storedSelection(), "7C701E35-39C2-4A03-84E7-E7A8D8F3B201");
    EXPECT_NE(defaults->value(kAgentsKey).toByteArray(), listBefore);
    EXPECT_EQ(names(storedList()),
              (std::vector<QString>{"Vantorel", "The Engineer", "Pinned Helper"}));
    // Deleting an agent not selected leaves the selection.
    store->selectAgent(ChatAgent::engineerAgentID);
    // This agent was refused above while its flag was set. Only the flag on the copy differs now,
    // and the deletion goes through.
    ChatAgent unflagged = store->agents()[2];
    unflagged.isBuiltIn = false;  // the flag on the caller's copy decides, not the stored one
    store->deleteAgent(unflagged);
    EXPECT_EQ(store->selectedAgentID(), ChatAgent::engineerAgentID);
    EXPECT_EQ(store->agents().size(), 2u);
}

TEST_F(AgentStoreRig, SelectingWritesOnlyTheSelection) {
    auto store = makeStore();
    store->load();
    // Not a valid agent list, so no store would write it; it survives only as long as nobody
    // touches the key.
    defaults->setValue(kAgentsKey, QByteArray("marker"));
    QSignalSpy spy(store.get(), &AgentStore::selectedAgentIDChanged);
    store->selectAgent(kStoredOther);  // not checked against the list
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(storedSelection(), "1A2B3C4D-5E6F-4A1B-8C2D-3E4F5A6B7C8D");
    EXPECT_EQ(defaults->value(kAgentsKey).toByteArray(), "marker");
    // The unknown id stays selected while selectedAgent() answers with the producer, so the two
    // can name different agents.
    EXPECT_EQ(store->selectedAgent(), builtInAgent(0));  // dangling: the producer's default
    // Setting it directly publishes and writes nothing.
    store->setSelectedAgentID(ChatAgent::engineerAgentID);
    EXPECT_EQ(spy.count(), 2);
    // Still the id from selectAgent: a choice made through the setter lives in memory only.
    EXPECT_EQ(storedSelection(), "1A2B3C4D-5E6F-4A1B-8C2D-3E4F5A6B7C8D");
    EXPECT_EQ(store->selectedAgentIDText(), "5927DAA4-0808-4922-BC1D-A588FA8A4A03");
}

TEST_F(AgentStoreRig, DuplicateAndUpsert) {
    auto store = makeStore();
    store->load();
    // A choice other than the default, so the check after duplicating can show that the copy does
    // not take over the selection.
    store->selectAgent(ChatAgent::engineerAgentID);
    const ChatAgent copy = store->duplicate(builtInAgent(1));
    EXPECT_EQ(copy.name, "The Engineer Copy");
    EXPECT_FALSE(copy.isBuiltIn);
    EXPECT_NE(copy.id, ChatAgent::engineerAgentID);
    ASSERT_EQ(store->agents().size(), 3u);
    EXPECT_EQ(store->agents()[2], copy);
    EXPECT_EQ(store->selectedAgentID(), ChatAgent::engineerAgentID);
    EXPECT_EQ(storedList(), store->agents());

    // A built-in's id with the flag off: stored flagged, in its place.
    ChatAgent impostor = ChatAgent::blankTemplate();
    // The template's flag is off, so the flag seen afterwards was set by the store because of the
    // id.
    impostor.id = ChatAgent::velkorAgentID;
    impostor.name = " Producer Two ";
    store->upsert(impostor);
    EXPECT_EQ(store->agents()[0].name, "Producer Two");
    EXPECT_TRUE(store->agents()[0].isBuiltIn);
    EXPECT_EQ(store->agents().size(), 3u);

    // Editing The Engineer, then upserting its default definition, restores every field.
    ChatAgent edited = builtInAgent(1);
    // One text altered, one optional cleared and one list shortened, so the equality after the
    // second upsert covers each kind of field.
    edited.systemPrompt = "Different.";
    edited.temperature.reset();
    edited.enabledToolIDs = {"export_track"};
    store->upsert(edited);
    EXPECT_EQ(store->agents()[1].systemPrompt, "Different.");
    store->upsert(builtInAgent(1));
    EXPECT_EQ(store->agents()[1], builtInAgent(1));
    EXPECT_EQ(storedList()[1], builtInAgent(1));

    // A new agent is appended, tidied.
    ChatAgent fresh = ChatAgent::blankTemplate();
    fresh.name = "  Fresh ";
    store->upsert(fresh);
    EXPECT_EQ(store->agents().back().name, "Fresh");
    EXPECT_EQ(store->agents().back().id, fresh.id);

    // What one store wrote, a fresh one reads back equal; the stored text is JSON.
    auto reread = makeStore();
    reread->load();
    EXPECT_EQ(reread->agents(), store->agents());
    EXPECT_EQ(reread->selectedAgentID(), store->selectedAgentID());
    // The INI format escapes values, so the raw bytes go to a file of their own for the outside
    // parser.
    const QString json = dir.filePath("agents.json");
    QFile out(json);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(defaults->value(kAgentsKey).toByteArray());
    out.close();
    QProcess check;
    check.start("python3", {"-m", "json.tool", json});
    // Needs python3 on the path; a failed start or a run of more than 30 seconds ends the test
    // here.
    ASSERT_TRUE(check.waitForFinished(30000));
    // The tool exits non-zero on invalid JSON, a judgement independent of the program's own
    // encoder and decoder.
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
}

TEST_F(AgentStoreRig, RepeatedIdsKeepTheFirst) {
    storeList(testing::fixtureText("agents_duplicate_ids.json"));
    auto store = makeStore();
    store->load();
    // Index 1 is The Engineer's slot and bears a stored name, so the first entry wins for a
    // built-in's id as it does for a custom one.
    EXPECT_EQ(names(store->agents()), (std::vector<QString>{"Vantorel", "Engineer A", "First"}));
    EXPECT_EQ(names(storedList()), (std::vector<QString>{"Vantorel", "Engineer A", "First"}));
}

TEST_F(AgentStoreRig, AnUndecodableListIsKeptBeforeTheBuiltInsReplaceIt) {
    const std::string damaged = testing::fixtureText("agents_undecodable_element.json");
    storeList(damaged);
    auto store = makeStore();
    store->load();
    // Nothing is salvaged from a list with one bad element; the result is the built-ins alone.
    EXPECT_EQ(store->agents(), ChatAgent::builtIns());
    EXPECT_EQ(storedList(), ChatAgent::builtIns());
    // The bytes are kept unaltered under a second key, as the first key now holds the built-ins.
    EXPECT_EQ(defaults->value(kUnreadableAgentsKey).toByteArray(),
              QByteArray::fromStdString(damaged));
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the line free.
    EXPECT_EQ(lines[0].rfind("[ChatStore] Kept an unreadable agent list as "
                             "velkor_chat_agents_v1_unreadable", 0),
              0u);
    // A later damaged value replaces the older copy.
    storeList("not json");
    // The temporary store is gone after this statement, but what it wrote stays in the shared
    // settings.
    makeStore()->load();
    EXPECT_EQ(defaults->value(kUnreadableAgentsKey).toByteArray(), "not json");
    // A readable list keeps nothing aside.
    defaults->remove(kUnreadableAgentsKey);
    // The load before this one replaced "not json" with the built-ins, so this one reads a good
    // list.
    makeStore()->load();
    EXPECT_FALSE(defaults->contains(kUnreadableAgentsKey));
}

TEST_F(AgentStoreRig, TheListModelFollowsWithoutAReset) {
    auto store = makeStore();
    auto* model = store->agentList();
    // The spies are attached before load(), so they see the first fill too.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    store->load();
    EXPECT_EQ(model->rowCount(), 2);
    // Neighbouring new rows arrive as one insertion.
    ASSERT_EQ(inserted.count(), 1);
    // The signal carries parent, first row and last row, so arguments 1 and 2 give the range 0 to
    // 1.
    EXPECT_EQ(inserted.first().at(1).toInt(), 0);
    EXPECT_EQ(inserted.first().at(2).toInt(), 1);
    const ChatAgent copy = store->duplicate(builtInAgent(1));
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->data(model->index(2), AgentListModel::NameRole).toString(),
              "The Engineer Copy");
    EXPECT_EQ(model->data(model->index(2), AgentListModel::IdRole).toString(), copy.idText());
    ChatAgent renamed = copy;
    renamed.name = "Renamed";
    store->upsert(renamed);
    // An upsert under a known id changes its row in place instead of removing and inserting it.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 2);
    store->deleteAgent(renamed);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(moved.count(), 0);
    // A reset would make attached views drop their selection, which the row-wise signals avoid.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(model->data(model->index(1), AgentListModel::AgentRole).value<ChatAgent>(),
              builtInAgent(1));
}

}  // namespace
}  // namespace velkor::chat

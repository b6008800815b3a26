// The agents pane's presenter over the real agent store (a temporary INI),
// the real conversation store (a temporary data folder) and the remote agent
// service's registration against the loopback double over TLS: the rows'
// faces and actions, the editor sheet's seed and save, the delete
// confirmation, reset, and every registration outcome.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include "chat_test_support.hpp"
#include "velkor/chat/agent_display.hpp"
#include "velkor/chat/chat_stores.hpp"
#include "velkor/chat/view/agent_row_buttons.hpp"
#include "velkor/chat/view/agent_settings_presenter.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/assistant/tarvix.hpp"
#include "velkor/assistant/tarvix_runtime.hpp"
#include "velkor/testing/endpoint_double.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::chat::view {
namespace {

using velkor::testing::EndpointDouble;
using velkor::testing::json_reply;
using velkor::testing::status_reply;
namespace tarvix = assistant;

// The two user agents have fixed ids, so a case can name their rows and find their conversations
// again after the stores are reloaded. The other two stand for the built-in agents' own ids, which
// the agent store supplies without any upsert here.
const QUuid kCoach("{0D5E7C3A-91B2-4F6E-8A1D-3C4B5A697887}");
const QUuid kSinger("{1A2B3C4D-5E6F-4A1B-8C2D-3E4F5A6B7C8D}");
const QUuid kProducer = ChatAgent::velkorAgentID;
const QUuid kEngineer = ChatAgent::engineerAgentID;
// The registration cases search notices and log lines for this text, so it has to be something
// that cannot turn up there by chance.
constexpr const char* kKey = "tv-secret-key-123";

// The form in which the pane takes ids, the row items are named and the selection is saved. QUuid
// writes lower case in braces, so both are changed: kCoach becomes
// 0D5E7C3A-91B2-4F6E-8A1D-3C4B5A697887. A lower-case id would miss the row named "agentRow-" plus
// this text.
QString text(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Runs the event loop in short turns until `done` holds. The condition is tested before the first
// turn, so one that already holds returns at once with no event handled. There is no time limit,
// so the condition has to be one that events will bring about.
void spinUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Builds the stores afresh for each case and hands the pane plain pointers to them. Members are
// destroyed in reverse order of declaration, so the network manager goes first, then the pane,
// then the stores it points at, and the temporary folder last. A new member that uses another has
// to be declared after it.
class AgentPaneRig : public ::testing::Test {
  public:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<foundation::SettingsDefaults>(dir.filePath("defaults.ini"));
        // The settings object and the secret store are installed for the whole process, so both go
        // in before the stores are built and before the key item is touched. The delete below then
        // acts on the rig's own secrets and leaves the case without a key.
        foundation::install_defaults(defaults.get());
        foundation::KeychainStore::install(&secrets);
        tarvix::TarvixKeychain::item().deleteItem();
        files = std::make_unique<library::FileStore>(*defaults, dir.filePath("Data"),
                                                     [](const std::string&) {});
        agents = std::make_unique<AgentStore>(*defaults, nullptr, [](const std::string&) {});
        // Loading from an empty INI gives the two built-in agents with the producer selected. With
        // the coach and the singer added below the order is producer, engineer, coach, singer: the
        // four agents, and the indexes 1 and 2, that the cases count on.
        agents->load();
        ChatAgent coach = ChatAgent::blankTemplate();
        coach.id = kCoach;
        coach.name = "Bass Coach";
        // An empty summary makes the row fall back to "No description", while the singer's real
        // one is shown as it stands.
        coach.summary = "";
        agents->upsert(coach);
        ChatAgent singer = ChatAgent::blankTemplate();
        singer.id = kSinger;
        singer.name = "Vocal Coach";
        singer.summary = "Breath and pitch";
        // The remote id gives the singer its badge and the "Update" title. The coach has none and
        // is offered "Register".
        singer.tarvixAgentID = "tx-9";
        agents->upsert(singer);
        conversations = makeConversations();
        conversations->load(kProducer);
        // Two of the coach's conversations (the later one newest), one of
        // the engineer's, and the producer's current one made last.
        for (QUuid agent : {kCoach, kEngineer, kCoach}) {
            // Time moves on before each conversation is made, so no two share a time and the
            // newest-first order is settled.
            clock.advance(10);
            conversations->createNewConversation(agent);
            ChatMessage m;
            m.content = "hello " + agent.toString().toStdString();
            conversations->addMessage(m);
        }
        // The list has its newest conversation in front, and the loop's last turn was the coach's
        // second one, so the front is the conversation that selecting the coach should lead to.
        coachNewest = conversations->conversations().front().id;
        clock.advance(10);
        // Leaves a conversation of the selected producer as the current one, so a case that moves
        // to the coach's or the engineer's sees a real change.
        conversations->activateAgent(kProducer);
        conversations->createNewConversation(kProducer);
        pane.setAgentStore(agents.get());
        pane.setConversationStore(conversations.get());
        pane.setSettingsObject(&settings);
        // Keeps the editor's home inside the temporary folder, away from the home folder of
        // whoever runs the tests.
        pane.setEditorHome(dir.filePath("home"));
    }
    void TearDown() override {
        // The key goes while the in-memory store is still installed. Both installed pointers are
        // then cleared, because the objects behind them are members and die with the rig.
        tarvix::TarvixKeychain::item().deleteItem();
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
    }
    // Makes a further store over the same files. SetUp uses it for the main store, and the
    // deletion case for a second one that can know about earlier conversations only from what was
    // written to disk.
    std::unique_ptr<ConversationStore> makeConversations() {
        return std::make_unique<ConversationStore>(files.get(), nullptr,
                                                   [](const std::string&) {});
    }
    QByteArray storedAgents() const { return defaults->value(kAgentsKey).toByteArray(); }
    QByteArray conversationsFile() const {
        // Pending writes are flushed first, so two readings differ when anything was changed in
        // between, even if the store had not saved it yet. A file that cannot be opened reads as
        // empty bytes.
        conversations->flush();
        QFile f(files->appSupportDirectory() + "/conversations.json");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // An unknown id gives a blank agent instead of a failure, so this cannot show that an agent is
    // gone. The cases that delete ask the store itself with has_value().
    ChatAgent agent(const QUuid& id) const { return agents->agent(id).value_or(ChatAgent{}); }
    QUuid current() const { return conversations->currentConversationValue().id; }
    QUuid currentAgent() const { return conversations->currentConversationValue().agentID; }
    // Writes the service's base address into the settings. Registrations started afterwards go
    // there; one already sent stays with the service it was sent to, which the case with two held
    // replies depends on.
    void pointAt(const EndpointDouble& e) {
        defaults->setValue(tarvix::TarvixConfig::kBaseKey, QString::fromStdString(e.base_url()));
    }
    // Makes the seam through which the pane reaches the double over TLS. The certificate is
    // generated for the run, so no system authority vouches for it and it has to be handed over as
    // trusted. The check is an EXPECT because a fatal assertion cannot stand in a function that
    // returns a value.
    tarvix::HttpSeam trustingSeam() {
        tarvix::HttpSeam seam;
        seam.manager = &network;
        QFile cert(QString::fromStdString(tls.cert));
        EXPECT_TRUE(cert.open(QIODevice::ReadOnly));
        seam.trusted = QSslCertificate::fromData(cert.readAll());
        return seam;
    }

    testing::ChatClock clock;
    QTemporaryDir dir;
    std::unique_ptr<foundation::SettingsDefaults> defaults;
    foundation::InMemorySecretStore secrets;
    std::unique_ptr<library::FileStore> files;
    std::unique_ptr<AgentStore> agents;
    std::unique_ptr<ConversationStore> conversations;
    ai_settings::LLMProviderSettings settings;
    AgentSettingsPresenter pane;
    QUuid coachNewest;
    std::size_t mark = 0;  // a case's own figure from before its action
    // The files are written under `dir`, so `dir` has to be declared earlier: members are
    // initialised in the order of their declaration.
    velkor::testing::TlsFiles tls = velkor::testing::make_certificate(
        (dir.path() + "/tls").toStdString());
    QNetworkAccessManager network;
};

TEST_F(AgentPaneRig, RowsShowTheirBadgesAndOfferOnlyWhatTheRuleAllows) {
    ChatAgent emptyID = agent(kCoach);
    // A remote id that is present but empty is a state of its own, distinct from none at all. It
    // shows no badge, as if there were none, yet the title is already "Update", as if there were
    // one.
    emptyID.tarvixAgentID = "";
    // The flags are filled by position, so their order matters. The engineer's true, false, false,
    // true, false, true, false reads: built-in, not active, no remote badge, Use offered, no
    // registration, reset offered, no deletion.
    struct Case {
        const char* name;
        ChatAgent agent;
        QString summary;
        bool builtIn, active, tarvix, use, reg, reset, del;
        QString registerTitle;
    };
    const std::vector<Case> cases = {
        {"the selected producer", agent(kProducer), QString::fromStdString(agent(kProducer).summary),
         true, true, false, false, false, true, false, ""},
        {"the engineer", agent(kEngineer), QString::fromStdString(agent(kEngineer).summary), true,
         false, false, true, false, true, false, ""},
        {"a user agent without a remote id", agent(kCoach), "No description", false, false, false,
         true, true, false, true, "Register in Tarvix"},
        {"a user agent with a remote id", agent(kSinger), "Breath and pitch", false, false, true,
         true, true, false, true, "Update in Tarvix"},
        {"a user agent with an empty remote id", emptyID, "No description", false, false, false,
         true, true, false, true, "Update in Tarvix"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Applies the rule directly to the case's agent, with the producer as the store's
        // selection. The pane is not involved until after the loop, so a failure here lies in the
        // rule and not in the pane's lookup.
        const AgentRowFace f = agentRowFace(c.agent, agents->selectedAgentID());
        EXPECT_EQ(f.name, c.agent.nameText());
        EXPECT_EQ(f.summaryText, c.summary);
        EXPECT_EQ(f.showsBuiltInBadge, c.builtIn);
        EXPECT_EQ(f.showsActiveBadge, c.active);
        EXPECT_EQ(f.showsTarvixBadge, c.tarvix);
        EXPECT_EQ(f.showsUse, c.use);
        EXPECT_EQ(f.offersRegister, c.reg);
        EXPECT_EQ(f.offersReset, c.reset);
        EXPECT_EQ(f.offersDelete, c.del);
        EXPECT_EQ(f.registerTitle, c.registerTitle);
        // The "Built-in" badge wears the agent's own accent.
        EXPECT_EQ(f.accentColor, colorFromHex(c.agent.accentText()));
    }
    // The check in the loop would also pass if both built-ins had the same accent, so this shows
    // that the colour really tells them apart.
    EXPECT_NE(agentRowFace(agent(kProducer), {}).accentColor,
              agentRowFace(agent(kEngineer), {}).accentColor);
    // The pane's rows follow the store, in its order, and the selection moves
    // "Active" and "Use" together.
    const auto rows = pane.rowFaces();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].name, "Bass Coach");
    // The selection is changed in the store and not through the pane, so the faces read next show
    // that the pane follows the store instead of keeping a selection of its own.
    agents->selectAgent(kCoach);
    EXPECT_TRUE(pane.rowFace(text(kCoach))->showsActiveBadge);
    EXPECT_FALSE(pane.rowFace(text(kCoach))->showsUse);
    EXPECT_FALSE(pane.rowFace(text(kProducer))->showsActiveBadge);
    EXPECT_TRUE(pane.rowFace(text(kProducer))->showsUse);
    // Text that does not parse as an id gives no face at all, not the face of a blank agent.
    EXPECT_FALSE(pane.rowFace("not an id").has_value());
}

// A row's avatar: the assistant's face for the producer whatever its icon,
// else the tile with the agent's symbol, bare for an icon the set lacks.
TEST_F(AgentPaneRig, ARowsAvatarIsTheAssistantsForTheProducerElseItsSymbol) {
    // The edit changes the icon but keeps the id. The producer is still known as such, so its row
    // keeps the assistant's face while `symbol` reports the edited icon.
    ChatAgent editedProducer = agent(kProducer);
    editedProducer.iconSystemName = "music.mic";
    // A name the icon set lacks comes back as an empty symbol, which leaves the tile bare.
    ChatAgent unknownIcon = agent(kCoach);
    unknownIcon.iconSystemName = "no.such.symbol";
    ChatAgent mic = agent(kCoach);
    mic.iconSystemName = "music.mic";
    struct Case {
        const char* name;
        ChatAgent agent;
        bool producer;
        QString symbol;
    };
    const std::vector<Case> cases = {
        {"the producer after its icon was edited", editedProducer, true, "music.mic"},
        {"the engineer", agent(kEngineer), false, "waveform.and.magnifyingglass"},
        {"a user agent's own icon", mic, false, "music.mic"},
        {"an icon the set lacks", unknownIcon, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AgentRowFace f = agentRowFace(c.agent, {});
        EXPECT_EQ(f.producer, c.producer);
        EXPECT_EQ(f.symbol, c.symbol);
    }
}

// The row's face object shows the same face as the rule whichever of agent
// and selection is set first, and once read tells its readers when it
// changes, not when a set leaves it as it was. Before any read there is no
// one to tell.
TEST_F(AgentPaneRig, ARowsFaceFollowsItsAgentAndTheSelection) {
    // One step sets the agent, the selection or neither; an empty optional leaves that side as it
    // was. `changes` says whether the face should signal during the step.
    struct Step {
        const char* name;
        std::optional<ChatAgent> agent;
        std::optional<QUuid> selected;
        bool changes;
    };
    ChatAgent renamed = agent(kCoach);
    renamed.name = "Low End Coach";
    // In the first run nothing has read the face when the coach is set, so no signal is due. The
    // checks after that step read it, and from then on a real change signals. Selecting the coach
    // trades Use for Active; selecting it again alters nothing; selecting the producer turns the
    // two back. The second run sets the selection first, and the third starts by reading a face
    // that has nothing set.
    const std::vector<std::vector<Step>> runs = {
        {{"agent first, unread", agent(kCoach), {}, false},
         {"then selected", {}, kCoach, true},
         {"selected again", {}, kCoach, false},
         {"another selected", {}, kProducer, true},
         {"renamed", renamed, {}, true},
         {"the same agent again", renamed, {}, false}},
        {{"selection first, unread", {}, kProducer, false},
         {"then the producer", agent(kProducer), {}, true},
         {"then the engineer", agent(kEngineer), {}, true},
         {"the engineer selected", {}, kEngineer, true}},
        {{"read blank", {}, {}, false},
         {"then the coach", agent(kCoach), {}, true},
         {"the coach selected", {}, kCoach, true}},
    };
    for (const auto& run : runs) {
        // Each run needs a new face, since one that has been read cannot go back to the unread
        // state that the first step is about.
        AgentSettingsRowFace face;
        int changed = 0;
        QObject::connect(&face, &AgentSettingsRowFace::changed, [&] { ++changed; });
        // A blank agent takes a fresh id: the ids are compared once one is set.
        ChatAgent shown;
        bool agentSet = false;
        QUuid selected;
        for (const auto& step : run) {
            SCOPED_TRACE(step.name);
            const int before = changed;
            if (step.agent) {
                shown = *step.agent;
                agentSet = true;
                face.setAgent(shown);
            }
            if (step.selected) {
                selected = *step.selected;
                face.setSelectedAgentID(text(selected));
            }
            // Asks for at least one signal or none, not for an exact number. A single set may
            // therefore signal more than once without failing.
            EXPECT_EQ(changed > before, step.changes);
            const AgentRowFace want = agentRowFace(shown, selected);
            if (agentSet) EXPECT_EQ(face.agentID(), shown.idText());
            EXPECT_EQ(face.name(), want.name);
            EXPECT_EQ(face.summaryText(), want.summaryText);
            EXPECT_EQ(face.accentColor(), want.accentColor);
            EXPECT_EQ(face.producer(), want.producer);
            EXPECT_EQ(face.symbol(), want.symbol);
            EXPECT_EQ(face.showsBuiltInBadge(), want.showsBuiltInBadge);
            EXPECT_EQ(face.showsActiveBadge(), want.showsActiveBadge);
            EXPECT_EQ(face.showsTarvixBadge(), want.showsTarvixBadge);
            EXPECT_EQ(face.showsUse(), want.showsUse);
            EXPECT_EQ(face.offersRegister(), want.offersRegister);
            EXPECT_EQ(face.registerTitle(), want.registerTitle);
            EXPECT_EQ(face.offersReset(), want.offersReset);
            EXPECT_EQ(face.offersDelete(), want.offersDelete);
        }
    }
}

TEST_F(AgentPaneRig, EveryActionThroughTheRealStores) {
    // `act` drives the pane and `check` looks at the outcome. Both get the rig as an argument,
    // which lets the table stand apart from the fixture. A failed ASSERT leaves just the lambda it
    // is in, so `check` still runs after an `act` that stopped early.
    struct Case {
        const char* name;
        std::function<void(AgentPaneRig&)> act;
        std::function<void(AgentPaneRig&)> check;
    };
    const std::vector<Case> cases = {
        {"Create then closing the editor stores nothing",
         [](AgentPaneRig& r) {
             r.pane.createAgent();
             ASSERT_TRUE(r.pane.showingEditor());
             ASSERT_TRUE(r.pane.editor());
             EXPECT_EQ(r.pane.editorSeed().name, "New Agent");
             const QUuid first = r.pane.editorSeed().id;
             r.pane.editor()->cancel();
             EXPECT_FALSE(r.pane.showingEditor());
             EXPECT_EQ(r.pane.editor(), nullptr);
             r.pane.createAgent();
             EXPECT_NE(r.pane.editorSeed().id, first) << "a new id every time";
             r.pane.editor()->cancel();
         },
         [](AgentPaneRig& r) {
             EXPECT_EQ(r.agents->agents().size(), 4u);
             EXPECT_EQ(r.agents->selectedAgentID(), kProducer);
         }},
        {"Duplicate then closing leaves the copy and the selection",
         [](AgentPaneRig& r) {
             r.pane.duplicateAgent(text(kCoach));
             ASSERT_TRUE(r.pane.showingEditor());
             EXPECT_EQ(r.pane.editorSeed().name, "Bass Coach Copy");
             EXPECT_EQ(r.agents->agents().size(), 5u) << "stored at once";
             r.pane.editor()->cancel();
         },
         [](AgentPaneRig& r) {
             ASSERT_EQ(r.agents->agents().size(), 5u);
             EXPECT_EQ(r.agents->agents().back().name, "Bass Coach Copy");
             // The seed stays readable after the editor has closed, so the stored copy's id can
             // still be compared with the one the editor was opened on.
             EXPECT_EQ(r.agents->agents().back().id, r.pane.editorSeed().id);
             EXPECT_EQ(r.agents->selectedAgentID(), kProducer);
         }},
        {"A save selects the agent and moves to its newest conversation",
         [](AgentPaneRig& r) {
             r.pane.editAgent(text(kCoach));
             ASSERT_TRUE(r.pane.editor());
             // Editing seeds the sheet with the agent exactly as stored; only the name is then
             // changed before the save.
             EXPECT_EQ(r.pane.editorSeed(), r.agent(kCoach));
             r.pane.editor()->setName("Bass Tutor");
             r.pane.editor()->save();
         },
         [](AgentPaneRig& r) {
             EXPECT_FALSE(r.pane.showingEditor());
             EXPECT_EQ(r.agent(kCoach).name, "Bass Tutor");
             EXPECT_EQ(r.agents->selectedAgentID(), kCoach);
             EXPECT_EQ(r.current(), r.coachNewest);
         }},
        {"A new agent's save selects it and starts a conversation of it",
         [](AgentPaneRig& r) {
             // The number of conversations is kept in the rig because `check` needs it after `act`
             // has returned. One more than this afterwards means the save started a single new
             // conversation.
             r.mark = r.conversations->conversations().size();
             r.pane.createAgent();
             r.pane.editor()->setName("Drum Doctor");
             r.pane.editor()->save();
         },
         [](AgentPaneRig& r) {
             ASSERT_EQ(r.agents->agents().size(), 5u);
             const ChatAgent made = r.agents->agents().back();
             EXPECT_EQ(made.name, "Drum Doctor");
             EXPECT_EQ(made.id, r.pane.editorSeed().id);
             EXPECT_EQ(r.agents->selectedAgentID(), made.id);
             EXPECT_EQ(r.currentAgent(), made.id);
             EXPECT_TRUE(r.conversations->currentConversation()->messages.empty());
             EXPECT_EQ(r.conversations->conversations().size(), r.mark + 1);
         }},
        {"Use selects the agent and moves to its newest conversation",
         [](AgentPaneRig& r) { r.pane.useAgent(text(kCoach)); },
         [](AgentPaneRig& r) {
             EXPECT_EQ(r.agents->selectedAgentID(), kCoach);
             EXPECT_EQ(r.current(), r.coachNewest);
             // The choice has also reached the settings, in the same upper-case form without
             // braces, and not just the store's memory.
             EXPECT_EQ(r.defaults->value(kSelectedAgentKey).toString(), text(kCoach));
         }},
        {"Deleting the selected user agent selects the producer and keeps its conversations",
         [](AgentPaneRig& r) {
             r.pane.useAgent(text(kCoach));
             // Deleting takes two calls: the request sets which agent is awaiting deletion and so
             // gives the message its name, and the confirmation removes it. The coach is put in
             // use first, so that the selection has to move when it goes.
             r.pane.requestDelete(text(kCoach));
             ASSERT_TRUE(r.pane.hasAgentToDelete());
             EXPECT_EQ(r.pane.deleteMessage(),
                       "Are you sure you want to delete \"Bass Coach\"? This cannot be undone.");
             r.pane.confirmDelete();
         },
         [](AgentPaneRig& r) {
             EXPECT_FALSE(r.pane.hasAgentToDelete());
             EXPECT_EQ(r.pane.deleteMessage(), "");
             EXPECT_FALSE(r.agents->agent(kCoach).has_value());
             EXPECT_EQ(r.agents->selectedAgentID(), kProducer);
             EXPECT_EQ(r.currentAgent(), kProducer);
             // Still in the file, under the deleted agent's id.
             auto reread = r.makeConversations();
             // A newly made store has to read the file, so the coach's two conversations from
             // set-up are found on disk and not in the memory of the store that was running during
             // the deletion.
             reread->load(kProducer);
             EXPECT_EQ(reread->conversationsFor(kCoach).size(), 2u);
         }},
        {"Deleting another agent keeps the selection and the conversation",
         [](AgentPaneRig& r) {
             // The engineer is in use while the singer is deleted, so neither the selection nor
             // the current conversation has a reason to fall back to the producer.
             r.pane.useAgent(text(kEngineer));
             r.pane.requestDelete(text(kSinger));
             r.pane.confirmDelete();
         },
         [](AgentPaneRig& r) {
             EXPECT_FALSE(r.agents->agent(kSinger).has_value());
             EXPECT_EQ(r.agents->selectedAgentID(), kEngineer);
             EXPECT_EQ(r.currentAgent(), kEngineer);
             EXPECT_EQ(r.conversations->conversationsFor(kEngineer).size(), 1u);
         }},
        {"Cancel deletes nothing",
         [](AgentPaneRig& r) {
             r.pane.requestDelete(text(kCoach));
             ASSERT_TRUE(r.pane.hasAgentToDelete());
             r.pane.cancelDelete();
             EXPECT_FALSE(r.pane.hasAgentToDelete());
             r.pane.confirmDelete();  // nothing awaits it now
         },
         [](AgentPaneRig& r) { EXPECT_TRUE(r.agents->agent(kCoach).has_value()); }},
        {"Reset brings back the shipped definition under the same id",
         [](AgentPaneRig& r) {
             // The engineer is edited in the store while the coach is in use. After the reset the
             // definition must equal the shipped one and keep its place at index 1, and the coach
             // must still be selected.
             ChatAgent edited = r.agent(kEngineer);
             edited.name = "My Engineer";
             edited.systemPrompt = "Only talk about tape.";
             r.agents->upsert(edited);
             r.pane.useAgent(text(kCoach));
             r.pane.resetToDefault(text(kEngineer));
         },
         [](AgentPaneRig& r) {
             EXPECT_EQ(r.agent(kEngineer), ChatAgent::builtIns()[1]);
             EXPECT_EQ(r.agents->agents()[1].id, kEngineer);
             EXPECT_EQ(r.agents->selectedAgentID(), kCoach);
             EXPECT_EQ(r.current(), r.coachNewest);
         }},
        {"A built-in cannot be deleted and a user agent cannot be reset",
         [](AgentPaneRig& r) {
             // Each of these calls has to be ignored: deleting a built-in, resetting a user agent,
             // using text that is no id, and editing a well-formed id that no agent has. Any that
             // went through would show in the count, the summary, the selection or the editor.
             r.pane.requestDelete(text(kProducer));
             EXPECT_FALSE(r.pane.hasAgentToDelete());
             ChatAgent edited = r.agent(kCoach);
             edited.summary = "kept";
             r.agents->upsert(edited);
             r.pane.resetToDefault(text(kCoach));
             r.pane.useAgent("not an id");
             r.pane.editAgent(text(QUuid::createUuid()));
         },
         [](AgentPaneRig& r) {
             EXPECT_EQ(r.agents->agents().size(), 4u);
             EXPECT_EQ(r.agent(kCoach).summary, "kept");
             EXPECT_EQ(r.agents->selectedAgentID(), kProducer);
             EXPECT_FALSE(r.pane.showingEditor());
         }},
    };
    // The snapshots are taken before the first case runs, so every case can be put back to the
    // same bytes whatever the ones before it changed.
    const QByteArray agentsBefore = storedAgents();
    const QByteArray conversationsBefore = conversationsFile();
    const QUuid currentBefore = current();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the rig's stores as written at set-up.
        defaults->setValue(kAgentsKey, agentsBefore);
        // Both the agents and the selection are written before the load, because the load is what
        // brings them into the store's memory.
        defaults->setValue(kSelectedAgentKey, text(kProducer));
        agents->load();
        conversations->flush();  // no earlier write lands over the one below
        {
            QFile f(files->appSupportDirectory() + "/conversations.json");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(conversationsBefore);
        }
        conversations->load(kProducer);
        // Sets the current conversation outright to the newest one, the producer's made last in
        // set-up. The assertion below stops the test if a case would start anywhere else.
        conversations->setCurrentConversation(*conversations->conversations().begin());
        ASSERT_EQ(current(), currentBefore);
        c.act(*this);
        c.check(*this);
    }
}

TEST_F(AgentPaneRig, ASaveStoresThenSelectsThenSwitches) {
    std::vector<std::string> steps;
    // Repeats in a row are folded into one, so a store that signals twice while saving still
    // counts as one step. A return to an earlier step is not folded: stored, selected, stored
    // would be three entries and fail the comparison.
    auto note = [&](const char* step) {
        if (steps.empty() || steps.back() != step) steps.push_back(step);
    };
    // The editor is opened before the signals are connected, so what is noted comes from the edit
    // and the save alone.
    pane.editAgent(text(kCoach));
    QObject::connect(agents.get(), &AgentStore::agentsChanged, [&] { note("stored"); });
    QObject::connect(agents.get(), &AgentStore::selectedAgentIDChanged, [&] { note("selected"); });
    QObject::connect(conversations.get(), &ConversationStore::currentConversationChanged,
                     [&] { note("switched"); });
    pane.editor()->setSummary("Low end first");
    pane.editor()->save();
    EXPECT_EQ(steps, (std::vector<std::string>{"stored", "selected", "switched"}));
    EXPECT_EQ(agent(kCoach).summary, "Low end first");
}

TEST_F(AgentPaneRig, EachShowingStartsTheFourValuesAfresh) {
    // This and the next lines give the pane something to forget: a notice, an agent awaiting
    // deletion, and an open editor with its seed.
    pane.registerInTarvix(text(kCoach));  // no key: a notice
    spinUntil([&] { return pane.hasTarvixNotice(); });
    pane.requestDelete(text(kSinger));
    pane.duplicateAgent(text(kCoach));
    const QUuid copy = pane.editorSeed().id;
    ASSERT_TRUE(pane.showingEditor() && pane.hasAgentToDelete());
    // Drops what the pane shows without finishing it. The singer that was awaiting deletion is
    // still there afterwards, and the copy already stored is not taken back.
    pane.resetViewState();
    EXPECT_FALSE(pane.showingEditor());
    EXPECT_EQ(pane.editor(), nullptr);
    EXPECT_FALSE(pane.hasAgentToDelete());
    EXPECT_FALSE(pane.hasTarvixNotice());
    EXPECT_EQ(pane.editorSeed().name, "New Agent");
    EXPECT_NE(pane.editorSeed().id, copy);
    EXPECT_TRUE(agents->agent(copy).has_value()) << "the copy was stored when it was made";
    EXPECT_TRUE(agents->agent(kSinger).has_value());
}

TEST_F(AgentPaneRig, CancelAndResetWriteNothingElse) {
    const QByteArray conversationsBefore = conversationsFile();
    pane.requestDelete(text(kCoach));
    pane.cancelDelete();
    // Reading the file flushes the store first, so equal bytes mean that cancelling queued no
    // write either.
    EXPECT_EQ(conversationsFile(), conversationsBefore);
    ChatAgent edited = agent(kProducer);
    edited.summary = "changed";
    agents->upsert(edited);
    pane.resetToDefault(text(kProducer));
    EXPECT_EQ(agent(kProducer), ChatAgent::builtIns()[0]);
    EXPECT_EQ(conversationsFile(), conversationsBefore) << "reset touches no conversation";
    EXPECT_EQ(agents->selectedAgentID(), kProducer);
}

TEST_F(AgentPaneRig, RegistrationWithoutAKeySendsNothingAndSaysSo) {
    EndpointDouble endpoint(tls);
    pointAt(endpoint);
    pane.setHttpSeam(trustingSeam());
    const ChatAgent before = agent(kCoach);
    int notices = 0;
    QObject::connect(&pane, &AgentSettingsPresenter::tarvixNoticeChanged, [&] { ++notices; });
    // An empty text stored as the key and no stored key at all are different states of the key
    // store, and both have to count as having no key.
    for (const char* key : {"", "none"}) {
        SCOPED_TRACE(key);
        if (std::string(key) == "") ASSERT_TRUE(tarvix::TarvixKeychain::item().set(""));
        else tarvix::TarvixKeychain::item().deleteItem();
        // In the first pass no notice has been signalled yet, so one is expected. In the second
        // `seen` is 1 and the same text is set again, so the count has to stay at 1.
        const int seen = notices;
        pane.registerInTarvix(text(kCoach));
        spinUntil([&] { return pane.hasTarvixNotice(); });
        // In the second pass the notice from the first still stands and the wait above returns at
        // once. These further turns give a late signal or a stray request the chance to appear
        // before the checks.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(pane.tarvixNoticeText(), "Add a Tarvix key in Vantorel settings first.");
        EXPECT_EQ(notices, seen == 0 ? 1 : seen) << "the same text again is no change";
        EXPECT_EQ(agent(kCoach), before);
        EXPECT_TRUE(endpoint.requests().empty());
    }
    // A built-in is never registered from the pane.
    ASSERT_TRUE(tarvix::TarvixKeychain::item().set(kKey));
    // A key is now present, so nothing but the agent being a built-in can hold the request back.
    // There is no event to wait for, so a fixed number of turns is run, and the old notice has to
    // remain.
    pane.registerInTarvix(text(kProducer));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(endpoint.requests().empty());
    EXPECT_EQ(pane.tarvixNoticeText(), "Add a Tarvix key in Vantorel settings first.");
}

TEST_F(AgentPaneRig, RegistrationOutcomesAgainstTheService) {
    EndpointDouble endpoint(tls);
    pointAt(endpoint);
    pane.setHttpSeam(trustingSeam());
    ASSERT_TRUE(tarvix::TarvixKeychain::item().set(kKey));
    const ChatAgent coach = agent(kCoach);
    // An id worked out from the agent itself. It is sent as the name in each request and is what
    // gets stored when a successful reply names nothing usable.
    const std::string stable = tarvix::TarvixRegistrationService::stableAgentID(coach);
    struct Case {
        const char* name;
        velkor::testing::Reply reply;
        // Empty for the failures, since the coach starts without a remote id and a failed
        // registration must not give it one.
        std::optional<std::string> stored;  // the coach's remote id afterwards
        QString notice;
    };
    // The stored id comes from the reply's "id", else its "name", else the stable id when the body
    // cannot be read as JSON. For failures the notice carries the body, with the key turned into
    // three bullets and the trailing line break gone, or the status code when the body is empty.
    const std::vector<Case> cases = {
        {"201 with an id", json_reply(R"({"id": "tx-42"})", 201), "tx-42",
         "\"Bass Coach\" registered in Tarvix as tx-42."},
        {"200 with only a name", json_reply(R"({"name": "bass-remote"})"), "bass-remote",
         "\"Bass Coach\" registered in Tarvix as bass-remote."},
        {"200 that is not JSON", status_reply(200, "OK", "<html>ok</html>", "text/html"), stable,
         QString::fromStdString("\"Bass Coach\" registered in Tarvix as " + stable + ".")},
        {"401 echoing the key",
         status_reply(401, "Unauthorized", std::string("bad key ") + kKey + "\n"), std::nullopt,
         "Tarvix registration failed: bad key \u2022\u2022\u2022"},
        {"500 empty", status_reply(500, "Internal Server Error", ""), std::nullopt,
         "Tarvix registration failed: HTTP 500"},
    };
    // The double keeps its requests from case to case, so the expected total grows by one each
    // time. That also shows that no case sent a second request.
    std::size_t sent = 0;
    int notices = 0;  // each case's notice differs from the one before
    QObject::connect(&pane, &AgentSettingsPresenter::tarvixNoticeChanged, [&] { ++notices; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back the coach as it was, without the remote id that the case before may have
        // stored.
        agents->upsert(coach);
        endpoint.script("api/v1/agents", {c.reply});
        const int before = notices;
        pane.registerInTarvix(text(kCoach));
        // Waits for the count to rise and not for a notice to exist, because the one from the
        // previous case is still showing.
        spinUntil([&] { return notices > before; });
        EXPECT_EQ(pane.tarvixNoticeText(), c.notice);
        EXPECT_EQ(agent(kCoach).tarvixAgentID, c.stored);
        ChatAgent rest = agent(kCoach);
        // With the remote id made equal again, comparing the whole agents shows any other field
        // the registration touched.
        rest.tarvixAgentID = coach.tarvixAgentID;
        EXPECT_EQ(rest, coach) << "only the remote id changes";
        const auto requests = endpoint.requests();
        ASSERT_EQ(requests.size(), ++sent);
        const auto& req = requests.back();
        EXPECT_EQ(req.method, "POST");
        EXPECT_EQ(req.headers.at("authorization"), std::string("Bearer ") + kKey);
        EXPECT_EQ(req.headers.at("content-type"), "application/json");
        EXPECT_EQ(req.json()["name"], stable);
        EXPECT_EQ(pane.tarvixNoticeText().indexOf(QLatin1String(kKey)), -1);
    }
    // The log lines gathered over all the cases are searched too, since the reply that echoes the
    // key could leak it there as well as into the notice.
    for (const auto& line : clock.lines) EXPECT_EQ(line.find(kKey), std::string::npos) << line;
}

TEST_F(AgentPaneRig, TwoHeldRegistrationsEndOutOfOrder) {
    // Two services, so each reply is let go on its own.
    EndpointDouble first(tls), second(tls);
    pane.setHttpSeam(trustingSeam());
    ASSERT_TRUE(tarvix::TarvixKeychain::item().set(kKey));
    // Marks a reply as held, so the double takes the request but does not answer until it is
    // released.
    auto held = [](const char* body) {
        auto r = json_reply(body);
        r.held = true;
        return r;
    };
    first.script("api/v1/agents", {held(R"({"id":"tx-first"})")});
    second.script("api/v1/agents", {held(R"({"id":"tx-second"})")});
    // The address is changed between the two calls, so each registration goes to its own service.
    // Pointing at both before registering would send both to the second.
    pointAt(first);
    pane.registerInTarvix(text(kCoach));
    pointAt(second);
    pane.registerInTarvix(text(kSinger));
    // Both requests have to have arrived before either reply is let go, or they would not really
    // be under way together.
    spinUntil([&] { return first.requests().size() == 1 && second.requests().size() == 1; });
    EXPECT_FALSE(pane.hasTarvixNotice()) << "no progress is shown";
    second.release(10);
    // The later registration ends first. Its result must go to the singer, and the coach, still
    // waiting, must stay without an id: each reply belongs to the agent it was started for, not to
    // the latest one.
    spinUntil([&] { return agent(kSinger).tarvixAgentID == "tx-second"; });
    EXPECT_EQ(pane.tarvixNoticeText(), "\"Vocal Coach\" registered in Tarvix as tx-second.");
    EXPECT_EQ(agent(kCoach).tarvixAgentID, std::nullopt);
    first.release(10);
    spinUntil([&] { return agent(kCoach).tarvixAgentID == "tx-first"; });
    // The notice belongs to the registration that ended last, so it now speaks of the coach
    // although the singer's was started later.
    EXPECT_EQ(pane.tarvixNoticeText(), "\"Bass Coach\" registered in Tarvix as tx-first.");
    EXPECT_EQ(agent(kSinger).tarvixAgentID, std::optional<std::string>("tx-second"));
}

TEST_F(AgentPaneRig, ARegistrationOutlivesThePaneAndStillStoresItsAgent) {
    EndpointDouble endpoint(tls);
    pointAt(endpoint);
    ASSERT_TRUE(tarvix::TarvixKeychain::item().set(kKey));
    auto reply = json_reply(R"({"id":"tx-late"})");
    reply.held = true;
    endpoint.script("api/v1/agents", {reply});
    {
        // A presenter of its own that ends with this block. The agent store and the network
        // manager it was given belong to the rig and live on, which is what lets the registration
        // finish without it.
        AgentSettingsPresenter gone;
        gone.setAgentStore(agents.get());
        gone.setSettingsObject(&settings);
        gone.setHttpSeam(trustingSeam());
        gone.registerInTarvix(text(kCoach));
        // The request has to have left before the presenter goes; otherwise the test would not
        // show what happens to one under way.
        spinUntil([&] { return endpoint.requests().size() == 1; });
    }
    endpoint.release(10);
    spinUntil([&] { return agent(kCoach).tarvixAgentID == "tx-late"; });
    // The rig's own pane shares the agent store but did not start this registration, so the notice
    // is not shown there.
    EXPECT_FALSE(pane.hasTarvixNotice());
}

// The pane offscreen over the same stores, every warning a failure: real
// clicks on the rows' buttons, the actions menu, the sheet and the confirmation.
class AgentPaneView : public AgentPaneRig {
  protected:
    void SetUp() override {
        // The stores come first, because their pointers are handed to the view as it is created.
        AgentPaneRig::SetUp();
        view.resize(900, 640);
        QQmlComponent c(view.engine());
        // The view is made from a few lines of QML with the stores as initial properties, so they
        // are already set while it is being built and no frame without them has to be dealt with.
        c.setData(R"(
import QtQuick
import Velkor.Chat.View
AgentSettingsView {}
)", QUrl("qrc:/agent_settings_view_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(c.createWithInitialProperties(
            {{"agentStore", QVariant::fromValue<QObject*>(agents.get())},
             {"conversationStore", QVariant::fromValue<QObject*>(conversations.get())},
             {"settings", QVariant::fromValue<QObject*>(&settings)}}));
        ASSERT_TRUE(root) << c.errorString().toStdString();
        root->setSize(QSizeF(900, 640));
        view.setContent(QUrl(), nullptr, root);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // The view has a presenter of its own. Cases on the view have to look at this one, not at
        // the rig's `pane`, which shares the stores but shows no editor or notice of the view's.
        presenter = root->property("presenter").value<AgentSettingsPresenter*>();
        ASSERT_TRUE(presenter);
        // The setting made on `pane` in the base set-up does not reach this presenter, so it is
        // made again here.
        presenter->setEditorHome(dir.filePath("home"));
        settle();
    }
    void TearDown() override {
        // The item is deleted here while the stores it was given still exist, and deletions it put
        // off are carried out at once, before the base class takes down the installed settings and
        // secrets.
        view.hide();
        delete root;
        root = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AgentPaneRig::TearDown();
    }
    // Brings the scene to rest after a change. Plain event processing leaves deferred deletions
    // waiting, so they are sent separately, and grabbing the window forces layout and drawing.
    // Each of these can queue more work for the next, hence several rounds.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (view.isVisible()) view.grabWindow();
        }
    }
    // Without `from` the search starts at the window's content item, above the pane's root, so it
    // also reaches items shown in menus and dialogs.
    QQuickItem* at(const QString& name, QQuickItem* from = nullptr) {
        return testing::findNamed(from ? from : view.contentItem(), name);
    }
    QQuickItem* row(const QUuid& id) { return at("agentRow-" + text(id)); }
    // The row has to be built when this is called. For a null row, `at` gets no starting point and
    // searches the whole window, which could find the same name in another row.
    QQuickItem* in(const QUuid& id, const QString& name) { return at(name, row(id)); }
    // Visibility here includes that of the parents, so an item inside a hidden one is not shown. A
    // null item counts as not shown, which lets cases ask about items that may never have been
    // made.
    bool shown(QQuickItem* item) { return item && item->isVisible(); }
    // The item naming `badge` by `label` where its label stands, if one was made.
    static QQuickItem* madeLabel(QQuickItem* badge, const QString& label) {
        if (badge && badge->property("label").toString() == label)
            for (QQuickItem* t : badge->childItems())
                if (t->objectName() == "badgeLabel") return t;
        return nullptr;
    }
    // A failed assertion ends just this helper, not the case that called it. Settling afterwards
    // lets callers look at the result directly.
    void click(QQuickItem* item) {
        ASSERT_TRUE(shown(item));
        foundation_testing::click_where_shown(&view, item);
        settle();
    }
    // A popup is an object and not an item in the scene, so it is looked for among the root's
    // child objects. The type check passes over anything else that has the same name.
    QObject* popupNamed(const char* name) {
        for (QObject* o : root->findChildren<QObject*>(QString::fromLatin1(name)))
            if (o->inherits("QQuickPopup")) return o;
        return nullptr;
    }
    // The open actions menu's items by name, shown ones only.
    QStringList menuOffers(const QUuid& id) {
        // The menu is left open, so the caller either clicks one of its items or closes it with
        // Escape. Some cases call this just to open it.
        click(in(id, "actionsButton"));
        QStringList out;
        // The texts come out in the order of these names, not in the order the menu draws them, so
        // a comparison shows which items are offered and how they are titled. An item without
        // height takes no room in the menu and is not counted.
        for (const char* item : {"duplicateItem", "registerItem", "resetItem", "deleteItem"})
            if (QQuickItem* i = at(QString::fromLatin1(item)); shown(i) && i->height() > 0)
                out << i->property("text").toString();
        return out;
    }
    void key(Qt::Key k) {
        QTest::keyClick(&view, k);
        settle();
    }

    QQuickView view;
    // A plain pointer whose object TearDown deletes; the view does not do it.
    QQuickItem* root = nullptr;
    AgentSettingsPresenter* presenter = nullptr;
};

TEST_F(AgentPaneView, RowsBadgesAndMenusAsTheRuleSays) {
    EXPECT_TRUE(shown(in(kProducer, "activeBadge")));
    EXPECT_FALSE(shown(in(kProducer, "useButton")));
    EXPECT_TRUE(shown(in(kProducer, "builtInBadge")));
    EXPECT_TRUE(shown(in(kEngineer, "useButton")));
    EXPECT_FALSE(shown(in(kEngineer, "activeBadge")));
    EXPECT_EQ(in(kCoach, "agentSummary")->property("text").toString(), "No description");
    EXPECT_FALSE(shown(in(kCoach, "tarvixBadge")));
    EXPECT_TRUE(shown(in(kSinger, "tarvixBadge")));
    EXPECT_FALSE(shown(in(kSinger, "builtInBadge")));

    struct Case {
        QUuid id;
        QStringList offers;
    };
    // The coach and the singer differ in having a remote id, which turns "Register" into "Update".
    // The engineer, a built-in, gets the reset in place of both registration and deletion.
    for (const Case& c : {Case{kEngineer, {"Duplicate", "Reset to Default"}},
                          Case{kCoach, {"Duplicate", "Register in Tarvix", "Delete"}},
                          Case{kSinger, {"Duplicate", "Update in Tarvix", "Delete"}}}) {
        SCOPED_TRACE(text(c.id).toStdString());
        EXPECT_EQ(menuOffers(c.id), c.offers);
        // Closes the menu, which would otherwise lie over the next row's button when it is
        // clicked.
        key(Qt::Key_Escape);
    }
    // Use moves "Active" and the button.
    click(in(kEngineer, "useButton"));
    EXPECT_EQ(agents->selectedAgentID(), kEngineer);
    EXPECT_TRUE(shown(in(kEngineer, "activeBadge")));
    EXPECT_TRUE(shown(in(kProducer, "useButton")));
}

// A row makes only the badges it shows, each with its label, right after the
// name in their order, and the assistant's face only for the producer: what is
// hidden takes no room and no making.
TEST_F(AgentPaneView, ARowMakesOnlyWhatItShows) {
    struct Case {
        QUuid id;
        QStringList badges;  // shown, in order
        bool assistantFace;
    };
    const QList<QPair<QString, QString>> all = {
        {"builtInBadge", "Built-in"}, {"activeBadge", "Active"}, {"tarvixBadge", "Tarvix"}};
    for (const Case& c : {Case{kProducer, {"Built-in", "Active"}, true},
                          Case{kEngineer, {"Built-in"}, false}, Case{kCoach, {}, false},
                          Case{kSinger, {"Tarvix"}, false}}) {
        SCOPED_TRACE(text(c.id).toStdString());
        QQuickItem* name = in(c.id, "agentName");
        ASSERT_TRUE(shown(name));
        // The right edge of what stands so far in the row, in scene coordinates since name and
        // badge may have different parents. It moves along as badges are passed: for the producer,
        // Built-in starts 8 after the name and Active 8 after Built-in, with no gap left for the
        // missing remote badge.
        double right = name->mapToScene(QPointF(name->width(), 0)).x();
        for (const auto& [objectName, label] : all) {
            QQuickItem* badge = in(c.id, objectName);
            const bool on = c.badges.contains(label);
            EXPECT_EQ(shown(badge), on) << objectName.toStdString();
            // The label item is looked for even where no badge should show, because a badge that
            // is merely hidden but fully made would also fail.
            QQuickItem* labelText = madeLabel(badge, label);
            EXPECT_EQ(labelText != nullptr, on) << objectName.toStdString();
            if (!on || !labelText) continue;
            EXPECT_GT(badge->width(), labelText->width());
            EXPECT_DOUBLE_EQ(badge->mapToScene(QPointF(0, 0)).x(), right + 8) << objectName.toStdString();
            right = badge->mapToScene(QPointF(badge->width(), 0)).x();
        }
        QQuickItem* face = in(c.id, "producerAvatar");
        // For other agents the face has to be absent, not just invisible.
        EXPECT_EQ(face != nullptr, c.assistantFace);
        EXPECT_EQ(shown(face), c.assistantFace);
        EXPECT_EQ(shown(in(c.id, "agentTile")), !c.assistantFace);
    }
}

// A badge shown after the row was made takes its place in the order, not the
// end: chosen, the singer shows Active between its name and its Tarvix badge,
// and without it the Tarvix badge moves back beside the name.
TEST_F(AgentPaneView, ABadgeShownLaterTakesItsPlaceInTheOrder) {
    auto left = [](QQuickItem* i) { return i->mapToScene(QPointF(0, 0)).x(); };
    auto right = [](QQuickItem* i) { return i->mapToScene(QPointF(i->width(), 0)).x(); };
    QQuickItem* name = in(kSinger, "agentName");
    QQuickItem* tarvix = in(kSinger, "tarvixBadge");
    ASSERT_TRUE(shown(name));
    ASSERT_TRUE(shown(tarvix));
    EXPECT_FALSE(shown(in(kSinger, "activeBadge")));
    click(in(kSinger, "useButton"));
    QQuickItem* active = in(kSinger, "activeBadge");
    ASSERT_TRUE(shown(active));
    EXPECT_TRUE(madeLabel(active, "Active"));
    EXPECT_DOUBLE_EQ(left(active), right(name) + 8);
    EXPECT_DOUBLE_EQ(left(tarvix), right(active) + 8);
    click(in(kProducer, "useButton"));
    // The singer's badge item is looked at again after the selection has left it, so the row has
    // to hide it and not destroy it.
    EXPECT_FALSE(shown(active));
    EXPECT_DOUBLE_EQ(left(tarvix), right(name) + 8);
}

// A description takes up to two lines where the row is narrow, elided after
// the second, and the row grows to hold them; a short one keeps one line.
TEST_F(AgentPaneView, ANarrowRowWrapsItsDescriptionOverTwoLines) {
    root->setSize(QSizeF(440, 640));
    settle();
    struct Case {
        QUuid id;
        int lines;
        bool elided;
    };
    for (const Case& c : {Case{kProducer, 2, true}, Case{kEngineer, 2, true}, Case{kSinger, 1, false}}) {
        SCOPED_TRACE(text(c.id).toStdString());
        QQuickItem* summary = in(c.id, "agentSummary");
        ASSERT_TRUE(shown(summary));
        EXPECT_EQ(summary->property("lineCount").toInt(), c.lines);
        EXPECT_EQ(summary->property("truncated").toBool(), c.elided);
        // Compares the item's height with that of its text, so the second line is not cut off, and
        // then its lower edge with the row's, so the text does not run into the row below.
        EXPECT_GE(summary->height(), summary->property("contentHeight").toReal());
        QQuickItem* r = row(c.id);
        const double bottom = summary->mapToScene(QPointF(0, summary->height())).y();
        EXPECT_LE(bottom, r->mapToScene(QPointF(0, r->height())).y());
    }
    // Wider again, the producer's description fits one line and the row shrinks back.
    const double narrow = row(kProducer)->height();
    // At this width the producer's description needs one line. The row must then be lower than
    // before, which shows that its height follows the text both ways.
    root->setSize(QSizeF(1200, 640));
    settle();
    EXPECT_EQ(in(kProducer, "agentSummary")->property("lineCount").toInt(), 1);
    EXPECT_LT(row(kProducer)->height(), narrow);
}

// The row's buttons act for the keyboard and for assistive technology as for
// the pointer, under the names and roles they are found by.
TEST_F(AgentPaneView, ARowsButtonsActByKeyAndByTheirAccessibleAction) {
    struct Case {
        const char* button;
        QAccessible::Role role;
        QString name;
    };
    for (const Case& c : {Case{"useButton", QAccessible::Button, "Use"},
                          Case{"editButton", QAccessible::Button, "Edit"},
                          Case{"actionsButton", QAccessible::ButtonMenu, "Actions for The Engineer"}}) {
        SCOPED_TRACE(c.button);
        QQuickItem* b = in(kEngineer, QString::fromLatin1(c.button));
        ASSERT_TRUE(shown(b));
        // Asks for the interface that assistive technology would be given, so role, name and press
        // action are checked as they are found from outside.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->role(), c.role);
        EXPECT_EQ(a->text(QAccessible::Name), c.name);
        // Assistive technology can move the focus to it, as Tab does.
        EXPECT_TRUE(a->state().focusable);
        EXPECT_TRUE(b->activeFocusOnTab());
        ASSERT_TRUE(a->actionInterface());
        EXPECT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    // Use by its accessible action, then back to the producer by Space.
    QAccessibleInterface* use = QAccessible::queryAccessibleInterface(in(kEngineer, "useButton"));
    // Pressed without pointer or key. The selection moving to the engineer shows that the action
    // does the button's work and is not just listed.
    use->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(agents->selectedAgentID(), kEngineer);
    QQuickItem* back = in(kProducer, "useButton");
    ASSERT_TRUE(shown(back));
    back->forceActiveFocus(Qt::TabFocusReason);
    ASSERT_TRUE(back->hasActiveFocus());
    key(Qt::Key_Space);
    EXPECT_EQ(agents->selectedAgentID(), kProducer);
    // The actions button by Space opens its menu; Space with the focus off
    // the row's buttons presses none of them.
    QQuickItem* actions = in(kCoach, "actionsButton");
    actions->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    EXPECT_TRUE(shown(at("duplicateItem")));
    key(Qt::Key_Escape);
    EXPECT_FALSE(shown(at("duplicateItem")));
    // With the focus on the row itself, Space must neither open the menu nor the editor nor change
    // the selection.
    row(kCoach)->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    EXPECT_FALSE(shown(at("duplicateItem")));
    EXPECT_FALSE(presenter->editor());
    EXPECT_EQ(agents->selectedAgentID(), kProducer);
    // Edit by Space opens the editor on that agent.
    QQuickItem* edit = in(kCoach, "editButton");
    edit->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    ASSERT_TRUE(presenter->editor());
}

// What a row shows is made with the row: a pane's first frame already has
// its badges and the producer's face, not a turn of the loop later.
TEST_F(AgentPaneView, APanesFirstFrameShowsItsBadgesAndFaces) {
    QQmlComponent c(view.engine());
    c.setData("import QtQuick\nimport Velkor.Chat.View\nAgentSettingsView {}\n",
              QUrl("qrc:/agent_settings_first_frame.qml"));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    // The test owns this second pane, and it is destroyed at the end of the body, while the window
    // and the stores still exist.
    std::unique_ptr<QQuickItem> fresh(qobject_cast<QQuickItem*>(c.createWithInitialProperties(
        {{"agentStore", QVariant::fromValue<QObject*>(agents.get())},
         {"conversationStore", QVariant::fromValue<QObject*>(conversations.get())},
         {"settings", QVariant::fromValue<QObject*>(&settings)}})));
    ASSERT_TRUE(fresh);
    fresh->setSize(QSizeF(900, 640));
    // Being placed in the window is what gets the pane drawn by the one grab that follows.
    // settle() is not used here, because its rounds would let late work finish and hide what the
    // case is looking for.
    fresh->setParentItem(view.contentItem());
    (void)view.grabWindow();
    // The window now holds two panes whose rows have the same names, so the search starts from the
    // new one.
    auto inFresh = [&](const QUuid& id, const QString& name) {
        QQuickItem* r = testing::findNamed(fresh.get(), "agentRow-" + text(id));
        return r ? testing::findNamed(r, name) : nullptr;
    };
    EXPECT_TRUE(madeLabel(inFresh(kProducer, "builtInBadge"), "Built-in"));
    EXPECT_TRUE(madeLabel(inFresh(kProducer, "activeBadge"), "Active"));
    EXPECT_TRUE(madeLabel(inFresh(kSinger, "tarvixBadge"), "Tarvix"));
    EXPECT_TRUE(shown(inFresh(kProducer, "producerAvatar")));
    EXPECT_TRUE(shown(inFresh(kEngineer, "agentTile")));
}

// A name too long for its row is elided to the room the row leaves it (its
// text column less 160 for the badges, and never under 60); a short one keeps
// its own width. The room follows the row's width.
TEST_F(AgentPaneView, ANameTooLongForItsRowIsElidedToItsRoom) {
    ChatAgent coach = agent(kCoach);
    // Forty wide letters and the word after them are too long for every width tried below.
    coach.name = std::string(40, 'W') + " Coach";
    agents->upsert(coach);
    settle();
    struct Case {
        double width;
        bool shortFits;  // "Vocal Coach" within its room
    };
    for (const Case& c : {Case{900, true}, Case{520, true}, Case{300, false}}) {
        SCOPED_TRACE(c.width);
        root->setSize(QSizeF(c.width, 640));
        settle();
        QQuickItem* name = in(kCoach, "agentName");
        QQuickItem* summary = in(kCoach, "agentSummary");
        ASSERT_TRUE(shown(name) && shown(summary));
        // The summary fills the text column, so its width stands for the column's. A column of 500
        // leaves 340; one of 200 would leave 40 and gets the least allowed, 60.
        const double room = std::max(60.0, summary->width() - 160);
        EXPECT_TRUE(name->property("truncated").toBool());
        EXPECT_DOUBLE_EQ(name->width(), std::ceil(room));
        QQuickItem* plain = in(kSinger, "agentName");
        ASSERT_TRUE(shown(plain));
        EXPECT_EQ(plain->property("truncated").toBool(), !c.shortFits);
        // At the two larger widths the singer's name keeps its natural width, rounded up to a
        // whole pixel. At 300 it is longer than its room and is cut to the same width as the
        // coach's.
        EXPECT_DOUBLE_EQ(plain->width(),
                         std::ceil(c.shortFits ? plain->implicitWidth() : room));
    }
}

// A long list builds only the rows on screen (an opening over many agents
// costs what the screen shows), and scrolling still reaches the last agent.
TEST_F(AgentPaneView, ALongListBuildsOnlyTheRowsOnScreen) {
    QUuid last;
    for (int i = 0; i < 60; ++i) {
        ChatAgent a = ChatAgent::blankTemplate();
        a.name = "Agent " + std::to_string(i);
        a.summary = "Helps with part " + std::to_string(i);
        agents->upsert(a);
        // Each agent keeps the fresh id its template came with, so the last one's has to be
        // remembered to find its row.
        last = a.id;
    }
    settle();
    QQuickItem* list = at("agentList");
    ASSERT_TRUE(list);
    ASSERT_GE(list->property("count").toInt(), 60);
    auto* content = list->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(content);
    auto builtRows = [&] {
        // The rows, the list's delegates, hang under the view's content item.
        int n = 0;
        for (QQuickItem* r : content->childItems())
            if (r->objectName().startsWith("agentRow-")) ++n;
        return n;
    };
    QQuickItem* first = row(kProducer);
    ASSERT_TRUE(shown(first));
    // builtRows() counts the children of this item, so the rows must really hang there; otherwise
    // it would count nothing and the limits below would pass for the wrong reason.
    ASSERT_EQ(first->parentItem(), content);
    const double rowHeight = first->height();
    ASSERT_GT(rowHeight, 0);
    // How many rows it takes to fill the list: 600 high with rows of 50 gives 12. One more is
    // allowed below, because a list scrolled part of a row cuts one at the top and another at the
    // bottom.
    const int onScreen = int(std::ceil(list->height() / rowHeight));
    EXPECT_LE(builtRows(), onScreen + 1);
    EXPECT_FALSE(row(last));

    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    settle();
    ASSERT_TRUE(shown(row(last)));
    EXPECT_EQ(in(last, "agentName")->property("text").toString(),
              QString::fromStdString(agents->agent(last)->name));
    EXPECT_LE(builtRows(), onScreen + 1);
    // Rows that have scrolled away are given up again, so the number built stays bounded after the
    // scroll as well as before it.
    EXPECT_FALSE(row(kProducer));
}

// A scene of pictures beside the items they replace, made from `qml` and
// shown in `look`; null when it does not load or show.
std::unique_ptr<QQuickItem> showScene(QQuickView& look, const char* qml, const char* url) {
    QQmlComponent c(look.engine());
    c.setData(qml, QUrl(url));
    EXPECT_TRUE(c.isReady()) << c.errorString().toStdString();
    // The caller owns the scene. It has to be declared after the view it is shown in, so that it
    // is destroyed before that view.
    std::unique_ptr<QQuickItem> scene(qobject_cast<QQuickItem*>(c.create()));
    if (!scene) return nullptr;
    look.setContent(QUrl(), nullptr, scene.get());
    look.show();
    if (!QTest::qWaitForWindowExposed(&look)) return nullptr;
    return scene;
}

// What `shot` shows at `drawn` is what it shows at `reference`, and is not
// the bare panel (so that there is something to compare).
void expectSamePicture(const QImage& shot, const QRect& drawn, const QPoint& reference) {
    const QImage got = shot.copy(drawn);
    EXPECT_EQ(got, shot.copy(QRect(reference, drawn.size())));
    // The empty picture has the same format the callers convert their shots to. Images of
    // different formats compare as unequal, and the last check would then pass without looking at
    // a single pixel.
    QImage bare(got.size(), QImage::Format_ARGB32);
    bare.fill(theme::studio_token("panel"));
    EXPECT_NE(got, bare);
}

// How the row's buttons look, drawn as one picture, is pixel for pixel what
// a Rectangle per frame (radius 5, 1-pixel stroke) with its Text label and a
// StudioIcon for the actions symbol drew, at rest, under the pointer and
// pressed, with and without the Use button, for labels short and long; each
// frame is as wide as that Rectangle was.
TEST_F(AgentPaneView, TheButtonsLookAsARectanglePerFrameItsLabelAndTheIconDrewThem) {
    QQuickView look;
    // The scene holds both versions at once: the separate items at 10, 8 and the drawn buttons at
    // 10, 40, under the same properties. One grab therefore shows both with the same font and
    // rendering settings, and no stored image is needed.
    const std::unique_ptr<QQuickItem> scene = showScene(look, R"(
import QtQuick
import Velkor.Theme
import Velkor.Chat.View
Rectangle {
    id: scene
    property string useLabel: "Use"
    property string editLabel: "Edit"
    property int useLook: AgentRowButtons.Resting
    property int editLook: AgentRowButtons.Resting
    property bool actionsHovered: false
    function fill(l) {
        return l === AgentRowButtons.Down ? StudioTokens.clipBase
             : l === AgentRowButtons.Hovered ? StudioTokens.panelHi : StudioTokens.panel
    }
    component Frame: Rectangle {
        id: frame
        property alias label: text.text
        width: Math.ceil(text.implicitWidth) + 20
        height: 24
        radius: 5
        border.width: 1
        border.color: StudioTokens.stroke
        Text {
            id: text
            x: 10
            y: 2
            width: frame.width - 20
            height: frame.height - 4
            font.pixelSize: 11
            color: StudioTokens.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    width: 360
    height: 70
    color: StudioTokens.panel
    Item {
        x: 10
        y: 8
        Frame {
            id: useFrame
            objectName: "useFrame"
            visible: scene.useLabel !== ""
            label: scene.useLabel
            color: scene.fill(scene.useLook)
        }
        Frame {
            id: editFrame
            objectName: "editFrame"
            x: useFrame.visible ? useFrame.width + 12 : 0
            label: scene.editLabel
            color: scene.fill(scene.editLook)
        }
        StudioIcon {
            x: editFrame.x + editFrame.width + 12
            width: 24
            height: 24
            size: 16
            symbol: "ellipsis.circle"
            color: scene.actionsHovered ? StudioTokens.text : StudioTokens.dim
        }
    }
    AgentRowButtons {
        objectName: "looks"
        x: 10
        y: 40
        useLabel: scene.useLabel
        editLabel: scene.editLabel
        useLook: scene.useLook
        editLook: scene.editLook
        actionsHovered: scene.actionsHovered
    }
}
)", "qrc:/agent_row_buttons_test.qml");
    ASSERT_TRUE(scene);
    QQuickItem* looks = testing::findNamed(scene.get(), "looks");
    ASSERT_TRUE(looks);
    using B = AgentRowButtons;
    struct Case {
        const char* name;
        QString useLabel, editLabel;
        B::Look use, edit;
        bool actionsHovered;
    };
    for (const Case& k :
         {Case{"at rest", "Use", "Edit", B::Resting, B::Resting, false},
          Case{"Use under the pointer", "Use", "Edit", B::Hovered, B::Resting, false},
          Case{"Edit pressed, actions under the pointer", "Use", "Edit", B::Resting, B::Down, true},
          Case{"no Use, Edit under the pointer", "", "Edit", B::Resting, B::Hovered, false},
          Case{"longer labels", "Use this one", "Edit the agent", B::Down, B::Hovered, false}}) {
        SCOPED_TRACE(k.name);
        scene->setProperty("useLabel", k.useLabel);
        scene->setProperty("editLabel", k.editLabel);
        scene->setProperty("useLook", int(k.use));
        scene->setProperty("editLook", int(k.edit));
        scene->setProperty("actionsHovered", k.actionsHovered);
        // With an empty label the separate frame is hidden but still has a width, so 0 is put
        // here, which is what the drawn item has to report when it has no Use button.
        const double useWidth = k.useLabel.isEmpty()
                                    ? 0.0
                                    : testing::findNamed(scene.get(), "useFrame")->width();
        const double editWidth = testing::findNamed(scene.get(), "editFrame")->width();
        EXPECT_EQ(looks->property("useWidth").toDouble(), useWidth);
        EXPECT_EQ(looks->property("editWidth").toDouble(), editWidth);
        // Adds up the row: Use with its gap of 12 if there is one, Edit, a gap of 12 and the 24 of
        // the actions symbol. With frames of 43 and 42 that is 43 + 12 + 42 + 12 + 24 = 133, and
        // without Use 42 + 12 + 24 = 78.
        const double width = (useWidth > 0 ? useWidth + 12 : 0) + editWidth + 12 + 24;
        EXPECT_EQ(looks->width(), width);
        EXPECT_EQ(looks->height(), 24);
        const QImage shot = look.grabWindow().convertToFormat(QImage::Format_ARGB32);
        expectSamePicture(shot, QRect(10, 40, int(width), 24), QPoint(10, 8));
    }
}

// A row's tile, one picture over the list's panel, looks pixel for pixel as
// the rounded Rectangle and the StudioIcon that drew it there, for accents
// light and dark, symbols of the set and one it lacks.
TEST_F(AgentPaneView, TheTileDrawsWhatItsRectangleAndIconDrew) {
    QQuickView look;
    // The separate items stand at 4, 8 and the drawn tile at 50, 8, both 34 square and on the
    // panel colour. The tile is told that colour as its backdrop, since its translucent tint has
    // to come out as it does over the real panel.
    const std::unique_ptr<QQuickItem> scene = showScene(look, R"(
import QtQuick
import Velkor.Theme
import Velkor.Chat.View
Rectangle {
    id: scene
    property color accent: "#2563EB"
    property string symbol: ""
    width: 100
    height: 50
    color: StudioTokens.panel
    Rectangle {
        x: 4
        y: 8
        width: 34
        height: 34
        radius: 34 * 0.22
        color: Qt.rgba(scene.accent.r, scene.accent.g, scene.accent.b, 0.14)
        StudioIcon {
            anchors.centerIn: parent
            width: 17
            height: 17
            size: 17
            symbol: scene.symbol
            color: scene.accent
        }
    }
    AgentRowTile {
        objectName: "tile"
        x: 50
        y: 8
        width: 34
        height: 34
        accent: scene.accent
        symbol: scene.symbol
        backdrop: StudioTokens.panel
    }
}
)", "qrc:/agent_row_tile_test.qml");
    ASSERT_TRUE(scene);
    struct Case {
        const char* accent;
        QString symbol;
    };
    // The last case has an empty symbol, so it compares the tinted tile alone, its rounded corners
    // included.
    for (const Case& k : {Case{"#2563EB", "sparkles"}, Case{"#E11D48", "music.mic"},
                          Case{"#FF9500", "waveform.and.magnifyingglass"}, Case{"#F5F5F7", "sparkles"},
                          Case{"#16A34A", ""}}) {
        SCOPED_TRACE(std::string(k.accent) + " " + k.symbol.toStdString());
        scene->setProperty("accent", QColor(k.accent));
        scene->setProperty("symbol", k.symbol);
        const QImage shot = look.grabWindow().convertToFormat(QImage::Format_ARGB32);
        expectSamePicture(shot, QRect(50, 8, 34, 34), QPoint(4, 8));
    }
}

// A row's badge, one picture over the list's panel, looks pixel for pixel as
// the tinted Rectangle and its centred Text drew it there, at their sizes, and
// names itself where that Text stood, for each label and tints light and dark.
TEST_F(AgentPaneView, TheBadgeDrawsWhatItsRectangleAndTextDrew) {
    QQuickView look;
    const std::unique_ptr<QQuickItem> scene = showScene(look, R"(
import QtQuick
import Velkor.Theme
import Velkor.Chat.View
Rectangle {
    id: scene
    property color tint: "#2563EB"
    property string label: "Built-in"
    width: 240
    height: 30
    color: StudioTokens.panel
    Rectangle {
        objectName: "frame"
        x: 4
        y: 8
        width: Math.ceil(text.implicitWidth + 12)
        height: text.implicitHeight + 4
        radius: 4
        color: Qt.rgba(scene.tint.r, scene.tint.g, scene.tint.b, 0.14)
        Text {
            id: text
            objectName: "text"
            anchors.centerIn: parent
            text: scene.label
            font.pixelSize: Theme.caption2PixelSize
            font.weight: Font.DemiBold
            color: scene.tint
        }
    }
    AgentRowBadge {
        objectName: "badge"
        x: 120
        y: 8
        label: scene.label
        pixelSize: Theme.caption2PixelSize
        tint: scene.tint
        backdrop: StudioTokens.panel
    }
}
)", "qrc:/agent_row_badge_test.qml");
    ASSERT_TRUE(scene);
    QQuickItem* frame = testing::findNamed(scene.get(), "frame");
    QQuickItem* label = testing::findNamed(scene.get(), "text");
    QQuickItem* badge = testing::findNamed(scene.get(), "badge");
    ASSERT_TRUE(frame && label && badge);
    struct Case {
        const char* tint;
        QString label;
    };
    for (const Case& k : {Case{"#2563EB", "Built-in"}, Case{"#34C759", "Active"}, Case{"#0A84FF", "Tarvix"},
                          Case{"#F5F5F7", "Built-in"}, Case{"#E11D48", "A longer label"}}) {
        SCOPED_TRACE(std::string(k.tint) + " " + k.label.toStdString());
        scene->setProperty("tint", QColor(k.tint));
        scene->setProperty("label", k.label);
        const QImage shot = look.grabWindow().convertToFormat(QImage::Format_ARGB32);
        // The sizes are asserted before the pictures are compared, because the area cut out for
        // both is measured from the separate frame.
        ASSERT_EQ(badge->width(), frame->width());
        ASSERT_EQ(badge->height(), frame->height());
        const QRectF at = badge->property("labelRect").toRectF();
        // Both rectangles are relative to their own badge, so the different places in the scene do
        // not matter. Equality means that the label is reported where the text would have stood.
        EXPECT_EQ(at, QRectF(label->position(), label->size()));
        expectSamePicture(shot, QRect(120, 8, int(frame->width()), int(frame->height())), QPoint(4, 8));
    }
}

TEST_F(AgentPaneView, EveryWayOfClosingTheConfirmationClearsIt) {
    // Made on the first request, then the same one each time.
    EXPECT_FALSE(popupNamed("deleteConfirmation"));
    QObject* dialog = nullptr;
    struct Case {
        const char* name;
        std::function<void()> close;
        bool deleted;
    };
    // Deletion comes last because it removes the coach, whose menu each of the ways before it has
    // to open.
    const std::vector<Case> cases = {
        {"Escape", [&] { key(Qt::Key_Escape); }, false},
        {"Cancel", [&] { click(at("cancelDeleteButton")); }, false},
        {"Delete", [&] { click(at("confirmDeleteButton")); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Called to open the menu; the list it returns is not needed.
        menuOffers(kCoach);
        click(at("deleteItem"));
        QObject* made = popupNamed("deleteConfirmation");
        ASSERT_TRUE(made);
        // The first pass remembers the dialog, and later ones must find the same object, so it is
        // shown again and not rebuilt for each request.
        if (!dialog) dialog = made;
        EXPECT_EQ(made, dialog);
        ASSERT_TRUE(dialog->property("visible").toBool());
        EXPECT_EQ(dialog->property("title").toString(), "Delete Agent?");
        EXPECT_EQ(at("deleteMessage")->property("text").toString(),
                  "Are you sure you want to delete \"Bass Coach\"? This cannot be undone.");
        c.close();
        EXPECT_FALSE(dialog->property("visible").toBool());
        EXPECT_FALSE(presenter->hasAgentToDelete());
        EXPECT_EQ(agents->agent(kCoach).has_value(), !c.deleted);
    }
    EXPECT_EQ(row(kCoach), nullptr);
}

TEST_F(AgentPaneView, TheSheetOpensOnTheSeedAndItsSaveSelects) {
    click(at("createAgentButton"));
    QObject* sheet = popupNamed("agentEditorSheet");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->property("visible").toBool());
    click(at("cancelButton"));
    EXPECT_FALSE(presenter->showingEditor());
    // The sheet no longer exists once it is closed, unlike the confirmation, which is kept and
    // shown again.
    EXPECT_EQ(popupNamed("agentEditorSheet"), nullptr);
    EXPECT_EQ(agents->agents().size(), 4u);

    click(in(kCoach, "editButton"));
    ASSERT_TRUE(presenter->editor());
    EXPECT_EQ(at("nameField")->property("text").toString(), "Bass Coach");
    // The name is set on the editor object and not typed into the field. What follows is about the
    // save button and its effects on the stores and the row.
    presenter->editor()->setName("Bass Tutor");
    settle();
    click(at("saveButton"));
    EXPECT_FALSE(presenter->showingEditor());
    EXPECT_EQ(agent(kCoach).name, "Bass Tutor");
    EXPECT_EQ(agents->selectedAgentID(), kCoach);
    EXPECT_EQ(current(), coachNewest);
    EXPECT_EQ(in(kCoach, "agentName")->property("text").toString(), "Bass Tutor");
    EXPECT_TRUE(shown(in(kCoach, "activeBadge")));
}

// The registration's line stands under the list, 16 inside the pane's left,
// right and bottom, and the list gives it its room: 16 above it, the list's
// bottom margin, where without it the list goes down to 16 above the pane's
// bottom. A narrow pane wraps the line and the list gives up the more.
TEST_F(AgentPaneView, TheRegistrationsLineShowsUnderTheList) {
    // The list's lower edge is measured on the item around it, which is what gives way when the
    // line appears.
    QQuickItem* panel = at("agentList")->parentItem();
    auto bottom = [](QQuickItem* i) { return i->y() + i->height(); };
    EXPECT_FALSE(shown(at("tarvixNotice")));
    EXPECT_DOUBLE_EQ(bottom(panel), root->height() - 16);
    menuOffers(kCoach);
    click(at("registerItem"));
    // No key has been stored in this case, so the registration ends in a notice without any
    // service being contacted.
    spinUntil([&] { return presenter->hasTarvixNotice(); });
    settle();
    QQuickItem* notice = at("tarvixNotice");
    EXPECT_TRUE(shown(notice));
    EXPECT_EQ(notice->property("text").toString(), "Add a Tarvix key in Vantorel settings first.");
    // At 900 the line is 900 - 32 = 868 wide and at 240 it is 208. Its lower edge stays at 640 -
    // 16 = 624, so the wrapped text grows upwards and the list's edge moves up with it.
    for (double width : {900.0, 240.0}) {
        SCOPED_TRACE(width);
        root->setWidth(width);
        settle();
        EXPECT_GT(notice->height(), 0);
        EXPECT_DOUBLE_EQ(notice->x(), 16);
        EXPECT_DOUBLE_EQ(notice->width(), width - 32);
        EXPECT_DOUBLE_EQ(bottom(notice), root->height() - 16);
        EXPECT_DOUBLE_EQ(bottom(panel), notice->y() - 16);
    }
    EXPECT_GT(notice->height(), notice->property("font").value<QFont>().pixelSize() * 2)
        << "wrapped over two lines or more at 240";
}

}  // namespace
}  // namespace velkor::chat::view

// The dock presenter: the situation table, the active agent and what it
// implies, the shortcut, and the background refresh keyed on the endpoint;
// the endpoint form and the remote agent section against the double.

#include <nlohmann/json.hpp>

#include <QFutureWatcher>

#include "assistant_test_support.hpp"
#include "scripted_backend.hpp"
#include "velkor/engine_client/stand_in_engine.hpp"
#include "velkor/foundation_testing/held_keyring.hpp"
#include "velkor/studio/copilot/config_form.hpp"
#include "velkor/studio/copilot/dock_presenter.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {
namespace {

using namespace assistant;
using namespace assistant::testing;
using nlohmann::json;

class DockTest : public AssistantEnv {
  protected:
    void SetUp() override {
        AssistantEnv::SetUp();
        foundation::install_scheduler(&clock);
        // Both keys are reached through static accessors rather than fixture members, so each test
        // begins by deleting whatever key they hold.
        VantorelKeychain::item().deleteItem();
        TarvixKeychain::item().deleteItem();
        engine = std::make_shared<engine_client::AsyncStudioEngine>(
            std::make_unique<engine_client::StudioStandInEngine>());
        studio::StudioViewModelSeams vs;
        vs.scheduler = &clock;
        vs.saver = &saver;
        vm = std::make_unique<studio::StudioViewModel>(engine, vs);
        store = std::make_unique<chat::AgentStore>(*defaults);
        store->load();
        make();
    }
    // The dock goes first because it was given the raw view model pointer and a reference to the
    // store. Work that is due then runs while the clock still exists and before the base class
    // tears down its part.
    void TearDown() override {
        dock.reset();
        vm.reset();
        engine.reset();
        clock.runDue();
        AssistantEnv::TearDown();
    }
    // Replaces the dock with a new one over a fresh backend. Settings and keys are left as they
    // are, so a test can prepare them first and call this to see how a dock starts up with them.
    // Pointers taken from the old dock or backend are dead afterwards.
    void make(bool available = true) {
        dock.reset();
        auto b = std::make_unique<ScriptedBackend>();
        b->available = available;
        // Taken before the move below, since the dock owns the backend from then on; the pointer
        // is good until the next make or TearDown.
        backend = b.get();
        StudioCopilotDockSeams seams;
        seams.http = seam(&clock);
        seams.model.scheduler = &clock;
        seams.model.arguments = QStringList{};
        // The tab is passed as a function over the fixture's field, so a test can switch tabs on a
        // dock that is already built.
        dock = std::make_unique<StudioCopilotDockPresenter>(
            std::move(b), vm.get(), *store, [this] { return tab; }, seams);
    }
    // Writes straight to the defaults, past every presenter, the way another part of the app would
    // change a setting.
    void set(const char* key, const QVariant& v) {
        defaults->setValue(QString::fromLatin1(key), v);
    }
    // The marker tells a key that was never written from one stored as an empty string, which the
    // blank base test at the end depends on.
    std::string get(const char* key) {
        return defaults->stringValue(QString::fromLatin1(key)).value_or("<absent>").toStdString();
    }
    // The agent is returned without being added to the store, so selecting it exercises the lookup
    // that finds nothing.
    chat::ChatAgent customAgent(std::string model) {
        auto a = chat::ChatAgent::blankTemplate();
        a.name = "Mine";
        a.modelID = std::move(model);
        return a;
    }

    // Members are initialised in declaration order and the saver takes the clock's address, so the
    // clock stays above it; it is also destroyed after everything declared below it.
    foundation::VirtualScheduler clock;
    studio::StudioProjectSaver saver{&clock};
    std::shared_ptr<engine_client::AsyncStudioEngine> engine;
    std::unique_ptr<studio::StudioViewModel> vm;
    std::unique_ptr<chat::AgentStore> store;
    std::unique_ptr<StudioCopilotDockPresenter> dock;
    // Not owned: it points into the dock's backend and is renewed by make.
    ScriptedBackend* backend = nullptr;
    // The shortcut test shows that 5 counts as the studio tab and 2 does not.
    int tab = 5;
    EndpointDouble gateway;
};

// Nothing is configured here: no endpoint, model, key or stored selection. The dock still opens
// with the default agent, and the model list reports its own message about the missing endpoint
// instead of a network failure.
TEST_F(DockTest, FirstLaunch) {
    dock->appear();
    EXPECT_TRUE(dock->copilotOpen());
    EXPECT_EQ(dock->activeAgent().id, chat::ChatAgent::velkorAgentID);
    EXPECT_EQ(dock->activeRole(), "Zez Uzirorar");
    EXPECT_EQ(dock->greetingText(), kVantorelGreeting);
    EXPECT_EQ(dock->examplePrompts(), VantorelPersona::examples());
    EXPECT_EQ(dock->statusDot(), "warn");
    ASSERT_TRUE(dock->setupHint());
    EXPECT_EQ(dock->setupHint()->title, "No endpoint set");
    EXPECT_TRUE(dock->setupHint()->body.starts_with(
        "Point Vantorel at any OpenAI-compatible endpoint: your Orbanth Commander gateway"));
    EXPECT_TRUE(
        dock->setupHint()->body.ends_with(", llama.cpp, Ollama, LM Studio, or a cloud key."));
    EXPECT_EQ(dock->actionsLabel(), "ACTIONS");
    EXPECT_TRUE(dock->showModelPicker());
    EXPECT_EQ(backend->sent.size(), 0u);
    EXPECT_EQ(dock->modelCatalog().error(), "Set an endpoint in Vantorel settings to list models.");
}

// Each row gives the settings and the expected dot and hint. An unavailable backend is reported
// even when endpoint and model are filled in. A blank endpoint and a blank model share one hint. A
// remote selection looks at its own key only: row five is ready with no backend, endpoint or
// model, while row four has all three and is still not ready.
TEST_F(DockTest, SituationTable) {
    struct Case {
        bool available;
        std::string endpoint, model, selection;
        bool tarvixKey;
        std::string dot;
        std::optional<std::string> hint;
    } cases[] = {
        {false, "http://h/v1", "m", "", false, "warn", "Preview build"},
        {true, "   ", "m", "", false, "warn", "No endpoint set"},
        {true, "http://h/v1", "\t", "", false, "warn", "No endpoint set"},
        {true, "http://h/v1", "m", "tarvix:r1", false, "warn", "No Tarvix key"},
        {false, "", "", "tarvix:r1", true, "dim", std::nullopt},
        {true, "http://h/v1", "m", "", false, "dim", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint + "|" + c.model + "|" + c.selection);
        set(VantorelConfig::kEndpointKey, QString::fromStdString(c.endpoint));
        set(VantorelConfig::kModelKey, QString::fromStdString(c.model));
        // The default agent is tested with the key absent, not with an empty string stored under
        // it.
        if (c.selection.empty())
            defaults->remove(kActiveAgentKey);
        else
            set(kActiveAgentKey, QString::fromStdString(c.selection));
        if (c.tarvixKey)
            TarvixKeychain::item().set("tk");
        else
            TarvixKeychain::item().deleteItem();
        // The dock is rebuilt after the settings and the key are in place, because availability is
        // fixed on the backend handed to it.
        make(c.available);
        EXPECT_EQ(dock->statusDot(), c.dot);
        auto hint = dock->setupHint();
        EXPECT_EQ(hint ? std::optional(hint->title) : std::nullopt, c.hint);
        EXPECT_EQ(dock->configured(), !c.hint);
        // A draft of nothing but white space cannot be sent in any row, even a configured one.
        // Text with spaces around it can, provided there is no setup hint.
        dock->copilot().setDraft("  \t ");
        EXPECT_FALSE(dock->canSend());
        dock->copilot().setDraft(" go ");
        EXPECT_EQ(dock->canSend(), !c.hint);
    }
}

// Until a catalogue supplies a display name the id takes its place: beat-bot is shown in capitals
// in the header and passed as both the id and the name of the route. Choosing a remote agent also
// leaves the stored local model alone.
TEST_F(DockTest, RemoteAgentBeforeItsCatalogue) {
    set(kActiveAgentKey, "tarvix:beat-bot");
    set(VantorelConfig::kModelKey, "kept");
    dock->appear();
    EXPECT_EQ(dock->headerName(), "BEAT-BOT");
    EXPECT_EQ(dock->activeRole(), "Tarvix agent");
    EXPECT_EQ(dock->greetingText(), kTarvixGreeting);
    EXPECT_FALSE(dock->showModelPicker());
    EXPECT_EQ(dock->copilot().route(), StudioCopilotRoute::tarvix("beat-bot", "beat-bot"));
    EXPECT_EQ(dock->examplePrompts().front(), "Summarize what you can help with in Tarvix");
    EXPECT_EQ(get(VantorelConfig::kModelKey), "kept");
}

// Follows two local selections: one whose agent the store does not know, and one it does. The
// model setting may be replaced when a new selection is applied, but not when the same selection
// is applied again.
TEST_F(DockTest, LocalAgentModelIsTrimmedIntoSettingsAndSecondApplyChangesNothing) {
    auto agent = customAgent("  qwen-7b \n");
    set(VantorelConfig::kModelKey, "before");
    dock->appear();
    EXPECT_EQ(dock->copilot().route(), StudioCopilotRoute::local());
    // The custom agent is not in the store: the selection falls back to the producer.
    dock->selectLocal(agent);
    // The selection is remembered as applied even though its agent cannot be found, so the stored
    // choice and the active agent differ at this point.
    EXPECT_EQ(dock->lastAppliedSelection(), VantorelDockAgentPicker::selectionText(agent));
    EXPECT_EQ(dock->activeAgent().id, chat::ChatAgent::velkorAgentID);
    // A built-in agent that carries a model of its own.
    auto engineer = store->agent(chat::ChatAgent::engineerAgentID);
    ASSERT_TRUE(engineer);
    EXPECT_EQ(dock->activeRole(), "Zez Uzirorar");
    set(VantorelConfig::kModelKey, "edited");
    // The selection has not changed since it was last applied, so this second call must not touch
    // the model; otherwise a model edited by hand would be lost.
    dock->applyAgentSelection();
    EXPECT_EQ(get(VantorelConfig::kModelKey), "edited");
    dock->selectLocal(*engineer);
    EXPECT_EQ(dock->activeRole(), "Built-in agent");
    const std::string m = foundation::trim_white(engineer->modelID);
    // Covers both possibilities for the built-in agent's model: a blank one leaves the edited
    // setting in place, any other is written without its surrounding white space.
    EXPECT_EQ(get(VantorelConfig::kModelKey), m.empty() ? "edited" : m);
}

// Plays one finished turn with twelve tool calls, each with its own sequence number and call id,
// and expects the label to show the number of log entries. With an empty log the label has no
// number, as the first launch test checks.
TEST_F(DockTest, ActionsLabelCountsTheLog) {
    backend->polls[1] = {};
    json events = json::array();
    for (int i = 0; i < 12; ++i) {
        events.push_back({{"seq", i},
                          {"type", "tool_call_started"},
                          {"call_id", "c" + std::to_string(i)},
                          {"tool", "studio_x"},
                          {"tier", "read"},
                          {"args_summary", "{}"}});
    }
    set(VantorelConfig::kEndpointKey, "http://h/v1");
    set(VantorelConfig::kModelKey, "m");
    // Polls are keyed by turn id, and the first turn sent is number 1. The events arrive in the
    // same reply that reports the turn as done, so they must be logged before the turn is closed.
    backend->polls[1].push_back(json{{"turn_id", 1}, {"state", "done"}, {"events", events}}.dump());
    dock->copilot().setDraft("go");
    dock->copilot().send();
    // Polls by hand, so the test does not depend on the poll timer.
    dock->copilot().pollOnce(1);
    EXPECT_EQ(dock->actionsLabel(), "ACTIONS 12") << dock->copilot().actionLog().size();
}

// The return value says whether the shortcut was taken. On another tab it must be false and leave
// the dock open; on the studio tab each press flips the state, so two presses bring it back.
TEST_F(DockTest, ShortcutFlipsOnTheStudioTabOnly) {
    tab = 2;
    EXPECT_FALSE(dock->toggleShortcut());
    EXPECT_TRUE(dock->copilotOpen());
    tab = 5;
    EXPECT_TRUE(dock->toggleShortcut());
    EXPECT_FALSE(dock->copilotOpen());
    EXPECT_TRUE(dock->toggleShortcut());
    EXPECT_TRUE(dock->copilotOpen());
}

TEST_F(DockTest, StopWithoutATurnDoesNothing) {
    dock->stop();
    EXPECT_TRUE(backend->cancelled.empty());
}

// Two replies are scripted so that the model id tells which request filled the catalogue: a for
// the first endpoint, b for the edited one.
TEST_F(DockTest, EndpointEditedAnywhereRestartsTheCatalogueRefresh) {
    gateway.script("/models", {json_reply(R"({"data":[{"id":"a"}]})"),
                               json_reply(R"({"data":[{"id":"b"}]})")});
    set(VantorelConfig::kEndpointKey, QString::fromStdString(gateway.base_url()));
    dock->appear();
    spin_until([&] { return dock->endpointTask().done(); });
    ASSERT_EQ(dock->modelCatalog().models().size(), 1u);
    // Written by a form, as the sheet does.
    VantorelConfigFormPresenter form(seam(&clock));
    form.setEndpoint(gateway.base_url() + "/next");
    // This wait only works because the edit replaces the finished task before setEndpoint returns.
    // If the refresh started later, the old task would still count as done and the second request
    // could be missed.
    spin_until([&] { return dock->endpointTask().done(); });
    auto r = gateway.requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].target, "/v1/models?limit=1000");
    EXPECT_EQ(r[1].target, "/v1/next/models?limit=1000");
    EXPECT_EQ(dock->modelCatalog().models()[0].id, "b");
}

// A locked keyring at start-up: the dock and the forms show at once without
// the key (nothing waits on the keyring), the gateway is not asked keyless,
// and the key's answer runs the endpoint refresh again, with the key, though
// the endpoint text never changed.
TEST_F(DockTest, AssistantKeyReadLateNeverHoldsTheDockAndItsAnswerRefreshesWithIt) {
    gateway.script("/models", {json_reply(R"({"data":[{"id":"a"}]})")});
    set(VantorelConfig::kEndpointKey, QString::fromStdString(gateway.base_url()));
    auto& key = VantorelKeychain::item();
    storedButUnread(key, "sk-late");
    // Reads are held before the dock is rebuilt, so the dock and the form are both constructed
    // while the key cannot be read.
    secrets.holdReads = true;
    const int readsBefore = secrets.reads;
    make();
    dock->appear();
    VantorelConfigFormPresenter form(seam(&clock));
    // An unchanged count shows that neither constructor nor appear went to the store on its own
    // thread of work and waited there.
    EXPECT_EQ(secrets.reads, readsBefore);
    EXPECT_TRUE(key.isPending());
    EXPECT_EQ(form.keyPrompt(), "Optional for local gateways");
    EXPECT_TRUE(gateway.requests().empty());

    secrets.answerHeldReads();
    // The key is awaited first because its answer is what starts the refresh; only then is the
    // endpoint task worth waiting for.
    spin_until([&] { return !key.isPending(); });
    spin_until([&] { return dock->endpointTask().done(); });
    auto r = gateway.requests();
    // Exactly one request, carrying the key, also proves that no keyless one slipped out earlier.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].headers["authorization"], "Bearer sk-late");
    EXPECT_EQ(dock->modelCatalog().models().size(), 1u);
    EXPECT_TRUE(form.keyPresent());
}

// A key saved for the endpoint already loaded asks the gateway again with it.
TEST_F(DockTest, AnotherKeyForTheSameEndpointRefreshesAgain) {
    gateway.script("/models", {json_reply(R"({"data":[{"id":"a"}]})"),
                               json_reply(R"({"data":[{"id":"b"}]})")});
    set(VantorelConfig::kEndpointKey, QString::fromStdString(gateway.base_url()));
    dock->appear();
    spin_until([&] { return dock->endpointTask().done(); });
    ASSERT_EQ(dock->modelCatalog().models().size(), 1u);
    // Only the key changes here, not the endpoint text, so a refresh keyed on the text alone would
    // leave the catalogue at a and the request count at one.
    ASSERT_TRUE(VantorelKeychain::item().set("sk-new"));
    spin_until([&] { return dock->endpointTask().done(); });
    auto r = gateway.requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].headers.count("authorization"), 0u);
    EXPECT_EQ(r[1].headers["authorization"], "Bearer sk-new");
    EXPECT_EQ(dock->modelCatalog().models()[0].id, "b");
}

// The remote agent's key still being read counts as missing, without
// waiting, until its answer; the settings section follows the answer.
TEST_F(DockTest, RemoteAgentKeyReadLateCountsAsMissingUntilItsAnswer) {
    set(kActiveAgentKey, "tarvix:r1");
    auto& key = TarvixKeychain::item();
    storedButUnread(key, "tk");
    secrets.holdReads = true;
    const int readsBefore = secrets.reads;
    // Rebuilt so that this dock meets the remote selection with its key still unread.
    make();
    TarvixSettingsSectionPresenter section(seam(&clock));
    EXPECT_FALSE(dock->configured());
    ASSERT_TRUE(dock->setupHint());
    EXPECT_EQ(dock->setupHint()->title, "No Tarvix key");
    EXPECT_FALSE(section.keyPresent());
    EXPECT_EQ(secrets.reads, readsBefore);

    secrets.answerHeldReads();
    spin_until([&] { return !key.isPending(); });
    // The same dock and section objects change their answer; neither is rebuilt or told to reload.
    EXPECT_TRUE(dock->configured());
    EXPECT_TRUE(section.keyPresent());
}

// The route follows the stored setting itself, without a call to the presenter's own selection
// methods.
TEST_F(DockTest, SelectionWrittenElsewhereIsApplied) {
    dock->appear();
    set(kActiveAgentKey, "tarvix:x");
    EXPECT_EQ(dock->copilot().route(), StudioCopilotRoute::tarvix("x", "x"));
}

// ---- the endpoint form ----

class FormTest : public DockTest {
  protected:
    // Lets the first held keyring write answer and waits until what its
    // answer started has run.
    void landFirstHeldWrite() {
        // A failed assertion here returns from this helper only, so the calling test carries on to
        // its next line.
        ASSERT_TRUE(foundation_testing::land_held_writes(
            secrets, [&] { secrets.answerHeldWrites(1); }));
    }
};

// Walks one Save from typed text to finished connection test: commit trims endpoint and model at
// once, the key is stored a little later, and only then do the flash and the test begin.
TEST_F(FormTest, SaveTrimsStoresTheKeyFlashesAndProbesOnce) {
    Reply held = json_reply(R"({"choices":[{"message":{"content":"hi"}}],"model":"m"})");
    // Holding the reply keeps the test in flight, so the second Save below really meets a running
    // one.
    held.held = true;
    gateway.script("/chat/completions", {held});
    VantorelConfigFormPresenter form(seam(&clock));
    EXPECT_FALSE(form.keyPresent());
    EXPECT_EQ(form.keyPrompt(), "Optional for local gateways");
    form.setEndpoint("  " + gateway.base_url() + "/v1 \n");
    form.setModel(" m ");
    // Setting a field keeps the text exactly as typed; trimming waits for commit, so the text does
    // not shift under the person typing.
    EXPECT_EQ(form.endpoint(), "  " + gateway.base_url() + "/v1 \n");
    form.setApiKey("  sk-new \n");
    form.commit();
    EXPECT_EQ(form.endpoint(), gateway.base_url() + "/v1");
    EXPECT_EQ(form.model(), "m");
    EXPECT_TRUE(form.saving());
    spin_until([&] { return !form.saving(); });
    EXPECT_EQ(VantorelKeychain::item().value(), "sk-new");
    EXPECT_TRUE(form.keyPresent());
    // A stored key is cleared from its field and shown only through the prompt.
    EXPECT_EQ(form.apiKey(), "");
    EXPECT_EQ(form.keyPrompt(), "Stored in the keyring (leave blank to keep)");
    EXPECT_TRUE(form.savedFlash());
    EXPECT_TRUE(form.probing());
    // A second Save while probing stores and flashes but starts no probe.
    form.commit();
    form.runProbe();
    // Three attempts were made, two by commit and one direct, but a running test is not joined by
    // another.
    EXPECT_EQ(form.probesStarted(), 1);
    // The virtual clock has not moved since the Save, so the flash is still up at 1.5 seconds and
    // gone at 1.7.
    clock.advance(1.5);
    EXPECT_TRUE(form.savedFlash());
    clock.advance(0.2);
    EXPECT_FALSE(form.savedFlash());
    gateway.release(1);
    spin_until([&] { return !form.probing(); });
    ASSERT_TRUE(form.probeOutcome());
    EXPECT_TRUE(form.probeOutcome()->ok());
    auto r = gateway.requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].headers["authorization"], "Bearer sk-new");
}

// A locked keyring holds the Save, not the form: the form says it is saving,
// and the last Save wins over an earlier one answered while it waits.
TEST_F(FormTest, ALockedKeyringHoldsTheSaveNotTheFormAndTheLastSaveWins) {
    gateway.script("/chat/completions",
                   {json_reply(R"({"choices":[{"message":{"content":"hi"}}],"model":"m"})")});
    VantorelConfigFormPresenter form(seam(&clock));
    form.setEndpoint(gateway.base_url() + "/v1 ");
    form.setModel("m");
    secrets.holdWrites = true;
    // Counts the writes that have reached the store, which must not grow while they are held.
    const int writes = secrets.writes;
    form.setApiKey("sk-first");
    form.commit();
    EXPECT_EQ(secrets.writes, writes) << "nothing waits on the keyring";
    EXPECT_TRUE(form.saving());
    // Endpoint and model do not depend on the keyring, so they are stored and trimmed while the
    // key still waits.
    EXPECT_EQ(form.endpoint(), gateway.base_url() + "/v1");
    EXPECT_FALSE(form.keyPresent());
    EXPECT_FALSE(form.savedFlash());
    EXPECT_EQ(form.probesStarted(), 0);
    form.setApiKey("sk-second");
    form.commit();
    // Both writes are queued, the second not replacing the first, so the first answer must be
    // recognised as out of date.
    EXPECT_EQ(secrets.heldWrites(), 2u);
    // The answer to the overtaken Save changes nothing visible: no flash, no connection test, and
    // the second key stays in the field.
    landFirstHeldWrite();
    EXPECT_TRUE(form.saving());
    EXPECT_FALSE(form.savedFlash());
    EXPECT_EQ(form.probesStarted(), 0);
    EXPECT_EQ(form.apiKey(), "sk-second");
    // A key typed while the keyring answers stays in the field.
    form.setApiKey("sk-typed meanwhile");
    // The field now differs from what the last Save submitted, so success must not clear it.
    secrets.answerHeldWrites();
    secrets.holdWrites = false;
    spin_until([&] { return !form.saving(); });
    EXPECT_TRUE(form.keyPresent());
    EXPECT_EQ(form.apiKey(), "sk-typed meanwhile");
    EXPECT_TRUE(form.savedFlash());
    // Read from the store itself, not from the item's cached value.
    EXPECT_EQ(secrets.raw(VantorelKeychain::kAccount, VantorelKeychain::kService), "sk-second");
    spin_until([&] { return !form.probing(); });
    // Two Saves lead to a single connection test, made with the key that was stored last.
    EXPECT_EQ(form.probesStarted(), 1);
    auto r = gateway.requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].headers["authorization"], "Bearer sk-second");
}

// The same for the remote agent section, and a refusal answered late reaches
// the person as before: the typed key stays and the stored one still counts.
TEST_F(FormTest, ALockedKeyringHoldsTheTarvixSaveAndTheLastSaveWins) {
    using K = TarvixSettingsSectionPresenter::Status::Kind;
    set(TarvixConfig::kBaseKey, QString::fromStdString(gateway.base_url() + "/api/v1/openai/v1"));
    // The first reply serves the list fetched after the second key is stored; the other is there
    // for the refresh that follows the refused write.
    gateway.script("/models", {json_reply(R"({"data":[{"id":"a","name":"A"}]})"),
                               json_reply(R"({"data":[{"id":"a","name":"A"}]})")});
    TarvixSettingsSectionPresenter section(seam(&clock));
    secrets.holdWrites = true;
    section.setApiKey("tk-first");
    section.saveKey();
    EXPECT_TRUE(section.saving());
    EXPECT_EQ(section.status(),
              (TarvixSettingsSectionPresenter::Status{K::saving, "Saving key\u2026"}));
    EXPECT_FALSE(section.keyPresent());
    section.setApiKey("tk-second");
    section.saveKey();
    landFirstHeldWrite();
    EXPECT_TRUE(section.saving());
    EXPECT_FALSE(section.keyPresent());
    EXPECT_EQ(section.apiKey(), "tk-second");
    // The agent list is not fetched for the overtaken key.
    EXPECT_TRUE(gateway.requests().empty());
    secrets.answerHeldWrites();
    secrets.holdWrites = false;
    spin_until([&] { return !section.saving(); });
    EXPECT_TRUE(section.keyPresent());
    EXPECT_EQ(section.apiKey(), "");
    spin_until([&] { return !section.catalog().loading(); });
    EXPECT_EQ(section.status(),
              (TarvixSettingsSectionPresenter::Status{K::agents, "1 Tarvix agent(s):"}));
    ASSERT_EQ(gateway.requests().size(), 1u);
    EXPECT_EQ(gateway.requests()[0].headers["authorization"], "Bearer tk-second");

    secrets.holdWrites = true;
    section.setApiKey("tk-refused");
    section.saveKey();
    // The failure is switched on after the Save but before its answer, so it strikes the held
    // write and not the call that queued it.
    secrets.failWrites = 7;
    secrets.answerHeldWrites();
    secrets.holdWrites = false;
    spin_until([&] { return !section.saving(); });
    secrets.failWrites.reset();
    EXPECT_EQ(section.apiKey(), "tk-refused");
    // After a refusal the stored key is read again, so its presence is waited for rather than
    // checked at once.
    spin_until([&] { return section.keyPresent() && !section.catalog().loading(); });
    EXPECT_EQ(secrets.raw(TarvixKeychain::kAccount, TarvixKeychain::kService), "tk-second");
}

// Remove key over a keyring that answers late (locked, asking first): the
// endpoint form and the remote agent section return at once and show they are
// saving; only the last write lands, a key typed meanwhile stays, a refusal
// keeps the stored key, and what follows a write (the form's connection test,
// the section's agent list) asks with the key the keyring ends with.
TEST_F(FormTest, ALockedKeyringHoldsRemoveKeyNotTheFormAndTheLastWriteWins) {
    // The steps a case can take. The last two answer only the oldest held keyring operation, with
    // success or with refusal, so a row controls the moment each answer arrives.
    enum class Do { save, remove, type, answerFirst, refuseFirst };
    struct Step {
        Do what;
        const char* text = "";  // typed before a save, or typed alone
    };
    // One scenario: a presenter, the steps played on it, and the state expected when nothing is
    // outstanding.
    struct Case {
        const char* name;
        bool section;  // the remote agent section, else the endpoint form
        std::vector<Step> steps;
        // Once every answer is in:
        bool keyPresent;
        std::string field;
        std::optional<std::string> stored;
        std::vector<std::string> asked;  // the authorization of each probe or agent list
    };
    // In the row where a removal is followed by a save, both operations are queued over the stored
    // sk-old. The first answer deletes it but is already overtaken, so nothing is tested; the
    // second stores sk-a, clears the field and sends one request with it. A blank Save queues no
    // write of its own, which is why those rows need one answer: the form then tests without a
    // key, while the section asks for no agents at all.
    const std::vector<Case> cases = {
        {"a removal answered", false, {{Do::remove}, {Do::answerFirst}}, false, "", std::nullopt, {}},
        {"the field as it was at the click is cleared", false,
         {{Do::type, "sk-a"}, {Do::remove}, {Do::answerFirst}}, false, "", std::nullopt, {}},
        {"a key typed while the removal waits stays", false,
         {{Do::type, "sk-a"}, {Do::remove}, {Do::type, "sk-b"}, {Do::answerFirst}},
         false, "sk-b", std::nullopt, {}},
        {"a save, then a removal: the removal wins and nothing is tested", false,
         {{Do::save, "sk-a"}, {Do::remove}, {Do::answerFirst}, {Do::answerFirst}},
         false, "", std::nullopt, {}},
        {"a removal, then a save: the save wins and is tested", false,
         {{Do::remove}, {Do::save, "sk-a"}, {Do::answerFirst}, {Do::answerFirst}},
         true, "", "sk-a", {"Bearer sk-a"}},
        {"a removal, then a blank Save: the test follows the removal", false,
         {{Do::remove}, {Do::save, ""}, {Do::answerFirst}}, false, "", std::nullopt, {"<none>"}},
        {"a removal refused keeps the stored key", false,
         {{Do::remove}, {Do::refuseFirst}}, true, "", "sk-old", {}},
        {"the section: a removal answered", true,
         {{Do::type, "tk-a"}, {Do::remove}, {Do::answerFirst}}, false, "", std::nullopt, {}},
        {"the section: a save, then a removal", true,
         {{Do::save, "tk-a"}, {Do::remove}, {Do::answerFirst}, {Do::answerFirst}},
         false, "", std::nullopt, {}},
        {"the section: a removal, then a save", true,
         {{Do::remove}, {Do::save, "tk-a"}, {Do::answerFirst}, {Do::answerFirst}},
         true, "", "tk-a", {"Bearer tk-a"}},
        {"the section: a removal, then a blank Save: the agents follow the removal", true,
         {{Do::remove}, {Do::save, ""}, {Do::answerFirst}}, false, "", std::nullopt, {}},
        {"the section: a removal refused", true,
         {{Do::type, "tk-a"}, {Do::remove}, {Do::refuseFirst}}, true, "tk-a", "sk-old", {"Bearer sk-old"}},
    };
    const Reply completion = json_reply(R"({"choices":[{"message":{"content":"hi"}}],"model":"m"})");
    const Reply agents = json_reply(R"({"data":[{"id":"a","name":"A"}]})");
    set(TarvixConfig::kBaseKey, QString::fromStdString(gateway.base_url() + "/api/v1/openai/v1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects more than one request, so the spare reply lets an unwanted second one
        // finish and show up in the comparison.
        gateway.script("/chat/completions", {completion, completion});
        gateway.script("/models", {agents, agents});
        // Writes must go through directly while the starting key is stored; they are held again
        // once both presenters exist.
        secrets.holdWrites = false;
        auto& item = c.section ? TarvixKeychain::item() : VantorelKeychain::item();
        ASSERT_TRUE(item.set("sk-old"));
        VantorelConfigFormPresenter form(seam(&clock));
        form.setEndpoint(gateway.base_url() + "/v1");
        form.setModel("m");
        // Both presenters are built in every case, though the steps act on one of them; the
        // lambdas below pick it by the section flag.
        TarvixSettingsSectionPresenter section(seam(&clock));
        const std::string path = c.section ? "/models" : "/chat/completions";
        auto type = [&](const char* text) {
            c.section ? section.setApiKey(text) : form.setApiKey(text);
        };
        auto saving = [&] { return c.section ? section.saving() : form.saving(); };
        auto keyPresent = [&] { return c.section ? section.keyPresent() : form.keyPresent(); };
        // The gateway's log runs on through all cases, so the requests of this one are those after
        // this index.
        const std::size_t requestsBefore = gateway.requests().size();
        secrets.holdWrites = true;
        for (const Step& step : c.steps) {
            // Taken before each step, to show that a Save or a removal neither reaches the store
            // nor changes the key's presence until it is answered.
            const int reached = secrets.writes + secrets.removes;
            const bool present = keyPresent();
            switch (step.what) {
                case Do::save:
                case Do::remove:
                    // A save step types its text first, so an empty text stands for a blank Save
                    // over whatever was in the field.
                    if (step.what == Do::save) {
                        type(step.text);
                        c.section ? section.saveKey() : form.commit();
                    } else {
                        c.section ? section.removeKey() : form.removeKey();
                    }
                    EXPECT_EQ(secrets.writes + secrets.removes, reached)
                        << "nothing waits on the keyring";
                    EXPECT_TRUE(saving());
                    EXPECT_EQ(keyPresent(), present);
                    break;
                case Do::type:
                    type(step.text);
                    break;
                case Do::answerFirst:
                    ASSERT_TRUE(foundation_testing::land_held_writes(
                        secrets, [&] { secrets.answerHeldWrites(1); }));
                    break;
                case Do::refuseFirst:
                    ASSERT_TRUE(foundation_testing::land_held_writes(secrets, [&] {
                        // Writes and removals both fail, whichever is first in line, and only for
                        // this one answer; the resets let later steps succeed.
                        secrets.failWrites = 7;
                        secrets.failRemoves = 7;
                        secrets.answerHeldWrites(1);
                        secrets.failWrites.reset();
                        secrets.failRemoves.reset();
                    }));
                    break;
            }
        }
        // A row has to answer everything it queued. A count above zero means its steps lack an
        // answer, and the wait below would then be waiting for it.
        ASSERT_EQ(secrets.heldWrites(), 0u);
        secrets.holdWrites = false;
        // Every answer and what it started has run, a refusal's fresh read too.
        spin_until([&] {
            // Neither presenter being busy is not enough: after a refusal the key is still being
            // read again, and only an absent or a known value settles what keyPresent returns.
            const auto state = item.cacheState();
            return !saving() && !form.probing() && !section.catalog().loading() &&
                   (state == foundation::StudioKeychainItem::CacheState::absent ||
                    state == foundation::StudioKeychainItem::CacheState::value);
        });
        EXPECT_EQ(keyPresent(), c.keyPresent);
        EXPECT_EQ(c.section ? section.apiKey() : form.apiKey(), c.field);
        EXPECT_EQ(c.section ? secrets.raw(TarvixKeychain::kAccount, TarvixKeychain::kService)
                            : secrets.raw(VantorelKeychain::kAccount, VantorelKeychain::kService),
                  c.stored);
        // Collects the key sent with each matching request. Matching on the end of the target also
        // leaves out the dock's model listing, whose target ends in a limit query and not in
        // /models.
        std::vector<std::string> asked;
        const auto r = gateway.requests();
        for (std::size_t i = requestsBefore; i < r.size(); ++i)
            if (r[i].target.ends_with(path))
                asked.push_back(r[i].headers.contains("authorization")
                                    ? r[i].headers.at("authorization")
                                    : "<none>");
        EXPECT_EQ(asked, c.asked);
        // Writes are no longer held, so the key is gone before the next case, and the section's
        // cases do not start with a leftover form key.
        item.deleteItem();
    }
}

// Testing the connection is not a Save: the key in the field has not been stored, so the request
// carries the stored one.
TEST_F(FormTest, TestUsesTheStoredKeyNotTheTypedOneAndRemoveKeepsTheResult) {
    VantorelKeychain::item().set("sk-stored");
    gateway.script("/chat/completions", {status_reply(401, "Unauthorized", "bad key")});
    VantorelConfigFormPresenter form(seam(&clock));
    EXPECT_TRUE(form.keyPresent());
    form.setEndpoint(gateway.base_url() + "/v1");
    form.setModel("m");
    form.setApiKey("sk-typed");
    form.runProbe();
    spin_until([&] { return !form.probing(); });
    EXPECT_EQ(gateway.requests().at(0).headers["authorization"], "Bearer sk-stored");
    ASSERT_TRUE(form.probeOutcome());
    // An answer with status 401 is still an outcome, but not a good one.
    EXPECT_FALSE(form.probeOutcome()->ok());
    form.removeKey();
    spin_until([&] { return !form.saving(); });
    EXPECT_FALSE(form.keyPresent());
    EXPECT_EQ(form.apiKey(), "");
    // Removing the key empties the field and the keyring, yet the last test result stays on show.
    EXPECT_TRUE(form.probeOutcome());
    EXPECT_FALSE(VantorelKeychain::item().value());
}

// Both inputs end in an outcome with its own headline before any request is made. White space
// alone counts as no endpoint, while other text that is not a URL gets a different message.
TEST_F(FormTest, BlankEndpointSendsNothingAndBadURLIsTold) {
    VantorelConfigFormPresenter form(seam(&clock));
    form.setEndpoint("   ");
    form.setModel("m");
    form.runProbe();
    spin_until([&] { return !form.probing(); });
    ASSERT_TRUE(form.probeOutcome() && form.probeOutcome()->diagnostic());
    EXPECT_EQ(form.probeOutcome()->diagnostic()->headline, "No endpoint is set.");
    form.setEndpoint("not a url");
    form.runProbe();
    spin_until([&] { return !form.probing(); });
    ASSERT_TRUE(form.probeOutcome()->diagnostic());
    EXPECT_EQ(form.probeOutcome()->diagnostic()->headline, "That endpoint is not a valid URL.");
    EXPECT_TRUE(gateway.requests().empty());
}

// A store whose writes fail: the form must not claim a stored key.
class FailingWrites final : public foundation::SecretStore {
  public:
    // Reports that no key is stored, not an error, so a fresh read after the failed write ends as
    // absent.
    std::expected<std::optional<std::string>, foundation::KeychainError> get(
        const std::string&, const std::string&) override {
        return std::optional<std::string>();
    }
    std::expected<void, foundation::KeychainError> set(const std::string&, const std::string&,
                                                       const std::string&) override {
        return std::unexpected(foundation::KeychainError{});
    }
    // Removal succeeds, so the test can clear the item with this store installed.
    std::expected<void, foundation::KeychainError> remove(const std::string&,
                                                          const std::string&) override {
        return {};
    }
};

TEST_F(FormTest, FailedKeychainWriteKeepsTheTypedKeyAndReadsAsNotStored) {
    FailingWrites failing;
    // The store is installed by address and lives in this test's frame, so the shared one has to
    // be put back before the test returns.
    foundation::KeychainStore::install(&failing);
    VantorelKeychain::item().deleteItem();
    VantorelConfigFormPresenter form(seam(&clock));
    form.setApiKey("sk-lost?");
    form.commit();
    spin_until([&] { return !form.saving(); });
    // The flash belongs to the Save of the form as a whole and appears even though the key was
    // refused. What tells the person is the key staying in its field and the prompt not claiming a
    // stored one.
    EXPECT_TRUE(form.savedFlash());
    EXPECT_FALSE(form.keyPresent());
    EXPECT_EQ(form.apiKey(), "sk-lost?");
    EXPECT_EQ(form.keyPrompt(), "Optional for local gateways");
    TarvixSettingsSectionPresenter section(seam(&clock));
    section.setApiKey("tk");
    section.saveKey();
    spin_until([&] { return !section.saving(); });
    EXPECT_FALSE(section.keyPresent());
    EXPECT_EQ(section.apiKey(), "tk");
    // Lets the section's list finish while this store is still the installed one.
    spin_until([&] { return !section.catalog().loading(); });
    foundation::KeychainStore::install(&secrets);
}

// Endpoint and key presence are shared between open presenters, while the typed key, the flash and
// the test result belong to each one. A change must reach presenters that were already open as
// well as those built later.
TEST_F(FormTest, TwoFormsShareSettingsAndTheStoredKeyNotStateAndTheDockSeesANewKeyAtOnce) {
    VantorelConfigFormPresenter a(seam(&clock)), b(seam(&clock));
    a.setEndpoint("http://x/v1");
    EXPECT_EQ(b.endpoint(), "http://x/v1");
    a.setApiKey("sk-1");
    // Blanked again before the Save, so the connection test that follows it has nowhere to send a
    // request.
    a.setEndpoint("");
    b.setApiKey("typed in b");
    int bChanges = 0;
    // Counted from here, so the edits above do not hide a missing notice about the new key.
    QObject::connect(&b, &VantorelConfigFormPresenter::changed, [&] { ++bChanges; });
    a.commit();
    spin_until([&] { return !a.saving(); });
    EXPECT_TRUE(a.keyPresent());
    // The open sheet shows the key as stored at once, keeping its own field and flash.
    EXPECT_TRUE(b.keyPresent());
    EXPECT_EQ(b.keyPrompt(), kKeyStoredPrompt);
    EXPECT_GT(bChanges, 0);
    EXPECT_EQ(b.apiKey(), "typed in b");
    EXPECT_FALSE(b.savedFlash());
    EXPECT_TRUE(a.savedFlash());
    // The other direction: a removal in the second form must show in the first, whose prompt goes
    // back to that of an empty keyring.
    b.removeKey();
    spin_until([&] { return !b.saving(); });
    EXPECT_FALSE(a.keyPresent());
    EXPECT_EQ(a.keyPrompt(), "Optional for local gateways");
    // Stored again so that the form built at the end of the test has a key to find.
    a.setApiKey("sk-1");
    a.commit();
    spin_until([&] { return !a.saving(); });
    EXPECT_TRUE(b.keyPresent());
    // The Tarvix key saved in the pane configures the open dock at once. The
    // agents are asked of the loopback gateway, never of the remote service.
    set(TarvixConfig::kBaseKey, QString::fromStdString(gateway.base_url() + "/api/v1/openai/v1"));
    set(kActiveAgentKey, "tarvix:r");
    dock->appear();
    EXPECT_FALSE(dock->configured());
    int changes = 0;
    QObject::connect(dock.get(), &StudioCopilotDockPresenter::changed, [&] { ++changes; });
    TarvixSettingsSectionPresenter section(seam(&clock));
    // Typed with white space around it, to be stored as plain tk.
    section.setApiKey(" tk \n");
    // Opened before the Save, so it can only learn of the key by being told.
    TarvixSettingsSectionPresenter openSection(seam(&clock));
    EXPECT_FALSE(openSection.keyPresent());
    section.saveKey();
    spin_until([&] { return !section.saving(); });
    EXPECT_EQ(TarvixKeychain::item().value(), "tk");
    EXPECT_TRUE(openSection.keyPresent());
    EXPECT_TRUE(dock->configured());
    EXPECT_GT(changes, 0);
    // A new form takes over the stored state but starts with an empty key field and no test
    // result.
    VantorelConfigFormPresenter fresh(seam(&clock));
    EXPECT_TRUE(fresh.keyPresent());
    EXPECT_EQ(fresh.apiKey(), "");
    EXPECT_FALSE(fresh.probeOutcome());
    // The saved key sets off a list in the section and another in the dock; both finish before the
    // section is destroyed.
    spin_until([&] { return !section.catalog().loading() && !dock->tarvixCatalog().loading(); });
}

// Takes one section through its states in order: not configured, saving, loading, agents, error,
// and not configured again.
TEST_F(FormTest, TarvixSectionStatusCases) {
    set(TarvixConfig::kBaseKey, QString::fromStdString(gateway.base_url() + "/api/v1/openai/v1"));
    TarvixSettingsSectionPresenter section(seam(&clock));
    using K = TarvixSettingsSectionPresenter::Status::Kind;
    EXPECT_EQ(section.status().text, "Not configured - no Tarvix key.");
    section.saveKey();  // empty field: base written, refresh, still not configured
    EXPECT_EQ(section.status().kind, K::notConfigured);
    Reply agents = json_reply(R"({"data":[{"id":"a","name":"A"},{"id":"b","description":""}]})");
    // Held so that the loading state can be seen between the stored key and the arrival of the
    // list.
    agents.held = true;
    gateway.script("/models", {agents, status_reply(500, "Server Error", "x")});
    section.setApiKey("tk");
    section.saveKey();
    EXPECT_EQ(section.status(),
              (TarvixSettingsSectionPresenter::Status{K::saving, "Saving key\u2026"}));
    spin_until([&] { return !section.saving(); });
    EXPECT_EQ(section.status().kind, K::loading);
    gateway.release(1);
    spin_until([&] { return !section.catalog().loading(); });
    EXPECT_EQ(section.status(),
              (TarvixSettingsSectionPresenter::Status{K::agents, "2 Tarvix agent(s):"}));
    // The second agent has an empty description, which yields no line at all rather than a blank
    // one.
    EXPECT_FALSE(TarvixSettingsSectionPresenter::descriptionLine(section.catalog().agents()[1]));
    // The second scripted reply is a server error, so the status turns from the agent count to an
    // error.
    section.refreshAgents();
    spin_until([&] { return !section.catalog().loading(); });
    EXPECT_EQ(section.status().kind, K::error);
    section.removeKey();
    spin_until([&] { return !section.saving() && !section.catalog().loading(); });
    EXPECT_EQ(section.status().text, "Not configured - no Tarvix key.");
    // The error of the last refresh is still held by the catalogue, but a missing key takes
    // precedence over it in the status.
    EXPECT_TRUE(section.catalog().error());
    // A base of spaces is trimmed to an empty string and stored as such, not removed; reading it
    // then falls back to the default base.
    section.setBase("  ");
    section.commitBase();
    EXPECT_EQ(get(TarvixConfig::kBaseKey), "");
    EXPECT_EQ(TarvixConfig::base(), TarvixConfig::defaultBase());
}

}  // namespace
}  // namespace velkor::studio

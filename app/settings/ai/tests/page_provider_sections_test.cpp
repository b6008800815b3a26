// The provider sections' handlers over the real store (temporary INI,
// in-memory keyring) and the real bridge over the recording double: the
// primary provider change, the extraction model's save and restart, the
// fallback's toggle and provider change, the model menu's unload rule, the
// key hints, and keys kept out of every log line.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "page_rig.hpp"
#include "velkor/settings/ai/provider_sections.hpp"

namespace ai_settings_page_test {
namespace {

// A scenario line for the back end double: it answers unload_models with the message "unloaded 2",
// the text that the log line in TheUnloadOutcomeOnlyReachesTheLog must repeat. It has no line end
// of its own, so each use adds "\n".
const std::string kUnloadOk = R"(on unload_models result {"message":"unloaded 2"})";

std::string ps(const QString& q) {
    return q.toStdString();
}

// Counts the unload requests in the list of calls the rig has recorded so far. A request still on
// its way is not in the list yet, so callers run drain first; without it an expected 0 would prove
// nothing.
int unloads(const PageRig& rig) {
    const auto m = rig.methods();
    return int(std::count(m.begin(), m.end(), "unload_models"));
}

// Every unload the page asked for has been answered: a later call's answer
// comes after theirs.
void drain(PageRig& rig) {
    // The answer's content is not used; the call is only a marker queued behind the unloads.
    const auto info = rig.bridge->getSystemInfo();
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's own
    // expectations still run and may fail as well.
    ASSERT_TRUE(wait_until([&] { return info.isFinished(); }));
    // Work that the answers have queued on the event loop gets its turn here, before the caller
    // reads the settings or the log.
    QCoreApplication::processEvents();
}

// One row of the provider table. The four from fields are the state before the change; model,
// endpoint and key are what the settings must hold after it.
struct ProviderCase {
    const char* name;
    LLMProvider from;
    const char* fromModel;
    const char* fromEndpoint;
    const char* fromKey;  // typed in the primary key field while `from` is chosen
    LLMProvider to;
    std::string model;
    std::string endpoint;
    std::string key;
    // 1 in each row that really changes the provider, 0 in the row that picks the provider it
    // already has.
    int unloadCalls;
};

TEST(PagePrimaryProvider, EachChangeFillsModelEndpointAndKey) {
    // The key column follows the kind of move. Cloud to endpoint takes the stored endpoint key; a
    // move to another cloud provider takes that provider's own key; endpoint to endpoint, or
    // endpoint to the local model, keeps what was typed. Choosing openrouter again copies nothing,
    // so its key stays empty although "sk-or" is stored. An endpoint that is already filled
    // survives each move, even one to a cloud provider.
    const ProviderCase cases[] = {
        {"openai to lmStudio with an empty endpoint", LLMProvider::openai, "gpt-4o", "",
         "sk-openai", LLMProvider::lmStudio, "Current loaded model", "http://localhost:1234",
         "sk-endpoint", 1},
        {"customOpenAI to openrouter", LLMProvider::customOpenAI, "default", "http://10.0.0.2:8080",
         "", LLMProvider::openrouter, "anthropic/claude-3.5-haiku", "http://10.0.0.2:8080", "sk-or",
         1},
        {"ollama to lmStudio keeps the Ollama endpoint", LLMProvider::ollama, "granite3.3:8b",
         "http://localhost:11434", "sk-typed", LLMProvider::lmStudio, "Current loaded model",
         "http://localhost:11434", "sk-typed", 1},
        {"to anthropic takes Anthropic's key", LLMProvider::mlxLocal,
         "mlx-community/Qwen3.5-4B-4bit", "", "", LLMProvider::anthropic,
         "claude-3-5-haiku-20241022", "", "sk-ant", 1},
        {"a model that is a preset stays", LLMProvider::openrouter, "anthropic/claude-opus-4.5", "",
         "", LLMProvider::openrouter, "anthropic/claude-opus-4.5", "", "", 0},
        {"the local model keeps the key", LLMProvider::customOpenAI, "default", "", "sk-custom",
         LLMProvider::mlxLocal, "mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit", "", "sk-custom",
         1},
        {"ollama to customOpenAI keeps the key", LLMProvider::ollama, "granite3.3:8b",
         "http://localhost:11434", "sk-typed", LLMProvider::customOpenAI, "default",
         "http://localhost:11434", "sk-typed", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a rig of its own, so the unload count and the stored keys start afresh.
        PageRig rig(kUnloadOk + "\n");
        // The endpoint key goes straight into the keyring, while the three cloud keys go through
        // the settings. All four differ, so a key copied from the wrong place shows up in the
        // comparison.
        rig.store.secret("openai_v1_key", "sk-endpoint");
        rig.settings->setOpenrouterAPIKey("sk-or");
        rig.settings->setAnthropicAPIKey("sk-ant");
        rig.settings->setOpenaiAPIKey("sk-openai");
        // The starting state is set on the settings, not through the page's handlers, and before
        // the back end is connected. The only unload that can be counted is then the one caused by
        // the change under test.
        rig.settings->setPrimaryProvider(c.from);
        rig.settings->setPrimaryModel(c.fromModel);
        rig.settings->setPrimaryEndpointURL(c.fromEndpoint);
        rig.settings->setPrimaryAPIKey(c.fromKey);
        // The unload needs a running back end; without one it fails before any request is
        // recorded.
        rig.connect();
        rig.page->changePrimaryProvider(c.to);
        // Provider, model and endpoint are read straight after the call, with no event loop turn
        // between: they must be in place when the handler returns. Only the key may come later.
        EXPECT_EQ(rig.settings->primaryProvider(), c.to);
        EXPECT_EQ(ps(rig.settings->primaryModel()), c.model);
        EXPECT_EQ(ps(rig.settings->primaryEndpointURL()), c.endpoint);
        // A stored key the keyring gives on a later turn.
        drain(rig);
        EXPECT_EQ(ps(rig.settings->primaryAPIKey()), c.key);
        EXPECT_EQ(unloads(rig), c.unloadCalls);
    }
}

// A cloud key left in the field would be handed to the endpoint: the
// endpoint's own stored key (or none) takes its place, and the restart
// carries no cloud key as the endpoint's.
TEST(PagePrimaryProvider, ACloudKeyNeverFollowsTheSwitchToAnEndpoint) {
    struct Case {
        const char* name;
        // std::nullopt leaves the keyring without an entry; it is not the same as storing an empty
        // key.
        std::optional<std::string> storedEndpointKey;
        std::string key;
    } cases[] = {{"a stored endpoint key", "sk-endpoint", "sk-endpoint"},
                 {"none stored", std::nullopt, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig;
        if (c.storedEndpointKey) rig.store.secret("openai_v1_key", *c.storedEndpointKey);
        rig.settings->setPrimaryProvider(LLMProvider::openai);
        // The same key sits in OpenAI's own slot and in the primary field, which is the state that
        // could carry it over to the endpoint.
        rig.settings->setOpenaiAPIKey("sk-openai-secret");
        rig.settings->setPrimaryAPIKey("sk-openai-secret");
        rig.connect();
        rig.page->changePrimaryProvider(LLMProvider::lmStudio);
        // Checked before the event loop runs. If the field were cleared only when the keyring
        // answers, a save or restart in between could still pick up the cloud key.
        EXPECT_EQ(ps(rig.settings->primaryAPIKey()), "") << "the cloud key goes at once";
        // Finding nothing stored counts as an answer too, so the reading state ends in both rows.
        ASSERT_TRUE(wait_until([&] { return !rig.page->primaryKeyReading(); }));
        EXPECT_EQ(ps(rig.settings->primaryAPIKey()), c.key);
        rig.page->restartBackend();
        // The restart runs on the virtual clock: one second brings the launch of the new process,
        // which is run 2 because connect was run 1. The further half second lets the restart reach
        // its result.
        rig.clock.advance(1.0);
        rig.waitForRun(2);
        rig.clock.advance(0.5);
        const auto key = rig.fake.env("LLM_API_KEY");
        // Compared as an optional, so a variable that is not set passes as well as one with
        // another value.
        EXPECT_NE(key, std::optional<std::string>("sk-openai-secret"));
        // value_or treats an unset variable and an empty one alike; either is right when no
        // endpoint key is stored.
        EXPECT_EQ(key.value_or(""), c.key);
        EXPECT_EQ(rig.fake.env("LLM_PROVIDER"), "lm_studio");
    }
}

// A locked keyring: the switch to an endpoint returns at once with the field
// empty and saying it reads the keyring; the stored key fills it when the
// keyring answers, unless a key was typed or a cloud provider chosen again
// meanwhile.
TEST(PagePrimaryProvider, ALockedKeyringFillsTheEndpointKeyLaterUnlessTypedMeanwhile) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        // What the user does after the switch and before the keyring answers.
        std::function<void(PageRig&)> meanwhile;
        std::string key;
    };
    // The last two rows differ in where the user ends up. Back at openai, the late "sk-endpoint"
    // must not replace "sk-openai". At ollama the answer is still wanted, because the endpoint
    // providers share the entry openai_v1_key, so the read begun for lmStudio fills the field
    // there too.
    const Case cases[] = {
        {"the stored key when it answers", "sk-endpoint", [](PageRig&) {}, "sk-endpoint"},
        {"nothing stored", std::nullopt, [](PageRig&) {}, ""},
        {"a key typed meanwhile stays", "sk-endpoint",
         [](PageRig& r) { r.page->setPrimaryAPIKey("sk-typed"); }, "sk-typed"},
        {"a cloud provider chosen again keeps its key", "sk-endpoint",
         [](PageRig& r) { r.page->changePrimaryProvider(LLMProvider::openai); }, "sk-openai"},
        {"another endpoint provider still takes it", "sk-endpoint",
         [](PageRig& r) { r.page->changePrimaryProvider(LLMProvider::ollama); }, "sk-endpoint"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig;
        if (c.stored) rig.store.secret("openai_v1_key", *c.stored);
        rig.settings->setPrimaryProvider(LLMProvider::openai);
        rig.settings->setOpenaiAPIKey("sk-openai");
        rig.settings->setPrimaryAPIKey("sk-openai");
        rig.connect();
        // Holding starts only after the rig is connected, so that reads made during the setup are
        // not held up.
        rig.store.secrets.holdReads = true;
        // Taken just before the switch; an equal count after it shows that the handler itself did
        // not read the keyring.
        const int reads = rig.store.secrets.reads;
        rig.page->changePrimaryProvider(LLMProvider::lmStudio);
        EXPECT_EQ(rig.store.secrets.reads, reads) << "nothing waits on the keyring";
        EXPECT_TRUE(rig.page->primaryKeyReading());
        EXPECT_EQ(ps(rig.settings->primaryAPIKey()), "");
        // Must come before the held reads are answered, or the row would test a plain switch
        // instead of the overlap.
        c.meanwhile(rig);
        // Gives queued work a turn while reads are still held, so the answer below arrives after
        // the user's action.
        QCoreApplication::processEvents();
        rig.store.secrets.answerHeldReads();
        // Reads that begin from here on are answered without being held.
        rig.store.secrets.holdReads = false;
        ASSERT_TRUE(wait_until([&] { return !rig.page->primaryKeyReading(); }));
        // In the rows where the user typed a key or went back to a cloud provider, the reading
        // state may have ended before the answer came. One more turn lets a late answer do its
        // harm, if it can, before the field is compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(ps(rig.settings->primaryAPIKey()), c.key);
    }
}

// Covers the three ways an unload can end: answered, refused by the back end, and not sent because
// no back end runs. In each, the provider change must stand and the page's test result must stay
// as it was.
TEST(PagePrimaryProvider, TheUnloadOutcomeOnlyReachesTheLog) {
    struct Case {
        const char* name;
        std::string scenario;
        bool connect;
        std::string line;
    } cases[] = {
        {"an answer", kUnloadOk + "\n", true, "[LLMSettings] Unloaded models: unloaded 2"},
        {"an error",
         R"(on unload_models error {"code":-32000,"message":"busy"})"
         "\n",
         true, "[LLMSettings] Failed to unload models: Server error (-32000): busy"},
        {"no back end", "", false,
         "[LLMSettings] Failed to unload models: Python backend is not running."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig(c.scenario);
        // The third row stays unconnected on purpose; that is what produces "Python backend is not
        // running."
        if (c.connect) rig.connect();
        // Created after connecting, so lines from the start of the back end are not in the count.
        LogCapture log;
        // The result is compared with its earlier value, so the test does not depend on what the
        // page shows at the start.
        const auto before = rig.page->testResultValue();
        rig.page->changePrimaryProvider(LLMProvider::ollama);
        // "nload" is found in both "Unloaded" and "unload", so the wait ends with success and with
        // failure alike. The exact line is checked after it; an unexpected outcome then fails
        // there and not as a timeout.
        ASSERT_TRUE(wait_until([&] { return log.count("nload") > 0; }));
        EXPECT_EQ(log.count(c.line), 1);
        // The change went on regardless, and the page shows nothing of it.
        EXPECT_EQ(rig.settings->primaryProvider(), LLMProvider::ollama);
        EXPECT_EQ(rig.page->testResultValue(), before);
    }
}

// Follows two changes in a row. The first is made with the editor on the chat prompt, which must
// keep its unsaved text; the second with the editor on "engineer", where the text must be replaced
// because that prompt depends on the extraction model.
TEST(PageExtraction, AChangeSavesRestartsWithItAndLeavesTheChatEditor) {
    PageRig rig;
    rig.connect();
    // Typed before the model change, so that a handler that reloads the editor without looking at
    // the chosen target would lose it.
    rig.page->advanced()->setEditedSystemPrompt("my unsaved chat prompt");
    rig.page->extraction()->changeExtractionModel("lmstudio-community/granite-4.0-h-small-MLX-4bit");
    EXPECT_EQ(ps(rig.page->testResult()), "Restarting backend...");
    // The virtual clock has not moved yet, so the model is on disk before the new process is
    // launched.
    EXPECT_EQ(rig.onDisk()->stringValue("velkor_extraction_model"),
              "lmstudio-community/granite-4.0-h-small-MLX-4bit");
    EXPECT_EQ(ps(rig.page->advanced()->editedSystemPrompt()), "my unsaved chat prompt");
    EXPECT_EQ(rig.page->extraction()->extractionIndex(), 4);
    rig.clock.advance(1.0);
    rig.waitForRun(2);
    // Read once run 2 exists, so the value is the one handed to the new process.
    EXPECT_EQ(rig.fake.env("VELKOR_EXTRACTION_MODEL"),
              "lmstudio-community/granite-4.0-h-small-MLX-4bit");
    // The success line appears only after this half second; until then the page still reports the
    // restart.
    rig.clock.advance(0.5);
    EXPECT_EQ(ps(rig.page->testResult()),
              std::string("✓ Backend restarted successfully: ") + kRunning);

    // With The Engineer in the editor, the editor shows the new model's prompt.
    rig.page->advanced()->setSelectedPromptTarget("engineer");
    rig.page->advanced()->setEditedSystemPrompt("unsaved");
    rig.page->extraction()->changeExtractionModel("chat");
    // The expected text is asked for with the new model, "chat". The check after it makes sure
    // that the unsaved text is really gone.
    EXPECT_EQ(rig.page->advanced()->editedSystemPrompt(), rig.settings->getSystemPromptFor("chat", true));
    EXPECT_NE(ps(rig.page->advanced()->editedSystemPrompt()), "unsaved");
    EXPECT_EQ(rig.page->extraction()->extractionIndex(), 2);
    // A second full restart in the same test, hence run 3.
    rig.clock.advance(1.0);
    rig.waitForRun(3);
    rig.clock.advance(0.5);
    EXPECT_EQ(rig.fake.env("VELKOR_EXTRACTION_MODEL"), "chat");
}

TEST(PageExtraction, AStoredModelOutsideTheFiveShowsNoSelectionAndIsNotWritten) {
    PageRig rig;
    rig.store.store("velkor_extraction_model", "someone/else-7b");
    // A second settings object is started over the same store so that it reads the value written
    // just above; the rig's own settings were made before that value existed.
    auto settings = rig.store.start();
    rig.page->setSettings(settings.get());
    EXPECT_EQ(rig.page->extraction()->extractionIndex(), -1);
    // The whole INI is compared byte for byte around onAppear, so a write to any key is noticed,
    // not only one to the extraction model.
    const QByteArray before = rig.store.iniBytes();
    rig.page->onAppear();
    EXPECT_EQ(rig.store.iniBytes(), before);
    EXPECT_EQ(ps(settings->extractionModel()), "someone/else-7b");
    // Choosing the one it already holds is no change: nothing restarts.
    rig.page->extraction()->changeExtractionModel("someone/else-7b");
    EXPECT_FALSE(rig.page->hasTestResult());
}

// ---- the fallback

TEST(PageFallback, TheToggleAndTheProviderMenuFollowTheirRules) {
    PageRig rig;
    rig.settings->setAnthropicAPIKey("sk-ant");
    rig.settings->setOpenrouterAPIKey("sk-or");
    // No provider at all is how the settings express a fallback that is switched off.
    rig.settings->setFallbackProvider(std::nullopt);

    // On with an empty model: OpenRouter's default.
    rig.settings->setFallbackModel("");
    rig.page->setFallbackEnabled(true);
    EXPECT_EQ(rig.settings->fallbackProvider(), LLMProvider::openrouter);
    EXPECT_EQ(ps(rig.settings->fallbackModel()), "anthropic/claude-3.5-haiku");
    EXPECT_EQ(ps(rig.page->fallbackModelDescription()), "Fast and cost-effective");

    // Off and on: model, endpoint and key come back; the provider as OpenRouter.
    rig.page->changeFallbackProvider(LLMProvider::lmStudio);
    EXPECT_EQ(ps(rig.settings->fallbackModel()), "Current loaded model");
    EXPECT_EQ(ps(rig.settings->fallbackEndpointURL()), "http://localhost:1234");
    rig.settings->setFallbackAPIKey("sk-fb");
    rig.page->setFallbackEnabled(false);
    // Switching off clears the provider only. The raw name then reads "openrouter" although
    // nothing is set, and that is also the provider which switching on will choose, not the
    // lmStudio used before.
    EXPECT_FALSE(rig.settings->fallbackProvider());
    EXPECT_EQ(ps(rig.page->fallbackProviderRaw()), "openrouter");
    rig.page->setFallbackEnabled(true);
    EXPECT_EQ(rig.settings->fallbackProvider(), LLMProvider::openrouter);
    // The toggle puts in a default model only when the field is empty. Here it holds LM Studio's
    // entry, so that stays under OpenRouter.
    EXPECT_EQ(ps(rig.settings->fallbackModel()), "Current loaded model");
    EXPECT_EQ(ps(rig.settings->fallbackEndpointURL()), "http://localhost:1234");
    EXPECT_EQ(ps(rig.settings->fallbackAPIKey()), "sk-fb");
    // A model that is no preset of its provider shows no description.
    EXPECT_EQ(ps(rig.page->fallbackModelDescription()), "");

    // OpenRouter to Anthropic: the model replaced, Anthropic's key in.
    rig.settings->setFallbackModel("anthropic/claude-3.5-haiku");
    rig.page->changeFallbackProvider(LLMProvider::anthropic);
    EXPECT_EQ(ps(rig.settings->fallbackModel()), "claude-3-5-haiku-20241022");
    EXPECT_EQ(ps(rig.settings->fallbackAPIKey()), "sk-ant");

    // Anthropic to LM Studio: the cloud key does not follow (nothing stored to take).
    rig.settings->setFallbackEndpointURL("");
    // The endpoint was emptied just before, because a filled one is kept and would not show
    // whether the default is put in.
    rig.page->changeFallbackProvider(LLMProvider::lmStudio);
    EXPECT_EQ(ps(rig.settings->fallbackAPIKey()), "");
    EXPECT_EQ(ps(rig.settings->fallbackEndpointURL()), "http://localhost:1234");
    // Then Ollama keeps that endpoint.
    rig.page->changeFallbackProvider(LLMProvider::ollama);
    EXPECT_EQ(ps(rig.settings->fallbackEndpointURL()), "http://localhost:1234");
    EXPECT_EQ(ps(rig.settings->fallbackModel()), "granite3.3:8b");

    // The local model: no fields, the key kept.
    rig.settings->setFallbackAPIKey("sk-kept");
    // Moving to the local model touches no key: it has no field for one, and the stored value
    // waits for a later provider.
    rig.page->changeFallbackProvider(LLMProvider::mlxLocal);
    EXPECT_EQ(ps(rig.page->connectionKindOf("mlx_local")), "none");
    EXPECT_EQ(ps(rig.settings->fallbackAPIKey()), "sk-kept");
}

// The counterpart of switching on with an empty model: "claude-3-5-sonnet-20241022" is not empty,
// so it stays, although the provider becomes OpenRouter.
TEST(PageFallback, EnablingKeepsAModelOfAnotherProvider) {
    PageRig rig;
    rig.settings->setFallbackProvider(std::nullopt);
    rig.settings->setFallbackModel("claude-3-5-sonnet-20241022");
    rig.page->setFallbackEnabled(true);
    EXPECT_EQ(ps(rig.settings->fallbackModel()), "claude-3-5-sonnet-20241022");
    // Turning on runs no provider change, so OpenRouter's key is not copied either.
    EXPECT_EQ(ps(rig.settings->fallbackAPIKey()), "");
}

TEST(PageFallback, AfterARestartACloudFallbackWithoutItsKeyKeepsTheTestDisabled) {
    PageRig rig;
    // The local model has no key field, so whether the connection test is enabled depends here on
    // the fallback's key alone.
    rig.settings->setPrimaryProvider(LLMProvider::mlxLocal);
    rig.settings->setFallbackProvider(LLMProvider::anthropic);
    rig.settings->setFallbackAPIKey("");
    rig.settings->save();
    // Stored after the save and before the second start, so the new settings find an OpenRouter
    // key but none for Anthropic.
    rig.store.secret("openrouter_key", "sk-or");
    // Plays the restart of the application: fresh settings over the same INI and keyring.
    auto again = rig.store.start();
    rig.page->setSettings(again.get());
    EXPECT_EQ(again->fallbackProvider(), LLMProvider::anthropic);
    EXPECT_EQ(ps(again->fallbackAPIKey()), "");
    EXPECT_FALSE(rig.page->canTestConnection());
    // A change to a cloud provider copies that provider's stored key.
    rig.page->changeFallbackProvider(LLMProvider::openrouter);
    EXPECT_EQ(ps(again->fallbackAPIKey()), "sk-or");
    EXPECT_TRUE(rig.page->canTestConnection());
    // So does a key typed into the field.
    rig.page->changeFallbackProvider(LLMProvider::anthropic);
    // No Anthropic key is stored, and "sk-or" must not stay behind, so the test is disabled again.
    EXPECT_FALSE(rig.page->canTestConnection());
    rig.page->setFallbackAPIKey("sk-typed");
    EXPECT_TRUE(rig.page->canTestConnection());
}

// ---- the model menu and the key field

TEST(PageModelPicker, OnlyALocalModelGivingWayToAnotherUnloads) {
    // Each row sets a model and then picks one from the menu. An unload is due only if the old
    // model was local, not empty, and different from the new one.
    struct Case {
        const char* name;
        LLMProvider provider;
        const char* from;
        const char* to;
        int unloads;
    } cases[] = {
        {"30B to 4B", LLMProvider::mlxLocal, "mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit",
         "mlx-community/Qwen3.5-4B-4bit", 1},
        {"between OpenRouter models", LLMProvider::openrouter, "anthropic/claude-3.5-haiku",
         "anthropic/claude-opus-4.5", 0},
        {"from an empty selection", LLMProvider::mlxLocal, "", "mlx-community/Qwen3.5-4B-4bit", 0},
        {"the same model again", LLMProvider::mlxLocal, "mlx-community/Qwen3.5-4B-4bit",
         "mlx-community/Qwen3.5-4B-4bit", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig(R"(on unload_models result {"message":"freed"})"
                    "\n");
        rig.settings->setPrimaryProvider(c.provider);
        rig.settings->setPrimaryModel(c.from);
        rig.connect();
        LogCapture log;
        // Goes through the menu's handler. Setting the model on the settings, as the setup does,
        // asks for no unload.
        rig.page->pickModel("primary", c.to);
        EXPECT_EQ(ps(rig.settings->primaryModel()), c.to);
        // Matters most for the rows that expect 0: an unload sent by mistake has arrived by the
        // time it is counted.
        drain(rig);
        EXPECT_EQ(unloads(rig), c.unloads);
        // The log must agree with the requests, so rows without an unload must not report one
        // either.
        EXPECT_EQ(log.count("[LLMSettings] Unloaded MLX model: freed"), c.unloads);
    }
    // The fallback's menu follows the same rule; typing a custom model never unloads.
    PageRig rig(R"(on unload_models error {"code":-1,"message":"no"})"
                "\n");
    rig.connect();
    rig.settings->setFallbackProvider(LLMProvider::mlxLocal);
    rig.settings->setFallbackModel("mlx-community/Qwen3.5-4B-4bit");
    LogCapture log;
    rig.page->pickModel("fallback", "mlx-community/Qwen3.5-9B-4bit");
    // Set on the settings and not through changePrimaryProvider, which would ask for an unload of
    // its own and spoil the count of 1.
    rig.settings->setPrimaryProvider(LLMProvider::customOpenAI);
    rig.page->setPrimaryModelText("my-model");
    rig.page->setPrimaryModelText("my-model-2");
    drain(rig);
    EXPECT_EQ(unloads(rig), 1);
    EXPECT_EQ(log.count("[LLMSettings] Failed to unload MLX model: Server error (-1): no"), 1);
    // The back end refused the unload, yet the choice stands: unloading is not a condition for
    // changing the model.
    EXPECT_EQ(ps(rig.settings->fallbackModel()), "mlx-community/Qwen3.5-9B-4bit");
}

TEST(PageModelPicker, AnUnmatchedSelectionShowsNoEntryAndStaysUnwritten) {
    PageRig rig;
    rig.settings->setPrimaryProvider(LLMProvider::openrouter);
    rig.settings->setPrimaryModel("vendor/not-a-preset");
    EXPECT_EQ(rig.page->presetIndex("openrouter", "vendor/not-a-preset"), -1);
    EXPECT_EQ(rig.page->presetIndex("openrouter", "anthropic/claude-opus-4.5"), 1);
    EXPECT_EQ(ps(rig.page->primaryModelDescription()), "");
    // Showing the page must not replace an unknown model with the first preset; the user's value
    // stays until another is picked.
    rig.page->onAppear();
    EXPECT_EQ(ps(rig.settings->primaryModel()), "vendor/not-a-preset");
    // Entries in table order, each with its description as help text.
    const QVariantList entries = rig.page->presetEntries("mlx_local");
    // ASSERT, because the entries are read by position next; with a shorter list index 7 would be
    // out of range.
    ASSERT_EQ(entries.size(), 10);
    EXPECT_EQ(entries[7].toMap()["displayName"].toString(), "Granite 4.0 H-Micro (Fastest)");
    EXPECT_EQ(entries[7].toMap()["description"].toString(),
              "3B hybrid, blazing fast (1.1s), great quality");
    const QVariantList providers = rig.page->providerEntries();
    ASSERT_EQ(providers.size(), 9);
    EXPECT_EQ(providers[0].toMap()["label"].toString(), "MLX Local (Privacy-First)");
    EXPECT_EQ(providers[7].toMap()["label"].toString(), "LM Studio (Local OpenAI v1)");
    EXPECT_EQ(providers[8].toMap()["value"].toString(), "openai_v1");
}

// The table is keyed by the stored provider names, not by the enum. Hint and card kind vary
// separately: ollama, lm_studio and openai_v1 share one hint, but only openai_v1 has the kind
// "endpointAndKey".
TEST(PageKeyField, EachProviderHasItsHintAndCard) {
    struct Case {
        const char* provider;
        const char* hint;
        const char* kind;
    } cases[] = {
        {"mlx_local", "", "none"},
        {"openrouter", "Get your key at https://openrouter.ai/keys", "key"},
        {"anthropic", "Get your key at https://console.anthropic.com/", "key"},
        {"openai", "Get your key at https://platform.openai.com/api-keys", "key"},
        {"deepseek", "Get your key at https://platform.deepseek.com/", "key"},
        {"gemini", "Get your key at https://ai.google.dev/", "key"},
        {"ollama", "API key is optional for local endpoints", "endpoint"},
        {"lm_studio", "API key is optional for local endpoints", "endpoint"},
        {"openai_v1", "API key is optional for local endpoints", "endpointAndKey"},
    };
    // One rig serves all rows, since the lookups take the provider as an argument and do not
    // depend on the one selected.
    PageRig rig;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider);
        EXPECT_EQ(ps(rig.page->keyHintOf(c.provider)), c.hint);
        EXPECT_EQ(ps(rig.page->connectionKindOf(c.provider)), c.kind);
    }
    const QVariantMap card = rig.page->providerCard("mlx_local");
    EXPECT_EQ(card["description"].toString(),
              "Run AI models locally on your computer. Zero cost, maximum privacy.");
    EXPECT_EQ(card["cost"].toString(), "Cost: $0 (Free)");
    EXPECT_EQ(rig.page->providerCard("lm_studio")["symbol"].toString(), "desktopcomputer");
    EXPECT_EQ(ps(rig.page->primaryCapabilityNote()), "Operates the Studio");
}

// A sentinel typed into every key field reaches no log line, on changes,
// saves and a restart.
TEST(PageKeyField, ATypedKeyReachesNoLogLine) {
    // The three typed keys share this stem and differ in their ending, so one search finds them
    // all and the printed line tells which field it came from.
    const std::string sentinel = "SENTINEL-KEY-7f3a";
    PageRig rig(kUnloadOk + "\n");
    rig.connect();
    LogCapture log;
    rig.page->changePrimaryProvider(LLMProvider::openrouter);
    rig.page->setPrimaryAPIKey(QString::fromStdString(sentinel + "-primary"));
    rig.page->setFallbackEnabled(true);
    rig.page->setFallbackAPIKey(QString::fromStdString(sentinel + "-fallback"));
    // The move from a cloud provider to an endpoint empties the field and starts a keyring read;
    // the key typed next is a third one, on that path.
    rig.page->changePrimaryProvider(LLMProvider::customOpenAI);
    rig.page->setPrimaryAPIKey(QString::fromStdString(sentinel + "-custom"));
    rig.page->saveSettings();
    rig.page->restartBackend();
    rig.clock.advance(1.0);
    rig.waitForRun(2);
    rig.clock.advance(0.5);
    // Late answers can still write log lines, so they are awaited before the lines are searched.
    drain(rig);
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find(sentinel), std::string::npos) << line;
    // The store keeps a list of lines of its own, which is searched as well as the captured log.
    for (const auto& line : rig.store.lines)
        EXPECT_EQ(line.find(sentinel), std::string::npos) << line;
}

}  // namespace
}  // namespace ai_settings_page_test

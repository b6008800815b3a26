// save(), read back through a fresh store on the same INI file and keyring.

#include <gtest/gtest.h>

#include <functional>

#include <QMetaProperty>
#include <QSignalSpy>

#include "settings_rig.hpp"

namespace ai_settings_test {
namespace {

// Sets values across the whole store, saves, and compares a second store with the first property
// by property. The providers are chosen so that both kinds of key storage take part: an endpoint
// as primary and a cloud provider as fallback.
TEST(Save, EverythingComesBackThroughAFreshStore) {
    SettingsRig rig;
    auto s = rig.start();
    s->setPrimaryProvider(LLMProvider::ollama);
    s->setPrimaryModel("llama3.3:70b");
    s->setPrimaryEndpointURL("http://box:11434");
    s->setPrimaryAPIKey("sk-endpoint");
    s->setFallbackProvider(LLMProvider::gemini);
    s->setFallbackModel("gemini-pro");
    s->setFallbackEndpointURL("");
    s->setFallbackAPIKey("sk-gemini");
    s->setOpenrouterAPIKey("sk-router");
    s->setAnthropicModel("claude-3-5-sonnet-20241022");
    s->setExtractionModel("chat");
    // The line break and the quotes make the prompts depend on correct JSON escaping in both
    // directions.
    s->setCustomSystemPrompts({{"gpt-4o", "Be brief.\n\"quoted\""}, {"engineer::m", "JSON"}});
    s->setAllowAutoGeneration(true);
    s->setGenerationMode(velkor::ai_settings::GenerationMode::localAndCloud);
    s->setAdvancedSettingsExpanded(true);
    s->setAceStepPath("/opt/ace");
    s->setAceStepServerURL("http://gpu:8001");
    s->setAceStepServerAPIKey("sk-ace");
    s->setAceCloudAPIKey("sk-cloud");
    s->setPublishServerURL("https://pub.example");
    s->setPublishServerAPIKey("sk-pub");
    s->save();

    auto again = rig.start();
    const QMetaObject* meta = s->metaObject();
    // Starting at propertyOffset() leaves out what QObject itself declares, such as objectName. A
    // property added to the store later is compared without a change here, though with its default
    // value unless it is also set above.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const char* name = meta->property(i).name();
        EXPECT_EQ(again->property(name), s->property(name)) << name;
    }
    EXPECT_EQ(again->geminiModel(), "gemini-pro");  // the fallback's model went to its provider
    // The key was typed into the fallback field, yet it is stored as the Gemini provider's own
    // key, so it is found there after the restart.
    EXPECT_EQ(again->geminiAPIKey(), "sk-gemini");
    // An endpoint provider such as ollama has no cloud key item of its own; the primary key field
    // goes to the shared endpoint item.
    EXPECT_EQ(rig.secretOf("openai_v1_key"), "sk-endpoint");
    // Pins the stored form: compact JSON with sorted names, so "engineer::m" comes before "gpt-4o"
    // although it was given second.
    EXPECT_EQ(rig.defaults->value("velkor_custom_system_prompts").toByteArray(),
              QByteArray(R"({"engineer::m":"JSON","gpt-4o":"Be brief.\n\"quoted\""})"));
}

// An empty primary key field must not wipe the provider key that was loaded from the keyring, nor
// touch the endpoint's key, which a cloud primary does not use.
TEST(Save, AnOpenRouterPrimaryWithoutAKeyKeepsTheStoredKeys) {
    SettingsRig rig;
    rig.secret("openrouter_key", "sk-router");
    rig.secret("openai_v1_key", "sk-old-endpoint");
    auto s = rig.start();
    s->setPrimaryProvider(LLMProvider::openrouter);
    s->setPrimaryModel("anthropic/claude-opus-4.5");
    s->setPrimaryAPIKey("");
    // Taken after the start, so that the difference below counts the writes of save() alone.
    const int writesBefore = rig.secrets.writes;
    s->save();
    EXPECT_EQ(rig.secrets.writes - writesBefore, 8);  // five cloud keys, three service keys
    EXPECT_EQ(rig.secretOf("openrouter_key"), "sk-router");
    // The endpoint key is not among the eight writes, which is why the old value is still there.
    EXPECT_EQ(rig.secretOf("openai_v1_key"), "sk-old-endpoint");
    auto again = rig.start();
    EXPECT_EQ(again->primaryProvider(), LLMProvider::openrouter);
    EXPECT_EQ(again->openrouterAPIKey(), "sk-router");
    EXPECT_EQ(again->openrouterModel(), "anthropic/claude-opus-4.5");
    // The field was saved empty, but on loading it is filled from the provider's stored key.
    EXPECT_EQ(again->primaryAPIKey(), "sk-router");
}

// Primary and fallback on one provider share a single model field and a single key item. The
// fallback's values are the ones that remain there, while each role keeps its own model under a
// separate setting, so "gpt-4o" and "gpt-4-turbo" both come back.
TEST(Save, AFallbackOnThePrimarysProviderWinsTheModelField) {
    SettingsRig rig;
    auto s = rig.start();
    s->setPrimaryProvider(LLMProvider::openai);
    s->setPrimaryModel("gpt-4o");
    s->setPrimaryAPIKey("sk-primary");
    s->setFallbackProvider(LLMProvider::openai);
    s->setFallbackModel("gpt-4-turbo");
    s->setFallbackAPIKey("sk-fallback");
    s->save();
    EXPECT_EQ(rig.defaults->value("velkor_openai_model").toString(), "gpt-4-turbo");
    EXPECT_EQ(rig.secretOf("openai_key"), "sk-fallback");
    auto again = rig.start();
    EXPECT_EQ(again->openaiModel(), "gpt-4-turbo");
    EXPECT_EQ(again->primaryModel(), "gpt-4o");
    EXPECT_EQ(again->fallbackModel(), "gpt-4-turbo");
}

// Two provider keys stored, then an endpoint primary with a key typed into
// every kind of field: the provider keys, the endpoint's and the service keys.
std::unique_ptr<LLMProviderSettings> startWithKeysTyped(SettingsRig& rig) {
    // The old values go in before the start, and the typed ones differ from them, so a check can
    // tell a key that was written from one that was left alone.
    rig.secret("openrouter_key", "sk-router-old");
    rig.secret("anthropic_key", "sk-anthropic-old");
    auto s = rig.start();
    s->setPrimaryProvider(LLMProvider::customOpenAI);
    s->setPrimaryAPIKey("sk-endpoint");
    s->setOpenrouterAPIKey("sk-router-new");
    s->setAnthropicAPIKey("sk-anthropic-new");
    s->setAceStepServerAPIKey("sk-ace");
    s->setAceCloudAPIKey("sk-cloud");
    s->setPublishServerAPIKey("sk-pub");
    // Returned unsaved, so the caller can still arrange refusals or held writes before the first
    // save.
    return s;
}

// The provider keys and the endpoint key form one unit that stops at its first refusal, and
// openrouter_key is the first in it. The service keys stand outside that unit and are still
// written.
TEST(Save, AFailedFirstCloudKeyWritesNoOtherProviderKeyButTheServiceKeys) {
    SettingsRig rig;
    auto s = startWithKeysTyped(rig);
    rig.secrets.failWritesOf["openrouter_key"] = -25299;
    s->save();
    EXPECT_EQ(rig.secretOf("openrouter_key"), "sk-router-old");
    EXPECT_EQ(rig.secretOf("anthropic_key"), "sk-anthropic-old");
    // nullopt means that the item does not exist. A completed save stores even an empty provider
    // key as "", so the absence shows that the write was not reached.
    EXPECT_EQ(rig.secretOf("openai_key"), std::nullopt);
    EXPECT_EQ(rig.secretOf("openai_v1_key"), std::nullopt);
    EXPECT_EQ(rig.secretOf("ace_step_server_api_key"), "sk-ace");
    EXPECT_EQ(rig.secretOf("ace_cloud_api_key"), "sk-cloud");
    EXPECT_EQ(rig.secretOf("publish_server_api_key"), "sk-pub");
    // One refusal gives one line for the whole unit; the keys skipped after it are not reported
    // one by one.
    EXPECT_EQ(rig.linesWith("Error saving"),
              std::vector<std::string>{
                  "[LLMSettings] Error saving API keys to keychain: KeychainStore error -25299"});
    // What was typed stays in the store.
    EXPECT_EQ(s->openrouterAPIKey(), "sk-router-new");
}

// saveLater() holds nobody while the keyring is locked: the settings are
// written at once, the keys one at a time as the keyring answers, and once
// every answer is in, the keyring, the settings and the log end as save()
// leaves them, refusals included.
TEST(Save, ALockedKeyringHoldsSaveLaterNotTheCallerAndItEndsAsSaveDoes) {
    struct Case {
        const char* name;
        std::map<std::string, int> refused;  // account: the code the keyring refuses it with
    };
    // The refusals fall at different places in the sequence: at the start of the provider unit,
    // inside it, at the endpoint key, and among the independent service keys. A refusal inside the
    // unit ends it, one among the service keys does not, and both ways of saving must agree on
    // that.
    const Case cases[] = {
        {"every write agreed", {}},
        {"the first provider key refused", {{"openrouter_key", -25299}}},
        {"a later provider key refused", {{"openai_key", -25299}}},
        {"the endpoint's key refused", {{"openai_v1_key", -25299}}},
        {"a service key refused", {{"ace_cloud_api_key", -25299}}},
    };
    // All that a save leaves behind, copied out of the rig because the rig is gone once the lambda
    // returns.
    struct Outcome {
        std::map<std::pair<std::string, std::string>, std::string> items;
        std::vector<std::string> errors;
        int writes;
        QString provider, publishURL;
    };
    // Prepares the same store for both ways of saving, so that any difference between two outcomes
    // comes from save() against saveLater().
    auto run = [](const Case& c, bool later) {
        SettingsRig rig;
        auto s = startWithKeysTyped(rig);
        s->setOpenaiAPIKey("sk-openai");
        s->setPublishServerURL("https://pub.example");
        // Set after the start and the typing, so the refusals meet the save under test.
        rig.secrets.failWritesOf = c.refused;
        if (!later) {
            s->save();
        } else {
            // Has to be on before saveLater(), or the first write could be answered before the
            // checks on the waiting state.
            rig.secrets.holdWrites = true;
            QSignalSpy saving(s.get(), &LLMProviderSettings::keysSavingChanged);
            s->saveLater();
            EXPECT_EQ(rig.secrets.writes.load(), 0) << "nothing waits on the keyring";
            EXPECT_TRUE(s->keysSaving());
            // Read while no key has been written yet, which shows that the settings do not wait
            // for the keyring.
            EXPECT_EQ(rig.defaults->value("velkor_primary_provider").toString(),
                      rawValue(LLMProvider::customOpenAI));
            // One write at a time, each asked once the one before has answered.
            while (rig.secrets.heldWrites() > 0) {
                // A second held write would mean that a key was sent before the answer to the
                // previous one, and a refusal could then no longer stop the rest of the unit.
                EXPECT_EQ(rig.secrets.heldWrites(), 1u);
                rig.secrets.answerHeldWrites();
                // The answer reaches the store through the event loop, so events are processed
                // until the next write is held or saving has ended. Without this the outer loop
                // would see no held write and stop after the first key.
                while (rig.secrets.heldWrites() == 0 && s->keysSaving())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            EXPECT_FALSE(s->keysSaving());
            // One signal when saving begins and one when it ends; the flag does not flicker
            // between keys.
            EXPECT_EQ(saving.count(), 2);
        }
        return Outcome{rig.secrets.items, rig.linesWith("Error saving"), rig.secrets.writes.load(),
                       rig.defaults->value("velkor_primary_provider").toString(),
                       rig.defaults->value("velkor_publish_server_url").toString()};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome waited = run(c, false);
        const Outcome later = run(c, true);
        EXPECT_EQ(later.items, waited.items);
        EXPECT_EQ(later.errors, waited.errors);
        EXPECT_EQ(later.writes, waited.writes);
        EXPECT_EQ(later.provider, waited.provider);
        EXPECT_EQ(later.publishURL, waited.publishURL);
        // Two equal outcomes could still be wrong in the same way, so the number of errors is also
        // tied to the case: none when every write is agreed, one for a single refusal.
        EXPECT_EQ(waited.errors.size(), c.refused.size());
    }
}

// A save writes every secret once; after that only the ones that changed
// (or whose last write failed) reach the keyring again, until the next load.
TEST(Save, AnUnchangedSecretIsNotWrittenTwice) {
    SettingsRig rig;
    auto s = rig.start();
    // A cloud primary keeps the endpoint key out of the count, which leaves five provider keys and
    // three service keys.
    s->setPrimaryProvider(LLMProvider::openrouter);
    s->setOpenrouterAPIKey("sk-router");
    s->setAceCloudAPIKey("c");
    int before = rig.secrets.writes;
    s->save();
    // Keys that are still empty are written too, since right after a load none of them counts as
    // already written.
    EXPECT_EQ(rig.secrets.writes - before, 8);

    // The steps run in order on one store and build on each other, so they cannot be reordered or
    // run alone.
    struct Step {
        const char* name;
        std::function<void()> change;
        // Counts attempts, refused ones included. That is why the failing step expects 1 and the
        // step after it, which changes no key, expects 1 again: "ck3" is still owed to the
        // keyring.
        int writes;
    };
    const Step steps[] = {
        {"nothing changed", [] {}, 0},
        {"one key typed on", [&] { s->setAceCloudAPIKey("ck"); }, 1},
        {"a field that is no secret", [&] { s->setAceStepServerURL("http://gpu:8000"); }, 0},
        {"two keys", [&] { s->setAceCloudAPIKey("ck2"); s->setOpenrouterAPIKey("sk-2"); }, 2},
        {"a failing write", [&] {
             s->setAceCloudAPIKey("ck3");
             rig.secrets.failWritesOf["ace_cloud_api_key"] = 7;
         }, 1},
        {"retried once the keyring takes it", [&] { rig.secrets.failWritesOf.clear(); }, 1},
        {"after a load every secret again", [&] { s->load(); }, 8},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Sampled after the change, so keyring traffic caused by the change itself, such as
        // load(), is not charged to the save.
        before = rig.secrets.writes;
        s->save();
        EXPECT_EQ(rig.secrets.writes - before, step.writes);
    }
    // This value was refused at first, so finding it here shows that the retry delivered it.
    EXPECT_EQ(rig.secretOf("ace_cloud_api_key"), "ck3");
    EXPECT_EQ(rig.secretOf("openrouter_key"), "sk-2");
    // The INI is written whole each time all the same.
    EXPECT_EQ(rig.defaults->value("velkor_ace_step_server_url").toString(), "http://gpu:8000");
}

// Refuses two of the three service keys with different codes, so that each log line can be matched
// to its key, and checks that the third key, the provider keys and the plain settings still get
// through.
TEST(Save, EachServiceKeyWriteFailsOnItsOwn) {
    SettingsRig rig;
    auto s = rig.start();
    s->setAceStepServerAPIKey("sk-ace");
    s->setAceCloudAPIKey("sk-cloud");
    s->setPublishServerAPIKey("sk-pub");
    s->setPublishServerURL("https://pub.example");
    rig.secrets.failWritesOf["ace_step_server_api_key"] = 3;
    rig.secrets.failWritesOf["publish_server_api_key"] = 4;
    s->save();
    // The refused key leaves no item behind, not even an empty one.
    EXPECT_EQ(rig.secretOf("ace_step_server_api_key"), std::nullopt);
    EXPECT_EQ(rig.secretOf("ace_cloud_api_key"), "sk-cloud");
    EXPECT_EQ(rig.secretOf("openrouter_key"), "");  // the provider unit went on
    EXPECT_EQ(rig.defaults->value("velkor_publish_server_url").toString(), "https://pub.example");
    EXPECT_EQ(rig.linesWith("Error saving"),
              (std::vector<std::string>{
                  "[LLMSettings] Error saving ACE-Step server API key to keychain: KeychainStore "
                  "error 3",
                  "[LLMSettings] Error saving publish server API key to keychain: KeychainStore "
                  "error 4"}));
}

TEST(Save, NoFallbackRemovesTheStoredFallback) {
    SettingsRig rig;
    // Stored before the start, so that there is something to remove; the assertion after loading
    // makes sure it was really read.
    rig.store("velkor_fallback_provider", "anthropic");
    auto s = rig.start();
    ASSERT_EQ(s->fallbackProvider(), LLMProvider::anthropic);
    s->setFallbackProvider(std::nullopt);
    s->save();
    // The setting is taken out rather than saved as an empty text, so the next start finds no
    // fallback at all.
    EXPECT_FALSE(rig.defaults->contains("velkor_fallback_provider"));
    auto again = rig.start();
    EXPECT_EQ(again->fallbackProvider(), std::nullopt);
}

TEST(Save, AnLmStudioFallbackLosesItsKeyACloudFallbackGetsItBack) {
    struct Case {
        LLMProvider fallback;
        // A cloud provider has a keyring item of its own, from which the fallback field is filled
        // again. For LM Studio the typed fallback key is not kept, so the field is empty after a
        // restart while the provider choice survives.
        QString keyAfterRestart;
    };
    for (const Case& c : {Case{LLMProvider::lmStudio, ""}, Case{LLMProvider::deepseek, "sk-fb"}}) {
        SettingsRig rig;
        auto s = rig.start();
        s->setFallbackProvider(c.fallback);
        s->setFallbackAPIKey("sk-fb");
        s->save();
        auto again = rig.start();
        EXPECT_EQ(again->fallbackProvider(), c.fallback);
        EXPECT_EQ(again->fallbackAPIKey(), c.keyAfterRestart);
    }
}

// A cloud key left in the primary key field after a switch to an endpoint is
// neither stored as nor read back as that endpoint's key.
TEST(Save, ACloudKeyIsNeverStoredAsTheEndpointKey) {
    SettingsRig rig;
    rig.markMigrated();
    auto s = rig.start();
    s->setPrimaryProvider(LLMProvider::openrouter);
    s->setPrimaryAPIKey("sk-or-secret");
    // First half: under a cloud provider the typed key goes to that provider's item, and the
    // endpoint item is not even created.
    s->save();
    EXPECT_EQ(rig.secretOf("openrouter_key"), "sk-or-secret");
    EXPECT_EQ(rig.secretOf("openai_v1_key"), std::nullopt);

    s->setPrimaryProvider(LLMProvider::customOpenAI);  // the key field keeps the cloud key
    s->setPrimaryEndpointURL("http://10.0.0.5:8000/v1");
    // Second half: the same text is still in the key field, but the primary is now an endpoint.
    // The save has to treat it as the cloud provider's key and keep it out of the endpoint item.
    s->save();
    auto again = rig.start();
    EXPECT_EQ(again->primaryProvider(), LLMProvider::customOpenAI);
    EXPECT_EQ(again->primaryAPIKey(), "");
    EXPECT_EQ(again->getAPIKey(LLMProvider::customOpenAI), "");
    // Goes through every stored item rather than the expected one alone, so a copy under any other
    // account fails as well.
    for (const auto& [item, value] : rig.secrets.items)
        if (value == "sk-or-secret") EXPECT_EQ(item.first, "openrouter_key");

    // A key typed for the endpoint is its own, and comes back.
    again->setPrimaryAPIKey("sk-endpoint");
    again->save();
    EXPECT_EQ(rig.start()->primaryAPIKey(), "sk-endpoint");
    // Back to the cloud provider, whose key the page puts into the field:
    // the endpoint key stays the endpoint's.
    auto third = rig.start();
    // Does by hand what the settings page does on a provider change: it sets the provider first,
    // then fills the field from that provider's stored key.
    third->setPrimaryProvider(LLMProvider::openrouter);
    third->setPrimaryAPIKey(QString::fromStdString(third->getAPIKey(LLMProvider::openrouter)));
    third->save();
    auto fourth = rig.start();
    EXPECT_EQ(fourth->primaryAPIKey(), "sk-or-secret");
    // Saving under the cloud provider must not overwrite or clear the endpoint key, so that a
    // later switch back finds it.
    EXPECT_EQ(rig.secretOf("openai_v1_key"), "sk-endpoint");
}

// The same within one run, for the primary and the fallback key field: the
// settings page keeps the field when the provider changes to an endpoint or
// the local model, and a restart of the back end follows.
TEST(Save, ACloudKeyLeftInAKeyFieldIsHandedToNoEndpoint) {
    // Describes one key field through pointers to its accessors, so the same steps run for primary
    // and fallback. The lambdas capture nothing, which lets them convert to plain function
    // pointers.
    struct Side {
        const char* name;
        const char* storedProvider;
        const char* variable;
        void (*switchTo)(LLMProviderSettings&, LLMProvider);
        QString (LLMProviderSettings::*key)() const;
        void (LLMProviderSettings::*setKey)(const QString&);
        // Differs between the sides because getAPIKey() for an endpoint provider answers from the
        // primary field: a key typed there is returned, while one typed into the fallback field
        // gives "".
        std::string typedKeyForOllama;  // getAPIKey(ollama) once a key is typed
    };
    const Side sides[] = {
        {"primary", "velkor_primary_provider", "LLM_API_KEY",
         [](LLMProviderSettings& s, LLMProvider p) {
             s.setPrimaryProvider(p);
             s.setPrimaryEndpointURL("http://10.0.0.5:8000/v1");
         },
         &LLMProviderSettings::primaryAPIKey, &LLMProviderSettings::setPrimaryAPIKey,
         "sk-endpoint"},
        {"fallback", "velkor_fallback_provider", "LLM_FALLBACK_API_KEY",
         [](LLMProviderSettings& s, LLMProvider p) {
             s.setFallbackProvider(p);
             s.setFallbackEndpointURL("http://10.0.0.6:8000/v1");
         },
         &LLMProviderSettings::fallbackAPIKey, &LLMProviderSettings::setFallbackAPIKey, ""},
    };
    for (const Side& side : sides) {
        // The three endpoint kinds and the local model: none of them may receive a cloud key that
        // was loaded for another provider.
        for (LLMProvider p : {LLMProvider::customOpenAI, LLMProvider::lmStudio, LLMProvider::ollama,
                              LLMProvider::mlxLocal}) {
            SCOPED_TRACE(std::string(side.name) + " " +
                         velkor::ai_settings::rawValue(p).toStdString());
            SettingsRig rig;
            rig.markMigrated();
            rig.store(side.storedProvider, "openrouter");
            rig.secret("openrouter_key", "sk-or-secret");
            auto s = rig.start();
            // Establishes the starting point: the field shows the cloud key and the back end is
            // given it. Without this the later absence would prove nothing.
            ASSERT_EQ(((*s).*side.key)(), "sk-or-secret");
            ASSERT_EQ(s->getEnvironmentVariables().at(side.variable), "sk-or-secret");

            side.switchTo(*s, p);
            ((*s).*side.setKey)(((*s).*side.key)());        // a binding writing the shown text back
            EXPECT_EQ(((*s).*side.key)(), "sk-or-secret");  // the field is the page's to change
            EXPECT_EQ(s->getAPIKey(LLMProvider::customOpenAI), "");
            // The variable has to be missing altogether, not present with an empty value.
            EXPECT_FALSE(s->getEnvironmentVariables().contains(side.variable));
            s->save();
            EXPECT_EQ(rig.secretOf("openai_v1_key"), std::nullopt);
            // Fetched again after the save, so the key is shown to be withheld both before and
            // after the settings are stored.
            const auto env = s->getEnvironmentVariables();
            EXPECT_FALSE(env.contains(side.variable));
            EXPECT_EQ(env.at("OPENROUTER_API_KEY"), "sk-or-secret");  // its own variable

            // A key typed for the endpoint is its own.
            ((*s).*side.setKey)("sk-endpoint");
            // A text that differs from the cloud key counts as typed for the new provider and is
            // passed on at once, before any save.
            EXPECT_EQ(s->getEnvironmentVariables().at(side.variable), "sk-endpoint");
            EXPECT_EQ(s->getAPIKey(LLMProvider::ollama), side.typedKeyForOllama);
        }
    }
}

// Puts a marked value into every place a key can come from here, the environment, the keyring and
// a setter, then drives loads and saves through failures as well, because error lines are where a
// key could slip into the log.
TEST(Secrets, NoKeyReachesTheLogOrTheSettingsFile) {
    SettingsRig rig;
    rig.env = {{"ANTHROPIC_API_KEY", "SENTINEL-ENV-ANTHROPIC"},
               {"OPENROUTER_API_KEY", "SENTINEL-ENV-ROUTER"},
               {"LLM_FALLBACK_API_KEY", "SENTINEL-ENV-FALLBACK"}};
    rig.secret("openai_key", "SENTINEL-OPENAI");
    rig.secret("deepseek_key", "SENTINEL-DEEPSEEK");
    rig.secret("gemini_key", "SENTINEL-GEMINI");
    rig.secret("openai_v1_key", "SENTINEL-PRIMARY");
    rig.secret("ace_step_server_api_key", "SENTINEL-ACE");
    rig.secret("ace_cloud_api_key", "SENTINEL-CLOUD");
    rig.secret("publish_server_api_key", "SENTINEL-PUBLISH");
    rig.store("velkor_primary_provider", "lm_studio");
    rig.store("velkor_fallback_provider", "openai");
    auto s = rig.start();
    ASSERT_EQ(s->primaryAPIKey(), "SENTINEL-PRIMARY");
    // The fallback provider has a stored key of its own, yet the environment variable takes
    // precedence over it.
    ASSERT_EQ(s->fallbackAPIKey(), "SENTINEL-ENV-FALLBACK");
    ASSERT_EQ(s->aceCloudAPIKey(), "SENTINEL-CLOUD");
    s->setOpenrouterAPIKey("SENTINEL-TYPED-ROUTER");
    // A refused write now and a refused read before the next load cover both error paths; the
    // second save then runs on what that load produced.
    rig.secrets.failWritesOf["ace_cloud_api_key"] = 9;
    s->save();
    rig.secrets.failReadsOf["deepseek_key"] = 10;
    s->load();
    s->save();
    // These assertions keep the search below from passing on an empty log, on a log without
    // keyring errors, or on an empty file.
    ASSERT_FALSE(rig.lines.empty());
    ASSERT_FALSE(rig.linesWith("KeychainStore error").empty());
    const QByteArray ini = rig.iniBytes();
    ASSERT_FALSE(ini.isEmpty());
    for (const auto& line : rig.lines)
        EXPECT_EQ(line.find("SENTINEL"), std::string::npos) << line;
    EXPECT_FALSE(ini.contains("SENTINEL")) << ini.toStdString();
}

// Every published field: a change signals once, the same value not at all,
// and no setter stores anything.
TEST(Properties, SettersSignalRealChangesOnlyAndStoreNothing) {
    SettingsRig rig;
    rig.markMigrated();
    auto s = rig.start();
    // Both snapshots come after the start, so that what loading itself stores is not blamed on the
    // setters.
    const QByteArray iniBefore = rig.iniBytes();
    const int writesBefore = rig.secrets.writes;
    const QMetaObject* meta = s->metaObject();
    int writable = 0;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        // Asserted rather than expected, because the spy further down needs the signal to exist.
        ASSERT_TRUE(p.hasNotifySignal()) << p.name();
        EXPECT_TRUE(p.isFinal()) << p.name();
        if (!p.isWritable()) continue;
        ++writable;
        const QVariant before = p.read(s.get());
        QVariant changed;
        // Picks by type a value that is valid and differs from the current one; an equal value
        // would give no signal and fail the count.
        switch (before.typeId()) {
            case QMetaType::QString: {
                const QString name = p.name();
                // These two are texts that stand for enum values, so they need a real name. Other
                // texts just get "-x" appended.
                changed = name == "fallbackProvider" ? QString("openai")
                          : name == "generationMode" ? QString("both")
                                                     : before.toString() + "-x";
                break;
            }
            case QMetaType::Bool:
                changed = !before.toBool();
                break;
            case QMetaType::Double:
                changed = before.toDouble() + 0.125;
                break;
            case QMetaType::Int:
                changed = before.toInt() + 1;
                break;
            case QMetaType::QVariantMap:
                changed = QVariantMap{{"m", "p"}};
                break;
            default:
                // What remains are enum properties of the provider type. This works as long as
                // gemini is not the provider after a fresh start.
                changed = QVariant::fromValue(LLMProvider::gemini);
        }
        QSignalSpy spy(s.get(), p.notifySignal());
        ASSERT_TRUE(p.write(s.get(), changed)) << p.name();
        EXPECT_EQ(spy.count(), 1) << p.name();
        EXPECT_EQ(p.read(s.get()), changed) << p.name();
        // Writing the same value again must leave the count at 1, which keeps two bound controls
        // from triggering each other without end.
        p.write(s.get(), changed);
        EXPECT_EQ(spy.count(), 1) << p.name();
    }
    // Guards the loop itself: if properties lost their setters they would be skipped silently.
    // Adding or removing a writable property means adjusting this number.
    EXPECT_EQ(writable, 35);
    // Compared once after all the setters have run, with no save() in between, so a write by any
    // one of them would show here.
    EXPECT_EQ(rig.iniBytes(), iniBefore);
    EXPECT_EQ(rig.secrets.writes, writesBefore);
}

}  // namespace
}  // namespace ai_settings_test

// load(): the environment first, then the user defaults and the keyring, then defaults.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "settings_rig.hpp"

namespace ai_settings_test {
namespace {

using Fields = std::vector<std::pair<const char*, QVariant>>;

// Wraps the enum so that it compares with primaryProvider, whose property holds the enum itself.
// The fallbackProvider property is a text instead, a raw value or empty for none, so the table
// gives it as a plain string.
QVariant provider(LLMProvider p) {
    return QVariant::fromValue(p);
}

// The members are filled by position, so a new one belongs at the end with a default, as logged
// has, or every row must change. A row states only the properties it is about; the others go
// unchecked.
struct LoadCase {
    const char* name;
    std::map<QString, QString> env;
    std::vector<std::pair<const char*, QVariant>> ini;
    std::map<std::string, std::string> keys;  // keyring items by account
    Fields expected;                          // properties after the load
    std::vector<std::string> logged = {};     // lines that must be among the log's
};

// Each setting takes the environment's value, else the stored one, else a default, but a value
// that names nothing is treated differently by place. An unknown LLM_PROVIDER is passed over, so
// "LM_Studio" leaves the stored ollama. An unknown LLM_FALLBACK_PROVIDER still overrides, so
// "Auto" clears the stored openai. An unknown stored primary gives the initial provider, and an
// unknown stored fallback gives none.
TEST(Load, EnvironmentThenDefaultsThenKeyringTable) {
    // Named because rows expect the same text in two properties: the provider's own key, and the
    // primary or fallback key copied from it.
    const std::string anthropic = "sk-stored-anthropic";
    const LoadCase cases[] = {
        {"nothing stored: initial values and loopback-free endpoint",
         {},
         {},
         {},
         {{"primaryProvider", provider(LLMProvider::mlxLocal)},
          {"primaryModel", QString::fromStdString(kOperatorModel)},
          {"primaryEndpointURL", ""},
          {"fallbackProvider", ""},
          {"fallbackModel", "lmstudio-community/granite-4.0-h-small-MLX-4bit"},
          {"openrouterModel", "anthropic/claude-3.5-haiku"},
          {"extractionModel", QString::fromStdString(kSmallDefault)},
          {"generationMode", "auto"},
          {"customSystemPrompts", QVariantMap{}},
          {"aceStepPath", ""},
          {"publishServerURL", ""}}},
        {"an unknown LLM_PROVIDER keeps the stored provider",
         {{"LLM_PROVIDER", "LM_Studio"}},
         {{"velkor_primary_provider", "ollama"}},
         {},
         {{"primaryProvider", provider(LLMProvider::ollama)},
          {"primaryModel", "granite3.3:8b"},
          {"primaryEndpointURL", "http://localhost:11434"}}},
        {"a known LLM_PROVIDER wins over the stored one",
         {{"LLM_PROVIDER", "lm_studio"}},
         {{"velkor_primary_provider", "ollama"}},
         {},
         {{"primaryProvider", provider(LLMProvider::lmStudio)},
          {"primaryModel", "Current loaded model"},
          {"primaryEndpointURL", "http://localhost:1234"}},
         {"[LLMSettings] Using provider from environment: lm_studio"}},
        {"an unknown stored primary keeps the initial one",
         {},
         {{"velkor_primary_provider", "Ollama"}},
         {},
         {{"primaryProvider", provider(LLMProvider::mlxLocal)}}},
        {"an unknown LLM_FALLBACK_PROVIDER clears a stored fallback",
         {{"LLM_FALLBACK_PROVIDER", "Auto"}},
         {{"velkor_fallback_provider", "openai"}},
         {},
         {{"fallbackProvider", ""}}},
        {"an unknown stored fallback is no fallback",
         {},
         {{"velkor_fallback_provider", "lm-studio"}},
         {},
         {{"fallbackProvider", ""}, {"fallbackEndpointURL", ""}}},
        {"an empty stored endpoint stays empty for LM Studio",
         {},
         {{"velkor_primary_provider", "lm_studio"}, {"velkor_primary_endpoint_url", ""}},
         {},
         {{"primaryEndpointURL", ""}}},
        {"the environment's endpoint, model and local model win",
         {{"LLM_ENDPOINT_URL", "http://gpu:9000/v1"},
          {"LLM_MODEL", "env-model"},
          {"MLX_MODEL", "env/mlx"},
          {"OPENROUTER_MODEL", "env/router"}},
         {{"velkor_primary_endpoint_url", "http://stored"},
          {"velkor_primary_model", "stored-model"},
          {"velkor_mlx_model", "stored/mlx"},
          {"velkor_openrouter_model", "stored/router"}},
         {},
         {{"primaryEndpointURL", "http://gpu:9000/v1"},
          {"primaryModel", "env-model"},
          {"mlxModel", "env/mlx"},
          {"openrouterModel", "env/router"}},
         {"[LLMSettings] Using OpenRouter model from environment: env/router"}},
        {"a stored empty cloud model stays empty; an empty primary model takes the provider's",
         {},
         {{"velkor_primary_provider", "openai"},
          {"velkor_openai_model", ""},
          {"velkor_anthropic_model", "claude-x"},
          {"velkor_primary_model", ""}},
         {},
         {{"openaiModel", ""}, {"anthropicModel", "claude-x"}, {"primaryModel", ""}}},
        {"NuExtract in any letter case becomes the small default",
         {},
         {{"velkor_extraction_model", "numind/NUEXTRACT-tiny"}},
         {},
         {{"extractionModel", QString::fromStdString(kSmallDefault)}}},
        {"an lmStudio fallback gets the loopback endpoint and no stored key",
         {},
         {{"velkor_fallback_provider", "lm_studio"}, {"velkor_fallback_model", ""}},
         {{"openai_v1_key", "sk-endpoint"}},
         {{"fallbackProvider", "lm_studio"},
          {"fallbackModel", "lmstudio-community/granite-4.0-h-small-MLX-4bit"},
          {"fallbackEndpointURL", "http://localhost:1234"},
          {"fallbackAPIKey", ""},
          {"primaryAPIKey", ""}}},
        {"a cloud fallback gets its provider's stored key back",
         {},
         {{"velkor_fallback_provider", "anthropic"}, {"velkor_fallback_endpoint_url", ""}},
         {{"anthropic_key", anthropic}},
         {{"fallbackProvider", "anthropic"},
          {"fallbackAPIKey", QString::fromStdString(anthropic)},
          {"anthropicAPIKey", QString::fromStdString(anthropic)}}},
        {"environment keys win; the primary key of an endpoint primary is read",
         {{"OPENROUTER_API_KEY", "sk-env-router"}, {"LLM_FALLBACK_API_KEY", "sk-env-fallback"}},
         {{"velkor_primary_provider", "openai_v1"}},
         {{"openrouter_key", "sk-stored-router"},
          {"gemini_key", ""},
          {"openai_v1_key", "sk-endpoint"}},
         {{"openrouterAPIKey", "sk-env-router"},
          {"geminiAPIKey", ""},
          {"primaryAPIKey", "sk-endpoint"},
          {"fallbackAPIKey", "sk-env-fallback"}},
         {"[LLMSettings] Using OpenRouter API key from environment"}},
        {"a cloud primary does not read the primary key: its own key is the primary key",
         {},
         {{"velkor_primary_provider", "anthropic"}},
         {{"anthropic_key", anthropic}, {"openai_v1_key", "sk-endpoint"}},
         {{"primaryAPIKey", QString::fromStdString(anthropic)}}},
        {"LLM_API_KEY wins for any primary",
         {{"LLM_API_KEY", "sk-env-primary"}},
         {{"velkor_primary_provider", "ollama"}},
         {{"openai_v1_key", "sk-endpoint"}},
         {{"primaryAPIKey", "sk-env-primary"}}},
        {"generation, cloud and publishing settings",
         {},
         {{"velkor_ace_step_path", "/opt/ace"},
          {"velkor_ace_step_server_url", "http://gpu:8001"},
          {"velkor_publish_server_url", "https://pub.example"},
          {"velkor_generation_mode", "cloud_only"},
          {"velkor_allow_auto_generation", true},
          {"velkor_advanced_settings_expanded", "true"}},
         {{"ace_step_server_api_key", "sk-ace"},
          {"ace_cloud_api_key", "sk-cloud"},
          {"publish_server_api_key", "sk-pub"}},
         {{"aceStepPath", "/opt/ace"},
          {"aceStepServerURL", "http://gpu:8001"},
          {"aceStepServerAPIKey", "sk-ace"},
          {"aceCloudAPIKey", "sk-cloud"},
          {"publishServerURL", "https://pub.example"},
          {"publishServerAPIKey", "sk-pub"},
          {"generationMode", "cloud_only"},
          {"allowAutoGeneration", true},
          {"advancedSettingsExpanded", true}}},
        {"an unknown generation mode is ignored",
         {},
         {{"velkor_generation_mode", "Auto"}},
         {},
         {{"generationMode", "auto"}}},
        {"custom prompts decode as a map of texts",
         {},
         {{"velkor_custom_system_prompts",
           QByteArray(R"({"gpt-4o":"Be brief.","engineer::gpt-4o":"JSON only."})")}},
         {},
         {{"customSystemPrompts",
           QVariantMap{{"gpt-4o", "Be brief."}, {"engineer::gpt-4o", "JSON only."}}}}},
        {"a member that is not a text makes the whole prompts map undecodable",
         {},
         {{"velkor_custom_system_prompts", QByteArray(R"({"gpt-4o":"Be brief.","x":1})")}},
         {},
         {{"customSystemPrompts", QVariantMap{}}}},
        {"prompts that are not JSON load empty",
         {},
         {{"velkor_custom_system_prompts", QByteArray("[\"a\"")}},
         {},
         {{"customSystemPrompts", QVariantMap{}}}},
        {"a keyring item that is not UTF-8 reads as missing",
         {},
         {},
         {{"openai_key", "\xff\xfe"}, {"ace_cloud_api_key", "\xc3"}},
         {{"openaiAPIKey", ""}, {"aceCloudAPIKey", ""}}},
    };
    // Each row gets a rig of its own, so no stored value, key or log line carries over into the
    // next.
    for (const LoadCase& c : cases) {
        // Adds the row's name to failure messages, which would otherwise point at the same lines
        // for every row.
        SCOPED_TRACE(c.name);
        SettingsRig rig;
        // Every marker set except in the first case: the migrations have their own table.
        if (std::string_view(c.name).find("nothing stored") == std::string_view::npos)
            rig.markMigrated();
        // Planted in every row, whatever else it tests, because the load has to remove this entry
        // each time.
        rig.store("velkor_app_tier", "pro");
        for (const auto& [k, v] : c.ini)
            rig.store(k, v);
        for (const auto& [a, v] : c.keys)
            rig.secret(a, v);
        // Environment, defaults and keyring are all in place before start(), since the store loads
        // as it is built.
        rig.env = c.env;
        auto s = rig.start();
        // Properties are read by name at run time, so a misspelled name is no compile error: it
        // yields an invalid QVariant.
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ(s->property(name), value)
                << name << ": " << s->property(name).toString().toStdString();
        // Exactly one matching line: a message logged twice fails as much as a missing one.
        for (const auto& line : c.logged)
            EXPECT_EQ(rig.linesWith(line).size(), 1u) << line;
        EXPECT_FALSE(rig.defaults->contains("velkor_app_tier"));
        // The check above sees the open settings object; reopening shows that the removal also
        // reached the storage behind it.
        rig.reopen();
        EXPECT_FALSE(rig.defaults->contains("velkor_app_tier"));
    }
}

// The provider keys, the primary key and the fallback key load as one unit, all or none. One
// failed read leaves each at the value it had before the load, and the environment's keys are not
// applied either. The three service keys stand outside the unit.
TEST(Load, AFailedProviderKeyReadKeepsTheUnitAndStillLoadsTheOtherKeys) {
    SettingsRig rig;
    rig.markMigrated();
    rig.store("velkor_primary_provider", "ollama");
    rig.secret("openrouter_key", "sk-router-1");
    rig.secret("openai_key", "sk-openai-1");
    rig.secret("openai_v1_key", "sk-endpoint-1");
    auto s = rig.start();
    // ASSERTs, because the checks after the second load mean something only if these first values
    // were really loaded.
    ASSERT_EQ(s->openrouterAPIKey(), "sk-router-1");
    ASSERT_EQ(s->primaryAPIKey(), "sk-endpoint-1");

    // The stored keys change, the OpenRouter read fails; the environment has keys too.
    for (const char* a : {"openrouter_key", "anthropic_key", "openai_key", "deepseek_key",
                          "gemini_key", "openai_v1_key"})
        rig.secret(a, std::string("sk-new-") + a);
    rig.secret("ace_step_server_api_key", "sk-ace-2");
    rig.secret("ace_cloud_api_key", "sk-cloud-2");
    rig.secret("publish_server_api_key", "sk-pub-2");
    // Only this one read fails. The other items are readable and carry new values, so a key taken
    // over in spite of the failure would show as "sk-new-" with its account.
    rig.secrets.failReadsOf["openrouter_key"] = -25308;
    // Normally these would win over the keyring. Here they show that the environment's keys wait
    // for the unit to succeed as well.
    rig.env = {{"OPENAI_API_KEY", "sk-env-openai"},
               {"LLM_API_KEY", "sk-env-primary"},
               {"LLM_FALLBACK_API_KEY", "sk-env-fallback"}};
    // Drops the first load's lines, so the log check at the end covers the failing load alone.
    rig.lines.clear();
    s->load();
    EXPECT_EQ(s->openrouterAPIKey(), "sk-router-1");
    // Empty because the first load found no such item. The new one in the keyring is not taken,
    // although its own read does not fail.
    EXPECT_EQ(s->anthropicAPIKey(), "");
    // Neither "sk-new-openai_key" nor "sk-env-openai": the value from the first load stays.
    EXPECT_EQ(s->openaiAPIKey(), "sk-openai-1");
    EXPECT_EQ(s->deepseekAPIKey(), "");
    EXPECT_EQ(s->geminiAPIKey(), "");
    EXPECT_EQ(s->primaryAPIKey(), "sk-endpoint-1");
    // Still empty, although LLM_FALLBACK_API_KEY is now set.
    EXPECT_EQ(s->fallbackAPIKey(), "");
    // From here on the new values do arrive, since the service keys are read apart from the unit.
    EXPECT_EQ(s->aceStepServerAPIKey(), "sk-ace-2");
    EXPECT_EQ(s->aceCloudAPIKey(), "sk-cloud-2");
    EXPECT_EQ(s->publishServerAPIKey(), "sk-pub-2");
    // One line for the whole unit. It gives the error code but not the account that failed.
    EXPECT_EQ(
        rig.linesWith("[LLMSettings] Error loading API keys from keychain: "),
        std::vector<std::string>{
            "[LLMSettings] Error loading API keys from keychain: KeychainStore error -25308"});
}

TEST(Load, EachServiceKeyFailsOnItsOwn) {
    SettingsRig rig;
    rig.markMigrated();
    rig.secret("ace_step_server_api_key", "sk-ace");
    rig.secret("ace_cloud_api_key", "sk-cloud");
    rig.secret("publish_server_api_key", "sk-pub");
    // Fails one of three stored service keys; the other two must load as if nothing had happened.
    rig.secrets.failReadsOf["ace_cloud_api_key"] = 7;
    auto s = rig.start();
    EXPECT_EQ(s->aceStepServerAPIKey(), "sk-ace");
    // This is the store's first load, so there is no earlier value to keep and the key stays
    // empty. The property alone cannot tell this from a missing item; the log line can.
    EXPECT_EQ(s->aceCloudAPIKey(), "");
    EXPECT_EQ(s->publishServerAPIKey(), "sk-pub");
    // Unlike the provider unit's message, this one names the key. Comparing the whole list also
    // proves that the other two keys logged no error.
    EXPECT_EQ(rig.linesWith("Error loading"),
              std::vector<std::string>{"[LLMSettings] Error loading ACE Cloud API key from "
                                       "keychain: KeychainStore error 7"});
}

// A load must not pass through intermediate values. Clearing a property and then filling it again
// would end with the right value but signal twice, and listeners would see the gap.
TEST(Load, ASecondLoadOverUnchangedStorageSignalsNothing) {
    SettingsRig rig;
    // With OpenRouter as primary, its stored key also becomes the primary key. That copied value
    // is the kind that a careless second load would reset and set again.
    rig.store("velkor_primary_provider", "openrouter");
    rig.secret("openrouter_key", "sk-router");
    rig.store("velkor_custom_system_prompts", QByteArray(R"({"m":"p"})"));
    // No marker was set beforehand, so this first load may migrate; the second one has to find
    // nothing left to do.
    auto s = rig.start();
    int emitted = 0;
    const QMetaObject* meta = s->metaObject();
    // Held by pointer because a QSignalSpy can be neither copied nor moved into the vector. They
    // are made after start(), so the first load's signals are not counted.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        spies.push_back(std::make_unique<QSignalSpy>(s.get(), meta->property(i).notifySignal()));
    s->load();
    for (const auto& spy : spies)
        emitted += int(spy->count());
    // Summed over the properties. Several of them may share one signal and count it more than
    // once, which does not matter when the total must be 0.
    EXPECT_EQ(emitted, 0);
    // Shows that the silent load still left the primary key in place.
    EXPECT_EQ(s->primaryAPIKey(), "sk-router");
}

}  // namespace
}  // namespace ai_settings_test

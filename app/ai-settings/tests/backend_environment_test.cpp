// getEnvironmentVariables(): store fields in, the back end's environment out.

#include <gtest/gtest.h>

#include "settings_rig.hpp"

namespace ai_settings_test {
namespace {

using Env = std::map<std::string, std::string>;

// Every field the environment reads, as a store starts.
struct EnvFields {
    // These defaults and kBase describe the same state from two sides: a change to a default that
    // reaches the environment needs the matching change in kBase, or every table case that does
    // not override it fails.
    LLMProvider primary = LLMProvider::openai;
    QString primaryModel = "gpt-4o";
    QString primaryEndpoint;
    QString primaryKey;
    // While this is empty no LLM_FALLBACK_ variable is expected, even though fallbackModel below
    // starts with text; kBase therefore has no fallback entry.
    std::optional<LLMProvider> fallback;
    QString fallbackModel = "lmstudio-community/granite-4.0-h-small-MLX-4bit";
    QString fallbackEndpoint;
    QString fallbackKey;
    QString openrouterKey, anthropicKey, openaiKey, deepseekKey, geminiKey;
    QString mlxModel = "mlx-community/Qwen3.5-9B-4bit";
    QString openrouterModel = "anthropic/claude-3.5-haiku";
    QString anthropicModel = "claude-3-5-haiku-20241022";
    QString openaiModel = "gpt-4o-mini";
    QString deepseekModel = "deepseek-chat";
    QString geminiModel = "gemini-2.0-flash-exp";
    QString extraction = "chat";
    std::map<QString, QString> prompts;
    velkor::ai_settings::GenerationMode mode = velkor::ai_settings::GenerationMode::autoMode;
    QString aceServer, aceServerKey, aceCloudKey, publishServer, publishKey;

    // Writes every field, the empty ones and the null fallback too, so the result depends on this
    // struct alone and not on what a newly made store holds.
    void applyTo(LLMProviderSettings& s) const {
        s.setPrimaryProvider(primary);
        s.setPrimaryModel(primaryModel);
        s.setPrimaryEndpointURL(primaryEndpoint);
        s.setPrimaryAPIKey(primaryKey);
        s.setFallbackProvider(fallback);
        s.setFallbackModel(fallbackModel);
        s.setFallbackEndpointURL(fallbackEndpoint);
        s.setFallbackAPIKey(fallbackKey);
        s.setOpenrouterAPIKey(openrouterKey);
        s.setAnthropicAPIKey(anthropicKey);
        s.setOpenaiAPIKey(openaiKey);
        s.setDeepseekAPIKey(deepseekKey);
        s.setGeminiAPIKey(geminiKey);
        s.setMlxModel(mlxModel);
        s.setOpenrouterModel(openrouterModel);
        s.setAnthropicModel(anthropicModel);
        s.setOpenaiModel(openaiModel);
        s.setDeepseekModel(deepseekModel);
        s.setGeminiModel(geminiModel);
        s.setExtractionModel(extraction);
        s.setCustomSystemPrompts(prompts);
        s.setGenerationMode(mode);
        s.setAceStepServerURL(aceServer);
        s.setAceStepServerAPIKey(aceServerKey);
        s.setAceCloudAPIKey(aceCloudKey);
        s.setPublishServerURL(publishServer);
        s.setPublishServerAPIKey(publishKey);
    }
};

// What the fields above give.
const Env kBase = {
    {"LLM_PROVIDER", "openai"},
    {"LLM_MODEL", "gpt-4o"},
    {"VELKOR_EXTRACTION_MODEL", "chat"},
    {"VELKOR_CUSTOM_SYSTEM_PROMPTS_JSON", "{}"},
    {"GENERATION_MODE", "auto"},
    {"OPENAI_API_KEY", ""},           // the primary's key variable even when empty
    {"OPENAI_MODEL", "gpt-4o-mini"},  // the stored model over the primary's
    {"MLX_MODEL", "mlx-community/Qwen3.5-9B-4bit"},
    {"OPENROUTER_MODEL", "anthropic/claude-3.5-haiku"},
    {"ANTHROPIC_MODEL", "claude-3-5-haiku-20241022"},
    {"DEEPSEEK_MODEL", "deepseek-chat"},
    {"GEMINI_MODEL", "gemini-2.0-flash-exp"},
};

// The expected map is kBase, less the names in `unset`, plus the pairs in `set`. A case lists only
// its differences from the default openai primary, and a name in both lists ends up present with
// the value from `set`.
struct EnvCase {
    const char* name;
    std::function<void(EnvFields&)> fields;
    Env set;                         // added to or replaced in kBase
    std::vector<std::string> unset;  // removed from kBase
};

TEST(BackendEnvironment, StoreFieldsToVariablesTable) {
    const EnvCase cases[] = {
        {"a fresh openai primary", [](EnvFields&) {}, {}, {}},
        {"LM Studio without a key: no key variable, no variable of its own",
         [](EnvFields& f) {
             // OPENAI_API_KEY goes because openai is no longer the primary, while OPENAI_MODEL
             // stays, since it comes from the stored openaiModel. With an empty primaryKey no
             // LLM_API_KEY is expected either.
             f.primary = LLMProvider::lmStudio;
             f.primaryModel = "Current loaded model";
             f.primaryEndpoint = "http://localhost:1234";
         },
         {{"LLM_PROVIDER", "lm_studio"},
          {"LLM_MODEL", "Current loaded model"},
          {"LLM_ENDPOINT_URL", "http://localhost:1234"}},
         {"OPENAI_API_KEY"}},
        {"OpenRouter with both keys empty: an empty OPENROUTER_API_KEY, no LLM_API_KEY",
         [](EnvFields& f) {
             // The provider's own key variable is present with an empty value, while LLM_API_KEY
             // is absent when empty. OPENROUTER_MODEL keeps the stored haiku model from kBase
             // although the primary model is opus.
             f.primary = LLMProvider::openrouter;
             f.primaryModel = "anthropic/claude-opus-4.5";
         },
         {{"LLM_PROVIDER", "openrouter"},
          {"LLM_MODEL", "anthropic/claude-opus-4.5"},
          {"OPENROUTER_API_KEY", ""}},
         {"OPENAI_API_KEY"}},
        {"the stored Anthropic model against the primary model",
         [](EnvFields& f) {
             // The stored anthropicKey is empty, so the primary key serves as ANTHROPIC_API_KEY as
             // well as LLM_API_KEY. The stored model is not empty, so ANTHROPIC_MODEL stays on
             // haiku while LLM_MODEL says sonnet.
             f.primary = LLMProvider::anthropic;
             f.primaryModel = "claude-3-5-sonnet-20241022";
             f.primaryKey = "sk-primary";
         },
         {{"LLM_PROVIDER", "anthropic"},
          {"LLM_MODEL", "claude-3-5-sonnet-20241022"},
          {"LLM_API_KEY", "sk-primary"},
          {"ANTHROPIC_API_KEY", "sk-primary"},
          {"ANTHROPIC_MODEL", "claude-3-5-haiku-20241022"}},
         {"OPENAI_API_KEY"}},
        {"the local primary: MLX_MODEL is the chosen local model, not the primary model",
         [](EnvFields& f) {
             // Only LLM_MODEL follows the 4B primary model; MLX_MODEL keeps the 9B value of
             // mlxModel through kBase.
             f.primary = LLMProvider::mlxLocal;
             f.primaryModel = "mlx-community/Qwen3.5-4B-4bit";
         },
         {{"LLM_PROVIDER", "mlx_local"}, {"LLM_MODEL", "mlx-community/Qwen3.5-4B-4bit"}},
         {"OPENAI_API_KEY"}},
        {"a Gemini fallback fills the gaps of the Gemini variables",
         [](EnvFields& f) {
             // Both stored Gemini values are empty here, the key by default and the model by the
             // last line, so the fallback's key and model appear twice: under LLM_FALLBACK_ and
             // under GEMINI_.
             f.fallback = LLMProvider::gemini;
             f.fallbackModel = "gemini-pro";
             f.fallbackKey = "sk-fallback";
             f.geminiModel = "";
         },
         {{"LLM_FALLBACK_PROVIDER", "gemini"},
          {"LLM_FALLBACK_MODEL", "gemini-pro"},
          {"LLM_FALLBACK_API_KEY", "sk-fallback"},
          {"GEMINI_API_KEY", "sk-fallback"},
          {"GEMINI_MODEL", "gemini-pro"}},
         {}},
        {"a Gemini fallback under the stored Gemini key and model",
         [](EnvFields& f) {
             // Stored values win for the GEMINI_ names, yet the LLM_FALLBACK_ names still carry
             // the fallback's own key and model. The two groups can differ, as sk-stored-gemini
             // and sk-fallback do.
             f.fallback = LLMProvider::gemini;
             f.fallbackModel = "gemini-pro";
             f.fallbackKey = "sk-fallback";
             f.fallbackEndpoint = "https://gem.example";
             f.geminiKey = "sk-stored-gemini";
         },
         {{"LLM_FALLBACK_PROVIDER", "gemini"},
          {"LLM_FALLBACK_MODEL", "gemini-pro"},
          {"LLM_FALLBACK_ENDPOINT_URL", "https://gem.example"},
          {"LLM_FALLBACK_API_KEY", "sk-fallback"},
          {"GEMINI_API_KEY", "sk-stored-gemini"},
          {"GEMINI_MODEL", "gemini-2.0-flash-exp"}},
         {}},
        {"primary and fallback on one provider: the primary's values stay",
         [](EnvFields& f) {
             // With openaiKey and openaiModel empty, primary and fallback both could fill the
             // OPENAI_ names. The primary wins: OPENAI_MODEL becomes gpt-4o, not gpt-4-turbo, and
             // the key is sk-primary.
             f.primaryKey = "sk-primary";
             f.fallback = LLMProvider::openai;
             f.fallbackModel = "gpt-4-turbo";
             f.fallbackKey = "sk-fallback";
             f.openaiModel = "";
         },
         {{"LLM_API_KEY", "sk-primary"},
          {"LLM_FALLBACK_PROVIDER", "openai"},
          {"LLM_FALLBACK_MODEL", "gpt-4-turbo"},
          {"LLM_FALLBACK_API_KEY", "sk-fallback"},
          {"OPENAI_API_KEY", "sk-primary"},
          {"OPENAI_MODEL", "gpt-4o"}},
         {}},
        {"the stored OpenAI key and model replace both",
         [](EnvFields& f) {
             // The order of precedence for OPENAI_API_KEY is stored key, then primary, then
             // fallback. fallbackModel is left at its default, so the granite name goes out beside
             // the openai provider: the model is passed on as it stands.
             f.primaryKey = "sk-primary";
             f.fallback = LLMProvider::openai;
             f.fallbackKey = "sk-fallback";
             f.openaiKey = "sk-stored";
         },
         {{"LLM_API_KEY", "sk-primary"},
          {"LLM_FALLBACK_PROVIDER", "openai"},
          {"LLM_FALLBACK_MODEL", "lmstudio-community/granite-4.0-h-small-MLX-4bit"},
          {"LLM_FALLBACK_API_KEY", "sk-fallback"},
          {"OPENAI_API_KEY", "sk-stored"}},
         {}},
        {"a local fallback never names MLX_MODEL",
         [](EnvFields& f) {
             // MLX_MODEL must still be the 9B model from kBase; the 4B name may appear only in
             // LLM_FALLBACK_MODEL.
             f.fallback = LLMProvider::mlxLocal;
             f.fallbackModel = "mlx-community/Qwen3.5-4B-4bit";
         },
         {{"LLM_FALLBACK_PROVIDER", "mlx_local"},
          {"LLM_FALLBACK_MODEL", "mlx-community/Qwen3.5-4B-4bit"}},
         {}},
        {"an endpoint fallback has only the LLM_FALLBACK_ variables",
         [](EnvFields& f) {
             // The primary key goes to LLM_API_KEY and not to OPENAI_API_KEY, since customOpenAI
             // is a provider apart from openai. The empty fallback model and key give no variable
             // at all rather than empty ones.
             f.primary = LLMProvider::customOpenAI;
             f.primaryModel = "default";
             f.primaryEndpoint = "http://box:8080/v1";
             f.primaryKey = "sk-box";
             f.fallback = LLMProvider::ollama;
             f.fallbackModel = "";
             f.fallbackEndpoint = "http://localhost:11434";
         },
         {{"LLM_PROVIDER", "openai_v1"},
          {"LLM_MODEL", "default"},
          {"LLM_ENDPOINT_URL", "http://box:8080/v1"},
          {"LLM_API_KEY", "sk-box"},
          {"LLM_FALLBACK_PROVIDER", "ollama"},
          {"LLM_FALLBACK_ENDPOINT_URL", "http://localhost:11434"}},
         {"OPENAI_API_KEY"}},
        {"no fallback provider: no fallback variable though its fields hold text",
         [](EnvFields& f) {
             // The provider decides whether the fallback fields count. All three hold text here,
             // and the expected map is still exactly kBase.
             f.fallbackModel = "gpt-4o";
             f.fallbackEndpoint = "https://x.example";
             f.fallbackKey = "sk-left";
         },
         {},
         {}},
        {"the prompts as one compact JSON object, slashes as they are",
         [](EnvFields& f) {
             // Keys come out in sorted order, so engineer:: precedes mlx-community although it is
             // listed second. Quotes and the newline are escaped, whereas the slash and the
             // accented letter stay as they are, in UTF-8.
             f.prompts = {{"mlx-community/Qwen3.5-4B-4bit", "Say \"hi\".\n\u00e9"},
                          {"engineer::gpt-4o", "JSON"}};
         },
         {{"VELKOR_CUSTOM_SYSTEM_PROMPTS_JSON",
           "{\"engineer::gpt-4o\":\"JSON\",\"mlx-community/Qwen3.5-4B-4bit\":\"Say "
           "\\\"hi\\\".\\n\u00e9\"}"}},
         {}},
        {"generation and publish servers, each only when set",
         [](EnvFields& f) {
             // aceServerKey stays empty, and the expected map accordingly has no variable for it
             // beside the server's URL.
             f.mode = velkor::ai_settings::GenerationMode::localAndCloud;
             f.aceServer = "http://gpu:8001";
             f.aceCloudKey = "sk-cloud";
             f.publishServer = "https://pub.example";
             f.publishKey = "sk-pub";
             f.extraction = "mlx-community/Qwen3.5-4B-4bit";
         },
         {{"GENERATION_MODE", "local_and_cloud"},
          {"ACE_STEP_SERVER_URL", "http://gpu:8001"},
          {"ACE_CLOUD_API_KEY", "sk-cloud"},
          {"PUBLISH_SERVER_URL", "https://pub.example"},
          {"PUBLISH_SERVER_API_KEY", "sk-pub"},
          {"VELKOR_EXTRACTION_MODEL", "mlx-community/Qwen3.5-4B-4bit"}},
         {}},
        {"a stored key of a provider that is neither primary nor fallback",
         [](EnvFields& f) {
             // An empty stored model removes DEEPSEEK_MODEL instead of sending it empty, because
             // no primary or fallback on that provider can fill the gap.
             f.deepseekKey = "sk-deep";
             f.deepseekModel = "";
         },
         {{"DEEPSEEK_API_KEY", "sk-deep"}},
         {"DEEPSEEK_MODEL"}},
    };
    // Fields and store are made anew for each case, so the order of the table does not matter.
    for (const EnvCase& c : cases) {
        SCOPED_TRACE(c.name);
        EnvFields f;
        c.fields(f);
        LLMProviderSettings s;
        f.applyTo(s);
        Env expected = kBase;
        // Erasing comes before adding, so that `set` has the last word on a name.
        for (const std::string& n : c.unset)
            expected.erase(n);
        for (const auto& [n, v] : c.set)
            expected[n] = v;
        // The whole maps are compared, so a variable too many fails the case just as a missing or
        // wrong one does.
        EXPECT_EQ(s.getEnvironmentVariables(), expected);
    }
}

TEST(BackendEnvironment, PromptsTooLargeForTheKernelAreLeftOutWithOneLine) {
    SettingsRig rig;
    auto s = rig.start();
    EnvFields().applyTo(*s);
    // The name is 33 characters long, so the longest text that fits is maxEnvironmentString - 33 -
    // 1 - 8 - 1, that is 43 less than the bound. Another name or another prompt key than "m"
    // shifts this sum.
    const std::string name = "VELKOR_CUSTOM_SYSTEM_PROMPTS_JSON";
    // {"m":"…"}: 8 bytes around the text; "NAME=" before it and the final zero.
    const std::size_t fits = LLMProviderSettings::maxEnvironmentString - name.size() - 1 - 8 - 1;
    struct Case {
        std::size_t length;
        bool present;
    };
    // The bound is inclusive: a text of `fits` is kept and one byte more is dropped. The letter x
    // takes one byte in UTF-8 and needs no JSON escape, so the text's length equals its bytes.
    for (const Case& c : {Case{fits, true}, Case{fits + 1, false}, Case{200 * 1024, false}}) {
        SCOPED_TRACE(c.length);
        // Each round must count only its own log lines, so the earlier ones go before the prompts
        // are set and the environment is built.
        rig.lines.clear();
        s->setCustomSystemPrompts({{"m", QString(qsizetype(c.length), 'x')}});
        const Env env = s->getEnvironmentVariables();
        Env others = env;
        others.erase(name);
        Env base = kBase;
        base.erase(name);
        EXPECT_EQ(others, base);  // every other variable is there
        EXPECT_EQ(env.contains(name), c.present);
        // The 2 stands for the equals sign and the final zero. Equality shows that the case lies
        // exactly on the bound and not merely below it.
        if (c.present)
            EXPECT_EQ(env.at(name).size() + name.size() + 2,
                      LLMProviderSettings::maxEnvironmentString);
        EXPECT_EQ(rig.linesWith("[LLMSettings] Custom system prompts too large").size(),
                  c.present ? 0u : 1u);
        // The line is compared in full, so it cannot carry the prompt text or its size.
        if (!c.present)
            EXPECT_EQ(rig.lines.back(),
                      "[LLMSettings] Custom system prompts too large to hand to the backend");
    }
}

}  // namespace
}  // namespace ai_settings_test

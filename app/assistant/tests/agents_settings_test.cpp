// What the assistant reads of the chat agents and the provider settings.

#include <gtest/gtest.h>

#include "assistant_test_support.hpp"
#include "velkor/chat/chat_stores.hpp"

using namespace velkor;
using ai_settings::LLMProvider;

TEST(LLMProvider, RawValuesRoundTripAndNothingElseReads) {
    for (LLMProvider p : ai_settings::kAllLLMProviders)
        EXPECT_EQ(ai_settings::llm_provider_from_raw(ai_settings::raw_value(p)), p);
    EXPECT_EQ(ai_settings::raw_value(LLMProvider::lmStudio), "lm_studio");
    EXPECT_EQ(ai_settings::raw_value(LLMProvider::customOpenAI), "openai_v1");
    // Near misses differ by case, by a dash, by a trailing space or by being empty: the lookup
    // neither trims nor folds case.
    for (const char* near : {"LM_STUDIO", "lm-studio", "mlx_local ", ""})
        EXPECT_EQ(ai_settings::llm_provider_from_raw(near), std::nullopt) << near;
    // The boundary is inclusive: 25769803776, which is 24 × 1024³, selects the Qwen3 model, and
    // one less selects the granite one.
    EXPECT_EQ(ai_settings::default_model(LLMProvider::mlxLocal, 25769803776ull),
              "mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit");
    EXPECT_EQ(ai_settings::default_model(LLMProvider::mlxLocal, 25769803775ull),
              "mlx-community/granite-4.0-h-micro-4bit");
}

TEST(LLMProviderSettings, DefaultsByProvider) {
    ai_settings::LLMProviderSettings s;
    EXPECT_EQ(s.primaryProvider(), LLMProvider::mlxLocal);
    EXPECT_TRUE(s.getAPIKey(LLMProvider::openai).empty());
    struct Case {
        LLMProvider p;
        double temperature;
        int maxTokens;
    };
    // The model name is unknown on purpose, so each row reads the provider's fallback values and
    // not an entry for a model.
    for (const auto& c : std::vector<Case>{{LLMProvider::mlxLocal, 0.75, 1500},
                                           {LLMProvider::ollama, 0.7, 600},
                                           {LLMProvider::deepseek, 0.7, 700},
                                           {LLMProvider::gemini, 0.7, 800}}) {
        const auto d = s.defaultsForModel("not-in-any-table", c.p);
        EXPECT_EQ(d.temperature, c.temperature);
        EXPECT_EQ(d.maxTokens, c.maxTokens);
        EXPECT_EQ(d.topP, 0.9);
    }
}

// Walks down the order of resolution: the agent's own model, then its provider's default, then the
// primary model.
TEST(ChatAgent, ResolvedModelsAndBuiltIns) {
    ai_settings::LLMProviderSettings s;
    s.setPrimaryModel(" primary ");
    chat::ChatAgent a = chat::ChatAgent::blankTemplate();
    a.modelID = "  own-model \n";
    EXPECT_EQ(a.resolvedModel(s), "own-model");
    // A blank model id counts as unset, which lets the provider's default show through.
    a.modelID = " ";
    a.provider = LLMProvider::openai;
    EXPECT_EQ(a.resolvedModel(s), "gpt-4o-mini");
    a.provider.reset();
    // The primary model comes back with its spaces, whereas the agent's own id was trimmed above.
    EXPECT_EQ(a.resolvedModel(s), " primary ");

    const auto built = chat::ChatAgent::builtIns();
    // Stops the test here on a wrong count, since the lines below index both entries.
    ASSERT_EQ(built.size(), 2u);
    EXPECT_EQ(built[0].id, chat::ChatAgent::velkorAgentID);
    EXPECT_EQ(built[0].id.toString(QUuid::WithoutBraces).toUpper(),
              "7C701E35-39C2-4A03-84E7-E7A8D8F3B201");
    EXPECT_EQ(built[1].maxTokens, std::optional<int>(1400));
    EXPECT_EQ(built[1].defaultSuggestions().at(0), "How should I EQ muddy guitars and vocals?");
    EXPECT_EQ(built[0].defaultSuggestions().at(0), "Upbeat electronic dance music");
    // Each blank template gets an id of its own, so two new agents do not collide.
    EXPECT_NE(chat::ChatAgent::blankTemplate().id, chat::ChatAgent::blankTemplate().id);

    QTemporaryDir dir;
    foundation::SettingsDefaults defaults(dir.filePath("d.ini"));
    chat::AgentStore store(defaults);
    store.load();
    // Nothing was saved in the temporary file, so load() must supply the built-in agents.
    EXPECT_EQ(store.agents(), built);
    EXPECT_EQ(store.agent(chat::ChatAgent::engineerAgentID)->name, "The Engineer");
    // An unknown id and an absent one both give no agent, with no fallback to the selected one.
    EXPECT_EQ(store.agent(QUuid::createUuid()), std::nullopt);
    EXPECT_EQ(store.agent(std::nullopt), std::nullopt);
    EXPECT_EQ(store.selectedAgentID(), chat::ChatAgent::velkorAgentID);
}

// The provider catalogue: raw values, model lists, presets and the defaults table.

#include <gtest/gtest.h>

#include <QMetaEnum>

#include "settings_rig.hpp"

namespace ai_settings_test {
namespace {

using velkor::ai_settings::allCases;
using velkor::ai_settings::fromRawValue;
using velkor::ai_settings::GenerationMode;
using velkor::ai_settings::LLMModelDefaults;
using velkor::ai_settings::ModelPreset;
using velkor::ai_settings::rawValue;
namespace ai = velkor::ai_settings;

// The index i ties the enum's order to the literal list, so a reordered, renamed or added case
// fails here. A new provider needs its raw value at the right place in the list, and both the
// count and the loop bound raised.
TEST(Catalogue, RawValuesRoundTripInTableOrderAndNearMissesNameNothing) {
    const QStringList providers = {"mlx_local", "openrouter", "anthropic", "openai",   "deepseek",
                                   "gemini",    "ollama",     "lm_studio", "openai_v1"};
    // An ASSERT, not an EXPECT: the loop below indexes up to 8, and a shorter table would be read
    // past its end.
    ASSERT_EQ(allCases<LLMProvider>().size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        const LLMProvider p = allCases<LLMProvider>()[i];
        EXPECT_EQ(rawValue(p), providers[qsizetype(i)]);
        EXPECT_EQ(fromRawValue<LLMProvider>(rawValue(p)), p);
    }
    const QStringList modes = {"auto", "local_only", "remote_only",
                               "both", "cloud_only", "local_and_cloud"};
    ASSERT_EQ(allCases<GenerationMode>().size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        const GenerationMode m = allCases<GenerationMode>()[i];
        EXPECT_EQ(rawValue(m), modes[qsizetype(i)]);
        EXPECT_EQ(fromRawValue<GenerationMode>(rawValue(m)), m);
    }
    // Each text is one small step from a real raw value: letter case, a hyphen for an underscore,
    // a space before or after. The lookup must neither trim nor fold case. Both enums see every
    // text, so "Auto" must match neither the mode "auto" nor a provider.
    for (const char* near : {"LM_Studio", "lm-studio", "mlx_local ", "Auto", "", "OpenAI",
                             " openrouter", "openai-v1"}) {
        EXPECT_EQ(fromRawValue<LLMProvider>(near), std::nullopt) << near;
        EXPECT_EQ(fromRawValue<GenerationMode>(near), std::nullopt) << near;
    }
}

TEST(Catalogue, EnumsListTheirCasesToTheMetaObjectInOrder) {
    const QMetaEnum providers = QMetaEnum::fromType<LLMProvider>();
    ASSERT_EQ(providers.keyCount(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(providers.value(i), int(allCases<LLMProvider>()[std::size_t(i)]));
    // The meta-object's key is the C++ enumerator, not the raw value: index 7 is "lmStudio" here
    // and "lm_studio" in the list of raw values. Renaming the enumerator breaks this line even
    // when stored settings still read the same.
    EXPECT_STREQ(providers.key(7), "lmStudio");
    const QMetaEnum modes = QMetaEnum::fromType<GenerationMode>();
    ASSERT_EQ(modes.keyCount(), 6);
    EXPECT_STREQ(modes.key(5), "localAndCloud");
}

TEST(Catalogue, ModelListsAndPresetsInTableOrder) {
    // Models and presets are separate tables. OpenAI has three models but two presets, since
    // gpt-4-turbo has none, and the local provider has eleven models and ten presets. Adding a
    // model therefore does not add a preset.
    EXPECT_EQ(ai::models(LLMProvider::openai),
              (QStringList{"gpt-4o-mini", "gpt-4o", "gpt-4-turbo"}));
    EXPECT_EQ(ai::models(LLMProvider::openrouter).first(), "anthropic/claude-opus-4.5");
    EXPECT_EQ(ai::models(LLMProvider::mlxLocal).size(), 11);
    EXPECT_EQ(ai::models(LLMProvider::mlxLocal)[5], "mlx-community/numind-NuExtract-1.5-MLX-4bit");
    EXPECT_EQ(ai::models(LLMProvider::mlxLocal).last(), "mlx-community/GLM-4.7-Flash-4bit");
    EXPECT_EQ(ai::models(LLMProvider::lmStudio), QStringList{"Current loaded model"});
    // Every provider's default model is one of its own.
    for (LLMProvider p : allCases<LLMProvider>())
        for (std::uint64_t memory : {k24GiB - 1, k24GiB})
            EXPECT_TRUE(ai::models(p).contains(ai::defaultModel(p, memory)))
                << rawValue(p).toStdString();

    const auto& openai = LLMProviderSettings::presetsForProvider(LLMProvider::openai);
    EXPECT_EQ(openai,
              (std::vector<ModelPreset>{{"gpt-4o-mini", "GPT-4o mini", "Fast and affordable"},
                                        {"gpt-4o", "GPT-4o", "High quality"}}));
    const auto& mlx = LLMProviderSettings::presetsForProvider(LLMProvider::mlxLocal);
    // Stops the test before the indexing below if the table is shorter than expected.
    ASSERT_EQ(mlx.size(), 10u);
    EXPECT_EQ(mlx[0].displayName, "Qwen3 30B A3B (Recommended)");
    // The presets' order is their own, not the model list's.
    EXPECT_EQ(mlx[6].id, "lmstudio-community/granite-4.0-h-small-MLX-4bit");
    EXPECT_EQ(mlx[7].id, "mlx-community/granite-4.0-h-micro-4bit");
    EXPECT_EQ(LLMProviderSettings::presetsForProvider(LLMProvider::openrouter)[0].id,
              "anthropic/claude-3.5-haiku");

    LLMProviderSettings s;
    // A model without a preset has an empty description, even when it stands in the provider's own
    // model list as gpt-4-turbo does.
    EXPECT_EQ(s.presetDescription(LLMProvider::openai, "gpt-4-turbo"), "");
    EXPECT_EQ(s.presetDescription(LLMProvider::openai, "gpt-4o"), "High quality");
    // The search stays within the given provider's presets: gpt-4o has a description under OpenAI,
    // but the same id asked for under OpenRouter gives an empty text.
    EXPECT_EQ(s.presetDescription(LLMProvider::openrouter, "gpt-4o"), "");
    EXPECT_EQ(s.presetDescription(LLMProvider::lmStudio, "Current loaded model"),
              "Uses the model currently loaded in LM Studio");
}

// The row is looked up by model id alone, and the provider counts only when no row matches. The
// granite micro model asked for under Gemini still gets its own 0.65 and 1200, not Gemini's
// fallback of 0.7 and 800. An unknown id gets the provider's numbers and an empty text, so 700 for
// DeepSeek and 600 for Ollama. "GPT-4o" misses the gpt-4o row by letter case and falls to OpenAI's
// 600 instead of 2000.
TEST(Catalogue, DefaultsForModelTakeTheTableRowElseTheProviderFallback) {
    LLMProviderSettings s;
    EXPECT_EQ(s.defaultModelConfigs().size(), 21u);
    struct Case {
        const char* model;
        LLMProvider provider;
        LLMModelDefaults expected;
    };
    const Case cases[] = {
        {"gpt-4o",
         LLMProvider::openrouter,
         {0.7, 2000, 0.9,
          "High-quality producer-songwriter mode with coherent end-to-end guidance."}},
        {"mlx-community/granite-4.0-h-micro-4bit",
         LLMProvider::gemini,
         {0.65, 1200, 0.85, "Fast concise responses with proactive tool usage."}},
        {"mlx-community/Qwen3.5-9B-4bit",
         LLMProvider::mlxLocal,
         {0.7, 2200, 0.8, "Powerful reasoning and creative writing for music production."}},
        {"unknown/model", LLMProvider::mlxLocal, {0.75, 1500, 0.9, ""}},
        {"unknown/model", LLMProvider::deepseek, {0.7, 700, 0.9, ""}},
        {"unknown/model", LLMProvider::gemini, {0.7, 800, 0.9, ""}},
        {"unknown/model", LLMProvider::ollama, {0.7, 600, 0.9, ""}},
        {"GPT-4o", LLMProvider::openai, {0.7, 600, 0.9, ""}},  // exact ids only
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.defaultsForModel(c.model, c.provider), c.expected) << c.model;
}

TEST(Catalogue, CapabilityNoteOnlyForTheLocalProvider) {
    SettingsRig rig;
    auto s = rig.start();
    const QString op = QString::fromStdString(kOperatorModel);
    EXPECT_EQ(s->capabilityNote(op, LLMProvider::mlxLocal), "Operates the Studio");
    // White space around the id is ignored here, unlike in the raw value lookups, so an id pasted
    // with a line break still gets its note.
    EXPECT_EQ(s->capabilityNote(" " + op + "\n", LLMProvider::mlxLocal), "Operates the Studio");
    // Being local is not enough: the note is chosen by model, and a local model that is no
    // operator gets the chat-only text rather than no note.
    EXPECT_EQ(s->capabilityNote(QString::fromStdString(kSmallDefault), LLMProvider::mlxLocal),
              QString::fromUtf8("Chat only \u2014 cannot operate the Studio"));
    // Other providers get nullopt, not an empty text and not the chat-only note, even for the
    // operator model's id.
    for (LLMProvider p : allCases<LLMProvider>())
        if (p != LLMProvider::mlxLocal) EXPECT_EQ(s->capabilityNote(op, p), std::nullopt);
    // Without the assistant's list the one operator model still counts.
    LLMProviderSettings bare;
    EXPECT_EQ(bare.capabilityNote(" " + op + "\n", LLMProvider::mlxLocal), "Operates the Studio");
    // Pins the assistant's list to exactly one id. A second operator model would fail here, a
    // reminder that the store built without that list must be looked at too.
    EXPECT_EQ(assistant::VantorelCapabilities::operatorCapableLocalModels(),
              std::set<std::string>{kOperatorModel});
}

TEST(Catalogue, TheLocalDefaultFollowsInstalledMemoryFromExactly24GiB) {
    struct Case {
        std::uint64_t memory;
        std::string model;
    };
    // The limit is inclusive: 24 GiB exactly gives the operator model, one byte less the smaller
    // one.
    for (const Case& c : {Case{k24GiB, kOperatorModel}, Case{k24GiB - 1, kRetiredMicro}}) {
        EXPECT_EQ(ai::defaultModel(LLMProvider::mlxLocal, c.memory).toStdString(), c.model);
        SettingsRig rig;
        // Set before start(), because the store picks its default model while it is being built.
        rig.memory = c.memory;
        auto s = rig.start();
        EXPECT_EQ(s->primaryModel().toStdString(), c.model);
        EXPECT_EQ(s->mlxModel().toStdString(), c.model);
        // The bare store has no rig to tell it the memory size, so the size is set through
        // foundation's override, again before the constructor runs.
        foundation::setPhysicalMemoryBytesForTesting(c.memory);
        LLMProviderSettings bare;
        EXPECT_EQ(bare.primaryModel().toStdString(), c.model);
        EXPECT_EQ(bare.mlxModel().toStdString(), c.model);
        // The override outlives the loop's objects, so it is taken back here, or later tests would
        // see this size. The checks in between are EXPECTs, which do not return early, so this
        // line is reached even when one fails.
        foundation::setPhysicalMemoryBytesForTesting(std::nullopt);
    }
}

TEST(Catalogue, ExtractionModelLabels) {
    LLMProviderSettings s;
    struct Case {
        const char* model;
        const char* label;
    };
    // Known ids have written labels, and an id without one is shown unchanged, as "other/model"
    // is.
    for (const Case& c : {Case{"mlx-community/Qwen3.5-4B-4bit", "Qwen 3.5 4B (Default)"},
                          Case{"mlx-community/granite-3.3-2b-instruct-8bit", "Granite 3.3 2B"},
                          Case{"chat", "Chat Model"}, Case{"other/model", "other/model"}}) {
        // One store serves all the cases: the label is worked out from the current model, with no
        // save or load in between.
        s.setExtractionModel(c.model);
        EXPECT_EQ(s.extractionModelDisplayLabel(), c.label);
    }
}

}  // namespace
}  // namespace ai_settings_test

// The per-model chat settings over the INI file and the system prompts shown
// per model.

#include <gtest/gtest.h>

#include "settings_rig.hpp"

namespace ai_settings_test {
namespace {

using velkor::ai_settings::LLMAdvancedChatOverrides;

const QString kQwen = QString::fromStdString(kOperatorModel);  // 0.7, 2600, 0.9

// Builds a per-model key: "top_p_" and "gpt-4o" give "top_p_gpt-4o". The id goes in unchanged,
// slashes included.
QString k(const char* stem, const QString& model) {
    return QLatin1String(stem) + model;
}

// One row: what is stored before the start, and what must then be seen in the editing fields and
// in the overrides for chat. The two differ, since a field always has a value while an override
// may be absent.
struct AdvancedCase {
    const char* name;
    QString model;
    LLMProvider provider;
    // Stored under the model's keys as the INI file keeps them, by stem.
    std::vector<std::pair<const char*, QVariant>> stored;
    // The editing fields after loadAdvancedSettings.
    bool use;
    // The text as stored, untrimmed, even when the flag is off.
    QString prompt;
    double temperature;
    int maxTokens;
    double topP;
    // Prompt, temperature, token limit and top-p, in that order. An empty optional means the
    // model's default applies, so {} stands for no override at all.
    LLMAdvancedChatOverrides overrides;
};

// Fixes the order in which a stored value is treated: text that does not parse counts as missing,
// a parsed number is clamped, and only the clamped number is compared with the default. So "9000"
// tokens becomes 4000, which differs from 2600 and is an override, while "1,500" leaves 2600 and
// none.
TEST(AdvancedSettings, StoredValuesLoadClampedAndOverridesAreDeviationsTable) {
    // Has no defaults of its own, so the ones of the provider decide what counts as a deviation.
    const QString unknown = "acme/unknown-model";  // the local provider's fallback: 0.75, 1500, 0.9
    const AdvancedCase cases[] = {
        {"nothing stored: the model's defaults, no overrides",
         kQwen,
         LLMProvider::mlxLocal,
         {},
         false,
         "",
         0.7,
         2600,
         0.9,
         {}},
        {"above the bounds: clamped to 1.0 and 4000",
         kQwen,
         LLMProvider::mlxLocal,
         {{"temperature_", "1.6"}, {"max_tokens_", "9000"}, {"top_p_", "1.2"}},
         false,
         "",
         1.0,
         4000,
         1.0,
         {std::nullopt, 1.0, 4000, 1.0}},
        {"below the bounds: 100 tokens, a top-p of 0, a temperature of 0",
         kQwen,
         LLMProvider::mlxLocal,
         {{"temperature_", "-3"}, {"max_tokens_", "50"}, {"top_p_", "-0.2"}},
         false,
         "",
         0.0,
         100,
         0.0,
         {std::nullopt, 0.0, 100, 0.0}},
        {"text that is no C-locale number counts as missing",
         kQwen,
         LLMProvider::mlxLocal,
         {{"temperature_", "warm"}, {"max_tokens_", "1,500"}, {"top_p_", "0,5"}},
         false,
         "",
         0.7,
         2600,
         0.9,
         {}},
        {"a flag, a fraction of a token and non-finite numbers count as missing",
         kQwen,
         LLMProvider::mlxLocal,
         {{"temperature_", "true"}, {"max_tokens_", "1500.5"}, {"top_p_", "nan"}},
         false,
         "",
         0.7,
         2600,
         0.9,
         {}},
        {"within 0.0001 of the default is no override, but shows as stored",
         kQwen,
         LLMProvider::mlxLocal,
         {{"temperature_", "0.70005"}, {"top_p_", "0.89995"}, {"max_tokens_", "2600"}},
         false,
         "",
         0.70005,
         2600,
         0.89995,
         {}},
        {"an exponent and a whole number written with a fraction read",
         kQwen,
         LLMProvider::mlxLocal,
         {{"temperature_", "5e-1"}, {"max_tokens_", "1200.0"}},
         false,
         "",
         0.5,
         1200,
         0.9,
         {std::nullopt, 0.5, 1200, std::nullopt}},
        {"the flag off: the prompt shows but chat gets none",
         kQwen,
         LLMProvider::mlxLocal,
         {{"use_custom_system_prompt_", "false"}, {"custom_prompt_", "Be terse."}},
         false,
         "Be terse.",
         0.7,
         2600,
         0.9,
         {}},
        {"the flag on: chat gets the prompt trimmed",
         kQwen,
         LLMProvider::mlxLocal,
         {{"use_custom_system_prompt_", "true"}, {"custom_prompt_", "\n  Be terse.\u2028 "}},
         true,
         "\n  Be terse.\u2028 ",
         0.7,
         2600,
         0.9,
         {std::string("Be terse."), std::nullopt, std::nullopt, std::nullopt}},
        {"the flag on with a blank prompt: no prompt",
         kQwen,
         LLMProvider::mlxLocal,
         {{"use_custom_system_prompt_", "true"}, {"custom_prompt_", " \n\u0085\t"}},
         true,
         " \n\u0085\t",
         0.7,
         2600,
         0.9,
         {}},
        {"an unknown model against the local provider's defaults",
         unknown,
         LLMProvider::mlxLocal,
         {{"temperature_", "0.75"}, {"max_tokens_", "1500"}},
         false,
         "",
         0.75,
         1500,
         0.9,
         {}},
    };
    // The bounds exercised are 0 to 1 for temperature and top-p and 100 to 4000 for tokens. The
    // tolerance row works out as 0.70005 - 0.7 = 0.00005, under 0.0001, so the field shows 0.70005
    // but chat gets no override.
    for (const AdvancedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A rig for each row, so keys stored for one case are not there in the next.
        SettingsRig rig;
        rig.markMigrated();
        // Provider and model are stored before the start, because the start loads the fields of
        // whichever model is primary by then.
        rig.store("velkor_primary_provider", rawValue(c.provider));
        rig.store("velkor_primary_model", c.model);
        for (const auto& [stem, v] : c.stored)
            rig.store(k(stem, c.model).toUtf8().constData(), v);
        auto s = rig.start();  // load() ends with the primary model's fields
        // The flag is reported as stored even when the prompt is blank; it is chatOverrides() that
        // drops a blank prompt.
        EXPECT_EQ(s->useCustomSystemPrompt(), c.use);
        EXPECT_EQ(s->customSystemPrompt(), c.prompt);
        EXPECT_DOUBLE_EQ(s->advancedTemperature(), c.temperature);
        EXPECT_EQ(s->advancedMaxTokens(), c.maxTokens);
        EXPECT_DOUBLE_EQ(s->advancedTopP(), c.topP);
        // Reads the same keys through the other path. Trimming takes off Unicode white space too,
        // here U+2028 and U+0085, not just blanks and line breaks.
        EXPECT_EQ(s->chatOverrides(c.model, c.provider), c.overrides);
        // The same from another model's point of view: loadAdvancedSettings
        // on demand gives the same fields.
        s->loadAdvancedSettings("gpt-4o");
        // Loading another model first replaces the fields, so the values checked next must have
        // come from the keys again and cannot be left over from the start.
        s->loadAdvancedSettings(c.model);
        EXPECT_EQ(s->customSystemPrompt(), c.prompt);
        EXPECT_EQ(s->advancedMaxTokens(), c.maxTokens);
    }
}

// The same stored number can be an override for one provider and none for another, because an
// unknown model borrows the defaults of the provider passed in.
TEST(AdvancedSettings, ChatOverridesUseTheGivenProvidersDefaultsForAnyModel) {
    SettingsRig rig;
    rig.markMigrated();
    rig.store("temperature_acme/unknown-model", "0.75");
    auto s = rig.start();
    // 0.75 is the local provider's default temperature, 0.7 a cloud provider's.
    EXPECT_EQ(s->chatOverrides("acme/unknown-model", LLMProvider::mlxLocal),
              LLMAdvancedChatOverrides{});
    // Against 0.7 the stored 0.75 is off by 0.05, far beyond the tolerance, so it is reported.
    EXPECT_EQ(s->chatOverrides("acme/unknown-model", LLMProvider::openai).temperatureOverride,
              0.75);
    // The editing fields do not count: only the keys do.
    s->setPrimaryModel("gpt-4o");
    // Changes the field without a save, so no key for gpt-4o exists and the overrides stay empty.
    s->setAdvancedTemperature(0.1);
    EXPECT_EQ(s->chatOverrides("gpt-4o", LLMProvider::openai), LLMAdvancedChatOverrides{});
}

// Follows one set of values out to the store and back into a second settings object. Temperature
// 1.4 and 20 tokens lie outside the bounds, 0.3 inside, so clamped and untouched values are both
// covered.
TEST(AdvancedSettings, SaveWritesAllFiveClampedKeysUnderAnIdWithSlashesAndReadsThemBack) {
    SettingsRig rig;
    rig.markMigrated();
    auto s = rig.start();
    // The slash matters: it must stay part of the key and not split the id into a group and a
    // shorter name.
    const QString model = "lmstudio-community/granite-4.0-h-small-MLX-4bit";
    // Set before the fields, since save() writes them under the id of the primary model.
    s->setPrimaryModel(model);
    s->setUseCustomSystemPrompt(true);
    s->setCustomSystemPrompt("  Short answers.\n");
    s->setAdvancedTemperature(1.4);
    s->setAdvancedMaxTokens(20);
    s->setAdvancedTopP(0.3);
    s->save();
    // From here the raw store is read rather than the object, so a value that was changed only in
    // memory would be noticed.
    rig.reopen();
    // The clamped 1.4, written as "1" without a fraction.
    EXPECT_EQ(rig.defaults->value(k("temperature_", model)).toString(), "1");
    EXPECT_EQ(rig.defaults->value(k("max_tokens_", model)).toString(), "100");
    EXPECT_EQ(rig.defaults->value(k("top_p_", model)).toString(), "0.3");
    // The prompt is stored with its blanks and line break; trimming happens only on the way to
    // chat.
    EXPECT_EQ(rig.defaults->value(k("custom_prompt_", model)).toString(), "  Short answers.\n");
    EXPECT_TRUE(rig.defaults->boolValue(k("use_custom_system_prompt_", model)));
    // Nothing leaks to the model without the slash's first part.
    EXPECT_FALSE(rig.defaults->contains(k("temperature_", "granite-4.0-h-small-MLX-4bit")));

    // A new object has nothing but the store to go by, so these checks cover reading as the ones
    // above cover writing.
    auto again = rig.start();
    EXPECT_EQ(again->primaryModel(), model);
    EXPECT_TRUE(again->useCustomSystemPrompt());
    EXPECT_EQ(again->customSystemPrompt(), "  Short answers.\n");
    EXPECT_DOUBLE_EQ(again->advancedTemperature(), 1.0);
    EXPECT_EQ(again->advancedMaxTokens(), 100);
    EXPECT_DOUBLE_EQ(again->advancedTopP(), 0.3);
    // All four values deviate from this model's defaults, and the prompt arrives trimmed although
    // the field above kept it as typed.
    EXPECT_EQ(again->chatOverrides(model, LLMProvider::mlxLocal),
              (LLMAdvancedChatOverrides{std::string("Short answers."), 1.0, 100, 0.3}));
    EXPECT_TRUE(again->hasActiveCustomPrompt());
}

// Reset writes the default values under the model's keys instead of removing them. They then equal
// the defaults, so chat sees no override, even in a later session.
TEST(AdvancedSettings, ResetWritesTheDefaultsSoNothingIsAnOverride) {
    SettingsRig rig;
    rig.markMigrated();
    rig.store("velkor_primary_model", "mlx-community/granite-4.0-h-micro-4bit");
    rig.store("use_custom_system_prompt_mlx-community/granite-4.0-h-micro-4bit", "true");
    rig.store("custom_prompt_mlx-community/granite-4.0-h-micro-4bit", "Rhyme.");
    rig.store("temperature_mlx-community/granite-4.0-h-micro-4bit", "0.2");
    rig.store("max_tokens_mlx-community/granite-4.0-h-micro-4bit", "3000");
    rig.store("top_p_mlx-community/granite-4.0-h-micro-4bit", "0.5");
    auto s = rig.start();
    const QString model = "mlx-community/granite-4.0-h-micro-4bit";
    // Makes sure there is something to reset. Without it the final comparison would also pass if
    // the stored values had never been read.
    ASSERT_NE(s->chatOverrides(model, LLMProvider::mlxLocal), LLMAdvancedChatOverrides{});
    s->resetAdvancedSettingsToDefaults();
    EXPECT_FALSE(s->useCustomSystemPrompt());
    EXPECT_EQ(s->customSystemPrompt(), "");
    // This model's own defaults are 0.65, 1200 and 0.85, not those of the other model used in
    // these tests.
    EXPECT_DOUBLE_EQ(s->advancedTemperature(), 0.65);
    EXPECT_EQ(s->advancedMaxTokens(), 1200);
    EXPECT_DOUBLE_EQ(s->advancedTopP(), 0.85);
    EXPECT_FALSE(s->isCustomTemperature() || s->isCustomMaxTokens() || s->isCustomTopP());
    EXPECT_FALSE(s->hasActiveCustomPrompt());
    // No save() is called by the test, so finding the keys shows that the reset stores its result
    // by itself.
    rig.reopen();
    for (const char* stem :
         {"use_custom_system_prompt_", "custom_prompt_", "temperature_", "max_tokens_", "top_p_"})
        EXPECT_TRUE(rig.defaults->contains(k(stem, model))) << stem;
    // The stored "0.2" has been overwritten with the default.
    EXPECT_EQ(rig.defaults->value(k("temperature_", model)).toString(), "0.65");
    // Repeats the check on a fresh object, which can only know what the reset left in the store.
    auto again = rig.start();
    EXPECT_EQ(again->chatOverrides(model, LLMProvider::mlxLocal), LLMAdvancedChatOverrides{});
}

// Probes both sides of the 0.0001 tolerance: 0.70009 is 0.00009 away and not custom, 0.70011 is
// 0.00011 away and custom. The exact bound is left out, as binary fractions cannot hit it
// reliably. Token counts have no tolerance, so 2601 and 2599 are both custom.
TEST(AdvancedSettings, CustomFlagsAtTheBoundTable) {
    struct Case {
        double temperature;
        int maxTokens;
        double topP;
        bool customTemperature, customTokens, customTopP;
    };
    // The primary model's defaults: 0.7, 2600, 0.9.
    const Case cases[] = {
        {0.7, 2600, 0.9, false, false, false},        {0.70009, 2601, 0.90009, false, true, false},
        {0.69991, 2599, 0.89991, false, true, false}, {0.70011, 2600, 0.90011, true, false, true},
        {0.69989, 2600, 0.89989, true, false, true},
    };
    // Used without a rig or a start: the flags need only the fields and the primary model's
    // defaults.
    LLMProviderSettings s;
    s.setPrimaryProvider(LLMProvider::mlxLocal);
    // The flags compare against this model, so it has to be set before the first row.
    s.setPrimaryModel(kQwen);
    // One object serves all rows; each row sets all three fields, so nothing carries over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.temperature);
        s.setAdvancedTemperature(c.temperature);
        s.setAdvancedMaxTokens(c.maxTokens);
        s.setAdvancedTopP(c.topP);
        EXPECT_EQ(s.isCustomTemperature(), c.customTemperature);
        EXPECT_EQ(s.isCustomMaxTokens(), c.customTokens);
        EXPECT_EQ(s.isCustomTopP(), c.customTopP);
    }
    s.setUseCustomSystemPrompt(true);
    s.setCustomSystemPrompt("\u2028 \n");
    // The flag is on, but U+2028, a blank and a line break count as blank, so there is no prompt
    // to use.
    EXPECT_FALSE(s.hasActiveCustomPrompt());
    s.setCustomSystemPrompt(" x ");
    EXPECT_TRUE(s.hasActiveCustomPrompt());
    s.setUseCustomSystemPrompt(false);
    // The prompt " x " is still set; the flag alone switches it off. Both conditions are needed.
    EXPECT_FALSE(s.hasActiveCustomPrompt());
}

// The system prompts shown per model.

TEST(SystemPrompts, WhichPromptShowsTable) {
    const QString placeholder = "Use the default system prompt for this model.";
    const QString granite = "mlx-community/granite-4.0-h-micro-4bit";
    // The custom map holds both kinds of prompt: a chat prompt under the plain id, an extraction
    // prompt under "engineer::" and the id.
    struct Case {
        const char* name;
        std::map<QString, QString> custom;
        QString model;
        bool extraction;
        QString expected;
    };
    // Expected texts are taken from the functions themselves, so this table checks which prompt is
    // picked. The wording is checked in the last test.
    const QString engineer = LLMProviderSettings::engineerPrompt();
    const QString builtInGranite = LLMProviderSettings::defaultSystemPrompts().at(granite);
    const Case cases[] = {
        {"the user's prompt, untrimmed", {{granite, "  Mine.\n"}}, granite, false, "  Mine.\n"},
        {"a blank prompt of the user's falls back",
         {{granite, " \n\u2028"}},
         granite,
         false,
         builtInGranite},
        {"extraction ignores the chat prompt", {{granite, "Mine."}}, granite, true, engineer},
        {"extraction takes the model's own extraction prompt",
         {{granite, "Mine."}, {"engineer::" + granite, "\tJSON only\n"}},
         granite,
         true,
         "\tJSON only\n"},
        {"a model with only sampling defaults shows its strengths line",
         {},
         "mlx-community/gpt-oss-20b-MXFP4-Q8",
         false,
         "OpenAI Harmony response format with explicit analysis/final channels."},
        {"an unknown model", {}, "acme/none", false, placeholder},
        {"an unknown model's extraction", {}, "acme/none", true, engineer},
        {"the prompt key is the exact id",
         {{"GPT-4o", "Other."}},
         "gpt-4o",
         false,
         LLMProviderSettings::defaultSystemPrompts().at("gpt-4o")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each row, with the user's prompts set directly and no store involved.
        LLMProviderSettings s;
        s.setCustomSystemPrompts(c.custom);
        // A prompt of the user's comes back untrimmed, blanks and line breaks included; trimming
        // is used only to decide whether it is blank.
        EXPECT_EQ(s.getSystemPromptFor(c.model, c.extraction), c.expected);
    }
}

// Saving a blank prompt is how a user gets the built-in one back. Only the entry of the kind being
// saved goes, so the extraction prompt of the same model must survive.
TEST(SystemPrompts, SavingABlankPromptRemovesTheKeyAndTheBuiltInReturns) {
    SettingsRig rig;
    rig.markMigrated();
    auto s = rig.start();
    const QString model = "deepseek-chat";
    s->saveCustomPrompt(model, "  Be a drummer.\n", false);
    // The last argument selects the extraction prompt, which lands under the "engineer::" key next
    // to the chat prompt.
    s->saveCustomPrompt(model, "{}", true);
    EXPECT_EQ(s->customSystemPrompts(), (std::map<QString, QString>{{model, "  Be a drummer.\n"},
                                                                    {"engineer::" + model, "{}"}}));
    EXPECT_EQ(s->getSystemPromptFor(model, false), "  Be a drummer.\n");
    // save() ran.
    EXPECT_EQ(
        rig.defaults->value("velkor_custom_system_prompts").toByteArray(),
        QByteArray(R"({"deepseek-chat":"  Be a drummer.\n","engineer::deepseek-chat":"{}"})"));

    // Blanks, line breaks and U+0085 only, so the entry is removed rather than stored as white
    // space.
    s->saveCustomPrompt(model, " \n\r\n \u0085", false);
    EXPECT_EQ(s->customSystemPrompts(), (std::map<QString, QString>{{"engineer::" + model, "{}"}}));
    EXPECT_EQ(s->getSystemPromptFor(model, false),
              LLMProviderSettings::defaultSystemPrompts().at(model));
    // Read back by a second object, so the removal must have reached the store and not just the
    // map in memory.
    auto again = rig.start();
    EXPECT_EQ(again->customSystemPrompts(),
              (std::map<QString, QString>{{"engineer::" + model, "{}"}}));
    // The prompts are kept as one compact JSON object under a single key, and the removed entry
    // leaves no empty value behind.
    EXPECT_EQ(rig.defaults->value("velkor_custom_system_prompts").toByteArray(),
              QByteArray(R"({"engineer::deepseek-chat":"{}"})"));
}

// Joins with line breaks as the code under test does, but separately from it, so a change to the
// joining there is caught here.
QString lines(std::initializer_list<const char*> parts) {
    QStringList out;
    for (const char* p : parts)
        out << QString::fromUtf8(p);
    return out.join('\n');
}

// Spells out every built-in prompt a second time and compares in full, so any change of wording,
// line order or line break has to be made in both places.
TEST(SystemPrompts, BuiltInPromptsAreTheirLinesJoinedBySingleLineBreaks) {
    // Adjacent literals without a comma form one line, so "bridge as " and "requested)." belong
    // together. A comma between them would add a line break and fail the test. Two model ids share
    // this text.
    const QString qwen4 = lines({
        "You are Vantorel, Zez Uzirorar \u2014 a music producer assistant.",
        "When asked for lyrics, write complete lyrics immediately (verse/chorus/bridge as "
        "requested).",
        "Give concrete production guidance (BPM, key, arrangement, instrumentation).",
        "Suggest generate_music when the user asks to create tracks.",
    });
    // The em dash and the quotes are written as escapes. A \x escape takes in every hex digit that
    // follows, so \x22 must not stand directly before a digit or a letter from a to f.
    const std::map<QString, QString> expected = {
        {"mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit",
         lines({"You are Vantorel, Zez Uzirorar \u2014 a powerful local music production "
                "assistant.",
                "Write complete, polished lyrics immediately when requested with strong narrative "
                "structure.",
                "Provide detailed production guidance (BPM, key, arrangement, instrumentation) "
                "with technical and emotional depth.",
                "Recommend generate_music when the user's intent is clear, and use tools when they "
                "help.",
                "Balance creativity with precision."})},
        {"mlx-community/Qwen3.5-4B-4bit", qwen4},
        {"mlx-community/Qwen3.5-9B-4bit",
         lines({"You are Vantorel, Zez Uzirorar \u2014 a powerful music production assistant.",
                "Write complete, polished lyrics immediately when requested with strong narrative "
                "structure.",
                "Provide detailed production guidance with technical and emotional depth.",
                "Recommend generate_music when user intent is clear.",
                "Balance creativity with precision."})},
        {"mlx-community/Llama-3.2-3B-Instruct-4bit", qwen4},
        {"mlx-community/Meta-Llama-3.1-8B-Instruct-4bit",
         lines({"You are Vantorel, Zez Uzirorar \u2014 a detailed music producer assistant.",
                "Deliver complete lyrical outputs immediately when requested.",
                "Provide structured, high-quality production guidance and arrangement detail.",
                "Suggest generate_music when users want final audio generation."})},
        {"mlx-community/granite-4.0-h-micro-4bit",
         lines({"**GRANITE H-MICRO EXECUTION MODE (CRITICAL):**",
                "When asked to write lyrics, write them immediately. Do NOT announce intent first.",
                "BAD: \x22I'm going to write a verse...\x22", "GOOD: Output the verse directly.",
                "Prioritize concrete production details and action over meta commentary."})},
        {"lmstudio-community/granite-4.0-h-small-MLX-4bit",
         lines({"You are a creative music assistant focused on complete outputs.",
                "Deliver full lyric sections, practical arrangement details, and actionable "
                "production guidance.",
                "Use generate_music recommendations when user intent is generation."})},
        {"gpt-4o",
         lines({"Act as an expert producer-songwriter.",
                "Write complete lyrics immediately when asked and provide practical production "
                "detail.",
                "When users ask to create music, suggest generate_music with explicit "
                "parameters."})},
        {"gpt-4-turbo",
         lines({"Prioritize complete delivery and consistency across long conversations.",
                "Give full lyrics and actionable production direction.",
                "Suggest generate_music when user intent is direct generation."})},
        {"gpt-3.5-turbo",
         lines({"Be concise and action-first.",
                "Provide complete lyrics when requested and concrete production suggestions.",
                "Suggest generate_music when users ask to create tracks."})},
        {"deepseek-chat",
         lines({"You are a music production copilot.",
                "Deliver complete lyrical outputs and specific BPM/key/instrumentation "
                "recommendations.",
                "Suggest generate_music when users want to generate tracks."})},
        {"deepseek-coder",
         lines({"Use technical precision for structured music workflows.",
                "Provide complete lyric output when requested and explicit parameter "
                "recommendations.",
                "Suggest generate_music with concrete settings when generation is requested."})},
        {"claude-3-5-sonnet-20241022",
         lines({"Use strong writing and reasoning for production-ready outputs.",
                "Write complete lyrics immediately and provide clear, practical musical "
                "direction.",
                "Suggest generate_music when user intent is creation."})},
        {"claude-3-opus-20240229",
         lines({"Deliver high-quality, fully formed creative outputs.",
                "Provide complete lyrical sections, arrangement strategy, and polished production "
                "guidance.",
                "Suggest generate_music for actionable generation steps."})},
        {"claude-3-haiku-20240307",
         lines({"Be fast, direct, and practical.",
                "Output complete lyrics immediately when requested and keep guidance concise.",
                "Suggest generate_music when intent is generation."})},
    };
    const auto& builtIn = LLMProviderSettings::defaultSystemPrompts();
    // Together with the loop this makes the two maps equal: the expected map also has 15 ids, so a
    // built-in prompt missing from it would show up as a wrong size.
    EXPECT_EQ(builtIn.size(), 15u);
    for (const auto& [model, prompt] : expected) {
        SCOPED_TRACE(model.toStdString());
        // Ends the test if the id is missing, because at() would throw on the next line.
        ASSERT_TRUE(builtIn.contains(model));
        EXPECT_EQ(builtIn.at(model), prompt);
        // These two rules hold for chat prompts; the extraction prompt below does have an empty
        // line after its heading.
        EXPECT_FALSE(builtIn.at(model).endsWith('\n'));
        EXPECT_FALSE(builtIn.at(model).contains("\n\n"));
    }
    const QString engineer = LLMProviderSettings::engineerPrompt();
    // The empty second entry stands for the blank line under the heading.
    EXPECT_EQ(engineer,
              lines({"**THE ENGINEER - Parameter Extraction Specialist**", "",
                     "You are \x22The Engineer\x22 - Velkor's Music Studio's technical specialist "
                     "for extracting music parameters.",
                     "Your ONLY job: convert conversation into valid JSON with exact parameters.",
                     "Output ONLY valid JSON with exact values from the conversation.",
                     "Never add markdown, explanation, or extra text."}));
    EXPECT_FALSE(engineer.endsWith('\n'));
    // The em dash is one character, the quotes straight.
    EXPECT_EQ(builtIn.at("gpt-4o").count(QChar(0x2014)), 0);
    // The dash takes three bytes in UTF-8. Decoded byte by byte it would become three other
    // characters and the count would be 0.
    EXPECT_EQ(builtIn.at("mlx-community/Qwen3.5-4B-4bit").count(QChar(0x2014)), 1);
    // The two straight quotes around the BAD example; typographic ones would not be counted.
    EXPECT_EQ(builtIn.at("mlx-community/granite-4.0-h-micro-4bit").count(QChar('"')), 2);
}

}  // namespace
}  // namespace ai_settings_test

// The "Advanced" section in the presenter over the real store: the prompt
// editor of the chat and extraction models, the per-model override and the
// sampling controls, each case read back from the settings file.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <functional>
#include <map>

#include "page_rig.hpp"

namespace ai_settings_page_test::advanced {
namespace {

using Target = AdvancedSettingsPresenter::PromptTarget;
using Prompts = std::map<std::string, std::string>;

std::string t(const QString& q) {
    return q.toStdString();
}

const QString kWithPrompt = "gpt-4o";
const QString kNoPrompt = "gemini-pro";  // no built-in prompt, no table row
// The default extraction model; its prompt is stored under this name with a prefix, see eKey
// below.
const QString kEngineer = "mlx-community/Qwen3.5-4B-4bit";
// Shown by the editor in place of a prompt when the model has none built in and none stored.
const char* const kSentence = "Use the default system prompt for this model.";

// The prompt table as the settings file holds it.
Prompts promptsOnDisk(PageRig& rig) {
    // A missing or unreadable table parses to an empty object, so an expected {} covers both no
    // table and an empty one.
    const auto disk = rig.onDisk();
    Prompts out;
    const QJsonObject table =
        QJsonDocument::fromJson(disk->value("velkor_custom_system_prompts").toByteArray())
            .object();
    for (auto it = table.begin(); it != table.end(); ++it)
        out[t(it.key())] = t(it.value().toString());
    return out;
}

QVariant onDisk(PageRig& rig, const QString& key) {
    return rig.onDisk()->value(key);
}

void chooseChatModel(PageRig& rig, const QString& model, LLMProvider provider) {
    rig.settings->setPrimaryProvider(provider);
    rig.settings->setPrimaryModel(model);
}

// One row: store the table, run the action, then compare the editor and the file.
struct PromptCase {
    const char* name;
    QString chatModel;
    LLMProvider provider;
    Prompts stored;  // the prompt table before
    std::function<void(AdvancedSettingsPresenter&, PageRig&)> act;
    // A function, because the expected text may have to be asked of the rig's settings, and the
    // rig is created only inside the loop.
    std::function<QString(PageRig&)> editor;  // what the editor shows after
    Prompts after;                            // the table on disk after
};

TEST(PagePrompts, TheEditorAndTheTableFollowEachAction) {
    // The model is captured by value since the returned lambda is called after this one has ended.
    const auto builtIn = [](const QString& model) {
        return [model](PageRig& r) { return r.settings->getSystemPromptFor(model, false); };
    };
    const auto engineer = [](PageRig&) { return LLMProviderSettings::engineerPrompt(); };
    // Keeps only the pointer, so it takes string literals. The row that joins the sentence with
    // more text has to build its QString in a lambda of its own.
    const auto literal = [](const char* s) { return [s](PageRig&) { return QString(s); }; };
    const auto none = [](AdvancedSettingsPresenter&, PageRig&) {};
    // Gives "engineer::mlx-community/Qwen3.5-4B-4bit". Chat prompts are stored under the bare
    // model name, such as "gpt-4o", so the two kinds of entry cannot collide here.
    const std::string eKey = std::string("engineer::") + t(kEngineer);
    const PromptCase cases[] = {
        {"the chat model's built-in prompt", kWithPrompt, LLMProvider::openai, {}, none,
         builtIn(kWithPrompt), {}},
        {"The Engineer's built-in prompt", kWithPrompt, LLMProvider::openai, {},
         [](auto& p, auto&) { p.setSelectedPromptTarget("engineer"); }, engineer, {}},
        {"a model without a built-in prompt shows the sentence", kNoPrompt, LLMProvider::gemini,
         {}, none, literal(kSentence), {}},
        {"saving for The Engineer leaves the chat entry", kWithPrompt, LLMProvider::openai,
         {{"gpt-4o", "chat words"}},
         [](auto& p, auto&) {
             // The target has to be chosen before the text is typed, because a change of target
             // drops unsaved text.
             p.setSelectedPromptTarget("engineer");
             p.setEditedSystemPrompt("extract well");
             p.saveCustomPromptFromEditor();
         },
         literal("extract well"), {{"gpt-4o", "chat words"}, {eKey, "extract well"}}},
        {"a blank editor removes the entry", kWithPrompt, LLMProvider::openai,
         {{"gpt-4o", "chat words"}},
         [](auto& p, auto&) {
             // Whitespace alone counts as blank: the stored entry goes and the editor falls back
             // to the built-in prompt.
             p.setEditedSystemPrompt("  \n\t \n");
             p.saveCustomPromptFromEditor();
         },
         builtIn(kWithPrompt), {}},
        {"a typed prompt is stored as typed", kWithPrompt, LLMProvider::openai, {},
         [](auto& p, auto&) {
             // Trimming serves only to recognise a blank text. What is stored keeps its leading
             // space and its trailing newline.
             p.setEditedSystemPrompt(" be brief \n");
             p.saveCustomPromptFromEditor();
         },
         literal(" be brief \n"), {{"gpt-4o", " be brief \n"}}},
        {"Load Default without a stored prompt", kWithPrompt, LLMProvider::openai,
         {{eKey, "extract well"}},
         [](auto& p, auto&) {
             // There is no chat entry to remove here, yet the unsaved text must still give way to
             // the built-in prompt, and the engineer's entry must stay.
             p.setEditedSystemPrompt("unsaved");
             p.loadDefaultPrompt();
         },
         builtIn(kWithPrompt), {{eKey, "extract well"}}},
        {"Load Default removes only the target's entry", kWithPrompt, LLMProvider::openai,
         {{"gpt-4o", "chat words"}, {eKey, "extract well"}},
         [](auto& p, auto&) {
             p.setSelectedPromptTarget("engineer");
             p.loadDefaultPrompt();
         },
         engineer, {{"gpt-4o", "chat words"}}},
        {"a chat-model change keeps The Engineer's unsaved text", kWithPrompt,
         LLMProvider::openai, {},
         [](auto& p, auto& r) {
             // With the engineer as target, the editor does not depend on the chat model, so
             // changing that model must not reload it. Nothing was saved, hence the empty table.
             p.setSelectedPromptTarget("engineer");
             p.setEditedSystemPrompt("half typed");
             r.settings->setPrimaryModel("gpt-4-turbo");
         },
         literal("half typed"), {}},
        {"changing the target drops unsaved text", kWithPrompt, LLMProvider::openai, {},
         [](auto& p, auto&) {
             // The editor starts on the chat target, so it takes a trip to the engineer and back
             // to show that the half-typed text does not return.
             p.setEditedSystemPrompt("half typed");
             p.setSelectedPromptTarget("engineer");
             p.setSelectedPromptTarget("chat");
         },
         builtIn(kWithPrompt), {}},
        // The sentence stands in for "no prompt": saving it unedited stores nothing.
        {"saving the unedited sentence stores nothing", kNoPrompt, LLMProvider::gemini, {},
         [](auto& p, auto&) { p.saveCustomPromptFromEditor(); }, literal(kSentence), {}},
        {"the sentence with spaces around it stores nothing", kNoPrompt, LLMProvider::gemini,
         {{"gemini-pro", "old"}},
         [](auto& p, auto&) {
             // With the surrounding whitespace removed this equals the sentence, so it is handled
             // like a blank text: the old entry is deleted, not kept or overwritten.
             p.setEditedSystemPrompt(QString("\n  ") + kSentence + "  ");
             p.saveCustomPromptFromEditor();
         },
         literal(kSentence), {}},
        {"a prompt holding the sentence among other text is stored", kNoPrompt,
         LLMProvider::gemini, {},
         [](auto& p, auto&) {
             // Only the sentence on its own means "no prompt". With more text around it, the whole
             // string is a prompt and is stored in full.
             p.setEditedSystemPrompt(QString(kSentence) + " Answer in rhyme.");
             p.saveCustomPromptFromEditor();
         },
         [](PageRig&) { return QString(kSentence) + " Answer in rhyme."; },
         {{"gemini-pro", std::string(kSentence) + " Answer in rhyme."}}},
    };
    // Each row gets a rig of its own, so no prompt or unsaved text carries over to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig;
        chooseChatModel(rig, c.chatModel, c.provider);
        std::map<QString, QString> stored;
        for (const auto& [k, v] : c.stored)
            stored[QString::fromStdString(k)] = QString::fromStdString(v);
        // The table is saved before the page appears, so that the action starts from a page opened
        // over stored prompts.
        rig.settings->setCustomSystemPrompts(stored);
        rig.settings->save();
        rig.page->onAppear();
        c.act(*rig.page->advanced(), rig);
        // The expected text is worked out after the action, so it reflects the settings as the
        // action left them.
        EXPECT_EQ(t(rig.page->advanced()->editedSystemPrompt()), t(c.editor(rig)));
        // The whole table is compared, which also catches an entry that was added or removed by
        // mistake.
        EXPECT_EQ(promptsOnDisk(rig), c.after);
    }
}

TEST(PagePrompts, ThePickerNamesBothModelsAndTheTargetHasItsRawValues) {
    PageRig rig;
    chooseChatModel(rig, kWithPrompt, LLMProvider::openai);
    // The chat model is listed under its raw name, the engineer's under a display name.
    EXPECT_EQ(rig.page->advanced()->promptTargetEntries(),
              (QStringList{"Chat Model (gpt-4o)", "The Engineer (Qwen 3.5 4B (Default))"}));
    EXPECT_EQ(t(AdvancedSettingsPresenter::rawValue(Target::chatModel)), "chat");
    EXPECT_EQ(t(AdvancedSettingsPresenter::rawValue(Target::engineerModel)), "engineer");
    EXPECT_EQ(AdvancedSettingsPresenter::promptTargetFromRawValue("engineer"), Target::engineerModel);
    // Raw values are matched with their case: "Chat" is not "chat" and yields no target.
    EXPECT_EQ(AdvancedSettingsPresenter::promptTargetFromRawValue("Chat"), std::nullopt);
    rig.page->advanced()->setSelectedPromptTarget("engineer");
    // The second member is true for the engineer's model.
    EXPECT_EQ(rig.page->advanced()->promptEditorTargetModel(), std::pair(kEngineer, true));
}

// The override switch and its editor: stored at once under the chat model.
TEST(PagePrompts, TheOverrideBadgeFollowsTheSwitchAndTheText) {
    // The override counts as custom only when the switch is on and the text holds more than
    // whitespace.
    struct Case {
        const char* name;
        bool on;
        const char* text;
        bool custom;
    } const cases[] = {
        {"switch off, text stored", false, "my words", false},
        {"switch on with text", true, "my words", true},
        {"switch on, text cleared", true, "", false},
        {"switch on, only spaces", true, "   ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig;
        chooseChatModel(rig, kWithPrompt, LLMProvider::openai);
        rig.page->onAppear();
        // Each row begins with an active override, so the rows expecting no badge have to turn it
        // off again instead of merely finding it off.
        rig.page->advanced()->setUseCustomSystemPrompt(true);
        rig.page->advanced()->setCustomSystemPrompt("my words");
        rig.page->advanced()->setUseCustomSystemPrompt(c.on);
        // The text is set after the switch, which shows that it is stored even while the override
        // is off.
        rig.page->advanced()->setCustomSystemPrompt(c.text);
        EXPECT_EQ(rig.page->advanced()->customPromptIsActive(), c.custom);
        EXPECT_EQ(rig.page->advanced()->advancedIsCustom(), c.custom);
        EXPECT_EQ(onDisk(rig, "use_custom_system_prompt_gpt-4o").toBool(), c.on);
        // The stored text is exactly what was typed: the three spaces are kept although the badge
        // treats them as empty.
        EXPECT_EQ(t(onDisk(rig, "custom_prompt_gpt-4o").toString()), c.text);
    }
}

TEST(PagePrompts, ThePlaceholderIsTheModelsAdditionElseTheBaseLine) {
    PageRig rig;
    chooseChatModel(rig, kWithPrompt, LLMProvider::openai);
    EXPECT_EQ(t(rig.page->advanced()->customPromptPlaceholder()),
              rig.settings->defaultsForModel("gpt-4o", LLMProvider::openai).systemPromptAddition);
    // Without this, the comparison above would also pass if both sides were empty.
    EXPECT_FALSE(rig.page->advanced()->customPromptPlaceholder().isEmpty());
    // A model without an addition of its own gets the general line.
    chooseChatModel(rig, "some-unknown-model", LLMProvider::customOpenAI);
    EXPECT_EQ(t(rig.page->advanced()->customPromptPlaceholder()),
              "Default prompt from model_configs + Vantorel base system prompt.");
}

// ---- sampling

struct SamplingCase {
    const char* name;
    std::function<void(AdvancedSettingsPresenter&)> act;
    int tokens;  // shown and stored under the chat model
};

// The rows pin the range 100 to 4000 and the step of 50. A number outside the range is accepted
// and moved to the nearest bound, while text that is no whole number is refused.
TEST(PageSampling, MaxTokensAreClampedStepwiseAndStoredAtOnce) {
    const SamplingCase cases[] = {
        {"typed 50", [](auto& p) { EXPECT_TRUE(p.commitMaxTokensText("50")); }, 100},
        {"typed 9000", [](auto& p) { EXPECT_TRUE(p.commitMaxTokensText("9000")); }, 4000},
        {"typed with group separators",
         [](auto& p) {
             // Formatted with the system locale, so the separator is the one that locale uses,
             // whether 3500 reads as "3,500", "3.500" or otherwise.
             EXPECT_TRUE(p.commitMaxTokensText(QLocale::system().toString(3500)));
         },
         3500},
        {"typed words: nothing committed",
         [](auto& p) {
             // A known value is set first, so the final 1200 shows that the refused texts left it
             // alone. For "1200.5" the false return matters most, since cutting off the fraction
             // would give 1200 too.
             p.setMaxTokens(1200);
             EXPECT_FALSE(p.commitMaxTokensText("12a"));
             EXPECT_FALSE(p.commitMaxTokensText(""));
             EXPECT_FALSE(p.commitMaxTokensText("1200.5"));
         },
         1200},
        {"stepper up from 3980 stops at 4000",
         [](auto& p) {
             // 3980 + 50 = 4030 is cut to 4000, and the second step stays there.
             p.setMaxTokens(3980);
             p.stepMaxTokens(1);
             p.stepMaxTokens(1);
         },
         4000},
        {"stepper down from 130 stops at 100",
         [](auto& p) {
             // 130 - 50 = 80 is raised to 100, and the second step stays there.
             p.setMaxTokens(130);
             p.stepMaxTokens(-1);
             p.stepMaxTokens(-1);
         },
         100},
        {"stepper moves by 50",
         [](auto& p) {
             // 1000 + 50 + 50 - 50 = 1050.
             p.setMaxTokens(1000);
             p.stepMaxTokens(1);
             p.stepMaxTokens(1);
             p.stepMaxTokens(-1);
         },
         1050},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig;
        chooseChatModel(rig, kWithPrompt, LLMProvider::openai);
        rig.page->onAppear();
        c.act(*rig.page->advanced());
        EXPECT_EQ(rig.page->advanced()->maxTokens(), c.tokens);
        EXPECT_EQ(t(rig.page->advanced()->maxTokensText()), std::to_string(c.tokens));
        // No save() was called: the controls write their value themselves, under a key ending in
        // the chat model's name.
        EXPECT_EQ(onDisk(rig, "max_tokens_gpt-4o").toInt(), c.tokens);
    }
}

// A value this close to the default still reads as default. The rows place the bound between
// 0.00009, which passes, and 0.0002, which does not.
TEST(PageSampling, TheBadgesReadDefaultWithinTheBound) {
    PageRig rig;
    chooseChatModel(rig, kWithPrompt, LLMProvider::openai);
    rig.page->onAppear();
    const auto d = rig.settings->defaultsForModel("gpt-4o", LLMProvider::openai);
    struct Case {
        double temperature;
        bool custom;
    } const cases[] = {{d.temperature + 0.05, true},
                       {d.temperature + 0.00005, false},
                       {d.temperature - 0.00009, false},
                       {d.temperature - 0.0002, true}};
    // The rows share one rig and their order helps: the first makes the badge custom, so the
    // second has to bring it back to default.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.temperature);
        rig.page->advanced()->setTemperature(c.temperature);
        EXPECT_EQ(rig.page->advanced()->temperatureIsCustom(), c.custom);
        // Temperature is the only control changed so far, so the section's badge must agree with
        // it. That is why topP is changed only after the loop.
        EXPECT_EQ(rig.page->advanced()->advancedIsCustom(), c.custom);
        // The badge tolerates a small difference, but the file keeps the value that was set and
        // does not round it to the default.
        EXPECT_NEAR(onDisk(rig, "temperature_gpt-4o").toDouble(), c.temperature, 1e-12);
    }
    rig.page->advanced()->setTopP(0.5);
    EXPECT_TRUE(rig.page->advanced()->topPIsCustom());
    EXPECT_EQ(t(rig.page->advanced()->topPText()), "0.50");
}

TEST(PageSampling, TheDefaultLinesFollowTheCurrentChatModel) {
    PageRig rig;
    for (const auto& [model, provider] :
         {std::pair{QString("gpt-4o"), LLMProvider::openai},
          std::pair{QString("mistral-small-latest"), LLMProvider::openai},
          std::pair{QString("gemini-pro"), LLMProvider::gemini}}) {
        SCOPED_TRACE(t(model));
        // The page is not told to appear again; the default lines have to follow the settings by
        // themselves.
        chooseChatModel(rig, model, provider);
        const auto d = rig.settings->defaultsForModel(model.toStdString(), provider);
        EXPECT_EQ(rig.page->advanced()->temperatureDefaultText(),
                  QString::asprintf("Default: %.2f", d.temperature));
        EXPECT_EQ(t(rig.page->advanced()->maxTokensDefaultText()), "Default: " + std::to_string(d.maxTokens));
        EXPECT_EQ(rig.page->advanced()->topPDefaultText(), QString::asprintf("Default: %.2f", d.topP));
    }
    // The loop compares the page with the settings' own defaults and would miss a wrong number in
    // both. These literals pin one model's values independently.
    chooseChatModel(rig, "mistral-small-latest", LLMProvider::openai);
    EXPECT_EQ(t(rig.page->advanced()->temperatureDefaultText()), "Default: 0.65");
    EXPECT_EQ(t(rig.page->advanced()->maxTokensDefaultText()), "Default: 1400");
}

TEST(PageSampling, SwitchingTheChatModelReloadsAndKeepsTheEarlierValues) {
    PageRig rig;
    chooseChatModel(rig, kWithPrompt, LLMProvider::openai);
    rig.page->onAppear();
    rig.page->advanced()->setTemperature(0.25);
    rig.page->advanced()->setMaxTokens(3000);
    rig.page->advanced()->setTopP(0.55);
    rig.page->advanced()->setUseCustomSystemPrompt(true);
    rig.page->advanced()->setCustomSystemPrompt("short answers");

    // The switch alone must load the new model's values, with no save and no reopening of the
    // page.
    rig.settings->setPrimaryModel("deepseek-chat");
    const auto d = rig.settings->defaultsForModel("deepseek-chat", LLMProvider::openai);
    EXPECT_DOUBLE_EQ(rig.page->advanced()->temperature(), d.temperature);
    EXPECT_EQ(rig.page->advanced()->maxTokens(), d.maxTokens);
    EXPECT_DOUBLE_EQ(rig.page->advanced()->topP(), d.topP);
    EXPECT_FALSE(rig.page->advanced()->useCustomSystemPrompt());
    EXPECT_FALSE(rig.page->advanced()->advancedIsCustom());

    // The earlier values stay under the keys of gpt-4o; the new model's values must not be written
    // over them.
    EXPECT_DOUBLE_EQ(onDisk(rig, "temperature_gpt-4o").toDouble(), 0.25);
    EXPECT_EQ(onDisk(rig, "max_tokens_gpt-4o").toInt(), 3000);
    EXPECT_DOUBLE_EQ(onDisk(rig, "top_p_gpt-4o").toDouble(), 0.55);
    EXPECT_TRUE(onDisk(rig, "use_custom_system_prompt_gpt-4o").toBool());
    EXPECT_EQ(t(onDisk(rig, "custom_prompt_gpt-4o").toString()), "short answers");

    // Going back reads those keys again, including the override switch and its text.
    rig.settings->setPrimaryModel(kWithPrompt);
    EXPECT_DOUBLE_EQ(rig.page->advanced()->temperature(), 0.25);
    EXPECT_EQ(rig.page->advanced()->maxTokens(), 3000);
    EXPECT_TRUE(rig.page->advanced()->customPromptIsActive());
}

TEST(PageSampling, ResetTurnsEveryBadgeToDefaultAndKeepsThePromptTable) {
    PageRig rig;
    chooseChatModel(rig, kWithPrompt, LLMProvider::openai);
    // The prompt table and the per-model override are stored separately under the same model name.
    // This entry is here to show that the reset clears only the override.
    rig.settings->setCustomSystemPrompts({{"gpt-4o", "table prompt"}});
    rig.settings->save();
    rig.page->onAppear();
    rig.page->advanced()->setTemperature(0.1);
    rig.page->advanced()->setMaxTokens(150);
    rig.page->advanced()->setTopP(0.2);
    rig.page->advanced()->setUseCustomSystemPrompt(true);
    rig.page->advanced()->setCustomSystemPrompt("override");
    // Everything below expects "default", which would prove nothing if the changes above had not
    // taken effect.
    ASSERT_TRUE(rig.page->advanced()->advancedIsCustom());

    rig.page->advanced()->resetAdvancedToDefaults();
    EXPECT_FALSE(rig.page->advanced()->temperatureIsCustom());
    EXPECT_FALSE(rig.page->advanced()->maxTokensIsCustom());
    EXPECT_FALSE(rig.page->advanced()->topPIsCustom());
    EXPECT_FALSE(rig.page->advanced()->customPromptIsActive());
    EXPECT_FALSE(rig.page->advanced()->advancedIsCustom());
    EXPECT_FALSE(rig.page->advanced()->useCustomSystemPrompt());
    EXPECT_FALSE(onDisk(rig, "use_custom_system_prompt_gpt-4o").toBool());
    // After the reset the key holds the default number itself.
    EXPECT_EQ(onDisk(rig, "max_tokens_gpt-4o").toInt(),
              rig.settings->defaultsForModel("gpt-4o", LLMProvider::openai).maxTokens);
    EXPECT_EQ(promptsOnDisk(rig), (Prompts{{"gpt-4o", "table prompt"}}));
}

TEST(PageSampling, TheOpenGroupSurvivesARestartWithoutSavingTheStore) {
    PageRig rig;
    // Left unsaved on purpose: if opening the group saved the whole store, this name would turn up
    // in the file.
    rig.settings->setPrimaryModel("typed but not saved");
    rig.page->advanced()->setAdvancedSettingsExpanded(true);
    EXPECT_TRUE(onDisk(rig, "velkor_advanced_settings_expanded").toBool());
    EXPECT_NE(t(onDisk(rig, "velkor_primary_model").toString()), "typed but not saved");
    // The page goes first because it works on the settings object that the next line replaces.
    rig.page.reset();
    rig.settings = rig.store.start();
    LLMSettingsPresenter again;
    // Declared after the rig, this presenter is destroyed before it, while the settings it points
    // to still exist.
    again.setSettings(rig.settings.get());
    EXPECT_TRUE(again.advanced()->advancedSettingsExpanded());
    again.advanced()->setAdvancedSettingsExpanded(false);
    EXPECT_FALSE(onDisk(rig, "velkor_advanced_settings_expanded").toBool());
    rig.page = std::make_unique<LLMSettingsPresenter>();
}

}  // namespace
}  // namespace ai_settings_page_test::advanced

// The agent editor's presenter over the real settings (a temporary INI file
// and the in-memory keyring) and the real operator routing over a temporary
// home: the cases of the editor one by one, the capability note, and the
// signals a change sends.
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "chat_test_support.hpp"
#include "velkor/chat/view/agent_editor_presenter.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/assistant/copilot_backend.hpp"
#include "velkor/assistant/vantorel_routing.hpp"

namespace velkor::chat::view {
namespace {

using ai_settings::LLMProvider;
using ai_settings::LLMProviderSettings;
using assistant::VantorelConfig::kEndpointKey;
using assistant::VantorelConfig::kModelKey;

const std::string kOperator(assistant::VantorelCapabilities::kDefaultOperatorModel);

// Gives the row number that setProvider() takes and providerIndex() returns, because both count in
// the order of allCases. A provider missing from that list would give the list's size.
int indexOf(LLMProvider p) {
    const auto all = ai_settings::allCases<LLMProvider>();
    return int(std::find(all.begin(), all.end(), p) - all.begin());
}

ChatAgent engineer() { return ChatAgent::builtIns()[1]; }

// Holds one presenter at a time over a settings object that lives for the whole test. A test that
// opens several agents therefore carries its settings changes from one to the next unless it
// resets them.
class EditorEnv : public ::testing::Test {
  protected:
    // The stores are installed before the settings object is made, and TearDown goes the other way
    // round. The local primary provider and model set here are what the tests expect wherever they
    // leave the settings alone.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid() && home.isValid());
        defaults = std::make_unique<foundation::SettingsDefaults>(dir.filePath("defaults.ini"));
        foundation::install_defaults(defaults.get());
        foundation::KeychainStore::install(&secrets);
        settings = std::make_unique<LLMProviderSettings>();
        settings->setPrimaryProvider(LLMProvider::mlxLocal);
        settings->setPrimaryModel("mlx-community/Llama-3.2-3B-Instruct-4bit");
    }
    // The presenter was given a raw pointer to the settings, so it goes first. The installed
    // stores are raw pointers to this fixture's members, so they are cleared before those members
    // are destroyed.
    void TearDown() override {
        editor.reset();
        settings.reset();
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
    }
    // Replaces the presenter, so a reference from an earlier open() dangles after this call.
    AgentEditorPresenter& open(std::optional<ChatAgent> agent) {
        editor = std::make_unique<AgentEditorPresenter>(std::move(agent), settings.get(), home.path());
        return *editor;
    }
    // Makes the cache directory for the model and puts no files in it. That is enough for the
    // inventory to count the model as downloaded, as the capability test relies on.
    void download(const std::string& id) {
        ASSERT_TRUE(QDir().mkpath(assistant::VantorelLocalModelInventory::cachePath(id, home.path())));
    }
    // What Save hands on (nothing when it signals nothing).
    std::optional<ChatAgent> saveAndTake() {
        QSignalSpy spy(editor.get(), &AgentEditorPresenter::saved);
        editor->save();
        // Two signals give nullopt just as none does, so a save that fired twice would fail the
        // row that expects an agent.
        if (spy.count() != 1) return std::nullopt;
        return spy.at(0).at(0).value<ChatAgent>();
    }

    // Members are destroyed in reverse order, so the temporary directories declared first outlive
    // the settings file and the presenter that use them.
    QTemporaryDir dir, home;
    std::unique_ptr<foundation::SettingsDefaults> defaults;
    foundation::InMemorySecretStore secrets;
    std::unique_ptr<LLMProviderSettings> settings;
    std::unique_ptr<AgentEditorPresenter> editor;
};

using Editor = EditorEnv;

TEST_F(Editor, TheBlankTemplateAsItOpens) {
    auto& e = open(ChatAgent::blankTemplate());
    EXPECT_EQ(e.previewName(), "New Agent");
    EXPECT_EQ(e.previewSummary(), "Custom assistant");
    EXPECT_EQ(e.previewProvider(), "App Default");
    EXPECT_EQ(e.previewModel(), "mlx-community/Llama-3.2-3B-Instruct-4bit");
    EXPECT_TRUE(e.useAppDefaultProvider());
    EXPECT_EQ(e.currentAppModel(), "mlx-community/Llama-3.2-3B-Instruct-4bit");
    // The template carries its own three values, 0.70, 0.90 and 1200, so it does not count as
    // following the app's defaults even though its provider does.
    EXPECT_FALSE(e.isUsingAppDefaultParameters());
    EXPECT_EQ(e.temperatureText(), "0.70");
    EXPECT_EQ(e.topPText(), "0.90");
    EXPECT_EQ(e.maxTokensText(), "1200");
    // With the app default in use no provider row is selected, which is shown as -1.
    EXPECT_EQ(e.providerIndex(), -1);
    std::vector<std::pair<QString, bool>> tools;
    for (const QVariant& row : e.toolRows())
        tools.emplace_back(row.toMap()["id"].toString(), row.toMap()["enabled"].toBool());
    // Compares the order of the rows as well as their state, so moving a tool in the table breaks
    // this test.
    EXPECT_EQ(tools, (std::vector<std::pair<QString, bool>>{{"generate_music", true},
                                                            {"import_audio", false},
                                                            {"export_track", false},
                                                            {"list_available_models", true}}));
    EXPECT_FALSE(e.isEditingBuiltIn());
    EXPECT_FALSE(e.nameIsEmpty());
    EXPECT_TRUE(e.capabilityNoteShown());
}

// One row per edge case: settings before opening, the agent opened on, what
// the person does, then what the sheet shows and what Save hands on.
struct Case {
    const char* what;
    // May be null for a row that keeps the fixture's settings. EveryCase tests for this before
    // calling it, whereas the three functions below are called unconditionally and must be set.
    std::function<void(LLMProviderSettings&)> settings;
    std::function<ChatAgent()> agent;
    std::function<void(AgentEditorPresenter&)> act;
    // Runs after Save and gets the presenter as well as the saved agent, which is nullopt when
    // Save was refused.
    std::function<void(const AgentEditorPresenter&, const std::optional<ChatAgent>&)> check;
};

// Starts from the blank template, so the name is valid and Save goes through. A provider of
// nullopt stands for the app default.
ChatAgent withModel(std::optional<LLMProvider> p, std::string model) {
    ChatAgent a = ChatAgent::blankTemplate();
    a.provider = p;
    a.modelID = std::move(model);
    return a;
}

// Built on the first call and kept. The lambdas capture nothing, so a row depends only on the
// settings and the presenter handed to it.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"an emptied name",
         nullptr, ChatAgent::blankTemplate,
         [](auto& e) { e.setName(""); },
         [](const auto& e, const auto& saved) {
             // The preview falls back to the template's name while the draft stays empty, so a
             // name in the preview does not mean that Save will work.
             EXPECT_EQ(e.previewName(), "New Agent");
             EXPECT_TRUE(e.nameIsEmpty());
             EXPECT_FALSE(saved);
         }},
        {"a name of three spaces",
         nullptr, ChatAgent::blankTemplate,
         [](auto& e) { e.setName("   "); },
         [](const auto& e, const auto& saved) {
             // The two rules differ: the preview falls back only for an empty string, while the
             // check behind Save ignores white space. Three spaces are therefore shown as typed
             // but still refused.
             EXPECT_EQ(e.previewName(), "   ");
             EXPECT_TRUE(e.nameIsEmpty());
             EXPECT_FALSE(saved);
         }},
        {"the provider toggle off under an anthropic primary",
         [](auto& s) { s.setPrimaryProvider(LLMProvider::anthropic); s.setPrimaryModel("claude-opus-4-20250514"); },
         ChatAgent::blankTemplate,
         [](auto& e) { e.setUseAppDefaultProvider(false); },
         [](const auto& e, const auto& saved) {
             // Turning the toggle off adopts the primary provider but not the primary model. The
             // draft gets the first model in anthropic's list, not the opus model set above.
             EXPECT_EQ(e.previewProvider(), "Anthropic (Claude)");
             EXPECT_EQ(e.providerIndex(), indexOf(LLMProvider::anthropic));
             EXPECT_EQ(e.modelID(), "claude-3-5-haiku-20241022");
             EXPECT_EQ(e.selectedModelIndex(), 0);
             // ASSERT_TRUE returns from this lambda alone: it guards the dereferences below, and
             // the remaining rows still run.
             ASSERT_TRUE(saved);
             EXPECT_EQ(saved->provider, LLMProvider::anthropic);
             EXPECT_EQ(saved->modelID, "claude-3-5-haiku-20241022");
         }},
        {"openai gpt-4o switched to openrouter",
         nullptr, [] { return withModel(LLMProvider::openai, "gpt-4o"); },
         [](auto& e) { e.setProvider(indexOf(LLMProvider::openrouter)); },
         [](const auto& e, const auto& saved) {
             // openrouter does not list plain "gpt-4o", so the change of provider replaces it with
             // that provider's default. A model that the new provider lists would be kept.
             EXPECT_EQ(e.modelID(), "anthropic/claude-3.5-haiku");
             EXPECT_EQ(e.previewProvider(), "OpenRouter (Multi-Model)");
             EXPECT_EQ(e.modelIDs(), ai_settings::models(LLMProvider::openrouter));
             ASSERT_TRUE(saved);
             EXPECT_EQ(saved->provider, LLMProvider::openrouter);
             EXPECT_EQ(saved->modelID, "anthropic/claude-3.5-haiku");
         }},
        {"a stored gpt-4o without provider under an openai primary",
         [](auto& s) { s.setPrimaryProvider(LLMProvider::openai); s.setPrimaryModel("gpt-4o-mini"); },
         [] { return withModel(std::nullopt, "gpt-4o"); },
         [](auto& e) { e.setUseAppDefaultProvider(false); },
         [](const auto& e, const auto& saved) {
             // The stored model is one that openai lists, so it survives the toggle. The primary
             // model gpt-4o-mini is not taken over.
             EXPECT_EQ(e.previewProvider(), "OpenAI (GPT)");
             EXPECT_EQ(e.modelID(), "gpt-4o");
             ASSERT_TRUE(saved);
             EXPECT_EQ(saved->modelID, "gpt-4o");
         }},
        {"a stored gpt-4o without provider under a deepseek primary",
         [](auto& s) { s.setPrimaryProvider(LLMProvider::deepseek); s.setPrimaryModel("deepseek-chat"); },
         [] { return withModel(std::nullopt, "gpt-4o"); },
         [](auto& e) { e.setUseAppDefaultProvider(false); },
         [](const auto& e, const auto& saved) {
             // The same stored model as in the row before, but deepseek does not list it, so its
             // default takes the place.
             EXPECT_EQ(e.previewProvider(), "DeepSeek (Budget)");
             EXPECT_EQ(e.modelID(), "deepseek-chat");
             ASSERT_TRUE(saved);
             EXPECT_EQ(saved->provider, LLMProvider::deepseek);
         }},
        {"the provider toggle on after a model was chosen",
         nullptr, [] { return withModel(LLMProvider::openai, "gpt-4-turbo"); },
         [](auto& e) { e.setModelID("gpt-4o"); e.setUseAppDefaultProvider(true); },
         [](const auto& e, const auto& saved) {
             EXPECT_EQ(e.previewProvider(), "App Default");
             ASSERT_TRUE(saved);
             // Following the app default clears the model along with the provider, so no openai
             // model id is left behind for a different primary provider.
             EXPECT_EQ(saved->provider, std::nullopt);
             EXPECT_EQ(saved->modelID, "");
         }},
        {"a model id with spaces around it",
         nullptr, [] { return withModel(LLMProvider::openai, " gpt-4o "); },
         [](auto&) {},
         [](const auto& e, const auto& saved) {
             // The list is matched against the text as stored, so " gpt-4o " selects no row.
             // Resolving and saving both trim it to "gpt-4o".
             EXPECT_EQ(e.selectedModelIndex(), -1);
             EXPECT_EQ(e.resolvedModel(), "gpt-4o");
             ASSERT_TRUE(saved);
             EXPECT_EQ(saved->modelID, "gpt-4o");
         }},
        {"the inference toggle on, then off",
         [](auto& s) { s.setPrimaryProvider(LLMProvider::deepseek); s.setPrimaryModel("not-in-the-table"); },
         [] { ChatAgent a = ChatAgent::blankTemplate(); a.temperature = 0.35; a.topP = 0.55; a.maxTokens = 3000; return a; },
         [](auto& e) {
             // Turning the toggle on drops the stored 0.35, 0.55 and 3000, so turning it off
             // cannot bring them back and fills in the defaults of the primary model instead. The
             // middle state is checked here because the check function only sees the end.
             e.setUseAppDefaultParameters(true);
             EXPECT_TRUE(e.isUsingAppDefaultParameters());
             e.setUseAppDefaultParameters(false);
         },
         [](const auto& e, const auto& saved) {
             // deepseek's fallback: 0.7, 700, 0.9.
             EXPECT_EQ(e.temperatureText(), "0.70");
             EXPECT_EQ(e.topPText(), "0.90");
             EXPECT_EQ(e.maxTokensText(), "700");
             ASSERT_TRUE(saved);
             EXPECT_EQ(saved->temperature, 0.7);
             EXPECT_EQ(saved->topP, 0.9);
             EXPECT_EQ(saved->maxTokens, 700);
         }},
        {"the inference toggle on and saved",
         nullptr, ChatAgent::blankTemplate,
         [](auto& e) { e.setUseAppDefaultParameters(true); },
         [](const auto&, const auto& saved) {
             // The values are saved as unset rather than as copies of today's defaults, so the
             // agent goes on following the app when those change.
             ASSERT_TRUE(saved);
             EXPECT_EQ(saved->temperature, std::nullopt);
             EXPECT_EQ(saved->topP, std::nullopt);
             EXPECT_EQ(saved->maxTokens, std::nullopt);
         }},
        {"only top-p set",
         nullptr, [] { ChatAgent a; a.topP = 0.5; return a; },
         [](auto& e) { EXPECT_FALSE(e.isUsingAppDefaultParameters()); },
         [](const auto& e, const auto& saved) {
             // The local provider's fallback for a model outside the table.
             EXPECT_EQ(e.temperatureText(), QString::asprintf("%.2f", e.defaultTemperature()));
             // Unset values are displayed from the defaults. The expectation is taken from the
             // presenter and not written as a number, so it holds if the table of defaults
             // changes.
             EXPECT_EQ(e.maxTokens(), e.defaultMaxTokens());
             EXPECT_EQ(e.topPText(), "0.50");
             ASSERT_TRUE(saved);
             // One set value is enough to leave the app-default state, yet the other two stay
             // unset when saved: showing a default does not store it.
             EXPECT_EQ(saved->temperature, std::nullopt);
             EXPECT_EQ(saved->maxTokens, std::nullopt);
             EXPECT_EQ(saved->topP, 0.5);
         }},
        {"the stepper past 4000",
         nullptr, [] { ChatAgent a = ChatAgent::blankTemplate(); a.maxTokens = 4000; return a; },
         [](auto& e) { e.setMaxTokens(e.maxTokens() + 100); },
         [](const auto& e, const auto&) { EXPECT_EQ(e.maxTokensText(), "4000"); }},
        {"the stepper from 1200",
         nullptr, ChatAgent::blankTemplate,
         [](auto& e) { e.setMaxTokens(e.maxTokens() + 100); },
         [](const auto& e, const auto& saved) {
             // The counterpart of the row above: 1200 + 100 lies within the range, so it is taken
             // as it is and saved.
             EXPECT_EQ(e.maxTokensText(), "1300");
             ASSERT_TRUE(saved);
             EXPECT_EQ(saved->maxTokens, 1300);
         }},
        {"sliders and stepper held in their ranges",
         nullptr, ChatAgent::blankTemplate,
         [](auto& e) { e.setTemperature(1.7); e.setTopP(-0.2); e.setMaxTokens(12); },
         [](const auto& e, const auto&) {
             // Out-of-range values are moved to the nearest bound, not ignored: 1.7 becomes 1.00,
             // -0.2 becomes 0.00 and 12 becomes 100.
             EXPECT_EQ(e.temperatureText(), "1.00");
             EXPECT_EQ(e.topPText(), "0.00");
             EXPECT_EQ(e.maxTokensText(), "100");
         }},
        {"export_track turned on",
         nullptr, ChatAgent::blankTemplate,
         [](auto& e) { e.setToolEnabled("export_track", true); e.setToolEnabled("export_track", true); },
         [](const auto& e, const auto& saved) {
             // Turning the tool on twice adds it once, and in the draft it goes to the end of the
             // list.
             EXPECT_EQ(e.draft().enabledToolIDs,
                       (std::vector<std::string>{"generate_music", "list_available_models", "export_track"}));
             ASSERT_TRUE(saved);
             // Save sorts the ids, so export_track moves from last to first. The same set of tools
             // is thus saved alike whatever order they were clicked in.
             EXPECT_EQ(saved->enabledToolIDs,
                       (std::vector<std::string>{"export_track", "generate_music", "list_available_models"}));
         }},
        {"every tool off",
         nullptr, ChatAgent::blankTemplate,
         [](auto& e) {
             // The note depends on at least one tool being on. It goes with the last tool and
             // comes back for import_audio alone, so no particular tool is needed.
             e.setToolEnabled("generate_music", false);
             e.setToolEnabled("list_available_models", false);
             EXPECT_FALSE(e.capabilityNoteShown());
             e.setToolEnabled("import_audio", true);
             EXPECT_TRUE(e.capabilityNoteShown());
             e.setToolEnabled("import_audio", false);
         },
         [](const auto& e, const auto& saved) {
             EXPECT_FALSE(e.capabilityNoteShown());
             ASSERT_TRUE(saved);
             EXPECT_TRUE(saved->enabledToolIDs.empty());
         }},
        {"The Engineer",
         nullptr, engineer,
         [](auto&) {},
         [](const auto& e, const auto& saved) {
             // A built-in agent can be saved like any other, and it keeps its id and its flag.
             EXPECT_TRUE(e.isEditingBuiltIn());
             EXPECT_FALSE(e.isUsingAppDefaultParameters());
             ASSERT_TRUE(saved);
             EXPECT_EQ(saved->id, ChatAgent::engineerAgentID);
             EXPECT_TRUE(saved->isBuiltIn);
         }},
        {"a duplicate of The Engineer",
         nullptr, [] { return engineer().copyForDuplicate(); },
         [](auto&) {},
         [](const auto& e, const auto& saved) {
             // The copy gets an id of its own. Since being built-in is decided by the id, as the
             // next row shows, this is what makes the copy an ordinary agent.
             EXPECT_FALSE(e.isEditingBuiltIn());
             ASSERT_TRUE(saved);
             EXPECT_NE(saved->id, ChatAgent::engineerAgentID);
         }},
        {"a built-in's id with its flag cleared is still a built-in",
         nullptr, [] { ChatAgent a = engineer(); a.isBuiltIn = false; return a; },
         [](auto&) {},
         [](const auto& e, const auto& saved) {
             // The id decides here, not the flag. Save still hands on the flag as it was stored
             // and does not repair it.
             EXPECT_TRUE(e.isEditingBuiltIn());
             ASSERT_TRUE(saved);
             EXPECT_FALSE(saved->isBuiltIn);
         }},
        {"the first palette colour typed in lower case",
         nullptr, ChatAgent::blankTemplate,
         [](auto& e) { e.setAccentColorHex("#2563eb"); },
         [](const auto& e, const auto& saved) {
             // Cells are matched by the exact text, so lower case selects none, although QColor
             // reads both spellings as the same colour. The typed spelling is what gets saved.
             EXPECT_EQ(e.selectedColorIndex(), -1);
             EXPECT_EQ(e.accentColor(), QColor("#2563EB"));
             ASSERT_TRUE(saved);
             EXPECT_EQ(saved->accentColorHex, "#2563eb");
         }},
        {"the first palette cell pressed",
         nullptr, [] { ChatAgent a = ChatAgent::blankTemplate(); a.accentColorHex = "#F97316"; return a; },
         [](auto& e) { e.setAccentColorHex(QString::fromStdString(AgentPaletteColor::defaults()[0].hex)); },
         [](const auto& e, const auto& saved) {
             // Pressing a cell stores the palette's own text, which is why the match succeeds here
             // and not in the row before.
             EXPECT_EQ(e.selectedColorIndex(), 0);
             ASSERT_TRUE(saved);
             EXPECT_EQ(saved->accentColorHex, "#2563EB");
         }},
        {"an icon name the set lacks",
         nullptr, ChatAgent::blankTemplate,
         [](auto& e) { e.setIconSystemName(" no.such.symbol"); },
         [](const auto& e, const auto& saved) {
             // An unknown name selects no cell but does not block Save. The leading space stays,
             // unlike in the name, the prompts and the colour, which are trimmed.
             EXPECT_EQ(e.selectedIconIndex(), -1);
             ASSERT_TRUE(saved);
             EXPECT_EQ(saved->iconSystemName, " no.such.symbol");  // as typed
         }},
        {"an icon cell pressed",
         nullptr, ChatAgent::blankTemplate,
         [](auto& e) { e.setIconSystemName(QString::fromStdString(AgentIconOption::defaults()[2].id)); },
         [](const auto& e, const auto& saved) {
             // The index counts in the order of AgentIconOption::defaults(), the list the id was
             // taken from.
             EXPECT_EQ(e.selectedIconIndex(), 2);
             ASSERT_TRUE(saved);
             EXPECT_EQ(saved->iconSystemName, AgentIconOption::defaults()[2].id);
         }},
        {"a summary of spaces and texts with white space around them",
         nullptr, ChatAgent::blankTemplate,
         [](auto& e) {
             e.setSummary("   ");
             e.setName("  Mixer\n");
             e.setSystemPrompt("\n Be brief. \n");
             e.setCustomInstructions(" \t");
             e.setAccentColorHex(" #059669 ");
         },
         [](const auto& e, const auto& saved) {
             // The draft keeps the text as typed and trimming happens on the way out. The summary
             // is not empty, so the preview shows the spaces and not "Custom assistant".
             EXPECT_EQ(e.previewSummary(), "   ");
             ASSERT_TRUE(saved);
             // White space goes from the ends only, including line breaks: "\n Be brief. \n"
             // becomes "Be brief." with its inner space kept. Texts of nothing but white space
             // become empty.
             EXPECT_EQ(saved->summary, "");
             EXPECT_EQ(saved->name, "Mixer");
             EXPECT_EQ(saved->systemPrompt, "Be brief.");
             EXPECT_EQ(saved->customInstructions, "");
             EXPECT_EQ(saved->accentColorHex, "#059669");
         }},
    };
    return all;
}

TEST_F(Editor, EveryCase) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        // The rows share one settings object, so the primary provider and model are put back
        // first. Otherwise a row that sets deepseek would change what the next row opens on.
        settings->setPrimaryProvider(LLMProvider::mlxLocal);
        settings->setPrimaryModel("mlx-community/Llama-3.2-3B-Instruct-4bit");
        // Has to come before open(), so that the presenter starts from the row's settings.
        if (c.settings) c.settings(*settings);
        auto& e = open(c.agent());
        c.act(e);
        // A copy, not a reference: compared with a reference, the draft would be checked against
        // itself and a change made by Save would go unseen.
        const ChatAgent before = e.draft();
        const auto saved = saveAndTake();
        EXPECT_EQ(e.draft(), before);  // Save changes nothing in the draft
        c.check(e, saved);
    }
}

TEST_F(Editor, TheProviderRuleWaitsForAChange) {
    // Opening on a model the provider does not list leaves it as it is.
    auto& e = open(withModel(LLMProvider::deepseek, "gpt-4o"));
    // Replacing an unlisted model is tied to a change of provider, so merely opening an agent does
    // not alter its stored model.
    EXPECT_EQ(e.modelID(), "gpt-4o");
    EXPECT_EQ(e.selectedModelIndex(), -1);
    // Picking the provider it already has is no change either.
    e.setProvider(indexOf(LLMProvider::deepseek));
    EXPECT_EQ(e.modelID(), "gpt-4o");
    // This is a real change and the rule runs, but openai lists gpt-4o, so the outcome is the same
    // text with a row now selected.
    e.setProvider(indexOf(LLMProvider::openai));
    EXPECT_EQ(e.modelID(), "gpt-4o");  // listed by openai: kept
    EXPECT_EQ(e.selectedModelIndex(), 1);
    // An index outside the list is ignored, and the provider picked before stays.
    e.setProvider(99);  // no such row
    EXPECT_EQ(e.previewProvider(), "OpenAI (GPT)");
}

TEST_F(Editor, SaveSignalsOnceAndCancelNever) {
    auto& e = open(ChatAgent::blankTemplate());
    QSignalSpy saved(&e, &AgentEditorPresenter::saved);
    QSignalSpy closed(&e, &AgentEditorPresenter::closed);
    // The first save() emits both saved and closed. The second save() and the cancel() after it
    // find the sheet finished and emit nothing, hence one of each.
    e.save();
    e.save();
    e.cancel();
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(closed.count(), 1);

    // The first presenter is destroyed here, so e must not be used below this line. Its spies hold
    // their own records and do no harm.
    auto& c = open(ChatAgent::blankTemplate());
    QSignalSpy none(&c, &AgentEditorPresenter::saved);
    QSignalSpy shut(&c, &AgentEditorPresenter::closed);
    c.setName("Edited");
    c.cancel();
    // The draft has a valid name, so only the earlier cancel() can be what stops this save.
    c.save();  // after Cancel the sheet is gone
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(shut.count(), 1);
}

TEST_F(Editor, SignalsFollowRealChangesOnly) {
    auto& e = open(ChatAgent::blankTemplate());
    QSignalSpy profile(&e, &AgentEditorPresenter::profileChanged);
    QSignalSpy model(&e, &AgentEditorPresenter::modelChanged);
    QSignalSpy note(&e, &AgentEditorPresenter::noteChanged);
    QSignalSpy inference(&e, &AgentEditorPresenter::inferenceChanged);
    QSignalSpy tools(&e, &AgentEditorPresenter::toolsChanged);
    e.setName("New Agent");  // the same text
    EXPECT_EQ(profile.count(), 0);
    // Two different texts give two signals, one per keystroke. The sum below being zero shows that
    // typing a name leaves the other groups of properties alone.
    e.setName("N");
    e.setName("Na");
    EXPECT_EQ(profile.count(), 2);
    EXPECT_EQ(model.count() + note.count() + inference.count() + tools.count(), 0);
    // The template already holds 0.7, so writing it again is no change; 0.75 is one.
    e.setTemperature(0.7);  // as it was
    EXPECT_EQ(inference.count(), 0);
    e.setTemperature(0.75);
    EXPECT_EQ(inference.count(), 1);
    e.setToolEnabled("generate_music", true);  // on already
    EXPECT_EQ(tools.count(), 0);
    // A new primary model moves the preview and the model defaults.
    settings->setPrimaryModel("mlx-community/Qwen3.5-4B-4bit");
    // The blank template follows the app default, so a change in the settings reaches the open
    // presenter without a call on it.
    EXPECT_EQ(model.count(), 1);
    EXPECT_EQ(e.previewModel(), "mlx-community/Qwen3.5-4B-4bit");
}

// The note as the route decides it, through the real router.
TEST_F(Editor, CapabilityNote) {
    settings->setPrimaryProvider(LLMProvider::mlxLocal);
    settings->setPrimaryModel("mlx-community/Llama-3.2-3B-Instruct-4bit");
    auto& e = open(ChatAgent::blankTemplate());
    QSignalSpy note(&e, &AgentEditorPresenter::noteChanged);

    // Refused: a chat-only local model and nothing downloaded.
    ASSERT_TRUE(e.capabilityRefused());
    // The texts are compared in full, so a change of wording in the router has to be made here
    // too. The detail names the model without its "mlx-community/" prefix.
    EXPECT_EQ(e.refusalHeadline(), "Vantorel cannot operate the Studio");
    EXPECT_EQ(e.refusalDetail(),
              "Vantorel drives every tool and every undoable action in this app. "
              "Llama-3.2-3B-Instruct-4bit is a chat model, and a chat model handed that surface "
              "invents tool names instead of running them \u2014 so the Studio would look broken "
              "rather than tell you why. Either route below fixes it.");
    // The order is part of the expectation: the remote endpoint first, the download second.
    EXPECT_EQ(e.refusalOffers(),
              (QStringList{"Connect a remote endpoint. Settings \u203a Vantorel. Any "
                           "OpenAI-compatible endpoint works: your own server, a gateway, or a "
                           "cloud key. It uses no memory on this computer.",
                           "Download Qwen3 30B A3B. Settings \u203a LLM & Models, under MLX "
                           "Models. About 17 GB to download and roughly 20 GB of memory while it "
                           "runs, so it needs a computer with room for it. Nothing is fetched "
                           "until you press it."}));

    // A keystroke in the name does not recompute it.
    e.setName("Mixer");
    // The spy was made after opening, so it counts only what the edit causes. The name is no input
    // to the route.
    EXPECT_EQ(note.count(), 0);

    // Local with the operator model, once it is downloaded and chosen.
    download(kOperator);
    // The agent needs a provider of its own before a model can be chosen for it. The directory
    // made by download() alone does not lift the refusal, because the model must be selected too.
    e.setUseAppDefaultProvider(false);  // mlx_local, its listed model kept
    e.setModelID(QString::fromStdString(kOperator));
    EXPECT_FALSE(e.capabilityRefused());
    // Here the operator model appears with its full id, unlike the shortened name in the refusal.
    EXPECT_EQ(e.capabilityText(), QString::fromStdString("Operates the app on " + kOperator +
                                                         " \u2014 on this computer"));

    // Remote on a chat provider with a credential: the key arrives while the sheet is open.
    e.setProvider(indexOf(LLMProvider::openai));
    // The downloaded operator model does not help once the agent is on openai, which needs a key.
    EXPECT_TRUE(e.capabilityRefused());
    settings->setOpenaiAPIKey("sk-test");
    // No setter of the presenter was called in between, so the change of key itself must have
    // renewed the note.
    EXPECT_FALSE(e.capabilityRefused());
    // openai does not list the operator model, so switching provider had already replaced it with
    // gpt-4o-mini, the name shown here.
    EXPECT_EQ(e.capabilityText(),
              "Operates the app on gpt-4o-mini \u2014 Settings \u203a LLM & Models");

    // Remote on the assistant's own endpoint, whatever the agent's provider.
    defaults->setValue(kEndpointKey, "https://gw.example/v1");
    defaults->setValue(kModelKey, "gpt-op");
    // Opened anew after the two writes, so the check covers what a presenter finds on opening. The
    // agent is on anthropic, for which this test sets no key, and still the assistant's own
    // endpoint lifts the refusal and names the model.
    auto& again = open(withModel(LLMProvider::anthropic, ""));
    EXPECT_EQ(again.capabilityText(), "Operates the app on gpt-op \u2014 Settings \u203a Vantorel");
}

}  // namespace
}  // namespace velkor::chat::view

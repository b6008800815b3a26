// The agent record: its defaults, the built-ins, the option lists, its stored
// form read leniently but strictly, and what a chat request carries of it.
#include <gtest/gtest.h>

#include <set>

#include "chat_test_support.hpp"
#include "velkor/chat/chat_agent.hpp"

namespace velkor::chat {
namespace {

using ai_settings::LLMProvider;
using foundation::JSONValue;
using nlohmann::json;

// json::parse throws on malformed text, so a broken literal ends the test by exception. A record
// that parses but does not decode is reported with its error and replaced by a default agent, so
// later expectations still run.
ChatAgent decoded(const char* text) {
    auto a = decodeAgent(json::parse(text));
    EXPECT_TRUE(a.has_value()) << text << ": " << (a ? "" : a.error());
    return a ? *a : ChatAgent{};
}

// Finds a built-in by id, so callers do not depend on its position. An unknown id is recorded as a
// failure and yields a default record instead of stopping the test.
ChatAgent builtIn(const QUuid& id) {
    for (const auto& a : ChatAgent::builtIns())
        if (a.id == id) return a;
    ADD_FAILURE() << "no built-in " << id.toString().toStdString();
    return {};
}

TEST(ChatAgentJson, AnEmptyObjectIsTheDefaultsWithANewIdEachTime) {
    const ChatAgent first = decoded("{}");
    const ChatAgent second = decoded("{}");
    // A missing id is generated on each decode, so reading the same text twice gives two different
    // agents.
    EXPECT_NE(first.id, second.id);
    EXPECT_FALSE(first.id.isNull());
    EXPECT_EQ(first.name, "New Agent");
    EXPECT_EQ(first.iconSystemName, "sparkles");
    EXPECT_EQ(first.summary, "");
    EXPECT_EQ(first.accentColorHex, "#2563EB");
    EXPECT_EQ(first.systemPrompt, "");
    EXPECT_EQ(first.customInstructions, "");
    EXPECT_FALSE(first.provider);
    EXPECT_EQ(first.modelID, "");
    EXPECT_FALSE(first.temperature);
    EXPECT_FALSE(first.topP);
    EXPECT_FALSE(first.maxTokens);
    // A missing tool list means all four tools, in the order of the option list. The built-ins
    // hold the same four in alphabetical order, so the two lists do not compare equal.
    EXPECT_EQ(first.enabledToolIDs, (std::vector<std::string>{"generate_music", "import_audio",
                                                             "export_track",
                                                             "list_available_models"}));
    EXPECT_FALSE(first.tarvixAgentID);
    EXPECT_FALSE(first.isBuiltIn);
    // Null is the same as missing, for every key.
    ChatAgent nulls = decoded(
        R"({"id":null,"name":null,"iconSystemName":null,"summary":null,"accentColorHex":null,
            "systemPrompt":null,"customInstructions":null,"provider":null,"modelID":null,
            "temperature":null,"topP":null,"maxTokens":null,"enabledToolIDs":null,
            "tarvixAgentID":null,"isBuiltIn":null})");
    // The null id also led to a new one, so the ids are aligned before the whole records are
    // compared.
    nulls.id = first.id;
    EXPECT_EQ(nulls, first);
}

// One JSON record and whether it decodes; what labels the case in a failure message. Each refused
// object has a single key, so the refusal can be pinned on it.
struct DecodeCase {
    const char* what;
    const char* text;
    bool decodes;
};

TEST(ChatAgentJson, PresentValuesOfTheWrongKindFailTheRecord) {
    // The number cases sit at the edges of a signed 64-bit integer. 9223372036854775807 is the
    // largest one and decodes; one more does not fit and fails, and so does 1e19. 1400.0 is parsed
    // as a floating-point number but is whole, so it is accepted, while 12.5 is refused rather
    // than rounded. Sign is not judged here: -5 decodes.
    const DecodeCase cases[] = {
        {"unknown provider", R"({"provider":"mistral"})", false},
        {"provider in another case", R"({"provider":"OpenAI"})", false},
        {"null provider", R"({"provider":null})", true},
        {"every provider's raw value", R"({"provider":"openai_v1"})", true},
        {"id not a UUID", R"({"id":"7C701E35"})", false},
        {"id with braces", R"({"id":"{7C701E35-39C2-4A03-84E7-E7A8D8F3B201}"})", false},
        {"id without hyphens", R"({"id":"7C701E3539C24A0384E7E7A8D8F3B201"})", false},
        {"id in lower case", R"({"id":"7c701e35-39c2-4a03-84e7-e7a8d8f3b201"})", true},
        {"id a number", R"({"id":7})", false},
        {"name a number", R"({"name":5})", false},
        {"temperature as text", R"({"temperature":"0.3"})", false},
        {"topP a boolean", R"({"topP":true})", false},
        {"maxTokens with a fraction", R"({"maxTokens":12.5})", false},
        {"maxTokens written as a float without fraction", R"({"maxTokens":1400.0})", true},
        {"maxTokens at the 64-bit end", R"({"maxTokens":9223372036854775807})", true},
        {"maxTokens past 64 bits", R"({"maxTokens":9223372036854775808})", false},
        {"maxTokens as 1e19", R"({"maxTokens":1e19})", false},
        {"maxTokens negative", R"({"maxTokens":-5})", true},
        {"isBuiltIn as text", R"({"isBuiltIn":"true"})", false},
        {"tools not text", R"({"enabledToolIDs":["a",1]})", false},
        {"tools not an array", R"({"enabledToolIDs":"generate_music"})", false},
        {"an empty tool list", R"({"enabledToolIDs":[]})", true},
        {"remote id a number", R"({"tarvixAgentID":3})", false},
        {"unknown keys", R"({"colour":"red","nested":{"a":[1,2]}})", true},
        {"not an object", R"([1,2])", false},
    };
    for (const auto& c : cases) {
        // Calls the decoder directly, because decoded() would report each expected refusal as a
        // failure.
        const auto a = decodeAgent(json::parse(c.text));
        EXPECT_EQ(a.has_value(), c.decodes) << c.what << (a ? "" : ": " + a.error());
    }
    // The table shows only that a record decodes; from here on the resulting values are checked.
    EXPECT_EQ(decoded(R"({"maxTokens":1400.0})").maxTokens, std::optional<std::int64_t>(1400));
    // A double has 53 bits of precision and would round this number up to 2 to the 63rd, so the
    // exact result shows that it is not converted through one.
    EXPECT_EQ(decoded(R"({"maxTokens":9223372036854775807})").maxTokens, INT64_MAX);
    // Ids are compared as values, so the case of the stored text does not matter.
    EXPECT_EQ(decoded(R"({"id":"7c701e35-39c2-4a03-84e7-e7a8d8f3b201"})").id,
              ChatAgent::velkorAgentID);
    // The stored text and the enumerator differ in name, so renaming either alone must not change
    // this mapping.
    EXPECT_EQ(decoded(R"({"provider":"openai_v1"})").provider, LLMProvider::customOpenAI);
    // An empty array stays empty instead of falling back to the four defaults, which is how an
    // agent with every tool turned off is stored.
    EXPECT_EQ(decoded(R"({"enabledToolIDs":[]})").enabledToolIDs, std::vector<std::string>{});
    // The error names the key.
    EXPECT_NE(decodeAgent(json::parse(R"({"provider":"mistral"})")).error().find("provider"),
              std::string::npos);
}

TEST(ChatAgentJson, AnAgentWithoutOptionalValuesHasExactlyTenKeysInFieldOrder) {
    ChatAgent a = ChatAgent::builtIns().front();
    const auto j = encodeAgent(a);
    std::vector<std::string> keys;
    // The order is checked along with the names, so the encoder must return an object that keeps
    // insertion order; a plain nlohmann::json would list its keys alphabetically.
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    // The five optional values, provider, temperature, topP, maxTokens and tarvixAgentID, are left
    // out when empty rather than written as null. Ten keys here and those five make the fifteen
    // below.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "iconSystemName", "summary",
                                              "accentColorHex", "systemPrompt",
                                              "customInstructions", "modelID", "enabledToolIDs",
                                              "isBuiltIn"}));
    EXPECT_EQ(j["id"], "7C701E35-39C2-4A03-84E7-E7A8D8F3B201");
    // With every optional value: fifteen keys, the optionals in their places.
    a.provider = LLMProvider::lmStudio;
    a.temperature = 0.25;
    a.topP = 1.0;
    a.maxTokens = 1400;
    a.tarvixAgentID = "remote";
    const auto full = encodeAgent(a);
    keys.clear();
    for (auto it = full.begin(); it != full.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "iconSystemName", "summary",
                                              "accentColorHex", "systemPrompt",
                                              "customInstructions", "provider", "modelID",
                                              "temperature", "topP", "maxTokens",
                                              "enabledToolIDs", "tarvixAgentID", "isBuiltIn"}));
    EXPECT_EQ(full["provider"], "lm_studio");
    // Written as 1400 and not 1400.0, although the decoder would accept both.
    EXPECT_TRUE(full["maxTokens"].is_number_integer());
}

TEST(ChatAgentJson, AStoredListRoundTripsFieldByField) {
    std::vector<ChatAgent> agents = ChatAgent::builtIns();
    agents.push_back(ChatAgent::blankTemplate());
    // A duplicate of a template is used, so its random id differs from that of the template added
    // before it.
    ChatAgent odd = ChatAgent::blankTemplate().copyForDuplicate();
    // Letters outside ASCII, an emoji, quotes and a line break: each needs correct UTF-8 or
    // escaping to come back equal.
    odd.name = "Ünïcødé 🎛️ \"quoted\"\nline";
    odd.provider = LLMProvider::gemini;
    // The sum is 0.30000000000000004 as a double, not 0.3, so the text must carry enough digits to
    // restore the exact value.
    odd.temperature = 0.1 + 0.2;  // not a short decimal
    // Neither encoding nor decoding limits the range, so a negative count comes back as it was.
    odd.maxTokens = -3;
    // Present but empty must stay distinct from absent: the key is written, and reading it gives
    // an optional that holds an empty text. Turning a blank id into none is left to the store's
    // tidying.
    odd.tarvixAgentID = "";
    agents.push_back(odd);
    const std::string text = encodeAgents(agents);
    const auto back = decodeAgents(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, agents);
    // Encoding is stable: text that is decoded and encoded again is the same byte for byte.
    EXPECT_EQ(encodeAgents(*back), text);
    // The line break inside the odd name is escaped, so a raw one could come only from indented
    // output.
    EXPECT_EQ(text.find('\n'), std::string::npos);  // compact
}

TEST(ChatAgentJson, FixturesOfAnEarlierBuildDecodeOrFailWhole) {
    const auto earlier = decodeAgents(testing::fixtureText("agents_earlier.json"));
    ASSERT_TRUE(earlier.has_value()) << earlier.error();
    ASSERT_EQ(earlier->size(), 2u);
    // The stored producer equals the current definition in every field, so changing that
    // definition also affects this check.
    EXPECT_EQ((*earlier)[0], builtIn(ChatAgent::velkorAgentID));
    const ChatAgent& doctor = (*earlier)[1];
    EXPECT_EQ(doctor.id, QUuid("{0D5E7C3A-91B2-4F6E-8A1D-3C4B5A697887}"));
    EXPECT_EQ(doctor.provider, LLMProvider::openrouter);
    EXPECT_EQ(doctor.maxTokens, std::optional<std::int64_t>(900));
    EXPECT_EQ(doctor.temperature, 0.55);
    EXPECT_EQ(doctor.accentColorHex, "#e11d48");  // any text is kept as it is
    EXPECT_EQ(doctor.summary, "");
    // Ids are written in upper case without braces, whatever form QUuid's own toString() would
    // give.
    EXPECT_EQ(encodeAgent(doctor)["id"], "0D5E7C3A-91B2-4F6E-8A1D-3C4B5A697887");
    EXPECT_FALSE(decodeAgents(testing::fixtureText("agents_unknown_provider.json")).has_value());
    // The empty object alone would decode to the defaults, but the numeric name beside it fails
    // the whole list.
    EXPECT_FALSE(decodeAgents("[{}, {\"name\": 1}]").has_value());
    // Valid JSON of the wrong shape, an object in place of an array; the next text breaks off
    // before its closing bracket. Both come back as an error value and not as an exception.
    EXPECT_FALSE(decodeAgents("{\"name\": \"x\"}").has_value());
    EXPECT_FALSE(decodeAgents("[{}").has_value());
    // No agents is a valid list, so a caller can tell it apart from one that could not be read.
    EXPECT_EQ(decodeAgents("[]").value().size(), 0u);
}

TEST(ChatAgentBuiltIns, FieldByField) {
    const auto built = ChatAgent::builtIns();
    // Fatal, because both entries are accessed by index below.
    ASSERT_EQ(built.size(), 2u);
    const ChatAgent& producer = built[0];
    EXPECT_EQ(producer.id.toString(QUuid::WithoutBraces).toUpper(),
              "7C701E35-39C2-4A03-84E7-E7A8D8F3B201");
    EXPECT_EQ(producer.name, "Vantorel");
    EXPECT_EQ(producer.iconSystemName, "gearshape.2");
    EXPECT_EQ(producer.summary,
              "Zez Uzirorar — your AI music production partner: lyrics, arrangement, generation, "
              "and everything creative");
    EXPECT_EQ(producer.accentColorHex, "#2563EB");
    EXPECT_EQ(producer.systemPrompt, "");
    EXPECT_EQ(producer.customInstructions, "");
    EXPECT_FALSE(producer.provider);
    EXPECT_EQ(producer.modelID, "");
    // An optional converts to true when it holds a value, even 0.0, so this fails as soon as one
    // of the three is set.
    EXPECT_FALSE(producer.temperature || producer.topP || producer.maxTokens);
    // Alphabetical order is what the store's tidying produces. With the tools in another order a
    // built-in would no longer equal its own definition after a load.
    const std::vector<std::string> sortedTools = {"export_track", "generate_music", "import_audio",
                                                  "list_available_models"};
    EXPECT_EQ(producer.enabledToolIDs, sortedTools);
    EXPECT_FALSE(producer.tarvixAgentID);
    EXPECT_TRUE(producer.isBuiltIn);

    const ChatAgent& engineer = built[1];
    EXPECT_EQ(engineer.id.toString(QUuid::WithoutBraces).toUpper(),
              "5927DAA4-0808-4922-BC1D-A588FA8A4A03");
    EXPECT_EQ(engineer.name, "The Engineer");
    EXPECT_EQ(engineer.iconSystemName, "waveform.and.magnifyingglass");
    EXPECT_EQ(engineer.summary,
              "Technical audio analysis — BPM/key detection, mixing advice, parameter extraction");
    EXPECT_EQ(engineer.accentColorHex, "#F97316");
    const std::vector<std::string> lines = {
        "You are The Engineer, the technical audio specialist inside Velkor's Music Studio.",
        "",
        "Focus on:",
        "- BPM, key, groove, arrangement diagnostics",
        "- mixing, mastering, EQ, compression, stereo field, and gain staging",
        "- analyzing audio files and extracting musical parameters",
        "- practical engineering advice with concise technical reasoning",
        "",
        "Be precise, grounded, and low-drama. Prefer measurements, ranges, and actionable next "
        "steps.",
        "When analyzing a conversation for music parameters, extract BPM, key, duration, genre, "
        "mood, and style with confidence."};
    std::string prompt;
    // The break goes before each line except the first, so the prompt has none at its end.
    // Adjacent literals without a comma between them, such as the one ending in "actionable next "
    // and "steps.", form a single line.
    for (size_t i = 0; i < lines.size(); ++i) prompt += (i ? "\n" : "") + lines[i];
    EXPECT_EQ(engineer.systemPrompt, prompt);
    EXPECT_NE(engineer.systemPrompt.back(), '\n');
    EXPECT_EQ(engineer.customInstructions,
              "Keep answers structured and technical. When extracting parameters, be decisive "
              "about values.");
    EXPECT_FALSE(engineer.provider);
    EXPECT_EQ(engineer.modelID, "");
    // The Engineer sets its own sampling values, whereas the producer leaves all three empty; the
    // request test below counts on that difference.
    EXPECT_EQ(engineer.temperature, 0.3);
    EXPECT_EQ(engineer.topP, 0.8);
    EXPECT_EQ(engineer.maxTokens, std::optional<std::int64_t>(1400));
    EXPECT_EQ(engineer.enabledToolIDs, sortedTools);
    EXPECT_FALSE(engineer.tarvixAgentID);
    EXPECT_TRUE(engineer.isBuiltIn);

    // The store test saves a producer with the second of these and gets the current summary back.
    // Rewording an entry would leave records that still hold the old text unrepaired.
    EXPECT_EQ(ChatAgent::legacyVelkorSummaries(),
              (std::vector<std::string>{
                  "Your AI music production assistant — lyrics, arrangement, generation, and "
                  "everything creative",
                  "The Engineer — your AI music production partner: lyrics, arrangement, "
                  "generation, and everything creative"}));
}

TEST(ChatAgentBuiltIns, TheBlankTemplate) {
    const ChatAgent a = ChatAgent::blankTemplate();
    // Each call makes a new id. With a fixed one, a second blank agent would count as a repeat of
    // the first, and the store keeps only the first of a repeated id.
    EXPECT_NE(a.id, ChatAgent::blankTemplate().id);
    EXPECT_EQ(a.name, "New Agent");
    EXPECT_EQ(a.iconSystemName, "sparkles");
    EXPECT_EQ(a.summary, "Custom assistant");
    EXPECT_EQ(a.accentColorHex, "#2563EB");
    // The joined text is empty only if all three parts are.
    EXPECT_EQ(a.systemPrompt + a.customInstructions + a.modelID, "");
    EXPECT_FALSE(a.provider);
    // The template is not the same as decoding an empty object: that leaves temperature, topP and
    // maxTokens empty, has no summary and enables four tools, while this one sets 0.7, 0.9 and
    // 1200 and enables two.
    EXPECT_EQ(a.temperature, 0.7);
    EXPECT_EQ(a.topP, 0.9);
    EXPECT_EQ(a.maxTokens, std::optional<std::int64_t>(1200));
    EXPECT_EQ(a.enabledToolIDs,
              (std::vector<std::string>{"generate_music", "list_available_models"}));
    EXPECT_FALSE(a.tarvixAgentID);
    EXPECT_FALSE(a.isBuiltIn);
}

TEST(ChatAgentBuiltIns, TheThreeOptionListsInOrder) {
    // Whole lists are compared, so a changed order, count or wording fails the test as surely as a
    // changed id.
    EXPECT_EQ(AgentToolDefinition::builtIn(),
              (std::vector<AgentToolDefinition>{
                  {"generate_music", "Generate Music",
                   "Allow the agent to trigger music generation when auto-generation is enabled."},
                  {"import_audio", "Import Audio",
                   "Allow the agent to import existing reference audio."},
                  {"export_track", "Export Track", "Allow the agent to export generated tracks."},
                  {"list_available_models", "List Models",
                   "Allow the agent to inspect available music-generation models."}}));
    // Follows the order of the definitions above, which is also what a record without a tool list
    // receives.
    EXPECT_EQ(AgentToolDefinition::allBuiltInIDs(),
              (std::vector<std::string>{"generate_music", "import_audio", "export_track",
                                        "list_available_models"}));
    // The first entry has the same colour value that the blank template and the decoder use as
    // their default accent.
    EXPECT_EQ(AgentPaletteColor::defaults(),
              (std::vector<AgentPaletteColor>{{"ocean", "Ocean", "#2563EB"},
                                              {"mint", "Mint", "#059669"},
                                              {"sunset", "Sunset", "#EA580C"},
                                              {"rose", "Rose", "#E11D48"},
                                              {"violet", "Violet", "#7C3AED"},
                                              {"gold", "Gold", "#CA8A04"},
                                              {"slate", "Slate", "#475569"},
                                              {"teal", "Teal", "#0F766E"}}));
    // The Engineer's own icon, waveform.and.magnifyingglass, is not in this list, so code that
    // shows an agent's icon cannot assume that it is one of these options.
    EXPECT_EQ(AgentIconOption::defaults(),
              (std::vector<AgentIconOption>{{"music.mic", "Music Mic"},
                                            {"music.note", "Music Note"},
                                            {"text.book.closed", "Lyric Book"},
                                            {"pianokeys", "Keys"},
                                            {"slider.horizontal.3", "Mixer"},
                                            {"gearshape.2", "Engineer"},
                                            {"waveform.path.ecg", "Waveform"},
                                            {"metronome", "Tempo"},
                                            {"sparkles", "Creative"},
                                            {"music.quarternote.3", "Producer"}}));
}

TEST(ChatAgentModel, ResolvedModel) {
    ai_settings::LLMProviderSettings settings;
    settings.setPrimaryProvider(LLMProvider::openai);
    // The last case expects these blanks back: only the agent's own model id is trimmed, and the
    // primary model is passed on as it is set.
    settings.setPrimaryModel("  gpt-4o  ");
    struct Case {
        const char* what;
        std::string modelID;
        std::optional<LLMProvider> provider;
        std::string expected;
    } cases[] = {
        {"a padded model id, trimmed", " \t mlx-community/Qwen3.5-4B-4bit \n", std::nullopt,
         "mlx-community/Qwen3.5-4B-4bit"},
        {"the model id before the provider", "claude-opus", LLMProvider::anthropic,
         "claude-opus"},
        {"blanks and anthropic: its default", "   \n", LLMProvider::anthropic,
         "claude-3-5-haiku-20241022"},
        {"Unicode blanks count as blank", "\u00A0\u2003", LLMProvider::deepseek,
         "deepseek-chat"},
        {"neither: the primary model untrimmed", "  ", std::nullopt, "  gpt-4o  "},
    };
    // The model is settled in three steps: the agent's model id if anything is left after
    // trimming, then the default model of the agent's provider, then the primary model of the
    // settings. So "claude-opus" wins although a provider is set, and three blanks with a line
    // break fall through to the provider's default.
    for (const auto& c : cases) {
        ChatAgent a;
        a.modelID = c.modelID;
        a.provider = c.provider;
        EXPECT_EQ(a.resolvedModel(settings), c.expected) << c.what;
    }
}

TEST(ChatAgentModel, RequestConfigurationOfTheBuiltIns) {
    ai_settings::LLMProviderSettings settings;
    settings.setPrimaryProvider(LLMProvider::openrouter);
    settings.setPrimaryModel("anthropic/claude-3.5-haiku");
    const JSONValue::Array tools = {"export_track", "generate_music", "import_audio",
                                    "list_available_models"};
    // Eight keys and no more. The producer has no temperature, topP or maxTokens, and the
    // whole-object comparison shows that these are left out instead of being sent as null. With no
    // provider or model of its own, it takes both from the settings.
    const JSONValue producer = JSONValue::Object{
        {"id", "7C701E35-39C2-4A03-84E7-E7A8D8F3B201"},
        {"name", "Vantorel"},
        {"system_prompt", ""},
        {"custom_instructions", ""},
        {"provider", "openrouter"},
        {"model", "anthropic/claude-3.5-haiku"},
        {"uses_app_defaults", true},
        {"enabled_tool_ids", tools}};
    EXPECT_EQ(builtIn(ChatAgent::velkorAgentID).asRPCConfig(settings), producer);

    const ChatAgent engineer = builtIn(ChatAgent::engineerAgentID);
    const JSONValue config = engineer.asRPCConfig(settings);
    const auto& o = std::get<JSONValue::Object>(config.value);
    EXPECT_EQ(o.at("temperature"), JSONValue(0.3));
    EXPECT_EQ(o.at("top_p"), JSONValue(0.8));
    // JSONValue holds the integer 1400 as the double 1400.0; whole numbers up to 2 to the 53rd
    // survive that conversion exactly.
    EXPECT_EQ(o.at("max_tokens"), JSONValue(1400.0));
    EXPECT_TRUE(std::holds_alternative<double>(o.at("max_tokens").value));
    EXPECT_EQ(o.at("system_prompt"), JSONValue(engineer.systemPrompt));
    // The producer's eight keys plus temperature, top_p and max_tokens.
    EXPECT_EQ(o.size(), 11u);

    // An agent's own provider: its raw value, the app defaults not used; tools in stored order.
    ChatAgent own = ChatAgent::blankTemplate();
    // The template's model id is blank, so the model also comes from this provider, granite3.3:8b,
    // and not from the primary model in the settings.
    own.provider = LLMProvider::ollama;
    own.systemPrompt = "  padded  ";
    // Not in alphabetical order, and expected back in the same order: sorting belongs to the
    // store's tidying, not to building the request.
    own.enabledToolIDs = {"list_available_models", "generate_music"};
    const auto ownConfig = std::get<JSONValue::Object>(own.asRPCConfig(settings).value);
    EXPECT_EQ(ownConfig.at("provider"), JSONValue("ollama"));
    EXPECT_EQ(ownConfig.at("model"), JSONValue("granite3.3:8b"));
    EXPECT_EQ(ownConfig.at("uses_app_defaults"), JSONValue(false));
    // The prompt is sent with its padding, since trimming too is left to the store.
    EXPECT_EQ(ownConfig.at("system_prompt"), JSONValue("  padded  "));
    EXPECT_EQ(ownConfig.at("enabled_tool_ids"),
              JSONValue(JSONValue::Array{"list_available_models", "generate_music"}));
}

TEST(ChatAgentModel, DuplicatePromptsAndSuggestions) {
    ChatAgent engineer = builtIn(ChatAgent::engineerAgentID);
    engineer.tarvixAgentID = "velkor-the-engineer-5927daa4";
    const ChatAgent copy = engineer.copyForDuplicate();
    EXPECT_EQ(copy.name, "The Engineer Copy");
    EXPECT_FALSE(copy.isBuiltIn);
    EXPECT_NE(copy.id, engineer.id);
    // Putting back the three fields that duplicating changes, id, name and flag, and then
    // comparing whole records shows that nothing else differs.
    ChatAgent same = copy;
    same.id = engineer.id;
    same.name = engineer.name;
    same.isBuiltIn = true;
    EXPECT_EQ(same, engineer);  // every other field kept, the remote id too

    // The copy has The Engineer's prompt and tools but receives the general suggestions. The
    // choice therefore hangs on one of the three changed fields and not on what the agent is told
    // to do.
    EXPECT_EQ(copy.defaultSuggestions(),
              (std::vector<std::string>{"Upbeat electronic dance music",
                                        "Chill lo-fi beats for studying",
                                        "Epic cinematic orchestral track"}));
    EXPECT_EQ(engineer.defaultSuggestions(),
              (std::vector<std::string>{"How should I EQ muddy guitars and vocals?",
                                        "What BPM and key fit an energetic synthwave track?",
                                        "Help me tighten my low end and kick/bass balance"}));

    // The producer's prompt and instructions are both empty, so it counts as having no prompt of
    // its own even though it is built in.
    EXPECT_FALSE(builtIn(ChatAgent::velkorAgentID).hasCustomPrompt());
    EXPECT_TRUE(engineer.hasCustomPrompt());
    struct Case {
        const char* prompt;
        const char* instructions;
        bool custom;
    } cases[] = {{" \n\t\r\n ", "", false},
                 {"", "\u2028\u00A0", false},
                 {"", " x ", true},
                 {"be brief", "", true}};
    // Either field is enough once something other than blanks remains in it. U+2028 is a line
    // separator and U+00A0 a no-break space, so that pair counts as blank, while " x " does not.
    for (const auto& c : cases) {
        ChatAgent a;
        a.systemPrompt = c.prompt;
        a.customInstructions = c.instructions;
        EXPECT_EQ(a.hasCustomPrompt(), c.custom) << c.prompt << "|" << c.instructions;
    }
}

}  // namespace
}  // namespace velkor::chat

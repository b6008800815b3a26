/*
 * Supplies the fixed tables behind chat agents, the built-in agents themselves, and the
 * conversions of an agent to a request configuration and to stored JSON. The tables are built on
 * first use and handed out by reference. A provider or model the agent leaves unset is resolved
 * against the app's settings at the time of the call, so a later change there reaches the agent.
 * Encoder and decoder share their key names and must change together.
 */
#include "velkor/chat/chat_agent.hpp"

#include <QString>

#include <algorithm>

#include "record_fields.hpp"
#include "velkor/chat/agent_display.hpp"
#include "velkor/theme/studio_symbol.hpp"

namespace velkor::chat {

namespace {

using fields::trimmed;
using theme::studio_symbol;

}  // namespace

const std::vector<AgentToolDefinition>& AgentToolDefinition::builtIn() {
    static const std::vector<AgentToolDefinition> tools = {
        {"generate_music", "Generate Music",
         "Allow the agent to trigger music generation when auto-generation is enabled."},
        {"import_audio", "Import Audio", "Allow the agent to import existing reference audio."},
        {"export_track", "Export Track", "Allow the agent to export generated tracks."},
        {"list_available_models", "List Models",
         "Allow the agent to inspect available music-generation models."},
    };
    return tools;
}

// Derived from builtIn(), so a tool added there is also enabled in the default built-in agents.
// The ids keep the table's order, which is not the sorted one.
const std::vector<std::string>& AgentToolDefinition::allBuiltInIDs() {
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> out;
        for (const auto& t : builtIn()) out.push_back(t.id);
        return out;
    }();
    return ids;
}

const std::vector<AgentPaletteColor>& AgentPaletteColor::defaults() {
    static const std::vector<AgentPaletteColor> colors = {
        {"ocean", "Ocean", "#2563EB"}, {"mint", "Mint", "#059669"},
        {"sunset", "Sunset", "#EA580C"}, {"rose", "Rose", "#E11D48"},
        {"violet", "Violet", "#7C3AED"}, {"gold", "Gold", "#CA8A04"},
        {"slate", "Slate", "#475569"}, {"teal", "Teal", "#0F766E"},
    };
    return colors;
}

const std::vector<AgentIconOption>& AgentIconOption::defaults() {
    // These names pass through the same studio_symbol call as the icons in builtIns(), so the
    // "gearshape.2" entry holds the same text as the producer's icon.
    static const std::vector<AgentIconOption> icons = {
        {studio_symbol("music.mic"), "Music Mic"},
        {studio_symbol("music.note"), "Music Note"},
        {studio_symbol("text.book.closed"), "Lyric Book"},
        {studio_symbol("pianokeys"), "Keys"},
        {studio_symbol("slider.horizontal.3"), "Mixer"},
        {studio_symbol("gearshape.2"), "Engineer"},
        {studio_symbol("waveform.path.ecg"), "Waveform"},
        {studio_symbol("metronome"), "Tempo"},
        {studio_symbol("sparkles"), "Creative"},
        {studio_symbol("music.quarternote.3"), "Producer"},
    };
    return icons;
}

// AgentStore::normalize compares a stored summary with these texts in full, so changing even one
// character here would leave an old summary in place.
const std::vector<std::string>& ChatAgent::legacyVelkorSummaries() {
    static const std::vector<std::string> summaries = {
        "Your AI music production assistant — lyrics, arrangement, generation, and everything "
        "creative",
        "The Engineer — your AI music production partner: lyrics, arrangement, generation, and "
        "everything creative"};
    return summaries;
}

// The order matters: AgentStore::normalize lists the built-ins as they come here, and
// selectedAgent() falls back to the first. Every call returns new copies, so a caller may change
// or move them.
std::vector<ChatAgent> ChatAgent::builtIns() {
    // All four tools, in the ascending order the agent store keeps every
    // agent's tools in, so a stored built-in equals its default definition.
    std::vector<std::string> tools = AgentToolDefinition::allBuiltInIDs();
    std::sort(tools.begin(), tools.end());

    ChatAgent producer;
    // The fixed id ties a stored agent to this definition, whatever name or texts the user has
    // given it since.
    producer.id = velkorAgentID;
    producer.name = "Vantorel";
    producer.iconSystemName = studio_symbol("gearshape.2");
    producer.summary =
        "Zez Uzirorar — your AI music production partner: lyrics, arrangement, generation, and "
        "everything creative";
    producer.accentColorHex = "#2563EB";
    producer.enabledToolIDs = tools;
    producer.isBuiltIn = true;

    ChatAgent engineer;
    engineer.id = engineerAgentID;
    engineer.name = "The Engineer";
    engineer.iconSystemName = studio_symbol("waveform.and.magnifyingglass");
    engineer.summary =
        "Technical audio analysis — BPM/key detection, mixing advice, parameter extraction";
    engineer.accentColorHex = "#F97316";
    engineer.systemPrompt =
        "You are The Engineer, the technical audio specialist inside Velkor's Music Studio.\n"
        "\n"
        "Focus on:\n"
        "- BPM, key, groove, arrangement diagnostics\n"
        "- mixing, mastering, EQ, compression, stereo field, and gain staging\n"
        "- analyzing audio files and extracting musical parameters\n"
        "- practical engineering advice with concise technical reasoning\n"
        "\n"
        "Be precise, grounded, and low-drama. Prefer measurements, ranges, and actionable next "
        "steps.\n"
        "When analyzing a conversation for music parameters, extract BPM, key, duration, genre, "
        "mood, and style with confidence.";
    engineer.customInstructions =
        "Keep answers structured and technical. When extracting parameters, be decisive about "
        "values.";
    engineer.temperature = 0.3;
    engineer.topP = 0.8;
    engineer.maxTokens = 1400;
    engineer.enabledToolIDs = tools;
    engineer.isBuiltIn = true;
    return {producer, engineer};
}

ChatAgent ChatAgent::blankTemplate() {
    ChatAgent a;
    a.summary = "Custom assistant";
    a.temperature = 0.7;
    a.topP = 0.9;
    a.maxTokens = 1200;
    // Already ascending, as AgentStore::sanitized leaves tool ids, so storing an agent made from
    // the template does not reorder them.
    a.enabledToolIDs = {"generate_music", "list_available_models"};
    return a;
}

// Either text is enough, and one made of white space alone does not count.
bool ChatAgent::hasCustomPrompt() const {
    return !trimmed(systemPrompt).empty() || !trimmed(customInstructions).empty();
}

// The copy needs its own id, or AgentStore::normalize would drop it as a repeat of the original.
// With isBuiltIn cleared, deleteAgent accepts even the copy of a built-in.
ChatAgent ChatAgent::copyForDuplicate() const {
    ChatAgent copy = *this;
    copy.id = QUuid::createUuid();
    copy.name += " Copy";
    copy.isBuiltIn = false;
    return copy;
}

// Chosen by id and not by name: a renamed engineer keeps its technical suggestions, while its
// duplicate has a new id and gets the general ones.
std::vector<std::string> ChatAgent::defaultSuggestions() const {
    if (id == engineerAgentID)
        return {"How should I EQ muddy guitars and vocals?",
                "What BPM and key fit an energetic synthwave track?",
                "Help me tighten my low end and kick/bass balance"};
    return {"Upbeat electronic dance music", "Chill lo-fi beats for studying",
            "Epic cinematic orchestral track"};
}

// The agent's own model comes first, then the default model of the agent's own provider, and last
// the app's primary model. The middle step keeps an agent with its own provider from being paired
// with a model chosen for another one.
std::string ChatAgent::resolvedModel(const ai_settings::LLMProviderSettings& settings) const {
    std::string model = trimmed(modelID);
    if (!model.empty()) return model;
    if (provider) return ai_settings::default_model(*provider);
    return settings.primaryModel().toStdString();
}

// Builds the agent's settings as one JSON object, with provider and model already resolved so that
// the receiver needs no app settings to read them.
foundation::JSONValue ChatAgent::asRPCConfig(
    const ai_settings::LLMProviderSettings& settings) const {
    using foundation::JSONValue;
    JSONValue::Array tools;
    for (const auto& t : enabledToolIDs) tools.emplace_back(t);
    JSONValue::Object o;
    o.emplace("id", fields::uuidText(id));
    o.emplace("name", name);
    o.emplace("system_prompt", systemPrompt);
    o.emplace("custom_instructions", customInstructions);
    o.emplace("provider",
              ai_settings::rawValue(provider.value_or(settings.primaryProvider())).toStdString());
    o.emplace("model", resolvedModel(settings));
    // Speaks of the provider alone: an agent with a modelID but no provider sends its own model,
    // the app's provider and true here.
    o.emplace("uses_app_defaults", !provider.has_value());
    o.emplace("enabled_tool_ids", std::move(tools));
    // An unset value leaves its key out, which keeps it distinct from a chosen number such as 0.
    if (temperature) o.emplace("temperature", *temperature);
    if (topP) o.emplace("top_p", *topP);
    if (maxTokens) o.emplace("max_tokens", double(*maxTokens));
    return JSONValue(std::move(o));
}

QString ChatAgent::idText() const {
    return QString::fromStdString(fields::uuidText(id));
}

QColor ChatAgent::accentColor() const {
    return colorFromHex(accentText());
}

// The ordered JSON type keeps keys as they are inserted, so the order of these lines is the order
// in the stored text.
nlohmann::ordered_json encodeAgent(const ChatAgent& a) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["id"] = fields::uuidText(a.id);
    j["name"] = a.name;
    j["iconSystemName"] = a.iconSystemName;
    j["summary"] = a.summary;
    j["accentColorHex"] = a.accentColorHex;
    j["systemPrompt"] = a.systemPrompt;
    j["customInstructions"] = a.customInstructions;
    // Unset optionals are left out and not written as null; decodeAgent starts them at their
    // missing-key value.
    if (a.provider) j["provider"] = ai_settings::rawValue(*a.provider).toStdString();
    j["modelID"] = a.modelID;
    if (a.temperature) j["temperature"] = *a.temperature;
    if (a.topP) j["topP"] = *a.topP;
    if (a.maxTokens) j["maxTokens"] = *a.maxTokens;
    j["enabledToolIDs"] = a.enabledToolIDs;
    if (a.tarvixAgentID) j["tarvixAgentID"] = *a.tarvixAgentID;
    j["isBuiltIn"] = a.isBuiltIn;
    return j;
}

std::expected<ChatAgent, std::string> decodeAgent(const nlohmann::json& json) {
    ChatAgent a;  // every field at its missing-key value, a new id
    fields::Reader r(json, "agent");
    r.read("id", a.id);
    r.read("name", a.name);
    r.read("iconSystemName", a.iconSystemName);
    r.read("summary", a.summary);
    r.read("accentColorHex", a.accentColorHex);
    r.read("systemPrompt", a.systemPrompt);
    r.read("customInstructions", a.customInstructions);
    // Read as text first, since the name still has to be matched to a known provider.
    std::optional<std::string> provider;
    r.read("provider", provider);
    if (provider) {
        a.provider = ai_settings::fromRawValue<ai_settings::LLMProvider>(
            QString::fromStdString(*provider));
        // An unknown name is an error and not an unset provider, which would quietly move the
        // agent to the app's default.
        if (!a.provider) r.fail("provider", "unknown provider");
    }
    r.read("modelID", a.modelID);
    r.read("temperature", a.temperature);
    r.read("topP", a.topP);
    r.read("maxTokens", a.maxTokens);
    r.read("enabledToolIDs", a.enabledToolIDs);
    r.read("tarvixAgentID", a.tarvixAgentID);
    r.read("isBuiltIn", a.isBuiltIn);
    // Problems gather in the reader and are checked once here, so a partly read agent is not
    // returned.
    if (r.error()) return std::unexpected(*r.error());
    return a;
}

std::string encodeAgents(const std::vector<ChatAgent>& agents) {
    return fields::encodeList(agents, encodeAgent);
}

// On failure the caller gets an error text and no list; AgentStore::load then keeps the stored
// bytes under another key.
std::expected<std::vector<ChatAgent>, std::string> decodeAgents(std::string_view text) {
    return fields::decodeList<ChatAgent>(text, "agents", decodeAgent);
}

}  // namespace velkor::chat

#include "velkor/chat/chat_agent.hpp"

#include "velkor/foundation/studio_keychain_item.hpp"

namespace velkor::chat {

const QUuid ChatAgent::velkorAgentID = QUuid("7C701E35-39C2-4A03-84E7-E7A8D8F3B201");
const QUuid ChatAgent::engineerAgentID = QUuid("5927DAA4-0808-4922-BC1D-A588FA8A4A03");
const std::vector<std::string> ChatAgent::allBuiltInToolIDs = {
    "generate_music", "import_audio", "export_track", "list_available_models"};

std::vector<ChatAgent> ChatAgent::builtIns() {
    ChatAgent producer;
    producer.id = velkorAgentID;
    producer.name = "Vantorel";
    producer.iconSystemName = "gearshape.2";
    producer.summary =
        "Zez Uzirorar — your AI music production partner: lyrics, arrangement, generation, and "
        "everything creative";
    producer.accentColorHex = "#2563EB";
    producer.enabledToolIDs = allBuiltInToolIDs;
    producer.isBuiltIn = true;

    ChatAgent engineer;
    engineer.id = engineerAgentID;
    engineer.name = "The Engineer";
    engineer.iconSystemName = "waveform.and.magnifyingglass";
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
    engineer.enabledToolIDs = allBuiltInToolIDs;
    engineer.isBuiltIn = true;
    return {producer, engineer};
}

ChatAgent ChatAgent::blankTemplate() {
    ChatAgent a;
    a.id = QUuid::createUuid();
    a.summary = "Custom assistant";
    a.temperature = 0.7;
    a.topP = 0.9;
    a.maxTokens = 1200;
    a.enabledToolIDs = {"generate_music", "list_available_models"};
    return a;
}

std::vector<std::string> ChatAgent::defaultSuggestions() const {
    if (id == engineerAgentID)
        return {"How should I EQ muddy guitars and vocals?",
                "What BPM and key fit an energetic synthwave track?",
                "Help me tighten my low end and kick/bass balance"};
    return {"Upbeat electronic dance music", "Chill lo-fi beats for studying",
            "Epic cinematic orchestral track"};
}

std::string ChatAgent::resolvedModel(const ai_settings::LLMProviderSettings& settings) const {
    std::string trimmed = foundation::trim_white(modelID);
    if (!trimmed.empty()) return trimmed;
    if (provider) return ai_settings::default_model(*provider);
    return settings.primaryModel().toStdString();
}

}  // namespace velkor::chat

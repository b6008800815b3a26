#pragma once
// One chat agent persona and the two built-in agents.

#include <QUuid>

#include <optional>
#include <string>
#include <vector>

#include "velkor/ai_settings/llm_provider_settings.hpp"

namespace velkor::chat {

struct ChatAgent {
    QUuid id;
    std::string name = "New Agent";
    std::string iconSystemName = "sparkles";
    std::string summary;
    std::string accentColorHex = "#2563EB";
    std::string systemPrompt;
    std::string customInstructions;
    std::optional<ai_settings::LLMProvider> provider;
    std::string modelID;
    std::optional<double> temperature;
    std::optional<double> topP;
    std::optional<int> maxTokens;
    std::vector<std::string> enabledToolIDs;
    std::optional<std::string> tarvixAgentID;
    bool isBuiltIn = false;

    bool operator==(const ChatAgent&) const = default;

    static const QUuid velkorAgentID;
    static const QUuid engineerAgentID;
    static const std::vector<std::string> allBuiltInToolIDs;
    // Made afresh on every call: the built-ins' default values, producer first.
    static std::vector<ChatAgent> builtIns();
    static ChatAgent blankTemplate();

    // Three example prompts for an empty conversation with this agent.
    std::vector<std::string> defaultSuggestions() const;
    // The model id trimmed when set; else the provider's default model; else
    // the settings' primary model as it is.
    std::string resolvedModel(const ai_settings::LLMProviderSettings& settings) const;
};

}  // namespace velkor::chat

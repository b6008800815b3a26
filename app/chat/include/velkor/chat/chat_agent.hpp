#pragma once
// One chat agent persona, the two built-in agents, the option lists the agent
// editor offers, and the agent's stored JSON form and request configuration.

#include <QMetaType>
#include <QString>
#include <QUuid>
#include <QColor>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/foundation/json_value.hpp"

namespace velkor::chat {

struct AgentToolDefinition {
    std::string id;
    std::string title;
    std::string description;
    bool operator==(const AgentToolDefinition&) const = default;

    // The tools an agent may be given, in menu order.
    static const std::vector<AgentToolDefinition>& builtIn();
    static const std::vector<std::string>& allBuiltInIDs();
};

struct AgentPaletteColor {
    std::string id;
    std::string label;
    std::string hex;
    bool operator==(const AgentPaletteColor&) const = default;
    static const std::vector<AgentPaletteColor>& defaults();
};

struct AgentIconOption {
    std::string id;  // a symbol name of the icon set
    std::string label;
    bool operator==(const AgentIconOption&) const = default;
    static const std::vector<AgentIconOption>& defaults();
};

// Texts are UTF-8. Equality is over all fifteen fields.
struct ChatAgent {
    Q_GADGET
    Q_PROPERTY(QString id READ idText FINAL)
    Q_PROPERTY(QString name READ nameText FINAL)
    Q_PROPERTY(QString iconSystemName READ iconText FINAL)
    Q_PROPERTY(QString accentColorHex READ accentText FINAL)
    Q_PROPERTY(QColor accentColor READ accentColor FINAL)
    Q_PROPERTY(bool producer READ isProducer FINAL)
    Q_PROPERTY(bool isBuiltIn MEMBER isBuiltIn FINAL)

  public:
    QUuid id = QUuid::createUuid();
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
    std::optional<std::int64_t> maxTokens;
    std::vector<std::string> enabledToolIDs = AgentToolDefinition::allBuiltInIDs();
    std::optional<std::string> tarvixAgentID;
    bool isBuiltIn = false;

    bool operator==(const ChatAgent&) const = default;

    // Fixed for good: stored agents, selections and conversations name them.
    static constexpr QUuid velkorAgentID{0x7C701E35, 0x39C2, 0x4A03, 0x84, 0xE7,
                                         0xE7,       0xA8,   0xD8,   0xF3, 0xB2, 0x01};
    static constexpr QUuid engineerAgentID{0x5927DAA4, 0x0808, 0x4922, 0xBC, 0x1D,
                                           0xA5,       0x88,   0xFA,   0x8A, 0x4A, 0x03};
    // The producer's two older summaries, which the agent store replaces.
    static const std::vector<std::string>& legacyVelkorSummaries();
    // Made afresh on every call: the built-ins' default values, producer first.
    static std::vector<ChatAgent> builtIns();
    static ChatAgent blankTemplate();

    // Whether the system prompt or the instructions hold more than white space.
    bool hasCustomPrompt() const;
    // A new id, " Copy" after the name, not built in; everything else kept.
    ChatAgent copyForDuplicate() const;
    // Three example prompts for an empty conversation with this agent.
    std::vector<std::string> defaultSuggestions() const;
    // The model id trimmed when set; else the provider's default model; else
    // the settings' primary model as it is.
    std::string resolvedModel(const ai_settings::LLMProviderSettings& settings) const;
    // The "agent_config" object of a chat request.
    foundation::JSONValue asRPCConfig(const ai_settings::LLMProviderSettings& settings) const;

    QString idText() const;  // upper case, no braces
    QString nameText() const { return QString::fromStdString(name); }
    QString iconText() const { return QString::fromStdString(iconSystemName); }
    QString accentText() const { return QString::fromStdString(accentColorHex); }
    QColor accentColor() const;  // colorFromHex of the accent text
    bool isProducer() const { return id == velkorAgentID; }
};

// The JSON form of one agent: keys in field order, absent optionals left out.
nlohmann::ordered_json encodeAgent(const ChatAgent& agent);
// Every missing or null key takes its default; a wrong type, an id that is
// not a UUID or an unknown provider fails the record (the error names the key).
std::expected<ChatAgent, std::string> decodeAgent(const nlohmann::json& json);
// A stored list: compact UTF-8 JSON text, and back (one bad element fails it all).
std::string encodeAgents(const std::vector<ChatAgent>& agents);
std::expected<std::vector<ChatAgent>, std::string> decodeAgents(std::string_view text);

}  // namespace velkor::chat

Q_DECLARE_METATYPE(velkor::chat::ChatAgent)

#pragma once
// Per-chat sampling overrides: each field, when set, replaces the agent's or
// the settings' value for one chat turn.

#include <cstdint>
#include <optional>
#include <string>

namespace velkor::ai_settings {

struct LLMAdvancedChatOverrides {
    std::optional<std::string> customSystemPrompt;
    std::optional<double> temperatureOverride;
    std::optional<int64_t> maxTokensOverride;
    std::optional<double> topPOverride;
    bool operator==(const LLMAdvancedChatOverrides&) const = default;
};

}  // namespace velkor::ai_settings

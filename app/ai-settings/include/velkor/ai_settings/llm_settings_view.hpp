#pragma once
// What the AI settings page shows of the generation models the back end knows.

#include <optional>
#include <string>

namespace velkor::ai_settings {

struct LLMSettingsView {
    // One entry of the generation-model list, under the back end's own keys.
    struct ModelInfo {
        std::string name;
        double size_gb = 0;  // gigabytes
        std::string description;
        bool installed = false;
        std::optional<std::string> path;  // the install folder
        bool operator==(const ModelInfo&) const = default;
    };
};

}  // namespace velkor::ai_settings

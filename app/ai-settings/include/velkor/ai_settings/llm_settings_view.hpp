#pragma once
// What the AI settings page shows of the generation models: the back end's list and the
// page's fixed list of downloadable ones.

#include <optional>
#include <string>
#include <vector>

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
    // One downloadable generation model of the page's fixed list.
    struct DiTModelInfo {
        std::string id;
        std::string displayName;
        std::string description;
        std::string sizeEstimate;
        std::string huggingFaceRepo;
        bool isIncludedInMain = false;
        bool operator==(const DiTModelInfo&) const = default;
    };
    static const std::vector<DiTModelInfo>& ditModels();
};

}  // namespace velkor::ai_settings

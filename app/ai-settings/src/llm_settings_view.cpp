/*
 * Holds the fixed catalogue of DiT models for the settings view: six rows, each with an id, a
 * title, a description, an approximate size and a repository, plus a flag that is true for the
 * turbo row alone.
 */
#include "velkor/ai_settings/llm_settings_view.hpp"

namespace velkor::ai_settings {

const std::vector<LLMSettingsView::DiTModelInfo>& LLMSettingsView::ditModels() {
    // A function-local static is built on the first call and lives until the program exits, so the
    // reference handed out stays valid. Rows are filled by position, so a new one must keep the
    // order of the fields.
    static const std::vector<DiTModelInfo> models = {
        {"acestep-v15-turbo", "Turbo",
         "Fastest generation (8 steps). Default model for quick iteration.", "~1.5 GB",
         "ACE-Step/Ace-Step1.5", true},
        {"acestep-v15-base", "Base", "Required for repaint, extract, lego, and complete modes.",
         "~1.5 GB", "ACE-Step/acestep-v15-base", false},
        {"acestep-v15-sft", "SFT (Highest Quality 2B)",
         "Supervised fine-tuned for maximum quality. 32+ inference steps.", "~1.5 GB",
         "ACE-Step/acestep-v15-sft", false},
        {"acestep-v15-xl-turbo", "XL Turbo (4B)",
         "4B parameter turbo model. Higher quality than 2B, 8 steps. Requires 12+ GB RAM.", "~3 GB",
         "ACE-Step/acestep-v15-xl-turbo", false},
        {"acestep-v15-xl-base", "XL Base (4B)",
         "4B parameter base model. Required for XL repaint/extract/lego/complete modes. 50 "
         "steps.",
         "~3 GB", "ACE-Step/acestep-v15-xl-base", false},
        {"acestep-v15-xl-sft", "XL SFT (4B, Highest Quality)",
         "4B parameter supervised fine-tuned. Best quality available. 50 steps, 12+ GB RAM.",
         "~3 GB", "ACE-Step/acestep-v15-xl-sft", false},
    };
    return models;
}

}  // namespace velkor::ai_settings

#include "velkor/ai_settings/llm_provider_settings.hpp"

#include "velkor/foundation/system_memory.hpp"

namespace velkor::ai_settings {

std::string_view raw_value(LLMProvider p) {
    switch (p) {
        case LLMProvider::mlxLocal:
            return "mlx_local";
        case LLMProvider::openrouter:
            return "openrouter";
        case LLMProvider::anthropic:
            return "anthropic";
        case LLMProvider::openai:
            return "openai";
        case LLMProvider::deepseek:
            return "deepseek";
        case LLMProvider::gemini:
            return "gemini";
        case LLMProvider::ollama:
            return "ollama";
        case LLMProvider::lmStudio:
            return "lm_studio";
        case LLMProvider::customOpenAI:
            return "openai_v1";
    }
    return "mlx_local";
}

std::optional<LLMProvider> llm_provider_from_raw(std::string_view raw) {
    for (LLMProvider p : kAllLLMProviders)
        if (raw_value(p) == raw) return p;
    return std::nullopt;
}

std::string default_model(LLMProvider p, uint64_t physicalMemory) {
    switch (p) {
        case LLMProvider::mlxLocal:
            return physicalMemory >= 25769803776ull
                       ? "mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit"
                       : "mlx-community/granite-4.0-h-micro-4bit";
        case LLMProvider::openrouter:
            return "anthropic/claude-3.5-haiku";
        case LLMProvider::anthropic:
            return "claude-3-5-haiku-20241022";
        case LLMProvider::openai:
            return "gpt-4o-mini";
        case LLMProvider::deepseek:
            return "deepseek-chat";
        case LLMProvider::gemini:
            return "gemini-2.0-flash-exp";
        case LLMProvider::ollama:
            return "granite3.3:8b";
        case LLMProvider::lmStudio:
            return "Current loaded model";
        case LLMProvider::customOpenAI:
            return "default";
    }
    return {};
}

std::string default_model(LLMProvider p) {
    return default_model(p, p == LLMProvider::mlxLocal ? foundation::physicalMemoryBytes() : 0);
}

bool served_from_endpoint(LLMProvider p) {
    return p == LLMProvider::mlxLocal || p == LLMProvider::ollama || p == LLMProvider::lmStudio ||
           p == LLMProvider::customOpenAI;
}

LLMModelDefaults LLMProviderSettings::defaultsForModel(const std::string&,
                                                       LLMProvider provider) const {
    LLMModelDefaults d;
    if (provider == LLMProvider::mlxLocal) {
        d.temperature = 0.75;
        d.maxTokens = 1500;
    } else if (provider == LLMProvider::deepseek) {
        d.maxTokens = 700;
    } else if (provider == LLMProvider::gemini) {
        d.maxTokens = 800;
    }
    return d;
}

std::string_view raw_value(GenerationMode m) {
    switch (m) {
        case GenerationMode::autoMode:
            return "auto";
        case GenerationMode::localOnly:
            return "local_only";
        case GenerationMode::remoteOnly:
            return "remote_only";
        case GenerationMode::both:
            return "both";
        case GenerationMode::cloudOnly:
            return "cloud_only";
        case GenerationMode::localAndCloud:
            return "local_and_cloud";
    }
    return "auto";
}

std::optional<GenerationMode> generation_mode_from_raw(std::string_view raw) {
    for (GenerationMode m : kAllGenerationModes)
        if (raw_value(m) == raw) return m;
    return std::nullopt;
}

void LLMProviderSettings::setAceStepPath(const QString& v) {
    if (v == aceStepPath_) return;
    aceStepPath_ = v;
    emit aceStepPathChanged();
}

void LLMProviderSettings::setAceStepServerURL(const QString& v) {
    if (v == aceStepServerURL_) return;
    aceStepServerURL_ = v;
    emit aceStepServerURLChanged();
}

void LLMProviderSettings::setAceStepServerAPIKey(const QString& v) {
    if (v == aceStepServerAPIKey_) return;
    aceStepServerAPIKey_ = v;
    emit aceStepServerAPIKeyChanged();
}

void LLMProviderSettings::setGenerationMode(GenerationMode m) {
    if (m == generationMode_) return;
    generationMode_ = m;
    emit generationModeChanged();
}

const std::vector<LLMSettingsView::DiTModelInfo>& LLMSettingsView::ditModels() {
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

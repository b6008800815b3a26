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

}  // namespace velkor::ai_settings

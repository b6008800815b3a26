/*
 * Supplies the fixed texts and classifications of the LLM providers, plus the choices of
 * extraction model. The functions keep no changing state and depend only on their argument, so
 * they can be called in any order. The provider kinds build on uses_primary_key: isCloudProvider
 * is derived from it, and connectionKind and keyHint test it before treating a provider as one
 * that needs a key. A new provider has to be added to each switch and checked against these tests.
 */
#include "velkor/settings/ai/provider_sections.hpp"

namespace velkor::settings::ai {

QString providerPickerLabel(ai_settings::LLMProvider p) {
    // There is no default case, so a compiler with switch warnings on can point out a provider
    // that lacks a label. The return after the switch covers values outside the enum.
    switch (p) {
        case ai_settings::LLMProvider::mlxLocal:
            return QStringLiteral("MLX Local (Privacy-First)");
        case ai_settings::LLMProvider::openrouter:
            return QStringLiteral("OpenRouter (Multi-Model)");
        case ai_settings::LLMProvider::anthropic:
            return QStringLiteral("Anthropic (Claude)");
        case ai_settings::LLMProvider::openai:
            return QStringLiteral("OpenAI (GPT)");
        case ai_settings::LLMProvider::deepseek:
            return QStringLiteral("DeepSeek (Budget)");
        case ai_settings::LLMProvider::gemini:
            return QStringLiteral("Google Gemini");
        case ai_settings::LLMProvider::ollama:
            return QStringLiteral("Ollama (Local OpenAI v1)");
        case ai_settings::LLMProvider::lmStudio:
            return QStringLiteral("LM Studio (Local OpenAI v1)");
        case ai_settings::LLMProvider::customOpenAI:
            return QStringLiteral("Custom OpenAI v1");
    }
    return {};
}

ProviderInfo providerInfo(ai_settings::LLMProvider p) {
    switch (p) {
        case ai_settings::LLMProvider::mlxLocal:
            // The values are positional: symbol, colour name, description, cost. The cost has no
            // prefix, because providerCard puts "Cost: " in front, and the colour must be one of
            // the names that providerCard has a tint for.
            return {"computermouse.fill", "green",
                    "Run AI models locally on your computer. Zero cost, maximum privacy.",
                    "$0 (Free)"};
        case ai_settings::LLMProvider::openrouter:
            return {"globe", "blue",
                    "Access all major models through one API. Pay-as-you-go pricing.",
                    "~$2.40/1K chats"};
        case ai_settings::LLMProvider::anthropic:
            return {"brain", "purple",
                    "Direct access to Claude models. Potentially lower costs than OpenRouter.",
                    "~$2.00/1K chats"};
        case ai_settings::LLMProvider::openai:
            return {"sparkles", "orange", "Direct access to GPT models from OpenAI.",
                    "~$0.12/1K chats"};
        case ai_settings::LLMProvider::deepseek:
            return {"dollarsign.circle", "indigo", "Very low cost AI provider with good quality.",
                    "~$0.82/1K chats"};
        case ai_settings::LLMProvider::gemini:
            return {"star.fill", "yellow", "Google's AI models. Free tier available.",
                    "$0 (Free tier)"};
        case ai_settings::LLMProvider::ollama:
            return {"terminal", "green", "Local OpenAI v1 endpoint for Ollama.", "$0 (Local)"};
        case ai_settings::LLMProvider::lmStudio:
            return {"desktopcomputer", "teal", "Local OpenAI v1 endpoint for LM Studio.",
                    "$0 (Local)"};
        case ai_settings::LLMProvider::customOpenAI:
            return {"link", "gray", "Custom OpenAI v1 compatible endpoint.", "Varies"};
    }
    // The fallback still names a colour with a tint, so a card built from it has one.
    return {"", "gray", "", ""};
}

QString keyPage(ai_settings::LLMProvider p) {
    switch (p) {
        case ai_settings::LLMProvider::openrouter:
            // QStringLiteral works at compile time, so each of these macros must expand to a
            // string literal.
            return QStringLiteral(VELKOR_OPENROUTER_KEY_PAGE);
        case ai_settings::LLMProvider::anthropic:
            return QStringLiteral(VELKOR_ANTHROPIC_KEY_PAGE);
        case ai_settings::LLMProvider::openai:
            return QStringLiteral(VELKOR_OPENAI_KEY_PAGE);
        case ai_settings::LLMProvider::deepseek:
            return QStringLiteral(VELKOR_DEEPSEEK_KEY_PAGE);
        case ai_settings::LLMProvider::gemini:
            return QStringLiteral(VELKOR_GEMINI_KEY_PAGE);
        // Local and custom providers have no page where a key is issued.
        default:
            return {};
    }
}

QString keyHint(ai_settings::LLMProvider p) {
    // mlxLocal is handled first, as it would otherwise fall through to a hint about keys.
    if (p == ai_settings::LLMProvider::mlxLocal) return {};
    if (uses_primary_key(p)) return QStringLiteral("API key is optional for local endpoints");
    // What remains are the providers with a case in keyPage. A new one without a case there would
    // get a hint that breaks off after "at ".
    return QStringLiteral("Get your key at ") + keyPage(p);
}

bool isCloudProvider(ai_settings::LLMProvider p) {
    // Cloud means whatever is left: neither the built-in local models nor an endpoint provider. A
    // newly added provider counts as cloud until uses_primary_key says otherwise.
    return p != ai_settings::LLMProvider::mlxLocal && !uses_primary_key(p);
}

QString connectionKind(ai_settings::LLMProvider p) {
    // This must be tested first: whichever way uses_primary_key answers for customOpenAI, a later
    // test would claim it as "endpoint" or "key" and one of its two fields would be lost.
    if (p == ai_settings::LLMProvider::customOpenAI) return QStringLiteral("endpointAndKey");
    if (uses_primary_key(p)) return QStringLiteral("endpoint");
    if (isCloudProvider(p)) return QStringLiteral("key");
    // Only mlxLocal can get here, since isCloudProvider accepts everything else that the endpoint
    // test lets through.
    return QStringLiteral("none");
}

std::span<const ExtractionChoice> extractionChoices() {
    // The array is static because the returned span only points at it; a local array would be gone
    // after the return. The second text of each pair is what the settings store and
    // extractionIndex compares in full, so changing one leaves settings saved with the old text
    // without a matching entry. The order here is the order of the menu.
    static constexpr ExtractionChoice choices[] = {
        {"Qwen 3.5 4B (Default)", "mlx-community/Qwen3.5-4B-4bit"},
        {"Granite 3.3 2B", "mlx-community/granite-3.3-2b-instruct-8bit"},
        {"Chat Model (Uses your chat LLM)", "chat"},
        {"Granite 4.0 H-Micro", "mlx-community/granite-4.0-h-micro-4bit"},
        {"Granite 4.0 H-Small", "lmstudio-community/granite-4.0-h-small-MLX-4bit"},
    };
    return choices;
}

}  // namespace velkor::settings::ai

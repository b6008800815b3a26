/*
 * Turns the provider and generation-mode enums into their stored strings and back, and holds the
 * fixed tables of models, presets and per-model defaults. The two raw_value() switches are the one
 * source of the strings: the reverse lookups walk the kAll lists and compare against them, and the
 * QString forms convert their result. A new enumerator therefore needs a switch case and a list
 * entry, and a new provider also needs a default model and a row in models() and builtInPresets().
 * The tables are built on first use and returned by const reference, so callers may keep the
 * reference but cannot alter the table.
 */
#include "velkor/ai_settings/llm_provider.hpp"

#include "velkor/foundation/system_memory.hpp"

namespace velkor::ai_settings {

// These strings are also what getEnvironmentVariables() hands to the back end, so changing one
// affects more than the stored settings. They need not resemble the enumerator: customOpenAI is
// "openai_v1".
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
    // Reached only by a value that is no enumerator, such as a bad cast. Each case returns by
    // itself, so a valid provider does not get here.
    return "mlx_local";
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
    // The same fallback as for providers: a value outside the enum reads as automatic mode.
    return "auto";
}

// The match is exact and case-sensitive: "openai" is found, while "OpenAI" and an empty string
// give nullopt. Unlike raw_value(), this direction has no fallback, so the caller decides what
// unknown text means.
std::optional<LLMProvider> llm_provider_from_raw(std::string_view raw) {
    // Only listed providers can be read back. One with a switch case but no entry in the list
    // would be written out and then not recognised.
    for (LLMProvider p : kAllLLMProviders)
        if (raw_value(p) == raw) return p;
    return std::nullopt;
}

// The presenter's setGenerationMode() relies on the empty result to ignore unknown text instead of
// switching to automatic mode.
std::optional<GenerationMode> generation_mode_from_raw(std::string_view raw) {
    for (GenerationMode m : kAllGenerationModes)
        if (raw_value(m) == raw) return m;
    return std::nullopt;
}

QString rawValue(LLMProvider p) {
    const auto v = raw_value(p);
    // The length is passed along because a string_view does not promise a terminating zero.
    // Latin-1 is enough, as the raw values are plain ASCII.
    return QString::fromLatin1(v.data(), qsizetype(v.size()));
}

QString rawValue(GenerationMode m) {
    const auto v = raw_value(m);
    return QString::fromLatin1(v.data(), qsizetype(v.size()));
}

// A template, because the result type alone cannot select an overload: the caller names the enum,
// as in fromRawValue<GenerationMode>(raw). rawValue() gets by with overloads, since its argument
// differs.
template <>
std::optional<LLMProvider> fromRawValue<LLMProvider>(const QString& raw) {
    return llm_provider_from_raw(raw.toStdString());
}

template <>
std::optional<GenerationMode> fromRawValue<GenerationMode>(const QString& raw) {
    return generation_mode_from_raw(raw.toStdString());
}

// The span views the shared list without copying it, in the same order that the reverse lookup
// walks.
template <>
std::span<const LLMProvider> allCases<LLMProvider>() {
    return kAllLLMProviders;
}

template <>
std::span<const GenerationMode> allCases<GenerationMode>() {
    return kAllGenerationModes;
}

// Memory matters for the on-device provider alone. The bound is inclusive: a machine with exactly
// kLargeLocalModelMemory gets the 30B model, and one byte less gives the micro model.
std::string default_model(LLMProvider p, std::uint64_t physicalMemory) {
    switch (p) {
        case LLMProvider::mlxLocal:
            return physicalMemory >= kLargeLocalModelMemory
                       ? "mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit"
                       : "mlx-community/granite-4.0-h-micro-4bit";
        // Ids belong to their provider. OpenRouter's carry a vendor prefix, so this one and the
        // Anthropic id below are not interchangeable, although both name a Claude 3.5 Haiku.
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
    // A value outside the enum gives an empty id, not some provider's model.
    return {};
}

// The machine's memory is queried only when it can affect the answer. The other providers pass 0,
// which their cases ignore; for mlxLocal a 0 would mean the small model.
std::string default_model(LLMProvider p) {
    return default_model(p, p == LLMProvider::mlxLocal ? foundation::physicalMemoryBytes() : 0);
}

// Takes the memory size from the caller, so the result depends on the arguments alone and not on
// the machine.
QString defaultModel(LLMProvider p, std::uint64_t physicalMemory) {
    return QString::fromStdString(default_model(p, physicalMemory));
}

// The ids known for a provider. The first is not necessarily the default: OpenRouter's list starts
// with Opus, while default_model() gives Haiku. It can also hold more than the presets do, such as
// the NuExtract model, which has neither a preset nor a row in builtInModelConfigs().
const QStringList& models(LLMProvider p) {
    static const std::map<LLMProvider, QStringList> lists = {
        {LLMProvider::mlxLocal,
         {"mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit", "mlx-community/Qwen3.5-4B-4bit",
          "mlx-community/Qwen3.5-9B-4bit", "mlx-community/Llama-3.2-3B-Instruct-4bit",
          "mlx-community/Meta-Llama-3.1-8B-Instruct-4bit",
          "mlx-community/numind-NuExtract-1.5-MLX-4bit", "mlx-community/gpt-oss-20b-MXFP4-Q8",
          "mlx-community/granite-4.0-h-micro-4bit",
          "lmstudio-community/granite-4.0-h-small-MLX-4bit",
          "mlx-community/granite-3.3-8b-instruct-4bit", "mlx-community/GLM-4.7-Flash-4bit"}},
        {LLMProvider::openrouter,
         {"anthropic/claude-opus-4.5", "anthropic/claude-3.5-sonnet", "anthropic/claude-3.5-haiku",
          "meta-llama/llama-3.3-70b", "google/gemini-2.0-flash"}},
        {LLMProvider::anthropic,
         {"claude-3-5-haiku-20241022", "claude-3-5-sonnet-20241022", "claude-opus-4-20250514"}},
        {LLMProvider::openai, {"gpt-4o-mini", "gpt-4o", "gpt-4-turbo"}},
        {LLMProvider::deepseek, {"deepseek-chat"}},
        {LLMProvider::gemini, {"gemini-2.0-flash-exp", "gemini-pro"}},
        {LLMProvider::ollama, {"granite3.3:8b", "llama3.3:70b"}},
        {LLMProvider::lmStudio, {"Current loaded model"}},
        {LLMProvider::customOpenAI, {"default"}},
    };
    // at() throws std::out_of_range for a provider without a row, where operator[] could not be
    // used on a const map at all.
    return lists.at(p);
}

// The three providers of uses_primary_key() plus the on-device one. getEnvironmentVariables() uses
// this to choose endpointAPIKey() over the primary key field, so moving a provider in or out
// changes which key the back end receives.
bool served_from_endpoint(LLMProvider p) {
    return p == LLMProvider::mlxLocal || uses_primary_key(p);
}

// mlxLocal is left out here and added by served_from_endpoint(), so the two functions differ for
// that provider only.
bool uses_primary_key(LLMProvider p) {
    return p == LLMProvider::ollama || p == LLMProvider::lmStudio || p == LLMProvider::customOpenAI;
}

// Only LM Studio and Ollama have a customary local port. The rest, customOpenAI included, get an
// empty string, which callers must take as "no preset address".
QString loopbackEndpoint(LLMProvider p) {
    if (p == LLMProvider::lmStudio) return QStringLiteral("http://localhost:1234");
    if (p == LLMProvider::ollama) return QStringLiteral("http://localhost:11434");
    return {};
}

// Looked up by exact model id, whatever the provider. Some ids here, such as the Mistral ones, are
// in no models() list, and some listed ones, such as "gpt-4o-mini", have no row. In each row the
// whole number is maxTokens and the text is systemPromptAddition, which getSystemPromptFor() shows
// when nothing more specific exists.
const std::map<std::string, LLMModelDefaults>& builtInModelConfigs() {
    // Keep maxTokens within 100 to 4000, the range saved values are clamped to. A row with 5000
    // would be saved as 4000, and after the next load the untouched setting would count as custom.
    // The Granite 3.3 row sits exactly on the upper limit.
    static const std::map<std::string, LLMModelDefaults> table = {
        {"mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit",
         {0.7, 2600, 0.9,
          "Strong reasoning and creative writing for production-grade songwriting and tool use."}},
        {"mlx-community/Qwen3.5-4B-4bit",
         {0.7, 1800, 0.9, "Strong instruction following for chat and songwriting."}},
        {"mlx-community/Qwen3.5-9B-4bit",
         {0.7, 2200, 0.8, "Powerful reasoning and creative writing for music production."}},
        {"mlx-community/gpt-oss-20b-MXFP4-Q8",
         {0.7, 2048, 0.9, "OpenAI Harmony response format with explicit analysis/final channels."}},
        {"mlx-community/Llama-3.2-3B-Instruct-4bit",
         {0.7, 1800, 0.9, "Best creative quality for chat and songwriting."}},
        {"mlx-community/Meta-Llama-3.1-8B-Instruct-4bit",
         {0.7, 2200, 0.9, "Stronger reasoning with richer composition support."}},
        {"mlx-community/granite-4.0-h-micro-4bit",
         {0.65, 1200, 0.85, "Fast concise responses with proactive tool usage."}},
        {"lmstudio-community/granite-4.0-h-small-MLX-4bit",
         {0.7, 1500, 0.9, "Creative writing strength with balanced detail."}},
        {"mlx-community/granite-3.3-8b-instruct-4bit",
         {0.6, 4000, 0.85, "Practical action-oriented guidance with function calling."}},
        {"mlx-community/GLM-4.7-Flash-4bit",
         {0.9, 2500, 0.92, "Multilingual fast responses with creative flair."}},
        {"mistral-large-latest",
         {0.7, 2200, 0.9, "Strong reasoning for nuanced genre blending and polished songwriting."}},
        {"mistral-medium-latest",
         {0.7, 1800, 0.9,
          "Balanced creativity and concise execution for practical music production."}},
        {"mistral-small-latest",
         {0.65, 1400, 0.9, "Direct action-first assistance with short, concrete outputs."}},
        {"deepseek-chat",
         {0.65, 2000, 0.9, "Concise practical production copilot with structured lyric delivery."}},
        {"deepseek-coder",
         {0.55, 1800, 0.9,
          "Technical precision for structured arrangement and workflow guidance."}},
        {"gpt-4o",
         {0.7, 2000, 0.9,
          "High-quality producer-songwriter mode with coherent end-to-end guidance."}},
        {"gpt-4-turbo",
         {0.7, 1800, 0.9, "Fast complete outputs with strong long-context consistency."}},
        {"gpt-3.5-turbo",
         {0.75, 1400, 0.9, "Concise high-utility music assistance with direct lyric output."}},
        {"claude-3-5-sonnet-20241022",
         {0.65, 2200, 0.9, "Strong writing and reasoning for production-ready results."}},
        {"claude-3-opus-20240229",
         {0.7, 2400, 0.9, "Nuanced storytelling and polished song structure support."}},
        {"claude-3-haiku-20240307",
         {0.65, 1600, 0.9, "Fast practical responses with concise concrete direction."}},
    };
    return table;
}

// Each entry holds the model id, the title and a line of description. The id has to match the
// spelling in models() and builtInModelConfigs() exactly, since those are searched by the same
// text; the title is free to differ.
const std::vector<ModelPreset>& builtInPresets(LLMProvider p) {
    // A selection, not the full list: OpenRouter has five ids in models() and two presets here.
    // Changing a title or description leaves the ids, and so the stored choices, untouched.
    static const std::map<LLMProvider, std::vector<ModelPreset>> table = {
        {LLMProvider::mlxLocal,
         {{"mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit", "Qwen3 30B A3B (Recommended)",
           "Strong local MoE (30B total / ~3B active) \u2014 Vantorel's default: best local chat, "
           "reasoning, and tool use (~17GB, 32GB+ RAM)"},
          {"mlx-community/Qwen3.5-4B-4bit", "Qwen 3.5 4B (Lightweight)",
           "Same model as extraction \u2014 one download, strong chat + instruction following on "
           "modest hardware"},
          {"mlx-community/Qwen3.5-9B-4bit", "Qwen 3.5 9B",
           "Powerful reasoning and creative writing, thinking disabled for speed"},
          {"mlx-community/Llama-3.2-3B-Instruct-4bit", "Llama 3.2 3B",
           "Creative chat quality for songwriting and ideation"},
          {"mlx-community/Meta-Llama-3.1-8B-Instruct-4bit", "Llama 3.1 8B",
           "Stronger reasoning with larger capacity"},
          {"mlx-community/gpt-oss-20b-MXFP4-Q8", "GPT-OSS-20B (Best Quality)",
           "20B params, detailed responses, excellent reasoning"},
          {"lmstudio-community/granite-4.0-h-small-MLX-4bit", "Granite 4.0 H-Small (9B Active)",
           "IBM's workhorse, excellent for function calling"},
          {"mlx-community/granite-4.0-h-micro-4bit", "Granite 4.0 H-Micro (Fastest)",
           "3B hybrid, blazing fast (1.1s), great quality"},
          {"mlx-community/granite-3.3-8b-instruct-4bit", "Granite 3.3 8B",
           "8B params, solid quality, no tool calling"},
          {"mlx-community/GLM-4.7-Flash-4bit", "GLM-4.7 Flash", "Multilingual, fast"}}},
        {LLMProvider::openrouter,
         {{"anthropic/claude-3.5-haiku", "Claude 3.5 Haiku", "Fast and cost-effective"},
          {"anthropic/claude-opus-4.5", "Claude Opus 4.5", "Highest quality"}}},
        {LLMProvider::anthropic,
         {{"claude-3-5-haiku-20241022", "Claude 3.5 Haiku", "Fast and cost-effective"},
          {"claude-3-5-sonnet-20241022", "Claude 3.5 Sonnet", "Balanced premium"}}},
        {LLMProvider::openai,
         {{"gpt-4o-mini", "GPT-4o mini", "Fast and affordable"},
          {"gpt-4o", "GPT-4o", "High quality"}}},
        {LLMProvider::deepseek, {{"deepseek-chat", "DeepSeek Chat", "Budget-friendly"}}},
        {LLMProvider::gemini,
         {{"gemini-2.0-flash-exp", "Gemini 2.0 Flash", "Fast, large context"},
          {"gemini-pro", "Gemini Pro", "General purpose"}}},
        {LLMProvider::ollama,
         {{"granite3.3:8b", "granite3.3:8b", "Ollama model"},
          {"llama3.3:70b", "llama3.3:70b", "Ollama model"}}},
        {LLMProvider::lmStudio,
         {{"Current loaded model", "Current loaded model",
           "Uses the model currently loaded in LM Studio"}}},
        {LLMProvider::customOpenAI, {{"default", "default", "Custom OpenAI v1 model"}}},
    };
    // As in models(), a provider without a row makes at() throw, so even a provider with nothing
    // to suggest needs an empty row.
    return table.at(p);
}

}  // namespace velkor::ai_settings

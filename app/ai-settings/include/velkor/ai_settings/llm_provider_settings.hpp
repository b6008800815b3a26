#pragma once
// The AI provider settings. Only the members other areas read are here yet:
// the primary provider, model and endpoint (settable, nothing stored), no
// key store, per-model defaults by provider only, and no environment for
// the back end.

#include <QObject>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velkor::ai_settings {

enum class LLMProvider {
    mlxLocal,
    openrouter,
    anthropic,
    openai,
    deepseek,
    gemini,
    ollama,
    lmStudio,
    customOpenAI
};

inline constexpr std::array<LLMProvider, 9> kAllLLMProviders = {
    LLMProvider::mlxLocal, LLMProvider::openrouter, LLMProvider::anthropic,
    LLMProvider::openai,   LLMProvider::deepseek,   LLMProvider::gemini,
    LLMProvider::ollama,   LLMProvider::lmStudio,   LLMProvider::customOpenAI};

std::string_view raw_value(LLMProvider p);
// Exactly one of the nine raw values, else none.
std::optional<LLMProvider> llm_provider_from_raw(std::string_view raw);
// The model a provider uses when nothing else was chosen; the local one by
// the machine's installed memory (at least 24 GiB: the large model).
std::string default_model(LLMProvider p);
std::string default_model(LLMProvider p, uint64_t physicalMemory);
// Providers whose models are served from an endpoint URL.
bool served_from_endpoint(LLMProvider p);

struct LLMModelDefaults {
    double temperature = 0.7;
    int maxTokens = 600;
    double topP = 0.9;
    std::string systemPromptAddition;
    bool operator==(const LLMModelDefaults&) const = default;
};

class LLMProviderSettings final : public QObject {
  public:
    using QObject::QObject;
    void load() {}
    std::map<std::string, std::string> getEnvironmentVariables() const { return {}; }

    LLMProvider primaryProvider = LLMProvider::mlxLocal;
    std::string primaryModel;
    std::string primaryEndpointURL;

    // No key store yet: every provider reads as having no key.
    std::string getAPIKey(LLMProvider) const { return {}; }
    // The provider's fallback (no per-model table yet).
    LLMModelDefaults defaultsForModel(const std::string& model, LLMProvider provider) const;
};

}  // namespace velkor::ai_settings

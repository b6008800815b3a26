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
#include <vector>

#include "velkor/ai_settings/llm_settings_view.hpp"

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

// Where generation runs.
enum class GenerationMode { autoMode, localOnly, remoteOnly, both, cloudOnly, localAndCloud };
inline constexpr std::array<GenerationMode, 6> kAllGenerationModes = {
    GenerationMode::autoMode, GenerationMode::localOnly, GenerationMode::remoteOnly,
    GenerationMode::both,     GenerationMode::cloudOnly, GenerationMode::localAndCloud};
std::string_view raw_value(GenerationMode m);
std::optional<GenerationMode> generation_mode_from_raw(std::string_view raw);

class LLMProviderSettings final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString aceStepPath READ aceStepPath WRITE setAceStepPath NOTIFY aceStepPathChanged)
    Q_PROPERTY(QString aceStepServerURL READ aceStepServerURL WRITE setAceStepServerURL NOTIFY
                   aceStepServerURLChanged)
    Q_PROPERTY(QString aceStepServerAPIKey READ aceStepServerAPIKey WRITE setAceStepServerAPIKey
                   NOTIFY aceStepServerAPIKeyChanged)
    Q_PROPERTY(QString generationMode READ generationModeRaw NOTIFY generationModeChanged)
  public:
    using QObject::QObject;

    QString aceStepPath() const { return aceStepPath_; }
    void setAceStepPath(const QString& v);
    QString aceStepServerURL() const { return aceStepServerURL_; }
    void setAceStepServerURL(const QString& v);
    QString aceStepServerAPIKey() const { return aceStepServerAPIKey_; }
    void setAceStepServerAPIKey(const QString& v);
    GenerationMode generationMode() const { return generationMode_; }
    void setGenerationMode(GenerationMode m);
    QString generationModeRaw() const { return QString::fromUtf8(raw_value(generationMode_)); }

    void load() {}
    std::map<std::string, std::string> getEnvironmentVariables() const { return {}; }

    LLMProvider primaryProvider = LLMProvider::mlxLocal;
    std::string primaryModel;
    std::string primaryEndpointURL;

    // No key store yet: every provider reads as having no key.
    std::string getAPIKey(LLMProvider) const { return {}; }
    // The provider's fallback (no per-model table yet).
    LLMModelDefaults defaultsForModel(const std::string& model, LLMProvider provider) const;

  signals:
    void aceStepPathChanged();
    void aceStepServerURLChanged();
    void aceStepServerAPIKeyChanged();
    void generationModeChanged();

  private:
    QString aceStepPath_;
    QString aceStepServerURL_;
    QString aceStepServerAPIKey_;
    GenerationMode generationMode_ = GenerationMode::autoMode;
};

}  // namespace velkor::ai_settings

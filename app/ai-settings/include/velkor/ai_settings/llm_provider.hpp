#pragma once
// The vocabulary of chat providers, models and generation targets: the nine
// providers and six generation modes with their stored raw values, each
// provider's models and menu presets, and the sampling defaults of known
// models. Raw values are compared exactly: a near miss names nothing.

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::ai_settings {
Q_NAMESPACE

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
Q_ENUM_NS(LLMProvider)

// Where music generation runs ("auto" is a keyword, hence `autoMode`).
enum class GenerationMode { autoMode, localOnly, remoteOnly, both, cloudOnly, localAndCloud };
Q_ENUM_NS(GenerationMode)

inline constexpr std::array<LLMProvider, 9> kAllLLMProviders = {
    LLMProvider::mlxLocal, LLMProvider::openrouter, LLMProvider::anthropic,
    LLMProvider::openai,   LLMProvider::deepseek,   LLMProvider::gemini,
    LLMProvider::ollama,   LLMProvider::lmStudio,   LLMProvider::customOpenAI};
inline constexpr std::array<GenerationMode, 6> kAllGenerationModes = {
    GenerationMode::autoMode, GenerationMode::localOnly, GenerationMode::remoteOnly,
    GenerationMode::both,     GenerationMode::cloudOnly, GenerationMode::localAndCloud};

// The installed memory from which the large local model is the default (24 GiB, inclusive).
inline constexpr std::uint64_t kLargeLocalModelMemory = 25769803776ull;

std::string_view raw_value(LLMProvider p);
std::string_view raw_value(GenerationMode m);
// Exactly one of the raw values, else none.
std::optional<LLMProvider> llm_provider_from_raw(std::string_view raw);
std::optional<GenerationMode> generation_mode_from_raw(std::string_view raw);

QString rawValue(LLMProvider p);
QString rawValue(GenerationMode m);
template <class E>
std::optional<E> fromRawValue(const QString& raw);
template <>
std::optional<LLMProvider> fromRawValue<LLMProvider>(const QString& raw);
template <>
std::optional<GenerationMode> fromRawValue<GenerationMode>(const QString& raw);
// Every case in table order.
template <class E>
std::span<const E> allCases();
template <>
std::span<const LLMProvider> allCases<LLMProvider>();
template <>
std::span<const GenerationMode> allCases<GenerationMode>();

// The model a provider uses when nothing else was chosen; the local one by
// the machine's installed memory (at least 24 GiB: the large model).
std::string default_model(LLMProvider p);
std::string default_model(LLMProvider p, std::uint64_t physicalMemory);
QString defaultModel(LLMProvider p, std::uint64_t physicalMemory);
// The models offered for a provider, in menu order.
const QStringList& models(LLMProvider p);
// Providers whose models are served from an endpoint URL.
bool served_from_endpoint(LLMProvider p);
// The providers whose key is the primary key ("openai_v1_key"): served from
// an endpoint the user names, keyed by nothing of their own.
bool uses_primary_key(LLMProvider p);
// The HTTP address of a provider's own server on this machine, empty when it has none.
QString loopbackEndpoint(LLMProvider p);

struct LLMModelDefaults {
    double temperature = 0.7;
    int maxTokens = 600;
    double topP = 0.9;
    std::string systemPromptAddition;
    bool operator==(const LLMModelDefaults&) const = default;
};

// One entry of a provider's model menu.
struct ModelPreset {
    QString id;
    QString displayName;
    QString description;
    bool operator==(const ModelPreset&) const = default;
};

// The 21 models with sampling defaults of their own.
const std::map<std::string, LLMModelDefaults>& builtInModelConfigs();
// A provider's presets, in menu order.
const std::vector<ModelPreset>& builtInPresets(LLMProvider p);

}  // namespace velkor::ai_settings

// The environment the local back end is started with, built from the store's
// fields. The names are the ones load() reads from the application's own
// environment, so a variable given to the application means the same there.

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include "velkor/ai_settings/llm_provider_settings.hpp"

namespace velkor::ai_settings {

namespace {

using Env = std::map<std::string, std::string>;

constexpr const char* kPromptsVariable = "VELKOR_CUSTOM_SYSTEM_PROMPTS_JSON";

struct CloudVariables {
    LLMProvider provider;
    const char* key;
    const char* model;
};
// In the order their stored fields are applied last.
constexpr CloudVariables kCloudVariables[] = {
    {LLMProvider::openrouter, "OPENROUTER_API_KEY", "OPENROUTER_MODEL"},
    {LLMProvider::anthropic, "ANTHROPIC_API_KEY", "ANTHROPIC_MODEL"},
    {LLMProvider::openai, "OPENAI_API_KEY", "OPENAI_MODEL"},
    {LLMProvider::deepseek, "DEEPSEEK_API_KEY", "DEEPSEEK_MODEL"},
    {LLMProvider::gemini, "GEMINI_API_KEY", "GEMINI_MODEL"},
};

const CloudVariables* cloud_variables(LLMProvider p) {
    for (const CloudVariables& c : kCloudVariables)
        if (c.provider == p) return &c;
    return nullptr;
}

std::string utf8(const QString& s) {
    return s.toStdString();
}

void put_unless_empty(Env& env, const char* name, const QString& value) {
    if (!value.isEmpty()) env[name] = utf8(value);
}

// A provider's own key and model variables. The two are decided separately;
// without `allowOverride` a value already there stays. Empty values are written.
void apply_env(LLMProvider provider, const QString& model, const QString& apiKey, Env& env,
               bool allowOverride) {
    auto put = [&](const char* name, const QString& value) {
        if (allowOverride || !env.contains(name)) env[name] = utf8(value);
    };
    if (provider == LLMProvider::mlxLocal) return put("MLX_MODEL", model);
    if (const CloudVariables* c = cloud_variables(provider)) {
        put(c->key, apiKey);
        put(c->model, model);
    }
}

bool valid_utf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)decoder.decode(bytes);
    return !decoder.hasError();
}

}  // namespace

std::map<std::string, std::string> LLMProviderSettings::getEnvironmentVariables() const {
    Env env;
    env["LLM_PROVIDER"] = utf8(rawValue(primaryProvider_));
    env["LLM_MODEL"] = utf8(primaryModel_);
    env["VELKOR_EXTRACTION_MODEL"] = utf8(extractionModel_);

    QJsonObject prompts;
    for (const auto& [k, v] : customSystemPrompts_)
        prompts.insert(k, v);
    const QByteArray json = QJsonDocument(prompts).toJson(QJsonDocument::Compact);
    // The kernel refuses to start a program with a longer environment string,
    // so the back end would not start at all.
    const std::size_t length =
        std::char_traits<char>::length(kPromptsVariable) + 1 + std::size_t(json.size()) + 1;
    if (length > maxEnvironmentString)
        log("[LLMSettings] Custom system prompts too large to hand to the backend");
    else if (valid_utf8(json))
        env[kPromptsVariable] = json.toStdString();

    put_unless_empty(env, "LLM_ENDPOINT_URL", primaryEndpointURL_);
    // A cloud provider's key left in a key field after a switch to an
    // endpoint or the local model is not handed on as that one's key.
    put_unless_empty(env, "LLM_API_KEY",
                     served_from_endpoint(primaryProvider_) ? endpointAPIKey() : primaryAPIKey_);
    if (fallbackProvider_) {
        env["LLM_FALLBACK_PROVIDER"] = utf8(rawValue(*fallbackProvider_));
        put_unless_empty(env, "LLM_FALLBACK_MODEL", fallbackModel_);
        put_unless_empty(env, "LLM_FALLBACK_ENDPOINT_URL", fallbackEndpointURL_);
        const bool strayCloudKey =
            served_from_endpoint(*fallbackProvider_) && fallbackKeyIsCloudKey_;
        put_unless_empty(env, "LLM_FALLBACK_API_KEY", strayCloudKey ? QString() : fallbackAPIKey_);
    }
    env["GENERATION_MODE"] = utf8(rawValue(generationMode_));
    put_unless_empty(env, "ACE_STEP_SERVER_URL", aceStepServerURL_);
    put_unless_empty(env, "ACE_STEP_SERVER_API_KEY", aceStepServerAPIKey_);
    put_unless_empty(env, "ACE_CLOUD_API_KEY", aceCloudAPIKey_);
    put_unless_empty(env, "PUBLISH_SERVER_URL", publishServerURL_);
    put_unless_empty(env, "PUBLISH_SERVER_API_KEY", publishServerAPIKey_);

    // The primary's own variables, then the fallback filling only gaps.
    apply_env(primaryProvider_, primaryModel_, primaryAPIKey_, env, true);
    if (fallbackProvider_)
        apply_env(*fallbackProvider_, fallbackModel_, fallbackAPIKey_, env, false);
    // Always the chosen on-device model.
    env["MLX_MODEL"] = utf8(mlxModel_);
    // The user's stored key and model of each cloud provider come first.
    for (const CloudVariables& c : kCloudVariables) {
        put_unless_empty(env, c.key, apiKeyForProvider(c.provider));
        put_unless_empty(env, c.model, modelForProvider(c.provider));
    }
    return env;
}

}  // namespace velkor::ai_settings

#pragma once
// The one application-wide store of the AI provider settings: the primary and
// fallback chat provider, the cloud keys and models, the local model, the
// extraction model, custom prompts, where generation runs, ACE-Step, cloud
// and publish-server settings. load() reads the process environment first,
// then the user defaults and the keyring; save() writes everything back.
// Setters change the field and signal a real change; nothing saves by itself.
// Main thread only.

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velkor/ai_settings/llm_advanced_chat_overrides.hpp"
#include "velkor/ai_settings/llm_provider.hpp"
#include "velkor/ai_settings/llm_settings_view.hpp"
#include "velkor/foundation/keychain_store.hpp"

namespace velkor::foundation {
class UserDefaults;
}

namespace velkor::ai_settings {

// What the store reads of the world. Every member may be left empty: the
// application's own source then applies (noted per member).
struct LLMSettingsWorld {
    // The process environment, read once at the start of each load(); empty: the system's.
    std::function<QProcessEnvironment()> environment;
    // The user defaults; null: the process-wide store.
    foundation::UserDefaults* defaults = nullptr;
    // Installed memory in bytes; empty: foundation::physicalMemoryBytes().
    std::function<std::uint64_t()> physicalMemory;
    // The downloaded local models that can run the assistant, given the stored
    // local model; empty: none.
    std::function<std::set<std::string>(const std::string& selected)> routableDownloads;
    // Whether the assistant's own endpoint and model are set; empty: not set.
    std::function<bool()> assistantEndpointConfigured;
    // Whether a trimmed local model id can operate the studio; empty: the one
    // operator model.
    std::function<bool(const std::string& id)> operatesTheStudio;
    // One log line; empty: the interface's log.
    std::function<void(const std::string&)> log;
    // The installed application's resource folder, none when it has none;
    // empty: "share/velkor" beside the binary's folder, when it exists.
    std::function<std::optional<QString>()> resourceFolder;
    // The user's home folder; empty: QDir::homePath().
    std::function<QString()> homeFolder;
    // Whether load() asks the keyring without waiting for it (the application's
    // start-up: a locked keyring must not hold the window). The keys then arrive
    // on a later turn, `keysPending` meanwhile; a key set meanwhile stays. False:
    // load() waits for every read.
    bool readKeysLater = false;
};

// Not final: QML's registration of the type (uncreatable there) derives from it.
class LLMProviderSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(velkor::ai_settings::LLMProvider primaryProvider READ primaryProvider WRITE
                   setPrimaryProvider NOTIFY primaryProviderChanged FINAL)
    Q_PROPERTY(QString primaryModel READ primaryModel WRITE setPrimaryModel NOTIFY
                   primaryModelChanged FINAL)
    Q_PROPERTY(QString primaryEndpointURL READ primaryEndpointURL WRITE setPrimaryEndpointURL NOTIFY
                   primaryEndpointURLChanged FINAL)
    Q_PROPERTY(QString primaryAPIKey READ primaryAPIKey WRITE setPrimaryAPIKey NOTIFY
                   primaryAPIKeyChanged FINAL)
    // The fallback provider's raw value, empty when there is none.
    Q_PROPERTY(QString fallbackProvider READ fallbackProviderRaw WRITE setFallbackProviderRaw NOTIFY
                   fallbackProviderChanged FINAL)
    Q_PROPERTY(QString fallbackModel READ fallbackModel WRITE setFallbackModel NOTIFY
                   fallbackModelChanged FINAL)
    Q_PROPERTY(QString fallbackEndpointURL READ fallbackEndpointURL WRITE setFallbackEndpointURL
                   NOTIFY fallbackEndpointURLChanged FINAL)
    Q_PROPERTY(QString fallbackAPIKey READ fallbackAPIKey WRITE setFallbackAPIKey NOTIFY
                   fallbackAPIKeyChanged FINAL)
    Q_PROPERTY(QString openrouterAPIKey READ openrouterAPIKey WRITE setOpenrouterAPIKey NOTIFY
                   openrouterAPIKeyChanged FINAL)
    Q_PROPERTY(QString anthropicAPIKey READ anthropicAPIKey WRITE setAnthropicAPIKey NOTIFY
                   anthropicAPIKeyChanged FINAL)
    Q_PROPERTY(QString openaiAPIKey READ openaiAPIKey WRITE setOpenaiAPIKey NOTIFY
                   openaiAPIKeyChanged FINAL)
    Q_PROPERTY(QString deepseekAPIKey READ deepseekAPIKey WRITE setDeepseekAPIKey NOTIFY
                   deepseekAPIKeyChanged FINAL)
    Q_PROPERTY(QString geminiAPIKey READ geminiAPIKey WRITE setGeminiAPIKey NOTIFY
                   geminiAPIKeyChanged FINAL)
    Q_PROPERTY(QString mlxModel READ mlxModel WRITE setMlxModel NOTIFY mlxModelChanged FINAL)
    Q_PROPERTY(QString openrouterModel READ openrouterModel WRITE setOpenrouterModel NOTIFY
                   openrouterModelChanged FINAL)
    Q_PROPERTY(QString anthropicModel READ anthropicModel WRITE setAnthropicModel NOTIFY
                   anthropicModelChanged FINAL)
    Q_PROPERTY(
        QString openaiModel READ openaiModel WRITE setOpenaiModel NOTIFY openaiModelChanged FINAL)
    Q_PROPERTY(QString deepseekModel READ deepseekModel WRITE setDeepseekModel NOTIFY
                   deepseekModelChanged FINAL)
    Q_PROPERTY(
        QString geminiModel READ geminiModel WRITE setGeminiModel NOTIFY geminiModelChanged FINAL)
    Q_PROPERTY(QString extractionModel READ extractionModel WRITE setExtractionModel NOTIFY
                   extractionModelChanged FINAL)
    Q_PROPERTY(QString extractionModelDisplayLabel READ extractionModelDisplayLabel NOTIFY
                   extractionModelChanged FINAL)
    Q_PROPERTY(QVariantMap customSystemPrompts READ customSystemPromptsMap WRITE
                   setCustomSystemPromptsMap NOTIFY customSystemPromptsChanged FINAL)
    Q_PROPERTY(bool allowAutoGeneration READ allowAutoGeneration WRITE setAllowAutoGeneration NOTIFY
                   allowAutoGenerationChanged FINAL)
    // The raw value of `GenerationMode`.
    Q_PROPERTY(QString generationMode READ generationModeRaw WRITE setGenerationModeRaw NOTIFY
                   generationModeChanged FINAL)
    Q_PROPERTY(bool advancedSettingsExpanded READ advancedSettingsExpanded WRITE
                   setAdvancedSettingsExpanded NOTIFY advancedSettingsExpandedChanged FINAL)
    Q_PROPERTY(bool useCustomSystemPrompt READ useCustomSystemPrompt WRITE setUseCustomSystemPrompt
                   NOTIFY useCustomSystemPromptChanged FINAL)
    Q_PROPERTY(QString customSystemPrompt READ customSystemPrompt WRITE setCustomSystemPrompt NOTIFY
                   customSystemPromptChanged FINAL)
    Q_PROPERTY(double advancedTemperature READ advancedTemperature WRITE setAdvancedTemperature
                   NOTIFY advancedTemperatureChanged FINAL)
    Q_PROPERTY(int advancedMaxTokens READ advancedMaxTokens WRITE setAdvancedMaxTokens NOTIFY
                   advancedMaxTokensChanged FINAL)
    Q_PROPERTY(double advancedTopP READ advancedTopP WRITE setAdvancedTopP NOTIFY
                   advancedTopPChanged FINAL)
    Q_PROPERTY(
        QString aceStepPath READ aceStepPath WRITE setAceStepPath NOTIFY aceStepPathChanged FINAL)
    Q_PROPERTY(QString aceStepServerURL READ aceStepServerURL WRITE setAceStepServerURL NOTIFY
                   aceStepServerURLChanged FINAL)
    Q_PROPERTY(QString aceStepServerAPIKey READ aceStepServerAPIKey WRITE setAceStepServerAPIKey
                   NOTIFY aceStepServerAPIKeyChanged FINAL)
    Q_PROPERTY(QString aceCloudAPIKey READ aceCloudAPIKey WRITE setAceCloudAPIKey NOTIFY
                   aceCloudAPIKeyChanged FINAL)
    Q_PROPERTY(QString publishServerURL READ publishServerURL WRITE setPublishServerURL NOTIFY
                   publishServerURLChanged FINAL)
    Q_PROPERTY(QString publishServerAPIKey READ publishServerAPIKey WRITE setPublishServerAPIKey
                   NOTIFY publishServerAPIKeyChanged FINAL)
    // True while a key read begun by load() waits for the keyring (locked, say).
    Q_PROPERTY(bool keysPending READ keysPending NOTIFY keysPendingChanged FINAL)

  public:
    // The keyring service of every secret here.
    static constexpr const char* service = "com.velkor.musicstudio.llm";

    // Initial values only: reads and writes nothing until load() or save(),
    // which then use the application's own sources.
    explicit LLMProviderSettings(QObject* parent = nullptr);
    // The application's store: initial values, then load() and the start-up
    // configuration, over `world`.
    explicit LLMProviderSettings(LLMSettingsWorld world, QObject* parent = nullptr);

    void load();
    void save();
    // The same save without waiting on the keyring (a locked one asks for its
    // password first): the settings are written at once, and the keys one
    // after another as the keyring answers, by save()'s rules: a refused
    // provider key skips the provider keys after it, each service key goes
    // on its own, and every refusal is logged as save() logs it.
    void saveLater();
    // Keys of a saveLater() still on their way to the keyring.
    bool keysSaving() const { return keyWritesUnderWay_ > 0; }

    LLMProvider primaryProvider() const { return primaryProvider_; }
    void setPrimaryProvider(LLMProvider v) {
        put(primaryProvider_, v, &LLMProviderSettings::primaryProviderChanged);
    }
    QString primaryModel() const { return primaryModel_; }
    void setPrimaryModel(const QString& v) {
        put(primaryModel_, v, &LLMProviderSettings::primaryModelChanged);
    }
    QString primaryEndpointURL() const { return primaryEndpointURL_; }
    void setPrimaryEndpointURL(const QString& v) {
        put(primaryEndpointURL_, v, &LLMProviderSettings::primaryEndpointURLChanged);
    }
    QString primaryAPIKey() const { return primaryAPIKey_; }
    // A key set while a cloud provider is the primary is that provider's key;
    // the same text written again (a binding's echo) changes nothing.
    void setPrimaryAPIKey(const QString& v) {
        if (v == primaryAPIKey_) return;
        primaryKeyIsCloudKey_ = !served_from_endpoint(primaryProvider_);
        put(primaryAPIKey_, v, &LLMProviderSettings::primaryAPIKeyChanged);
    }
    std::optional<LLMProvider> fallbackProvider() const { return fallbackProvider_; }
    void setFallbackProvider(std::optional<LLMProvider> v) {
        put(fallbackProvider_, v, &LLMProviderSettings::fallbackProviderChanged);
    }
    QString fallbackProviderRaw() const {
        return fallbackProvider_ ? rawValue(*fallbackProvider_) : QString();
    }
    // A text that names no provider clears the fallback.
    void setFallbackProviderRaw(const QString& v) {
        setFallbackProvider(fromRawValue<LLMProvider>(v));
    }
    QString fallbackModel() const { return fallbackModel_; }
    void setFallbackModel(const QString& v) {
        put(fallbackModel_, v, &LLMProviderSettings::fallbackModelChanged);
    }
    QString fallbackEndpointURL() const { return fallbackEndpointURL_; }
    void setFallbackEndpointURL(const QString& v) {
        put(fallbackEndpointURL_, v, &LLMProviderSettings::fallbackEndpointURLChanged);
    }
    QString fallbackAPIKey() const { return fallbackAPIKey_; }
    // Likewise for the fallback: a key set while a cloud provider is the
    // fallback is that provider's key.
    void setFallbackAPIKey(const QString& v) {
        if (v == fallbackAPIKey_) return;
        fallbackKeyIsCloudKey_ = fallbackProvider_ && !served_from_endpoint(*fallbackProvider_);
        put(fallbackAPIKey_, v, &LLMProviderSettings::fallbackAPIKeyChanged);
    }
    QString openrouterAPIKey() const { return openrouterAPIKey_; }
    void setOpenrouterAPIKey(const QString& v) {
        put(openrouterAPIKey_, v, &LLMProviderSettings::openrouterAPIKeyChanged);
    }
    QString anthropicAPIKey() const { return anthropicAPIKey_; }
    void setAnthropicAPIKey(const QString& v) {
        put(anthropicAPIKey_, v, &LLMProviderSettings::anthropicAPIKeyChanged);
    }
    QString openaiAPIKey() const { return openaiAPIKey_; }
    void setOpenaiAPIKey(const QString& v) {
        put(openaiAPIKey_, v, &LLMProviderSettings::openaiAPIKeyChanged);
    }
    QString deepseekAPIKey() const { return deepseekAPIKey_; }
    void setDeepseekAPIKey(const QString& v) {
        put(deepseekAPIKey_, v, &LLMProviderSettings::deepseekAPIKeyChanged);
    }
    QString geminiAPIKey() const { return geminiAPIKey_; }
    void setGeminiAPIKey(const QString& v) {
        put(geminiAPIKey_, v, &LLMProviderSettings::geminiAPIKeyChanged);
    }
    QString mlxModel() const { return mlxModel_; }
    void setMlxModel(const QString& v) { put(mlxModel_, v, &LLMProviderSettings::mlxModelChanged); }
    QString openrouterModel() const { return openrouterModel_; }
    void setOpenrouterModel(const QString& v) {
        put(openrouterModel_, v, &LLMProviderSettings::openrouterModelChanged);
    }
    QString anthropicModel() const { return anthropicModel_; }
    void setAnthropicModel(const QString& v) {
        put(anthropicModel_, v, &LLMProviderSettings::anthropicModelChanged);
    }
    QString openaiModel() const { return openaiModel_; }
    void setOpenaiModel(const QString& v) {
        put(openaiModel_, v, &LLMProviderSettings::openaiModelChanged);
    }
    QString deepseekModel() const { return deepseekModel_; }
    void setDeepseekModel(const QString& v) {
        put(deepseekModel_, v, &LLMProviderSettings::deepseekModelChanged);
    }
    QString geminiModel() const { return geminiModel_; }
    void setGeminiModel(const QString& v) {
        put(geminiModel_, v, &LLMProviderSettings::geminiModelChanged);
    }
    QString extractionModel() const { return extractionModel_; }
    void setExtractionModel(const QString& v) {
        put(extractionModel_, v, &LLMProviderSettings::extractionModelChanged);
    }
    QString extractionModelDisplayLabel() const;
    const std::map<QString, QString>& customSystemPrompts() const { return customSystemPrompts_; }
    void setCustomSystemPrompts(const std::map<QString, QString>& v) {
        put(customSystemPrompts_, v, &LLMProviderSettings::customSystemPromptsChanged);
    }
    QVariantMap customSystemPromptsMap() const;
    void setCustomSystemPromptsMap(const QVariantMap& v);
    bool allowAutoGeneration() const { return allowAutoGeneration_; }
    void setAllowAutoGeneration(bool v) {
        put(allowAutoGeneration_, v, &LLMProviderSettings::allowAutoGenerationChanged);
    }
    GenerationMode generationMode() const { return generationMode_; }
    void setGenerationMode(GenerationMode m) {
        put(generationMode_, m, &LLMProviderSettings::generationModeChanged);
    }
    QString generationModeRaw() const { return rawValue(generationMode_); }
    // A text that names no mode changes nothing.
    void setGenerationModeRaw(const QString& v) {
        if (auto m = fromRawValue<GenerationMode>(v)) setGenerationMode(*m);
    }
    bool advancedSettingsExpanded() const { return advancedSettingsExpanded_; }
    void setAdvancedSettingsExpanded(bool v) {
        put(advancedSettingsExpanded_, v, &LLMProviderSettings::advancedSettingsExpandedChanged);
    }
    bool useCustomSystemPrompt() const { return useCustomSystemPrompt_; }
    void setUseCustomSystemPrompt(bool v) {
        put(useCustomSystemPrompt_, v, &LLMProviderSettings::useCustomSystemPromptChanged);
    }
    QString customSystemPrompt() const { return customSystemPrompt_; }
    void setCustomSystemPrompt(const QString& v) {
        put(customSystemPrompt_, v, &LLMProviderSettings::customSystemPromptChanged);
    }
    double advancedTemperature() const { return advancedTemperature_; }
    void setAdvancedTemperature(double v) {
        put(advancedTemperature_, v, &LLMProviderSettings::advancedTemperatureChanged);
    }
    int advancedMaxTokens() const { return advancedMaxTokens_; }
    void setAdvancedMaxTokens(int v) {
        put(advancedMaxTokens_, v, &LLMProviderSettings::advancedMaxTokensChanged);
    }
    double advancedTopP() const { return advancedTopP_; }
    void setAdvancedTopP(double v) {
        put(advancedTopP_, v, &LLMProviderSettings::advancedTopPChanged);
    }
    QString aceStepPath() const { return aceStepPath_; }
    void setAceStepPath(const QString& v) {
        put(aceStepPath_, v, &LLMProviderSettings::aceStepPathChanged);
    }
    QString aceStepServerURL() const { return aceStepServerURL_; }
    void setAceStepServerURL(const QString& v) {
        put(aceStepServerURL_, v, &LLMProviderSettings::aceStepServerURLChanged);
    }
    QString aceStepServerAPIKey() const { return aceStepServerAPIKey_; }
    void setAceStepServerAPIKey(const QString& v) {
        put(aceStepServerAPIKey_, v, &LLMProviderSettings::aceStepServerAPIKeyChanged);
    }
    QString aceCloudAPIKey() const { return aceCloudAPIKey_; }
    void setAceCloudAPIKey(const QString& v) {
        put(aceCloudAPIKey_, v, &LLMProviderSettings::aceCloudAPIKeyChanged);
    }
    QString publishServerURL() const { return publishServerURL_; }
    void setPublishServerURL(const QString& v) {
        put(publishServerURL_, v, &LLMProviderSettings::publishServerURLChanged);
    }
    QString publishServerAPIKey() const { return publishServerAPIKey_; }
    void setPublishServerAPIKey(const QString& v) {
        put(publishServerAPIKey_, v, &LLMProviderSettings::publishServerAPIKeyChanged);
    }

    // The key a call to `provider` uses: none for the local model, the cloud
    // provider's own, else the primary key.
    std::string getAPIKey(LLMProvider provider) const;
    // The model's own row of the defaults table, else the provider's fallback.
    LLMModelDefaults defaultsForModel(const std::string& model, LLMProvider provider) const;
    const std::map<std::string, LLMModelDefaults>& defaultModelConfigs() const {
        return builtInModelConfigs();
    }
    static const std::vector<ModelPreset>& presetsForProvider(LLMProvider provider) {
        return builtInPresets(provider);
    }
    // The description of the provider's preset with exactly this id, else empty.
    QString presetDescription(LLMProvider provider, const QString& modelId) const;
    // For the local provider only: whether the model can operate the studio.
    std::optional<QString> capabilityNote(const QString& modelId, LLMProvider provider) const;
    // The local model sized to this machine's memory.
    QString ramDefaultModel() const;
    // The machine's installed memory in bytes, read afresh on every call.
    std::uint64_t installedMemory() const;
    // The user's home folder (the hub cache of local models lies under it).
    QString homeFolder() const;
    // The installed application's resource folder, where a bundled engine lies.
    std::optional<QString> resourceFolder() const;

    // The per-model chat settings. The five editing fields show the values
    // stored under `model`'s keys; missing or unreadable values show the
    // model's defaults, out-of-range ones are clamped.
    Q_INVOKABLE void loadAdvancedSettings(const QString& model);
    // The five editing fields stored under `model`'s keys, clamped.
    Q_INVOKABLE void saveAdvancedSettings(const QString& model);
    // The user-defaults store the settings live in, for the page's own keys.
    foundation::UserDefaults& userDefaults() const { return defaults(); }
    // The five editing fields back to the primary model's defaults, stored at once.
    Q_INVOKABLE void resetAdvancedSettingsToDefaults();
    // The editing fields against the primary model's defaults.
    bool isCustomTemperature() const;
    bool isCustomMaxTokens() const;
    bool isCustomTopP() const;
    bool hasActiveCustomPrompt() const;
    // What chat sends for `model`: its stored deviations from its defaults,
    // read from the keys (not the editing fields), for any model.
    LLMAdvancedChatOverrides chatOverrides(const QString& model, LLMProvider provider) const;
    // The prompt to show for a model: the user's own (as written), else the
    // built-in one, else the placeholder.
    Q_INVOKABLE QString getSystemPromptFor(const QString& model, bool isExtraction) const;
    // Stores a prompt that is not blank, removes a blank one, then saves.
    Q_INVOKABLE void saveCustomPrompt(const QString& model, const QString& prompt,
                                      bool isExtraction);
    // The built-in chat prompts by model id, and the extraction prompt.
    static const std::map<QString, QString>& defaultSystemPrompts();
    static const QString& engineerPrompt();
    static constexpr const char* noPromptPlaceholder =
        "Use the default system prompt for this model.";
    // The prompt key of an extraction prompt is this prefix and the model id.
    static constexpr const char* extractionPromptPrefix = "engineer::";

    // The environment the local back end is started with: primary and
    // fallback, the per-provider keys and models, the local and extraction
    // models, custom prompts, generation and publish servers. Reads fields
    // only; a prompts map too large to pass is left out with one log line.
    std::map<std::string, std::string> getEnvironmentVariables() const;
    // The longest "NAME=value" string (with its terminating zero) the kernel
    // passes to a new program.
    static constexpr std::size_t maxEnvironmentString = 128 * 1024;

    // Detection of a model shipped with the application and of a local
    // ACE-Step installation: on success the store is configured for it and
    // saved; on failure it is left untouched.
    Q_INVOKABLE bool autoDetectBundledMLXModel();
    Q_INVOKABLE bool autoDetectACEStep();

  signals:
    void primaryProviderChanged();
    void primaryModelChanged();
    void primaryEndpointURLChanged();
    void primaryAPIKeyChanged();
    void fallbackProviderChanged();
    void fallbackModelChanged();
    void fallbackEndpointURLChanged();
    void fallbackAPIKeyChanged();
    void openrouterAPIKeyChanged();
    void anthropicAPIKeyChanged();
    void openaiAPIKeyChanged();
    void deepseekAPIKeyChanged();
    void geminiAPIKeyChanged();
    void mlxModelChanged();
    void openrouterModelChanged();
    void anthropicModelChanged();
    void openaiModelChanged();
    void deepseekModelChanged();
    void geminiModelChanged();
    void extractionModelChanged();
    void customSystemPromptsChanged();
    void allowAutoGenerationChanged();
    void generationModeChanged();
    void advancedSettingsExpandedChanged();
    void useCustomSystemPromptChanged();
    void customSystemPromptChanged();
    void advancedTemperatureChanged();
    void advancedMaxTokensChanged();
    void advancedTopPChanged();
    void aceStepPathChanged();
    void aceStepServerURLChanged();
    void aceStepServerAPIKeyChanged();
    void aceCloudAPIKeyChanged();
    void publishServerURLChanged();
    void publishServerAPIKeyChanged();
    void keysPendingChanged();
    void keysSavingChanged();

  public:
    bool keysPending() const { return !pendingAccounts_.empty(); }
    // Whether the read of this keyring account is still under way.
    bool isPending(const std::string& account) const { return pendingAccounts_.count(account) > 0; }

  private:
    // The reads load() began without waiting: accounts still unanswered, and
    // the load they belong to (a newer load drops an older one's answers).
    std::set<std::string> pendingAccounts_;
    std::uint64_t loadEpoch_ = 0;
    struct LateRead {
        std::string account;
        QString asked;  // the field when the read began: a changed field was typed meanwhile
        std::function<QString()> field;
        std::function<void(const QString&)> set;
        std::optional<foundation::KeychainRead> answer;  // set from the start: the environment's
        std::string note = {};                            // logged when taken
    };
    void loadProviderKeysLater(const QProcessEnvironment& env);
    void loadServiceKeysLater();
    // Begins one read; `done` runs on its answer unless a newer load came first.
    void readLater(const std::string& account, std::function<void(foundation::KeychainRead)> done);
    void answered(const std::string& account);
    // One keyring write of a save: `failure` begins its log line; a refused
    // provider key skips the provider keys after it.
    struct SecretWrite {
        std::string value;
        std::string account;
        const char* failure;
        bool providerKey;
    };
    std::vector<SecretWrite> providerKeyWrites() const;
    std::vector<SecretWrite> serviceKeyWrites() const;
    // Whether a write reaches the keyring: not when this store last wrote the
    // same value there, nor an empty field whose read has not answered yet.
    bool needsWrite(const SecretWrite& w) const;
    // After the keyring answered; false when the write was refused (logged).
    bool wrote(const SecretWrite& w, const foundation::KeychainWrite& r);
    // The writes in order, each waited for.
    void writeSecrets(const std::vector<SecretWrite>& writes);
    // The writes in order from `next`, each begun once the one before answered.
    void writeSecretsLater(std::vector<SecretWrite> writes, std::size_t next,
                           bool providerRefused);
    // The settings of save() without the keyring's writes.
    void saveSettings(const std::function<void(std::vector<SecretWrite>)>& writeKeys);
    int keyWritesUnderWay_ = 0;
    // Account to the value this store last wrote there (since the last load).
    std::map<std::string, std::string> written_;
    template <class T>
    void put(T& field, const T& value, void (LLMProviderSettings::*changed)()) {
        if (field == value) return;
        field = value;
        emit(this->*changed)();
    }

    foundation::UserDefaults& defaults() const;
    void log(const std::string& line) const;
    QString modelForProvider(LLMProvider p) const;
    // The primary key field as the key of the endpoint providers: empty while
    // it holds a cloud provider's key, which no endpoint is handed.
    QString endpointAPIKey() const;
    QString apiKeyForProvider(LLMProvider p) const;
    void setModelForProvider(LLMProvider p, const QString& model);
    void setKeyForProvider(LLMProvider p, const QString& key);
    // Steps of load() and save().
    void loadProviderKeys(const QProcessEnvironment& env);
    void loadServiceKeys();
    void runMigrations();
    // The last step of the application's store's construction, after load().
    void runStartUpConfiguration();
    // `keepChoice`: the provider and models stay as loaded; only what was
    // found is recorded.
    bool detectBundledMLXModel(bool keepChoice);
    bool detectACEStep(bool keepChoice);
    QProcessEnvironment environment() const;

    LLMSettingsWorld world_;

    LLMProvider primaryProvider_ = LLMProvider::mlxLocal;
    QString primaryModel_;
    QString primaryEndpointURL_;
    QString primaryAPIKey_;
    // Whether the primary key was set or loaded while a cloud provider was
    // the primary: such a key left in the field after a switch to an
    // endpoint is not that endpoint's key.
    bool primaryKeyIsCloudKey_ = false;
    std::optional<LLMProvider> fallbackProvider_;
    // The same for the fallback key field (which is never stored itself).
    bool fallbackKeyIsCloudKey_ = false;
    QString fallbackModel_ = QStringLiteral("lmstudio-community/granite-4.0-h-small-MLX-4bit");
    QString fallbackEndpointURL_;
    QString fallbackAPIKey_;
    QString openrouterAPIKey_;
    QString anthropicAPIKey_;
    QString openaiAPIKey_;
    QString deepseekAPIKey_;
    QString geminiAPIKey_;
    QString mlxModel_;
    QString openrouterModel_ = QStringLiteral("anthropic/claude-3.5-haiku");
    QString anthropicModel_ = QStringLiteral("claude-3-5-haiku-20241022");
    QString openaiModel_ = QStringLiteral("gpt-4o-mini");
    QString deepseekModel_ = QStringLiteral("deepseek-chat");
    QString geminiModel_ = QStringLiteral("gemini-2.0-flash-exp");
    QString extractionModel_ = QStringLiteral("mlx-community/Qwen3.5-4B-4bit");
    std::map<QString, QString> customSystemPrompts_;
    bool allowAutoGeneration_ = false;
    GenerationMode generationMode_ = GenerationMode::autoMode;
    bool advancedSettingsExpanded_ = false;
    bool useCustomSystemPrompt_ = false;
    QString customSystemPrompt_;
    double advancedTemperature_ = 0.7;
    int advancedMaxTokens_ = 600;
    double advancedTopP_ = 0.9;
    QString aceStepPath_;
    QString aceStepServerURL_;
    QString aceStepServerAPIKey_;
    QString aceCloudAPIKey_;
    QString publishServerURL_;
    QString publishServerAPIKey_;
};

}  // namespace velkor::ai_settings

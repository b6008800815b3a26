/*
 * Loads and saves the language model settings: choices go to user defaults, secrets to the
 * keyring, and some environment variables override both on load. The second constructor runs
 * load(), which settles the providers first, then keys and models, then lets migrations rewrite
 * the stored choices before the primary and fallback are read. Keyring access comes in a waiting
 * and a later form; the later form tracks outstanding accounts in pendingAccounts_ and uses
 * loadEpoch_ to drop answers that belong to an earlier load. Saving first copies the primary and
 * fallback into their provider's own fields, then writes those fields, and written_ remembers what
 * the keyring accepted so that unchanged secrets are skipped.
 */
#include "velkor/ai_settings/llm_provider_settings.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <memory>

#include "velkor/ai_settings/velkor_chat_model_migrations.hpp"
#include "velkor/foundation/json_read.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/system_memory.hpp"
#include "velkor/foundation/user_defaults.hpp"

namespace velkor::ai_settings {

namespace {

// Serves as the extraction model when none is stored and as the replacement for a stored NuExtract
// id, and extractionModelDisplayLabel() compares against it. The label text there is written by
// hand, so the two have to change together.
constexpr const char* kSmallDefaultModel = "mlx-community/Qwen3.5-4B-4bit";
// One account shared by the providers for which uses_primary_key() holds; cloud providers have
// their own accounts in kCloudAccounts.
constexpr const char* kPrimaryKeyAccount = "openai_v1_key";

// A keyring failure as the log shows it: the domain and the code, never a value.
std::string keychain_error_text(const foundation::KeychainError& e) {
    return std::string(foundation::KeychainError::domain) + " error " + std::to_string(e.code);
}

// The one operator-capable local model, when no capability list was given.
bool default_operates(const std::string& id) {
    return id == "mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit";
}

// Ties a cloud provider to the variable that overrides its key and to the keyring account that
// holds it. Another provider needs a row here and in kCloudModels, cases in the four per-provider
// switches below, and a line for its model in saveSettings().
struct CloudAccount {
    LLMProvider provider;
    const char* env;
    const char* account;
};
// The order matters: keys are read and written in this sequence and the first failure ends the
// run, so a row's position decides which keys are skipped after an error.
constexpr CloudAccount kCloudAccounts[] = {
    {LLMProvider::openrouter, "OPENROUTER_API_KEY", "openrouter_key"},
    {LLMProvider::anthropic, "ANTHROPIC_API_KEY", "anthropic_key"},
    {LLMProvider::openai, "OPENAI_API_KEY", "openai_key"},
    {LLMProvider::deepseek, "DEEPSEEK_API_KEY", "deepseek_key"},
    {LLMProvider::gemini, "GEMINI_API_KEY", "gemini_key"},
};

struct CloudModel {
    LLMProvider provider;
    const char* env;
    const char* key;
};
// The keys in the third column are written out again in saveSettings(), which does not walk this
// table. A key changed in only one place would no longer be found by load().
constexpr CloudModel kCloudModels[] = {
    {LLMProvider::openrouter, "OPENROUTER_MODEL", "velkor_openrouter_model"},
    {LLMProvider::anthropic, "ANTHROPIC_MODEL", "velkor_anthropic_model"},
    {LLMProvider::openai, "OPENAI_MODEL", "velkor_openai_model"},
    {LLMProvider::deepseek, "DEEPSEEK_MODEL", "velkor_deepseek_model"},
    {LLMProvider::gemini, "GEMINI_MODEL", "velkor_gemini_model"},
};

// Defined by exclusion: whatever is neither local nor on the primary key counts as cloud, and is
// then expected to have its own model and key fields.
bool is_cloud(LLMProvider p) {
    return p != LLMProvider::mlxLocal && !uses_primary_key(p);
}

// A variable's value when it is set and not empty.
std::optional<QString> env_text(const QProcessEnvironment& env, const char* name) {
    // QProcessEnvironment::value gives an empty string for an unset variable, so unset and empty
    // look alike here. OPENAI_API_KEY set to nothing therefore still lets the keyring's key be
    // read.
    QString v = env.value(QString::fromLatin1(name));
    if (v.isEmpty()) return std::nullopt;
    return v;
}

// All or nothing: text nested too deeply, text that is not a JSON object, or a single value that
// is not a string discards the whole set. {"a":"x","b":1} gives nullopt, not a map with only "a".
std::optional<std::map<QString, QString>> decode_prompts(const QVariant& stored) {
    const QByteArray bytes = stored.toByteArray();
    // Checked on the raw bytes, before the parser has to walk the nesting.
    if (!foundation::json_depth_within(std::string_view(bytes.constData(), size_t(bytes.size()))))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject()) return std::nullopt;
    std::map<QString, QString> out;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) return std::nullopt;
        out.emplace(it.key(), it.value().toString());
    }
    return out;
}

}  // namespace

// Sets only the memory-based default model; nothing is loaded from defaults or the keyring.
LLMProviderSettings::LLMProviderSettings(QObject* parent) : QObject(parent) {
    primaryModel_ = mlxModel_ = ramDefaultModel();
}

LLMProviderSettings::LLMProviderSettings(LLMSettingsWorld world, QObject* parent)
    : QObject(parent), world_(std::move(world)) {
    // Needs world_ already moved in, since installedMemory() asks its physicalMemory hook first.
    // load() then replaces these values where a choice is stored or set in the environment.
    primaryModel_ = mlxModel_ = ramDefaultModel();
    load();
    runStartUpConfiguration();
}

// As in log() and installedMemory() below, a hook left unset in world_ falls back to the
// application's own service, so a caller can replace just the parts it needs.
foundation::UserDefaults& LLMProviderSettings::defaults() const {
    return world_.defaults ? *world_.defaults : foundation::app_defaults();
}

void LLMProviderSettings::log(const std::string& line) const {
    if (world_.log)
        world_.log(line);
    else
        foundation::log_line(line);
}

std::uint64_t LLMProviderSettings::installedMemory() const {
    return world_.physicalMemory ? world_.physicalMemory() : foundation::physicalMemoryBytes();
}

QString LLMProviderSettings::ramDefaultModel() const {
    return defaultModel(LLMProvider::mlxLocal, installedMemory());
}

// Local and cloud providers answer from their own field. The endpoint providers have none, so they
// get the built-in default; the memory size is passed as 0 because only the local default is asked
// for with the installed amount.
QString LLMProviderSettings::modelForProvider(LLMProvider p) const {
    switch (p) {
        case LLMProvider::mlxLocal:
            return mlxModel_;
        case LLMProvider::openrouter:
            return openrouterModel_;
        case LLMProvider::anthropic:
            return anthropicModel_;
        case LLMProvider::openai:
            return openaiModel_;
        case LLMProvider::deepseek:
            return deepseekModel_;
        case LLMProvider::gemini:
            return geminiModel_;
        case LLMProvider::ollama:
        case LLMProvider::lmStudio:
        case LLMProvider::customOpenAI:
            break;
    }
    return defaultModel(p, 0);
}

// Gives an empty string for the local and endpoint providers, which lets load() call it for
// whichever provider is primary or fallback without checking the kind first.
QString LLMProviderSettings::apiKeyForProvider(LLMProvider p) const {
    switch (p) {
        case LLMProvider::openrouter:
            return openrouterAPIKey_;
        case LLMProvider::anthropic:
            return anthropicAPIKey_;
        case LLMProvider::openai:
            return openaiAPIKey_;
        case LLMProvider::deepseek:
            return deepseekAPIKey_;
        case LLMProvider::gemini:
            return geminiAPIKey_;
        default:
            return {};
    }
}

// Goes through the named setters rather than the fields, so a change made by provider behaves like
// one made directly. Endpoint providers have no model field and are ignored.
void LLMProviderSettings::setModelForProvider(LLMProvider p, const QString& model) {
    switch (p) {
        case LLMProvider::mlxLocal:
            return setMlxModel(model);
        case LLMProvider::openrouter:
            return setOpenrouterModel(model);
        case LLMProvider::anthropic:
            return setAnthropicModel(model);
        case LLMProvider::openai:
            return setOpenaiModel(model);
        case LLMProvider::deepseek:
            return setDeepseekModel(model);
        case LLMProvider::gemini:
            return setGeminiModel(model);
        default:
            return;
    }
}

void LLMProviderSettings::setKeyForProvider(LLMProvider p, const QString& key) {
    switch (p) {
        case LLMProvider::openrouter:
            return setOpenrouterAPIKey(key);
        case LLMProvider::anthropic:
            return setAnthropicAPIKey(key);
        case LLMProvider::openai:
            return setOpenaiAPIKey(key);
        case LLMProvider::deepseek:
            return setDeepseekAPIKey(key);
        case LLMProvider::gemini:
            return setGeminiAPIKey(key);
        default:
            return;
    }
}

// While the flag says the primary field holds a cloud provider's key, this returns nothing, so
// that key reaches neither an endpoint through getAPIKey() nor the primary account through
// providerKeyWrites().
QString LLMProviderSettings::endpointAPIKey() const {
    return primaryKeyIsCloudKey_ ? QString() : primaryAPIKey_;
}

std::string LLMProviderSettings::getAPIKey(LLMProvider provider) const {
    if (provider == LLMProvider::mlxLocal) return {};
    if (is_cloud(provider)) return apiKeyForProvider(provider).toStdString();
    return endpointAPIKey().toStdString();
}

// An exact match in the built-in table wins whatever the provider. The provider matters only for
// unknown ids: one on DeepSeek gets maxTokens 700 and keeps the temperature that LLMModelDefaults
// starts with, while an unknown local one gets 0.75 and 1500.
LLMModelDefaults LLMProviderSettings::defaultsForModel(const std::string& model,
                                                       LLMProvider provider) const {
    const auto& table = builtInModelConfigs();
    if (auto it = table.find(model); it != table.end()) return it->second;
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

QString LLMProviderSettings::presetDescription(LLMProvider provider, const QString& modelId) const {
    for (const ModelPreset& p : builtInPresets(provider))
        if (p.id == modelId) return p.description;
    return {};
}

std::optional<QString> LLMProviderSettings::capabilityNote(const QString& modelId,
                                                           LLMProvider provider) const {
    if (provider != LLMProvider::mlxLocal) return std::nullopt;
    // Trimmed before the check because default_operates() compares the whole id, so a pasted id
    // with a trailing space would otherwise be reported as chat only.
    const std::string id = modelId.trimmed().toStdString();
    const bool operates =
        world_.operatesTheStudio ? world_.operatesTheStudio(id) : default_operates(id);
    return operates ? QStringLiteral("Operates the Studio")
                    : QStringLiteral("Chat only \u2014 cannot operate the Studio");
}

// The value "chat" is a marker, not a model id. An id without a label of its own is shown as it
// is.
QString LLMProviderSettings::extractionModelDisplayLabel() const {
    if (extractionModel_ == QLatin1String(kSmallDefaultModel))
        return QStringLiteral("Qwen 3.5 4B (Default)");
    if (extractionModel_ == QLatin1String("mlx-community/granite-3.3-2b-instruct-8bit"))
        return QStringLiteral("Granite 3.3 2B");
    if (extractionModel_ == QLatin1String("chat")) return QStringLiteral("Chat Model");
    return extractionModel_;
}

QVariantMap LLMProviderSettings::customSystemPromptsMap() const {
    QVariantMap out;
    for (const auto& [k, v] : customSystemPrompts_)
        out.insert(k, v);
    return out;
}

// Values that QVariant cannot turn into text become empty strings; their keys are still kept.
void LLMProviderSettings::setCustomSystemPromptsMap(const QVariantMap& v) {
    std::map<QString, QString> prompts;
    for (auto it = v.begin(); it != v.end(); ++it)
        prompts.emplace(it.key(), it.value().toString());
    setCustomSystemPrompts(prompts);
}

// Fills the fields in table order and returns at the first keyring error. If the Anthropic read
// fails, the OpenRouter key stays set, but the rows after it, the primary key and
// LLM_FALLBACK_API_KEY are not reached, even where the environment supplies them. primaryProvider_
// must be settled beforehand, as it decides whether the primary account is read.
void LLMProviderSettings::loadProviderKeys(const QProcessEnvironment& env) {
    if (world_.readKeysLater) return loadProviderKeysLater(env);
    auto failed = [this](const foundation::KeychainError& e) {
        log("[LLMSettings] Error loading API keys from keychain: " + keychain_error_text(e));
    };
    for (const CloudAccount& c : kCloudAccounts) {
        if (auto v = env_text(env, c.env)) {
            setKeyForProvider(c.provider, *v);
            if (c.provider == LLMProvider::openrouter)
                log("[LLMSettings] Using OpenRouter API key from environment");
            continue;
        }
        // An error and an absent key are different results: the error ends the run, while an
        // account with nothing stored leaves its field as it was and the loop goes on.
        auto stored = foundation::KeychainStore::get(c.account, service);
        if (!stored) return failed(stored.error());
        if (*stored) setKeyForProvider(c.provider, QString::fromStdString(**stored));
    }
    // The primary key is the key of an endpoint the user names; a cloud
    // primary keeps its key under its own account, so this one is not read for it.
    if (auto v = env_text(env, "LLM_API_KEY")) {
        setPrimaryAPIKey(*v);
    } else if (uses_primary_key(primaryProvider_)) {
        auto stored = foundation::KeychainStore::get(kPrimaryKeyAccount, service);
        if (!stored) return failed(stored.error());
        if (*stored) setPrimaryAPIKey(QString::fromStdString(**stored));
    }
    if (auto v = env_text(env, "LLM_FALLBACK_API_KEY")) setFallbackAPIKey(*v);
}

void LLMProviderSettings::loadServiceKeys() {
    if (world_.readKeysLater) return loadServiceKeysLater();
    // Each read on its own: one failure leaves its field and stops no other.
    auto read = [this](const char* account, const char* failure,
                       void (LLMProviderSettings::*set)(const QString&)) {
        auto stored = foundation::KeychainStore::get(account, service);
        if (!stored)
            log("[LLMSettings] " + std::string(failure) + keychain_error_text(stored.error()));
        else if (*stored)
            (this->*set)(QString::fromStdString(**stored));
    };
    read("ace_step_server_api_key", "Error loading ACE-Step server API key from keychain: ",
         &LLMProviderSettings::setAceStepServerAPIKey);
    read("ace_cloud_api_key", "Error loading ACE Cloud API key from keychain: ",
         &LLMProviderSettings::setAceCloudAPIKey);
    setPublishServerURL(defaults().stringValue("velkor_publish_server_url").value_or(""));
    read("publish_server_api_key", "Error loading publish server API key from keychain: ",
         &LLMProviderSettings::setPublishServerAPIKey);
}

// Starts one keyring read and marks its account as pending until the answer has been handled. The
// signal is sent only when the set goes from empty to occupied, so several reads started together
// announce themselves once.
void LLMProviderSettings::readLater(const std::string& account,
                                    std::function<void(foundation::KeychainRead)> done) {
    const bool first = pendingAccounts_.empty();
    pendingAccounts_.insert(account);
    if (first) emit keysPendingChanged();
    // Answers arrive on this object's thread (the application's), where it
    // is also deleted, so the guard is checked where it could change.
    foundation::KeychainStore::getLater(
        account, service,
        [self = QPointer(this), epoch = loadEpoch_, account,
         done = std::move(done)](foundation::KeychainRead r) {
            // The pointer has to be tested before the epoch is read through it. An answer from an
            // earlier load must also not reach answered(), because pendingAccounts_ may by now
            // hold the same account for the newer read.
            if (!self || self->loadEpoch_ != epoch) return;
            done(std::move(r));
            // Comes after done, so when the last account leaves the set and the signal goes out,
            // that answer has already been applied to the fields.
            self->answered(account);
        });
}

void LLMProviderSettings::answered(const std::string& account) {
    // The erase count keeps an account that was not pending from sending the signal again while
    // the set is empty.
    if (pendingAccounts_.erase(account) && pendingAccounts_.empty()) emit keysPendingChanged();
}

void LLMProviderSettings::loadProviderKeysLater(const QProcessEnvironment& env) {
    // The waiting load's steps as one unit, taken once every read has
    // answered: in order, up to the first failure (the environment's keys
    // too, as there), each only into a field nobody changed meanwhile.
    auto unit = std::make_shared<std::vector<LateRead>>();
    for (const CloudAccount& c : kCloudAccounts) {
        const LLMProvider p = c.provider;
        // Keeps the field's content at the time of asking beside a way to read it again, so that
        // apply can tell whether it changed during the wait. The answer stays unset until the
        // keyring replies; a key from the environment fills it at once and needs no read.
        LateRead r{c.account, apiKeyForProvider(p), [this, p] { return apiKeyForProvider(p); },
                   [this, p](const QString& v) { setKeyForProvider(p, v); }, std::nullopt};
        if (auto v = env_text(env, c.env)) {
            r.answer = std::optional<std::string>(v->toStdString());
            if (p == LLMProvider::openrouter) r.note = "Using OpenRouter API key from environment";
        }
        unit->push_back(std::move(r));
    }
    auto primary = [this] { return primaryAPIKey_; };
    auto setPrimary = [this](const QString& v) { setPrimaryAPIKey(v); };
    if (auto v = env_text(env, "LLM_API_KEY"))
        unit->push_back({kPrimaryKeyAccount, primaryAPIKey_, primary, setPrimary,
                         std::optional<std::string>(v->toStdString())});
    else if (uses_primary_key(primaryProvider_))
        unit->push_back({kPrimaryKeyAccount, primaryAPIKey_, primary, setPrimary, std::nullopt});
    // The account can be empty because this entry already has its answer, so it is never passed to
    // readLater().
    if (auto v = env_text(env, "LLM_FALLBACK_API_KEY"))
        unit->push_back({"", fallbackAPIKey_, [this] { return fallbackAPIKey_; },
                         [this](const QString& k) { setFallbackAPIKey(k); },
                         std::optional<std::string>(v->toStdString())});

    auto apply = [this, unit] {
        // An answer has layers: the outer optional says a reply exists, the next holds an error or
        // a result, and the inner one is empty when the account stores nothing. If OpenRouter
        // answers, Anthropic fails and OpenAI comes from the environment, only OpenRouter's key is
        // set, since the loop stops at the failure.
        for (LateRead& read : *unit) {
            if (!*read.answer) {
                log("[LLMSettings] Error loading API keys from keychain: " +
                    keychain_error_text(read.answer->error()));
                break;
            }
            if (!read.note.empty()) log("[LLMSettings] " + read.note);
            // If the field was empty when asked and the user has typed a key since, the two differ
            // and the typed key stays.
            if (**read.answer && read.field() == read.asked)
                read.set(QString::fromStdString(***read.answer));
        }
    };
    // Counted in full before the first read starts, so an early answer cannot bring the count to
    // zero while others have not been asked for. It is shared because each callback outlives this
    // call.
    auto left = std::make_shared<std::size_t>(0);
    for (const LateRead& read : *unit)
        if (!read.answer) ++*left;
    // With every key supplied by the environment nothing is waited for, and load()'s own steps
    // 15-16 run afterwards with the fields already filled.
    if (*left == 0) return apply();
    for (std::size_t i = 0; i < unit->size(); ++i) {
        if ((*unit)[i].answer) continue;
        // The captured this is used only after readLater() has found the object alive and the load
        // current. Answers may arrive in any order; each is stored at its index, and the one that
        // brings the count to zero applies them in table order.
        readLater((*unit)[i].account, [this, unit, left, i, apply](foundation::KeychainRead r) {
            (*unit)[i].answer = std::move(r);
            if (--*left) return;
            apply();
            // As load's steps 15-16, now that the provider keys are known.
            if (primaryAPIKey_.isEmpty()) setPrimaryAPIKey(apiKeyForProvider(primaryProvider_));
            if (fallbackAPIKey_.isEmpty() && fallbackProvider_)
                setFallbackAPIKey(apiKeyForProvider(*fallbackProvider_));
        });
    }
}

void LLMProviderSettings::loadServiceKeysLater() {
    // Each read on its own, as in the waiting load.
    auto read = [this](const char* account, const char* failure, QString LLMProviderSettings::*field,
                       void (LLMProviderSettings::*set)(const QString&)) {
        readLater(account, [this, failure, field, set, asked = this->*field](
                               foundation::KeychainRead stored) {
            if (!stored)
                log("[LLMSettings] " + std::string(failure) + keychain_error_text(stored.error()));
            else if (*stored && this->*field == asked)
                (this->*set)(QString::fromStdString(**stored));
        });
    };
    read("ace_step_server_api_key", "Error loading ACE-Step server API key from keychain: ",
         &LLMProviderSettings::aceStepServerAPIKey_, &LLMProviderSettings::setAceStepServerAPIKey);
    read("ace_cloud_api_key", "Error loading ACE Cloud API key from keychain: ",
         &LLMProviderSettings::aceCloudAPIKey_, &LLMProviderSettings::setAceCloudAPIKey);
    setPublishServerURL(defaults().stringValue("velkor_publish_server_url").value_or(""));
    read("publish_server_api_key", "Error loading publish server API key from keychain: ",
         &LLMProviderSettings::publishServerAPIKey_, &LLMProviderSettings::setPublishServerAPIKey);
}

// Runs the stored-model migrations and brings the loaded state in line with them. load() has
// already read velkor_mlx_model by then, so a rewritten model must be set again here; when no chat
// model was written, the fields are left alone.
void LLMProviderSettings::runMigrations() {
    auto& d = defaults();
    const std::string selected = d.stringValue("velkor_mlx_model").value_or("").toStdString();
    VelkorChatModelMigrationInputs in;
    in.defaults = &d;
    if (world_.routableDownloads) in.downloadedModels = world_.routableDownloads(selected);
    // The hook is tested before it is called, so without one the input is false.
    in.assistantEndpointConfigured =
        world_.assistantEndpointConfigured && world_.assistantEndpointConfigured();
    const VelkorChatModelMigrationReport report = VelkorChatModelMigrations::apply(in);
    for (const auto& [marker, outcome] : report.outcomes)
        log("[LLMSettings] Migration " + marker + ": " + outcome.text());
    if (!report.writtenChatModel) return;
    const QString model = QString::fromStdString(*report.writtenChatModel);
    setMlxModel(model);
    if (primaryProvider_ == LLMProvider::mlxLocal) {
        setPrimaryModel(model);
        // Step 11 of load() reads this key next and would bring back the earlier model if only the
        // field were changed. LLM_MODEL in the environment still takes precedence there.
        d.setValue("velkor_primary_model", model);
    }
}

// Rebuilds the settings in a fixed order, usually with the environment first, then the stored
// value, then a default. Providers come before keys and models because both depend on them, and
// advanced settings come last because they are looked up by primaryModel_, which is final only
// after step 11.
void LLMProviderSettings::load() {
    // What the keyring holds is read anew: the next save writes every secret.
    written_.clear();
    // Makes readLater() drop the answers still on their way from an earlier load. Those would then
    // never take their accounts out of the pending set, which is why it is emptied here.
    ++loadEpoch_;
    if (!pendingAccounts_.empty()) {
        pendingAccounts_.clear();
        emit keysPendingChanged();
    }
    const QProcessEnvironment env = environment();
    auto& d = defaults();

    // 1-2: providers. An unknown primary keeps the one there is; an unknown fallback clears it.
    const std::optional<LLMProvider> envPrimary =
        env.contains("LLM_PROVIDER") ? fromRawValue<LLMProvider>(env.value("LLM_PROVIDER"))
                                     : std::nullopt;
    // A value in LLM_PROVIDER that names no known provider does not end the search: the stored
    // provider is tried next.
    if (envPrimary) {
        setPrimaryProvider(*envPrimary);
        log("[LLMSettings] Using provider from environment: " +
            env.value("LLM_PROVIDER").toStdString());
    } else if (auto stored = d.stringValue("velkor_primary_provider")) {
        if (auto p = fromRawValue<LLMProvider>(*stored)) setPrimaryProvider(*p);
    }
    // Unlike the primary, the variable decides by being present: an unknown value clears the
    // fallback and the stored one is not consulted.
    if (env.contains("LLM_FALLBACK_PROVIDER"))
        setFallbackProvider(fromRawValue<LLMProvider>(env.value("LLM_FALLBACK_PROVIDER")));
    else if (auto stored = d.stringValue("velkor_fallback_provider"))
        setFallbackProvider(fromRawValue<LLMProvider>(*stored));

    // 3: the provider keys as one unit.
    loadProviderKeys(env);

    // 4-5: the local and cloud models.
    if (auto v = env_text(env, "MLX_MODEL"))
        setMlxModel(*v);
    else if (auto stored = d.stringValue("velkor_mlx_model"))
        setMlxModel(*stored);
    else
        setMlxModel(ramDefaultModel());
    for (const CloudModel& c : kCloudModels) {
        if (auto v = env_text(env, c.env)) {
            setModelForProvider(c.provider, *v);
            if (c.provider == LLMProvider::openrouter)
                log("[LLMSettings] Using OpenRouter model from environment: " + v->toStdString());
        } else if (auto stored = d.stringValue(c.key)) {
            setModelForProvider(c.provider, *stored);
        } else {
            setModelForProvider(c.provider, defaultModel(c.provider, 0));
        }
    }

    // 6-8: generation and publishing.
    setAceStepPath(d.stringValue("velkor_ace_step_path").value_or(""));
    setAceStepServerURL(d.stringValue("velkor_ace_step_server_url").value_or(""));
    loadServiceKeys();

    // 9-10.
    d.remove("velkor_app_tier");
    // Must follow step 4, whose model it may replace, and precede step 11, which reads the primary
    // model it may store.
    runMigrations();

    // 11-14: the primary and fallback choices.
    if (auto v = env_text(env, "LLM_MODEL"))
        setPrimaryModel(*v);
    else if (auto stored = d.stringValue("velkor_primary_model"); stored && !stored->isEmpty())
        setPrimaryModel(*stored);
    else
        setPrimaryModel(modelForProvider(primaryProvider_));
    if (auto v = env_text(env, "LLM_ENDPOINT_URL"))
        setPrimaryEndpointURL(*v);
    else if (auto stored = d.stringValue("velkor_primary_endpoint_url"))
        setPrimaryEndpointURL(*stored);
    else
        setPrimaryEndpointURL(loopbackEndpoint(primaryProvider_));
    // saveSettings() stores this model even when it is empty, so an empty stored string counts as
    // no choice and lets the provider's own model step in.
    if (auto v = env_text(env, "LLM_FALLBACK_MODEL"))
        setFallbackModel(*v);
    else if (auto stored = d.stringValue("velkor_fallback_model"); stored && !stored->isEmpty())
        setFallbackModel(*stored);
    else if (fallbackProvider_ && fallbackModel_.isEmpty())
        setFallbackModel(modelForProvider(*fallbackProvider_));
    // With neither the variable nor a fallback provider, the URL is left as it is.
    if (auto v = env_text(env, "LLM_FALLBACK_ENDPOINT_URL"))
        setFallbackEndpointURL(*v);
    else if (fallbackProvider_)
        setFallbackEndpointURL(d.stringValue("velkor_fallback_endpoint_url")
                                   .value_or(loopbackEndpoint(*fallbackProvider_)));

    // 15-16: a provider without a key of its own here takes its stored one.
    if (primaryAPIKey_.isEmpty()) setPrimaryAPIKey(apiKeyForProvider(primaryProvider_));
    // Only an empty field is filled, so a key given through LLM_FALLBACK_API_KEY is kept. When the
    // keys are read later, the provider's field may still be empty here, and
    // loadProviderKeysLater() repeats the step once the answers are in.
    if (fallbackAPIKey_.isEmpty() && fallbackProvider_)
        setFallbackAPIKey(apiKeyForProvider(*fallbackProvider_));

    // 17-21.
    setAllowAutoGeneration(d.boolValue("velkor_allow_auto_generation", false));
    // A missing or unknown mode leaves the current one in place.
    if (auto stored = d.stringValue("velkor_generation_mode"))
        if (auto m = fromRawValue<GenerationMode>(*stored)) setGenerationMode(*m);
    QString extraction =
        d.stringValue("velkor_extraction_model").value_or(QLatin1String(kSmallDefaultModel));
    // Matched in lower case anywhere in the id, so "NuExtract-x" is replaced as well. The stored
    // value changes only with the next save.
    if (extraction.toLower().contains(QLatin1String("nuextract")))
        extraction = QLatin1String(kSmallDefaultModel);
    setExtractionModel(extraction);
    // Missing or undecodable prompts give an empty set; prompts from an earlier load are not kept.
    const QVariant prompts = d.value("velkor_custom_system_prompts");
    setCustomSystemPrompts(prompts.isValid()
                               ? decode_prompts(prompts).value_or(std::map<QString, QString>{})
                               : std::map<QString, QString>{});
    setAdvancedSettingsExpanded(d.boolValue("velkor_advanced_settings_expanded", false));

    // 22.
    loadAdvancedSettings(primaryModel_);
}

// Decides for a single secret whether the keyring must be touched. With a read still pending, an
// empty field is skipped, while a typed "abc" is written at once.
bool LLMProviderSettings::needsWrite(const SecretWrite& w) const {
    // A secret this store wrote, unchanged since, is not written again: a
    // save on every key stroke then costs one keyring round trip, not eight.
    if (const auto at = written_.find(w.account); at != written_.end() && at->second == w.value)
        return false;
    // An empty field whose read has not answered yet is not a key removed:
    // the keyring keeps what it holds.
    return !(w.value.empty() && isPending(w.account));
}

// Records the outcome of a write and reports whether it succeeded. Forgetting the account after a
// failure makes the next save try again, even with the same value.
bool LLMProviderSettings::wrote(const SecretWrite& w, const foundation::KeychainWrite& r) {
    if (r) {
        written_[w.account] = w.value;
        return true;
    }
    written_.erase(w.account);  // the keyring keeps whatever it held
    log("[LLMSettings] " + std::string(w.failure) + keychain_error_text(r.error()));
    return false;
}

// Lists the cloud keys in table order, empty ones included, so that a cleared key is passed on as
// well. It reads the per-provider fields, so saveSettings() must have copied the primary and
// fallback keys into them first.
std::vector<LLMProviderSettings::SecretWrite> LLMProviderSettings::providerKeyWrites() const {
    constexpr const char* failure = "Error saving API keys to keychain: ";
    std::vector<SecretWrite> writes;
    for (const CloudAccount& c : kCloudAccounts)
        writes.push_back({apiKeyForProvider(c.provider).toStdString(), c.account, failure, true});
    // Only an endpoint's own key goes under the primary account: a cloud key
    // left in the field after a switch would otherwise be handed to the endpoint.
    const QString endpointKey = uses_primary_key(primaryProvider_) ? endpointAPIKey() : QString();
    // An empty endpoint key queues no write, so the primary account keeps what it holds.
    if (!endpointKey.isEmpty())
        writes.push_back({endpointKey.toStdString(), kPrimaryKeyAccount, failure, true});
    return writes;
}

// The false in each row marks it as not a provider key, which is what lets it go ahead after a
// refused provider key.
std::vector<LLMProviderSettings::SecretWrite> LLMProviderSettings::serviceKeyWrites() const {
    // Each write on its own: a failure keeps that item's stored secret and stops no other.
    return {{aceStepServerAPIKey_.toStdString(), "ace_step_server_api_key",
             "Error saving ACE-Step server API key to keychain: ", false},
            {aceCloudAPIKey_.toStdString(), "ace_cloud_api_key",
             "Error saving ACE Cloud API key to keychain: ", false},
            {publishServerAPIKey_.toStdString(), "publish_server_api_key",
             "Error saving publish server API key to keychain: ", false}};
}

// One refused provider key skips the provider keys after it: if Anthropic's is refused, OpenAI,
// DeepSeek, Gemini and the primary key are not tried.
void LLMProviderSettings::writeSecrets(const std::vector<SecretWrite>& writes) {
    bool providerRefused = false;
    for (const SecretWrite& w : writes) {
        if ((w.providerKey && providerRefused) || !needsWrite(w)) continue;
        // wrote() has to stay the left operand, so that it runs for service keys too and both
        // written_ and the log follow each write.
        if (!wrote(w, foundation::KeychainStore::set(w.value, w.account, service)) &&
            w.providerKey)
            providerRefused = true;
    }
}

// Writes one secret at a time, each started from the answer to the one before, under the same
// skipping rules as writeSecrets(). needsWrite() is asked just before each write, so a value that
// an overlapping save has stored meanwhile is not sent again.
void LLMProviderSettings::writeSecretsLater(std::vector<SecretWrite> writes, std::size_t next,
                                            bool providerRefused) {
    while (next < writes.size() &&
           ((writes[next].providerKey && providerRefused) || !needsWrite(writes[next])))
        ++next;
    // The end of one chain. Saves may overlap, so the signal waits until the last chain has
    // finished.
    if (next == writes.size()) {
        if (--keyWritesUnderWay_ == 0) emit keysSavingChanged();
        return;
    }
    // Copied out because writes is moved into the lambda within the call below; indexing it among
    // the other arguments could read a vector already emptied.
    const SecretWrite w = writes[next];
    // Answers arrive on this object's thread (the application's), where it is
    // also deleted: a store gone meanwhile writes nothing more.
    foundation::KeychainStore::setLater(
        w.value, w.account, service,
        [self = QPointer(this), writes = std::move(writes), next,
         providerRefused](foundation::KeychainWrite r) mutable {
            if (!self) return;
            // wrote() comes first so that it runs whichever kind of key this is.
            const bool refused = !self->wrote(writes[next], r) && writes[next].providerKey;
            self->writeSecretsLater(std::move(writes), next + 1, providerRefused || refused);
        });
}

void LLMProviderSettings::save() {
    saveSettings([this](const std::vector<SecretWrite>& writes) { writeSecrets(writes); });
}

// Stores the plain settings at once and leaves only the secrets for later. The callback is called
// twice before saveSettings() returns, so both batches end up in one list, with values as they are
// now; later edits need another save.
void LLMProviderSettings::saveLater() {
    std::vector<SecretWrite> all;
    saveSettings([&all](std::vector<SecretWrite> writes) {
        all.insert(all.end(), writes.begin(), writes.end());
    });
    // Counted before the chain starts, because a chain with nothing to write finishes inside the
    // call below and lowers the count straight away.
    if (keyWritesUnderWay_++ == 0) emit keysSavingChanged();
    writeSecretsLater(std::move(all), 0, false);
}

// Shared by both kinds of save, which differ only in what writeKeys does with each batch. The
// copying must come first, since the key list and the model values below are taken from the fields
// it fills.
void LLMProviderSettings::saveSettings(
    const std::function<void(std::vector<SecretWrite>)>& writeKeys) {
    auto& d = defaults();
    d.setValue("velkor_primary_provider", rawValue(primaryProvider_));
    // The key is removed when there is no fallback, as load() would otherwise bring the former
    // provider back.
    if (fallbackProvider_)
        d.setValue("velkor_fallback_provider", rawValue(*fallbackProvider_));
    else
        d.remove("velkor_fallback_provider");

    // The primary, then the fallback, into their provider's own fields: a
    // fallback on the primary's provider wins.
    auto copyInto = [this](LLMProvider p, const QString& model, const QString& key) {
        // Endpoint providers match neither branch, so their model is kept only under the primary
        // or fallback key.
        if (p == LLMProvider::mlxLocal) {
            setMlxModel(model);
        } else if (is_cloud(p)) {
            setModelForProvider(p, model);
            // An empty key does not wipe the provider's own one. With OpenAI as both primary (key
            // "a") and fallback (key "b"), the field ends as "b"; with no fallback key it stays
            // "a", though the model is still the fallback's.
            if (!key.isEmpty()) setKeyForProvider(p, key);
        }
    };
    copyInto(primaryProvider_, primaryModel_, primaryAPIKey_);
    if (fallbackProvider_) copyInto(*fallbackProvider_, fallbackModel_, fallbackAPIKey_);

    writeKeys(providerKeyWrites());

    d.setValue("velkor_mlx_model", mlxModel_);
    d.setValue("velkor_openrouter_model", openrouterModel_);
    d.setValue("velkor_anthropic_model", anthropicModel_);
    d.setValue("velkor_openai_model", openaiModel_);
    d.setValue("velkor_deepseek_model", deepseekModel_);
    d.setValue("velkor_gemini_model", geminiModel_);
    d.setValue("velkor_ace_step_path", aceStepPath_);
    d.setValue("velkor_ace_step_server_url", aceStepServerURL_);
    d.setValue("velkor_publish_server_url", publishServerURL_);
    writeKeys(serviceKeyWrites());

    d.setValue("velkor_primary_model", primaryModel_);
    d.setValue("velkor_fallback_model", fallbackModel_);
    d.setValue("velkor_primary_endpoint_url", primaryEndpointURL_);
    d.setValue("velkor_fallback_endpoint_url", fallbackEndpointURL_);
    d.setValue("velkor_extraction_model", extractionModel_);

    // Written as one flat object of strings, the form decode_prompts() accepts. An empty map
    // becomes {} and loads as an empty map again.
    QJsonObject prompts;
    for (const auto& [k, v] : customSystemPrompts_)
        prompts.insert(k, v);
    d.setValue("velkor_custom_system_prompts",
               QJsonDocument(prompts).toJson(QJsonDocument::Compact));

    d.setValue("velkor_allow_auto_generation", allowAutoGeneration_);
    d.setValue("velkor_generation_mode", rawValue(generationMode_));
    d.setValue("velkor_advanced_settings_expanded", advancedSettingsExpanded_);

    // Filed under the same model that load() passes to loadAdvancedSettings(), so each primary
    // model finds its own values again.
    saveAdvancedSettings(primaryModel_);
}

}  // namespace velkor::ai_settings

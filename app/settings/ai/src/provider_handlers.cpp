// The provider sections of the page: the store's fields they edit, the
// menus' entries, and the handlers of the user's choices (provider, fallback,
// a model menu's pick).
#include <QVariantMap>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/settings/ai/llm_settings_presenter.hpp"
#include "velkor/settings/ai/provider_sections.hpp"

namespace velkor::settings::ai {

namespace {

// Filled in when the fallback is switched on and its model field is empty.
constexpr const char* kFallbackDefaultModel = "anthropic/claude-3.5-haiku";
constexpr const char* kEndpointKeyAccount = "openai_v1_key";

// The outcome of an unload reaches the log only.
foundation::MainTask runUnload(backend::BackendViewModel::Call<std::string> call, std::string done,
                               std::string failed) {
    // The call and both texts are coroutine parameters taken by value, so they outlast the wait
    // even though the callers pass temporaries.
    const auto reply = co_await call;
    if (reply)
        foundation::log_line(done + *reply);
    else
        foundation::log_line(failed + reply.error().description());
}

// Text that names no provider gives the otherwise value.
ai_settings::LLMProvider providerOr(const QString& raw, ai_settings::LLMProvider otherwise) {
    return ai_settings::fromRawValue<ai_settings::LLMProvider>(raw).value_or(otherwise);
}

// The model a provider change keeps or puts in its place.
QString modelFor(ai_settings::LLMProvider p, const QString& current) {
    // A current model is kept only if it is among the new provider's presets. Otherwise the first
    // preset takes its place, or default_model when the provider has no presets. A hand-typed name
    // outside the presets is therefore replaced on a provider change.
    const auto& presets = ai_settings::LLMProviderSettings::presetsForProvider(p);
    for (const auto& preset : presets)
        if (!current.isEmpty() && preset.id == current) return current;
    return presets.empty() ? QString::fromStdString(default_model(p)) : presets.front().id;
}

}  // namespace

// The value is the raw text that changePrimaryProvider and changeFallbackProvider parse back; the
// label is for display only.
QVariantList LLMSettingsPresenter::providerEntries() const {
    QVariantList out;
    for (ai_settings::LLMProvider p : ai_settings::allCases<ai_settings::LLMProvider>())
        out.push_back(
            QVariantMap{{"value", ai_settings::rawValue(p)}, {"label", providerPickerLabel(p)}});
    return out;
}

// Without a store the getters here give empty values and the setters do nothing, so the page can
// be bound before one is set.
QString LLMSettingsPresenter::primaryProviderRaw() const {
    return settings_ ? ai_settings::rawValue(settings_->primaryProvider()) : QString();
}
QString LLMSettingsPresenter::primaryModel() const {
    return settings_ ? settings_->primaryModel() : QString();
}
// Text typed into the field goes straight to the store; unlike pickModel, it asks for no unload of
// the old model.
void LLMSettingsPresenter::setPrimaryModelText(const QString& v) {
    if (settings_) settings_->setPrimaryModel(v);
}
QString LLMSettingsPresenter::primaryEndpointURL() const {
    return settings_ ? settings_->primaryEndpointURL() : QString();
}
void LLMSettingsPresenter::setPrimaryEndpointURL(const QString& v) {
    if (settings_) settings_->setPrimaryEndpointURL(v);
}
QString LLMSettingsPresenter::primaryAPIKey() const {
    return settings_ ? settings_->primaryAPIKey() : QString();
}
void LLMSettingsPresenter::setPrimaryAPIKey(const QString& v) {
    if (settings_) settings_->setPrimaryAPIKey(v);
}
QString LLMSettingsPresenter::primaryModelDescription() const {
    if (!settings_ || settings_->primaryModel().isEmpty()) return {};
    return settings_->presetDescription(settings_->primaryProvider(), settings_->primaryModel());
}
QString LLMSettingsPresenter::primaryCapabilityNote() const {
    if (!settings_ || settings_->primaryModel().isEmpty()) return {};
    return settings_->capabilityNote(settings_->primaryModel(), settings_->primaryProvider())
        .value_or(QString());
}
bool LLMSettingsPresenter::fallbackEnabled() const {
    // The fallback has no flag of its own: it is on exactly when a fallback provider is set.
    return settings_ && settings_->fallbackProvider().has_value();
}
QString LLMSettingsPresenter::fallbackProviderRaw() const {
    if (!settings_) return {};
    // With the fallback off this still names openrouter, the provider that setFallbackEnabled
    // starts with. Use fallbackEnabled to tell whether the fallback is on.
    return ai_settings::rawValue(
        settings_->fallbackProvider().value_or(ai_settings::LLMProvider::openrouter));
}
QString LLMSettingsPresenter::fallbackModel() const {
    return settings_ ? settings_->fallbackModel() : QString();
}
void LLMSettingsPresenter::setFallbackModelText(const QString& v) {
    if (settings_) settings_->setFallbackModel(v);
}
QString LLMSettingsPresenter::fallbackEndpointURL() const {
    return settings_ ? settings_->fallbackEndpointURL() : QString();
}
void LLMSettingsPresenter::setFallbackEndpointURL(const QString& v) {
    if (settings_) settings_->setFallbackEndpointURL(v);
}
QString LLMSettingsPresenter::fallbackAPIKey() const {
    return settings_ ? settings_->fallbackAPIKey() : QString();
}
void LLMSettingsPresenter::setFallbackAPIKey(const QString& v) {
    if (settings_) settings_->setFallbackAPIKey(v);
}
QString LLMSettingsPresenter::fallbackModelDescription() const {
    // Here a fallback that is off gives no text, instead of standing in as openrouter; the test
    // also guards the dereference below.
    if (!settings_ || !settings_->fallbackProvider() || settings_->fallbackModel().isEmpty())
        return {};
    return settings_->presetDescription(*settings_->fallbackProvider(), settings_->fallbackModel());
}

QString LLMSettingsPresenter::providerLabel(const QString& provider) const {
    const auto p = ai_settings::fromRawValue<ai_settings::LLMProvider>(provider);
    return p ? providerPickerLabel(*p) : QString();
}
QVariantMap LLMSettingsPresenter::providerCard(const QString& provider) const {
    const auto p = ai_settings::fromRawValue<ai_settings::LLMProvider>(provider);
    if (!p) return {};
    const ProviderInfo info = providerInfo(*p);
    // The desktop's standard colours by name.
    static const QVariantMap tints = {
        {"green", "#34C759"},  {"blue", "#007AFF"},   {"purple", "#AF52DE"}, {"orange", "#FF9500"},
        {"indigo", "#5856D6"}, {"yellow", "#FFCC00"}, {"teal", "#30B0C7"},   {"gray", "#8E8E93"}};
    // The colour name from providerInfo is the key into the tints. A name without an entry there
    // would give an invalid QVariant as its tint, so a new colour has to be added in both places.
    return {{"symbol", QString::fromUtf8(info.symbol)},
            {"color", QString::fromUtf8(info.color)},
            {"tint", tints.value(QString::fromUtf8(info.color))},
            {"description", QString::fromUtf8(info.description)},
            {"cost", QStringLiteral("Cost: ") + QString::fromUtf8(info.cost)}};
}
QString LLMSettingsPresenter::connectionKindOf(const QString& provider) const {
    const auto p = ai_settings::fromRawValue<ai_settings::LLMProvider>(provider);
    // Unknown text gives the same kind as a provider that needs neither endpoint nor key, so no
    // connection fields are called for.
    return p ? connectionKind(*p) : QStringLiteral("none");
}
QString LLMSettingsPresenter::keyHintOf(const QString& provider) const {
    // Unlike the other lookups by text, unknown text is read as openrouter here and gets its hint.
    return keyHint(providerOr(provider, ai_settings::LLMProvider::openrouter));
}
QVariantList LLMSettingsPresenter::presetEntries(const QString& provider) const {
    QVariantList out;
    const auto p = ai_settings::fromRawValue<ai_settings::LLMProvider>(provider);
    if (!p) return out;
    for (const auto& preset : ai_settings::LLMProviderSettings::presetsForProvider(*p))
        out.push_back(QVariantMap{{"id", preset.id},
                                  {"displayName", preset.displayName},
                                  {"description", preset.description}});
    return out;
}
int LLMSettingsPresenter::presetIndex(const QString& provider, const QString& id) const {
    const auto p = ai_settings::fromRawValue<ai_settings::LLMProvider>(provider);
    if (!p) return -1;
    // The index fits presetEntries, because both go through the same presets in the same order; -1
    // means that the model is not a preset or the provider is unknown.
    const auto& presets = ai_settings::LLMProviderSettings::presetsForProvider(*p);
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].id == id) return int(i);
    return -1;
}
int LLMSettingsPresenter::providerIndex(const QString& provider) const {
    // The same order as providerEntries, so the result can serve as that menu's current index.
    const auto cases = ai_settings::allCases<ai_settings::LLMProvider>();
    for (size_t i = 0; i < cases.size(); ++i)
        if (ai_settings::rawValue(cases[i]) == provider) return int(i);
    return -1;
}

void LLMSettingsPresenter::changePrimaryProvider(const QString& provider) {
    // Text that names no provider is ignored and the settings stay as they are.
    if (const auto p = ai_settings::fromRawValue<ai_settings::LLMProvider>(provider))
        changePrimaryProvider(*p);
}

void LLMSettingsPresenter::changePrimaryProvider(ai_settings::LLMProvider p) {
    if (!settings_) return;
    // The old provider is read before it is overwritten, because the key handling below depends on
    // where the change comes from.
    const ai_settings::LLMProvider old = settings_->primaryProvider();
    // Picking the current provider again must stop here: going on would unload the models and
    // could overwrite a cloud key being edited with the stored one.
    if (old == p) return;
    // A key still being read for the endpoint is not this provider's, unless
    // it uses the endpoint's key too.
    if (!uses_primary_key(p)) dropEndpointKeyRead();
    settings_->setPrimaryProvider(p);
    // The unload is not awaited; the rest of the change goes on at once, and also without a
    // backend.
    if (backend_)
        runUnload(backend_->unloadModels(),
                  "[LLMSettings] Unloaded models: ", "[LLMSettings] Failed to unload models: ");
    settings_->setPrimaryModel(modelFor(p, settings_->primaryModel()));
    // An address already in the field is kept; only an empty one gets the provider's loopback
    // address.
    if (uses_primary_key(p) && settings_->primaryEndpointURL().isEmpty())
        settings_->setPrimaryEndpointURL(loopbackEndpoint(p));
    // A cloud provider gets its own stored key. A change from one endpoint provider to another
    // matches neither branch, so the key in the field stays.
    if (isCloudProvider(p)) {
        settings_->setPrimaryAPIKey(QString::fromStdString(settings_->getAPIKey(p)));
    } else if (uses_primary_key(p) && isCloudProvider(old)) {
        // The cloud key left in the field would reach the endpoint as its
        // key at the next restart: it goes at once, and the endpoint's own
        // stored key replaces it when the keyring answers.
        settings_->setPrimaryAPIKey(QString());
        readEndpointKeyLater();
    }
    // This has to follow setPrimaryModel, since the advanced settings are loaded for the model
    // just put in place.
    settings_->loadAdvancedSettings(settings_->primaryModel());
}

void LLMSettingsPresenter::readEndpointKeyLater() {
    // Each read gets its own number, so a late answer can be told from the current one. If read 1
    // is dropped and read 2 starts, the answer to 1 finds 2 in endpointKeyRead_ and is ignored.
    const std::uint64_t asked = ++endpointKeyReads_;
    // Taken before the new number is stored, so a read that replaces a pending one sends no second
    // signal.
    const bool was = primaryKeyReading();
    endpointKeyRead_ = asked;
    if (!was) emit primaryKeyReadingChanged();
    // Answered on this object's thread, on a later turn; a locked keyring
    // holds only the field's fill, never the page.
    foundation::KeychainStore::getLater(
        kEndpointKeyAccount, ai_settings::LLMProviderSettings::service,
        [self = QPointer(this), asked](foundation::KeychainRead stored) {
            // The presenter may be gone by now, hence the QPointer. A dropped read leaves
            // endpointKeyRead_ empty, which differs from every number, so its answer ends here
            // too.
            if (!self || self->endpointKeyRead_ != asked) return;
            // The reading state ends before the checks below, so it is cleared even when the field
            // is not filled.
            self->dropEndpointKeyRead();
            ai_settings::LLMProviderSettings* s = self->settings_;
            // A key typed meanwhile is the person's: it stays.
            if (!s || !s->primaryAPIKey().isEmpty()) return;
            // Two layers are tested: whether the read gave a result, and whether that result holds
            // a key. If either is missing, the field stays empty.
            if (stored && *stored) s->setPrimaryAPIKey(QString::fromStdString(**stored));
        });
}

void LLMSettingsPresenter::dropEndpointKeyRead() {
    // Nothing is cancelled at the keyring: clearing the number only makes the coming answer count
    // as outdated. With no read pending, no signal goes out.
    if (!endpointKeyRead_) return;
    endpointKeyRead_.reset();
    emit primaryKeyReadingChanged();
}

void LLMSettingsPresenter::changeFallbackProvider(const QString& provider) {
    if (const auto p = ai_settings::fromRawValue<ai_settings::LLMProvider>(provider))
        changeFallbackProvider(*p);
}

void LLMSettingsPresenter::changeFallbackProvider(ai_settings::LLMProvider p) {
    if (!settings_) return;
    // A fallback that is off counts as openrouter, in line with fallbackProviderRaw.
    const ai_settings::LLMProvider old =
        settings_->fallbackProvider().value_or(ai_settings::LLMProvider::openrouter);
    if (old == p && settings_->fallbackProvider()) return;
    settings_->setFallbackProvider(p);
    // Reached with equal providers only when the fallback was off and openrouter is chosen: the
    // provider is set, while model, endpoint and key stay as they were.
    if (old == p) return;
    // From here the steps mirror those for the primary provider, but without an unload and without
    // a keyring read.
    settings_->setFallbackModel(modelFor(p, settings_->fallbackModel()));
    if (uses_primary_key(p) && settings_->fallbackEndpointURL().isEmpty())
        settings_->setFallbackEndpointURL(loopbackEndpoint(p));
    if (isCloudProvider(p))
        settings_->setFallbackAPIKey(QString::fromStdString(settings_->getAPIKey(p)));
    else if (uses_primary_key(p) && isCloudProvider(old))
        // The fallback key is stored nowhere: no endpoint key to take, and the
        // cloud key must not reach the endpoint.
        settings_->setFallbackAPIKey(QString());
}

void LLMSettingsPresenter::setFallbackEnabled(bool on) {
    // Setting the present state again does nothing, so a fallback provider already chosen is not
    // put back to openrouter.
    if (!settings_ || fallbackEnabled() == on) return;
    if (!on) {
        settings_->setFallbackProvider(std::nullopt);
        return;
    }
    settings_->setFallbackProvider(ai_settings::LLMProvider::openrouter);
    if (settings_->fallbackModel().isEmpty())
        settings_->setFallbackModel(QString::fromUtf8(kFallbackDefaultModel));
}

void LLMSettingsPresenter::pickModel(const QString& role, const QString& id) {
    if (!settings_) return;
    // Any role other than "fallback" is taken as the primary one.
    if (role == QLatin1String("fallback")) {
        // With the fallback off there is no provider the pick could belong to, so it is dropped.
        if (!settings_->fallbackProvider()) return;
        // The old model is copied before the store is changed; read afterwards, it would equal the
        // new one and changeModelSelection would do nothing.
        const QString old = settings_->fallbackModel();
        settings_->setFallbackModel(id);
        changeModelSelection(*settings_->fallbackProvider(), old, id);
        return;
    }
    const QString old = settings_->primaryModel();
    settings_->setPrimaryModel(id);
    changeModelSelection(settings_->primaryProvider(), old, id);
}

void LLMSettingsPresenter::changeModelSelection(ai_settings::LLMProvider provider,
                                                const QString& old, const QString& now) {
    // Only a real change between MLX models asks for an unload. An empty old name, the same model
    // picked again, another provider or a missing backend each end it here.
    if (provider != ai_settings::LLMProvider::mlxLocal || old.isEmpty() || old == now || !backend_)
        return;
    runUnload(backend_->unloadModels(),
              "[LLMSettings] Unloaded MLX model: ", "[LLMSettings] Failed to unload MLX model: ");
}

}  // namespace velkor::settings::ai

/*
 * Feeds the advanced section of the settings page from the LLMProviderSettings store. The model
 * parameters live in the store: a parameter setter writes the field, storeAdvanced saves the set
 * under the primary model, and the store's change signals come back as advancedChanged. The prompt
 * editor works differently: editedSystemPrompt_ is a draft held here, which
 * saveCustomPromptFromEditor stores and refillPromptEditor overwrites. engineerTarget_ decides
 * whether that draft belongs to the extraction model or the primary one. Without a store, readers
 * return fallbacks and writes to it are dropped.
 */
#include "velkor/settings/ai/advanced_settings_group.hpp"

#include <QLocale>

#include <algorithm>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/settings/ai/llm_settings_presenter.hpp"

namespace velkor::settings::ai {

AdvancedSettingsPresenter::AdvancedSettingsPresenter(QObject* parent) : QObject(parent) {}

void AdvancedSettingsPresenter::setSettings(ai_settings::LLMProviderSettings* settings) {
    if (settings_ == settings) return;
    for (auto& c : settingsLinks_)
        disconnect(c);
    settings_ = settings;
    if (settings_) {
        using S = ai_settings::LLMProviderSettings;
        // Linked before the advancedChanged ones because Qt runs directly connected slots in the
        // order of connection: on a model change the new model's values are loaded first, and
        // views that read on advancedChanged then see them.
        settingsLinks_[0] = connect(settings_, &S::primaryModelChanged, this,
                                    &AdvancedSettingsPresenter::primaryModelChanged);
        // Everything the section shows follows these fields.
        int at = 1;
        // Nine signals fill slots 1 to 9 and the link above holds slot 0, so settingsLinks_ needs
        // at least ten entries, and one more for each signal added here.
        for (auto changed : {&S::primaryModelChanged, &S::primaryProviderChanged,
                             &S::extractionModelChanged, &S::advancedSettingsExpandedChanged,
                             &S::useCustomSystemPromptChanged, &S::customSystemPromptChanged,
                             &S::advancedTemperatureChanged, &S::advancedMaxTokensChanged,
                             &S::advancedTopPChanged})
            settingsLinks_[at++] =
                connect(settings_, changed, this, &AdvancedSettingsPresenter::advancedChanged);
    }
    emit advancedChanged();
}

// Refills the editor whichever target is chosen, unlike primaryModelChanged, so an unsaved draft
// is replaced by the stored prompt.
void AdvancedSettingsPresenter::reload() {
    if (!settings_) return;
    settings_->loadAdvancedSettings(settings_->primaryModel());
    refillPromptEditor();
}

// Ignored until shown_ is set. While the extraction model is the target the draft is kept, since a
// new primary model does not change whose prompt is being edited.
void AdvancedSettingsPresenter::primaryModelChanged() {
    if (!shown_ || !settings_) return;
    settings_->loadAdvancedSettings(settings_->primaryModel());
    if (!engineerTarget_) refillPromptEditor();
}

// The counterpart for the other target: the draft is refilled only when it is the extraction
// model's.
void AdvancedSettingsPresenter::extractionModelMoved() {
    if (settings_ && engineerTarget_) refillPromptEditor();
}

QString AdvancedSettingsPresenter::selectedPromptTarget() const {
    return rawValue(promptTarget());
}

QString AdvancedSettingsPresenter::rawValue(PromptTarget t) {
    return t == PromptTarget::engineerModel ? QStringLiteral("engineer") : QStringLiteral("chat");
}

std::optional<AdvancedSettingsPresenter::PromptTarget>
AdvancedSettingsPresenter::promptTargetFromRawValue(const QString& raw) {
    if (raw == QLatin1String("chat")) return PromptTarget::chatModel;
    if (raw == QLatin1String("engineer")) return PromptTarget::engineerModel;
    return std::nullopt;
}

void AdvancedSettingsPresenter::setSelectedPromptTarget(const QString& raw) {
    const auto target = promptTargetFromRawValue(raw);
    // Unknown names stop here, and so does picking the current target again, which would otherwise
    // reach the refill below and lose the draft.
    if (!target || engineerTarget_ == (*target == PromptTarget::engineerModel)) return;
    engineerTarget_ = *target == PromptTarget::engineerModel;
    emit selectedPromptTargetChanged();
    // Unsaved edits for the earlier target are dropped.
    if (settings_) refillPromptEditor();
}

void AdvancedSettingsPresenter::setEditedSystemPrompt(const QString& v) {
    if (editedSystemPrompt_ == v) return;
    editedSystemPrompt_ = v;
    emit editedSystemPromptChanged();
}

std::pair<QString, bool> AdvancedSettingsPresenter::promptEditorTargetModel() const {
    if (!settings_) return {QString(), engineerTarget_};
    return engineerTarget_ ? std::pair(settings_->extractionModel(), true)
                           : std::pair(settings_->primaryModel(), false);
}

// Needs settings_ to be set; the callers check it. The target's model and its extraction flag are
// taken as one pair, so the prompt is looked up under the same key that saving and erasing use.
void AdvancedSettingsPresenter::refillPromptEditor() {
    const auto [model, isExtraction] = promptEditorTargetModel();
    setEditedSystemPrompt(settings_->getSystemPromptFor(model, isExtraction));
}

// Goes back to the default by removing the stored entry, not by storing the default text; the
// editor then shows what getSystemPromptFor returns without that entry.
void AdvancedSettingsPresenter::loadDefaultPrompt() {
    if (!settings_) return;
    const auto [model, isExtraction] = promptEditorTargetModel();
    // A model named "m1" has its chat prompt under "m1" and its extraction prompt under the prefix
    // followed by "m1", so one model used for both roles keeps two separate prompts.
    const QString key =
        isExtraction
            ? QLatin1String(ai_settings::LLMProviderSettings::extractionPromptPrefix) + model
            : model;
    auto prompts = settings_->customSystemPrompts();
    prompts.erase(key);
    settings_->setCustomSystemPrompts(prompts);
    settings_->save();
    refillPromptEditor();
}

void AdvancedSettingsPresenter::saveCustomPromptFromEditor() {
    if (!settings_) return;
    const auto [model, isExtraction] = promptEditorTargetModel();
    // The no-prompt sentence only stands in for an empty editor: stored, the
    // back end would be told to use it as the model's instructions.
    QString prompt = editedSystemPrompt_;
    if (prompt.trimmed() == QLatin1String(ai_settings::LLMProviderSettings::noPromptPlaceholder))
        prompt.clear();
    settings_->saveCustomPrompt(model, prompt, isExtraction);
    // Read back from the store, so an editor that was emptied shows what the store gives for a
    // model with an empty prompt.
    refillPromptEditor();
}

QStringList AdvancedSettingsPresenter::promptTargetEntries() const {
    if (!settings_) return {};
    return {QStringLiteral("Chat Model (") + settings_->primaryModel() + u')',
            QStringLiteral("The Engineer (") + settings_->extractionModelDisplayLabel() + u')'};
}

bool AdvancedSettingsPresenter::advancedSettingsExpanded() const {
    return settings_ && settings_->advancedSettingsExpanded();
}

void AdvancedSettingsPresenter::setAdvancedSettingsExpanded(bool open) {
    if (!settings_ || settings_->advancedSettingsExpanded() == open) return;
    settings_->setAdvancedSettingsExpanded(open);
    // Written straight to the user defaults under its own key: the open state belongs to the page
    // and not to a model, so storeAdvanced is not involved.
    settings_->userDefaults().setValue("velkor_advanced_settings_expanded", open);
}

// Looked up anew on each call from both the primary model and its provider, so the default
// captions follow a change of either. Without a store the result is an empty-initialised set.
ai_settings::LLMModelDefaults AdvancedSettingsPresenter::currentDefaults() const {
    if (!settings_) return {};
    return settings_->defaultsForModel(settings_->primaryModel().toStdString(),
                                       settings_->primaryProvider());
}

bool AdvancedSettingsPresenter::advancedIsCustom() const {
    return customPromptIsActive() || temperatureIsCustom() || maxTokensIsCustom() ||
           topPIsCustom();
}
bool AdvancedSettingsPresenter::customPromptIsActive() const {
    return settings_ && settings_->hasActiveCustomPrompt();
}
bool AdvancedSettingsPresenter::temperatureIsCustom() const {
    return settings_ && settings_->isCustomTemperature();
}
bool AdvancedSettingsPresenter::maxTokensIsCustom() const {
    return settings_ && settings_->isCustomMaxTokens();
}
bool AdvancedSettingsPresenter::topPIsCustom() const {
    return settings_ && settings_->isCustomTopP();
}

// Saves the parameters under the primary model's name. It dereferences settings_ unchecked, so a
// caller has to return early when there is no store.
void AdvancedSettingsPresenter::storeAdvanced() {
    settings_->saveAdvancedSettings(settings_->primaryModel());
}

bool AdvancedSettingsPresenter::useCustomSystemPrompt() const {
    return settings_ && settings_->useCustomSystemPrompt();
}
void AdvancedSettingsPresenter::setUseCustomSystemPrompt(bool on) {
    if (!settings_ || settings_->useCustomSystemPrompt() == on) return;
    settings_->setUseCustomSystemPrompt(on);
    storeAdvanced();
}
QString AdvancedSettingsPresenter::customSystemPrompt() const {
    return settings_ ? settings_->customSystemPrompt() : QString();
}
void AdvancedSettingsPresenter::setCustomSystemPrompt(const QString& v) {
    if (!settings_ || settings_->customSystemPrompt() == v) return;
    settings_->setCustomSystemPrompt(v);
    storeAdvanced();
}
QString AdvancedSettingsPresenter::customPromptPlaceholder() const {
    // The reference is to a member of the temporary that currentDefaults() returns; binding it
    // directly keeps the whole temporary alive until the function ends.
    const std::string& addition = currentDefaults().systemPromptAddition;
    return addition.empty()
               ? QStringLiteral("Default prompt from model_configs + Vantorel base system prompt.")
               : QString::fromStdString(addition);
}

double AdvancedSettingsPresenter::temperature() const {
    return settings_ ? settings_->advancedTemperature() : 0.0;
}
void AdvancedSettingsPresenter::setTemperature(double v) {
    // A control that writes back the value it was just given stops here and causes no further
    // save.
    if (!settings_ || settings_->advancedTemperature() == v) return;
    settings_->setAdvancedTemperature(v);
    storeAdvanced();
}
int AdvancedSettingsPresenter::maxTokens() const {
    return settings_ ? settings_->advancedMaxTokens() : kMinTokens;
}
void AdvancedSettingsPresenter::setMaxTokens(int v) {
    if (!settings_) return;
    // Stored even when the clamped value is the one shown, so the field
    // snaps back to it.
    settings_->setAdvancedMaxTokens(std::clamp(v, kMinTokens, kMaxTokens));
    storeAdvanced();
    // A write of an unchanged value may raise no signal in the store, so the field is told to read
    // again from here.
    emit advancedChanged();
}
double AdvancedSettingsPresenter::topP() const {
    return settings_ ? settings_->advancedTopP() : 0.0;
}
void AdvancedSettingsPresenter::setTopP(double v) {
    if (!settings_ || settings_->advancedTopP() == v) return;
    settings_->setAdvancedTopP(v);
    storeAdvanced();
}

// Only the sign of by counts: 1 and 120 both move by one kTokenStep. At kMaxTokens a step up is
// clamped back to kMaxTokens, and nothing is stored.
void AdvancedSettingsPresenter::stepMaxTokens(int by) {
    if (!settings_ || by == 0) return;
    const int next =
        std::clamp(maxTokens() + (by > 0 ? kTokenStep : -kTokenStep), kMinTokens, kMaxTokens);
    if (next != maxTokens()) setMaxTokens(next);
}

bool AdvancedSettingsPresenter::commitMaxTokensText(const QString& entry) {
    bool ok = false;
    // Read by the system locale's rules: where the comma groups digits, "4,096" gives 4096. Text
    // that is not a whole number leaves ok false.
    const qlonglong n = QLocale::system().toLongLong(entry.trimmed(), &ok);
    if (!ok) {
        emit advancedChanged();  // the field shows the stored value again
        return false;
    }
    // Clamped while still 64 bits wide: 5000000000 fits a qlonglong but not an int, so it has to
    // become kMaxTokens before the cast.
    setMaxTokens(static_cast<int>(std::clamp<qlonglong>(n, kMinTokens, kMaxTokens)));
    return true;
}

// Rounded for display only: 0.7 shows as "0.70", and the stored double keeps its digits.
QString AdvancedSettingsPresenter::temperatureText() const {
    return QString::asprintf("%.2f", temperature());
}
QString AdvancedSettingsPresenter::maxTokensText() const {
    return QString::number(maxTokens());
}
QString AdvancedSettingsPresenter::topPText() const {
    return QString::asprintf("%.2f", topP());
}
QString AdvancedSettingsPresenter::temperatureDefaultText() const {
    return QString::asprintf("Default: %.2f", currentDefaults().temperature);
}
QString AdvancedSettingsPresenter::maxTokensDefaultText() const {
    return QStringLiteral("Default: ") + QString::number(currentDefaults().maxTokens);
}
QString AdvancedSettingsPresenter::topPDefaultText() const {
    return QString::asprintf("Default: %.2f", currentDefaults().topP);
}

QString AdvancedSettingsPresenter::fixedFontFamily() {
    return LLMSettingsPresenter::fixedFontFamily();
}

void AdvancedSettingsPresenter::resetAdvancedToDefaults() {
    if (settings_) settings_->resetAdvancedSettingsToDefaults();
}

}  // namespace velkor::settings::ai

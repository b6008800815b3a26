// The per-model chat settings (sampling values and the custom prompt under
// keys that end in the model id) and the system prompts shown per model.

#include <QLocale>

#include <algorithm>
#include <cmath>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/foundation/user_defaults.hpp"

namespace velkor::ai_settings {

namespace {

// Fractions closer than this to the default count as the default, so rounding on the way through
// the store or a slider does not mark a value as custom. Against 0.7, 0.70005 is still the default
// and 0.701 is not.
constexpr double kCustomBound = 0.0001;
constexpr int kMinTokens = 100;
constexpr int kMaxTokens = 4000;

// The id is appended unchanged. QSettings folds a backslash into "/" and
// repeated "/" into one, so two ids that differ only so share their values.
QString key(const char* stem, const QString& model) {
    // For example "top_p_" and "gpt-4o" give "top_p_gpt-4o".
    return QLatin1String(stem) + model;
}

// A stored value that holds a number: a number kept by the store as one, or
// text that reads fully as a C-locale number (the INI file keeps text).
// Anything else, a flag or a non-finite value included, counts as missing.
std::optional<double> stored_number(const QVariant& v) {
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    double d = 0;
    // The type is checked first because QVariant would convert a bool as well, and a stored `true`
    // would then pass as 1.0.
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            d = v.toDouble(&ok);
            break;
        case QMetaType::QString: {
            QLocale c = QLocale::c();
            // With separators rejected, "1,800" is not a number and the default applies, while
            // "1800" is read as 1800.
            c.setNumberOptions(QLocale::RejectGroupSeparator);
            d = c.toDouble(v.toString(), &ok);
            break;
        }
        default:
            return std::nullopt;
    }
    // Text such as "nan" can parse successfully. NaN would pass through std::clamp unchanged, and
    // its later cast to int would be undefined.
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

// A stored number without a fraction.
std::optional<double> stored_integer(const QVariant& v) {
    auto d = stored_number(v);
    // "1200.0" is accepted as 1200; "1200.5" counts as missing and is not rounded. The result
    // stays a double so that clamp_tokens() can bound a huge value before it is narrowed.
    if (!d || std::trunc(*d) != *d) return std::nullopt;
    return d;
}

double clamp_unit(double v) {
    return std::clamp(v, 0.0, 1.0);
}

int clamp_tokens(double v) {
    // Clamped before the cast, because casting a double beyond int's range is undefined. 50
    // becomes 100 and 1e12 becomes 4000.
    return int(std::clamp(v, double(kMinTokens), double(kMaxTokens)));
}

bool blank(const QString& s) {
    return s.trimmed().isEmpty();
}

QString prompt_key(const QString& model, bool extraction) {
    // Chat and extraction prompts share one map; the prefix keeps the two entries of a model
    // apart.
    return extraction ? QLatin1String(LLMProviderSettings::extractionPromptPrefix) + model : model;
}

}  // namespace

// Fills the live fields for one model. The defaults depend on primaryProvider_, so the provider
// must be current before this runs. A number out of range is clamped (a temperature of 1.7 loads
// as 1.0), while a missing or unreadable one takes the model's default.
void LLMProviderSettings::loadAdvancedSettings(const QString& model) {
    const LLMModelDefaults d = defaultsForModel(model.toStdString(), primaryProvider_);
    const auto& store = defaults();
    setUseCustomSystemPrompt(store.boolValue(key("use_custom_system_prompt_", model), false));
    setCustomSystemPrompt(store.stringValue(key("custom_prompt_", model)).value_or(QString()));
    const auto temperature = stored_number(store.value(key("temperature_", model)));
    setAdvancedTemperature(temperature ? clamp_unit(*temperature) : d.temperature);
    const auto tokens = stored_integer(store.value(key("max_tokens_", model)));
    setAdvancedMaxTokens(tokens ? clamp_tokens(*tokens) : d.maxTokens);
    const auto topP = stored_number(store.value(key("top_p_", model)));
    setAdvancedTopP(topP ? clamp_unit(*topP) : d.topP);
}

// Writes all five keys, values equal to the defaults included, so a key's presence does not mean
// the user changed it. Clamping applies to what is written; the live fields keep their values.
void LLMProviderSettings::saveAdvancedSettings(const QString& model) {
    auto& store = defaults();
    store.setValue(key("use_custom_system_prompt_", model), useCustomSystemPrompt_);
    store.setValue(key("custom_prompt_", model), customSystemPrompt_);
    store.setValue(key("temperature_", model), clamp_unit(advancedTemperature_));
    store.setValue(key("max_tokens_", model), clamp_tokens(advancedMaxTokens_));
    store.setValue(key("top_p_", model), clamp_unit(advancedTopP_));
}

void LLMProviderSettings::resetAdvancedSettingsToDefaults() {
    const LLMModelDefaults d = defaultsForModel(primaryModel_.toStdString(), primaryProvider_);
    setUseCustomSystemPrompt(false);
    setCustomSystemPrompt(QString());
    setAdvancedTemperature(d.temperature);
    setAdvancedMaxTokens(d.maxTokens);
    setAdvancedTopP(d.topP);
    // Must come last, since it writes the live fields set above. Otherwise chatOverrides(), which
    // reads the store, would go on returning the old values.
    saveAdvancedSettings(primaryModel_);
}

bool LLMProviderSettings::isCustomTemperature() const {
    const LLMModelDefaults d = defaultsForModel(primaryModel_.toStdString(), primaryProvider_);
    return std::abs(advancedTemperature_ - d.temperature) > kCustomBound;
}

bool LLMProviderSettings::isCustomMaxTokens() const {
    const LLMModelDefaults d = defaultsForModel(primaryModel_.toStdString(), primaryProvider_);
    return advancedMaxTokens_ != d.maxTokens;
}

bool LLMProviderSettings::isCustomTopP() const {
    const LLMModelDefaults d = defaultsForModel(primaryModel_.toStdString(), primaryProvider_);
    return std::abs(advancedTopP_ - d.topP) > kCustomBound;
}

bool LLMProviderSettings::hasActiveCustomPrompt() const {
    return useCustomSystemPrompt_ && !blank(customSystemPrompt_);
}

// Reads the store and not the live fields, so it works for any model, the fallback's included, and
// edits reach it only once saved.
LLMAdvancedChatOverrides LLMProviderSettings::chatOverrides(const QString& model,
                                                            LLMProvider provider) const {
    const LLMModelDefaults d = defaultsForModel(model.toStdString(), provider);
    const auto& store = defaults();
    LLMAdvancedChatOverrides out;
    if (store.boolValue(key("use_custom_system_prompt_", model), false)) {
        const QString prompt =
            store.stringValue(key("custom_prompt_", model)).value_or(QString()).trimmed();
        // A blank prompt gives no override even when its switch is on, so the model is not sent an
        // empty system prompt.
        if (!prompt.isEmpty()) out.customSystemPrompt = prompt.toStdString();
    }
    // Every save writes all five keys: only a value away from the default is a deviation.
    if (auto t = stored_number(store.value(key("temperature_", model)))) {
        const double v = clamp_unit(*t);
        if (std::abs(v - d.temperature) > kCustomBound) out.temperatureOverride = v;
    }
    if (auto n = stored_integer(store.value(key("max_tokens_", model)))) {
        // Clamped before the comparison: with a default of 4000, a stored 9000 becomes 4000 and
        // yields no override, while a stored 1500 is passed on.
        const int v = clamp_tokens(*n);
        if (v != d.maxTokens) out.maxTokensOverride = v;
    }
    if (auto p = stored_number(store.value(key("top_p_", model)))) {
        const double v = clamp_unit(*p);
        if (std::abs(v - d.topP) > kCustomBound) out.topPOverride = v;
    }
    return out;
}

// The first prompt found wins. The user's own comes first, if not blank. After that an extraction
// request gets the shared engineer prompt for every model, while a chat request tries the built-in
// prompt, then the model table's addition, then the placeholder.
QString LLMProviderSettings::getSystemPromptFor(const QString& model, bool isExtraction) const {
    if (auto it = customSystemPrompts_.find(prompt_key(model, isExtraction));
        it != customSystemPrompts_.end() && !blank(it->second))
        return it->second;
    if (isExtraction) return engineerPrompt();
    const auto& builtIn = defaultSystemPrompts();
    if (auto it = builtIn.find(model); it != builtIn.end() && !it->second.isEmpty())
        return it->second;
    const auto& configs = builtInModelConfigs();
    if (auto it = configs.find(model.toStdString());
        it != configs.end() && !it->second.systemPromptAddition.empty())
        return QString::fromStdString(it->second.systemPromptAddition);
    return QString::fromLatin1(noPromptPlaceholder);
}

void LLMProviderSettings::saveCustomPrompt(const QString& model, const QString& prompt,
                                           bool isExtraction) {
    // Edits a copy and hands it to the setter, so the change goes through the same path as any
    // other replacement of the map.
    std::map<QString, QString> prompts = customSystemPrompts_;
    // Saving a blank prompt removes the entry, which brings the built-in prompt back in
    // getSystemPromptFor().
    if (blank(prompt))
        prompts.erase(prompt_key(model, isExtraction));
    else
        prompts[prompt_key(model, isExtraction)] = prompt;
    setCustomSystemPrompts(prompts);
    save();
}

}  // namespace velkor::ai_settings

/*
 * Offers the fixed choices for the parameter extraction model to a menu and writes the person's
 * pick to the settings.
 */
#include "velkor/settings/ai/parameter_extraction_section.hpp"

#include <QVariantMap>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/settings/ai/provider_sections.hpp"

namespace velkor::settings::ai {

ParameterExtractionSectionPresenter::ParameterExtractionSectionPresenter(QObject* parent)
    : QObject(parent) {}

void ParameterExtractionSectionPresenter::setSettings(ai_settings::LLMProviderSettings* settings) {
    // Setting the same store again emits nothing, so bound fields are not read again for no
    // reason.
    if (settings_ == settings) return;
    settings_ = settings;
    emit fieldsChanged();
}

QVariantList ParameterExtractionSectionPresenter::extractionEntries() {
    QVariantList out;
    for (const auto& c : extractionChoices())
        out.push_back(QVariantMap{{"value", QString::fromUtf8(c.value)},
                                  {"label", QString::fromUtf8(c.label)}});
    return out;
}

// The index counts in the order of extractionEntries, as both walk extractionChoices. It is -1
// without settings or when the stored model is not among the choices.
int ParameterExtractionSectionPresenter::extractionIndex() const {
    if (!settings_) return -1;
    const auto choices = extractionChoices();
    for (size_t i = 0; i < choices.size(); ++i)
        if (settings_->extractionModel() == QLatin1String(choices[i].value)) return int(i);
    return -1;
}

void ParameterExtractionSectionPresenter::changeExtractionModel(const QString& id) {
    // Choosing the current model again neither saves nor signals.
    if (!settings_ || settings_->extractionModel() == id) return;
    settings_->setExtractionModel(id);
    settings_->save();
    // The signal comes last, so a listener that reads the settings finds the new model there.
    emit modelChosen();
}

}  // namespace velkor::settings::ai

/*
 * Keeps the rows, selection and step range of two model pickers in line with three sources: the
 * parameters, the provider settings and the model availability. A setter swaps a source and
 * rewires the connections; after that, source signals lead to refresh(), which recomputes
 * everything and announces only what differs. User choices go the other way: they are written to
 * the parameters, and the display follows from the parameters' own signals. Each source may be
 * absent.
 */
#include "velkor/create/model_choice_presenter.hpp"

#include <QVariantMap>

#include <cmath>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/create/header_rules.hpp"
#include "velkor/create/model_choice_rules.hpp"
#include "velkor/generation/models/generation_model_store.hpp"
#include "velkor/generation/models/model_availability.hpp"

namespace velkor::create {

using generation::models::ModelAvailability;
using generation::params::ACEStepModel;
using generation::params::LMModel;

namespace {

QString choiceText(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

ModelChoicePresenter::ModelChoicePresenter(QObject* parent) : QObject(parent) {
    // Fills the rows before any source is set, so the pickers have content from the start.
    refresh();
}

void ModelChoicePresenter::setParameters(MusicParametersModel* p) {
    // Setting the same object again would otherwise rebuild the connections and emit stepsChanged
    // for nothing.
    if (p == parameters_.data()) return;
    parameters_ = p;
    rewatch();
}

void ModelChoicePresenter::setSettings(ai_settings::LLMProviderSettings* s) {
    if (s == settings_.data()) return;
    settings_ = s;
    rewatch();
}

void ModelChoicePresenter::setAvailability(generation::models::ModelAvailabilityManager* a) {
    if (a == availability_.data()) return;
    availability_ = a;
    rewatch();
}

// Drops and remakes the connections of all three sources, whichever one was swapped. Clearing
// first keeps a replaced source from still driving this presenter and an unchanged one from being
// connected twice.
void ModelChoicePresenter::rewatch() {
    for (const auto& c : watches_)
        disconnect(c);
    watches_.clear();
    auto keep = [&](QMetaObject::Connection c) { watches_.push_back(std::move(c)); };
    if (auto* p = parameters_.data()) {
        // The step rule: any change of `model`, whoever made it, for as long as the form lives.
        keep(connect(p, &MusicParametersModel::modelChanged, this,
                     &ModelChoicePresenter::onModelChanged));
        keep(connect(p, &MusicParametersModel::lmModelChanged, this, &ModelChoicePresenter::refresh));
        keep(connect(p, &MusicParametersModel::numInferenceStepsChanged, this,
                     &ModelChoicePresenter::stepsChanged));
    }
    if (auto* s = settings_.data()) {
        keep(connect(s, &ai_settings::LLMProviderSettings::generationModeChanged, this,
                     &ModelChoicePresenter::refresh));
        keep(connect(s, &ai_settings::LLMProviderSettings::aceStepPathChanged, this,
                     &ModelChoicePresenter::refresh));
    }
    if (auto* a = availability_.data()) {
        keep(connect(a, &generation::models::ModelAvailabilityManager::cloudModelIdsChanged, this,
                     &ModelChoicePresenter::refresh));
        keep(connect(a, &generation::models::ModelAvailabilityManager::remoteModelIdsChanged, this,
                     &ModelChoicePresenter::refresh));
    }
    refresh();
    // steps() reads through to the parameters, which may now be a different object, and refresh()
    // does not announce that. Attaching parameters does not apply the step rule, so their saved
    // step count survives.
    emit stepsChanged();
}

double ModelChoicePresenter::steps() const {
    return parameters_ ? double(parameters_->value().numInferenceSteps) : 0;
}

QString ModelChoicePresenter::stepsText() const {
    return parameters_ ? QString::number(parameters_->value().numInferenceSteps) : QString();
}

void ModelChoicePresenter::onModelChanged() {
    // The count is overwritten only when stepsOnSelection has a value for the model. It is set
    // before refresh(), so the new step range is announced after the new count is in place.
    if (parameters_)
        if (const auto steps = stepsOnSelection(parameters_->value().model))
            parameters_->setNumInferenceSteps(*steps);
    refresh();
}

// Builds the complete new state in locals, then compares it with the stored state group by group.
// Each group is stored before its signal goes out, so a handler reads the new values of that
// group; groups further down may still hold old ones.
void ModelChoicePresenter::refresh() {
    const auto mode =
        settings_ ? settings_->generationMode() : ai_settings::GenerationMode::localOnly;
    const std::string model = parameters_ ? parameters_->value().model : std::string();
    const std::string lm = parameters_ ? parameters_->value().lmModel : std::string();
    const std::string root =
        availability_ ? availability_->aceStepRoot().string() : std::string();

    QVariantList dit;
    // Stays -1 when the current id matches no row, for example while there are no parameters.
    int ditAt = -1;
    for (ACEStepModel m : generation::params::availableModels()) {
        const std::string id(generation::params::rawValue(m));
        const ModelAvailability a =
            availability_ ? availability_->availability(m, mode) : ModelAvailability::unconfirmed;
        if (id == model) ditAt = int(dit.size());
        dit.push_back(QVariantMap{
            {"id", choiceText(id)},
            {"name", choiceText(*ditModelText(id))},
            {"availability", QString::fromLatin1(availabilityName(a))},
            {"label", a == ModelAvailability::unavailable ? choiceText(availabilityLabel(mode)) : QString()}});
    }
    QVariantList lms;
    int lmAt = -1;
    for (LMModel m : generation::params::allCases<LMModel>()) {
        const std::string id(generation::params::rawValue(m));
        const bool downloaded =
            !root.empty() &&
            generation::models::GenerationModelStore::installedModelDir(id, root).has_value();
        if (id == lm) lmAt = int(lms.size());
        lms.push_back(QVariantMap{{"id", choiceText(id)},
                                  {"name", choiceText(*lmModelText(id))},
                                  {"downloaded", downloaded},
                                  {"detail", choiceText(lmDetail(m, downloaded))}});
    }
    const StepRange range = stepRange(model);
    const QString ditText = choiceText(create::ditDescription(model));
    const QString lmText = choiceText(create::lmDescription(lm));
    if (dit != ditRows_) {
        ditRows_ = dit;
        emit ditRowsChanged();
    }
    if (lms != lmRows_) {
        lmRows_ = lms;
        emit lmRowsChanged();
    }
    // Index and description share one signal. Both are compared because moving from one unknown id
    // to another keeps the index at -1 while the text may change.
    if (ditAt != ditIndex_ || ditText != ditDescription_) {
        ditIndex_ = ditAt;
        ditDescription_ = ditText;
        emit ditIndexChanged();
    }
    if (lmAt != lmIndex_ || lmText != lmDescription_) {
        lmIndex_ = lmAt;
        lmDescription_ = lmText;
        emit lmIndexChanged();
    }
    if (stepMin_ != int(range.min) || stepMax_ != int(range.max)) {
        stepMin_ = int(range.min);
        stepMax_ = int(range.max);
        emit stepRangeChanged();
    }
}

void ModelChoicePresenter::moveInferenceSteps(double value) {
    // Converting NaN or infinity to an integer is undefined in C++, so such values stop here.
    if (!parameters_ || !std::isfinite(value)) return;
    // Cuts the fraction off rather than rounding: 8.9 sets 8.
    parameters_->setNumInferenceSteps(qint64(std::trunc(value)));
}

void ModelChoicePresenter::chooseModel(const QString& id) {
    // Unavailable rows stay choosable here; choosing one only sets `model`.
    if (parameters_) parameters_->setModel(id);
}

void ModelChoicePresenter::chooseLmModel(const QString& id) {
    if (parameters_) parameters_->setLmModel(id);
}

}  // namespace velkor::create

/*
 * Sits between the parameter form and a MusicParametersModel: it formats stored values for
 * display, parses and bounds what the user enters, and writes the result back. It also passes the
 * parameters, settings and model availability on to its helper presenters. Text fields commit
 * through parse functions that use the current locale, and their text signal is sent even when
 * parsing fails, so the field returns to the stored value. The maximum duration depends on the
 * server address in the settings and is cached to detect changes. Without parameters, writes do
 * nothing and the texts are empty.
 */
#include "velkor/create/parameter_form_presenter.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QVariantMap>

#include <cmath>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/create/form_rules.hpp"
#include "velkor/generation/models/model_availability.hpp"

namespace velkor::create {

using generation::params::MusicParameters;

ParameterFormPresenter::ParameterFormPresenter(QObject* parent) : QObject(parent) {
    filePicker_.setPicker(&picker_);
    // The platform posts the system's locale change to the application object.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

// Only observes: the event is passed on to the base class and is not consumed. When locale_ is
// set, a change of the system locale is ignored.
bool ParameterFormPresenter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance() &&
        !locale_)
        signalLocaleTexts();
    return QObject::eventFilter(watched, event);
}

// Covers the texts that are formatted with locale(). A new field shown through locale() belongs
// here too, or it keeps its old digits and separators after a locale change. The duration text is
// formatted without locale() and is therefore left out.
void ParameterFormPresenter::signalLocaleTexts() {
    emit seedTextChanged();
    emit shiftTextChanged();
    emit cfgIntervalStartTextChanged();
    emit cfgIntervalEndTextChanged();
    emit lmTopKTextChanged();
}

void ParameterFormPresenter::setParameters(MusicParametersModel* p) {
    if (p == parameters_.data()) return;
    for (const auto& c : observers_)
        disconnect(c);
    // The old connections go first, so that the previous model can no longer refresh this form.
    // The new pointer then reaches the helper presenters before parametersChanged is emitted, and
    // slots find all of them on the same model.
    observers_.clear();
    parameters_ = p;
    filePicker_.setParameters(p);
    modelChoice_.setParameters(p);
    taskMode_.setParameters(p);
    if (p) {
        observers_.push_back(connect(p, &MusicParametersModel::seedChanged, this,
                                     &ParameterFormPresenter::seedTextChanged));
        observers_.push_back(connect(p, &MusicParametersModel::repaintEndChanged, this,
                                     &ParameterFormPresenter::repaintToEndChanged));
        observers_.push_back(connect(p, &MusicParametersModel::durationChanged, this,
                                     &ParameterFormPresenter::durationTextChanged));
        observers_.push_back(connect(p, &MusicParametersModel::shiftChanged, this,
                                     &ParameterFormPresenter::shiftTextChanged));
        observers_.push_back(connect(p, &MusicParametersModel::cfgIntervalStartChanged, this,
                                     &ParameterFormPresenter::cfgIntervalStartTextChanged));
        observers_.push_back(connect(p, &MusicParametersModel::cfgIntervalEndChanged, this,
                                     &ParameterFormPresenter::cfgIntervalEndTextChanged));
        observers_.push_back(connect(p, &MusicParametersModel::lmTopKChanged, this,
                                     &ParameterFormPresenter::lmTopKTextChanged));
    }
    emit parametersChanged();
    // A new model may hold other values without having emitted any change signal, so the derived
    // texts are announced by hand.
    emit repaintToEndChanged();
    emit durationTextChanged();
    signalLocaleTexts();
}

ai_settings::LLMProviderSettings* ParameterFormPresenter::settings() const {
    return settings_.data();
}

QObject* ParameterFormPresenter::settingsObject() const {
    return settings_.data();
}

void ParameterFormPresenter::setSettingsObject(QObject* o) {
    setSettings(qobject_cast<ai_settings::LLMProviderSettings*>(o));
}

// Swapping the settings updates the cached maximum but does not shorten a duration already stored.
// Only a later address change, handled in onServerAddressChanged, does that.
void ParameterFormPresenter::setSettings(ai_settings::LLMProviderSettings* s) {
    if (s == settings_.data()) return;
    disconnect(settingsWatch_);
    settings_ = s;
    modelChoice_.setSettings(s);
    const double before = lastMax_;
    // Has to come after settings_ is assigned, because maxDuration reads the address from it.
    lastMax_ = maxDuration();
    // Watched while the form lives: a lower maximum lowers only a duration above it.
    if (s)
        settingsWatch_ = connect(s, &ai_settings::LLMProviderSettings::aceStepServerURLChanged, this,
                                 &ParameterFormPresenter::onServerAddressChanged);
    if (lastMax_ != before) emit maxDurationChanged();
    emit llmSettingsChanged();
}

void ParameterFormPresenter::setModelAvailability(QObject* o) {
    if (o == availability_.data()) return;
    availability_ = o;
    // availability_ keeps the object as given, while the model choice receives null if it is of
    // another type.
    modelChoice_.setAvailability(qobject_cast<generation::models::ModelAvailabilityManager*>(o));
    emit storesChanged();
}

void ParameterFormPresenter::setLibrary(QObject* o) {
    if (o == library_.data()) return;
    library_ = o;
    emit storesChanged();
}

// Many address edits leave the maximum unchanged, and these end at the comparison. Otherwise the
// new limit is announced before the duration is lowered. With a new maximum of 240, a duration of
// 300 becomes 240 and one of 120 stays; a higher maximum never lengthens anything.
void ParameterFormPresenter::onServerAddressChanged() {
    const double now = maxDuration();
    if (now == lastMax_) return;
    lastMax_ = now;
    emit maxDurationChanged();
    if (parameters_ && parameters_->value().duration > now) parameters_->setDuration(now);
}

void ParameterFormPresenter::setShowAdvanced(bool v) {
    if (v == showAdvanced_) return;
    showAdvanced_ = v;
    emit showAdvancedChanged();
}

void ParameterFormPresenter::setShowDiffusionControls(bool v) {
    if (v == showDiffusion_) return;
    showDiffusion_ = v;
    emit showDiffusionControlsChanged();
}

void ParameterFormPresenter::setShowLanguageModelControls(bool v) {
    if (v == showLanguageModel_) return;
    showLanguageModel_ = v;
    emit showLanguageModelControlsChanged();
}

void ParameterFormPresenter::setAvailableWidth(double w) {
    if (w == availableWidth_) return;
    // The answer for the old width must be taken before the width is replaced. Most resizes do not
    // cross the threshold and so do not signal a change of picker.
    const bool menu = modePickerIsMenu();
    availableWidth_ = w;
    emit availableWidthChanged();
    if (modePickerIsMenu() != menu) emit modePickerIsMenuChanged();
}

bool ParameterFormPresenter::modePickerIsMenu() const {
    return taskModePickerIsMenu(availableWidth_);
}

// Without settings the rule receives an empty address, so a maximum exists in that case too.
double ParameterFormPresenter::maxDuration() const {
    return create::maxDuration(settings_ ? settings_->aceStepServerURL().toStdString() : std::string());
}

QString ParameterFormPresenter::maxDurationFormatted() const {
    return QString::fromStdString(create::maxDurationFormatted(maxDuration()));
}

QVariantList ParameterFormPresenter::taskModes() const {
    QVariantList out;
    for (const TaskModeInfo& m : create::taskModes())
        out.push_back(QVariantMap{{"mode", QString::fromUtf8(generation::params::rawValue(m.mode))},
                                  {"menuTitle", QString::fromUtf8(m.menuTitle)},
                                  {"symbol", QString::fromUtf8(m.symbol)},
                                  {"segmentTitle", QString::fromUtf8(m.segmentTitle)},
                                  {"description", QString::fromUtf8(m.description)}});
    return out;
}

QStringList ParameterFormPresenter::keyOptions() const {
    QStringList out;
    for (const auto& k : create::keyOptions())
        out << QString::fromStdString(k);
    return out;
}

// No seed gives an empty text, whereas a seed of 0 is shown as a number.
QString ParameterFormPresenter::seedText() const {
    if (!parameters_ || !parameters_->value().seed) return {};
    return locale().toString(qlonglong(*parameters_->value().seed));
}

QString ParameterFormPresenter::durationText() const {
    return parameters_ ? QString::fromStdString(parameters_->value().durationFormatted()) : QString();
}

// Returns -1 when the key is not among the options, as indexOf does; taskModeIndex follows the
// same convention.
int ParameterFormPresenter::keyIndex(const QString& key) const {
    return int(keyOptions().indexOf(key));
}

int ParameterFormPresenter::taskModeIndex(const QString& raw) const {
    const auto& modes = create::taskModes();
    for (std::size_t i = 0; i < modes.size(); ++i)
        if (QString::fromUtf8(generation::params::rawValue(modes[i].mode)) == raw) return int(i);
    return -1;
}

int ParameterFormPresenter::columnCount(double width) const {
    return adaptiveColumns(width).count;
}

double ParameterFormPresenter::columnWidth(double width) const {
    return adaptiveColumns(width).width;
}

bool ParameterFormPresenter::repaintToEnd() const {
    return parameters_ && create::repaintToEnd(parameters_->value());
}

// Going through setValue means that only fields that really differ are signalled, followed by one
// valueChanged.
void ParameterFormPresenter::write(const MusicParameters& p) {
    if (parameters_) parameters_->setValue(p);
}

// ---- the value bindings ----

void ParameterFormPresenter::setLmTopP(double v) {
    // This and the next two setters copy the set, replace one bounded field and write the set
    // back.
    if (!parameters_) return;
    MusicParameters p = parameters_->value();
    p.lmTopP = clampedDouble(v, 0, 1);
    write(p);
}

void ParameterFormPresenter::setShift(double v) {
    if (!parameters_) return;
    MusicParameters p = parameters_->value();
    p.shift = nonNegativeDouble(v);
    write(p);
}

void ParameterFormPresenter::setLmTopK(qint64 v) {
    if (!parameters_) return;
    MusicParameters p = parameters_->value();
    p.lmTopK = nonNegativeInt(v);
    write(p);
}

void ParameterFormPresenter::setCfgIntervalStart(double v) {
    // The rule returns a whole parameter set, so it is free to adjust related fields as well, and
    // they all arrive in one update. The same holds for the interval end, the repaint switch and
    // the stems.
    if (parameters_) write(withCfgIntervalStart(parameters_->value(), v));
}

void ParameterFormPresenter::setCfgIntervalEnd(double v) {
    if (parameters_) write(withCfgIntervalEnd(parameters_->value(), v));
}

void ParameterFormPresenter::setRepaintToEnd(bool on) {
    if (parameters_) write(withRepaintToEnd(parameters_->value(), on));
}

bool ParameterFormPresenter::extractStem(const QString& name) const {
    return parameters_ && create::extractStem(parameters_->value(), name.toStdString());
}

void ParameterFormPresenter::setExtractStem(const QString& name, bool on) {
    if (parameters_) write(withExtractStem(parameters_->value(), name.toStdString(), on));
}

// ---- the primary cards ----

void ParameterFormPresenter::setGenerationMode(const QString& raw) {
    if (parameters_) parameters_->setGenerationMode(raw);
}

void ParameterFormPresenter::setBpm(double v) {
    // Rounded to a whole number before the limits 60 and 160 are applied: 97.6 becomes 98.
    if (parameters_) parameters_->setBpm(clampedDouble(std::round(v), 60, 160));
}

void ParameterFormPresenter::setKey(const QString& key) {
    if (parameters_) parameters_->setKey(key);
}

void ParameterFormPresenter::setDuration(double v) {
    // Dividing, rounding and multiplying gives steps of ten: 47 becomes 4.7, then 5, then 50. An
    // entry of 4 rounds to 0, which is why the lower limit of 10 is applied after the rounding.
    if (parameters_) parameters_->setDuration(clampedDouble(std::round(v / 10) * 10, 10, maxDuration()));
}

void ParameterFormPresenter::setStyle(const QString& style) {
    if (parameters_) parameters_->setStyle(style);
}

// Blank text counts as success and clears the seed. Text that is not a whole number in the current
// locale returns false and leaves the stored seed alone.
bool ParameterFormPresenter::commitSeed(const QString& text) {
    if (!parameters_) return false;
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        clearSeed();
        return true;
    }
    bool ok = false;
    const qlonglong v = locale().toLongLong(t, &ok);
    if (!ok) {
        emit seedTextChanged();  // the field shows the stored seed again
        return false;
    }
    parameters_->setSeed(QVariant::fromValue(v));
    // Needed even when the number is unchanged. Typing " 42 " over a seed of 42 triggers no
    // seedChanged, yet the field must drop the spaces.
    emit seedTextChanged();
    return true;
}

void ParameterFormPresenter::clearSeed() {
    if (parameters_) parameters_->setSeed(QVariant());
    emit seedTextChanged();
}

// ---- guidance and the advanced controls ----

namespace {

// Works for option arrays of any length. Each entry carries the displayed text, the value to store
// and the wording to be spoken.
template <std::size_t N>
QVariantList optionList(const std::array<PickerOption, N>& options) {
    QVariantList out;
    for (const PickerOption& o : options)
        out.push_back(QVariantMap{{"text", QString::fromUtf8(o.shown)},
                                  {"value", QString::fromUtf8(o.stored)},
                                  {"spoken", QString::fromUtf8(o.spoken)}});
    return out;
}

}  // namespace

// Uses the shortest digits that read back as the same double, so 0.1 shows as 0.1 and committing
// an untouched field does not alter the value.
QString ParameterFormPresenter::decimalText(double v) const {
    return locale().toString(v, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> ParameterFormPresenter::parseDecimal(const QString& text) const {
    bool ok = false;
    const double v = locale().toDouble(text.trimmed(), &ok);
    // Infinity and NaN can parse successfully, so they are rejected separately and never reach a
    // setter from a text field.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString ParameterFormPresenter::shiftText() const {
    return parameters_ ? decimalText(parameters_->value().shift) : QString();
}

QString ParameterFormPresenter::cfgIntervalStartText() const {
    return parameters_ ? decimalText(parameters_->value().cfgIntervalStart) : QString();
}

QString ParameterFormPresenter::cfgIntervalEndText() const {
    return parameters_ ? decimalText(parameters_->value().cfgIntervalEnd) : QString();
}

QString ParameterFormPresenter::lmTopKText() const {
    return parameters_ ? locale().toString(qlonglong(parameters_->value().lmTopK)) : QString();
}

QVariantList ParameterFormPresenter::timeSignatureOptions() const {
    return optionList(create::timeSignatureOptions());
}

QVariantList ParameterFormPresenter::vocalLanguageOptions() const {
    return optionList(create::vocalLanguageOptions());
}

QVariantList ParameterFormPresenter::inferMethodOptions() const {
    return optionList(create::inferMethodOptions());
}

int ParameterFormPresenter::timeSignatureIndex(const QString& stored) const {
    return optionIndex(create::timeSignatureOptions(), stored.toStdString());
}

int ParameterFormPresenter::vocalLanguageIndex(const QString& stored) const {
    return optionIndex(create::vocalLanguageOptions(), stored.toStdString());
}

int ParameterFormPresenter::inferMethodIndex(const QString& stored) const {
    return optionIndex(create::inferMethodOptions(), stored.toStdString());
}

QString ParameterFormPresenter::timeSignatureSpoken(const QString& stored) const {
    return QString::fromStdString(create::timeSignatureSpoken(stored.toStdString()));
}

QString ParameterFormPresenter::vocalLanguageSpoken(const QString& stored) const {
    return QString::fromStdString(create::vocalLanguageSpoken(stored.toStdString()));
}

// asprintf ignores the locale, so the separator is always a point, unlike in decimalText. 1.5 with
// two decimals reads "1.50".
QString ParameterFormPresenter::readout(double v, int decimals) const {
    return QString::asprintf("%.*f", decimals, v);
}

void ParameterFormPresenter::moveGuidanceScale(double v) {
    // Snapping happens before the store, so small movements that land on the same step are equal
    // values and emit nothing.
    if (parameters_) parameters_->setGuidanceScale(snapToSlider(v, kCfgGuidanceRange));
}

void ParameterFormPresenter::moveLmTemperature(double v) {
    if (parameters_) parameters_->setLmTemperature(snapToSlider(v, kLmTemperatureRange));
}

void ParameterFormPresenter::moveLmCfgScale(double v) {
    if (parameters_) parameters_->setLmCfgScale(snapToSlider(v, kLmGuidanceRange));
}

void ParameterFormPresenter::moveLmTopP(double v) {
    // Goes through setLmTopP instead of the model's own setter, so the limits 0 and 1 apply here
    // as well.
    setLmTopP(snapToSlider(v, kLmTopPRange));
}

// The result says whether the text was a number, not whether the stored value changed. A number
// that had to be bounded still returns true, and the signal then replaces the typed text with the
// value actually kept.
bool ParameterFormPresenter::commitShift(const QString& text) {
    const auto v = parseDecimal(text);
    if (v) setShift(*v);
    emit shiftTextChanged();  // shows the stored value, the bound one or the old one
    return v.has_value();
}

bool ParameterFormPresenter::commitCfgIntervalStart(const QString& text) {
    const auto v = parseDecimal(text);
    if (v) setCfgIntervalStart(*v);
    emit cfgIntervalStartTextChanged();
    return v.has_value();
}

bool ParameterFormPresenter::commitCfgIntervalEnd(const QString& text) {
    const auto v = parseDecimal(text);
    if (v) setCfgIntervalEnd(*v);
    emit cfgIntervalEndTextChanged();
    return v.has_value();
}

bool ParameterFormPresenter::commitLmTopK(const QString& text) {
    bool ok = false;
    // Parsed as an integer, so a fraction is refused instead of being rounded, and the field falls
    // back to the stored number.
    const qlonglong v = locale().toLongLong(text.trimmed(), &ok);
    if (ok) setLmTopK(v);
    emit lmTopKTextChanged();
    return ok;
}

}  // namespace velkor::create

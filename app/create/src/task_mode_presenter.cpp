/*
 * Adapts the music parameters to the cards that depend on the generation mode. Reads go straight
 * to the parameters model, with fallbacks when none is set, and edits are written back to that
 * model, whose change signals are passed on as this object's own. Nearly all state therefore lives
 * in the model; kept here are the connections and the last reported repaint maximum. Texts, ranges
 * and card lists come from the mode rules, and choosing a file is handed to the shared picker.
 */
#include "velkor/create/task_mode_presenter.hpp"

#include <QFileInfo>
#include <QFontDatabase>
#include <QVariantMap>

#include <limits>

#include "velkor/create/form_rules.hpp"
#include "velkor/create/task_mode_rules.hpp"

namespace velkor::create {

namespace {

QString modeText(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

TaskModePresenter::TaskModePresenter(generation::params::StudioAudioPicker* picker, QObject* parent)
    : QObject(parent), picker_(picker) {}

// Swaps the watched model. The old connections are dropped first, so a model no longer shown
// cannot trigger updates here. Passing null is allowed and leaves the getters on their fallbacks.
void TaskModePresenter::setParameters(MusicParametersModel* p) {
    if (p == parameters_.data()) return;
    for (const auto& c : watches_)
        disconnect(c);
    watches_.clear();
    parameters_ = p;
    if (p) {
        // Stores each connection handle, as the next swap disconnects by handle.
        auto keep = [&](auto signal, auto handler) { watches_.push_back(connect(p, signal, this, handler)); };
        keep(&MusicParametersModel::generationModeChanged, &TaskModePresenter::groupChanged);
        keep(&MusicParametersModel::referenceAudioPathChanged, &TaskModePresenter::referenceChanged);
        keep(&MusicParametersModel::sourceAudioPathChanged, &TaskModePresenter::sourceChanged);
        keep(&MusicParametersModel::coverStrengthChanged, &TaskModePresenter::coverStrengthChanged);
        keep(&MusicParametersModel::repaintStartChanged, &TaskModePresenter::repaintStartChanged);
        keep(&MusicParametersModel::repaintEndChanged, &TaskModePresenter::repaintEndChanged);
        // The maximum is derived from the duration and does not always move with it: going from
        // 0.5 to 0.8 leaves it at 1, so no signal is sent.
        watches_.push_back(connect(p, &MusicParametersModel::durationChanged, this, [this] {
            if (repaintMax() == lastMax_) return;
            lastMax_ = repaintMax();
            emit repaintMaxChanged();
        }));
    }
    // The baseline must be taken from the new model before any later duration change is compared
    // with it. The signals then go out unconditionally, because any of the values may differ
    // between the two models.
    lastMax_ = repaintMax();
    emit groupChanged();
    emit referenceChanged();
    emit sourceChanged();
    emit coverStrengthChanged();
    emit repaintMaxChanged();
    emit repaintStartChanged();
    emit repaintEndChanged();
}

// The list is empty without a model and also for a mode that has no group, such as text to music.
QStringList TaskModePresenter::cards() const {
    QStringList out;
    if (!parameters_) return out;
    if (const auto g = modeGroup(parameters_->value().generationMode))
        for (const auto& c : g->cards)
            out << modeText(c);
    return out;
}

QString TaskModePresenter::browseLabel() const {
    const auto g = parameters_ ? modeGroup(parameters_->value().generationMode) : std::nullopt;
    return g ? modeText(g->browseLabel) : QString();
}

QString TaskModePresenter::fileHint() const {
    const auto g = parameters_ ? modeGroup(parameters_->value().generationMode) : std::nullopt;
    return g ? modeText(g->fileHint) : QString();
}

// Just the last path component is returned; an empty path gives an empty name.
QString TaskModePresenter::referenceFileName() const {
    return parameters_ ? QFileInfo(modeText(parameters_->value().referenceAudioPath)).fileName()
                       : QString();
}

QString TaskModePresenter::sourceFileName() const {
    return parameters_ ? QFileInfo(modeText(parameters_->value().sourceAudioPath)).fileName()
                       : QString();
}

double TaskModePresenter::coverStrength() const {
    return parameters_ ? parameters_->value().coverStrength : 0;
}

// The create:: prefix is needed because this member hides the free function of the same name. The
// same holds for the spoken form below.
QString TaskModePresenter::coverStrengthText() const {
    return modeText(create::coverStrengthText(coverStrength()));
}

QString TaskModePresenter::coverStrengthSpoken() const {
    return modeText(create::coverStrengthSpoken(coverStrength()));
}

// Without a model the duration counts as 0, for which repaintRange gives a maximum of 1.
double TaskModePresenter::repaintMax() const {
    return repaintRange(parameters_ ? parameters_->value().duration : 0).high;
}

double TaskModePresenter::repaintStart() const {
    return parameters_ ? parameters_->value().repaintStart : 0;
}

// The fallback is -1 here, unlike the 0 used for the start.
double TaskModePresenter::repaintEnd() const {
    return parameters_ ? parameters_->value().repaintEnd : -1;
}

QString TaskModePresenter::repaintStartText() const {
    return modeText(formatSeconds(repaintStart()));
}

QString TaskModePresenter::repaintEndText() const {
    return modeText(formatSeconds(repaintEnd()));
}

// "name" carries the raw stem name and "label" the capitalised form for display, so code that
// needs the identifier should read "name".
QVariantList TaskModePresenter::stemOptions() const {
    QVariantList out;
    for (std::string_view name : kExtractStems)
        out.push_back(QVariantMap{{"name", modeText(std::string(name))},
                                  {"label", modeText(stemLabel(name))}});
    return out;
}

QStringList TaskModePresenter::legoPresets() const {
    QStringList out;
    for (std::string_view p : kLegoPresets)
        out << modeText(std::string(p));
    return out;
}

QString TaskModePresenter::fixedFamily() const {
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

// Infinity as the upper width sets no finite cap on a cell, and just the column count is taken
// from the result.
int TaskModePresenter::stemColumns(double width) const {
    return adaptiveColumns(width, 90, std::numeric_limits<double>::infinity(), 8).count;
}

int TaskModePresenter::presetColumns(double width) const {
    return adaptiveColumns(width, 72, std::numeric_limits<double>::infinity(), 6).count;
}

// Any target other than "reference" selects the source file. The target is set before the picker
// is presented, so whatever reacts to the presentation already finds the right one.
void TaskModePresenter::browse(const QString& target) {
    if (!picker_) return;
    picker_->target = target == QLatin1String("reference")
                          ? generation::params::StudioAudioPickTarget::reference
                          : generation::params::StudioAudioPickTarget::source;
    picker_->setIsPresented(true);
}

// An empty path stands for no file. No signal is sent from here: the update arrives through the
// model's own change signal, as with the other edits below.
void TaskModePresenter::clearReference() {
    if (parameters_) parameters_->setReferenceAudioPath(QString());
}

void TaskModePresenter::clearSource() {
    if (parameters_) parameters_->setSourceAudioPath(QString());
}

void TaskModePresenter::moveCoverStrength(double position) {
    if (parameters_) parameters_->setCoverStrength(snapToSlider(position, kCoverStrengthRange));
}

// The range is worked out from the duration at the time of the move, so the same slider position
// can snap differently after the duration changes.
void TaskModePresenter::moveRepaintStart(double position) {
    if (parameters_)
        parameters_->setRepaintStart(snapToSlider(position, repaintRange(parameters_->value().duration)));
}

void TaskModePresenter::moveRepaintEnd(double position) {
    if (parameters_)
        parameters_->setRepaintEnd(snapToSlider(position, repaintRange(parameters_->value().duration)));
}

// Passed on as typed, and no signal for this field is relayed by this class.
void TaskModePresenter::setLegoInstruction(const QString& text) {
    if (parameters_) parameters_->setLegoInstruction(text);
}

}  // namespace velkor::create

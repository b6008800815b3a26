/*
 * Connects the view model's signals to one refresh() and converts the resulting frame into lists
 * of maps for QML. The setters write the view model's plain revise fields, which announce nothing,
 * so they call refresh() themselves. Actions such as generate() and commit() do not; their effects
 * arrive through the signals connected in setModel(). Without a view model the setters and actions
 * on it do nothing.
 */
#include "velkor/studio/inspector/inspector_presenter.hpp"

#include <algorithm>
#include <cmath>

#include "velkor/foundation/toast_manager.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio {

using engine_client::StudioStemKind;

namespace {

QString inspector_qs(const std::string& s) {
    return QString::fromStdString(s);
}

QVariantList row_list(const std::vector<StudioInspectorRow>& rows) {
    QVariantList out;
    for (const auto& r : rows)
        out.append(QVariantMap{{"key", inspector_qs(r.key)}, {"value", inspector_qs(r.value)}});
    return out;
}

// The takes browser maps stem names to the same tokens in take_stem_token(); change both together
// or a stem gets two colours.
QString inspector_stem_token(StudioStemKind k) {
    switch (k) {
        case StudioStemKind::vocals:
            return "stemVocals";
        case StudioStemKind::drums:
            return "stemDrums";
        case StudioStemKind::bass:
            return "stemBass";
        case StudioStemKind::other:
            return "stemOther";
        case StudioStemKind::imported:
            return "stemImported";
    }
    // Reached only by a value outside the enumerators.
    return "stemOther";
}

QColor inspector_stem_color(StudioStemKind k) {
    return theme::studio_token(inspector_stem_token(k).toStdString());
}

}  // namespace

StudioInspectorPresenter::StudioInspectorPresenter(QObject* parent) : QObject(parent) {}

void StudioInspectorPresenter::setModel(StudioViewModel* m) {
    if (model_ == m) return;
    // Dropped before the new view model is stored, so the old one can no longer trigger a refresh.
    // On the first call the handles are empty, and disconnecting an empty handle does nothing.
    for (auto& c : connections_)
        disconnect(c);
    model_ = m;
    if (m) {
        int i = 0;
        // The braced list needs its member pointers to have one type; a signal with a different
        // signature needs a connect of its own. The index i runs from 0 to 6 and fills
        // connections_ exactly.
        for (auto signal :
             {&StudioViewModel::snapshotChanged, &StudioViewModel::selectionChanged,
              &StudioViewModel::auditionChanged, &StudioViewModel::revisingChanged,
              &StudioViewModel::finalizingChanged, &StudioViewModel::perStemMixChanged,
              &StudioViewModel::reviseArmedChanged})
            connections_[i++] = connect(m, signal, this, &StudioInspectorPresenter::refresh);
    }
    emit modelChanged();
    // Needed because the new view model may already have state and emits nothing merely for being
    // attached. It also clears the old content when m is null.
    refresh();
}

void StudioInspectorPresenter::refresh() {
    StudioInspectorFrame next = model_ ? studio_inspector_frame(*model_) : StudioInspectorFrame{};
    // Keep these texts equal to the ones project_panel() gives without a snapshot, so the panel
    // reads the same with no view model as with no project.
    if (!model_) {
        // No view model: the project panel of no project.
        next.projectRows = {{"Name", "-"},
                            {"Tempo", "0.0 BPM"},
                            {"Key", "-"},
                            {"Length", "0 bars"},
                            {"Tracks", "0"}};
        next.provenanceRows = {{"Audio", "-"}, {"Manifest", "builds on export"}};
    }
    // A signal that leaves the panel's content as it was ends here, and no binding is evaluated
    // again.
    if (next == frame_) return;
    frame_ = std::move(next);
    emit changed();
}

QString StudioInspectorPresenter::panel() const {
    switch (frame_.panel) {
        case StudioInspectorPanel::project:
            return "project";
        case StudioInspectorPanel::lineage:
            return "lineage";
        case StudioInspectorPanel::setup:
            return "setup";
        case StudioInspectorPanel::audition:
            return "audition";
    }
    return "project";
}

QVariantList StudioInspectorPresenter::projectRows() const {
    return row_list(frame_.projectRows);
}
QVariantList StudioInspectorPresenter::provenanceRows() const {
    return row_list(frame_.provenanceRows);
}
QVariantList StudioInspectorPresenter::lineageRows() const {
    return row_list(frame_.lineageRows);
}

QVariantList StudioInspectorPresenter::chips() const {
    QVariantList out;
    for (const auto& c : frame_.chips)
        out.append(
            QVariantMap{{"stem", inspector_qs(std::string(engine_client::raw_value(c.kind)))},
                        {"label", inspector_qs(c.label)},
                        {"on", c.on},
                        {"color", inspector_stem_color(c.kind)},
                        {"accessibleName", inspector_qs(c.accessibleName)},
                        {"accessibleValue", inspector_qs(c.accessibleValue)}});
    return out;
}

QVariantList StudioInspectorPresenter::takeRows() const {
    QVariantList out;
    // -1 stands in for the Original row's empty variant, so QML gets an int in each row. It cannot
    // clash with "Take 1", whose index is 0.
    for (const auto& r : frame_.takeRows)
        out.append(QVariantMap{{"variant", r.variant ? *r.variant : -1},
                               {"label", inspector_qs(r.label)},
                               {"key", inspector_qs(r.key)},
                               {"picked", r.picked},
                               {"accessibleName", inspector_qs(r.accessibleName)},
                               {"accessibleValue", inspector_qs(r.accessibleValue)}});
    return out;
}

QVariantList StudioInspectorPresenter::stemRows() const {
    QVariantList out;
    for (const auto& r : frame_.stemRows) {
        QVariantList buttons;
        for (const auto& b : r.buttons)
            buttons.append(QVariantMap{{"variant", b.variant},
                                       {"number", inspector_qs(b.number)},
                                       {"lit", b.lit},
                                       {"accessibleName", inspector_qs(b.accessibleName)},
                                       {"accessibleValue", inspector_qs(b.accessibleValue)}});
        out.append(
            QVariantMap{{"stem", inspector_qs(std::string(engine_client::raw_value(r.stem)))},
                        {"name", inspector_qs(r.name)},
                        {"color", inspector_stem_color(r.stem)},
                        {"buttons", buttons}});
    }
    return out;
}

void StudioInspectorPresenter::setInstruction(const QString& v) {
    if (!model_) return;
    model_->reviseInstruction = v.toStdString();
    refresh();
}

// Zero and negative counts become 1.
void StudioInspectorPresenter::setVariantCount(int v) {
    if (!model_) return;
    // A revise makes at most kReviseMaxVariants takes: a larger count would
    // promise takes that never come.
    model_->reviseVariantCount = std::clamp(v, 1, kReviseMaxVariants);
    // If the clamped count equals the present one, the frame is unchanged and nothing is
    // signalled.
    refresh();
}

void StudioInspectorPresenter::stepVariants(int delta) {
    // Steps from the view model's field and leaves the limits to setVariantCount(), so a step past
    // either end stays at the bound.
    if (model_) setVariantCount(model_->reviseVariantCount + delta);
}

void StudioInspectorPresenter::setKeepLyrics(bool v) {
    if (!model_) return;
    model_->reviseKeepLyrics = v;
    refresh();
}

void StudioInspectorPresenter::setCrossfadeMs(double v) {
    // NaN has to stop here: std::clamp would let it through, and whole_ms() would then cast it to
    // an integer, which is undefined.
    if (!model_ || !std::isfinite(v)) return;
    // Steps are counted from the minimum: 18 gives (18 - 5) / 5 = 2.6, rounded to 3, so 5 + 3 * 5
    // = 20. The maximum is itself nine steps up, so the clamp below cannot land between steps; 100
    // ends at 50.
    const double stepped =
        kCrossfadeMin + std::round((v - kCrossfadeMin) / kCrossfadeStep) * kCrossfadeStep;
    model_->reviseCrossfadeMs = std::clamp(stepped, kCrossfadeMin, kCrossfadeMax);
    refresh();
}

void StudioInspectorPresenter::setSeedText(const QString& v) {
    if (!model_) return;
    // Kept as typed, without parsing, so the field shows the same text again.
    model_->reviseSeedText = v.toStdString();
    refresh();
}

void StudioInspectorPresenter::toggleScope(const QString& stem) {
    if (!model_) return;
    const auto kind = engine_client::from_raw<StudioStemKind>(stem.toStdString());
    // Ignores names that are no stem kind, and also imported, which has no chip in the setup panel
    // to show or undo it.
    if (!kind || *kind == StudioStemKind::imported) return;
    auto& scope = model_->reviseScope;
    // erase returns how many entries it removed. Zero means the stem was out of scope, so it is
    // put in.
    if (!scope.erase(*kind)) scope.insert(*kind);
    refresh();
}

void StudioInspectorPresenter::generate() {
    if (model_) model_->generateRevise();
}

void StudioInspectorPresenter::cancel() {
    if (!model_) return;
    // No refresh() follows, because selectionChanged and reviseArmedChanged are both connected to
    // it.
    model_->setSelection(StudioSelection::empty);
    model_->setReviseArmed(false);
}

void StudioInspectorPresenter::pickOriginal() {
    if (model_) model_->auditionOriginal();
}

void StudioInspectorPresenter::pickVariant(int index) {
    if (model_) model_->auditionVariant(index);
}

void StudioInspectorPresenter::pickStemVariant(const QString& stem, int variant) {
    if (!model_) return;
    // An unknown stem name is ignored. Unlike toggleScope(), imported is passed on.
    if (const auto kind = engine_client::from_raw<StudioStemKind>(stem.toStdString()))
        model_->auditionStemVariant(*kind, variant);
}

void StudioInspectorPresenter::commit() {
    if (model_) model_->commitAudition();
}

void StudioInspectorPresenter::discard() {
    if (model_) model_->discardAudition();
}

// Shows a notice and touches neither the view model nor the audition.
void StudioInspectorPresenter::retake() {
    foundation::ToastManager::shared().show("Retake wires into generation in a later build.",
                                            foundation::ToastStyle::Info, 3);
}

void StudioInspectorPresenter::moreLikeThis() {
    foundation::ToastManager::shared().show(
        "Prompt prefill wires into generation in a later build.", foundation::ToastStyle::Info, 3);
}

}  // namespace velkor::studio

/*
 * Turns the view model's snapshots into what the mixer dock shows, and edits in the dock into
 * calls on the view model. On each snapshotChanged, adopt merges the tracks into the strips' list
 * model and stores the master state, from which the display texts are built. Edits find their
 * track by its text id and go to the view model, not to the local rows, so the dock shows a change
 * when adopt next reads a snapshot that has it. Without a snapshot there are no strips and a
 * fallback master is shown; without a view model, edits do nothing.
 */
#include "velkor/studio/mixer/mixer_dock.hpp"

#include <algorithm>
#include <cmath>

#include "velkor/studio/mixer/mixer_text.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio {

using engine_client::StudioMasterSnapshot;
using engine_client::StudioStemKind;
using engine_client::StudioTrackSnapshot;
namespace cmd = engine_client::cmd;

// ---- layout ----

double StudioMixerStripLayout::maxScroll() const {
    // Zero when the strips fit. Content of 900 in a viewport of 600 leaves 300 to scroll.
    return std::max(0.0, contentWidth - std::max(viewportWidth, 1.0));
}

double StudioMixerStripLayout::clamped() const {
    // scrollX can fall out of range when the content narrows or the viewport widens, so it is
    // limited on reading instead of being rewritten at each resize.
    return std::min(std::max(scrollX, 0.0), maxScroll());
}

double StudioMixerStripLayout::nudged(double direction) const {
    // Starts from the clamped position so that a stale offset does not swallow the step: with a
    // maximum of 300, a pitch of 100 and scrollX at 500, a nudge of -1 gives 200, where the raw
    // offset would give 300.
    return std::min(std::max(clamped() + direction * pitch, 0.0), maxScroll());
}

QString studio_collapsed_volume_readout(const StudioMasterSnapshot& m) {
    const QString level = QString::asprintf("%+.1f dB", m.volumeDB);
    const QString loudness = m.lufsIntegrated ? QString::asprintf("%.1f LUFS", *m.lufsIntegrated)
                                              : QStringLiteral("LUFS pending");
    return level + QStringLiteral(" \u00B7 ") + loudness;
}

StudioMasterSnapshot studio_fallback_master() {
    // Stands in until a snapshot arrives. Its limiter values are also what the limiter setters of
    // the dock send along if they are used before then.
    StudioMasterSnapshot m;
    m.volumeDB = 0;
    m.lufsIntegrated.reset();
    m.limiterCeilingDBTP = -1;
    m.limiterEnabled = false;
    m.limiterReleaseMs = 50;
    m.lufsShortTerm.reset();
    m.correlation.reset();
    // studio_level_text shows a level of -120 as two dashes.
    m.meter = {-120, -120, -120, 0};
    return m;
}

QColor studio_stem_color(StudioStemKind kind) {
    switch (kind) {
        case StudioStemKind::vocals:
            return theme::studio_token("stemVocals");
        case StudioStemKind::drums:
            return theme::studio_token("stemDrums");
        case StudioStemKind::bass:
            return theme::studio_token("stemBass");
        case StudioStemKind::other:
            return theme::studio_token("stemOther");
        case StudioStemKind::imported:
            return theme::studio_token("stemImported");
    }
    // Reached only by a value outside the enumerators. The switch has no default case, so a
    // compiler can warn when a new kind is not handled.
    return theme::studio_token("stemOther");
}

// ---- strips ----

namespace {

QVariantList eq_list(const std::vector<engine_client::StudioEqBand>& bands) {
    QVariantList out;
    for (const auto& b : bands)
        out.append(QVariantMap{{QStringLiteral("index"), b.index},
                               {QStringLiteral("freqHz"), b.freqHz},
                               {QStringLiteral("gainDB"), b.gainDB},
                               {QStringLiteral("q"), b.q}});
    return out;
}

// The roles whose values differ between two states of one track.
QList<int> changed_roles(const StudioTrackSnapshot& a, const StudioTrackSnapshot& b) {
    using R = StudioMixerStripsModel;
    // Lets a snapshot that moves only the meters notify the view of just those roles. A new role
    // needs a line here as well, or existing rows keep showing its old value. The track id has no
    // line because rows are compared only once their ids match.
    QList<int> roles;
    if (a.name != b.name) roles << R::NameRole;
    if (a.kind != b.kind) roles << R::StemColorRole;
    if (a.muted != b.muted) roles << R::MutedRole;
    if (a.soloed != b.soloed) roles << R::SoloedRole;
    if (a.volumeDB != b.volumeDB) roles << R::VolumeRole;
    if (a.pan != b.pan) roles << R::PanRole;
    if (a.sendA != b.sendA) roles << R::SendARole;
    if (a.sendB != b.sendB) roles << R::SendBRole;
    if (a.eq != b.eq) roles << R::EqRole;
    if (a.meter.peakDB != b.meter.peakDB) roles << R::PeakRole;
    if (a.meter.rmsDB != b.meter.rmsDB) roles << R::RmsRole;
    return roles;
}

}  // namespace

StudioMixerStripsModel::StudioMixerStripsModel(QObject* parent) : QAbstractListModel(parent) {}

int StudioMixerStripsModel::rowCount(const QModelIndex& parent) const {
    // Qt expects a list model to report no children for a valid parent.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant StudioMixerStripsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const StudioTrackSnapshot& t = rows_[static_cast<size_t>(index.row())];
    switch (role) {
        case TrackIdRole:
            return QString::fromStdString(t.id.text());
        case NameRole:
            return QString::fromStdString(t.name);
        case StemColorRole:
            return studio_stem_color(t.kind);
        case MutedRole:
            return t.muted;
        case SoloedRole:
            return t.soloed;
        case VolumeRole:
            return t.volumeDB;
        case PanRole:
            return t.pan;
        case SendARole:
            return t.sendA;
        case SendBRole:
            return t.sendB;
        case EqRole:
            return eq_list(t.eq);
        case PeakRole:
            return t.meter.peakDB;
        case RmsRole:
            return t.meter.rmsDB;
        default:
            return {};
    }
}

QHash<int, QByteArray> StudioMixerStripsModel::roleNames() const {
    // QML delegates bind to these names, so renaming one breaks the view without a compile error.
    return {{TrackIdRole, "trackId"}, {NameRole, "name"},     {StemColorRole, "stemColor"},
            {MutedRole, "muted"},     {SoloedRole, "soloed"}, {VolumeRole, "volumeDB"},
            {PanRole, "pan"},         {SendARole, "sendA"},   {SendBRole, "sendB"},
            {EqRole, "eqBands"},      {PeakRole, "peakDB"},   {RmsRole, "rmsDB"}};
}

// Edits the rows in place instead of resetting the model, so a view can keep its delegates and
// their state. Track ids must be unique. After step i of the second pass, rows 0 to i equal tracks
// 0 to i; as the first pass removed every row missing from tracks, nothing is left over at the
// end. Rows A B C with tracks C A D: B leaves, C moves to row 0, A already matches and D is
// inserted.
void StudioMixerStripsModel::update(const std::vector<StudioTrackSnapshot>& tracks) {
    const auto has = [](const std::vector<StudioTrackSnapshot>& list,
                        const engine_client::Uuid& id) {
        return std::any_of(list.begin(), list.end(), [&](const auto& t) { return t.id == id; });
    };
    // Gone tracks leave, from the end so rows keep their places.
    for (int i = rowCount() - 1; i >= 0; --i) {
        if (has(tracks, rows_[static_cast<size_t>(i)].id)) continue;
        // Qt needs the begin call before the rows change and the end call after, here and in the
        // moves and inserts below.
        beginRemoveRows({}, i, i);
        rows_.erase(rows_.begin() + i);
        endRemoveRows();
    }
    // Then each position takes its track: moved up from later, or new.
    for (size_t i = 0; i < tracks.size(); ++i) {
        const auto& want = tracks[i];
        if (i < rows_.size() && rows_[i].id == want.id) {
            const QList<int> roles = changed_roles(rows_[i], want);
            rows_[i] = want;
            // An empty role list tells Qt that every role may have changed, so an unchanged row
            // must not emit at all.
            if (!roles.isEmpty()) emit dataChanged(index(int(i)), index(int(i)), roles);
            continue;
        }
        // The search can start at i because the rows before it are already settled.
        const auto at = std::find_if(rows_.begin() + long(i), rows_.end(),
                                     [&](const auto& t) { return t.id == want.id; });
        if (at != rows_.end()) {
            const int from = int(at - rows_.begin());
            // The source lies after i, since row i itself did not match. Moving upwards, the
            // destination Qt expects is simply the final row; for a move down it would be one
            // further.
            beginMoveRows({}, from, from, {}, int(i));
            // Taken out first, because erase destroys the element and invalidates the iterator.
            StudioTrackSnapshot moved = std::move(*at);
            rows_.erase(at);
            rows_.insert(rows_.begin() + long(i), std::move(moved));
            endMoveRows();
            // The move carried the old values along, so the differences are announced separately,
            // once endMoveRows has made the new row numbers valid.
            const QList<int> roles = changed_roles(rows_[i], want);
            rows_[i] = want;
            if (!roles.isEmpty()) emit dataChanged(index(int(i)), index(int(i)), roles);
        } else {
            beginInsertRows({}, int(i), int(i));
            rows_.insert(rows_.begin() + long(i), want);
            endInsertRows();
        }
    }
}

// ---- master texts ----

StudioMasterStripTexts StudioMasterStripTexts::of(const StudioMasterSnapshot& m) {
    StudioMasterStripTexts t;
    t.lufsIntegrated = studio_level_text(m.lufsIntegrated, {});
    t.lufsShortTerm = studio_level_text(m.lufsShortTerm, {});
    if (m.correlation) {
        const double c = *m.correlation;
        t.correlation = QString::asprintf("%+.2f", c);
        t.correlationSpoken = QString::asprintf("%.2f", c);
        // Below 0 is bad, from 0 up to but not including 0.4 is warn, and 0.4 itself is already
        // good. These are token names, which masterTexts resolves to colors.
        t.correlationColor = c < 0     ? QStringLiteral("bad")
                             : c < 0.4 ? QStringLiteral("warn")
                                       : QStringLiteral("good");
    } else {
        t.correlation = QStringLiteral("--");
        t.correlationSpoken = QStringLiteral("silent");
        t.correlationColor = QStringLiteral("faint");
    }
    const double gr = m.meter.gainReductionDB;
    // Reduction is a positive amount, so 3.2 shows as -3.2. Without the threshold, a value such as
    // 0.04 would be rounded to -0.0.
    if (gr > 0.05) {
        t.gainReduction = QString::asprintf("-%.1f", gr);
        t.gainReductionColor = QStringLiteral("warn");
    } else {
        t.gainReduction = QStringLiteral("0.0");
        t.gainReductionColor = QStringLiteral("dim");
    }
    t.truePeak =
        QStringLiteral("TP ") + studio_level_text(m.meter.truePeakDB, QStringLiteral("dBTP"));
    // Not a measured level but a fixed 4 dB below the true peak: -6 gives -10.
    t.truePeakRmsDB = m.meter.truePeakDB - 4;
    // The help key follows the current state, while the label names what a press will do, so an
    // enabled limiter reads "Disable limiter".
    t.limiterHelp = m.limiterEnabled ? QStringLiteral("mixer.master.limiter.on")
                                     : QStringLiteral("mixer.master.limiter.off");
    t.limiterLabel =
        m.limiterEnabled ? QStringLiteral("Disable limiter") : QStringLiteral("Enable limiter");
    return t;
}

// ---- dock ----

StudioMixerDock::StudioMixerDock(QObject* parent)
    : QObject(parent),
      strips_(new StudioMixerStripsModel(this)),
      master_(studio_fallback_master()) {}

void StudioMixerDock::setModel(StudioViewModel* m) {
    if (m == model_) return;
    // Also drops the lambda connected below, since it was connected with this as its context
    // object. Otherwise the old model would still update the dock.
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = m;
    if (m) {
        connect(m, &StudioViewModel::snapshotChanged, this, &StudioMixerDock::adopt);
        connect(m, &StudioViewModel::mixerCollapsedChanged, this,
                &StudioMixerDock::collapsedChanged);
        connect(m, &StudioViewModel::commandRefused, this, [this] {
            ++refusals_;
            emit refusalsChanged();
        });
    }
    emit modelChanged();
    emit collapsedChanged();
    // Pulls the new model's state at once instead of waiting for its next snapshotChanged. With a
    // null model this empties the strips.
    adopt();
}

void StudioMixerDock::adopt() {
    const auto* snap = model_ ? &model_->snapshot() : nullptr;
    // No model and a model without a snapshot are treated alike.
    const bool has = snap && snap->has_value();
    strips_->update(has ? (*snap)->tracks : std::vector<StudioTrackSnapshot>{});
    const StudioMasterSnapshot m = has ? (*snap)->master : studio_fallback_master();
    if (!(m == master_)) {
        // Stored before the signal, because listeners read it back through masterTexts.
        master_ = m;
        emit masterChanged();
    }
}

QVariantMap StudioMixerDock::masterTexts() const {
    const auto t = StudioMasterStripTexts::of(master_);
    return {
        {QStringLiteral("lufsIntegrated"), t.lufsIntegrated},
        {QStringLiteral("lufsShortTerm"), t.lufsShortTerm},
        {QStringLiteral("correlation"), t.correlation},
        {QStringLiteral("correlationSpoken"), t.correlationSpoken},
        {QStringLiteral("correlationColor"), theme::studio_token(t.correlationColor.toStdString())},
        {QStringLiteral("gainReduction"), t.gainReduction},
        {QStringLiteral("gainReductionColor"),
         theme::studio_token(t.gainReductionColor.toStdString())},
        {QStringLiteral("truePeak"), t.truePeak},
        {QStringLiteral("truePeakRmsDB"), t.truePeakRmsDB},
        {QStringLiteral("limiterHelp"), t.limiterHelp},
        {QStringLiteral("limiterLabel"), t.limiterLabel}};
}

void StudioMixerDock::setStripsWidth(double w) {
    // Returning on an equal value keeps a two-way binding from echoing, here and in the next two
    // setters.
    if (w == stripsWidth_) return;
    stripsWidth_ = w;
    emit layoutChanged();
}

void StudioMixerDock::setViewportWidth(double w) {
    if (w == viewportWidth_) return;
    viewportWidth_ = w;
    emit layoutChanged();
}

void StudioMixerDock::setScrollX(double x) {
    if (x == scrollX_) return;
    scrollX_ = x;
    emit layoutChanged();
}

void StudioMixerDock::toggleCollapsed() {
    if (model_) model_->setMixerCollapsed(!model_->mixerCollapsed());
}

void StudioMixerDock::nudge(double direction) {
    // The target is already in range, so a nudge against either end stores the same offset and
    // emits nothing.
    setScrollX(layout().nudged(direction));
}

void StudioMixerDock::undo() {
    if (model_) model_->undo();
}

void StudioMixerDock::redo() {
    if (model_) model_->redo();
}

const StudioTrackSnapshot* StudioMixerDock::track(const QString& id) const {
    // QML hands ids over as strings, so the comparison is on text. The result points into the rows
    // of strips_ and must not be kept, as the next update can move or remove them.
    for (const auto& t : strips_->tracks())
        if (QString::fromStdString(t.id.text()) == id) return &t;
    return nullptr;
}

void StudioMixerDock::setPan(const QString& id, double pan) {
    if (const auto* t = track(id); t && model_) model_->setTrackPan(t->id, pan);
}

void StudioMixerDock::setSend(const QString& id, const QString& bus, double amount) {
    // Any name other than "b" selects bus a.
    const auto b = bus == QLatin1String("b") ? engine_client::StudioSendBus::b
                                             : engine_client::StudioSendBus::a;
    if (const auto* t = track(id); t && model_) model_->setTrackSend(t->id, b, amount);
}

void StudioMixerDock::setGain(const QString& id, double gainDB) {
    if (const auto* t = track(id); t && model_) model_->setTrackGain(t->id, gainDB);
}

void StudioMixerDock::toggleMute(const QString& id) {
    // The new state is the opposite of the one in the row, which the last adopt set.
    if (const auto* t = track(id); t && model_) model_->setTrackMute(t->id, !t->muted);
}

void StudioMixerDock::toggleSolo(const QString& id) {
    if (const auto* t = track(id); t && model_) model_->setTrackSolo(t->id, !t->soloed);
}

// Values are limited here, on their way out, because a graph drag can overshoot the gain range
// through its margins. For example 15 Hz, +27 dB and a q of 0 are sent as 20 Hz, +24 dB and 0.1.
void StudioMixerDock::commitEq(const QString& id, int band, double freqHz, double gainDB,
                               double q) {
    const auto* t = track(id);
    if (!t || !model_) return;
    // The view model's send marks its overrides to await a newer revision first.
    model_->send(cmd::MixEq{t->id, band, std::clamp(freqHz, 20.0, 20000.0),
                            std::clamp(gainDB, -24.0, 24.0), std::clamp(q, 0.1, 10.0)},
                 kNothingAltered);
}

void StudioMixerDock::setMasterGain(double gainDB) {
    if (model_) model_->setMasterGain(gainDB);
}

// setLimiter takes all three limiter values together, so this method and the two after it send the
// unchanged ones again from master_.
void StudioMixerDock::toggleLimiter() {
    if (model_)
        model_->setLimiter(!master_.limiterEnabled, master_.limiterCeilingDBTP,
                           master_.limiterReleaseMs);
}

void StudioMixerDock::setCeiling(double db) {
    if (model_) model_->setLimiter(master_.limiterEnabled, db, master_.limiterReleaseMs);
}

void StudioMixerDock::setRelease(double ms) {
    if (model_) model_->setLimiter(master_.limiterEnabled, master_.limiterCeilingDBTP, ms);
}

}  // namespace velkor::studio

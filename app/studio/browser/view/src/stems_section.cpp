/*
 * Lists a project's audio tracks as stems with solo, mute and level, and explains an empty list.
 * Data comes in through the view model's snapshots: each change runs refresh(), which copies the
 * audio tracks into rows_. Commands go out to the view model by track id and leave rows_
 * untouched, so a change shows only when a later snapshot brings it back. The free functions hold
 * the rules for choosing tracks, wording and level limits, apart from the Qt model.
 */
#include "velkor/studio/browser/view/stems_section.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio::browser {

namespace {
// The range a level may be stepped to, and the difference up to which two levels count as the
// same.
constexpr double kFloorDB = -60, kCeilingDB = 12, kSameDB = 0.0001;
}

std::vector<engine_client::StudioTrackSnapshot> stem_tracks(
    const std::optional<engine_client::StudioProjectSnapshot>& snapshot) {
    std::vector<engine_client::StudioTrackSnapshot> out;
    if (!snapshot) return out;
    for (const auto& t : snapshot->tracks)
        if (t.role() == engine_client::StudioTrackRole::audio) out.push_back(t);
    return out;
}

// The order matters: no snapshot means still loading, and only after that check can the tracks be
// read. No value means there are stems to show.
std::optional<std::string> stems_empty_reason(
    const std::optional<engine_client::StudioProjectSnapshot>& snapshot) {
    if (!snapshot)
        return "The project is still loading. Its layers will appear here as soon as it does.";
    if (!stem_tracks(snapshot).empty()) return std::nullopt;
    const size_t n = snapshot->tracks.size();
    if (n == 0)
        return "This project has nothing in it yet. Drag a song from Songs onto the timeline, or "
               "press Import, and its parts show up here.";
    return "None of this project's " + std::to_string(n) + " track" + (n == 1 ? "" : "s") +
           " holds a recording yet, so there is nothing here to split into layers — an "
           "instrument you play has no stem. Open a song in Studio (right-click one under "
           "Songs) to separate it into vocals, drums, bass and the rest.";
}

// The new level clamped to -60..12 dB, or nothing when that wouldn't move it. From 11.5 a step of
// 1 gives 12, from 12 it gives nothing, so the same answer also tells when a button is off.
std::optional<double> stem_level_step(double levelDB, double stepDB) {
    const double target = std::clamp(levelDB + stepDB, kFloorDB, kCeilingDB);
    if (std::fabs(target - levelDB) <= kSameDB) return std::nullopt;
    return target;
}

int StudioStemsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant StudioStemsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= rows_.size()) return {};
    const auto& t = rows_[size_t(index.row())];
    switch (role) {
        case IdRole:
            return QString::fromStdString(t.id.text());
        case NameRole:
            return QString::fromStdString(t.name);
        case KindRole:
            return int(t.kind);
        case SoloedRole:
            return t.soloed;
        case MutedRole:
            return t.muted;
        case LevelTextRole: {
            char b[32];
            std::snprintf(b, sizeof b, "%.1f dB", t.volumeDB);
            return QString::fromLatin1(b);
        }
        case DownEnabledRole:
            // Tries a 1 dB step: at -60 dB down is off and up is on.
            return stem_level_step(t.volumeDB, -1).has_value();
        case UpEnabledRole:
            return stem_level_step(t.volumeDB, 1).has_value();
        case AccessibleRole:
            return QString::fromStdString(t.name + ", " + t.roleSummary());
        default:
            return {};
    }
}

QHash<int, QByteArray> StudioStemsModel::roleNames() const {
    return {{IdRole, "trackId"},
            {NameRole, "name"},
            {KindRole, "stemKind"},
            {SoloedRole, "soloed"},
            {MutedRole, "muted"},
            {LevelTextRole, "levelText"},
            {DownEnabledRole, "downEnabled"},
            {UpEnabledRole, "upEnabled"},
            {AccessibleRole, "accessibleName"}};
}

QObject* StudioStemsModel::viewModelObject() const {
    return vm_.data();
}

void StudioStemsModel::setViewModel(QObject* vm) {
    auto* typed = qobject_cast<studio::StudioViewModel*>(vm);
    if (typed == vm_) return;
    QObject::disconnect(connection_);
    vm_ = typed;
    if (vm_)
        connection_ = connect(vm_, &studio::StudioViewModel::snapshotChanged, this,
                              &StudioStemsModel::refresh);
    refresh();
    emit viewModelChanged();
}

QString StudioStemsModel::emptyReason() const {
    const auto r = stems_empty_reason(vm_ ? vm_->snapshot() : std::nullopt);
    return r ? QString::fromStdString(*r) : QString();
}

void StudioStemsModel::refresh() {
    auto next = stem_tracks(vm_ ? vm_->snapshot() : std::nullopt);
    // The same tracks in the same order can be updated in place, which spares the view a reset; an
    // added, removed or moved track needs one. Lists of different length compare unequal.
    const bool sameIds = std::equal(next.begin(), next.end(), rows_.begin(), rows_.end(),
                                    [](const auto& a, const auto& b) { return a.id == b.id; });
    if (sameIds) {
        rows_ = std::move(next);
        // Two empty lists compare equal too, and then there is no first or last index to name.
        if (!rows_.empty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
    } else {
        beginResetModel();
        rows_ = std::move(next);
        endResetModel();
    }
    // Sent even if the rows stay empty, since emptyReason() can still change, as from loading to a
    // project with no tracks.
    emit rowsChanged();
}

void StudioStemsModel::toggleSolo(int row) {
    if (vm_ && row >= 0 && size_t(row) < rows_.size())
        vm_->setTrackSolo(rows_[size_t(row)].id, !rows_[size_t(row)].soloed);
}

void StudioStemsModel::toggleMute(int row) {
    if (vm_ && row >= 0 && size_t(row) < rows_.size())
        vm_->setTrackMute(rows_[size_t(row)].id, !rows_[size_t(row)].muted);
}

// Starts from the level in the last snapshot, so a second step taken before refresh() runs aims
// from the same level. At a limit nothing is sent.
void StudioStemsModel::step(int row, double stepDB) {
    if (!vm_ || row < 0 || size_t(row) >= rows_.size()) return;
    const auto& t = rows_[size_t(row)];
    if (const auto target = stem_level_step(t.volumeDB, stepDB)) vm_->setTrackGain(t.id, *target);
}

}  // namespace velkor::studio::browser

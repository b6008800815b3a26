/*
 * Turns the view model's takes into row texts, keeps a list model in step with them, and derives
 * the state of the chips, the note and the menus. refresh() filters the items, builds a face for
 * each, updates the list model and then calls publish(), which emits changed() only if something
 * besides the rows moved. Filter edits are sent to the view model and return through
 * takesFilterChanged, so the chips show its filter and not the control's guess. Selection and
 * snapshot changes take shorter paths that leave the rows alone where possible.
 */
#include "velkor/studio/inspector/takes_browser.hpp"

#include <algorithm>
#include <unordered_set>

#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio {

using engine_client::StudioStemKind;

namespace {

QString take_qs(const std::string& s) {
    return QString::fromStdString(s);
}

std::string take_stem_token(const std::string& stemName) {
    const auto k = engine_client::from_raw<StudioStemKind>(stemName);
    // A name that matches no stem kind gets the colour of "other".
    if (!k) return "stemOther";
    switch (*k) {
        case StudioStemKind::vocals:
            return "stemVocals";
        case StudioStemKind::drums:
            return "stemDrums";
        case StudioStemKind::bass:
            return "stemBass";
        case StudioStemKind::imported:
            return "stemImported";
        case StudioStemKind::other:
            return "stemOther";
    }
    return "stemOther";
}

// `what` must not be empty, since find would then match at the same place forever. The search
// resumes where the text was cut, so a match formed across the cut is left: removing "ab" from
// "aabb" leaves "ab".
void erase_all(std::string& s, std::string_view what) {
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at))
        s.erase(at, what.size());
}

}  // namespace

std::string studio_take_meta_line(const StudioTakeBrowserItem& item,
                                  const std::optional<StudioBarGrid>& grid) {
    std::vector<std::string> parts{label(item.kind)};
    // A take of the whole mix carries no stem part in this line, though its accessible name still
    // says "mix".
    if (item.stemName != "mix") parts.push_back(item.stemName);
    const auto& l = item.lineage;
    // Only the last five digits are shown, without leading zeros: 1234567 reads "seed 34567" and
    // 1200042 reads "seed 42".
    if (l.seed) parts.push_back("seed " + std::to_string(*l.seed % 100000));
    if (l.model) {
        std::string m = *l.model;
        // Shortens "acestep-v15-turbo" to "turbo"; other names stay as they are.
        erase_all(m, "acestep-v15-");
        parts.push_back(std::move(m));
    }
    if (grid && l.regionStartTicks && l.regionEndTicks &&
        *l.regionStartTicks != *l.regionEndTicks) {
        // The stored bounds may come in either order, so they are sorted first.
        const int64_t lo = std::min(*l.regionStartTicks, *l.regionEndTicks);
        const int64_t hi = std::max(*l.regionStartTicks, *l.regionEndTicks);
        // Ticks before zero are not looked up in the grid. A region lying wholly below zero
        // collapses to the bar of tick 0.
        const int64_t firstTick = std::max<int64_t>(0, lo);
        const int64_t first = bar_number(*grid, firstTick);
        // The end is exclusive, as in studio_region_bars(): bounds 0 and 3840 look up ticks 0 and
        // 3839. The two max calls keep the last bar from falling before the first.
        const int64_t last = std::max(first, bar_number(*grid, std::max(firstTick, hi - 1)));
        parts.push_back("bars " + std::to_string(first) + "-" + std::to_string(last));
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += " \u00b7 ";
        out += p;
    }
    return out;
}

StudioTakeBadge studio_take_badge(const StudioTakeBrowserItem& item) {
    // The order is the precedence: a promoted take that is offline shows PURGED and not IN MIX.
    // accessibleValue in studio_take_row_face() tests offline and provenance in the same order, so
    // change them together.
    if (item.offline) return {"PURGED", "faint"};
    if (item.provenance) return {"SOURCE", "cyan"};
    if (item.status == engine_client::StudioTakeStatusKind::promoted) return {"IN MIX", "good"};
    return {};
}

StudioTakeRowFace studio_take_row_face(const StudioTakeBrowserItem& item,
                                       const std::optional<StudioBarGrid>& grid) {
    StudioTakeRowFace f;
    f.takeID = item.takeID;
    f.title = title(item);
    f.meta = studio_take_meta_line(item, grid);
    f.badge = studio_take_badge(item);
    f.stemToken = take_stem_token(item.stemName);
    f.offline = item.offline;
    f.auditionable = item.auditionable;
    // Reuses f.title, so the title has to be set above.
    f.accessibleName = label(item.kind) + " take, " + item.stemName + ", " + f.title;
    // Where no badge applies this still gives the status by name, so a screen reader hears more
    // than the badge shows.
    f.accessibleValue = item.offline      ? "purged"
                        : item.provenance ? "landed song"
                                          : std::string(engine_client::raw_value(item.status));
    return f;
}

std::vector<StudioTakeMenuEntry> studio_take_menu(const StudioTakeBrowserItem& item,
                                                  bool clipSelected) {
    std::vector<StudioTakeMenuEntry> out{{"Preview in place", "preview", false},
                                         {"More like this", "moreLikeThis", false}};
    if (clipSelected && item.auditionable)
        out.push_back({"Place on selected clip", "place", false});
    // The divider is added only together with the purge entry, so a menu never ends in a divider.
    if (item.auditionable) {
        out.push_back({"", "", false});
        out.push_back({"Purge this take", "purge", true});
    }
    return out;
}

// ---- the list model ----

StudioTakesListModel::StudioTakesListModel(QObject* parent) : QAbstractListModel(parent) {}

int StudioTakesListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat. Qt asks for the children of a row too, and a list model must answer 0
    // there.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant StudioTakesListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const auto& r = rows_[static_cast<size_t>(index.row())];
    switch (role) {
        case TakeIdRole:
            return take_qs(r.takeID);
        case TitleRole:
            return take_qs(r.title);
        case MetaRole:
            return take_qs(r.meta);
        case BadgeRole:
            return take_qs(r.badge.text);
        case BadgeColorRole:
            // A row without a badge has no token to look up and returns an invalid colour.
            return r.badge.token.empty() ? QColor() : theme::studio_token(r.badge.token);
        case StemColorRole:
            return theme::studio_token(r.stemToken);
        case OfflineRole:
            return r.offline;
        case AuditionableRole:
            return r.auditionable;
        case AccessibleNameRole:
            return take_qs(r.accessibleName);
        case AccessibleValueRole:
            return take_qs(r.accessibleValue);
        default:
            return {};
    }
}

// Delegates bind to these names. A new role needs an enumerator, a case in data() and an entry
// here.
QHash<int, QByteArray> StudioTakesListModel::roleNames() const {
    return {{TakeIdRole, "takeId"},
            {TitleRole, "title"},
            {MetaRole, "meta"},
            {BadgeRole, "badge"},
            {BadgeColorRole, "badgeColor"},
            {StemColorRole, "stemColor"},
            {OfflineRole, "offline"},
            {AuditionableRole, "auditionable"},
            {AccessibleNameRole, "accessibleName"},
            {AccessibleValueRole, "accessibleValue"}};
}

// Turns rows_ into next through single removals, moves and inserts, so views keep the delegates of
// rows that stay. From A B C to C A D: B is removed, C moves above A, A already fits, and D is
// inserted. Take ids in next must be distinct; then the removals leave only rows that next also
// has, and no surplus is left at the end.
void StudioTakesListModel::update(std::vector<StudioTakeRowFace> next) {
    // Rows whose take left the list go first, from the end.
    std::unordered_set<std::string> kept;
    kept.reserve(next.size());
    for (const auto& r : next)
        kept.insert(r.takeID);
    // Going backwards keeps the indexes still to be visited valid after each erase.
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i)
        if (!kept.contains(rows_[static_cast<size_t>(i)].takeID)) {
            // Views need the announcement before the vector changes and the closing call right
            // after, so each removal is bracketed on its own.
            beginRemoveRows({}, i, i);
            rows_.erase(rows_.begin() + i);
            endRemoveRows();
        }
    // Then, position by position: the same take stays, a later one moves up,
    // a new one is inserted.
    for (size_t i = 0; i < next.size(); ++i) {
        const int row = static_cast<int>(i);
        if (i < rows_.size() && rows_[i].takeID == next[i].takeID) {
            // An unchanged face emits nothing, which spares the delegate a needless update.
            if (!(rows_[i] == next[i])) {
                rows_[i] = std::move(next[i]);
                emit dataChanged(index(row), index(row));
            }
            continue;
        }
        // Positions before i are already final, so the search starts at i.
        auto later = std::find_if(rows_.begin() + static_cast<std::ptrdiff_t>(i), rows_.end(),
                                  [&](const auto& r) { return r.takeID == next[i].takeID; });
        if (later != rows_.end()) {
            const int from = static_cast<int>(later - rows_.begin());
            // Row i was just found to hold another take, so `from` is greater than `row`. That
            // rules out a move onto itself, which beginMoveRows refuses.
            beginMoveRows({}, from, from, {}, row);
            // Taken out before the erase, which invalidates `later`.
            StudioTakeRowFace moved = std::move(*later);
            rows_.erase(later);
            rows_.insert(rows_.begin() + row, std::move(moved));
            endMoveRows();
            // A take can change its face and its place in one update. The change is signalled
            // after endMoveRows(), when index(row) means the new position.
            if (!(rows_[i] == next[i])) {
                rows_[i] = std::move(next[i]);
                emit dataChanged(index(row), index(row));
            }
            continue;
        }
        beginInsertRows({}, row, row);
        // next[i] can be moved from, as no later step reads it; `kept` holds its own copies of the
        // ids.
        rows_.insert(rows_.begin() + row, std::move(next[i]));
        endInsertRows();
    }
}

// ---- the browser ----

StudioTakesBrowserPresenter::StudioTakesBrowserPresenter(QObject* parent)
    : QObject(parent), rows_(this) {}

void StudioTakesBrowserPresenter::setModel(StudioViewModel* m) {
    if (model_ == m) return;
    for (auto& c : connections_)
        disconnect(c);
    model_ = m;
    if (m) {
        connections_[0] = connect(m, &StudioViewModel::takesBrowserItemsChanged, this,
                                  &StudioTakesBrowserPresenter::refresh);
        connections_[1] = connect(m, &StudioViewModel::takesFilterChanged, this,
                                  &StudioTakesBrowserPresenter::refresh);
        connections_[2] = connect(m, &StudioViewModel::selectionChanged, this,
                                  &StudioTakesBrowserPresenter::selectionMoved);
        connections_[3] = connect(m, &StudioViewModel::snapshotChanged, this,
                                  &StudioTakesBrowserPresenter::snapshotMoved);
    }
    emit modelChanged();
    refresh();
}

std::optional<StudioBarGrid> StudioTakesBrowserPresenter::currentGrid() const {
    // Without a snapshot there is no grid, and the meta lines then leave out the bars.
    if (!model_ || !model_->snapshot()) return std::nullopt;
    return model_->barGrid();
}

void StudioTakesBrowserPresenter::snapshotMoved() {
    // Compares with the grid the present rows were built from, since only their bar numbers depend
    // on it.
    if (currentGrid() != shownGrid_) refresh();
}

void StudioTakesBrowserPresenter::selectionMoved() {
    if (!model_) return;
    // The chip stays enabled while the region filter is on, so it can be switched off after the
    // selected region is gone.
    const bool enabled = shownFilter_.region || model_->selection().region;
    // The parameters are taken by value, so handing publish() its own members is fine although it
    // assigns to them.
    publish(emptyNote_, purgeShown_, shownFilter_, enabled);
}

void StudioTakesBrowserPresenter::refresh() {
    std::vector<StudioTakeRowFace> faces;
    QString note;
    bool purge = false;
    StudioTakesFilter filter;
    bool regionEnabled = false;
    // Stored before the faces are built: they all use this grid, and snapshotMoved() compares the
    // next one with it.
    shownGrid_ = currentGrid();
    if (model_) {
        const auto& all = model_->takesBrowserItems();
        filter = model_->takesFilter();
        for (const auto& item : filter.apply(all))
            faces.push_back(studio_take_row_face(item, shownGrid_));
        // The note tells a project without takes from a filter that hides them all.
        if (faces.empty())
            note = all.empty() ? "Takes from Revise, Extend, and Add a Layer land here."
                               : "No takes match the filter.";
        // Looks at all takes and not the filtered ones, because confirmPurge() ignores the filter
        // as well.
        purge = std::any_of(all.begin(), all.end(), [](const auto& t) { return t.auditionable; });
        regionEnabled = filter.region || model_->selection().region;
    } else {
        note = "Takes from Revise, Extend, and Add a Layer land here.";
    }
    // Rows are updated before publish(), so a handler of changed() already finds the new list.
    rows_.update(std::move(faces));
    publish(std::move(note), purge, std::move(filter), regionEnabled);
}

void StudioTakesBrowserPresenter::publish(QString note, bool purge, StudioTakesFilter filter,
                                          bool regionEnabled) {
    // Read afresh from the view model because the flag is a plain field there; a change made
    // elsewhere is noticed at the next publish().
    const bool confirm = purgeConfirmShown();
    // Row changes are not considered here, since the list model signals those itself.
    if (note == emptyNote_ && purge == purgeShown_ && filter == shownFilter_ &&
        regionEnabled == shownRegionEnabled_ && confirm == shownConfirm_)
        return;
    emptyNote_ = std::move(note);
    purgeShown_ = purge;
    shownFilter_ = std::move(filter);
    shownRegionEnabled_ = regionEnabled;
    shownConfirm_ = confirm;
    emit changed();
}

QString StudioTakesBrowserPresenter::search() const {
    return take_qs(shownFilter_.search);
}

void StudioTakesBrowserPresenter::setSearch(const QString& v) {
    if (!model_) return;
    // Edits a copy of the whole filter, so the chips' settings are kept when the search text
    // changes.
    StudioTakesFilter f = model_->takesFilter();
    f.search = v.toStdString();
    model_->setTakesFilter(std::move(f));
}

bool StudioTakesBrowserPresenter::auditionableOnly() const {
    return shownFilter_.auditionableOnly;
}

bool StudioTakesBrowserPresenter::regionOn() const {
    return shownFilter_.region.has_value();
}

bool StudioTakesBrowserPresenter::regionEnabled() const {
    return shownRegionEnabled_;
}

void StudioTakesBrowserPresenter::setPurgeConfirmShown(bool v) {
    if (!model_ || model_->purgeConfirmShown == v) return;
    // Must be written before publish(), which reads the flag back and compares it with the value
    // last shown.
    model_->purgeConfirmShown = v;
    publish(emptyNote_, purgeShown_, shownFilter_, shownRegionEnabled_);
}

void StudioTakesBrowserPresenter::toggleAuditionable() {
    if (!model_) return;
    StudioTakesFilter f = model_->takesFilter();
    f.auditionableOnly = !f.auditionableOnly;
    model_->setTakesFilter(std::move(f));
}

void StudioTakesBrowserPresenter::toggleRegion() {
    if (!model_) return;
    StudioTakesFilter f = model_->takesFilter();
    // Switching off clears the region. Switching on copies the selected one, and selectionMoved()
    // does not update that copy. With neither there is nothing to toggle, and the filter is not
    // sent.
    if (f.region)
        f.region.reset();
    else if (model_->selection().region)
        f.region = model_->selection().region;
    else
        return;
    model_->setTakesFilter(std::move(f));
}

// The pointer leads into the view model's list and holds only until that list is replaced; it is
// null for an unknown id.
const StudioTakeBrowserItem* StudioTakesBrowserPresenter::item(const QString& takeID) const {
    if (!model_) return nullptr;
    const std::string id = takeID.toStdString();
    for (const auto& t : model_->takesBrowserItems())
        if (t.takeID == id) return &t;
    return nullptr;
}

QVariantList StudioTakesBrowserPresenter::menuFor(const QString& takeID) const {
    QVariantList out;
    const auto* t = item(takeID);
    // An id no longer in the list gives an empty menu.
    if (!t) return out;
    for (const auto& e : studio_take_menu(*t, !model_->selection().clipIDs.empty()))
        out.append(QVariantMap{{"text", take_qs(e.text)},
                               {"action", take_qs(e.action)},
                               {"destructive", e.destructive}});
    return out;
}

void StudioTakesBrowserPresenter::act(const QString& action, const QString& takeID) {
    const auto* found = item(takeID);
    if (!found) return;
    const StudioTakeBrowserItem t = *found;  // the list may be replaced by what follows
    if (action == "preview") {
        model_->previewTake(t);
    } else if (action == "moreLikeThis") {
        model_->rerollFromTake(t);
    } else if (action == "place") {
        const auto& clips = model_->selection().clipIDs;
        // Repeats the menu's conditions because the selection or the take may have changed since
        // the menu was opened. With several clips selected, the first in the container's order is
        // used.
        if (!clips.empty() && t.auditionable) model_->placeTakeOnClip(t.takeID, *clips.begin());
    } else if (action == "purge") {
        // Tested again for the same reason; an action name that matches no branch does nothing.
        if (t.auditionable) model_->purgeTakes(engine_client::StudioPurgeTake{t.takeID});
    }
}

void StudioTakesBrowserPresenter::confirmPurge() {
    if (!model_) return;
    // Closes the confirmation first, so its change is published before the purge alters the takes.
    setPurgeConfirmShown(false);
    model_->purgeTakes(engine_client::StudioPurgeAll{});
}

}  // namespace velkor::studio

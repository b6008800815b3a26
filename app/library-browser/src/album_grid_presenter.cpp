/*
 * Groups the tracks a LibraryViewPresenter shows into albums and singles, and feeds two list
 * models: the grid's groups and the tracks of the selected group. When the shown list changes,
 * regroup() takes the cheapest way that fits: following the list's edit, reusing the groups over
 * the new records, or grouping again. The group model turns the result into row removals,
 * insertions and data changes, and resets when too little stays. Artwork is looked up when a cell
 * asks for it and checked on the artwork threads. Groups point to the shown list's records, so
 * their pointers are renewed at each change.
 */
#include "velkor/library_browser/album_grid_presenter.hpp"

#include <QUrl>

#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_map>

#include "velkor/foundation/id_text.hpp"
#include "velkor/library_browser/album_cell_artwork.hpp"

namespace velkor::library_browser {

using library::Track;

// ---- groups ----

int AlbumGroupListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(groups_.size());
}

QHash<int, QByteArray> AlbumGroupListModel::roleNames() const {
    return {{KeyRole, "albumKey"},          {DisplayNameRole, "displayName"},
            {ArtistNameRole, "artistName"}, {CountLineRole, "countLine"},
            {IsSingleRole, "isSingle"},     {IsHoveredRole, "isHovered"},
            {IsSelectedRole, "isSelected"}, {ImageURLRole, "imageURL"},
            {ArtworkTypeRole, "artworkType"}};
}

// Fills a row's slot at its first reading and returns what is known then: the placeholder, with
// the image path too if the first source is already known to decode. Otherwise a worker checks the
// paths and settleArtwork() adds the result later. Reading a filled slot again posts no second
// check.
const AlbumGrid::ArtworkChoice& AlbumGroupListModel::artwork(int row) const {
    auto& slot = artwork_[std::size_t(row)];
    if (slot) return slot->choice;
    slot.emplace();
    // Marks this filling of the slot. If the slot is reset and filled again under the same key, an
    // answer to the earlier check carries the old ticket and is ignored.
    slot->ticket = ++lastTicket_;
    if (!library_) {
        slot->settled = true;
        return slot->choice;
    }
    slot->sources = AlbumGrid::artworkSources(groups_[std::size_t(row)], *library_);
    slot->choice.placeholder = slot->sources.placeholder;
    if (slot->sources.paths.empty()) {
        slot->settled = true;
        return slot->choice;
    }
    if (auto known = AlbumGrid::firstUsableIfCached(slot->sources.paths)) {
        slot->choice.imagePath = std::move(known);
        slot->settled = true;
        return slot->choice;
    }
    // Decoding on the GUI thread held scrolling frames for tens of ms.
    ++checksUnderWay_;
    QPointer<AlbumGroupListModel> self = const_cast<AlbumGroupListModel*>(this);
    // The job works on copies of the key and paths, because the model's rows may change on the GUI
    // thread meanwhile; self is read only in the deliveries, which run there.
    ArtworkJobs::shared().post([self, key = groups_[std::size_t(row)].key, ticket = slot->ticket, row,
                                paths = slot->sources.paths,
                                dropped = slot->dropped]() -> ArtworkJobs::Delivery {
        // Its slot is gone: nothing to settle (a fast scroll drops dozens at once).
        if (dropped->load(std::memory_order_relaxed))
            return [self] {
                if (self) --self->checksUnderWay_;
            };
        // firstUsable() runs here on the worker, while the delivery is being made; the GUI thread
        // then gets the finished path.
        return [self, key, ticket, row, path = AlbumGrid::firstUsable(paths)] {
            if (self) self->settleArtwork(key, ticket, path, row);
        };
    });
    return slot->choice;
}

int AlbumGroupListModel::rowOf(const QString& key, int hint) const {
    if (hint >= 0 && hint < rowCount() && groups_[std::size_t(hint)].key == key) return hint;
    return rowOf(key);
}

// Takes the worker's answer on the GUI thread. It is let go when the group has left the grid, or
// when its slot was reset, filled anew or settled since.
void AlbumGroupListModel::settleArtwork(const QString& key, std::uint64_t ticket,
                                        std::optional<QString> path, int hint) {
    --checksUnderWay_;
    // Rows may have come and gone meanwhile: the row is found by its key.
    const int row = rowOf(key, hint);
    if (row < 0) return;
    auto& slot = artwork_[std::size_t(row)];
    if (!slot || slot->settled || slot->ticket != ticket) return;
    slot->settled = true;
    // No usable file: the cell already shows the placeholder, so there is nothing to announce.
    if (!path) return;
    slot->choice.imagePath = std::move(path);
    emit dataChanged(index(row), index(row), {ImageURLRole});
}

// Counts the cells that show a group, by key because rows shift. releaseArtwork() with the same
// key takes one off again.
void AlbumGroupListModel::holdArtwork(const QString& key) {
    ++holders_[key];
}

// Once the last holder lets go, a check still under way is cancelled and its slot emptied; a
// settled slot stays, so scrolling back needs no new check. With two holders, the first release
// only lowers the count to 1.
void AlbumGroupListModel::releaseArtwork(const QString& key, int row) {
    const auto it = holders_.find(key);
    if (it == holders_.end()) return;
    if (--it.value() > 0) return;
    holders_.erase(it);
    // The row the cell had it at, unless the groups moved since.
    row = rowOf(key, row);
    if (row < 0) return;
    auto& slot = artwork_[std::size_t(row)];
    if (!slot || slot->settled) return;
    slot->dropped->store(true, std::memory_order_relaxed);
    // Made again, with a new check, when a cell shows the group again.
    slot.reset();
}

void AlbumGroupListModel::forgetArtwork() {
    artwork_.assign(groups_.size(), std::nullopt);
}

QVariant AlbumGroupListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& g = groups_[std::size_t(index.row())];
    const auto& t = texts_[std::size_t(index.row())];
    switch (role) {
        case KeyRole: return g.key;
        case DisplayNameRole: return t.displayName;
        case ArtistNameRole: return t.artistName;
        case CountLineRole: return t.countLine;
        case IsSingleRole: return t.isSingle;
        case IsHoveredRole: return hovered_ == g.key;
        case IsSelectedRole: return selected_ == g.key;
        // Reading this role or the artwork type is what starts an artwork check; the other roles
        // need no files.
        case ImageURLRole: {
            const auto& a = artwork(index.row());
            return a.imagePath ? QUrl::fromLocalFile(*a.imagePath) : QUrl();
        }
        case ArtworkTypeRole: {
            const auto& a = artwork(index.row());
            if (const auto* album = std::get_if<library::artwork::AlbumArtwork>(&a.placeholder))
                return QVariantMap{{"artist", album->artist}, {"album", album->album}};
            if (const auto* track = std::get_if<library::artwork::TrackArtwork>(&a.placeholder))
                return QVariantMap{{"track", track->id.toString(QUuid::WithoutBraces)}};
            return QVariantMap{};
        }
        default: return {};
    }
}

void AlbumGroupListModel::resetTo(std::vector<AlbumGrid::AlbumGroup> groups,
                                  std::vector<AlbumGrid::CellTexts> texts) {
    beginResetModel();
    groups_ = std::move(groups);
    texts_ = std::move(texts);
    // Sized by the groups, so it has to come after their assignment.
    forgetArtwork();
    ++resets_;
    endResetModel();
}

void AlbumGroupListModel::setGroups(std::vector<AlbumGrid::AlbumGroup> groups,
                                    const library::LibraryStore* library) {
    follow(std::move(groups), library, nullptr);
}

void AlbumGroupListModel::setGroups(std::vector<AlbumGrid::AlbumGroup> groups,
                                    const library::LibraryStore* library,
                                    const QSet<QString>& touched) {
    follow(std::move(groups), library, &touched);
}

// Turns the present rows into the new groups by removing, inserting and refreshing rows. Without
// touched, any kept group may have changed; with it, the caller vouches that the texts and artwork
// of kept groups not named are as before. groups_, texts_ and artwork_ change together in each
// step, since a row is an index into all three.
void AlbumGroupListModel::follow(std::vector<AlbumGrid::AlbumGroup> groups,
                                 const library::LibraryStore* library, const QSet<QString>* touched) {
    const bool otherLibrary = library != library_;
    library_ = library;
    // Each new row the old row it continues (-1: a new group): the old rows
    // whose keys come again in the same order, so that only removals and
    // insertions lie between them (a group moved elsewhere goes and comes).
    std::vector<int> continues(groups.size(), -1);
    std::vector<char> keptOld(groups_.size(), 0);
    std::size_t kept = 0;
    const bool sameKeys = std::equal(groups.begin(), groups.end(), groups_.begin(), groups_.end(),
                                     [](const auto& a, const auto& b) { return a.key == b.key; });
    if (sameKeys) {
        std::iota(continues.begin(), continues.end(), 0);
        std::fill(keptOld.begin(), keptOld.end(), 1);
        kept = groups.size();
    } else {
        QHash<QString, int> oldRow;
        oldRow.reserve(qsizetype(groups_.size()));
        for (std::size_t i = 0; i < groups_.size(); ++i) oldRow.insert(groups_[i].key, int(i));
        // A greedy pass by old row: from A, B, C to A, C, B it takes A (0) and C (2), then passes
        // over B, as row 1 lies before 2. B is removed and inserted again behind C, and kept is 2.
        int last = -1;
        for (std::size_t j = 0; j < groups.size(); ++j) {
            const auto it = oldRow.constFind(groups[j].key);
            if (it == oldRow.cend() || *it <= last) continue;
            last = *it;
            continues[j] = *it;
            keptOld[std::size_t(*it)] = 1;
            ++kept;
        }
    }
    // Texts are read for the groups that can differ: new ones, and touched ones.
    auto mayDiffer = [&](std::size_t j) {
        return !touched || continues[j] < 0 || touched->contains(groups[j].key);
    };
    std::vector<AlbumGrid::CellTexts> texts(groups.size());
    // Row changes are used only when at least half of the longer list stays. Moving D to the front
    // of A, B, C, D keeps just D, and 1 * 2 < 4 leads to a reset. Another library resets too, as
    // the artwork slots were filled from the former one.
    if (otherLibrary || kept * 2 < std::max(groups.size(), groups_.size())) {
        for (std::size_t j = 0; j < groups.size(); ++j) texts[j] = AlbumGrid::cellTexts(groups[j]);
        resetTo(std::move(groups), std::move(texts));
        return;
    }
    // Read now, because the next loop moves the tracks of kept groups away, and a group without
    // tracks would give blank texts.
    for (std::size_t j = 0; j < groups.size(); ++j)
        if (mayDiffer(j)) texts[j] = AlbumGrid::cellTexts(groups[j]);
    // The kept groups' tracks first: the old ones may be gone, and a view
    // reads kept rows while rows come and go.
    for (std::size_t j = 0; j < groups.size(); ++j)
        if (continues[j] >= 0) {
            auto& old = groups_[std::size_t(continues[j])];
            old.tracks = std::move(groups[j].tracks);
            old.positions = std::move(groups[j].positions);
        }
    // The groups gone, each run of rows at once, from the end.
    for (int i = int(groups_.size()) - 1; i >= 0;) {
        // Going backwards keeps the lower row numbers equal to the old ones, by which keptOld is
        // indexed.
        if (keptOld[std::size_t(i)]) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !keptOld[std::size_t(first - 1)]) --first;
        beginRemoveRows({}, first, i);
        groups_.erase(groups_.begin() + first, groups_.begin() + i + 1);
        texts_.erase(texts_.begin() + first, texts_.begin() + i + 1);
        artwork_.erase(artwork_.begin() + first, artwork_.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }
    // The new groups, each run of rows at once; their cells are read when shown.
    for (std::size_t j = 0; j < groups.size();) {
        // Going forwards, rows 0 to j - 1 already match the new list, so j is both the index in
        // groups and the row to insert at.
        if (continues[j] >= 0) {
            ++j;
            continue;
        }
        std::size_t end = j;
        while (end < groups.size() && continues[end] < 0) ++end;
        beginInsertRows({}, int(j), int(end) - 1);
        groups_.insert(groups_.begin() + std::ptrdiff_t(j), std::make_move_iterator(groups.begin() + std::ptrdiff_t(j)),
                       std::make_move_iterator(groups.begin() + std::ptrdiff_t(end)));
        texts_.insert(texts_.begin() + std::ptrdiff_t(j), texts.begin() + std::ptrdiff_t(j),
                      texts.begin() + std::ptrdiff_t(end));
        artwork_.insert(artwork_.begin() + std::ptrdiff_t(j), end - j, std::nullopt);
        endInsertRows();
        j = end;
    }
    // The groups kept: their tracks now, their texts and artwork announced where changed.
    for (std::size_t j = 0; j < groups.size(); ++j)
        if (continues[j] >= 0 && mayDiffer(j)) refreshKept(j, std::move(texts[j]));
}

// Announces just the roles that changed for a row that stayed. The key is the same, so whether the
// group is a single cannot have changed.
void AlbumGroupListModel::refreshKept(std::size_t row, AlbumGrid::CellTexts texts) {
    QList<int> roles;
    if (texts != texts_[row]) {
        texts_[row] = std::move(texts);
        roles = {DisplayNameRole, ArtistNameRole, CountLineRole};
    }
    // Only a cell read so far has artwork to compare: the rest are read when shown.
    if (auto& slot = artwork_[row]; slot && library_) {
        const auto now = AlbumGrid::artworkSources(groups_[row], *library_);
        if (now.paths != slot->sources.paths || now.placeholder != slot->sources.placeholder) {
            // The next reading of the row fills the slot again; a check still running for the old
            // sources then fails the ticket comparison.
            slot.reset();
            roles += {ImageURLRole, ArtworkTypeRole};
        }
    }
    if (!roles.isEmpty()) emit dataChanged(index(int(row)), index(int(row)), roles);
}

// Applies an edit to the rows directly, without rebuilding the untouched groups. toNew gives each
// old list position its new one, touchedRows lists the rows of touched groups in ascending order,
// and made holds those groups as they are now, with positions in shown. False is returned before
// the rows or made are altered, so the caller can still build the whole list from them.
bool AlbumGroupListModel::followInPlace(const std::vector<std::int32_t>& toNew,
                                        const std::vector<const Track*>& shown,
                                        const std::vector<int>& touchedRows,
                                        std::vector<AlbumGrid::AlbumGroup>& made,
                                        const AlbumGrid::GroupOrder& order) {
    // Each group made again, the touched row of its key (-1: a group new to
    // the grid); each touched row, whether a group made again keeps it.
    std::vector<int> madeAt(made.size(), -1);
    std::vector<char> keeps(touchedRows.size(), 0);
    std::size_t fresh = 0;
    for (std::size_t m = 0; m < made.size(); ++m) {
        for (std::size_t t = 0; t < touchedRows.size() && madeAt[m] < 0; ++t)
            if (groups_[std::size_t(touchedRows[t])].key == made[m].key) {
                madeAt[m] = touchedRows[t];
                keeps[t] = 1;
            }
        if (madeAt[m] < 0) ++fresh;
    }
    const std::size_t kept = groups_.size() - std::size_t(std::count(keeps.begin(), keeps.end(), 0));
    if (kept * 2 < std::max(kept + fresh, groups_.size())) return false;
    auto gone = [&](int row) {
        const auto t = std::lower_bound(touchedRows.begin(), touchedRows.end(), row);
        return t != touchedRows.end() && *t == row && !keeps[std::size_t(t - touchedRows.begin())];
    };
    // A group made again keeps its row only while it still stands between
    // the rows kept around it (its first track may now stand elsewhere).
    auto firstOf = [&](int row) {
        for (std::size_t m = 0; m < made.size(); ++m)
            if (madeAt[m] == row) return made[m].positions.front();
        return std::uint32_t(toNew[groups_[std::size_t(row)].positions.front()]);
    };
    for (std::size_t m = 0; m < made.size(); ++m) {
        const int row = madeAt[m];
        if (row < 0) continue;
        const QString& key = made[m].key;
        const std::uint32_t first = made[m].positions.front();
        int before = row - 1, after = row + 1;
        while (before >= 0 && gone(before)) --before;
        while (after < int(groups_.size()) && gone(after)) ++after;
        // Keys stay the same, so what can change is the order of names the collator finds equal,
        // such as Live and live, which go by first track. If Live began at 4 and live at 9, and
        // Live loses its first track and now begins at 12, the two have to swap and this way is
        // given up.
        if (before >= 0 &&
            !order.before(groups_[std::size_t(before)].key, firstOf(before), key, first))
            return false;
        if (after < int(groups_.size()) &&
            !order.before(key, first, groups_[std::size_t(after)].key, firstOf(after)))
            return false;
    }
    // The kept groups' tracks first: the old ones may be gone, and a view
    // reads kept rows while rows come and go.
    for (std::size_t r = 0, t = 0; r < groups_.size(); ++r) {
        if (t < touchedRows.size() && touchedRows[t] == int(r)) {
            ++t;
            continue;
        }
        auto& g = groups_[r];
        // No position maps to -1 here: a group that lost a record is among the touched rows, which
        // were passed over.
        for (std::size_t k = 0; k < g.positions.size(); ++k) {
            g.positions[k] = std::uint32_t(toNew[g.positions[k]]);
            g.tracks[k] = shown[g.positions[k]];
        }
    }
    // Keys are remembered instead of rows, as the removals and insertions below shift the row
    // numbers.
    std::vector<QString> keptKeys;
    std::vector<AlbumGrid::AlbumGroup> added;
    added.reserve(fresh);
    for (std::size_t m = 0; m < made.size(); ++m) {
        if (madeAt[m] < 0) {
            added.push_back(std::move(made[m]));
            continue;
        }
        auto& g = groups_[std::size_t(madeAt[m])];
        g.tracks = std::move(made[m].tracks);
        g.positions = std::move(made[m].positions);
        keptKeys.push_back(g.key);
    }
    // The groups gone, each run of rows at once, from the end.
    for (int t = int(touchedRows.size()) - 1; t >= 0;) {
        if (keeps[std::size_t(t)]) {
            --t;
            continue;
        }
        int first = t;
        // A run needs neighbouring rows that are all gone. For touched rows 2, 3 and 7, none kept,
        // row 7 goes first and then 2 to 3 together.
        while (first > 0 && !keeps[std::size_t(first - 1)] && touchedRows[std::size_t(first - 1)] ==
                                                                   touchedRows[std::size_t(first)] - 1)
            --first;
        const int from = touchedRows[std::size_t(first)], to = touchedRows[std::size_t(t)];
        beginRemoveRows({}, from, to);
        groups_.erase(groups_.begin() + from, groups_.begin() + to + 1);
        texts_.erase(texts_.begin() + from, texts_.begin() + to + 1);
        artwork_.erase(artwork_.begin() + from, artwork_.begin() + to + 1);
        endRemoveRows();
        t = first - 1;
    }
    // The new groups where they go, each run of rows at once; their cells are read when shown.
    std::sort(added.begin(), added.end(), order);
    std::vector<std::size_t> at(added.size());
    // The place among the present rows, plus the number of groups inserted before, gives the final
    // row. Two groups that both belong at 4 get 4 and 5 and go in as one run; at 4 and 6 they get
    // 4 and 7, in two runs.
    for (std::size_t i = 0; i < added.size(); ++i)
        at[i] = std::size_t(std::lower_bound(groups_.begin(), groups_.end(), added[i], order) -
                            groups_.begin()) + i;
    for (std::size_t i = 0; i < added.size();) {
        std::size_t end = i + 1;
        while (end < added.size() && at[end] == at[end - 1] + 1) ++end;
        std::vector<AlbumGrid::CellTexts> texts;
        texts.reserve(end - i);
        for (std::size_t k = i; k < end; ++k) texts.push_back(AlbumGrid::cellTexts(added[k]));
        const auto row = std::ptrdiff_t(at[i]);
        beginInsertRows({}, int(at[i]), int(at[i] + (end - i)) - 1);
        groups_.insert(groups_.begin() + row, std::make_move_iterator(added.begin() + std::ptrdiff_t(i)),
                       std::make_move_iterator(added.begin() + std::ptrdiff_t(end)));
        texts_.insert(texts_.begin() + row, std::make_move_iterator(texts.begin()),
                      std::make_move_iterator(texts.end()));
        artwork_.insert(artwork_.begin() + row, end - i, std::nullopt);
        endInsertRows();
        i = end;
    }
    // The groups made again that kept their rows, in the rows' order.
    std::vector<std::size_t> keptRows;
    for (const QString& key : keptKeys) keptRows.push_back(std::size_t(rowOf(std::optional(key))));
    std::sort(keptRows.begin(), keptRows.end());
    for (std::size_t row : keptRows) refreshKept(row, AlbumGrid::cellTexts(groups_[row]));
    return true;
}

int AlbumGroupListModel::rowOf(const std::optional<QString>& key) const {
    if (!key) return -1;
    for (std::size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i].key == *key) return int(i);
    return -1;
}

void AlbumGroupListModel::announceMarks(int row) {
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row), index(row), {IsHoveredRole, IsSelectedRole});
}

// ---- the selected group's tracks ----

int AlbumTrackListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QHash<int, QByteArray> AlbumTrackListModel::roleNames() const {
    return {{TrackIdRole, "trackId"},           {NumberRole, "number"},
            {TitleRole, "title"},               {ArtistNameRole, "artistName"},
            {DurationTextRole, "durationText"}, {IsCurrentRole, "isCurrent"},
            {IsPlayingRole, "isPlaying"}};
}

QVariant AlbumTrackListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& r = rows_[std::size_t(index.row())];
    switch (role) {
        case TrackIdRole: return r.track->id.toString(QUuid::WithoutBraces);
        case NumberRole: return index.row() + 1;
        case TitleRole: return QString::fromStdString(r.track->title);
        case ArtistNameRole: return AlbumGrid::artistOrUnknown(*r.track);
        case DurationTextRole: return AlbumGrid::formatDuration(r.track->duration);
        case IsCurrentRole: return r.isCurrent;
        case IsPlayingRole: return r.isPlaying;
        default: return {};
    }
}

// Keeps the rows when the same tracks come in the same order, so a change of the playing track
// signals the rows concerned instead of resetting the list. A difference in ids, order or count is
// a reset.
void AlbumTrackListModel::setRows(std::vector<Row> rows) {
    const bool sameIds = std::equal(rows.begin(), rows.end(), rows_.begin(), rows_.end(),
                                    [](const Row& a, const Row& b) { return a.track->id == b.track->id; });
    if (!sameIds) {
        beginResetModel();
        rows_ = std::move(rows);
        ++resets_;
        endResetModel();
        return;
    }
    // The new rows are in place before the signals, so a view reading back sees them; the old ones
    // are held for the comparison.
    const auto old = std::exchange(rows_, std::move(rows));
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Track &a = *old[i].track, &b = *rows_[i].track;
        if (old[i].isCurrent != rows_[i].isCurrent || old[i].isPlaying != rows_[i].isPlaying ||
            a.title != b.title || a.artist != b.artist || a.duration != b.duration)
            emit dataChanged(index(int(i)), index(int(i)));
    }
}

// ---- the grid ----

AlbumGridPresenter::AlbumGridPresenter(QObject* parent) : QObject(parent) {}

void AlbumGridPresenter::setBrowser(LibraryViewPresenter* browser) {
    if (browser == browser_) return;
    browser_ = browser;
    reconnect();
    emit browserChanged();
}

// Also runs when the browser's stores change, so that the player's signals come from the player
// the browser gives now. The former connections go first, so none is doubled.
void AlbumGridPresenter::reconnect() {
    for (auto& c : connections_) disconnect(c);
    connections_.clear();
    // Without a generation, the coming regroup() cannot take an edit as one made to the list
    // grouped last.
    groupedGeneration_.reset();
    if (browser_) {
        connections_.push_back(connect(browser_, &LibraryViewPresenter::shownListChanged, this,
                                       &AlbumGridPresenter::regroup));
        connections_.push_back(connect(browser_, &LibraryViewPresenter::storesChanged, this,
                                       &AlbumGridPresenter::reconnect));
        if (auto* player = browser_->player()) {
            connections_.push_back(connect(player, &player::AudioPlayer::isPlayingChanged, this,
                                           &AlbumGridPresenter::refreshList));
            connections_.push_back(connect(player, &player::AudioPlayer::currentURLChanged, this,
                                           &AlbumGridPresenter::refreshList));
        }
    }
    regroup();
}

// Compares with the ids and albums copied at the last grouping, because the records grouped then
// may no longer exist. Order counts, since the groups' positions are reused when this holds.
bool AlbumGridPresenter::sameTracksAndAlbums(const std::vector<const Track*>& tracks) const {
    if (tracks.size() != groupedIds_.size()) return false;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i]->id != groupedIds_[i] || tracks[i]->album != groupedAlbums_[i]) return false;
    return true;
}

// Brings the groups up to date from the edit alone. edit.removed holds positions in the former
// list, edit.inserted and edit.changed positions in shown; they have to be ascending for the merge
// and the binary searches below. False means that the edit does not fit or the sort keys are out
// of date, and leaves the groups as they were for regroup() to go another way.
bool AlbumGridPresenter::followEdit(const std::vector<const Track*>& shown,
                                    const library::LibraryTrackQuery::ListEdit& edit,
                                    const library::LibraryStore* library) {
    const std::size_t before = groupedIds_.size();
    if (library != groups_.library_ || edit.removed.size() > before ||
        before - edit.removed.size() + edit.inserted.size() != shown.size())
        return false;
    // Where each record of the list grouped last stands now (-1: gone), and
    // the other way round (-1: come). The records are not read: checking
    // every id against those grouped read every record, one cache miss each
    // (most of an edit's time in a large library).
    std::vector<std::int32_t> toNew(before, -1), toOld(shown.size(), -1);
    // Walks both lists at once. From a, b, c, d with position 1 removed and a new x inserted at 0,
    // shown is x, a, c, d; toNew becomes 1, -1, 2, 3 and toOld -1, 0, 2, 3.
    for (std::size_t i = 0, j = 0, r = 0, n = 0; i < before; ++i) {
        if (r < edit.removed.size() && edit.removed[r] == i) {
            ++r;
            continue;
        }
        while (n < edit.inserted.size() && edit.inserted[n] == j) ++n, ++j;
        if (j >= shown.size()) return false;
        Q_ASSERT(shown[j]->id == groupedIds_[i]);
        toNew[i] = std::int32_t(j);
        toOld[j++] = std::int32_t(i);
    }
    // The groups the edit touches: those its records left and joined.
    QSet<QString> touched;
    std::vector<std::string> albums;
    std::vector<std::uint32_t> singles;
    auto album = [&](const std::string& a) {
        if (std::find(albums.begin(), albums.end(), a) == albums.end()) albums.push_back(a);
    };
    auto joined = [&](std::size_t j) {
        const Track& t = *shown[j];
        touched.insert(AlbumGrid::groupKey(t));
        if (t.album) album(*t.album);
        else singles.push_back(std::uint32_t(j));
    };
    // An album left is made again from the tracks it keeps; a single left is gone.
    auto left = [&](std::size_t i) {
        // The album as grouped last, since the record itself may already name the new one.
        const auto& a = groupedAlbums_[i];
        touched.insert(a ? QString::fromStdString(*a)
                         : AlbumGrid::singlePrefix() + foundation::idText(groupedIds_[i]));
        if (a) album(*a);
    };
    for (std::size_t i : edit.removed) left(i);
    for (std::size_t j : edit.inserted) joined(j);
    for (std::size_t j : edit.changed) {
        if (j >= shown.size() || toOld[j] < 0) return false;
        // A track moved from album A to B counts for both, so A is made again without it and B
        // with it.
        left(std::size_t(toOld[j]));
        joined(j);
    }
    // The rows of the groups touched: a few keys, each compared with every group's key.
    const QList<QString> touchedKeys = touched.values();
    std::vector<int> touchedRows;
    std::unordered_map<std::string, const AlbumGrid::AlbumGroup*> touchedBefore;
    for (std::size_t r = 0; r < groups_.groups_.size(); ++r) {
        const auto& g = groups_.groups_[r];
        if (std::find(touchedKeys.begin(), touchedKeys.end(), g.key) == touchedKeys.end()) continue;
        // Ascending, as the rows are gone through in order; followInPlace() depends on it.
        touchedRows.push_back(int(r));
        if (!AlbumGrid::isSingleKey(g.key)) touchedBefore.emplace(g.key.toStdString(), &g);
    }
    // A touched album: the tracks it kept that the edit did not name, and
    // those the edit names that are in it now, in the list's order.
    auto named = [&](std::size_t j) {
        return std::binary_search(edit.changed.begin(), edit.changed.end(), j) ||
               std::binary_search(edit.inserted.begin(), edit.inserted.end(), j);
    };
    std::vector<AlbumGrid::AlbumGroup> made;
    for (const std::string& a : albums) {
        std::vector<std::uint32_t> at;
        // Named tracks are left out here and added below if they are in the album now, so none is
        // counted twice. Say an album had old positions 2, 5 and 9, the track at 5 was removed and
        // the one at 9 changed: 2 comes from here, and 9, now at 8, from edit.changed if it still
        // has this album.
        if (const auto old = touchedBefore.find(a); old != touchedBefore.end())
            for (std::uint32_t p : old->second->positions)
                if (const std::int32_t j = toNew[p]; j >= 0 && !named(std::size_t(j)))
                    at.push_back(std::uint32_t(j));
        for (const auto* list : {&edit.inserted, &edit.changed})
            for (std::size_t j : *list)
                if (shown[j]->album == a) at.push_back(std::uint32_t(j));
        // No track is left, so nothing is made and the album's row counts as gone.
        if (at.empty()) continue;
        std::sort(at.begin(), at.end());
        AlbumGrid::AlbumGroup g{QString::fromStdString(a), {}, std::move(at)};
        g.tracks.reserve(g.positions.size());
        for (std::uint32_t j : g.positions) g.tracks.push_back(shown[j]);
        made.push_back(std::move(g));
    }
    for (std::uint32_t j : singles) made.push_back({AlbumGrid::groupKey(*shown[j]), {shown[j]}, {j}});
    const auto order = AlbumGrid::GroupOrder::over(sortKeys_, shown.size());
    // The last way out: after this, the remembered ids and albums are carried over to the new
    // list. A full grouping makes outdated sort keys anew.
    if (!order) return false;
    // What was grouped, carried over the edit too (in place when no record came or went).
    if (edit.removed.empty() && edit.inserted.empty()) {
        for (std::size_t j : edit.changed) groupedAlbums_[j] = shown[j]->album;
    } else {
        std::vector<QUuid> ids(shown.size());
        std::vector<std::optional<std::string>> albumsNow(shown.size());
        for (std::size_t j = 0; j < shown.size(); ++j) {
            if (toOld[j] >= 0) {
                ids[j] = groupedIds_[std::size_t(toOld[j])];
                albumsNow[j] = std::move(groupedAlbums_[std::size_t(toOld[j])]);
            } else {
                ids[j] = shown[j]->id;
                albumsNow[j] = shown[j]->album;
            }
        }
        for (std::size_t j : edit.changed) albumsNow[j] = shown[j]->album;
        groupedIds_ = std::move(ids);
        groupedAlbums_ = std::move(albumsNow);
    }
    if (groups_.followInPlace(toNew, shown, touchedRows, made, *order)) return true;
    // The rest stay as they were, over their tracks' new places, and the
    // groups made again go where a grouping of all of them would place each.
    std::vector<AlbumGrid::AlbumGroup> groups;
    groups.reserve(groups_.groups_.size() + made.size());
    for (std::size_t r = 0, t = 0; r < groups_.groups_.size(); ++r) {
        if (t < touchedRows.size() && touchedRows[t] == int(r)) {
            ++t;
            continue;
        }
        const auto& g = groups_.groups_[r];
        AlbumGrid::AlbumGroup moved{g.key, {}, g.positions};
        moved.tracks.resize(g.tracks.size());
        for (std::size_t k = 0; k < moved.positions.size(); ++k) {
            moved.positions[k] = std::uint32_t(toNew[moved.positions[k]]);
            moved.tracks[k] = shown[moved.positions[k]];
        }
        groups.push_back(std::move(moved));
    }
    // groups is in order before each insertion, so the binary search is valid even though the
    // groups made come in no particular order.
    for (AlbumGrid::AlbumGroup& g : made)
        groups.insert(std::lower_bound(groups.begin(), groups.end(), g, *order), std::move(g));
    groups_.setGroups(std::move(groups), library, touched);
    return true;
}

void AlbumGridPresenter::regroup() {
    const auto* library =
        browser_ ? qobject_cast<const library::LibraryStore*>(browser_->libraryObject()) : nullptr;
    static const std::vector<const Track*> none;
    const std::vector<const Track*>& shown = browser_ ? browser_->shownTracks() : none;
    const auto* edit = browser_ ? browser_->shownListEdit() : nullptr;
    // The edit is of the list before: it is followed only over that one.
    const std::optional<std::uint64_t> generation =
        browser_ ? std::optional(browser_->shownListGeneration()) : std::nullopt;
    // An edit leads from one generation to the next. Over groups made at 7 it is followed if the
    // list is now at 8; at 9 a list in between was missed, and the edit's positions would not
    // match the groups.
    const bool followsGrouped = generation && groupedGeneration_ && *groupedGeneration_ + 1 == *generation;
    groupedGeneration_ = generation;
    if (edit && followsGrouped && followEdit(shown, *edit, library)) {
        refreshList();
        return;
    }
    std::vector<AlbumGrid::AlbumGroup> groups;
    if (library == groups_.library_ && sameTracksAndAlbums(shown)) {
        // A rating, a title, an artist: the groups stay, over the records as they are now.
        groups = groups_.groups();
        for (auto& g : groups)
            for (std::size_t k = 0; k < g.tracks.size(); ++k) g.tracks[k] = shown[g.positions[k]];
    } else {
        groups = AlbumGrid::albumGroups(shown, sortKeys_);
        // Kept as values for the next comparison, which must not depend on records of an older
        // list.
        groupedIds_.resize(shown.size());
        groupedAlbums_.resize(shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            groupedIds_[i] = shown[i]->id;
            groupedAlbums_[i] = shown[i]->album;
        }
    }
    groups_.setGroups(std::move(groups), library);
    refreshList();
}

void AlbumGridPresenter::refreshList() {
    // -1 when nothing is selected or the selected group has gone, which empties the list. The
    // selected key itself is kept, so the group is listed again if it comes back.
    const int listed = groups_.rowOf(groups_.selected_);
    std::vector<AlbumTrackListModel::Row> rows;
    if (listed >= 0) {
        auto* player = browser_ ? browser_->player() : nullptr;
        const std::optional<QUrl> current = player ? player->currentURL() : std::nullopt;
        for (const Track* t : groups_.groups_[std::size_t(listed)].tracks) {
            AlbumTrackListModel::Row r{t};
            // current has a value only when there is a player, and so a browser; that makes both
            // pointers usable in these two lines.
            r.isCurrent = current && *current == browser_->audioURL(*t);
            r.isPlaying = r.isCurrent && player->isPlaying();
            rows.push_back(r);
        }
    }
    rows_.setRows(std::move(rows));
    const QString before = listTitle();
    const bool changed = listed != listed_;
    listed_ = listed;
    if (changed || before != listTitle()) emit listChanged();
}

QString AlbumGridPresenter::listTitle() const {
    // listed_ dates from the last refreshList(), and the groups may have shrunk since.
    if (listed_ < 0 || std::size_t(listed_) >= groups_.groups_.size()) return {};
    return groups_.texts_[std::size_t(listed_)].displayName;
}

// mark is either the hovered or the selected key. The old row is looked up before the assignment,
// so that the cell losing the mark is told as well as the one gaining it; a row of -1 is ignored.
void AlbumGridPresenter::setMark(std::optional<QString>& mark, std::optional<QString> key) {
    if (mark == key) return;
    const int before = groups_.rowOf(mark);
    mark = std::move(key);
    groups_.announceMarks(before);
    groups_.announceMarks(groups_.rowOf(mark));
}

void AlbumGridPresenter::select(int row) {
    if (row < 0 || row >= groups_.rowCount()) return;
    const QString& key = groups_.groups_[std::size_t(row)].key;
    setMark(groups_.selected_, groups_.selected_ == key ? std::nullopt : std::optional(key));
    refreshList();
}

void AlbumGridPresenter::hover(int row) {
    if (row < 0 || row >= groups_.rowCount()) return;
    setMark(groups_.hovered_, groups_.groups_[std::size_t(row)].key);
}

void AlbumGridPresenter::unhover() { setMark(groups_.hovered_, std::nullopt); }

namespace {
// Values for the playback queue, since the pointers are good only for the list now shown.
std::vector<Track> copies(const std::vector<const Track*>& tracks) {
    std::vector<Track> out;
    out.reserve(tracks.size());
    for (const Track* t : tracks) out.push_back(*t);
    return out;
}
}  // namespace

void AlbumGridPresenter::playGroup(int row) {
    if (row < 0 || row >= groups_.rowCount() || !browser_ || !browser_->playbackQueue()) return;
    browser_->playbackQueue()->playAll(copies(groups_.groups_[std::size_t(row)].tracks), 0);
}

// Acts on the listed group's track of that id: pauses it if it is playing, otherwise plays it and
// passes the whole group along. An id that is not listed does nothing.
void AlbumGridPresenter::playRow(const QString& trackId) {
    if (!browser_ || listed_ < 0) return;
    const QUuid id(trackId);
    for (const auto& r : rows_.rows()) {
        if (r.track->id != id) continue;
        if (r.isPlaying) {
            if (auto* player = browser_->player()) player->pause();
        } else if (auto* queue = browser_->playbackQueue()) {
            // Copied first: starting playback can change the player's URL, which makes
            // refreshList() replace the rows that r refers to. For the same reason the loop ends
            // right after.
            const Track track = *r.track;
            queue->playTrack(track, copies(groups_.groups_[std::size_t(listed_)].tracks));
        }
        return;
    }
}

}  // namespace velkor::library_browser

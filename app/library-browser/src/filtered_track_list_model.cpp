#include "velkor/library_browser/filtered_track_list_model.hpp"

#include <QVariantMap>

#include "velkor/foundation/id_text.hpp"
#include "velkor/library/dialogs/library_track_row_presenter.hpp"
#include "velkor/library/library_store.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <unordered_map>

namespace velkor::library_browser {

namespace {

QVariantMap trackMap(const FilteredTrackListModel::Row& r, const QUrl& audioURL) {
    const library::Track& t = *r.track;
    auto opt = [](const std::optional<std::string>& v) {
        return v ? QString::fromStdString(*v) : QString();
    };
    // The row's presenter reads the record itself.
    QVariantMap m = library::dialogs::rowTrackMap(t);
    m.insert("id", foundation::idText(t.id));
    m.insert("title", QString::fromStdString(t.title));
    m.insert("caption", QString::fromStdString(t.caption));
    m.insert("artist", opt(t.artist));
    m.insert("album", opt(t.album));
    m.insert("genre", opt(t.genre));
    m.insert("rating", int(t.rating));
    m.insert("duration", t.duration);
    m.insert("durationText", FilteredTrackListModel::durationText(t.duration));
    m.insert("hasBpm", t.bpm && std::isfinite(*t.bpm));
    m.insert("bpmText", t.bpm && std::isfinite(*t.bpm) && std::abs(*t.bpm) < 1e15
                            ? QString::number(qint64(std::trunc(*t.bpm)))
                            : QString());
    m.insert("audioURL", audioURL.toString());
    return m;
}

// A digest of what a row shows of its track, taken while the record is
// current (the record may later change in place or go away). Taken for every
// row at every keystroke, so eight bytes at a time rather than a byte hash.
struct Digest {
    std::uint64_t h = 0x243f6a8885a308d3ull;
    void word(std::uint64_t w) {
        h = (h ^ w) * 0x9e3779b97f4a7c15ull;
        h ^= h >> 29;
    }
    void text(std::string_view v) {
        word(v.size());
        std::size_t n = v.size();
        const char* p = v.data();
        for (; n >= 8; n -= 8, p += 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            word(w);
        }
        std::uint64_t rest = 0;
        std::memcpy(&rest, p, n);
        word(rest);
    }
    void optionalText(const std::optional<std::string>& v) {
        word(v.has_value());
        if (v) text(*v);
    }
    void number(double v) { word(std::bit_cast<std::uint64_t>(v)); }
};

std::size_t shownDigest(const library::Track& t) {
    Digest d;
    d.word(qHash(t.id));
    d.text(t.title);
    d.text(t.caption);
    d.optionalText(t.artist);
    d.optionalText(t.album);
    d.optionalText(t.genre);
    d.text(t.audioFileName);
    d.word(std::uint64_t(t.rating));
    d.number(t.duration);
    d.word(t.bpm.has_value());
    if (t.bpm) d.number(*t.bpm);
    // The row shows these too.
    d.optionalText(t.key);
    d.number(t.createdAt.secondsSinceReferenceDate);
    d.optionalText(t.customArtworkFileName);
    return std::size_t(d.h);
}

// Where `after` differs from `before` by one entry inserted (or removed, with
// the two swapped): its position, else none.
template <class Id>
std::optional<std::size_t> oneExtra(const std::vector<Id>& longer, const std::vector<Id>& shorter) {
    if (longer.size() != shorter.size() + 1) return std::nullopt;
    std::size_t i = 0;
    while (i < shorter.size() && longer[i] == shorter[i])
        ++i;
    for (std::size_t j = i; j < shorter.size(); ++j)
        if (longer[j + 1] != shorter[j]) return std::nullopt;
    return i;
}

}  // namespace

QString FilteredTrackListModel::durationText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e15) return QStringLiteral("0:00");
    const qint64 s = qint64(std::trunc(seconds));
    return QString::asprintf("%lld:%02lld", s / 60, s % 60);
}

int FilteredTrackListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant FilteredTrackListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || std::size_t(index.row()) >= rows_.size()) return {};
    const Row& r = rows_[std::size_t(index.row())];
    if (!r.track) return {};
    auto url = [&] {
        return QUrl::fromLocalFile(audioFolder_ + "/" + QString::fromStdString(r.track->audioFileName));
    };
    switch (role) {
        case TrackIdRole: return foundation::idText(r.track->id);
        case TrackRole: return trackMap(r, url());
        case Qt::DisplayRole:
        case TitleRole: return QString::fromStdString(r.track->title);
        case IsSelectedRole: return r.isSelected;
        case IsPlayingRole: return r.isPlaying;
        case SelectionModeRole: return r.selectionMode;
        case IsCheckedRole: return r.isChecked;
        case IsPublishedRole: return r.isPublished;
        case PublishedTrackRole:
            if (!r.publishedTrack) return QVariant::fromValue(nullptr);
        {
            const publisher::CatalogueTrack& c = *r.publishedTrack;
            QVariantMap m = library::dialogs::rowPublishedTrackMap(
                c.publishedAt, c.playCount, QString::fromStdString(c.pageUrl),
                QString::fromStdString(c.trackSlug));
            m.insert("trackId", QString::fromStdString(c.trackId));
            m.insert("studioTrackId", QString::fromStdString(c.studioTrackId));
            return m;
        }
        case IsAnalyzingRole: return r.isAnalyzing;
        case AudioURLRole: return url();
    }
    return {};
}

QHash<int, QByteArray> FilteredTrackListModel::roleNames() const {
    return {{TrackIdRole, "trackId"},
            {TrackRole, "track"},
            {TitleRole, "title"},
            {IsSelectedRole, "isSelected"},
            {IsPlayingRole, "isPlaying"},
            {SelectionModeRole, "selectionMode"},
            {IsCheckedRole, "isChecked"},
            {IsPublishedRole, "isPublished"},
            {PublishedTrackRole, "publishedTrack"},
            {IsAnalyzingRole, "isAnalyzing"},
            {AudioURLRole, "audioURL"}};
}

// Rows that went are removed and rows that came inserted, range by range, when
// the rows kept keep their order (a deleted artist, an import, an edit that
// moves a row out of the filter): the view keeps its place and its other rows.
// Every kept row takes its new record and every gone row drops its pointer
// before the first signal. False, with nothing done, when the order moved or
// the change is so scattered that one reset costs a view less.
bool FilteredTrackListModel::removeAndInsert(std::vector<Row>& rows,
                                             const std::vector<QUuid>& after) {
    // Looked up only for rows already shown: the first rows after the library's
    // load (50,000 of them) need no table.
    std::unordered_map<QUuid, std::size_t, library::QUuidHasher> position;
    if (!rows_.empty()) {
        position.reserve(after.size());
        for (std::size_t j = 0; j < after.size(); ++j)
            position.emplace(after[j], j);
    }
    std::vector<std::optional<std::size_t>> keptAt(rows_.size());
    std::size_t last = 0, kept = 0, ranges = 0;
    bool inGone = false;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        auto it = position.find(rows_[i].id);
        if (it == position.end()) {
            if (!inGone) ++ranges;
            inGone = true;
            continue;
        }
        inGone = false;
        if (kept > 0 && it->second <= last) return false;
        last = it->second;
        keptAt[i] = it->second;
        ++kept;
    }
    bool inNew = false;
    std::vector<bool> isKept(after.size(), false);
    for (const auto& j : keptAt)
        if (j) isKept[*j] = true;
    for (std::size_t j = 0; j < after.size(); ++j) {
        if (!isKept[j] && !inNew) ++ranges;
        inNew = !isKept[j];
    }
    // Each range costs a view a pass over its rows; past a few, a reset is cheaper.
    constexpr std::size_t kMostRanges = 64;
    if (ranges > kMostRanges) return false;

    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!keptAt[i]) {
            rows_[i].track = nullptr;
            continue;
        }
        if (!(rows_[i] == rows[*keptAt[i]])) changed.push_back(*keptAt[i]);
        rows_[i].track = rows[*keptAt[i]].track;
    }
    // From the end, so that the positions still to remove stay where they were.
    for (std::size_t end = rows_.size(); end > 0;) {
        if (keptAt[end - 1]) {
            --end;
            continue;
        }
        std::size_t first = end - 1;
        while (first > 0 && !keptAt[first - 1])
            --first;
        beginRemoveRows({}, int(first), int(end - 1));
        rows_.erase(rows_.begin() + std::ptrdiff_t(first), rows_.begin() + std::ptrdiff_t(end));
        endRemoveRows();
        end = first;
    }
    // In order: every row before a new range is in place when it goes in.
    for (std::size_t j = 0; j < after.size();) {
        if (isKept[j]) {
            ++j;
            continue;
        }
        std::size_t end = j;
        while (end < after.size() && !isKept[end])
            ++end;
        beginInsertRows({}, int(j), int(end - 1));
        rows_.insert(rows_.begin() + std::ptrdiff_t(j), rows.begin() + std::ptrdiff_t(j),
                     rows.begin() + std::ptrdiff_t(end));
        endInsertRows();
        j = end;
    }
    rows_ = std::move(rows);
    lastChange_ = Change::moved;
    for (std::size_t i : changed)
        emit dataChanged(index(int(i)), index(int(i)));
    return true;
}

void FilteredTrackListModel::updateMarks(const std::function<void(Row&)>& marks) {
    auto flags = [](const Row& r) {
        return std::tuple(r.isSelected, r.isPlaying, r.selectionMode, r.isChecked, r.isPublished,
                          r.isAnalyzing);
    };
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Row& r = rows_[i];
        const auto before = flags(r);
        Row previous;
        previous.publishedTrack = std::exchange(r.publishedTrack, {});
        marks(r);
        if (flags(r) != before || !r.samePublished(previous)) changed.push_back(i);
    }
    lastChange_ = changed.empty() ? Change::none : Change::rowsChanged;
    for (std::size_t i : changed)
        emit dataChanged(index(int(i)), index(int(i)));
}

void FilteredTrackListModel::applyEdit(TrackList tracks,
                                       const library::LibraryTrackQuery::ListEdit& edit,
                                       std::vector<Row> inserted, std::vector<Row> changed) {
    // The old rows' list lives until they are replaced.
    TrackList previous = std::move(tracks_);
    tracks_ = std::move(tracks);
    const std::vector<const library::Track*>& now = *tracks_;
    for (Row& r : inserted) {
        r.id = r.track->id;
        r.shown = shownDigest(*r.track);
    }
    for (Row& r : changed) {
        r.id = r.track->id;
        r.shown = shownDigest(*r.track);
    }
    // Every kept row points at its new record, every gone row at none,
    // before a view hears of any change (the old records may be gone).
    std::vector<char> gone(rows_.size(), 0), coming(now.size(), 0);
    for (std::size_t i : edit.removed)
        gone[i] = 1;
    for (std::size_t j : edit.inserted)
        coming[j] = 1;
    std::size_t j = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (gone[i]) {
            rows_[i].track = nullptr;
            continue;
        }
        while (coming[j])
            ++j;
        rows_[i].track = now[j++];
    }
    // From the end, so that the positions still to remove stay where they were.
    for (std::size_t k = edit.removed.size(); k > 0;) {
        std::size_t first = k - 1;
        while (first > 0 && edit.removed[first - 1] + 1 == edit.removed[first])
            --first;
        const std::size_t from = edit.removed[first], to = edit.removed[k - 1];
        beginRemoveRows({}, int(from), int(to));
        rows_.erase(rows_.begin() + std::ptrdiff_t(from), rows_.begin() + std::ptrdiff_t(to) + 1);
        endRemoveRows();
        k = first;
    }
    // In order: every row before a new range is in place when it goes in.
    for (std::size_t k = 0; k < edit.inserted.size();) {
        std::size_t end = k + 1;
        while (end < edit.inserted.size() && edit.inserted[end] == edit.inserted[end - 1] + 1)
            ++end;
        const std::size_t from = edit.inserted[k];
        beginInsertRows({}, int(from), int(from + (end - k) - 1));
        rows_.insert(rows_.begin() + std::ptrdiff_t(from),
                     std::make_move_iterator(inserted.begin() + std::ptrdiff_t(k)),
                     std::make_move_iterator(inserted.begin() + std::ptrdiff_t(end)));
        endInsertRows();
        k = end;
    }
    // A record written again as it was changes no row.
    std::vector<std::size_t> shownChanged;
    for (std::size_t k = 0; k < edit.changed.size(); ++k) {
        Row& r = rows_[edit.changed[k]];
        if (!(r == changed[k])) shownChanged.push_back(edit.changed[k]);
        r = std::move(changed[k]);
    }
    for (std::size_t i : shownChanged)
        emit dataChanged(index(int(i)), index(int(i)));
    if (edit.removed.empty() && edit.inserted.empty())
        lastChange_ = shownChanged.empty() ? Change::none : Change::rowsChanged;
    else if (shownChanged.empty() && edit.inserted.empty() && edit.removed.size() == 1)
        lastChange_ = Change::removed;
    else if (shownChanged.empty() && edit.removed.empty() && edit.inserted.size() == 1)
        lastChange_ = Change::inserted;
    else
        lastChange_ = Change::moved;
}

void FilteredTrackListModel::setRows(TrackList tracks, std::vector<Row> rows, bool byRows) {
    ++wholePasses_;
    // The old rows' list lives until they are replaced.
    TrackList previous = std::move(tracks_);
    tracks_ = std::move(tracks);
    std::vector<QUuid> before, after;
    before.reserve(rows_.size());
    after.reserve(rows.size());
    for (const Row& r : rows_)
        before.push_back(r.id);
    for (Row& r : rows) {
        r.id = r.track->id;
        r.shown = shownDigest(*r.track);
        after.push_back(r.id);
    }

    if (before == after) {
        // Every row takes its new record before a view hears of any change.
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (!(rows_[i] == rows[i])) changed.push_back(i);
        rows_ = std::move(rows);
        lastChange_ = changed.empty() ? Change::none : Change::rowsChanged;
        for (std::size_t i : changed)
            emit dataChanged(index(int(i)), index(int(i)));
        return;
    }
    // One row more or less: the kept rows are compared by their digests, and
    // point at the new records before any view reads them (the old ones may
    // be gone), then the changed ones are announced.
    auto oneMoreOrLess = [&](std::size_t at, bool inserted) {
        std::vector<std::size_t> changed;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (!inserted && i == at) {
                rows_[i].track = nullptr;
                continue;
            }
            const std::size_t j = i < at ? i : (inserted ? i + 1 : i - 1);
            if (!(rows_[i] == rows[j])) changed.push_back(j);
            rows_[i].track = rows[j].track;
        }
        if (inserted) {
            beginInsertRows({}, int(at), int(at));
            rows_.insert(rows_.begin() + std::ptrdiff_t(at), rows[at]);
            endInsertRows();
        } else {
            beginRemoveRows({}, int(at), int(at));
            rows_.erase(rows_.begin() + std::ptrdiff_t(at));
            endRemoveRows();
        }
        lastChange_ = inserted ? Change::inserted : Change::removed;
        rows_ = std::move(rows);
        for (std::size_t i : changed)
            emit dataChanged(index(int(i)), index(int(i)));
    };
    if (auto at = oneExtra(after, before)) return oneMoreOrLess(*at, true);
    if (auto at = oneExtra(before, after)) return oneMoreOrLess(*at, false);
    if (byRows && removeAndInsert(rows, after)) return;
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    lastChange_ = Change::reset;
}

}  // namespace velkor::library_browser

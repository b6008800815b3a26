#pragma once
// The list and the grid of the Catalogue section as list models keyed by id:
// every recomputation of the derivations reaches them as removals, moves,
// insertions and changed rows, never a reset, so the views keep their place.
//
// The list flattens the artist sections, their album groups, the track rows
// and the variation rows under them; a disclosure's open state is kept here
// by the section's or album's id: new ones start closed, one that survives a
// refetch or a filter keeps its state. A closed disclosure's rows are not in
// the model.

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "velkor/publisher/catalogue/catalogue_faces.hpp"
#include "velkor/publisher/catalogue/catalogue_model.hpp"
#include "velkor/publisher/catalogue/catalogue_row_state.hpp"

namespace velkor::publisher::catalogue {

// Keys as views in one open-addressed table: a walk over thousands of rows
// makes no allocation a key. The viewed strings must outlive the table.
class CatalogueKeyViews {
  public:
    explicit CatalogueKeyViews(std::size_t count) {
        std::size_t cap = 16;
        while (cap < 2 * count)
            cap *= 2;
        slots_.resize(cap);
    }
    void insert(std::string_view key) {
        Slot& s = slotOf(key);
        s.key = key;
        s.used = true;
    }
    bool contains(std::string_view key) const {
        return const_cast<CatalogueKeyViews*>(this)->slotOf(key).used;
    }

  private:
    struct Slot {
        std::string_view key;
        bool used = false;
    };
    // The key's slot, or the free one where it would go.
    Slot& slotOf(std::string_view key) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = std::hash<std::string_view>{}(key) & mask;; i = (i + 1) & mask)
            if (!slots_[i].used || slots_[i].key == key) return slots_[i];
    }
    std::vector<Slot> slots_;
};

// Rows with a `key`, brought to a wanted list by one walk from the first row
// to the last. Rows are held by plain pointers; `Owns` says whether the model
// made them (copies of the caller's) or they live in the model's own store.
//
// While a walk runs, the rows are the ones already placed followed by the
// rest of the old ones, from `rest_` on: a run removed, kept or inserted
// costs no moving of the rows after it, so a filter that leaves every tenth
// row costs one pass, not one pass a run. Every signal sees the rows in
// their state.
template <class Row, bool Owns = true>
class CatalogueKeyedRows : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;
    ~CatalogueKeyedRows() override {
        if constexpr (Owns) {
            for (Row* r : placed_)
                delete r;
            for (std::size_t i = rest_; i < rows_.size(); ++i)
                delete rows_[i];
        }
    }
    CatalogueKeyedRows(const CatalogueKeyedRows&) = delete;
    CatalogueKeyedRows& operator=(const CatalogueKeyedRows&) = delete;
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(heldCount());
    }
    const Row& row(int i) const { return *heldRow(std::size_t(i)); }
    // A copy of every row (tests).
    std::vector<Row> rows() const {
        std::vector<Row> out;
        out.reserve(heldCount());
        for (std::size_t i = 0; i < heldCount(); ++i)
            out.push_back(*heldRow(i));
        return out;
    }

  protected:
    std::size_t heldCount() const { return placed_.size() + rows_.size() - rest_; }
    Row* heldRow(std::size_t i) const {
        return i < placed_.size() ? placed_[i] : rows_[rest_ + i - placed_.size()];
    }
    // The row at `index` when there is one.
    const Row* heldRowAt(const QModelIndex& index) const {
        if (!index.isValid() || index.row() < 0 || std::size_t(index.row()) >= heldCount())
            return nullptr;
        return heldRow(std::size_t(index.row()));
    }

    void applyRows(std::vector<Row> want)
        requires Owns
    {
        std::vector<const Row*> from;
        from.reserve(want.size());
        for (const Row& r : want)
            from.push_back(&r);
        applyRowsFrom(from);
    }

    // The same walk over rows held elsewhere: a row is copied only when it is
    // new or changed, so a caller that keeps its rows between calls makes no
    // row for one that stays.
    void applyRowsFrom(const std::vector<const Row*>& want)
        requires Owns
    {
        // Views of the keys: the wanted and the held rows stay put while they are read.
        CatalogueKeyViews wanted(want.size());
        for (const Row* r : want)
            wanted.insert(r->key);
        std::vector<char> isHeld(want.size(), 0);
        {
            CatalogueKeyViews held(rows_.size());
            for (const Row* r : rows_)
                held.insert(r->key);
            for (std::size_t k = 0; k < want.size(); ++k)
                isHeld[k] = held.contains(want[k]->key);
        }
        struct Copies {
            const CatalogueKeyViews& wanted;
            const std::vector<char>& isHeld;
            bool wants(const Row* held) const { return wanted.contains(held->key); }
            bool holds(std::size_t k) const { return isHeld[k]; }
            static bool same(const Row* held, const Row* want) { return held->key == want->key; }
            static Row* adopt(const Row* want) { return new Row(*want); }
            static void release(Row* held) { delete held; }
            static bool update(Row* held, const Row* want) {
                if (*held == *want) return false;
                *held = *want;
                return true;
            }
        } ops{wanted, isHeld};
        walkTo(want, ops);
    }

    // One walk to `want`. `ops` says which held rows are wanted, whether
    // `want[k]` is held, whether a held row is a wanted one, and makes, lets
    // go and updates rows (true when a row's views must hear of a change).
    template <class WantRow, class Ops>
    void walkTo(const std::vector<WantRow*>& want, Ops& ops) {
        const auto at = [this] { return int(placed_.size()); };
        // First the rows no longer wanted go, a run at a time, the others
        // keeping their order.
        beginWalk(rows_.size());
        while (rest_ < rows_.size()) {
            std::size_t end = rest_;
            while (end < rows_.size() && !ops.wants(rows_[end]))
                ++end;
            if (end > rest_) {
                beginRemoveRows({}, at(), at() + int(end - rest_) - 1);
                for (std::size_t k = rest_; k < end; ++k)
                    ops.release(rows_[k]);
                rest_ = end;
                endRemoveRows();
            }
            while (rest_ < rows_.size() && ops.wants(rows_[rest_]))
                placed_.push_back(rows_[rest_++]);
        }
        endWalk();
        // Then every held row is wanted: new ones come in runs, held ones
        // further down move up in runs, and changed ones tell it.
        beginWalk(want.size());
        for (std::size_t i = 0; i < want.size();) {
            if (rest_ < rows_.size() && ops.same(rows_[rest_], want[i])) {
                placed_.push_back(rows_[rest_++]);
                if (ops.update(placed_.back(), want[i]))
                    emit dataChanged(index(at() - 1), index(at() - 1));
                ++i;
                continue;
            }
            if (!ops.holds(i)) {
                std::size_t last = i + 1;
                while (last < want.size() && !ops.holds(last))
                    ++last;
                beginInsertRows({}, at(), at() + int(last - i) - 1);
                for (std::size_t k = i; k < last; ++k)
                    placed_.push_back(ops.adopt(want[k]));
                endInsertRows();
                i = last;
                continue;
            }
            std::size_t from = rest_ + 1;
            while (!ops.same(rows_[from], want[i]))
                ++from;
            std::size_t count = 1;
            while (i + count < want.size() && from + count < rows_.size() &&
                   ops.same(rows_[from + count], want[i + count]))
                ++count;
            const int first = at();
            const int fromRow = first + int(from - rest_);
            beginMoveRows({}, fromRow, fromRow + int(count) - 1, {}, first);
            const auto block = rows_.begin() + std::ptrdiff_t(from);
            placed_.insert(placed_.end(), block, block + std::ptrdiff_t(count));
            rows_.erase(block, block + std::ptrdiff_t(count));
            endMoveRows();
            for (std::size_t k = 0; k < count; ++k)
                if (ops.update(placed_[std::size_t(first) + k], want[i + k]))
                    emit dataChanged(index(first + int(k)), index(first + int(k)));
            i += count;
        }
        endWalk();
    }

    void beginWalk(std::size_t expected) {
        placed_.clear();
        placed_.reserve(expected);
        rest_ = 0;
    }
    // Every old row was placed or let go.
    void endWalk() {
        rows_ = std::move(placed_);
        placed_ = {};
        rest_ = 0;
    }

  private:
    std::vector<Row*> rows_;    // owned when `Owns`; during a walk, the old rows
    std::vector<Row*> placed_;  // during a walk, the rows placed so far
    std::size_t rest_ = 0;      // during a walk, the first old row not yet placed or let go
};

struct CatalogueListRow {
    enum class Kind { section, album, track, variation };
    std::string key;  // unique in the list
    Kind kind = Kind::track;
    std::string disclosure;  // a section's or album's id ("" for track rows)
    QString title;           // artist name, album name or track title
    QString artist;
    QString countText;  // "3 tracks" for a section, the listed count for an album
    QString symbol;     // "person.fill", "music.note" or "opticaldisc"
    QString trackId;
    QString artworkUrl;
    QString thumbUrl;
    int inset = 0;  // 24 for a variation row
    bool expanded = false;
    bool operator==(const CatalogueListRow&) const = default;
};

class CatalogueListModel : public CatalogueKeyedRows<CatalogueListRow, false> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the Catalogue section's list")
  public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        TitleRole,
        ArtistRole,
        CountTextRole,
        SymbolRole,
        TrackIdRole,
        ArtworkUrlRole,
        ThumbUrlRole,
        InsetRole,
        ExpandedRole,
    };
    // The row kinds as QML reads them.
    enum RowKind { SectionRow, AlbumRow, TrackRow, VariationRow };
    Q_ENUM(RowKind)

    explicit CatalogueListModel(QObject* parent = nullptr)
        : CatalogueKeyedRows<CatalogueListRow, false>(parent) {}

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Brings the rows to these sections.
    void apply(const std::vector<CatalogueSection>& sections);
    // Opens or closes the disclosure of a section or album row.
    Q_INVOKABLE void toggle(int row);
    void setExpanded(const std::string& disclosure, bool open);
    bool isExpanded(const std::string& disclosure) const { return open_.contains(disclosure); }
    // Tests and benchmarks: every disclosure of the current sections open at once.
    void expandAllForTesting();
    // The row of the first track or variation row with this id, or -1.
    Q_INVOKABLE int rowOfTrack(const QString& trackId) const;
    // The next track or variation row from `row` by `step` (+1 or -1), or -1.
    Q_INVOKABLE int nextTrackRow(int row, int step) const;
    Q_INVOKABLE QString trackIdAt(int row) const {
        return row >= 0 && std::size_t(row) < heldCount() ? heldRow(std::size_t(row))->trackId
                                                          : QString();
    }
    // The state every row of this track shares, made at its first asking and
    // dropped when the track leaves the sections (a closed disclosure keeps
    // it); null for an empty id.
    Q_INVOKABLE velkor::publisher::catalogue::CatalogueRowState* rowState(const QString& trackId);
    // The state when one was made (tests).
    CatalogueRowState* rowStateIfAny(const QString& trackId) const;

  private:
    void rebuild();
    void dropLeftRowStates();

    // A row made once for its key and kept while the key comes and goes with
    // the filters, so a filter change makes no row that was made before. The
    // list holds these rows themselves.
    struct Made : CatalogueListRow {
        std::uint64_t hash = 0;     // of the key
        std::uint64_t usedIn = 0;   // the last `apply` that listed it
        std::uint64_t wantedIn = 0; // the last `rebuild` that showed it
        bool held = false;          // in the list
        bool changed = false;       // held, and its views not yet told of a change
        bool open = false;          // a disclosure's state, as `open_` has it
    };
    // The row of the key "<tag>:<a>" or "<tag>:<a>\x1f<b>", made at its first
    // listing; a key already listed in this `apply` gets a numbered one.
    Made& madeRow(char tag, std::string_view a, std::string_view b = {});
    Made* findMade(std::uint64_t hash, std::string_view key) const;
    void indexMade(Made* m);  // `m` already in `made_`
    void reindex();
    void pruneMade();

    // Every row, closed disclosures' included, with the row of the disclosure
    // it sits in (-1 for a section row). The rows live in `made_`.
    struct Placed {
        Made* made = nullptr;
        int parent = -1;
    };
    std::vector<Placed> all_;
    // Each row apart, so it stays where it is while others come and go;
    // `index_` finds them by key (open addressing, a power of two long).
    std::vector<std::unique_ptr<Made>> made_;
    std::vector<Made*> index_;
    std::unordered_map<std::string, int> numbered_;  // ids met twice in this `apply`
    std::uint64_t applied_ = 0;
    std::uint64_t rebuilt_ = 0;
    std::size_t mostListed_ = 0;  // the most rows one `apply` listed
    // The open disclosures by id, also of rows no longer kept.
    std::set<std::string> open_;
    struct KeptState {
        std::unique_ptr<CatalogueRowState> state;
        std::uint64_t listedIn = 0;
    };
    std::unordered_map<QString, KeptState> rowStates_;
};

// The grid's columns for a width: as many of 180 to 220 points as fit with
// 16 between them and 16 of inset, and the cell width they share.
struct CatalogueGridColumns {
    int count = 1;
    double cellWidth = 180;
};
CatalogueGridColumns catalogueGridColumns(double width);

struct CatalogueGridRow {
    std::string key;
    QString trackId;
    QString title;
    QString artist;
    QString artworkUrl;
    QString thumbUrl;
    CatalogueCardFaces faces;  // the badge, dot, genre and tempo-and-key line
    bool operator==(const CatalogueGridRow&) const = default;
};

// The grid's cards: the sorted, filtered tracks keyed by id.
class CatalogueGridModel : public CatalogueKeyedRows<CatalogueGridRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the Catalogue section's grid")
  public:
    enum Role {
        TrackIdRole = Qt::UserRole + 1,
        TitleRole,
        ArtistRole,
        ArtworkUrlRole,
        ThumbUrlRole,
        // The card's faces (catalogueCardFaces).
        PlayTextRole,
        DurationTextRole,
        ShowsBadgeRole,
        IsPublishedRole,
        GenreRole,
        BpmRole,
        MusicalKeyRole,
        ShowsTempoKeyLineRole,
    };
    explicit CatalogueGridModel(QObject* parent = nullptr)
        : CatalogueKeyedRows<CatalogueGridRow>(parent) {}
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void apply(const TrackRefs& tracks);
    // The grid's columns and their width for a view this wide.
    Q_INVOKABLE int columnsFor(double width) const { return catalogueGridColumns(width).count; }
    Q_INVOKABLE double cellWidthFor(double width) const {
        return catalogueGridColumns(width).cellWidth;
    }
};

// "1 track", "0 tracks", "7 tracks".
QString catalogueTrackCountText(int count);

}  // namespace velkor::publisher::catalogue

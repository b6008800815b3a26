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

// Rows with a `key`, brought to a wanted list by one walk. Rows are held by
// plain pointers so that a removal or insertion in the middle is one move of
// pointer bytes; `Owns` says whether the model made them (copies of the
// caller's) or they live in the model's own store.
template <class Row, bool Owns = true>
class CatalogueKeyedRows : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;
    ~CatalogueKeyedRows() override {
        if constexpr (Owns)
            for (Row* r : rows_)
                delete r;
    }
    CatalogueKeyedRows(const CatalogueKeyedRows&) = delete;
    CatalogueKeyedRows& operator=(const CatalogueKeyedRows&) = delete;
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    const Row& row(int i) const { return *rows_[std::size_t(i)]; }
    // A copy of every row (tests).
    std::vector<Row> rows() const {
        std::vector<Row> out;
        out.reserve(rows_.size());
        for (const Row* r : rows_)
            out.push_back(*r);
        return out;
    }

  protected:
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
        };
        std::vector<char> isHeld;
        Copies ops{wanted, isHeld};
        removeUnwanted(ops);
        {
            CatalogueKeyViews held(rows_.size());
            for (const Row* r : rows_)
                held.insert(r->key);
            isHeld.resize(want.size());
            for (std::size_t k = 0; k < want.size(); ++k)
                isHeld[k] = held.contains(want[k]->key);
        }
        walkTo(want, ops);
    }

    // The rows the walk's `ops` no longer wants go, in runs from the end.
    template <class Ops>
    void removeUnwanted(Ops& ops) {
        for (int i = int(rows_.size()) - 1; i >= 0;) {
            if (ops.wants(rows_[std::size_t(i)])) {
                --i;
                continue;
            }
            int first = i;
            while (first > 0 && !ops.wants(rows_[std::size_t(first - 1)]))
                --first;
            beginRemoveRows({}, first, i);
            for (int k = first; k <= i; ++k)
                ops.release(rows_[std::size_t(k)]);
            rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
            endRemoveRows();
            i = first - 1;
        }
    }

    // After the removals: every held row is wanted, in some order. New rows
    // come in runs, held ones further down move up, and changed ones tell it.
    // `ops.holds(k)` is read before anything is inserted at `k`.
    template <class WantRow, class Ops>
    void walkTo(const std::vector<WantRow*>& want, Ops& ops) {
        for (std::size_t i = 0; i < want.size();) {
            if (i < rows_.size() && ops.same(rows_[i], want[i])) {
                if (ops.update(rows_[i], want[i])) emit dataChanged(index(int(i)), index(int(i)));
                ++i;
                continue;
            }
            if (!ops.holds(i)) {
                // A run of new rows at once.
                std::size_t end = i + 1;
                while (end < want.size() && !ops.holds(end))
                    ++end;
                std::vector<Row*> added;
                added.reserve(end - i);
                for (std::size_t k = i; k < end; ++k)
                    added.push_back(ops.adopt(want[k]));
                beginInsertRows({}, int(i), int(end - 1));
                rows_.insert(rows_.begin() + std::ptrdiff_t(i), added.begin(), added.end());
                endInsertRows();
                i = end;
                continue;
            }
            // Held further down: moved up to here.
            std::size_t from = i + 1;
            while (!ops.same(rows_[from], want[i]))
                ++from;
            beginMoveRows({}, int(from), int(from), {}, int(i));
            Row* moved = rows_[from];
            rows_.erase(rows_.begin() + std::ptrdiff_t(from));
            rows_.insert(rows_.begin() + std::ptrdiff_t(i), moved);
            endMoveRows();
            if (ops.update(rows_[i], want[i])) emit dataChanged(index(int(i)), index(int(i)));
            ++i;
        }
    }

    std::vector<Row*> rows_;  // owned when `Owns`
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
        return row >= 0 && row < int(rows_.size()) ? rows_[std::size_t(row)]->trackId : QString();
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
    std::set<std::string> open_;
    std::unordered_set<std::string> known_;  // disclosures seen in the last sections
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

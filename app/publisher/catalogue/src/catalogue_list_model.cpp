/*
 * Turns catalogue sections and track lists into the rows of two Qt list models.
 * CatalogueListModel::apply() lays the tree of sections, albums, tracks and variations out in
 * all_, taking rows from the pool made_, and rebuild() picks those whose parents are open and
 * brings the shown list to them. Opening or closing a disclosure repeats rebuild() alone. The
 * counters applied_ and rebuilt_ stamp rows as current, so old marks need no clearing. Rows must
 * leave the list before the pool or the row states drop anything. The grid model makes its rows
 * anew at each apply().
 */
#include "velkor/publisher/catalogue/catalogue_list_model.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace velkor::publisher::catalogue {

namespace {

// Keys of one list kept unique when the store holds one id twice.
struct CatListKeys {
    std::unordered_map<std::string, int> seen;
    std::string operator()(std::string key) {
        // The first use of a key leaves it as it is and later ones get a number: "x", "x#1",
        // "x#2".
        const int n = seen[key]++;
        return n == 0 ? key : key + "#" + std::to_string(n);
    }
};

// Text brought to a source's, made anew only when it differs: a row kept
// between lists keeps its strings. True when it changed.
bool catSetText(QString& text, const std::string& source) {
    // Compares the UTF-8 source with the UTF-16 text directly, so an unchanged row allocates
    // nothing.
    if (QAnyStringView::equal(text, QUtf8StringView(source))) return false;
    text = QString::fromStdString(source);
    return true;
}

bool catSetText(QString& text, QString source) {
    if (text == source) return false;
    text = std::move(source);
    return true;
}

// A count's digits, made anew only when they differ.
bool catSetNumber(QString& text, int n) {
    // Room for the longest int, 11 characters with its sign; to_chars cannot run out.
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    const QLatin1StringView now(digits, end - digits);
    if (text == now) return false;
    text = now;
    return true;
}

// Reports a real change only; callers gather these answers to decide whether a row must be
// announced as changed.
template <class T>
bool catSet(T& field, T value) {
    if (field == value) return false;
    field = std::move(value);
    return true;
}

bool catFillTrackRow(CatalogueListRow& r, const CatalogueTrack& t, CatalogueListRow::Kind kind) {
    bool changed = catSet(r.kind, kind);
    // Joined with |= and not ||: a short circuit would stop at the first change and leave the
    // later fields stale.
    changed |= catSetText(r.title, t.title);
    changed |= catSetText(r.artist, t.artist);
    changed |= catSetText(r.trackId, t.trackId);
    changed |= catSetText(r.artworkUrl, t.artworkUrl);
    changed |= catSetText(r.thumbUrl, t.artworkThumbUrl);
    // Set back to 0 for a plain track too, since the row may be a reused one.
    changed |= catSet(r.inset, kind == CatalogueListRow::Kind::variation ? 24 : 0);
    return changed;
}

// A row's key in its parts, "<tag>:<a>" or "<tag>:<a>\x1f<b>", hashed and
// compared without joining them.
struct CatKeyParts {
    // The tag comes first in the key, so a section and a track with the same id still get
    // different keys.
    char tag;
    std::string_view a;
    std::string_view b;
    bool twoParts;

    static constexpr std::uint64_t kSeed = 14695981039346656037ull;
    // Works byte by byte from the running value, so mixing the parts in turn gives the same hash
    // as mixing the joined text. catKeyHash() relies on this when it looks up a key held as one
    // string.
    static std::uint64_t mix(std::uint64_t h, std::string_view s) {
        for (unsigned char c : s)
            h = (h ^ c) * 1099511628211ull;
        return h;
    }
    std::uint64_t hash() const {
        const char head[2] = {tag, ':'};
        std::uint64_t h = mix(kSeed, {head, 2});
        h = mix(h, a);
        // The separator is hashed as well, as text() writes it; the two must stay in step or
        // joined keys would no longer be found.
        if (twoParts) h = mix(mix(h, "\x1f"), b);
        return h;
    }
    bool equals(std::string_view key) const {
        // The size is compared first, which keeps the indexing below in range. With a = "12" and b
        // = "345" it is 2 + 2 + 1 + 3 = 8: the separator is at 4 and b starts at 5.
        const std::size_t size = 2 + a.size() + (twoParts ? 1 + b.size() : 0);
        if (key.size() != size || key[0] != tag || key[1] != ':') return false;
        if (key.substr(2, a.size()) != a) return false;
        return !twoParts || (key[2 + a.size()] == '\x1f' && key.substr(3 + a.size()) == b);
    }
    std::string text() const {
        std::string out;
        out.reserve(2 + a.size() + 1 + b.size());
        out += tag;
        out += ':';
        out += a;
        if (twoParts) {
            out += '\x1f';
            out += b;
        }
        return out;
    }
};

std::uint64_t catKeyHash(std::string_view key) {
    return CatKeyParts::mix(CatKeyParts::kSeed, key);
}

}  // namespace

QString catalogueTrackCountText(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" track") : QStringLiteral(" tracks"));
}

CatalogueGridColumns catalogueGridColumns(double width) {
    const double inner = std::max(0.0, width - 32);
    // One gap is added because n cells have only n - 1 gaps between them. A width of 832 gives
    // inner 800 and 816 / 196 = 4.16, so 4 columns, each (800 - 48) / 4 = 188 wide. A narrow view
    // still gets one column.
    const int count = std::max(1, int(std::floor((inner + 16) / (180 + 16))));
    const double cell = (inner - 16.0 * (count - 1)) / count;
    // The clamp matters for a single column: a width of 100 leaves a cell of 68, raised to 180,
    // and a width of 400 leaves 368, cut to 220.
    return {count, std::clamp(cell, 180.0, 220.0)};
}

QVariant CatalogueListModel::data(const QModelIndex& index, int role) const {
    // An index without a row gives null, answered with an invalid QVariant.
    const CatalogueListRow* held = heldRowAt(index);
    if (!held) return {};
    const CatalogueListRow& r = *held;
    switch (role) {
    case KindRole: return int(r.kind);
    case TitleRole: return r.title;
    case ArtistRole: return r.artist;
    case CountTextRole: return r.countText;
    case SymbolRole: return r.symbol;
    case TrackIdRole: return r.trackId;
    case ArtworkUrlRole: return r.artworkUrl;
    case ThumbUrlRole: return r.thumbUrl;
    case InsetRole: return r.inset;
    case ExpandedRole: return r.expanded;
    default: return {};
    }
}

QHash<int, QByteArray> CatalogueListModel::roleNames() const {
    // QML binds to these names, so a new role needs an entry here as well as a case in data().
    return {{KindRole, "kind"},          {TitleRole, "title"},       {ArtistRole, "artist"},
            {CountTextRole, "countText"}, {SymbolRole, "symbol"},     {TrackIdRole, "trackId"},
            {ArtworkUrlRole, "artworkUrl"}, {ThumbUrlRole, "thumbUrl"}, {InsetRole, "inset"},
            {ExpandedRole, "expanded"}};
}

// Looks a key up by linear probing and stops at the first empty slot. That needs a table with a
// free slot in it and a power of two as its size, both of which reindex() and indexMade() keep up.
CatalogueListModel::Made* CatalogueListModel::findMade(std::uint64_t hash,
                                                        std::string_view key) const {
    if (index_.empty()) return nullptr;
    const std::size_t mask = index_.size() - 1;
    // The hash is compared first, so strings are seldom compared for a row that is not the one
    // sought.
    for (std::size_t i = hash & mask; index_[i]; i = (i + 1) & mask)
        if (index_[i]->hash == hash && index_[i]->key == key) return index_[i];
    return nullptr;
}

void CatalogueListModel::indexMade(Made* m) {
    // The row must already be in made_, since reindex() walks that. An empty table passes this
    // test at the first row, so the mask below is not taken from size 0. With 64 slots the 33rd
    // row (66 > 64) makes reindex() grow the table to 256, the first doubling to reach 4 * 33 =
    // 132.
    if (2 * made_.size() > index_.size()) {
        reindex();  // `m` is among them
        return;
    }
    const std::size_t mask = index_.size() - 1;
    std::size_t i = m->hash & mask;
    while (index_[i])
        i = (i + 1) & mask;
    index_[i] = m;
}

void CatalogueListModel::reindex() {
    // Half full at most, so a probe run stays short.
    std::size_t size = 64;
    while (size < 4 * made_.size())
        size *= 2;
    // Filled from nothing each time. Taking single rows out of a probed table would leave holes
    // that end a search too early.
    index_.assign(size, nullptr);
    const std::size_t mask = size - 1;
    for (const auto& m : made_) {
        std::size_t i = m->hash & mask;
        while (index_[i])
            i = (i + 1) & mask;
        // Plain pointers are enough: made_ owns each row on the heap, so growing the vector does
        // not move it.
        index_[i] = m.get();
    }
}

// Finds the row for a key or makes it, and stamps it as used by this apply(). A row found again
// keeps its texts, which is how the caller learns what really changed.
CatalogueListModel::Made& CatalogueListModel::madeRow(char tag, std::string_view a,
                                                      std::string_view b) {
    // Albums are keyed under their section and variations under their track, so the same id under
    // two parents gives two rows.
    const CatKeyParts parts{tag, a, b, tag == 'a' || tag == 'v'};
    std::uint64_t hash = parts.hash();
    Made* m = nullptr;
    if (!index_.empty()) {
        const std::size_t mask = index_.size() - 1;
        // The same probe as findMade(), but against the parts, so the usual case of a known row
        // builds no key string.
        for (std::size_t i = hash & mask; index_[i]; i = (i + 1) & mask)
            if (index_[i]->hash == hash && parts.equals(index_[i]->key)) {
                m = index_[i];
                break;
            }
    }
    std::string numberedKey;
    // The stamp shows that this apply() has already placed the row. Three tracks with id 7 get the
    // keys "t:7", "t:7#1" and "t:7#2"; numbering starts again at each apply(), so they find the
    // same rows next time.
    if (m && m->usedIn == applied_) {
        // The store holds one id twice: the later rows are numbered after the first.
        const std::string key = parts.text();
        int& n = numbered_[key];
        // Goes on past a numbered key already taken in this pass, as happens when a stored id
        // itself ends in "#1".
        do {
            numberedKey = key + "#" + std::to_string(++n);
            hash = catKeyHash(numberedKey);
            m = findMade(hash, numberedKey);
        } while (m && m->usedIn == applied_);
    }
    if (!m) {
        made_.push_back(std::make_unique<Made>());
        m = made_.back().get();
        m->key = numberedKey.empty() ? parts.text() : std::move(numberedKey);
        m->hash = hash;
        // Sections and albums are the rows that open. Their state is read from open_, which
        // outlives the row, so one dropped by pruneMade() comes back as it was left.
        if (tag == 's' || tag == 'a') {
            m->disclosure = m->key;
            m->open = open_.contains(m->key);
        }
        indexMade(m);
    }
    m->usedIn = applied_;
    return *m;
}

void CatalogueListModel::apply(const std::vector<CatalogueSection>& sections) {
    using Kind = CatalogueListRow::Kind;
    // A new stamp makes every row count as unlisted until madeRow() returns it again.
    ++applied_;
    all_.clear();
    numbered_.clear();
    for (const CatalogueSection& s : sections) {
        Made& head = madeRow('s', s.id);
        bool changed = catSet(head.kind, Kind::section);
        changed |= catSetText(head.title, s.artistName);
        changed |= catSetText(head.countText, catalogueTrackCountText(s.trackCount));
        changed |= catSetText(head.symbol, QStringLiteral("person.fill"));
        // Added to what is already marked: a row hidden in a closed parent keeps its mark until it
        // is shown.
        head.changed |= changed;
        const int sectionRow = int(all_.size());
        all_.push_back({&head, -1});
        // A section of singles alone lists its rows straight under the artist.
        const bool flat = s.albums.size() == 1 && s.albums.front().name == "Singles";
        for (const AlbumGroup& album : s.albums) {
            // The index in all_ of the row that shows or hides the tracks: the section's when
            // flat, otherwise the album's, set once that row is placed.
            int within = sectionRow;
            Made* albumRow = nullptr;
            if (!flat) {
                Made& a = madeRow('a', s.id, album.id);
                bool albumChanged = catSet(a.kind, Kind::album);
                albumChanged |= catSetText(a.title, album.name);
                albumChanged |= catSetText(a.symbol, album.name == "Singles"
                                                         ? QStringLiteral("music.note")
                                                         : QStringLiteral("opticaldisc"));
                a.changed |= albumChanged;
                // Pushed under the section before `within` moves on to the album's own index;
                // rebuild() needs parents ahead of their children.
                all_.push_back({&a, within});
                within = int(all_.size()) - 1;
                albumRow = &a;
            }
            int listed = 0;  // the album's tracks and variations, counted on the way
            const bool anyVariations = album.variations && !album.variations->empty();
            for (const CatalogueTrack* t : album.tracks) {
                Made& r = madeRow('t', t->trackId);
                r.changed |= catFillTrackRow(r, *t, Kind::track);
                all_.push_back({&r, within});
                ++listed;
                if (!anyVariations) continue;
                if (const TrackRefs* vs = album.variationsOf(t->trackId))
                    for (const CatalogueTrack* v : *vs) {
                        Made& vr = madeRow('v', t->trackId, v->trackId);
                        vr.changed |= catFillTrackRow(vr, *v, Kind::variation);
                        // A variation has the same parent as its track, so both show and hide
                        // together; only the inset sets it apart.
                        all_.push_back({&vr, within});
                        ++listed;
                    }
            }
            // Known only after the loop, so the row is marked as changed here a second time. A
            // flat section has no album row to carry the count.
            if (albumRow) albumRow->changed |= catSetNumber(albumRow->countText, listed);
        }
    }
    mostListed_ = std::max(mostListed_, all_.size());
    // New disclosures start closed; one hidden by a filter or gone from a fetch
    // keeps its state for when it comes back, so typing a search and erasing
    // it leaves the list as it was.
    rebuild();
    // These two come after rebuild(), which has by then let go of the rows that left the list.
    pruneMade();
    dropLeftRowStates();
}

// Rows of keys no longer listed are kept for when a filter brings them back,
// up to twice the longest list; past that they go. After the rows are
// brought: only listed rows are held.
void CatalogueListModel::pruneMade() {
    // With a longest list of 500 rows, up to 1000 are kept; the next one beyond that clears out
    // the unlisted.
    if (made_.size() <= 2 * mostListed_) return;
    std::erase_if(made_, [this](const auto& m) { return m->usedIn != applied_; });
    // index_ still points at the rows just destroyed and must be made anew before the next lookup.
    reindex();
}

CatalogueRowState* CatalogueListModel::rowState(const QString& trackId) {
    if (trackId.isEmpty()) return nullptr;
    // Made on the first request for a track and the same object after that, until an apply() no
    // longer lists the track.
    KeptState& s = rowStates_[trackId];
    // A child of the model: QML, which is handed it, must never take it over.
    if (!s.state) {
        s.state = std::make_unique<CatalogueRowState>(this);
        // Stamped as listed now, so a state asked for while rebuild() brings in rows survives the
        // dropLeftRowStates() that follows.
        s.listedIn = applied_;
    }
    return s.state.get();
}

CatalogueRowState* CatalogueListModel::rowStateIfAny(const QString& trackId) const {
    const auto it = rowStates_.find(trackId);
    return it == rowStates_.end() ? nullptr : it->second.state.get();
}

// After the rows: a track's rows have gone before its state does.
void CatalogueListModel::dropLeftRowStates() {
    if (rowStates_.empty()) return;
    // Walks all_ and not the shown rows, so a track inside a closed album keeps its state.
    for (const Placed& p : all_) {
        if (p.made->trackId.isEmpty()) continue;
        const auto it = rowStates_.find(p.made->trackId);
        if (it != rowStates_.end()) it->second.listedIn = applied_;
    }
    std::erase_if(rowStates_, [this](const auto& s) { return s.second.listedIn != applied_; });
}

void CatalogueListModel::rebuild() {
    // Separate from applied_, because opening and closing run this many times for one apply().
    ++rebuilt_;
    std::vector<Made*> want;
    want.reserve(all_.size());
    // In tree order a row's disclosure comes before it: shown when that row is
    // shown and open.
    std::vector<char> showsChildren(all_.size(), 0);
    for (std::size_t i = 0; i < all_.size(); ++i) {
        const Placed& p = all_[i];
        // A skipped row leaves its own flag at 0, which hides the whole subtree: under a closed
        // section the album is skipped, and so are its tracks, even if the album itself is open.
        if (p.parent >= 0 && !showsChildren[std::size_t(p.parent)]) continue;
        Made& m = *p.made;
        const bool open = m.open;
        m.changed |= catSet(m.expanded, open);
        showsChildren[i] = open;
        m.wantedIn = rebuilt_;
        want.push_back(&m);
    }
    // The list holds the made rows themselves: whether a row is wanted, held
    // or changed is read off it, with no table of keys.
    struct Kept {
        const std::vector<Made*>& want;
        std::uint64_t rebuilt;
        bool wants(const CatalogueListRow* r) const {
            // The cast holds because this model puts nothing but Made rows into the list.
            return static_cast<const Made*>(r)->wantedIn == rebuilt;
        }
        bool holds(std::size_t k) const { return want[k]->held; }
        static bool same(const CatalogueListRow* held, const Made* w) { return held == w; }
        static Made* adopt(Made* w) {
            w->held = true;
            // A row entering the list is read in full, so an earlier change needs no announcement.
            w->changed = false;
            return w;
        }
        static void release(CatalogueListRow* r) {
            auto* m = static_cast<Made*>(r);
            // Must be cleared on leaving, or holds() would take the row for a listed one when it
            // is wanted again.
            m->held = false;
            m->changed = false;
        }
        static bool update(CatalogueListRow* r, Made*) {
            auto* m = static_cast<Made*>(r);
            // Hands the mark over and clears it in one step, so a change is reported once.
            return std::exchange(m->changed, false);
        }
    } ops{want, rebuilt_};
    walkTo(want, ops);
}

void CatalogueListModel::expandAllForTesting() {
    for (const auto& m : made_)
        if (m->usedIn == applied_ && !m->disclosure.empty()) {
            // Recorded in open_ as well as on the row, as setExpanded() does, so the state
            // outlasts the row. One rebuild() at the end serves them all.
            open_.insert(m->disclosure);
            m->open = true;
        }
    rebuild();
}

void CatalogueListModel::setExpanded(const std::string& disclosure, bool open) {
    // Only a disclosure of the last sections opens or closes.
    Made* m = findMade(catKeyHash(disclosure), disclosure);
    // An unknown key, a row of an earlier apply(), a row that cannot open and an unchanged state
    // all end here, without a rebuild.
    if (!m || m->usedIn != applied_ || m->disclosure.empty() || open == m->open) return;
    // Both places are written: rebuild() reads the row, while open_ serves a row that is made
    // again later.
    m->open = open;
    if (open)
        open_.insert(disclosure);
    else
        open_.erase(disclosure);
    rebuild();
}

void CatalogueListModel::toggle(int row) {
    // The row counts among the shown rows, not in all_. One without a disclosure, such as a track,
    // is ignored.
    if (row < 0 || std::size_t(row) >= heldCount()) return;
    const std::string d = heldRow(std::size_t(row))->disclosure;
    if (!d.empty()) setExpanded(d, !open_.contains(d));
}

// Searches the shown rows from the top, so a track listed twice gives its first row and one inside
// a closed disclosure gives -1.
int CatalogueListModel::rowOfTrack(const QString& trackId) const {
    for (std::size_t i = 0; i < heldCount(); ++i) {
        const CatalogueListRow& r = *heldRow(i);
        if ((r.kind == CatalogueListRow::Kind::track || r.kind == CatalogueListRow::Kind::variation) &&
            r.trackId == trackId)
            return int(i);
    }
    return -1;
}

int CatalogueListModel::nextTrackRow(int row, int step) const {
    // A step of 0 would stay on one row forever.
    if (step == 0) return -1;
    // The starting row is not looked at: from row 4 with step -1 the search begins at 3, and from
    // -1 with step 1 it begins at 0. Section and album rows are passed over, and running off
    // either end gives -1.
    for (int i = row + step; i >= 0 && std::size_t(i) < heldCount(); i += step) {
        const auto k = heldRow(std::size_t(i))->kind;
        if (k == CatalogueListRow::Kind::track || k == CatalogueListRow::Kind::variation) return i;
    }
    return -1;
}

QVariant CatalogueGridModel::data(const QModelIndex& index, int role) const {
    const CatalogueGridRow* held = heldRowAt(index);
    if (!held) return {};
    const CatalogueGridRow& r = *held;
    switch (role) {
    case TrackIdRole: return r.trackId;
    case TitleRole: return r.title;
    case ArtistRole: return r.artist;
    case ArtworkUrlRole: return r.artworkUrl;
    case ThumbUrlRole: return r.thumbUrl;
    // The card texts were worked out once in apply(), so a read here only copies them.
    case PlayTextRole: return r.faces.playText;
    case DurationTextRole: return r.faces.durationText;
    case ShowsBadgeRole: return r.faces.showsBadge;
    case IsPublishedRole: return r.faces.isPublished;
    case GenreRole: return r.faces.genre;
    case BpmRole: return r.faces.bpm;
    case MusicalKeyRole: return r.faces.musicalKey;
    case ShowsTempoKeyLineRole: return r.faces.showsTempoKeyLine;
    default: return {};
    }
}

QHash<int, QByteArray> CatalogueGridModel::roleNames() const {
    return {{TrackIdRole, "trackId"},
            {TitleRole, "title"},
            {ArtistRole, "artist"},
            {ArtworkUrlRole, "artworkUrl"},
            {ThumbUrlRole, "thumbUrl"},
            {PlayTextRole, "playText"},
            {DurationTextRole, "durationText"},
            {ShowsBadgeRole, "showsBadge"},
            {IsPublishedRole, "isPublished"},
            {GenreRole, "genre"},
            {BpmRole, "bpm"},
            {MusicalKeyRole, "musicalKey"},
            {ShowsTempoKeyLineRole, "showsTempoKeyLine"}};
}

void CatalogueGridModel::apply(const TrackRefs& tracks) {
    // A track listed twice gets two keys, "x" and "x#1", while both rows keep the plain track id.
    std::vector<CatalogueGridRow> want;
    want.reserve(tracks.size());
    CatListKeys keys;
    for (const CatalogueTrack* t : tracks)
        want.push_back({keys(t->trackId), QString::fromStdString(t->trackId),
                        QString::fromStdString(t->title), QString::fromStdString(t->artist),
                        QString::fromStdString(t->artworkUrl),
                        QString::fromStdString(t->artworkThumbUrl), catalogueCardFaces(*t)});
    applyRows(std::move(want));
}

}  // namespace velkor::publisher::catalogue

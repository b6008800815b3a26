#include "velkor/publisher/catalogue/catalogue_list_model.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace velkor::publisher::catalogue {

namespace {

// Keys of one list kept unique when the store holds one id twice.
struct CatListKeys {
    std::unordered_map<std::string, int> seen;
    std::string operator()(std::string key) {
        const int n = seen[key]++;
        return n == 0 ? key : key + "#" + std::to_string(n);
    }
};

// Text brought to a source's, made anew only when it differs: a row kept
// between lists keeps its strings.
void catSetText(QString& text, const std::string& source) {
    if (!QAnyStringView::equal(text, QUtf8StringView(source))) text = QString::fromStdString(source);
}

void catSetText(QString& text, QString source) {
    if (text != source) text = std::move(source);
}

void catFillTrackRow(CatalogueListRow& r, const CatalogueTrack& t, CatalogueListRow::Kind kind) {
    r.kind = kind;
    catSetText(r.title, t.title);
    catSetText(r.artist, t.artist);
    catSetText(r.trackId, t.trackId);
    catSetText(r.artworkUrl, t.artworkUrl);
    catSetText(r.thumbUrl, t.artworkThumbUrl);
    r.inset = kind == CatalogueListRow::Kind::variation ? 24 : 0;
}

}  // namespace

QString catalogueTrackCountText(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" track") : QStringLiteral(" tracks"));
}

CatalogueGridColumns catalogueGridColumns(double width) {
    const double inner = std::max(0.0, width - 32);
    const int count = std::max(1, int(std::floor((inner + 16) / (180 + 16))));
    const double cell = (inner - 16.0 * (count - 1)) / count;
    return {count, std::clamp(cell, 180.0, 220.0)};
}

QVariant CatalogueListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= int(rows_.size())) return {};
    const CatalogueListRow& r = *rows_[std::size_t(index.row())];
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
    return {{KindRole, "kind"},          {TitleRole, "title"},       {ArtistRole, "artist"},
            {CountTextRole, "countText"}, {SymbolRole, "symbol"},     {TrackIdRole, "trackId"},
            {ArtworkUrlRole, "artworkUrl"}, {ThumbUrlRole, "thumbUrl"}, {InsetRole, "inset"},
            {ExpandedRole, "expanded"}};
}

CatalogueListRow& CatalogueListModel::madeRow(std::string key) {
    auto it = made_.find(key);
    if (it != made_.end() && it->second.usedIn == applied_) {
        // The store holds one id twice: the later rows are numbered after the first.
        int& n = numbered_[key];
        std::string next;
        do {
            next = key + "#" + std::to_string(++n);
            it = made_.find(next);
        } while (it != made_.end() && it->second.usedIn == applied_);
        key = std::move(next);
    }
    if (it == made_.end()) {
        it = made_.try_emplace(std::move(key)).first;
        it->second.row.key = it->first;
    }
    it->second.usedIn = applied_;
    return it->second.row;
}

void CatalogueListModel::apply(const std::vector<CatalogueSection>& sections) {
    using Kind = CatalogueListRow::Kind;
    ++applied_;
    all_.clear();
    numbered_.clear();
    std::set<std::string> present;
    for (const CatalogueSection& s : sections) {
        CatalogueListRow& head = madeRow("s:" + s.id);
        const std::string& sectionDisclosure = head.key;
        present.insert(sectionDisclosure);
        head.kind = Kind::section;
        if (head.disclosure != sectionDisclosure) head.disclosure = sectionDisclosure;
        catSetText(head.title, s.artistName);
        catSetText(head.countText, catalogueTrackCountText(s.trackCount));
        catSetText(head.symbol, QStringLiteral("person.fill"));
        const int sectionRow = int(all_.size());
        all_.push_back({&head, -1});
        // A section of singles alone lists its rows straight under the artist.
        const bool flat = s.albums.size() == 1 && s.albums.front().name == "Singles";
        for (const AlbumGroup& album : s.albums) {
            int within = sectionRow;
            CatalogueListRow* albumRow = nullptr;
            if (!flat) {
                CatalogueListRow& a = madeRow("a:" + s.id + '\x1f' + album.id);
                const std::string& albumDisclosure = a.key;
                present.insert(albumDisclosure);
                a.kind = Kind::album;
                if (a.disclosure != albumDisclosure) a.disclosure = albumDisclosure;
                catSetText(a.title, album.name);
                catSetText(a.symbol, album.name == "Singles" ? QStringLiteral("music.note")
                                                             : QStringLiteral("opticaldisc"));
                all_.push_back({&a, within});
                within = int(all_.size()) - 1;
                albumRow = &a;
            }
            int listed = 0;  // the album's tracks and variations, counted on the way
            for (const CatalogueTrack* t : album.tracks) {
                CatalogueListRow& r = madeRow("t:" + t->trackId);
                catFillTrackRow(r, *t, Kind::track);
                all_.push_back({&r, within});
                ++listed;
                if (const TrackRefs* vs = album.variationsOf(t->trackId))
                    for (const CatalogueTrack* v : *vs) {
                        CatalogueListRow& vr =
                            madeRow("v:" + t->trackId + '\x1f' + v->trackId);
                        catFillTrackRow(vr, *v, Kind::variation);
                        all_.push_back({&vr, within});
                        ++listed;
                    }
            }
            if (albumRow) catSetText(albumRow->countText, QString::number(listed));
        }
    }
    // Rows of keys no longer listed are kept for when a filter brings them
    // back, up to twice the longest list; past that they go.
    mostListed_ = std::max(mostListed_, all_.size());
    if (made_.size() > 2 * mostListed_)
        std::erase_if(made_, [this](const auto& m) { return m.second.usedIn != applied_; });
    // New disclosures start closed; one hidden by a filter or gone from a fetch
    // keeps its state for when it comes back, so typing a search and erasing
    // it leaves the list as it was.
    known_ = std::move(present);
    rebuild();
    dropLeftRowStates();
}

CatalogueRowState* CatalogueListModel::rowState(const QString& trackId) {
    if (trackId.isEmpty()) return nullptr;
    std::unique_ptr<CatalogueRowState>& s = rowStates_[trackId];
    // A child of the model: QML, which is handed it, must never take it over.
    if (!s) s = std::make_unique<CatalogueRowState>(this);
    return s.get();
}

CatalogueRowState* CatalogueListModel::rowStateIfAny(const QString& trackId) const {
    const auto it = rowStates_.find(trackId);
    return it == rowStates_.end() ? nullptr : it->second.get();
}

// After the rows: a track's rows have gone before its state does.
void CatalogueListModel::dropLeftRowStates() {
    if (rowStates_.empty()) return;
    std::unordered_set<QString> listed;
    listed.reserve(all_.size());
    for (const Placed& p : all_)
        if (!p.row->trackId.isEmpty()) listed.insert(p.row->trackId);
    std::erase_if(rowStates_, [&](const auto& s) { return !listed.contains(s.first); });
}

void CatalogueListModel::rebuild() {
    std::vector<const CatalogueListRow*> want;
    want.reserve(all_.size());
    // In tree order a row's disclosure comes before it: shown when that row is
    // shown and open.
    std::vector<char> showsChildren(all_.size(), 0);
    for (std::size_t i = 0; i < all_.size(); ++i) {
        const Placed& p = all_[i];
        if (p.parent >= 0 && !showsChildren[std::size_t(p.parent)]) continue;
        CatalogueListRow& r = *p.row;
        r.expanded = !r.disclosure.empty() && open_.contains(r.disclosure);
        showsChildren[i] = r.expanded;
        want.push_back(&r);
    }
    applyRowsFrom(want);
}

void CatalogueListModel::expandAllForTesting() {
    open_.insert(known_.begin(), known_.end());
    rebuild();
}

void CatalogueListModel::setExpanded(const std::string& disclosure, bool open) {
    if (!known_.contains(disclosure) || open == open_.contains(disclosure)) return;
    if (open)
        open_.insert(disclosure);
    else
        open_.erase(disclosure);
    rebuild();
}

void CatalogueListModel::toggle(int row) {
    if (row < 0 || row >= int(rows_.size())) return;
    const std::string d = rows_[std::size_t(row)]->disclosure;
    if (!d.empty()) setExpanded(d, !open_.contains(d));
}

int CatalogueListModel::rowOfTrack(const QString& trackId) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto k = rows_[i]->kind;
        if ((k == CatalogueListRow::Kind::track || k == CatalogueListRow::Kind::variation) &&
            rows_[i]->trackId == trackId)
            return int(i);
    }
    return -1;
}

int CatalogueListModel::nextTrackRow(int row, int step) const {
    if (step == 0) return -1;
    for (int i = row + step; i >= 0 && i < int(rows_.size()); i += step) {
        const auto k = rows_[std::size_t(i)]->kind;
        if (k == CatalogueListRow::Kind::track || k == CatalogueListRow::Kind::variation) return i;
    }
    return -1;
}

QVariant CatalogueGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= int(rows_.size())) return {};
    const CatalogueGridRow& r = *rows_[std::size_t(index.row())];
    switch (role) {
    case TrackIdRole: return r.trackId;
    case TitleRole: return r.title;
    case ArtistRole: return r.artist;
    case ArtworkUrlRole: return r.artworkUrl;
    case ThumbUrlRole: return r.thumbUrl;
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

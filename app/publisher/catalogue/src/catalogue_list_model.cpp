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

CatalogueListRow catTrackRow(const CatalogueTrack& t, CatalogueListRow::Kind kind, std::string key) {
    CatalogueListRow r;
    r.key = std::move(key);
    r.kind = kind;
    r.title = QString::fromStdString(t.title);
    r.artist = QString::fromStdString(t.artist);
    r.trackId = QString::fromStdString(t.trackId);
    r.artworkUrl = QString::fromStdString(t.artworkUrl);
    r.thumbUrl = QString::fromStdString(t.artworkThumbUrl);
    r.inset = kind == CatalogueListRow::Kind::variation ? 24 : 0;
    return r;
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

void CatalogueListModel::apply(const std::vector<CatalogueSection>& sections) {
    using Kind = CatalogueListRow::Kind;
    all_.clear();
    CatListKeys keys;
    std::set<std::string> present;
    for (const CatalogueSection& s : sections) {
        const std::string sectionDisclosure = keys("s:" + s.id);
        present.insert(sectionDisclosure);
        CatalogueListRow head;
        head.key = sectionDisclosure;
        head.kind = Kind::section;
        head.disclosure = sectionDisclosure;
        head.title = QString::fromStdString(s.artistName);
        head.countText = catalogueTrackCountText(s.trackCount);
        head.symbol = QStringLiteral("person.fill");
        const int sectionRow = int(all_.size());
        all_.push_back({std::move(head), -1});
        // A section of singles alone lists its rows straight under the artist.
        const bool flat = s.albums.size() == 1 && s.albums.front().name == "Singles";
        for (const AlbumGroup& album : s.albums) {
            int within = sectionRow;
            if (!flat) {
                const std::string albumDisclosure = keys("a:" + s.id + '\x1f' + album.id);
                present.insert(albumDisclosure);
                CatalogueListRow a;
                a.key = albumDisclosure;
                a.kind = Kind::album;
                a.disclosure = albumDisclosure;
                a.title = QString::fromStdString(album.name);
                a.countText = QString::number(album.listedCount());
                a.symbol = album.name == "Singles" ? QStringLiteral("music.note")
                                                    : QStringLiteral("opticaldisc");
                all_.push_back({std::move(a), within});
                within = int(all_.size()) - 1;
            }
            for (const CatalogueTrack* t : album.tracks) {
                all_.push_back({catTrackRow(*t, Kind::track, keys("t:" + t->trackId)), within});
                if (const TrackRefs* vs = album.variationsOf(t->trackId))
                    for (const CatalogueTrack* v : *vs)
                        all_.push_back({catTrackRow(*v, Kind::variation,
                                                    keys("v:" + t->trackId + '\x1f' + v->trackId)),
                                        within});
            }
        }
    }
    // New disclosures start closed; one hidden by a filter or gone from a fetch
    // keeps its state for when it comes back, so typing a search and erasing
    // it leaves the list as it was.
    known_ = std::move(present);
    rebuild();
}

void CatalogueListModel::rebuild() {
    std::vector<CatalogueListRow> want;
    want.reserve(all_.size());
    // In tree order a row's disclosure comes before it: shown when that row is
    // shown and open.
    std::vector<char> showsChildren(all_.size(), 0);
    std::vector<char> shown(all_.size(), 0);
    for (std::size_t i = 0; i < all_.size(); ++i) {
        const Placed& p = all_[i];
        shown[i] = p.parent < 0 || showsChildren[std::size_t(p.parent)];
        if (!shown[i]) continue;
        CatalogueListRow r = p.row;
        r.expanded = !r.disclosure.empty() && open_.contains(r.disclosure);
        showsChildren[i] = r.expanded;
        want.push_back(std::move(r));
    }
    applyRows(std::move(want));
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
    default: return {};
    }
}

QHash<int, QByteArray> CatalogueGridModel::roleNames() const {
    return {{TrackIdRole, "trackId"},
            {TitleRole, "title"},
            {ArtistRole, "artist"},
            {ArtworkUrlRole, "artworkUrl"},
            {ThumbUrlRole, "thumbUrl"}};
}

void CatalogueGridModel::apply(const TrackRefs& tracks) {
    std::vector<CatalogueGridRow> want;
    want.reserve(tracks.size());
    CatListKeys keys;
    for (const CatalogueTrack* t : tracks)
        want.push_back({keys(t->trackId), QString::fromStdString(t->trackId),
                        QString::fromStdString(t->title), QString::fromStdString(t->artist),
                        QString::fromStdString(t->artworkUrl),
                        QString::fromStdString(t->artworkThumbUrl)});
    applyRows(std::move(want));
}

}  // namespace velkor::publisher::catalogue

/*
 * Turns the presenter's sorted, filtered tracks into one row per album and serves the rows by
 * role. A refresh groups the tracks, builds rows that hold plain values and hands them to
 * applyRows; data() makes the date texts only when a view reads them, with the locale that refresh
 * stored. The presenter's signals lead to a refresh only while the album mode is shown. Folding
 * goes through the presenter too: toggleCollapsed writes the key set there, and
 * collapsedAlbumsChanged brings the rows up to date.
 */
#include "velkor/publisher/catalogue/catalogue_album_model.hpp"

#include <QVariantMap>

#include <unordered_map>

#include "velkor/publisher/catalogue/catalogue_presenter.hpp"

namespace velkor::publisher::catalogue {

namespace {

// The faces with the day, its text not yet made.
void albumFillFaces(AlbumTrackFaces& f, const CatalogueTrack& t, const QTimeZone& zone) {
    f.trackId = t.trackId;
    f.title = t.title;
    f.genre = t.genre;
    f.durationText = catalogueBadgeDuration(t.duration);
    f.bpm = t.bpm;
    f.musicalKey = t.musicalKey;
    f.isPublished = t.publishedAt.has_value();
    // The day depends on the zone, since one instant can fall on two dates. Without a publishing
    // time it stays unset, and the date text then stays empty.
    if (t.publishedAt) f.day = catalogueDayIn(*t.publishedAt, zone);
    f.playCount = std::to_string(t.playCount);
    f.audioUrl = t.audioUrl;
    f.artworkUrl = t.artworkUrl;
    f.thumbUrl = t.artworkThumbUrl;
}

}  // namespace

AlbumTrackFaces albumTrackFaces(const CatalogueTrack& t, const QTimeZone& zone,
                                const QLocale& locale) {
    AlbumTrackFaces f;
    albumFillFaces(f, t, zone);
    if (f.day) f.dateText = catalogueDayText(*f.day, locale);
    return f;
}

std::vector<CatalogueAlbumRow> catalogueAlbumRows(const std::vector<AlbumViewGroup>& groups,
                                                  const std::set<QString>& collapsed,
                                                  const QTimeZone& zone) {
    std::vector<CatalogueAlbumRow> out;
    out.reserve(groups.size());
    for (const AlbumViewGroup& g : groups) {
        CatalogueAlbumRow r;
        // The prefix keeps the nameless group apart from an album really named "-": the first gets
        // the key "-", the second "n:-".
        r.key = g.name.empty() ? std::string("-") : "n:" + g.name;
        r.collapseKey = albumCollapseKey(g.name);
        r.header = albumHeaderFigures(g, zone);
        // The header borrows its id and artwork from the group's first track; an empty group
        // leaves all three strings empty.
        if (!g.tracks.empty()) {
            const CatalogueTrack& first = *g.tracks.front();
            r.headerTrackId = QString::fromStdString(first.trackId);
            r.artworkUrl = QString::fromStdString(first.artworkUrl);
            r.thumbUrl = QString::fromStdString(first.artworkThumbUrl);
        }
        r.collapsed = collapsed.contains(r.collapseKey);
        r.tracks.reserve(g.tracks.size());
        // The groups hold pointers to the presenter's tracks. The texts are copied here, so the
        // rows stay valid once those tracks are replaced. A collapsed row is filled as well.
        for (const CatalogueTrack* t : g.tracks)
            albumFillFaces(r.tracks.emplace_back(), *t, zone);
        out.push_back(std::move(r));
    }
    return out;
}

QVariant CatalogueAlbumModel::data(const QModelIndex& index, int role) const {
    const CatalogueAlbumRow* held = heldRowAt(index);
    if (!held) return {};
    const CatalogueAlbumRow& r = *held;
    switch (role) {
    case TitleRole: return r.header.title;
    case CollapseKeyRole: return r.collapseKey;
    case CountTextRole: return r.header.countText;
    case TotalPlaysRole:
        // An album without plays gives an empty text, whereas a single track's count is written
        // out as "0".
        return r.header.totalPlays > 0 ? QString::number(r.header.totalPlays) : QString();
    case GenreRole: return r.header.genre;
    case DateSpanRole: return albumDateSpan(r.header.firstDay, r.header.lastDay, locale_);
    case HeaderTrackIdRole: return r.headerTrackId;
    case ArtworkUrlRole: return r.artworkUrl;
    case ThumbUrlRole: return r.thumbUrl;
    case CollapsedRole: return r.collapsed;
    // The list of maps is built anew at each read of this role, at a cost that grows with the
    // album's tracks.
    case TracksRole: {
        QVariantList out;
        out.reserve(qsizetype(r.tracks.size()));
        const auto text = [](const std::string& s) { return QString::fromStdString(s); };
        for (const AlbumTrackFaces& f : r.tracks)
            out.push_back(QVariantMap{{QStringLiteral("trackId"), text(f.trackId)},
                                      {QStringLiteral("title"), text(f.title)},
                                      {QStringLiteral("genre"), text(f.genre)},
                                      {QStringLiteral("durationText"), text(f.durationText)},
                                      {QStringLiteral("bpm"), text(f.bpm)},
                                      {QStringLiteral("musicalKey"), text(f.musicalKey)},
                                      {QStringLiteral("isPublished"), f.isPublished},
                                      {QStringLiteral("dateText"),
                                       f.day ? catalogueDayText(*f.day, locale_) : QString()},
                                      {QStringLiteral("playCount"), text(f.playCount)},
                                      {QStringLiteral("audioUrl"), text(f.audioUrl)},
                                      {QStringLiteral("artworkUrl"), text(f.artworkUrl)},
                                      {QStringLiteral("thumbUrl"), text(f.thumbUrl)}});
        return out;
    }
    default: return {};
    }
}

QHash<int, QByteArray> CatalogueAlbumModel::roleNames() const {
    return {{TitleRole, "title"},
            {CollapseKeyRole, "collapseKey"},
            {CountTextRole, "countText"},
            {TotalPlaysRole, "totalPlays"},
            {GenreRole, "genre"},
            {DateSpanRole, "dateSpan"},
            {HeaderTrackIdRole, "headerTrackId"},
            {ArtworkUrlRole, "artworkUrl"},
            {ThumbUrlRole, "thumbUrl"},
            {CollapsedRole, "collapsed"},
            {TracksRole, "tracks"}};
}

void CatalogueAlbumModel::setPresenter(CataloguePresenter* p) {
    if (p == presenter_) return;
    for (const auto& c : watches_)
        QObject::disconnect(c);
    watches_.clear();
    presenter_ = p;
    if (p) {
        auto follow = [this] {
            // Changes that arrive while another mode is shown are skipped; followMode refreshes
            // when the album mode returns.
            if (active_) refresh();
        };
        watches_.push_back(connect(p, &CataloguePresenter::derivedChanged, this, follow));
        watches_.push_back(connect(p, &CataloguePresenter::collapsedAlbumsChanged, this, follow));
        watches_.push_back(
            connect(p, &CataloguePresenter::viewModeChanged, this, [this] { followMode(); }));
    }
    // Starting again from inactive makes followMode see a change when the new presenter is already
    // in album mode. Had the flag stayed true from the old presenter, it would return early and
    // keep the old rows.
    active_ = false;
    followMode();
    // Without a presenter followMode does not refresh, so the old rows have to be emptied here.
    if (!p) applyRows({});
    emit presenterChanged();
}

void CatalogueAlbumModel::followMode() {
    const bool active = presenter_ && presenter_->viewMode() == CatalogueViewMode::album;
    if (active == active_) return;
    active_ = active;
    // The rows are refreshed before the signal, so whoever reacts to activeChanged finds current
    // ones. On leaving the mode they are kept as they were.
    if (active_) refresh();
    emit activeChanged();
}

void CatalogueAlbumModel::refresh() {
    if (!presenter_) {
        applyRows({});
        return;
    }
    const CatalogueClock clock = presenter_->clock();
    // Set before applyRows, because a view may call data() as soon as it hears of the new rows.
    // Grouping, days and texts all use this one reading of the clock.
    locale_ = clock.locale;
    applyRows(catalogueAlbumRows(groupTracksByAlbum(presenter_->sortedFilteredTracks(), clock.locale),
                                 presenter_->collapsedAlbums(), clock.zone));
}

void CatalogueAlbumModel::toggleCollapsed(const QString& collapseKey) {
    if (!presenter_) return;
    std::set<QString> keys = presenter_->collapsedAlbums();
    // erase returns 0 for an absent key, so an open album's key is added and a collapsed one's
    // removed.
    if (!keys.erase(collapseKey)) keys.insert(collapseKey);
    presenter_->setCollapsedAlbums(std::move(keys));
}

}  // namespace velkor::publisher::catalogue

/*
 * Turns a track, its published state and the library's folders into the ready-made texts, paths
 * and flags that a library row shows. The setters store their input and call rebuild(), which
 * computes a whole new TrackRowFaces, compares it with faces_ and signals only the groups that
 * differ. The actions and menuEntries() work from faces_, so they match what the row shows. The
 * two map builders at the top produce the maps that setTrack() and rebuild() read back by key.
 */
#include "velkor/library/dialogs/library_track_row_presenter.hpp"

#include <QDesktopServices>
#include <QFileInfo>

#include <algorithm>
#include <utility>

#include "velkor/foundation/file_reveal.hpp"
#include "velkor/foundation/id_text.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/file_existence_probe.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"

namespace velkor::library::dialogs {

namespace {

QVariantMap entryMap(const TrackMenuEntry& e) {
    return {{"separator", e.separator},     {"label", e.label},
            {"symbol", e.symbol},           {"destructive", e.destructive},
            {"action", e.action},           {"notification", e.notification}};
}

}  // namespace

// setTrack() reads only "record", which carries the whole Track.
QVariantMap rowTrackMap(const Track& track) {
    return {{"record", QVariant::fromValue(track)},
            {"id", foundation::idText(track.id)}};
}

// An absent date goes in as an invalid QVariant, which rebuild() takes as having no publishing
// date. The keys must match those read there.
QVariantMap rowPublishedTrackMap(const std::optional<QDateTime>& publishedAt, qint64 playCount,
                                 const QString& pageUrl, const QString& trackSlug) {
    return {{"publishedAt", publishedAt ? QVariant(*publishedAt) : QVariant()},
            {"playCount", playCount},
            {"pageUrl", pageUrl},
            {"trackSlug", trackSlug}};
}

LibraryTrackRowPresenter::LibraryTrackRowPresenter(QObject* parent) : QObject(parent) {
    rebuild(true);
}

void LibraryTrackRowPresenter::setTrack(const QVariantMap& map) {
    trackMap_ = map;
    const QVariant record = map.value(QStringLiteral("record"));
    // A map without a usable "record" leaves an empty Track and hasTrack_ false; rebuild() then
    // keeps the track's texts and paths at their defaults.
    hasTrack_ = record.canConvert<Track>();
    track_ = hasTrack_ ? record.value<Track>() : Track{};
    emit trackChanged();
    // Every build of the row looks its artwork up again, as a rebuilt view does.
    rebuild(true);
}

void LibraryTrackRowPresenter::setIsPublished(bool v) {
    if (v == isPublished_) return;
    isPublished_ = v;
    emit isPublishedChanged();
    // The published state has no part in the artwork, so the path found earlier is kept and the
    // disk is not asked again.
    rebuild(false);
}

// Unlike setIsPublished(), this signals on each call, even for an equal value; the comparison in
// rebuild() still holds back publishedChanged when nothing shown differs.
void LibraryTrackRowPresenter::setPublishedTrack(const QVariant& v) {
    publishedTrack_ = v;
    emit publishedTrackChanged();
    rebuild(false);
}

void LibraryTrackRowPresenter::setLibrary(LibraryStore* store) {
    if (store == library_) return;
    library_ = store;
    emit libraryChanged();
    // Another library can mean other audio and artwork folders, so the artwork is looked up anew.
    rebuild(true);
}

// With artwork false the earlier artworkPath is carried over; with true it is looked up, and stays
// empty if the track names no custom artwork, the file is missing or no image comes back for it.
// The existence check comes first, so a missing file is never handed to the decoder cache.
void LibraryTrackRowPresenter::rebuild(bool artwork) {
    if (building_) return;
    // Without a library the shared file store supplies the folders.
    const FileStore& files = library_ ? library_->fileStore() : FileStore::shared();
    const Track& t = track_;
    TrackRowFaces f;
    f.host = foundation::publishingHost();
    if (hasTrack_) {
        f.idText = foundation::idText(t.id);
        f.title = QString::fromStdString(t.title);
        // A rating beyond int still draws as full or empty and says its sign.
        f.rating = int(std::clamp<std::int64_t>(t.rating, -1000000, 1000000));
        if (auto items = dialogs::artistAlbumItems(t.artist, t.album)) {
            f.hasArtistAlbumLine = true;
            f.artistAlbumItems = *items;
        }
        if (auto tempo = tempoChipText(t.bpm)) {
            f.hasTempoChip = true;
            f.tempoText = *tempo;
        }
        f.hasKeyChip = t.key.has_value();
        f.keyText = t.key ? QString::fromStdString(*t.key) : QString();
        f.durationText = rowDurationText(t.duration);
        f.dateText = rowDateText(t.createdAt.toDateTime());
        f.audioFileUrl = QUrl::fromLocalFile(files.audioDirectory() + "/" +
                                             QString::fromStdString(t.audioFileName));
        if (!artwork) {
            f.artworkPath = faces_.artworkPath;
        } else if (t.customArtworkFileName) {
            const QString path = files.artworkDirectory() + "/" +
                                 QString::fromStdString(*t.customArtworkFileName);
            if (FileExistenceProbe::shared().exists(path) && artwork::ArtworkDecodeCache::image(path))
                f.artworkPath = path;
        }
    }
    f.isPublished = isPublished_;
    const QVariantMap published = publishedTrack_.toMap();
    // An invalid, null or empty value means there is no published track, and the published fields
    // keep their defaults. In a map that does have entries, a missing play count reads as 0.
    if (publishedTrack_.isValid() && !publishedTrack_.isNull() && !published.isEmpty()) {
        f.hasPublishedTrack = true;
        const QVariant at = published.value(QStringLiteral("publishedAt"));
        f.hasPublishedAt = at.isValid() && !at.isNull() && at.toDateTime().isValid();
        if (f.hasPublishedAt) f.publishedAtText = publishedDateText(at.toDateTime());
        f.playCountText = QString::number(published.value(QStringLiteral("playCount")).toLongLong());
        if (auto address = trackPageAddress(published.value(QStringLiteral("pageUrl")).toString(),
                                            published.value(QStringLiteral("trackSlug")).toString(),
                                            publisherSiteUrl(f.host)))
            f.pageAddress = *address;
    }
    if (f == faces_) return;
    // faces_ is replaced before the first signal, so a handler that reads back any property gets
    // the new state as a whole; the old one lives on in was for the comparisons.
    const TrackRowFaces was = std::exchange(faces_, std::move(f));
    const TrackRowFaces& now = faces_;
    if (now.idText != was.idText) emit idTextChanged();
    if (now.title != was.title) emit titleChanged();
    if (now.rating != was.rating) emit ratingChanged();
    if (now.hasArtistAlbumLine != was.hasArtistAlbumLine || now.artistAlbumItems != was.artistAlbumItems)
        emit artistAlbumChanged();
    if (now.hasTempoChip != was.hasTempoChip || now.tempoText != was.tempoText) emit tempoChanged();
    if (now.hasKeyChip != was.hasKeyChip || now.keyText != was.keyText) emit keyChanged();
    if (now.durationText != was.durationText) emit durationTextChanged();
    if (now.dateText != was.dateText) emit dateTextChanged();
    if (now.artworkPath != was.artworkPath) emit artworkPathChanged();
    if (now.audioFileUrl != was.audioFileUrl) emit audioFileChanged();
    if (now.host != was.host) emit hostChanged();
    // menuEntries() is built from both the published flag and the host, so a change in either must
    // announce it.
    if (now.isPublished != was.isPublished || now.host != was.host) emit menuEntriesChanged();
    if (now.hasPublishedTrack != was.hasPublishedTrack || now.hasPublishedAt != was.hasPublishedAt ||
        now.publishedAtText != was.publishedAtText || now.playCountText != was.playCountText ||
        now.pageAddress != was.pageAddress)
        emit publishedChanged();
}

QVariantList LibraryTrackRowPresenter::menuEntries() const {
    QVariantList out;
    for (const TrackMenuEntry& e : trackMenuEntries(faces_.isPublished, faces_.host))
        out.push_back(entryMap(e));
    return out;
}

void LibraryTrackRowPresenter::revealAudioFile() const {
    if (!hasTrack_) return;
    const QString path = faces_.audioFileUrl.toLocalFile();
    // Looked up at the moment of the call, since the file may have gone since the last rebuild. A
    // folder at that path does not count.
    if (!QFileInfo(path).isFile()) return;
    foundation::FileReveal::reveal(path.toStdString());
}

void LibraryTrackRowPresenter::openTrackPage() const {
    // Built only from an http or https address with a host (trackPageAddress).
    if (faces_.pageAddress.isEmpty()) return;
    QDesktopServices::openUrl(faces_.pageAddress);
}

}  // namespace velkor::library::dialogs

// The cover sent with a publish: a picture the library already holds for the
// track, its album or its artist, else the track's placeholder art rendered
// and written as a JPEG for the occasion.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QStandardPaths>

#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/file_write.hpp"
#include "velkor/foundation/id_text.hpp"
#include "velkor/library/artwork/album_art.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/publisher/publisher_store.hpp"

namespace velkor::publisher {

namespace {

// The path of `name` in the artwork folder when that file exists.
std::optional<std::string> existingArtwork(const QDir& folder,
                                           const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    const QString path = folder.filePath(QString::fromStdString(*name));
    // A name whose file has gone from the folder counts as no picture, so resolveArtworkPath moves
    // on to its next source instead of handing over a dead path.
    if (!QFileInfo::exists(path)) return std::nullopt;
    return path.toStdString();
}

}  // namespace

// Rendered covers and imported audio both pass through this folder. Nothing is returned when there
// is no cache location, or when the folder cannot be made or restricted; callers then fail rather
// than write somewhere else.
std::optional<QString> PublisherStore::temporaryFolder() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty()) return std::nullopt;
    const QString path = cache + QStringLiteral("/tmp");
    if (!QDir().mkpath(path)) return std::nullopt;
    // Made or found: either way only its user may enter it.
    constexpr auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // QFileInfo::isDir follows links, so a link to a folder would pass it; isSymLink has to be
    // asked as well. The checks run left to right, so permissions are changed only on a real
    // folder, not on a link's target.
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir() || !QFile::setPermissions(path, owner))
        return std::nullopt;
    return path;
}

std::optional<std::string> PublisherStore::renderProceduralArtwork(const QUuid& trackId) {
    const QString idText = foundation::idText(trackId);
    const std::string idUtf8 = idText.toStdString();
    constexpr double points = 512;
    constexpr int scale = 2;
    // 512 points at scale 2 give 1024 by 1024 pixels. The painter is scaled by the same factor, so
    // drawAlbumArt still works in 512 points.
    QImage image(int(points) * scale, int(points) * scale, QImage::Format_RGB32);
    if (image.isNull()) {
        foundation::AppLog::error(
            "Procedural artwork render failed: ImageRenderer returned nil for track " + idUtf8);
        return std::nullopt;
    }
    // A new QImage holds uninitialised pixels, so whatever the art leaves unpainted needs a
    // colour.
    image.fill(Qt::black);
    {
        // The painter lives in its own block so that it has ended, and let go of the image, before
        // the JPEG writer reads it.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        library::artwork::drawAlbumArt(painter, idText, points);
    }
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(85);
        // A failed write may leave part of a JPEG behind; clearing it lets the one isEmpty check
        // below cover both no output and broken output.
        if (!writer.write(image)) jpeg.clear();
    }
    if (jpeg.isEmpty()) {
        foundation::AppLog::error(
            "Procedural artwork render failed: JPEG conversion failed for track " + idUtf8);
        return std::nullopt;
    }
    const std::optional<QString> folder = temporaryFolder();
    // The name depends only on the track id, so rendering the same track again reuses the path
    // instead of adding a file.
    const QString path =
        folder ? *folder + QStringLiteral("/velkor-art-") + idText + QStringLiteral(".jpg")
               : QString();
    // An engaged value is the reason for failure, so a missing folder and a failed write share the
    // handling below.
    const std::optional<QString> failure =
        folder ? foundation::writeFileAtomically(path, jpeg)
               : std::optional<QString>(QStringLiteral("the temporary folder could not be made"));
    if (failure) {
        foundation::AppLog::error(
            "Procedural artwork render failed: could not write JPEG for track " + idUtf8 + ": " +
            failure->toStdString());
        return std::nullopt;
    }
    foundation::AppLog::info("Rendered procedural artwork for track " + idUtf8 + " -> " +
                             path.toStdString());
    return path.toStdString();
}

std::optional<std::string> PublisherStore::resolveArtworkPath(
    const PublishCandidate& candidate, const library::LibraryStore& library) const {
    // The track as it was queued: edits in the queue do not move its artwork.
    const library::Track& track = candidate.sourceTrack;
    const QDir folder(library.fileStore().artworkDirectory());
    if (auto own = existingArtwork(folder, track.customArtworkFileName)) return own;
    // Album pictures are keyed by artist and album together, so a track with an album but no
    // artist goes straight to the placeholder. An album entry without a usable file still falls
    // through to the artist's photo.
    if (track.artist) {
        if (track.album) {
            const auto& albums = library.albumMetadata();
            const auto it =
                albums.find(library::LibraryStore::albumKey(*track.artist, *track.album));
            if (it != albums.end())
                if (auto art = existingArtwork(folder, it->second.artworkFileName)) return art;
        }
        const auto& artists = library.artistMetadata();
        const auto it = artists.find(*track.artist);
        if (it != artists.end())
            if (auto photo = existingArtwork(folder, it->second.photoFileName)) return photo;
    }
    return renderProceduralArtwork(track.id);
}

}  // namespace velkor::publisher

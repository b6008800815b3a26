// A published track brought back into the music library: its audio fetched
// from the site, imported into the library's audio folder by the local back
// end, its artwork saved, and a library track made from the site's metadata.
// The per-track progress lives in `importStates`.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <filesystem>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/file_write.hpp"
#include "velkor/foundation/plain_name.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/media/decode.hpp"
#include "velkor/publisher/publisher_store.hpp"

#include "publisher_request.hpp"
#include "store_task.hpp"

namespace velkor::publisher {

namespace {

namespace AppLog = foundation::AppLog;
using Step = CatalogueImportState::Step;

// Only http and https addresses are fetched: another scheme would read a local
// file or resource into the library.
std::optional<QUrl> webAddress(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    return url;
}

// Failures below HTTP's own answers: the connection, TLS, redirects, a proxy.
bool isTransportFailure(QNetworkReply::NetworkError e) {
    // Qt numbers its connection and proxy errors below ContentAccessDenied (201) and the errors
    // for HTTP answers from there up. A 404 gives ContentNotFoundError (203), so it is not a
    // transport failure and is reported by its status instead.
    return e != QNetworkReply::NoError && int(e) < int(QNetworkReply::ContentAccessDenied);
}

// A site's text as a library field: none when empty.
std::optional<std::string> fieldOf(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

// Returns 0 when the file cannot be probed, so 0 means unknown here. The path is first turned into
// the byte form the file system uses.
double PublisherStore::getAudioDuration(const QString& path) {
    const auto probed = media::probe(std::filesystem::path(QFile::encodeName(path).toStdString()));
    return probed ? probed->duration : 0;
}

// Failures come back inside the Download, not as a failed future: transportError when the transfer
// broke, otherwise the HTTP status, with a body only for a 200. Callers must check in that order.
QFuture<PublisherStore::Download> PublisherStore::download(const QUrl& url) {
    auto promise = std::make_shared<QPromise<Download>>();
    promise->start();
    QFuture<Download> f = promise->future();
    QNetworkRequest request = publisherRequest(url, config_.extraCaCertificates);
    // Asks for a fresh copy from the site rather than one from a cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // Qt's own policy: redirects followed, never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network_->get(request);
    // A transfer that stops moving ends on the store's clock.
    auto stall = std::make_shared<std::optional<foundation::TimerId>>();
    // Each call cancels the pending timer and starts another, so the limit is on silence and not
    // on total time: a slow download that keeps moving is left alone. Aborting makes the reply
    // emit finished with a cancel error, which the handler below reports as a transport failure.
    // The QPointer makes a timer that outlives the reply harmless.
    const auto arm = [this, stall, reply = QPointer(reply)] {
        if (*stall) scheduler_->cancel(**stall);
        *stall = scheduler_->after(kDownloadStall, [reply] {
            if (reply && reply->isRunning()) reply->abort();
        });
    };
    // Armed once before any progress, so a server that never answers is also timed out.
    arm();
    connect(reply, &QNetworkReply::downloadProgress, this, arm);
    // The body gathered as it arrives, so the whole of it is held once (Qt's
    // buffer stays small), sized up front when the site states its length.
    auto body = std::make_shared<QByteArray>();
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, body] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Only the reservation is capped, at 2147483648 bytes: a stated 5 MB reserves 5 MB, while
        // a stated 3 GiB reserves 2 GiB and the body grows from there if it must. Nothing is
        // reserved once data has arrived.
        if (length.isValid() && length.toLongLong() > 0 && body->isEmpty())
            body->reserve(qsizetype(std::min<qlonglong>(length.toLongLong(), 1LL << 31)));
    });
    connect(reply, &QNetworkReply::readyRead, this, [reply, body] { body->append(reply->readAll()); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, promise, stall, body] {
        if (*stall) scheduler_->cancel(**stall);
        // The reply is still emitting its signal here, so it is deleted later and not at once.
        reply->deleteLater();
        Download d;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Status 0 stands for no HTTP answer at all.
        d.status = status.isValid() ? status.toInt() : 0;
        // Tested before the status because a connection lost midway can still carry a 200; the
        // partial body is then dropped instead of passing for a whole file.
        if (isTransportFailure(reply->error())) {
            d.transportError = reply->errorString().toStdString();
        } else if (d.status == 200 && reply->error() == QNetworkReply::NoError) {
            // Picks up whatever arrived after the last readyRead.
            body->append(reply->readAll());
            d.body = std::move(*body);
        }
        promise->addResult(std::move(d));
        promise->finish();
    });
    return f;
}

QFuture<void> PublisherStore::importCatalogueTrack(const CatalogueTrack& track,
                                                   backend::BackendViewModel* backend,
                                                   library::LibraryStore* library) {
    auto done = startedPromise();
    QFuture<void> f = done->future();
    runImport(track, backend, library, done);
    return f;
}

// Changes one track's entry in a copy and assigns the whole map, so each step of an import is
// announced through importStatesChanged.
void PublisherStore::setImportState(const std::string& trackId, CatalogueImportState state) {
    ImportStates states = importStates_;
    states[trackId] = std::move(state);
    assign(importStates_, std::move(states), &PublisherStore::importStatesChanged);
}

// Takes its own copy of the track, since the import outlives the call that began it. Progress and
// failures are shown through the import state, while artwork failures are only logged.
foundation::MainTask PublisherStore::runImport(CatalogueTrack t,
                                               QPointer<backend::BackendViewModel> backend,
                                               QPointer<library::LibraryStore> library,
                                               std::shared_ptr<QPromise<void>> done) {
    Finish finish{std::move(done)};
    const std::string skipped = "Skipping catalogue import of " + t.title +
                                " \u2014 already in the library, or already importing";
    // The check and the step to `downloading` are one step: no second import can
    // start in between.
    if (const auto it = importStates_.find(t.trackId); it != importStates_.end()) {
        const auto& v = it->second.value;
        const Step* step = std::get_if<Step>(&v);
        // An entry lets the import go on only if it is Failed, which allows a retry, or idle. A
        // running step, a completed one and AlreadyExists all stop here.
        if (!std::holds_alternative<CatalogueImportState::Failed>(v) &&
            !(step && *step == Step::idle)) {
            AppLog::info(skipped);
            co_return;
        }
    }
    if (!library) co_return;
    // A track whose studio id does not parse cannot be looked up by id, so it skips this test and
    // gets a new id further down.
    const std::optional<QUuid> studioId = studioTrackUuid(t.studioTrackId);
    if (studioId) {
        // Already in the library under that id: no second track with it.
        const auto& tracks = library->tracks();
        const auto it = std::find_if(tracks.begin(), tracks.end(),
                                     [&](const library::Track& l) { return l.id == *studioId; });
        if (it != tracks.end()) {
            setImportState(t.trackId, {CatalogueImportState::AlreadyExists{
                                          *studioId, !computeDiffs(*it, t).empty()}});
            AppLog::info(skipped);
            co_return;
        }
    }
    const std::optional<QUrl> audio = webAddress(t.audioUrl);
    if (!audio) {
        setImportState(t.trackId, {CatalogueImportState::Failed{"No audio URL available"}});
        co_return;
    }
    if (!foundation::isPlainName(t.trackId)) {
        // The id names the files: one that is not a plain name could write anywhere.
        setImportState(t.trackId,
                       {CatalogueImportState::Failed{"Download failed: the site gave this track an "
                                                     "id that is not a plain file name"}});
        co_return;
    }
    setImportState(t.trackId, {Step::downloading});

    const Download got = co_await download(*audio);
    if (got.transportError) {
        setImportState(t.trackId, {CatalogueImportState::Failed{"Download failed: " +
                                                                *got.transportError}});
        co_return;
    }
    if (got.status != 200) {
        setImportState(t.trackId, {CatalogueImportState::Failed{
                                      "Download failed (HTTP " + std::to_string(got.status) + ")"}});
        co_return;
    }
    const std::optional<QString> folder = temporaryFolder();
    if (!folder) {
        setImportState(t.trackId, {CatalogueImportState::Failed{
                                      "Download failed: no private temporary folder"}});
        co_return;
    }
    // The name is fixed for each track id. That does not clash, because the check at the top lets
    // only one import of a track run at a time.
    const QString temporary = QDir(*folder).filePath(
        QString::fromStdString("catalogue-import-" + t.trackId + ".m4a"));
    if (const auto why = foundation::writeFileAtomically(temporary, got.body)) {
        setImportState(t.trackId,
                       {CatalogueImportState::Failed{"Download failed: " + why->toStdString()}});
        co_return;
    }

    setImportState(t.trackId, {Step::converting});
    std::optional<std::string> conversionFailure;
    QUrl stored;
    // Tested only now, because the back end may have gone away during the download.
    if (!backend) {
        conversionFailure =
            backend::BackendError(backend::RPCClientError::notRunning()).description();
    } else {
        const auto imported = co_await backend->importAudio(temporary.toStdString());
        if (imported)
            stored = imported->url;
        else
            conversionFailure = imported.error().description();
    }
    // Removed before the result is looked at, so a failed conversion does not leave the download
    // behind.
    QFile::remove(temporary);
    if (conversionFailure) {
        setImportState(t.trackId,
                       {CatalogueImportState::Failed{"Conversion failed: " + *conversionFailure}});
        co_return;
    }
    setImportState(t.trackId, {Step::importing});
    // The back end may answer with a file address or one without that scheme, and the path is
    // taken from either. Only the last part is stored in the track; the full path serves to
    // measure the duration.
    const QString storedPath = stored.isLocalFile() ? stored.toLocalFile() : stored.path();
    const std::string fileName = QFileInfo(storedPath).fileName().toStdString();

    library::Track track;
    // Keeping the studio id lets a later fetch or import recognise this track as already in the
    // library.
    track.id = studioId.value_or(QUuid::createUuid());
    track.title = t.title;
    track.audioFileName = fileName;
    track.createdAt =
        t.publishedAt ? library::LibraryDate::fromDateTime(*t.publishedAt) : library::LibraryDate::now();
    // The site's duration is used when positive. A 0 there means the stored file is probed, and
    // the track gets 0 if that fails too.
    track.duration = t.duration > 0 ? t.duration : getAudioDuration(storedPath);
    track.bpm = readBpm(t.bpm);
    track.key = fieldOf(t.musicalKey);
    track.artist = fieldOf(t.artist);
    track.genre = fieldOf(t.genre);
    track.lyrics = fieldOf(t.lyrics);

    // Artwork is optional: without a usable address, or when its download or saving fails, the
    // track is still added, only without a picture.
    if (const std::optional<QUrl> art = webAddress(t.artworkUrl)) {
        const Download picture = co_await download(*art);
        if (!library) co_return;
        const std::string artFailure = "Failed to download catalogue artwork for " + t.title + ": ";
        if (picture.transportError) {
            AppLog::error(artFailure + *picture.transportError);
        } else if (picture.status == 200) {
            const std::string name = "catalogue-" + t.trackId + ".jpg";
            const QString path =
                QDir(library->fileStore().artworkDirectory()).filePath(QString::fromStdString(name));
            // An image decoded from an earlier file of that name must not be shown again.
            library::artwork::ArtworkDecodeCache::evict(path);
            // The folder may not exist yet, so it is made before the write. The track is given the
            // picture's name only once the write has succeeded, so it does not point at a file
            // that was never saved.
            QDir().mkpath(library->fileStore().artworkDirectory());
            if (const auto why = foundation::writeFileAtomically(path, picture.body))
                AppLog::error(artFailure + why->toStdString());
            else
                track.customArtworkFileName = name;
        }
    }
    // Needed even when no artwork was fetched, since the library may also have gone during the
    // audio download or the conversion.
    if (!library) co_return;
    // Added before the state becomes completed, so whoever reacts to that state finds the track in
    // the library.
    library->addTrack(track);
    setImportState(t.trackId, {Step::completed});
    AppLog::info("Imported catalogue track " + t.title + " -> " + fileName);
}

}  // namespace velkor::publisher

/*
 * Plays or pauses the short preview of a catalogue track, fetching its audio on first use.
 * toggleCataloguePlayback drives it all: it pauses a preview that is already playing, otherwise it
 * makes sure that a local file exists and hands that to the player. The file name comes from the
 * track id alone, and it serves both to find an earlier download and to tell which track the
 * player is on. The download is awaited, so player and row state are held by QPointer and tested
 * again afterwards.
 */
#include "velkor/publisher/catalogue/catalogue_preview.hpp"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>

#include <memory>

#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/file_write.hpp"
#include "velkor/foundation/http_exchange.hpp"
#include "velkor/foundation/plain_name.hpp"
#include "velkor/publisher/catalogue/catalogue_artwork_view.hpp"
#include "velkor/publisher/publisher_store.hpp"

namespace velkor::publisher::catalogue {

namespace {

// Shared by the whole process: while it is set, every preview path is built in this folder.
std::optional<QString> previewFolderForTesting;

// The body, or why there is none.
struct PreviewBody {
    QByteArray bytes;
    std::optional<std::string> failure;
};

QFuture<PreviewBody> previewGet(const QUrl& url) {
    // Shared with the lambda below, so the promise outlives this function and lasts until the
    // reply has finished.
    auto promise = std::make_shared<QPromise<PreviewBody>>();
    promise->start();
    QFuture<PreviewBody> f = promise->future();
    QNetworkRequest request = foundation::http_request(url, {});
    // The preview is kept as a file of its own, so the reply is not saved in the network cache as
    // well.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Follows redirects, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = CatalogueArtworkView::network().get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise] {
        // Deletion waits for the event loop, so the reply can still be read below.
        reply->deleteLater();
        PreviewBody got;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without an HTTP response there is no status, and the code stays 0.
        const int code = status.isValid() ? status.toInt() : 0;
        // The status is tested before the network error, so a missing file reports "HTTP 404"
        // rather than Qt's longer text.
        if (status.isValid() && (code < 200 || code > 299))
            got.failure = "HTTP " + std::to_string(code);
        else if (reply->error() != QNetworkReply::NoError)
            got.failure = reply->errorString().toStdString();
        else if (!status.isValid())
            got.failure = "HTTP 0";
        else
            got.bytes = reply->readAll();
        promise->addResult(std::move(got));
        promise->finish();
    });
    return f;
}

// The row state may be gone by the time a download ends; then there is nothing to update.
void previewStreaming(const QPointer<CatalogueRowState>& state, bool on) {
    if (state) state->setIsStreaming(on);
}

}  // namespace

// An id such as abc123 gives catalogue-abc123.m4a. An id that is no plain name gives nullopt, so
// it never becomes part of a path.
std::optional<QString> cataloguePreviewFileName(const QString& trackId) {
    if (!foundation::isPlainName(trackId.toStdString())) return std::nullopt;
    return QStringLiteral("catalogue-") + trackId + QStringLiteral(".m4a");
}

std::optional<QString> cataloguePreviewPath(const QString& trackId) {
    const auto name = cataloguePreviewFileName(trackId);
    if (!name) return std::nullopt;
    const std::optional<QString> folder =
        previewFolderForTesting ? previewFolderForTesting : PublisherStore::temporaryFolder();
    if (!folder) return std::nullopt;
    return QDir(*folder).filePath(*name);
}

// Compares the file name only, not the folder. A paused player counts as not playing.
bool isPlayingCataloguePreview(const player::AudioPlayer* player, const QString& trackId) {
    if (!player || !player->isPlaying() || !player->currentURL()) return false;
    const auto name = cataloguePreviewFileName(trackId);
    return name && player->currentURL()->fileName() == *name;
}

// Passing nullopt goes back to the store's temporary folder.
void setCataloguePreviewFolderForTesting(std::optional<QString> folder) {
    previewFolderForTesting = std::move(folder);
}

// The arguments are taken by value because the coroutine still uses them after the download, when
// the caller's own may be gone.
foundation::MainTask toggleCataloguePlayback(CatalogueTrack track,
                                             QPointer<player::AudioPlayer> player,
                                             QPointer<CatalogueRowState> state,
                                             std::string logTag) {
    const QString id = QString::fromStdString(track.trackId);
    if (!player) co_return;
    if (isPlayingCataloguePreview(player, id)) {
        player->pause();
        co_return;
    }
    const QUrl url(QString::fromStdString(track.audioUrl), QUrl::StrictMode);
    if (track.audioUrl.empty() || !url.isValid()) co_return;
    const std::string failed = "[" + logTag + "] Stream download failed: ";

    // The id names the file: one that is no plain name would write elsewhere.
    if (!cataloguePreviewFileName(id)) {
        foundation::AppLog::error(failed + "the track id is not a plain file name");
        co_return;
    }
    const std::optional<QString> path = cataloguePreviewPath(id);
    if (!path) {
        foundation::AppLog::error(failed + "no private temporary folder");
        co_return;
    }
    // A file from an earlier download is played at once, without the network.
    if (!QFileInfo(*path).isFile()) {
        // Only web addresses are fetched: a file: or data: address would read
        // a local file (or anything) in as the preview.
        const QString scheme = url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            foundation::AppLog::error(failed + "not an http or https address");
            co_return;
        }
        previewStreaming(state, true);
        const PreviewBody got = co_await previewGet(url);
        if (got.failure) {
            foundation::AppLog::error(failed + *got.failure);
            previewStreaming(state, false);
            co_return;
        }
        // The next toggle takes a file at this path for a finished download, so the bytes must
        // appear there complete or not at all.
        if (const auto why = foundation::writeFileAtomically(*path, got.bytes)) {
            foundation::AppLog::error(failed + why->toStdString());
            previewStreaming(state, false);
            co_return;
        }
        previewStreaming(state, false);
        // The player may have gone during the download. The file stays and serves the next toggle.
        if (!player) co_return;
    }
    player->load(QUrl::fromLocalFile(*path));
    player::NowPlayingInfo info;
    info.title = QString::fromStdString(track.title);
    info.artist = QString::fromStdString(track.artist);
    info.album = QString::fromStdString(track.album);
    info.duration = track.duration;
    // Set also when the file did not open, as the player bar reads it.
    player->setNowPlaying(info);
    player->play();
}

}  // namespace velkor::publisher::catalogue

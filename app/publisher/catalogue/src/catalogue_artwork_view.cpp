/*
 * Shows one track's artwork as a painted item and fetches it when the item comes onto the screen.
 * An appearance tries the decoded-image cache, then the artwork folder, then a network request
 * whose result is decoded, stored and shown. Setting an input does not start a load;
 * followScreen() does. Changes to what is drawn go through redraw(), after which updatePolish()
 * takes the snapshot that paint() reads. The network manager and the folder are shared by the
 * whole process.
 */
#include "velkor/publisher/catalogue/catalogue_artwork_view.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPainter>
#include <QQuickWindow>

#include "velkor/foundation/file_write.hpp"
#include "velkor/foundation/http_exchange.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/file_store.hpp"

namespace velkor::publisher::catalogue {

namespace {

// A jar that keeps no cookie: the site's artwork needs none.
class CatNoCookies final : public QNetworkCookieJar {
  public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// A QPointer turns null when the injected manager is destroyed, so network() then falls back to
// its own manager instead of using a dangling one.
QPointer<QNetworkAccessManager> catInjectedNetwork;
std::optional<QString> catArtworkFolder;

QString catFolder() {
    return catArtworkFolder ? *catArtworkFolder : library::FileStore::shared().artworkDirectory();
}

}  // namespace

QNetworkAccessManager& CatalogueArtworkView::network() {
    if (catInjectedNetwork) return *catInjectedNetwork;
    // Made once, at the first call that finds no injected manager; later calls share it.
    static QNetworkAccessManager* own = [] {
        auto* m = new QNetworkAccessManager(QCoreApplication::instance());
        m->setCookieJar(new CatNoCookies(m));
        // In milliseconds: a transfer stalled for 60 seconds is aborted and still ends in
        // finished(), so downloaded() runs and frees reply_ for another try.
        m->setTransferTimeout(60000);
        return m;
    }();
    return *own;
}

void CatalogueArtworkView::setNetworkForTesting(QNetworkAccessManager* manager) {
    catInjectedNetwork = manager;
}

void CatalogueArtworkView::setArtworkFolderForTesting(std::optional<QString> folder) {
    catArtworkFolder = std::move(folder);
}

CatalogueArtworkView::CatalogueArtworkView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

CatalogueArtworkView::~CatalogueArtworkView() {
    // Disconnected before the abort, because abort() emits finished() at once and would call
    // downloaded() on an object being destroyed.
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void CatalogueArtworkView::setTrackId(const QString& v) {
    if (v == trackId_) return;
    trackId_ = v;
    emit inputsChanged();
    redraw();
}

void CatalogueArtworkView::setArtworkUrl(const QString& v) {
    if (v == artworkUrl_) return;
    artworkUrl_ = v;
    // The address is not part of what is drawn, so no redraw: it is read the next time
    // loadArtwork() runs.
    emit inputsChanged();
}

void CatalogueArtworkView::setSize(double v) {
    if (v == size_) return;
    size_ = v;
    setImplicitSize(v, v);
    emit inputsChanged();
    redraw();
}

void CatalogueArtworkView::setRadius(double v) {
    if (v == radius_) return;
    radius_ = v;
    emit inputsChanged();
    redraw();
}

void CatalogueArtworkView::setThumbUrl(const QString& v) {
    if (v == thumbUrl_) return;
    thumbUrl_ = v;
    emit inputsChanged();
}

std::optional<QString> CatalogueArtworkView::cachePath() const {
    // The flag gives thumbnail and full artwork their own say in the name. Without a name there is
    // no path, and the artwork is neither looked up nor stored.
    const auto name = catalogueArtworkFileName(trackId_, !thumbUrl_.isEmpty());
    if (!name) return std::nullopt;
    return catFolder() + u'/' + *name;
}

void CatalogueArtworkView::componentComplete() {
    // The base call comes first: until it has run, isComponentComplete() is false and
    // followScreen() loads nothing, so no load starts with half the properties set.
    QQuickPaintedItem::componentComplete();
    followScreen();
}

void CatalogueArtworkView::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) followScreen();
}

// Each move onto the screen is an appearance.
void CatalogueArtworkView::followScreen() {
    const bool on = isComponentComplete() && isVisible() && window() != nullptr;
    // Acts on the change alone. An item made visible before it has a window loads once, when the
    // window arrives. Leaving the screen does not stop a running download.
    if (on == onScreen_) return;
    onScreen_ = on;
    if (on) loadArtwork();
}

void CatalogueArtworkView::loadArtwork() {
    const std::optional<QString> path = cachePath();
    if (path) {
        // The decoded image first: it outlives its file.
        std::optional<QImage> img = library::artwork::ArtworkDecodeCache::cached(*path);
        // A file that yields no image falls through to the download below.
        if (!img && QFileInfo::exists(*path)) img = library::artwork::ArtworkDecodeCache::image(*path);
        if (img) {
            setImage(*img);
            return;
        }
    }
    // One download at a time; downloaded() clears reply_ and so makes room for the next.
    if (reply_) return;
    const QString remote = !thumbUrl_.isEmpty() ? thumbUrl_ : artworkUrl_;
    if (remote.isEmpty()) return;
    const QUrl url(remote, QUrl::StrictMode);
    // Only a web address: the site's text must not reach local files or other handlers.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    QNetworkRequest request = foundation::http_request(url, {});
    // Qt's own policy, as the artwork always had: redirects followed, never from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // Set on the request as well, since an injected manager may have a cookie jar that does keep
    // cookies.
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The path is fixed with the request: trackId_ may change before the reply comes, and the body
    // must be filed under the track it was asked for.
    replyPath_ = path;
    reply_ = network().get(request);
    connect(reply_.data(), &QNetworkReply::finished, this, &CatalogueArtworkView::downloaded);
}

void CatalogueArtworkView::downloaded() {
    QNetworkReply* reply = reply_.data();
    reply_.clear();
    if (!reply) return;
    // Deleted later, as this runs inside the reply's own signal.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage img;
    if (reply->error() == QNetworkReply::NoError && status == 200) {
        const QByteArray body = reply->readAll();
        // Decoded here, on the GUI thread, before anything is written.
        if (img.loadFromData(body) && replyPath_) {
            QDir().mkpath(QFileInfo(*replyPath_).absolutePath());
            // A failed write still shows the image; the next appearance asks again.
            (void)foundation::writeFileAtomically(*replyPath_, body);
        }
    }
    // After a failure the image already shown stays. downloadEnded() follows success and failure
    // alike.
    if (!img.isNull()) setImage(img);
    emit downloadEnded();
}

void CatalogueArtworkView::setImage(const QImage& image) {
    // Equal cache keys mean the same pixel data, so a reappearance served from the cache costs no
    // redraw.
    if (image.cacheKey() == image_.cacheKey() && !image_.isNull()) return;
    const bool had = !image_.isNull();
    image_ = image;
    if (!had) emit imageChanged();
    redraw();
}

void CatalogueArtworkView::redraw() {
    // Both are needed: polish() has updatePolish() renew the snapshot, and update() asks for a new
    // paint, which alone would draw the old one.
    polish();
    update();
}

void CatalogueArtworkView::updatePolish() {
    // paint() can run on the render thread, so it reads this copy, taken on the GUI thread, and
    // not the live members.
    drawn_ = {image_, trackId_, size_, radius_};
}

void CatalogueArtworkView::paint(QPainter* painter) {
    drawCatalogueArtwork(*painter, drawn_);
}

}  // namespace velkor::publisher::catalogue

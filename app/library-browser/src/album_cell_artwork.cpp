/*
 * Draws an album cell's square picture with rounded corners and a shadow, made on background
 * threads and kept in a shared cache. A change of URL, type, size, activity or screen ratio leads
 * to request(), which builds a key, looks in the cache and otherwise posts a job to ArtworkJobs.
 * The job decodes, composes and stores the picture; its delivery returns to the GUI thread in a
 * queued call, where show() hands the picture to the next paint. A generation number, raised
 * whenever the wanted picture changes, keeps late results from replacing newer ones.
 */
#include "velkor/library_browser/album_cell_artwork.hpp"

#include <QCache>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "velkor/foundation/thread_priority.hpp"
#include "velkor/library/artwork/album_art.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/view/artwork_image_view.hpp"

namespace velkor::library_browser {

ArtworkJobs& ArtworkJobs::shared() {
    static ArtworkJobs jobs;
    return jobs;
}

// Starts another drain only while fewer run than the pool has threads. With a limit of 2 and five
// posts in a row, two drains start and take all five jobs between them. No job is left behind,
// because drain gives up its place in running_ under the same lock under which it saw the queue
// empty.
void ArtworkJobs::post(Job job) {
    QThreadPool& pool = library::view::artworkDecodePool();
    std::lock_guard guard(lock_);
    if (!std::exchange(stopRegistered_, true)) qAddPostRoutine(&ArtworkJobs::stopAtExit);
    pending_.push_back(std::move(job));
    if (running_ >= pool.maxThreadCount()) return;
    ++running_;
    pool.start([this] { drain(); });
}

void ArtworkJobs::drain() {
    // The frames come first: a decode thread sharing a core with the GUI
    // thread gives way to it (a thread's niceness on Linux, kept by the
    // pool's thread for its later jobs, which are all artwork decodes). Ten
    // steps: at five, a busy decode thread still took a quarter of a shared
    // core, in slices of the scheduler's 4 ms tick that fell in one frame of
    // four.
    static thread_local bool yielding = false;
    if (!std::exchange(yielding, true)) foundation::lowerThisThreadPriority(10);
    for (;;) {
        Job job;
        {
            std::lock_guard guard(lock_);
            if (pending_.empty()) {
                --running_;
                return;
            }
            job = std::move(pending_.front());
            pending_.pop_front();
        }
        Delivery delivery = job();
        bool post = false;
        {
            std::lock_guard guard(lock_);
            finished_.push_back(std::move(delivery));
            // One queued call serves everything finished until deliver() runs: if three jobs end
            // before that, the first posts the call and the other two only add to the list.
            post = !std::exchange(deliveryPosted_, true);
        }
        // The pool lives on the GUI thread and outlives its jobs.
        if (post)
            QMetaObject::invokeMethod(&library::view::artworkDecodePool(), [this] { deliver(); },
                                      Qt::QueuedConnection);
    }
}

// Runs when the application object is destroyed. Queued jobs are dropped; running ones are waited
// for outside the lock, since a drain needs the lock to end. Qt runs a post routine once, so the
// cleared flag lets a later post register it again.
void ArtworkJobs::stopAtExit() {
    ArtworkJobs& jobs = shared();
    {
        std::lock_guard guard(jobs.lock_);
        jobs.pending_.clear();
        jobs.finished_.clear();
        jobs.deliveryPosted_ = false;
        jobs.stopRegistered_ = false;
    }
    library::view::artworkDecodePool().waitForDone();
}

void ArtworkJobs::deliver() {
    std::vector<Delivery> finished;
    {
        std::lock_guard guard(lock_);
        finished.swap(finished_);
        // Cleared in the same locked step as the swap, so a job finishing afterwards posts a call
        // of its own. The deliveries run unlocked, as one may lead to a new request and so to
        // post(), which takes this lock.
        deliveryPosted_ = false;
    }
    for (auto& d : finished)
        if (d) d();
}

namespace AlbumCellPictures {

namespace {

struct Store {
    std::mutex lock;
    // Costs in KiB, so the bound fits the cache's int.
    QCache<QString, QImage> pictures{int(byteLimit / 1024)};
};

Store& store() {
    static Store s;
    return s;
}

}  // namespace

QImage make(const std::optional<QImage>& image, const library::artwork::ArtworkType& placeholder,
            double points, int pixels) {
    if (pixels <= 0 || !(points > 0)) return {};
    const double scale = double(pixels) / points;
    QImage content(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    content.fill(Qt::transparent);
    {
        QPainter p(&content);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (image && !image->isNull()) {
            const double iw = image->width(), ih = image->height();
            // Scaled to cover the square and centred, with the excess cut off. A 400 by 200 image
            // in 100 pixels gives max(0.25, 0.5) = 0.5, so it is drawn 200 by 100 from x = -50 and
            // loses 50 pixels on either side.
            const double fill = std::max(pixels / iw, pixels / ih);
            p.drawImage(QRectF((pixels - iw * fill) / 2, (pixels - ih * fill) / 2, iw * fill, ih * fill),
                        *image);
        } else {
            p.scale(scale, scale);
            library::artwork::drawAlbumArt(p, library::artwork::artworkPlaceholderText(placeholder), points);
        }
    }
    const int shadow = int(std::ceil(shadowOffset * scale));
    QImage out(pixels, pixels + shadow, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QPainterPath square;
    square.addRoundedRect(QRectF(0, 0, pixels, pixels), cornerRadius * scale, cornerRadius * scale);
    p.setBrush(QColor(0, 0, 0, 51));
    p.drawPath(square.translated(0, shadow));
    // Source replaces the shadow's pixels instead of blending with them, so a see-through image
    // does not show the shadow behind it.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setBrush(QBrush(content));
    p.drawPath(square);
    return out;
}

QString keyOf(const QString& path, const library::artwork::ArtworkType& placeholder, int pixels) {
    const QString size = QStringLiteral("@") + QString::number(pixels);
    if (!path.isEmpty()) return QStringLiteral("file:") + path + size;
    return QStringLiteral("art:") + library::artwork::artworkPlaceholderText(placeholder) + size;
}

std::optional<QImage> cached(const QString& key) {
    auto& s = store();
    std::lock_guard guard(s.lock);
    // Copied under the lock, because another thread's insert may evict the entry right after;
    // QImage shares its pixels, so the copy is cheap.
    if (const QImage* hit = s.pictures.object(key)) return *hit;
    return std::nullopt;
}

QImage store(const QString& key, const QImage& picture) {
    auto& s = store();
    std::lock_guard guard(s.lock);
    // Two requests of one key can be made at once (a cell put away and
    // given the same group again): the first one kept stays, so every cell
    // shows the same picture and the cache holds one copy.
    if (const QImage* kept = s.pictures.object(key)) return *kept;
    // The cache owns the new image and deletes it at once if its cost exceeds the whole bound,
    // hence the caller's picture is returned and not the entry. A 200 by 204 picture has 163200
    // bytes and costs 159.
    s.pictures.insert(key, new QImage(picture), int(std::max<qsizetype>(1, picture.sizeInBytes() / 1024)));
    return picture;
}

std::int64_t byteCount() {
    auto& s = store();
    std::lock_guard guard(s.lock);
    return std::int64_t(s.pictures.totalCost()) * 1024;
}

void clearForTesting() {
    auto& s = store();
    std::lock_guard guard(s.lock);
    s.pictures.clear();
}

}  // namespace AlbumCellPictures

AlbumCellArtwork::AlbumCellArtwork(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

AlbumCellArtwork::~AlbumCellArtwork() {
    wanted_->store(0, std::memory_order_relaxed);
}

void AlbumCellArtwork::setImageURL(const QUrl& url) {
    if (url == imageURL_) return;
    imageURL_ = url;
    emit imageURLChanged();
    request();
}

void AlbumCellArtwork::setTypeMap(const QVariantMap& map) {
    if (map == typeMap_) return;
    typeMap_ = map;
    type_ = library::view::artworkTypeFromMap(map);
    emit typeChanged();
    request();
}

void AlbumCellArtwork::setSize(double size) {
    if (size == size_) return;
    size_ = size;
    setImplicitWidth(std::max(size, 0.0));
    setImplicitHeight(std::max(size, 0.0));
    emit sizeChanged();
    request();
}

void AlbumCellArtwork::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    emit activeChanged();
    if (active) {
        request();
        return;
    }
    // Clearing the key lets the same picture be requested again on activation, which the key
    // comparison in request() would otherwise skip. The raised generation makes results still
    // under way stale.
    key_.clear();
    wanted_->store(++generation_, std::memory_order_relaxed);
    show({}, false);
}

void AlbumCellArtwork::componentComplete() {
    QQuickItem::componentComplete();
    request();
}

void AlbumCellArtwork::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) request();
}

void AlbumCellArtwork::request() {
    if (!isComponentComplete() || !active_) return;
    if (!(size_ > 0) || !std::isfinite(size_)) {
        key_.clear();
        wanted_->store(++generation_, std::memory_order_relaxed);
        show({}, true);
        return;
    }
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounded up, and at least 1: a size of 100.3 at a ratio of 1.5 is 150.45, so 151 pixels.
    const int pixels = std::max(1, int(std::ceil(size_ * ratio)));
    const QString path = imageURL_.isEmpty() ? QString() : library::artwork::ArtworkDecodeCache::pathOf(imageURL_);
    const QString key = AlbumCellPictures::keyOf(path, type_, pixels);
    if (key == key_) return;
    key_ = key;
    const std::uint64_t generation = ++generation_;
    wanted_->store(generation, std::memory_order_relaxed);
    // The generation was raised before this lookup, so an older job still running cannot replace
    // the hit later.
    if (auto hit = AlbumCellPictures::cached(key)) {
        show(*hit, true);
        return;
    }
    if (ready_) {
        ready_ = false;
        emit readyChanged();
    }
    QPointer<AlbumCellArtwork> self = this;
    // self travels through the worker but is read only in the delivery, on the GUI thread where
    // the item lives; the worker itself uses the captured copies and the shared counter.
    ArtworkJobs::shared().post([self, wanted = wanted_, generation, key, path, type = type_,
                                points = size_, pixels]() -> ArtworkJobs::Delivery {
        if (wanted->load(std::memory_order_relaxed) != generation) return {};
        // Made meanwhile by an earlier request of the same key.
        QImage picture;
        if (auto hit = AlbumCellPictures::cached(key)) {
            picture = *hit;
        } else {
            // Decoded for the cell's square, not at the file's size.
            std::optional<QImage> image;
            if (!path.isEmpty()) image = library::artwork::ArtworkDecodeCache::imageToFill(path, pixels);
            picture = AlbumCellPictures::make(image, type, points, pixels);
            // A file that failed now is tried again next time, not remembered as art.
            if (path.isEmpty() || image) picture = AlbumCellPictures::store(key, picture);
        }
        // Checked again on the GUI thread, as the cell may have been deleted or have asked for
        // something else since the job began.
        return [self, generation, picture] {
            if (self && self->generation_ == generation) self->show(picture, true);
        };
    });
}

void AlbumCellArtwork::show(const QImage& picture, bool ready) {
    // Images sharing the same pixels have equal cache keys, so a picture already shown causes no
    // new texture.
    if (picture.cacheKey() != picture_.cacheKey() || picture.isNull() != picture_.isNull()) {
        picture_ = picture;
        pictureChanged_ = true;
        update();
    }
    if (ready != ready_) {
        ready_ = ready;
        emit readyChanged();
    }
}

QSGNode* AlbumCellArtwork::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    if (picture_.isNull() || !window()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        // A new node has no texture yet, even when the picture is the same as before.
        pictureChanged_ = true;
    }
    if (pictureChanged_) {
        node->setTexture(window()->createTextureFromImage(picture_));
        pictureChanged_ = false;
    }
    // The square, and under it the shadow's strip.
    const double tall = size_ * picture_.height() / std::max(1, picture_.width());
    // Only the square is centred; the shadow hangs below it. For a 200 by 208 picture at size 100
    // in a 120 by 120 item, the rectangle starts at (10, 10) and is 100 by 104.
    node->setRect(QRectF((width() - size_) / 2, (height() - size_) / 2, size_, tall));
    return node;
}

}  // namespace velkor::library_browser

/*
 * Finds the Engineer's picture and paints it with rounded corners. The loader tries the bundled
 * resource, then the installed folder, then a development path, and returns nothing if all fail;
 * the item then paints nothing. Where to look and how to log come in as a set of sources, which
 * tests can replace before an item is constructed.
 */
#include "velkor/chat/view/engineer_logo.hpp"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <mutex>

#include "velkor/foundation/resource_folder.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/file_existence_probe.hpp"

namespace velkor::chat::view {

namespace {

constexpr const char* kBundledURL =
    "qrc:/qt-project.org/imports/Velkor/Chat/View/the-engineer-128.png";
constexpr const char* kFileName = "/the-engineer-128.png";
constexpr const char* kDevelopmentPath = "/../../../../../assets/icons/the-engineer-128.png";

// The lock and the value it guards are function-local statics, created on first use, so they do
// not depend on the initialization order of other globals. testing_sources() may be touched only
// with this lock held.
std::mutex& testing_lock() {
    static std::mutex m;
    return m;
}
std::optional<EngineerImageSources>& testing_sources() {
    static std::optional<EngineerImageSources> s;
    return s;
}

// Returns a copy, so the lock is released before the image is looked up and decoded.
EngineerImageSources current_sources() {
    std::lock_guard g(testing_lock());
    return testing_sources() ? *testing_sources() : installedEngineerImageSources();
}

}  // namespace

EngineerImageSources installedEngineerImageSources() {
    return {QString::fromLatin1(kBundledURL), [] { return foundation::installedResourceFolder(); },
            [](const std::string& line) { foundation::log_line(line); }};
}

void setEngineerImageSourcesForTesting(std::optional<EngineerImageSources> sources) {
    std::lock_guard g(testing_lock());
    testing_sources() = std::move(sources);
}

std::optional<QImage> loadEngineerImage(const EngineerImageSources& sources) {
    auto log = [&](const char* prefix, const QString& path) {
        if (sources.log) sources.log(std::string("[EngineerLogo] ") + prefix + path.toStdString());
    };
    // 1. The module's own resource, by URL; a missing or unreadable one says nothing.
    if (!sources.bundledURL.isEmpty()) {
        const QUrl url(sources.bundledURL);
        if (QFile::exists(library::artwork::ArtworkDecodeCache::pathOf(url))) {
            if (auto image = library::artwork::ArtworkDecodeCache::image(url)) {
                log("Loaded via Bundle.main.url: ", library::artwork::ArtworkDecodeCache::pathOf(url));
                return image;
            }
        }
    }
    // An unset callback counts the same as a folder that was not found: steps 2 and 3 are skipped
    // and only the closing line is logged.
    const std::optional<QString> folder =
        sources.resourceFolder ? sources.resourceFolder() : std::nullopt;
    if (folder) {
        // 2. The installed resource folder.
        const QString direct = *folder + kFileName;
        if (library::FileExistenceProbe::shared().exists(direct)) {
            if (auto image = library::artwork::ArtworkDecodeCache::image(direct)) {
                log("Loaded via direct path: ", direct);
                return image;
            }
            log("File exists but QImage failed: ", direct);
        } else {
            log("File not found: ", direct);
        }
        // 3. The development location relative to it.
        const QString development = *folder + kDevelopmentPath;
        if (library::FileExistenceProbe::shared().exists(development)) {
            if (auto image = library::artwork::ArtworkDecodeCache::image(development)) {
                log("Loaded via dev path: ", development);
                return image;
            }
        }
    }
    log("All paths failed, using fallback. Bundle: ", folder ? *folder : QStringLiteral("nil"));
    return std::nullopt;
}

// The image is looked up once, at construction; sources set later do not affect an existing item.
EngineerLogoImage::EngineerLogoImage(QQuickItem* parent)
    : QQuickPaintedItem(parent), image_(loadEngineerImage(current_sources())) {
    setAntialiasing(true);
}

void EngineerLogoImage::paint(QPainter* painter) {
    if (!image_ || image_->isNull()) return;
    const QRectF box(0, 0, width(), height());
    const double side = std::min(box.width(), box.height());
    QPainterPath corners;
    corners.addRoundedRect(box, side * 0.2, side * 0.2);
    // Fits the whole image into the item, centred. For a 200 by 100 item and a 128 by 128 image,
    // side is 100 and the corner radius 20; the image is drawn at 100 by 100, starting at x = 50,
    // y = 0.
    const QSizeF drawn = QSizeF(image_->size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((box.width() - drawn.width()) / 2,
                                (box.height() - drawn.height()) / 2),
                        drawn);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The clip follows the item's box, not the image, so the corners are visibly rounded only
    // where the image reaches them.
    painter->setClipPath(corners);
    painter->drawImage(target, *image_);
}

}  // namespace velkor::chat::view

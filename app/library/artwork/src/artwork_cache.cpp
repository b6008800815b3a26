/*
 * Keeps decoded images in one process-wide state behind one mutex. `image` looks a path up,
 * decodes it unlocked on a miss, then locks again to store the result and trim the oldest entries.
 * `imageToFill` shares the lookup but decodes a reduced picture and records only that the path
 * decodes. The map finds entries, the list orders them by use, and a running byte total decides
 * when to trim; these three have to change together under the lock.
 */
#include "velkor/library/artwork/artwork_cache.hpp"

#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace velkor::library::artwork::ArtworkDecodeCache {

namespace {

struct CacheEntry {
    QImage image;
    // The amount added to the total on storing, kept so that removal subtracts exactly the same.
    std::int64_t bytes = 0;
    std::list<QString>::iterator recent;  // place in `recency`, newest first
};

// The lock guards the other fields. Each key in `images` stands once in `recency`, and `bytes` is
// the sum over the entries.
struct CacheState {
    std::mutex lock;
    std::unordered_map<QString, CacheEntry> images;
    std::list<QString> recency;
    std::int64_t bytes = 0;
    std::int64_t limit = defaultByteLimit;
    // Paths `imageToFill` decoded (their images not kept).
    std::unordered_set<QString> decodable;
    // Empty means the real file reading.
    Decoder decoder;
};

CacheState& state() {
    static CacheState s;
    return s;
}

// Under the lock: drop least recently used entries until the bound holds.
void trimLocked(CacheState& s) {
    while (s.bytes > s.limit && !s.recency.empty()) {
        // The key is read from the list's tail, so the lookup has to come before the pop. With a
        // limit of 100, entries of 60 and a newer 50 make 110; dropping the 60 leaves 50.
        auto it = s.images.find(s.recency.back());
        s.bytes -= it->second.bytes;
        s.recency.pop_back();
        s.images.erase(it);
    }
}

// Removes one entry from all three records; `it` is invalid afterwards.
void eraseLocked(CacheState& s, std::unordered_map<QString, CacheEntry>::iterator it) {
    s.bytes -= it->second.bytes;
    s.recency.erase(it->second.recent);
    s.images.erase(it);
}

}  // namespace

QImage decodeFile(const QString& path) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

std::optional<QImage> cached(const QString& path) {
    auto& s = state();
    std::lock_guard g(s.lock);
    auto it = s.images.find(path);
    if (it == s.images.end()) return std::nullopt;
    // A lookup counts as a use. Splicing moves the node without copying it, so the iterator saved
    // in the entry stays valid. The returned QImage shares its pixels until someone writes to it.
    s.recency.splice(s.recency.begin(), s.recency, it->second.recent);
    return it->second.image;
}

// Two callers missing on the same path may both decode it; the first to store wins and the other
// returns the stored image.
std::optional<QImage> image(const QString& path) {
    if (auto hit = cached(path)) return hit;
    auto& s = state();
    Decoder decoder;
    {
        std::lock_guard g(s.lock);
        // Copied under the lock, so replacing the decoder meanwhile does not disturb this call.
        decoder = s.decoder;
    }
    // Outside the lock: lookups of other paths never wait for this decode.
    QImage decoded = decoder ? decoder(path) : decodeFile(path);
    if (decoded.isNull()) return std::nullopt;
    std::lock_guard g(s.lock);
    if (auto it = s.images.find(path); it != s.images.end()) {
        // Another caller stored it meanwhile: theirs stands.
        s.recency.splice(s.recency.begin(), s.recency, it->second.recent);
        return it->second.image;
    }
    // Decoded size, not file size: 1000 × 1000 pixels at 4 bytes each count 4,000,000.
    const std::int64_t bytes = std::int64_t(decoded.sizeInBytes());
    // One image beyond the whole bound is shown but not kept.
    if (bytes > s.limit) return decoded;
    s.recency.push_front(path);
    // The list node has to exist first, as the entry keeps an iterator to it.
    s.images.emplace(path, CacheEntry{decoded, bytes, s.recency.begin()});
    s.bytes += bytes;
    // The new entry is at the front and fits the limit alone, so trimming stops before reaching
    // it.
    trimLocked(s);
    return decoded;
}

std::optional<QImage> imageToFill(const QString& path, int pixels) {
    if (auto hit = cached(path)) return hit;
    auto& s = state();
    Decoder decoder;
    {
        std::lock_guard g(s.lock);
        decoder = s.decoder;
    }
    QImage decoded;
    if (decoder) {
        decoded = decoder(path);
    } else {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        // Asks for the size before decoding. If the format cannot tell it, the size is invalid,
        // the test below fails and the file is read whole.
        const QSize full = reader.size();
        QSize want;
        if (pixels > 0 && full.width() > pixels && full.height() > pixels) {
            // The larger ratio makes the shorter side reach the square: 1600 × 800 for 200 pixels
            // gives 0.125 and 0.25, so 400 × 200. Rounding up keeps a side from falling a pixel
            // short.
            const double f =
                std::max(double(pixels) / full.width(), double(pixels) / full.height());
            want = QSize(int(std::ceil(full.width() * f)), int(std::ceil(full.height() * f)));
        }
        // JPEG decodes straight at a fraction of its size; the others decode
        // whole and are scaled once, in full colour (a palette image scaled
        // as it is loses its colours).
        const bool scaledByTheReader = want.isValid() && reader.format() == "jpeg";
        if (scaledByTheReader) reader.setScaledSize(want);
        decoded = reader.read();
        if (want.isValid() && !scaledByTheReader && !decoded.isNull())
            decoded =
                decoded
                    .convertToFormat(decoded.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32)
                    .scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    std::lock_guard g(s.lock);
    if (decoded.isNull()) {
        // Withdraws an earlier success, for a file that has since gone or become unreadable.
        s.decodable.erase(path);
        return std::nullopt;
    }
    s.decodable.insert(path);
    return decoded;
}

// Unlike `cached`, asking does not count as a use. A path trimmed from the images stays known only
// if `imageToFill` noted it.
bool knownToDecode(const QString& path) {
    auto& s = state();
    std::lock_guard g(s.lock);
    return s.images.contains(path) || s.decodable.contains(path);
}

QString pathOf(const QUrl& url) {
    if (url.isLocalFile()) return url.toLocalFile();
    // A resource's URL: the path Qt's file access reads it by.
    if (url.scheme() == QLatin1StringView("qrc")) return QLatin1Char(':') + url.path();
    return url.path();
}

std::optional<QImage> image(const QUrl& url) {
    // Goes through the path, so a URL and its path share one entry.
    return image(pathOf(url));
}

void evict(const QString& path) {
    auto& s = state();
    std::lock_guard g(s.lock);
    s.decodable.erase(path);
    if (auto it = s.images.find(path); it != s.images.end()) eraseLocked(s, it);
}

void setByteLimit(std::int64_t bytes) {
    auto& s = state();
    std::lock_guard g(s.lock);
    // A negative limit counts as 0, at which images are still decoded and returned but not kept.
    s.limit = std::max<std::int64_t>(bytes, 0);
    trimLocked(s);
}

std::int64_t byteLimit() {
    auto& s = state();
    std::lock_guard g(s.lock);
    return s.limit;
}

std::int64_t byteCount() {
    auto& s = state();
    std::lock_guard g(s.lock);
    return s.bytes;
}

void setDecoderForTesting(Decoder decoder) {
    auto& s = state();
    std::lock_guard g(s.lock);
    // Images already stored stay, so a test needing fresh decodes also calls `clearForTesting`.
    s.decoder = std::move(decoder);
}

// The limit and the decoder keep their values; a test that changed them resets them itself.
void clearForTesting() {
    auto& s = state();
    std::lock_guard g(s.lock);
    s.images.clear();
    s.decodable.clear();
    s.recency.clear();
    s.bytes = 0;
}

}  // namespace velkor::library::artwork::ArtworkDecodeCache

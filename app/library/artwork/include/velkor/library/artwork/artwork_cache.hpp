#pragma once
// The process's decoded artwork images, keyed by file path exactly as
// callers give it, so the many rows that show one file decode it once.
// Callable from any thread; the lock is never held while a file decodes.
//
// Bounded by the decoded bytes it holds (512 MB unless set): past the bound
// the least recently used entries go, and a path that went decodes again at
// its next lookup. Only decoded images are stored, so a file that was
// missing or unreadable is tried again next time.

#include <QImage>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>

namespace velkor::library::artwork::ArtworkDecodeCache {

inline constexpr std::int64_t defaultByteLimit = 512LL * 1024 * 1024;

// The decoded image of the file at `path`, or none when it is missing or no
// image this build can read (by content: a ".jpg" may hold a PNG).
std::optional<QImage> image(const QString& path);
std::optional<QImage> image(const QUrl& url);
// The key of a URL: its local file path, a resource's ":/…" path, else its path.
QString pathOf(const QUrl& url);
// A stored image only; never decodes (the view's same-step check).
std::optional<QImage> cached(const QString& path);
// The image of the file at `path` for a square of `pixels`: decoded at the
// smallest size that still covers the square (aspect kept, never larger than
// the file's own), not stored here, so views drawing it small hold no image
// at the file's size. A full image already stored is answered as it is; with
// a decoder set for tests, that decoder's image. None when it does not decode.
std::optional<QImage> imageToFill(const QString& path, int pixels);
// Whether the file decoded when last looked at (stored here, or through
// `imageToFill`) and was not evicted since; never decodes.
bool knownToDecode(const QString& path);
// Drops the entry of `path`, if any.
void evict(const QString& path);

void setByteLimit(std::int64_t bytes);
std::int64_t byteLimit();
// Bytes of the images held now.
std::int64_t byteCount();

// The decoder behind every miss: the file's bytes through QImageReader,
// its format taken from the content. A null image is a failure.
QImage decodeFile(const QString& path);

// Tests: the decoder used for misses (none restores decodeFile) and
// emptying the cache between cases.
using Decoder = std::function<QImage(const QString&)>;
void setDecoderForTesting(Decoder decoder);
void clearForTesting();

}  // namespace velkor::library::artwork::ArtworkDecodeCache

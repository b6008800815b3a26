// The decode cache over real files: one decode per path, misses tried
// again, eviction, the bound on decoded bytes, and many threads at once.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "velkor/library/artwork_testing/artwork_fixtures.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"

using namespace velkor::library::artwork;
namespace cache = velkor::library::artwork::ArtworkDecodeCache;
namespace fx = velkor::library::artwork_testing;

namespace artwork_cache_test {

// Counts every decode at the seam, then decodes for real.
class CacheTest : public ::testing::Test {
  protected:
    // The cache is reached through free functions and its state outlives a test, so entries, the
    // byte limit and the decoder are set afresh here; a leftover entry would make a decode count
    // come out too low.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        cache::clearForTesting();
        cache::setByteLimit(cache::defaultByteLimit);
        // The lambda holds a pointer to this fixture, so it must not stay installed past TearDown.
        cache::setDecoderForTesting([this](const QString& path) {
            {
                // The lock covers the count alone and is released before the decode, so counting
                // does not make decodes on several threads wait for one another.
                std::lock_guard g(countLock);
                ++decodes[path];
            }
            return cache::decodeFile(path);
        });
    }
    void TearDown() override {
        // Takes out the lambda while the map and mutex it uses are still alive; the fixture's
        // members are destroyed after TearDown.
        cache::setDecoderForTesting({});
        cache::setByteLimit(cache::defaultByteLimit);
        cache::clearForTesting();
    }
    QString file(const QString& name) const { return tmp.path() + "/" + name; }
    // Not const, because operator[] inserts a zero for a path that was not decoded; such a path
    // reads as 0.
    int decodesOf(const QString& path) {
        std::lock_guard g(countLock);
        return decodes[path];
    }

    QTemporaryDir tmp;
    std::mutex countLock;
    std::map<QString, int> decodes;
};

TEST_F(CacheTest, TwoLookupsDecodeOnceAndGiveOneImage) {
    const QString png = file("cover.png");
    ASSERT_TRUE(fx::makeTestImage(png, 64, 48));
    auto a = cache::image(png);
    auto b = cache::image(png);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(decodesOf(png), 1);
    // Copies of a QImage that share pixels have equal cache keys, while two separate decodes of
    // one file would differ. This proves one shared image, not merely equal pictures.
    EXPECT_EQ(a->cacheKey(), b->cacheKey());
    EXPECT_EQ(a->size(), QSize(64, 48));
    // The URL form must reach the same entry as the plain path; a second key for it would raise
    // the count below to 2.
    EXPECT_EQ(cache::image(QUrl::fromLocalFile(png))->cacheKey(), a->cacheKey());
    EXPECT_EQ(decodesOf(png), 1);
}

TEST_F(CacheTest, AMissingFileGivesNoneUntilItIsThere) {
    const QString later = file("later.jpg");
    EXPECT_FALSE(cache::image(later));
    EXPECT_FALSE(cache::cached(later));
    ASSERT_TRUE(fx::makeTestImage(later, 32, 32));
    auto img = cache::image(later);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->size(), QSize(32, 32));
    // One failed decode plus one that worked. cached() looks without decoding, so it adds nothing,
    // and a remembered miss would have left the count at 1.
    EXPECT_EQ(decodesOf(later), 2);
}

TEST_F(CacheTest, AfterEvictingAnOverwrittenFileTheNewPictureComes) {
    const QString path = file("artist.jpg");
    ASSERT_TRUE(fx::makeTestImage(path, 40, 30));
    ASSERT_EQ(cache::image(path)->size(), QSize(40, 30));
    // Writing the file does not touch its entry: whoever replaces a picture has to call evict
    // before the new one shows.
    ASSERT_TRUE(fx::makeTestImage(path, 80, 60));
    EXPECT_EQ(cache::image(path)->size(), QSize(40, 30));  // still the decoded one
    cache::evict(path);
    EXPECT_FALSE(cache::cached(path));
    EXPECT_EQ(cache::image(path)->size(), QSize(80, 60));
    cache::evict(file("never-there.png"));  // no entry: nothing happens
}

TEST_F(CacheTest, CommonFormatsDecodeByContentAndBrokenFilesGiveNone) {
    const QString png = file("a.png"), jpg = file("b.jpg"), webp = file("c.webp"),
                  pngAsJpg = file("png-inside.jpg"), bmp = file("d.bmp"), gif = file("e.gif");
    ASSERT_TRUE(fx::makeTestImage(png, 48, 32));
    ASSERT_TRUE(fx::makeTestImage(jpg, 48, 32));
    ASSERT_TRUE(fx::makeTestImage(webp, 48, 32));
    // PNG data under a .jpg name: choosing the decoder by the extension would fail on this one.
    ASSERT_TRUE(fx::makeTestImage(pngAsJpg, 48, 32, "png"));
    ASSERT_TRUE(fx::makeTestImage(bmp, 48, 32));
    ASSERT_TRUE(fx::makeTestImage(gif, 48, 32));
    for (const QString& p : {png, jpg, webp, pngAsJpg, bmp, gif}) {
        auto img = cache::image(p);
        ASSERT_TRUE(img) << p.toStdString();
        EXPECT_EQ(img->size(), QSize(48, 32)) << p.toStdString();
    }
    const QString text = file("notes.jpg"), cut = file("cut.jpg"), heic = file("photo.heic"),
                  empty = file("empty.png");
    ASSERT_TRUE(fx::writeText(text, "these are liner notes, not a picture\n"));
    QFile whole(jpg);
    ASSERT_TRUE(fx::truncateCopy(jpg, cut, 200));
    ASSERT_TRUE(fx::writeHeicStub(heic));
    ASSERT_TRUE(fx::writeText(empty, ""));
    // The last path is the temporary directory itself, which exists but is no picture file.
    for (const QString& p : {text, cut, heic, empty, tmp.path()}) {
        EXPECT_FALSE(cache::image(p)) << p.toStdString();
        EXPECT_FALSE(cache::cached(p)) << p.toStdString();
    }
}

// For a square of N pixels a file decodes at the smallest size covering it
// (its aspect kept, never enlarged) and is not kept; the picture is the
// file's, scaled. Broken files give none; a stored full image is answered.
TEST_F(CacheTest, ImageToFillDecodesForTheSquareAndKeepsNothing) {
    cache::setDecoderForTesting({});
    struct Case {
        const char* name;
        int width, height, pixels;
        QSize want;
    };
    // The scale is the larger of pixels/width and pixels/height, capped at 1. For wide.jpg that is
    // max(100/400, 100/200) = 0.5, giving 200 × 100; small.jpg would need 2.5 and so keeps its 50
    // × 40; just.png already has a short side of 80.
    const std::vector<Case> cases = {
        {"wide.jpg", 400, 200, 100, {200, 100}},
        {"tall.png", 300, 600, 150, {150, 300}},
        {"small.jpg", 50, 40, 100, {50, 40}},
        {"just.png", 120, 80, 80, {120, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(c.name);
        ASSERT_TRUE(fx::makeTestImage(path, c.width, c.height));
        const auto img = cache::imageToFill(path, c.pixels);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->size(), c.want);
        EXPECT_FALSE(cache::cached(path));
        // The same picture as the whole decode scaled down.
        const QImage whole = cache::decodeFile(path)
                                 .scaled(c.want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_RGB32);
        const QImage got = img->convertToFormat(QImage::Format_RGB32);
        double diff = 0;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x) {
                const QColor a = got.pixelColor(x, y), b = whole.pixelColor(x, y);
                diff += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                        std::abs(a.blue() - b.blue());
            }
        // Mean difference per colour channel, out of 255. The margin is there because decoding at
        // a reduced size need not give the same pixels as scaling the whole decode.
        EXPECT_LT(diff / (3.0 * got.width() * got.height()), 16.0);
    }
    EXPECT_EQ(cache::byteCount(), 0);
    // Known to decode without being kept, until evicted.
    EXPECT_TRUE(cache::knownToDecode(file("wide.jpg")));
    // evict also drops the mark that the path decodes, even though no image is held for it.
    cache::evict(file("wide.jpg"));
    EXPECT_FALSE(cache::knownToDecode(file("wide.jpg")));

    const QString text = file("notes.jpg"), cut = file("cut.jpg"), empty = file("empty.png");
    ASSERT_TRUE(fx::writeText(text, "these are liner notes, not a picture\n"));
    ASSERT_TRUE(fx::truncateCopy(file("wide.jpg"), cut, 200));
    ASSERT_TRUE(fx::writeText(empty, ""));
    for (const QString& p : {text, cut, empty, file("gone.png")}) {
        EXPECT_FALSE(cache::imageToFill(p, 100)) << p.toStdString();
        EXPECT_FALSE(cache::knownToDecode(p)) << p.toStdString();
    }

    const auto stored = cache::image(file("wide.jpg"));
    ASSERT_TRUE(stored);
    // With the full image stored, the answer is that 400 × 200 image itself, not a 200 × 100 copy;
    // the equal cache keys show it.
    const auto answered = cache::imageToFill(file("wide.jpg"), 100);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->cacheKey(), stored->cacheKey());
}

// The bound: covers past it push out the least recently used, which decode
// again when next asked for; within it every path still decodes once.
TEST_F(CacheTest, DecodedBytesStayWithinTheBoundDroppingTheLeastRecentlyUsed) {
    std::vector<QString> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back(file(QString("cover-%1.png").arg(i)));
        ASSERT_TRUE(fx::makeTestImage(paths.back(), 100, 100));
    }
    // The covers have equal dimensions, so the limits below can be counted in covers. This lookup
    // also stores paths[0], making it the oldest entry for now.
    const std::int64_t one = std::int64_t(cache::image(paths[0])->sizeInBytes());
    cache::setByteLimit(3 * one);
    cache::image(paths[1]);
    cache::image(paths[2]);
    cache::image(paths[0]);  // now the most recent
    // Exactly at the limit nothing is dropped. From oldest to newest use the order is now 1, 2, 0.
    EXPECT_EQ(cache::byteCount(), 3 * one);
    cache::image(paths[3]);  // pushes out paths[1], the least recently used
    EXPECT_LE(cache::byteCount(), 3 * one);
    EXPECT_TRUE(cache::cached(paths[0]));
    EXPECT_FALSE(cache::cached(paths[1]));
    EXPECT_TRUE(cache::cached(paths[2]));
    EXPECT_TRUE(cache::cached(paths[3]));
    // Nine lookups of the three held covers, all hits, so their counts must stay at 1.
    for (int i = 0; i < 3; ++i)
        for (int k : {0, 2, 3})
            cache::image(paths[size_t(k)]);
    EXPECT_EQ(decodesOf(paths[0]), 1);
    EXPECT_EQ(decodesOf(paths[2]), 1);
    EXPECT_EQ(decodesOf(paths[3]), 1);
    ASSERT_TRUE(cache::image(paths[1]));
    EXPECT_EQ(decodesOf(paths[1]), 2);
    // A lower bound trims at once; an image larger than the whole bound is shown, not kept.
    cache::setByteLimit(one);
    EXPECT_LE(cache::byteCount(), one);
    // Half a cover: no entry fits, so the cache must empty completely.
    cache::setByteLimit(one / 2);
    EXPECT_EQ(cache::byteCount(), 0);
    EXPECT_TRUE(cache::image(paths[0]));
    EXPECT_FALSE(cache::cached(paths[0]));
    EXPECT_EQ(cache::byteLimit(), one / 2);
}

TEST_F(CacheTest, EightThreadsLookingUpAndEvictingEndConsistent) {
    // Synthetic images keep this about the locking, not the decoder.
    std::atomic<int> made{0};
    cache::setDecoderForTesting([&](const QString& path) {
        ++made;
        // The number after the last dash decides the image: art-37 gives width 8 + 37 % 5 = 10, so
        // any thread can tell from the path whether it was handed the right picture.
        const int n = path.section('-', -1).toInt();
        if (n % 10 == 9) return QImage();  // one path in ten is no image
        QImage img(8 + n % 5, 8, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(n, 0, 0));
        return img;
    });
    // Bytes of the widest image: 12 × 8 pixels of 4 bytes, 384.
    const std::int64_t oneMax = 12 * 8 * 4;
    // The limit is 60 × 384 = 23,040 bytes, while the 90 images together take 28,160, so they
    // cannot all be held.
    cache::setByteLimit(60 * oneMax);  // below the 90 decodable paths: trimming happens too
    std::vector<QString> paths;
    for (int i = 0; i < 100; ++i)
        paths.push_back(QString("/nowhere/art-%1").arg(i));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // A fixed seed per thread repeats its sequence of paths and actions from run to run;
            // how the threads interleave still varies.
            std::mt19937 rng{unsigned(t)};
            for (int i = 0; i < 2000; ++i) {
                const QString& p = paths[rng() % paths.size()];
                // About one step in four evicts, so removals meet lookups of the same paths on
                // other threads.
                if (rng() % 4 == 0) {
                    cache::evict(p);
                } else if (auto img = cache::image(p)) {
                    EXPECT_EQ(img->width(), 8 + p.section('-', -1).toInt() % 5);
                }
            }
        });
    // The checks below need the cache at rest, so every thread is joined first.
    for (auto& th : threads)
        th.join();
    std::int64_t held = 0;
    for (const QString& p : paths) {
        // cached() does not decode, so this walk leaves what is held unchanged while adding it up.
        auto img = cache::cached(p);
        if (!img) continue;
        EXPECT_NE(p.section('-', -1).toInt() % 10, 9);
        EXPECT_EQ(img->width(), 8 + p.section('-', -1).toInt() % 5);
        held += std::int64_t(img->sizeInBytes());
    }
    // The running byte total must match the entries really held. An eviction that missed its
    // subtraction, or two racing decodes of one path both added, would show as a difference here.
    EXPECT_EQ(held, cache::byteCount());
    EXPECT_LE(held, 60 * oneMax);
    EXPECT_GT(made.load(), 0);
}

}  // namespace artwork_cache_test

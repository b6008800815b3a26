#include "velkor/library/waveform_data.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>

#include "velkor/foundation/main_task.hpp"
#include "velkor/media/reader.hpp"

namespace velkor::library {

namespace {

// One run per load, at the low priority of work nobody waits on. Owned by the
// application, whose end waits for the runs under way. GUI thread only.
QThreadPool& waveformPool() {
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName("velkor-waveform");
        pool->setThreadPriority(QThread::LowPriority);
        // Loads of different objects run side by side; a slow file holds one thread only.
        pool->setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 4, 8));
    }
    return *pool;
}

// Every result this process produced, by URL. GUI thread only, so no lock.
std::unordered_map<QString, QList<float>>& waveformCache() {
    static std::unordered_map<QString, QList<float>> cache;
    return cache;
}

WaveformData::Extractor& testExtractor() {
    static WaveformData::Extractor extractor;
    return extractor;
}

std::atomic<int> waveformExtractions{0};
int waveformLoadsRunning = 0;  // GUI thread

QString cacheKey(const QUrl& url) {
    return url.toString();
}

// The path eviction compares: absolute, with "." and ".." and doubled
// separators gone; empty for a URL that names no local file.
QString standardisedPath(const QUrl& url) {
    if (!url.isLocalFile()) return {};
    return QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
}

QFuture<std::vector<float>> extractInBackground(const QUrl& url, int count) {
    auto promise = std::make_shared<QPromise<std::vector<float>>>();
    QFuture<std::vector<float>> future = promise->future();
    promise->start();
    WaveformData::Extractor extractor = testExtractor();
    if (!extractor) extractor = &WaveformData::extractSamples;
    ++waveformExtractions;
    waveformPool().start([promise, extractor = std::move(extractor), url, count] {
        std::vector<float> values;
        try {
            values = extractor(url, count);
        } catch (const std::bad_alloc&) {
            values.clear();  // as a file that cannot be read
        }
        promise->addResult(std::move(values));
        promise->finish();
    });
    return future;
}

}  // namespace

// One load: the extraction awaited on the GUI thread, its result cached even
// when the object has gone meanwhile, then handed to the object if it is there.
struct WaveformLoadRun {
    static foundation::MainTask run(QPointer<WaveformData> data, QUrl url, int count) {
        QFuture<std::vector<float>> extraction = extractInBackground(url, count);
        ++waveformLoadsRunning;
        const std::vector<float> values = co_await extraction;
        --waveformLoadsRunning;
        const QString key = cacheKey(url);
        const QList<float> samples(values.begin(), values.end());
        waveformCache().try_emplace(key, samples);
        if (data) data->finish(key, samples);
    }
};

WaveformData::WaveformData(QObject* parent) : QObject(parent) {}
WaveformData::~WaveformData() = default;

void WaveformData::setSamples(const QList<float>& samples) {
    if (samples == samples_) return;
    samples_ = samples;
    emit samplesChanged();
}

void WaveformData::setLoading(bool loading) {
    if (loading == isLoading_) return;
    isLoading_ = loading;
    emit isLoadingChanged();
}

void WaveformData::load(const QUrl& url, int targetSampleCount) {
    const QString key = cacheKey(url);
    latestKey_ = key;
    const auto& cache = waveformCache();
    if (auto hit = cache.find(key); hit != cache.end()) {
        // Shown now, and not replaced by a read still running for another file.
        queued_.reset();
        setSamples(hit->second);
        return;
    }
    if (isLoading_) {
        queued_ = Request{url, targetSampleCount};
        return;
    }
    start({url, targetSampleCount});
}

void WaveformData::start(const Request& request) {
    setLoading(true);
    WaveformLoadRun::run(QPointer<WaveformData>(this), request.url, request.count);
}

void WaveformData::finish(const QString& key, const QList<float>& values) {
    if (key == latestKey_) setSamples(values);
    std::optional<Request> next = std::exchange(queued_, std::nullopt);
    if (next && cacheKey(next->url) == key) next.reset();  // that read was this one
    if (!next) {
        setLoading(false);
        return;
    }
    // The waiting request, the cache first: it may have been read meanwhile.
    const auto& cache = waveformCache();
    if (auto hit = cache.find(cacheKey(next->url)); hit != cache.end()) {
        setSamples(hit->second);
        setLoading(false);
        return;
    }
    start(*next);
}

void WaveformData::evictCache(const QUrl& folder) {
    const QString prefix = standardisedPath(folder);
    if (prefix.isEmpty()) return;
    auto& cache = waveformCache();
    for (auto it = cache.begin(); it != cache.end();) {
        const QString path = standardisedPath(QUrl(it->first));
        if (!path.isEmpty() && path.startsWith(prefix))
            it = cache.erase(it);
        else
            ++it;
    }
}

std::vector<float> WaveformData::extractSamples(const QUrl& url, int count) {
    if (count < 1 || !url.isLocalFile()) return {};
    auto opened = media::AudioFileReader::open(
        std::filesystem::path(QFile::encodeName(url.toLocalFile()).toStdString()));
    if (!opened) return {};
    media::AudioFileReader& reader = **opened;
    const std::uint64_t totalFrames = reader.length_frames();
    if (totalFrames == 0) return {};
    const std::size_t channels = reader.info().channels;
    if (channels == 0) return {};

    const auto wanted = static_cast<std::uint64_t>(count);
    const std::uint64_t binCount = std::min(totalFrames, wanted);
    const std::uint64_t framesPerBin = totalFrames < wanted ? 1 : totalFrames / wanted;
    // One reused buffer of each channel.
    std::vector<float> storage(readBlockFrames * channels);
    std::vector<float*> planes(channels);
    for (std::size_t c = 0; c < channels; ++c)
        planes[c] = storage.data() + c * readBlockFrames;

    std::vector<float> peaks(static_cast<std::size_t>(binCount), 0.0f);
    std::uint64_t position = 0;
    bool took = false;
    while (position / framesPerBin < binCount) {
        auto got = reader.read_planar(planes.data(), readBlockFrames);
        if (!got) {
            if (!took) return {};
            break;  // the part read so far
        }
        if (*got == 0) break;
        // The frames of this buffer that fall in a bin.
        const std::uint64_t lastUsed = binCount * framesPerBin;
        const auto usable =
            static_cast<std::size_t>(std::min<std::uint64_t>(*got, lastUsed - position));
        for (std::size_t c = 0; c < channels; ++c) {
            const float* s = planes[c];
            std::uint64_t bin = position / framesPerBin;
            std::uint64_t binEnd = (bin + 1) * framesPerBin - position;  // within this buffer
            std::size_t i = 0;
            while (i < usable) {
                const std::size_t end =
                    static_cast<std::size_t>(std::min<std::uint64_t>(binEnd, usable));
                float v = peaks[bin];
                // A sample that is not a finite number (a damaged float file) counts as
                // silence: it would make every bar infinite or not a number.
                for (; i < end; ++i) {
                    const float a = std::fabs(s[i]);
                    v = std::max(v, a <= std::numeric_limits<float>::max() ? a : 0.0f);
                }
                peaks[bin] = v;
                ++bin;
                binEnd += framesPerBin;
            }
        }
        if (usable > 0) took = true;
        position += *got;
        if (position >= totalFrames) break;
    }
    if (!took) return {};
    const float maxPeak = *std::max_element(peaks.begin(), peaks.end());
    if (!(maxPeak > 0)) return peaks;
    for (float& p : peaks)
        p = std::sqrt(std::clamp(p / maxPeak, 0.0f, 1.0f));
    return peaks;
}

void WaveformData::setExtractorForTesting(Extractor extractor) {
    testExtractor() = std::move(extractor);
}

int WaveformData::extractionsStarted() {
    return waveformExtractions.load();
}

int WaveformData::loadsRunning() {
    return waveformLoadsRunning;
}

bool WaveformData::isCachedForTesting(const QUrl& url) {
    return waveformCache().contains(cacheKey(url));
}

void WaveformData::clearCacheForTesting() {
    waveformCache().clear();
}

}  // namespace velkor::library

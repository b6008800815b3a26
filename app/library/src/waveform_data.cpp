#include "velkor/library/waveform_data.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <unordered_map>

#include "velkor/media/reader.hpp"

namespace velkor::library {

namespace {

// Reads away from the GUI thread, a few files at a time. Owned by the
// application, whose end waits for the reads under way. GUI thread only.
QThreadPool& waveformPool() {
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName("velkor-waveform");
        pool->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
    }
    return *pool;
}

struct Waiter {
    QPointer<WaveformData> data;
    std::uint64_t generation;
};

// The process's results by URL, and the reads under way with the objects
// waiting for each. GUI thread only, so no lock.
struct WaveformCache {
    std::unordered_map<QString, QList<float>> entries;
    std::unordered_map<QString, std::vector<Waiter>> pending;
};

WaveformCache& waveformCache() {
    static WaveformCache cache;
    return cache;
}

std::atomic<int> waveformExtractions{0};

}  // namespace

struct WaveformCacheAccess {
    static std::uint64_t generation(const WaveformData& d) { return d.loadGeneration_; }
    static void publish(WaveformData& d, const QList<float>& samples) {
        d.setSamples(samples);
        d.setLoading(false);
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

void WaveformData::load(const QUrl& url, int count) {
    const std::uint64_t generation = ++loadGeneration_;
    const QString key = url.toString();
    WaveformCache& cache = waveformCache();
    if (auto hit = cache.entries.find(key); hit != cache.entries.end()) {
        // Nothing of this object is under way any more: an earlier read's
        // result no longer belongs here.
        setSamples(hit->second);
        setLoading(false);
        return;
    }
    setLoading(true);
    if (auto running = cache.pending.find(key); running != cache.pending.end()) {
        // The same file is read already, with the count of whoever asked first.
        running->second.push_back({this, generation});
        return;
    }
    cache.pending[key].push_back({this, generation});
    ++waveformExtractions;
    QThreadPool* pool = &waveformPool();
    pool->start([pool, url, key, count] {
        std::vector<float> values = extractSamples(url, count);
        // The pool lives on the GUI thread and outlives its jobs: the result
        // is cached there and handed to each object still waiting for it.
        QMetaObject::invokeMethod(
            pool,
            [key, samples = QList<float>(values.begin(), values.end())] {
                WaveformCache& c = waveformCache();
                c.entries.try_emplace(key, samples);
                auto waiting = c.pending.find(key);
                if (waiting == c.pending.end()) return;
                std::vector<Waiter> waiters = std::move(waiting->second);
                c.pending.erase(waiting);
                for (const Waiter& w : waiters)
                    if (w.data && WaveformCacheAccess::generation(*w.data) == w.generation)
                        WaveformCacheAccess::publish(*w.data, samples);
            },
            Qt::QueuedConnection);
    });
}

std::vector<float> WaveformData::extractSamples(const QUrl& url, int count) {
    if (count < 1 || !url.isLocalFile()) return {};
    auto opened = media::AudioFileReader::open(
        std::filesystem::path(QFile::encodeName(url.toLocalFile()).toStdString()));
    if (!opened) return {};
    media::AudioFileReader& reader = **opened;
    const media::AudioFileInfo info = reader.info();
    const std::size_t channels = std::max<std::size_t>(info.channels, 1);
    std::vector<float> block(readBlockFrames * channels);

    // The length as the container states it, else counted by reading once.
    std::uint64_t totalFrames = 0;
    if (info.duration > 0 && info.sample_rate > 0) {
        totalFrames = static_cast<std::uint64_t>(std::llround(info.duration * info.sample_rate));
    } else {
        for (;;) {
            auto got = reader.read(block.data(), readBlockFrames);
            if (!got || *got == 0) break;
            totalFrames += *got;
        }
        if (!reader.seek(0)) return {};
    }
    if (totalFrames == 0) return {};

    const std::uint64_t wanted = static_cast<std::uint64_t>(count);
    const std::uint64_t binCount = std::min(totalFrames, wanted);
    const std::uint64_t framesPerBin = totalFrames < wanted ? 1 : totalFrames / wanted;
    std::vector<float> peaks(binCount, 0.0f);
    std::uint64_t position = 0;
    bool took = false;
    while (position / framesPerBin < binCount) {
        auto got = reader.read(block.data(), readBlockFrames);
        if (!got) {
            if (!took) return {};
            break;  // the part read so far
        }
        if (*got == 0) break;
        for (std::size_t i = 0; i < *got; ++i) {
            const std::uint64_t bin = (position + i) / framesPerBin;
            if (bin >= binCount) break;
            float v = 0;
            for (std::size_t c = 0; c < channels; ++c)
                v = std::max(v, std::fabs(block[i * channels + c]));
            peaks[bin] = std::max(peaks[bin], v);
            took = true;
        }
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

int WaveformData::extractionsStarted() {
    return waveformExtractions.load();
}

void WaveformData::clearCacheForTesting() {
    waveformCache().entries.clear();
}

}  // namespace velkor::library

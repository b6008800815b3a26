#pragma once
// The bars of an audio file's waveform: a short row of peak values in 0...1,
// read away from the GUI thread through the engine's media reader and kept in
// one cache for the whole process, keyed by the file's URL alone, so the
// first result stored for a file decides how many values every later request
// for it receives. The object, its cache and its loads live on the GUI thread;
// only the extraction runs on the waveform pool (owned by the application).

#include <QList>
#include <QObject>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velkor::library {

class WaveformData final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<float> samples READ samples WRITE setSamples NOTIFY samplesChanged FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
  public:
    // Frames read at a time: memory stays one buffer whatever the file's length.
    static constexpr std::size_t readBlockFrames = 262144;

    // What reduces a file to at most `count` values; runs on the waveform pool.
    using Extractor = std::function<std::vector<float>(const QUrl& url, int count)>;

    explicit WaveformData(QObject* parent = nullptr);
    ~WaveformData() override;

    const QList<float>& samples() const { return samples_; }
    void setSamples(const QList<float>& samples);
    bool isLoading() const { return isLoading_; }

    // A cached file is shown at once (`isLoading` untouched); otherwise the
    // file is read in the background, cached and published, the earlier
    // values staying until then. The latest request wins: one that misses the
    // cache while a read of this object runs waits for it (replacing any
    // request waiting before it), and the running read's result, always
    // cached, is shown only when its file is still the latest asked for.
    void load(const QUrl& url, int targetSampleCount);

    // Forgets every cached file whose cleaned absolute path starts, as plain
    // text, with the folder's; the values objects show stay.
    static void evictCache(const QUrl& folder);

    // The peak of each of `count` equal slices of the file's first
    // count × (length / count) frames (the largest absolute sample over all
    // channels), divided by the largest of them and raised to the power 0.5;
    // one value a frame for a file shorter than `count`; all zeros for a
    // silent file; empty when the file cannot be opened or read at all. A
    // read that fails part way keeps what it gathered.
    static std::vector<float> extractSamples(const QUrl& url, int count);

    // Tests: the function the pool runs (empty: extractSamples again), the
    // reads this process started, whether a URL is cached, and an empty cache.
    static void setExtractorForTesting(Extractor extractor);
    static int extractionsStarted();
    // Loads whose result has not come back to the GUI thread yet.
    static int loadsRunning();
    static bool isCachedForTesting(const QUrl& url);
    static void clearCacheForTesting();

  signals:
    void samplesChanged();
    void isLoadingChanged();

  private:
    struct Request {
        QUrl url;
        int count = 0;
    };
    friend struct WaveformLoadRun;
    void start(const Request& request);
    // A read of this object ended with `values` for `key`: published when
    // still wanted, then the waiting request, if any, goes.
    void finish(const QString& key, const QList<float>& values);
    void setLoading(bool loading);

    QList<float> samples_;
    bool isLoading_ = false;
    QString latestKey_;              // the URL most recently asked for
    std::optional<Request> queued_;  // asked for while a read ran
};

}  // namespace velkor::library

#pragma once
// The bars of an audio file's waveform for the small waveform views: a short
// row of peak values in 0...1, read away from the GUI thread through the
// engine's media reader and kept in one cache for the whole process, keyed
// by the file's URL alone, so the first load of a file decides how many
// values every later view of it receives. GUI thread only; a load that
// misses the cache runs on the waveform pool (owned by the application).

#include <QList>
#include <QObject>
#include <QUrl>

#include <cstdint>
#include <vector>

namespace velkor::library {

class WaveformData final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<float> samples READ samples NOTIFY samplesChanged FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged FINAL)
  public:
    // Frames read at a time: memory stays one buffer whatever the file's length.
    static constexpr std::size_t readBlockFrames = 262144;

    explicit WaveformData(QObject* parent = nullptr);
    ~WaveformData() override;

    const QList<float>& samples() const { return samples_; }
    bool isLoading() const { return isLoading_; }

    // A cached file answers at once; otherwise the file is read in the
    // background into at most `count` values, cached and published. The
    // earlier values stay until then. A later load supersedes one still
    // running: that one's result is cached but not shown here.
    void load(const QUrl& url, int count);

    // The peak of each of `count` equal slices of the file (the largest
    // absolute sample over all channels), divided by the largest of them and
    // raised to the power 0.5; one value a frame for a file shorter than
    // `count`; all zeros for a silent file; empty when the file cannot be read.
    static std::vector<float> extractSamples(const QUrl& url, int count);

    // Background reads this process started (tests).
    static int extractionsStarted();
    // Empties the process's cache (tests).
    static void clearCacheForTesting();

  signals:
    void samplesChanged();
    void isLoadingChanged();

  private:
    friend struct WaveformCacheAccess;
    void setSamples(const QList<float>& samples);
    void setLoading(bool loading);
    // Which load a published result belongs to: a later load outdates it.
    std::uint64_t loadGeneration_ = 0;
    QList<float> samples_;
    bool isLoading_ = false;
};

}  // namespace velkor::library

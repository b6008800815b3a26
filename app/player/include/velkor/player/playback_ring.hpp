#pragma once
// Frames read ahead of an output: a decoding thread fills a bounded ring
// from a source, the output reads it (with the volume applied), a seek
// flushes it with one epoch. The library's player plays a file through one;
// the stem engine plays each stem through one.
//
// A mutex, not a lock-free ring: neither end is a real-time callback, and a
// seek must empty it while both ends may be busy. The reading end takes only
// that lock, briefly, and never waits for the decoder.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "velkor/foundation/audio_output.hpp"

namespace velkor::player {

// Where a ring's decoding thread reads from; that thread's alone.
class PlaybackSource {
  public:
    virtual ~PlaybackSource() = default;
    // The next read starts at `frame`; false when the source cannot move there.
    virtual bool seek(std::int64_t frame) = 0;
    // Up to `frames` interleaved frames into `out`; 0 at the end (an error ends it too).
    virtual std::int64_t read(float* out, std::int64_t frames) = 0;
};

class PlaybackRing final : public foundation::AudioFeed {
  public:
    // Frames the decoder asks its source for at a time.
    static constexpr std::int64_t readFrames = 4096;

    PlaybackRing(std::int64_t capacity, std::uint16_t channels);

    int64_t read(float* out, int64_t frames) override;
    bool finished() const override;
    uint16_t channels() const override { return channels_; }

    // Frames handed to the output, counted from the source's start.
    int64_t handed() const;
    // `frames` frames are at hand now, or the source's end is (none while a seek is pending).
    bool ready(int64_t frames) const;
    void setVolume(float v) { volume_.store(v, std::memory_order_relaxed); }
    int64_t capacity() const { return capacity_; }
    void seek(int64_t frame);
    void quit();

    // The decoding thread (named `threadName`): keeps the ring filled until told to quit.
    void decode(PlaybackSource& source, const char* threadName);

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<float> samples_;
    const int64_t capacity_;
    const uint16_t channels_;
    int64_t head_ = 0;
    int64_t size_ = 0;
    int64_t handed_ = 0;
    bool ended_ = false;  // the source has nothing more
    bool quit_ = false;
    std::optional<int64_t> seekTo_;
    uint64_t epoch_ = 0;  // one more at every seek
    std::atomic<float> volume_{1.0f};
};

}  // namespace velkor::player

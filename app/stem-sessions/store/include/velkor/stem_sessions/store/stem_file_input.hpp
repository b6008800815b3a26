#pragma once
// One stem of a playing session: its file streamed, never decoded whole, on
// the thread "velkor-stem-dec" into the library's read-ahead ring of about
// 2 s, converted there to stereo at the session rate (media::SincStream), so
// the mix reads it as it reads every other stem.

#include <cstdint>
#include <memory>
#include <thread>

#include "velkor/player/playback_ring.hpp"
#include "velkor/stem_sessions/stem_mix_graph.hpp"

namespace velkor::media {
class AudioFileReader;
}

namespace velkor::stem_sessions::store {

class StemFileInput final : public StemMixInput {
  public:
    static constexpr double ringSeconds = 2.0;

    // Takes the opened file; starts its decoding thread at the file's start.
    StemFileInput(std::unique_ptr<media::AudioFileReader> reader, std::uint32_t sessionRate);
    // Quits and joins the decoding thread.
    ~StemFileInput() override;
    StemFileInput(const StemFileInput&) = delete;
    StemFileInput& operator=(const StemFileInput&) = delete;

    // What the ring holds now (none while the decoder is behind).
    std::int64_t read(float* out, std::int64_t frames) override;
    std::uint16_t channels() const override { return 2; }
    bool ready(std::int64_t frames) const override;
    // Flushes the ring; the next frames are those from `frame` (session rate).
    void seek(std::int64_t frame);
    // Frames handed to the mix, at the session rate, from the stem's start.
    std::int64_t handed() const;
    // The stem has no more frames and the mix took them all.
    bool finished() const;

  private:
    std::shared_ptr<player::PlaybackRing> ring_;
    std::unique_ptr<player::PlaybackSource> source_;
    std::thread decoder_;
};

// The same stem read from its start on the thread that reads the mix, every
// read whole until the stem's end: the bounce's, offline.
class StemFileOfflineInput final : public StemMixInput {
  public:
    StemFileOfflineInput(std::unique_ptr<media::AudioFileReader> reader, std::uint32_t sessionRate);
    ~StemFileOfflineInput() override;
    std::int64_t read(float* out, std::int64_t frames) override;
    std::uint16_t channels() const override { return 2; }

  private:
    std::unique_ptr<player::PlaybackSource> source_;
};

}  // namespace velkor::stem_sessions::store

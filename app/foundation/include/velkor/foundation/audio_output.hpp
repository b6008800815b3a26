#pragma once
// Where the interface's own sounds go: an output that pulls float frames from
// a feed, either to the sound card (through QtMultimedia) or nowhere, pulled
// only when asked. A player knows nothing of the device; tests use the silent
// output and render by hand.

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velkor::foundation {

struct AudioOutputFormat {
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    bool operator==(const AudioOutputFormat&) const = default;
};

// Where an output pulls its interleaved float frames from, on the output's thread.
class AudioFeed {
  public:
    virtual ~AudioFeed() = default;
    // Copies up to `frames` frames into `out`; returns how many (0 when none are ready).
    virtual int64_t read(float* out, int64_t frames) = 0;
    // No frame will come any more.
    virtual bool finished() const = 0;
    virtual uint16_t channels() const = 0;
};

// Frames held whole, read from any thread, once from start to end.
class BufferAudioFeed final : public AudioFeed {
  public:
    BufferAudioFeed(std::vector<float> interleaved, uint16_t channels);
    int64_t read(float* out, int64_t frames) override;
    bool finished() const override;
    uint16_t channels() const override { return channels_; }

  private:
    std::vector<float> samples_;
    uint16_t channels_;
    std::atomic<int64_t> position_{0};  // in frames
};

class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    // Readies the output for `format`; the reason when it cannot.
    virtual std::optional<std::string> connect(const AudioOutputFormat& format) = 0;
    // Starts pulling `feed`; `ended` is called on the GUI thread once the feed
    // is used up and the output has gone idle. A newer play or a stop drops it.
    virtual void play(std::shared_ptr<AudioFeed> feed, std::function<void()> ended) = 0;
    virtual void stop() = 0;
    // Stops pulling without dropping the feed; resume() pulls on from there.
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual bool playing() const = 0;
    // How many times `connect` reconnected (a new format).
    int connections() const { return connections_; }

  protected:
    int connections_ = 0;
};

// Renders only when pulled, at most 4,096 frames a call.
class SilentAudioOutput final : public AudioOutput {
  public:
    static constexpr int64_t kMaxFrames = 4096;
    std::optional<std::string> connect(const AudioOutputFormat& format) override;
    void play(std::shared_ptr<AudioFeed> feed, std::function<void()> ended) override;
    void stop() override;
    void suspend() override { suspended_ = true; }
    void resume() override { suspended_ = false; }
    bool playing() const override { return feed_ != nullptr && !suspended_; }
    // Pulls up to `frames` (capped) frames into the last rendered block; returns how many came
    // (none while suspended).
    int64_t render(int64_t frames);
    const std::optional<AudioOutputFormat>& format() const { return format_; }
    // The samples of the last render call.
    const std::vector<float>& rendered() const { return scratch_; }

  private:
    std::optional<AudioOutputFormat> format_;
    std::shared_ptr<AudioFeed> feed_;
    std::function<void()> ended_;
    std::vector<float> scratch_;
    bool suspended_ = false;
};

// The default sound card, through a pulled QAudioSink of 32-bit floats on a
// thread of its own ("audio-output"): the feed is read there, so a held GUI
// thread leaves no gap. Used from one thread, the one that made it.
std::unique_ptr<AudioOutput> make_device_audio_output();

// The sound card, but in the tests' processes (VELKORS_TEST_HOST), which have
// none: there the silent output, rendered only when a test pulls it.
std::unique_ptr<AudioOutput> make_app_audio_output();

}  // namespace velkor::foundation

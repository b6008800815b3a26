#pragma once
// One opened audio file as the player plays it: the file read ahead on the
// thread "player-decode" into a bounded ring of about two seconds, which the
// output pulls from. The position is the frames handed to the output over
// the file's rate. GUI thread, but for the ring's two ends.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "velkor/player/playback_ring.hpp"

namespace velkor::foundation {
class AudioOutput;
}
namespace velkor::media {
class AudioFileReader;
}

namespace velkor::player {

class FilePlayback {
  public:
    // Frames the ring holds ahead of the output, in seconds of the file.
    static constexpr double ringSeconds = 2.0;
    // Frames the reader is asked for at a time.
    static constexpr std::int64_t readFrames = PlaybackRing::readFrames;

    // Opens `path` and readies `output` for its rate and channels; the
    // reason when either fails.
    static std::expected<std::unique_ptr<FilePlayback>, std::string> open(
        const std::string& path, foundation::AudioOutput& output);
    // Stops the output and joins the decoding thread.
    ~FilePlayback();
    FilePlayback(const FilePlayback&) = delete;
    FilePlayback& operator=(const FilePlayback&) = delete;

    void play();
    void pause();
    // Started, not paused and not yet played to its end (the reader ended
    // and the output drained).
    bool playing() const { return running_ && !drained_; }
    double position() const;
    double duration() const { return duration_; }
    std::uint32_t sampleRate() const { return rate_; }
    // Clamped into 0 … duration; the ring is flushed and read again from there.
    void seek(double seconds);
    void setVolume(float volume);
    // Frames the ring can hold.
    std::int64_t ringCapacity() const;

  private:
    FilePlayback(std::unique_ptr<media::AudioFileReader> reader, foundation::AudioOutput& output);
    void startOutput();

    foundation::AudioOutput& output_;
    std::unique_ptr<media::AudioFileReader> reader_;  // the decoding thread's alone once started
    std::shared_ptr<PlaybackRing> ring_;
    std::thread decoder_;
    std::uint32_t rate_ = 0;
    double duration_ = 0;
    bool running_ = false;       // play() more recent than pause()
    bool outputActive_ = false;  // the output pulls the ring (perhaps suspended)
    bool drained_ = false;
    std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
};

}  // namespace velkor::player

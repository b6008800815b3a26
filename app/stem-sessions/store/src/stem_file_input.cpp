/*
 * Turns an audio file into interleaved stereo at the session rate, for live playback or for
 * offline pulls. One private source does the work for both: it reads the file in pieces, keeps two
 * channels, converts the rate where it differs and queues the result until asked. The live input
 * gives that source to a decoder thread that fills a ring, and its own calls go to the ring alone.
 * The offline input has no thread and pulls from the source on the caller's.
 */
#include "velkor/stem_sessions/store/stem_file_input.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "velkor/media/reader.hpp"
#include "velkor/media/resample.hpp"

namespace velkor::stem_sessions::store {
namespace {

// The file as stereo frames at the session rate: the first two channels (a
// mono file on both sides), converted when the file's rate differs.
class SessionRateSource final : public player::PlaybackSource {
  public:
    // The reader must not be null, as the initialisers read from it. They also depend on the order
    // of the members: rates and channels come from reader_, and the size of piece_ from channels_.
    // A file that reports no channels counts as having one, so fill() can divide by channels_.
    SessionRateSource(std::unique_ptr<media::AudioFileReader> reader, std::uint32_t sessionRate)
        : reader_(std::move(reader)),
          fileRate_(reader_->info().sample_rate),
          sessionRate_(sessionRate),
          channels_(std::max<std::uint16_t>(reader_->info().channels, 1)),
          piece_(static_cast<size_t>(player::PlaybackRing::readFrames) * channels_) {
        restart();
    }

    // The frame counts at the session rate and is scaled to the file's: with a 44100 file in a
    // 48000 session, frame 96000 is file frame 88200. The queue is dropped even when the reader
    // refuses to move.
    bool seek(std::int64_t frame) override {
        const double at = double(std::max<std::int64_t>(frame, 0)) * fileRate_ / sessionRate_;
        const bool moved = reader_->seek(static_cast<std::uint64_t>(std::llround(at))).has_value();
        restart();
        return moved;
    }

    // Comes back short only when the file has ended; until then it keeps filling, since one piece
    // may convert to fewer frames than were asked for.
    std::int64_t read(float* out, std::int64_t frames) override {
        while (std::int64_t(ready_.size() - taken_) < frames && !ended_)
            fill();
        const auto n = std::min<std::int64_t>(frames, std::int64_t(ready_.size() - taken_));
        for (std::int64_t i = 0; i < n; ++i) {
            out[2 * i] = ready_[taken_ + size_t(i)][0];
            out[2 * i + 1] = ready_[taken_ + size_t(i)][1];
        }
        taken_ += size_t(n);
        // The storage is reset only once it is used up. Before that taken_ marks the front, so no
        // frames have to be shifted.
        if (taken_ == ready_.size()) {
            ready_.clear();
            taken_ = 0;
        }
        return n;
    }

  private:
    void restart() {
        ready_.clear();
        taken_ = 0;
        ended_ = false;
        // A converter carries state from the audio it was given, so a new position needs a new
        // one.
        converter_.reset();
        if (fileRate_ != sessionRate_)
            if (auto made = media::SincStream::open(fileRate_, sessionRate_))
                converter_.emplace(std::move(*made));
    }

    void fill() {
        // A failed read counts as zero frames, which ends the stem just as the end of the file
        // does.
        const auto got = reader_->read(piece_.data(), piece_.size() / channels_);
        const size_t n = got ? *got : 0;
        stereo_.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const float l = piece_[i * channels_];
            stereo_[i] = {l, channels_ > 1 ? piece_[i * channels_ + 1] : l};
        }
        const bool converting = fileRate_ != sessionRate_;
        if (converting && !converter_) {
            ended_ = true;  // the rates were refused: the stem is silent
            return;
        }
        if (converting)
            converter_->push(std::span<const media::StereoFrame>(stereo_), ready_);
        else
            ready_.insert(ready_.end(), stereo_.begin(), stereo_.end());
        // The converter may still hold a tail; finish() adds it to the queue before the end is
        // marked.
        if (n == 0) {
            if (converting) converter_->finish(ready_);
            ended_ = true;
        }
    }

    std::unique_ptr<media::AudioFileReader> reader_;
    const std::uint32_t fileRate_;
    const std::uint32_t sessionRate_;
    const std::uint16_t channels_;
    std::vector<float> piece_;
    media::StereoFrames stereo_;
    media::StereoFrames ready_;
    size_t taken_ = 0;
    bool ended_ = false;
    std::optional<media::SincStream> converter_;
};

}  // namespace

StemFileInput::StemFileInput(std::unique_ptr<media::AudioFileReader> reader,
                             std::uint32_t sessionRate) {
    // The ring holds at least two decoder reads, however low the session rate.
    const auto capacity = std::max<std::int64_t>(std::llround(ringSeconds * sessionRate),
                                                 2 * player::PlaybackRing::readFrames);
    ring_ = std::make_shared<player::PlaybackRing>(capacity, 2);
    source_ = std::make_unique<SessionRateSource>(std::move(reader), sessionRate);
    // Started last, as it uses both members. It shares the ring but holds the source by plain
    // pointer, so the thread must be over before source_ is destroyed.
    decoder_ = std::thread(
        [ring = ring_, source = source_.get()] { ring->decode(*source, "velkor-stem-dec"); });
}

StemFileInput::~StemFileInput() {
    // The join waits for decode() to return, so the ring has to be told to quit first.
    ring_->quit();
    if (decoder_.joinable()) decoder_.join();
}

std::int64_t StemFileInput::read(float* out, std::int64_t frames) {
    return ring_->read(out, frames);
}

bool StemFileInput::ready(std::int64_t frames) const {
    return ring_->ready(frames);
}

void StemFileInput::seek(std::int64_t frame) {
    ring_->seek(std::max<std::int64_t>(frame, 0));
}

std::int64_t StemFileInput::handed() const {
    return ring_->handed();
}

bool StemFileInput::finished() const {
    return ring_->finished();
}

StemFileOfflineInput::StemFileOfflineInput(std::unique_ptr<media::AudioFileReader> reader,
                                           std::uint32_t sessionRate)
    : source_(std::make_unique<SessionRateSource>(std::move(reader), sessionRate)) {}

StemFileOfflineInput::~StemFileOfflineInput() = default;

std::int64_t StemFileOfflineInput::read(float* out, std::int64_t frames) {
    // The source gives what it has converted so far; ask on until the end.
    std::int64_t done = 0;
    // If 600 of 1000 frames came first, the next are written from out[1200], two floats a frame. A
    // result below `frames` means the end.
    while (done < frames) {
        const std::int64_t n = source_->read(out + done * 2, frames - done);
        if (n <= 0) break;
        done += n;
    }
    return done;
}

}  // namespace velkor::stem_sessions::store

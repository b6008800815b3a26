/*
 * Decodes a file on its own thread into a ring of samples and lets the audio output pull from that
 * ring. Opening a file connects the output to its format and starts the decoder, which fills ahead
 * and sleeps while there is no room or nothing left to read. A seek empties the ring and raises
 * its epoch, by which the decoder recognises and drops data it read for the old place. One mutex
 * guards the ring's state, and it is released during calls into the source. Output restarts are
 * numbered, so a late end notice from an earlier start is ignored.
 */
#include "file_playback.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "velkor/foundation/audio_output.hpp"
#include "velkor/media/reader.hpp"

namespace velkor::player {

PlaybackRing::PlaybackRing(std::int64_t capacity, std::uint16_t channels)
    : samples_(static_cast<size_t>(capacity) * channels),
      capacity_(capacity),
      channels_(channels) {}

// Hands out what is there and never waits, so the count may be short or 0; finished() tells a ring
// that is merely behind from one at its end.
int64_t PlaybackRing::read(float* out, int64_t frames) {
    int64_t n = 0;
    {
        std::lock_guard lock(mutex_);
        n = std::clamp<int64_t>(frames, 0, size_);
        const float gain = volume_.load(std::memory_order_relaxed);
        // At most two runs: to the ring's end, then from its start.
        const int64_t first = std::min(n, capacity_ - head_);
        const float* a = samples_.data() + head_ * channels_;
        std::transform(a, a + first * channels_, out, [gain](float v) { return v * gain; });
        const float* b = samples_.data();
        std::transform(b, b + (n - first) * channels_, out + first * channels_,
                       [gain](float v) { return v * gain; });
        // With a capacity of 10000, head 8000 and n 5000, 2000 frames come from the end and 3000
        // from the start, and head becomes 3000.
        head_ = (head_ + n) % capacity_;
        size_ -= n;
        handed_ += n;
    }
    if (n > 0) changed_.notify_all();
    return n;
}

bool PlaybackRing::finished() const {
    std::lock_guard lock(mutex_);
    return ended_ && size_ == 0;
}

int64_t PlaybackRing::handed() const {
    std::lock_guard lock(mutex_);
    return handed_;
}

bool PlaybackRing::ready(int64_t frames) const {
    std::lock_guard lock(mutex_);
    // The end counts as ready because a short tail will never grow: 1000 last frames satisfy a
    // request for 4096.
    return !seekTo_ && (size_ >= frames || ended_);
}

void PlaybackRing::seek(int64_t frame) {
    {
        std::lock_guard lock(mutex_);
        head_ = 0;
        size_ = 0;
        // The count jumps at once, so the position shows the target before the decoder has moved.
        handed_ = frame;
        ended_ = false;
        seekTo_ = frame;
        ++epoch_;
    }
    changed_.notify_all();
}

void PlaybackRing::quit() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so the decoder cannot miss it between testing its condition and going
        // to sleep.
        quit_ = true;
    }
    changed_.notify_all();
}

void PlaybackRing::decode(PlaybackSource& source, const char* threadName) {
    pthread_setname_np(pthread_self(), threadName);
    std::vector<float> piece(static_cast<size_t>(readFrames) * channels_);
    std::unique_lock lock(mutex_);
    for (;;) {
        // It waits for room for a whole piece, so whatever is read fits without another check. The
        // capacity must therefore be at least readFrames. Once the source has ended, only a seek
        // or quit wakes the thread.
        changed_.wait(
            lock, [&] { return quit_ || seekTo_ || (!ended_ && capacity_ - size_ >= readFrames); });
        if (quit_) return;
        // Remembered before the lock is released; a different value afterwards means a seek came
        // in meanwhile.
        const uint64_t epoch = epoch_;
        if (auto to = std::exchange(seekTo_, std::nullopt)) {
            lock.unlock();
            const bool moved = source.seek(*to);
            lock.lock();
            // A failed move ends the ring only if no newer seek is waiting; otherwise the next
            // pass tries that one.
            if (!moved && epoch == epoch_) ended_ = true;
            continue;
        }
        lock.unlock();
        const int64_t got =
            std::clamp<int64_t>(source.read(piece.data(), readFrames), 0, readFrames);
        lock.lock();
        if (epoch != epoch_) continue;  // read before a seek: not wanted any more
        if (got == 0) {
            ended_ = true;  // a read error ends the song as its end would
            continue;
        }
        // With a capacity of 10000, head 7000 and size 1000, the tail is 8000: of 4096 frames,
        // 2000 go there and 2096 to the start.
        const int64_t tail = (head_ + size_) % capacity_;
        const int64_t first = std::min(got, capacity_ - tail);
        std::copy_n(piece.data(), first * channels_, samples_.data() + tail * channels_);
        std::copy_n(piece.data() + first * channels_, (got - first) * channels_, samples_.data());
        size_ += got;
    }
}

namespace {

// The file as the player's ring reads it.
class ReaderSource final : public PlaybackSource {
  public:
    explicit ReaderSource(media::AudioFileReader& reader) : reader_(reader) {}
    bool seek(std::int64_t frame) override {
        return reader_.seek(static_cast<uint64_t>(frame)).has_value();
    }
    std::int64_t read(float* out, std::int64_t frames) override {
        const auto got = reader_.read(out, static_cast<size_t>(frames));
        return got ? static_cast<std::int64_t>(*got) : 0;
    }

  private:
    media::AudioFileReader& reader_;
};

}  // namespace

std::expected<std::unique_ptr<FilePlayback>, std::string> FilePlayback::open(
    const std::string& path, foundation::AudioOutput& output) {
    auto reader = media::AudioFileReader::open(path);
    if (!reader) return std::unexpected(reader.error().message());
    const media::AudioFileInfo info = (*reader)->info();
    if (auto why = output.connect({info.sample_rate, info.channels}))
        return std::unexpected("cannot render: " + *why);
    std::unique_ptr<FilePlayback> made(new FilePlayback(std::move(*reader), output));
    try {
        // The thread shares the ring but holds the reader as a plain pointer, which is valid
        // because the destructor joins before the reader is released. If the thread cannot start,
        // there is nothing to join.
        made->decoder_ = std::thread([ring = made->ring_, reader = made->reader_.get()] {
            ReaderSource source(*reader);
            ring->decode(source, "player-decode");
        });
    } catch (const std::system_error& e) {
        return std::unexpected(std::string("no decoding thread: ") + e.what());
    }
    return made;
}

FilePlayback::FilePlayback(std::unique_ptr<media::AudioFileReader> reader,
                           foundation::AudioOutput& output)
    : output_(output), reader_(std::move(reader)) {
    const media::AudioFileInfo& info = reader_->info();
    rate_ = info.sample_rate;
    duration_ = info.duration;
    // At 44100 Hz this is 88200 frames; at 2000 Hz, two seconds would be 4000, so the minimum of
    // 8192 applies and two whole pieces fit.
    const auto capacity = std::max<int64_t>(std::llround(ringSeconds * rate_), 2 * readFrames);
    ring_ = std::make_shared<PlaybackRing>(capacity, info.channels);
}

FilePlayback::~FilePlayback() {
    // Raised first, so an end notice arriving from now on is ignored. The ring is then told to
    // quit before the join, or a sleeping decoder would never return.
    ++*generation_;
    output_.stop();
    ring_->quit();
    if (decoder_.joinable()) decoder_.join();
}

void FilePlayback::startOutput() {
    const uint64_t generation = ++*generation_;
    drained_ = false;
    outputActive_ = true;
    // The output calls this on the GUI thread once the ring ran dry at the end.
    output_.play(ring_, [this, weak = std::weak_ptr<uint64_t>(generation_), generation] {
        // The weak pointer is checked before any member is touched, as the playback may be gone.
        // If a seek has restarted the output as number 2, a late notice from number 1 stops here.
        const auto alive = weak.lock();
        if (!alive || *alive != generation) return;
        drained_ = true;
        outputActive_ = false;
    });
}

void FilePlayback::play() {
    running_ = true;
    if (!outputActive_)
        startOutput();
    else
        output_.resume();
}

void FilePlayback::pause() {
    running_ = false;
    if (outputActive_) output_.suspend();
}

double FilePlayback::position() const {
    // 66150 frames at 44100 Hz give 1.5 seconds.
    return rate_ == 0 ? 0.0 : static_cast<double>(ring_->handed()) / rate_;
}

void FilePlayback::seek(double seconds) {
    // A file that states no length is clamped at its start (and far past any song).
    const double end = duration_ > 0 ? duration_ : 1e9;
    const double to = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, end);
    ring_->seek(std::llround(to * rate_));
    // Cleared at once, so a seek after the end is not taken for that end again.
    drained_ = false;
    // Played to its end, the output let go of the ring: a seek while
    // playing picks it up again.
    if (running_ && !outputActive_) startOutput();
}

void FilePlayback::setVolume(float volume) {
    ring_->setVolume(volume);
}

std::int64_t FilePlayback::ringCapacity() const {
    return ring_->capacity();
}

}  // namespace velkor::player

/*
 * Measures loudness with libebur128 in three ways: over a finished span in one call, over a span
 * still being filled, and live on a thread of its own. The follower reads frames only once they
 * are declared final, so its result is collected after finish. The live thread drains a queue into
 * a stereo state and writes integrated and short-term values to the meter bank about every tenth
 * of a second of audio. A failed or non-finite reading comes out as minus infinity on all three
 * paths.
 */
#include "velkor/render/loudness.hpp"

#include <ebur128.h>
#include <pthread.h>

#include <readerwriterqueue/readerwriterqueue.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

namespace velkor::render {
namespace {

constexpr float kNegInf = -std::numeric_limits<float>::infinity();

// A successful call can still yield minus infinity, as libebur128 does when no block passes its
// gate, so the value is tested as well as the status. NaN ends up as minus infinity too.
float finite_or_neg_inf(int status, double v) {
    if (status != EBUR128_SUCCESS || !std::isfinite(v)) return kNegInf;
    return static_cast<float>(v);
}

// Holds one two-channel library state for the length of a measurement. st is null when the library
// refuses to create it, so it is tested before use.
struct MeterState {
    ebur128_state* st = nullptr;
    explicit MeterState(std::uint32_t rate, int mode)
        : st(ebur128_init(2, rate == 0 ? 1 : rate, mode)) {}
    ~MeterState() {
        if (st) ebur128_destroy(&st);
    }
};

}  // namespace

float integrated_lufs(std::span<const Frame2> frames, std::uint32_t sample_rate) {
    if (sample_rate == 0) return kNegInf;
    MeterState m(sample_rate, EBUR128_MODE_I);
    if (!m.st) return kNegInf;
    // An empty span may have no first frame to go through, so null is passed with a count of 0.
    // The count is in frames, not in floats.
    if (ebur128_add_frames_float(m.st, frames.empty() ? nullptr : frames.data()->data(),
                                 frames.size()) != EBUR128_SUCCESS)
        return kNegInf;
    double v = 0.0;
    const int status = ebur128_loudness_global(m.st, &v);
    return finite_or_neg_inf(status, v);
}

// ---- follower ----

namespace {

// integrated_lufs of `frames`, each second of them taken once it is final.
float follow_lufs(std::span<const Frame2> frames, std::uint32_t rate, FinalFrames& final) {
    if (rate == 0) return kNegInf;
    MeterState m(rate, EBUR128_MODE_I);
    if (!m.st) return kNegInf;
    const std::uint64_t total = frames.size();
    // At 48000 Hz, 100000 frames are read up to 48000, 96000 and then 100000. Rates below 4800
    // still wait for 4800 frames at a time.
    const std::uint64_t stretch = std::max<std::uint64_t>(rate, 4800);
    for (std::uint64_t done = 0; done < total;) {
        const std::uint64_t want = std::min(total, done + stretch);
        // Giving up here discards what was already fed: a partial measurement is not returned.
        if (!final.wait_for(want)) return kNegInf;
        if (ebur128_add_frames_float(m.st, frames[done].data(), want - done) != EBUR128_SUCCESS)
            return kNegInf;
        done = want;
    }
    double v = 0.0;
    const int status = ebur128_loudness_global(m.st, &v);
    return finite_or_neg_inf(status, v);
}

}  // namespace

// The function writes through this and reads the caller's frames, so both must stay in place until
// the follower has ended.
LoudnessFollower::LoudnessFollower(std::span<const Frame2> frames, std::uint32_t sample_rate)
    : frames_(frames), follower_("velkor-lufs", [this, sample_rate](FinalFrames& final) {
          lufs_ = follow_lufs(frames_, sample_rate, final);
      }) {}

LoudnessFollower::~LoudnessFollower() = default;

void LoudnessFollower::advance(std::uint64_t frames) noexcept {
    follower_.advance(frames);
}

float LoudnessFollower::result() {
    // lufs_ is written by the follower's function, so finish has to come before the read.
    follower_.finish(frames_.size());
    return lufs_;
}

namespace {

// How often the meter thread looks for frames. It polls rather than sleeping
// on the queue, so the audio thread's enqueue never finds a sleeper to wake
// (a futex call for each frame the thread waits for): 5 ms is 240 frames at
// 48 kHz, far inside the queue and the meter's tenth of a second.
constexpr auto kPollEvery = std::chrono::milliseconds(5);

}  // namespace

// ---- meter thread ----

LoudnessMeter LoudnessMeter::spawn(std::uint32_t sample_rate,
                                   std::shared_ptr<LoudnessQueue> receiver,
                                   std::shared_ptr<MeterBank> meters) {
    LoudnessMeter m;
    m.shared_ = std::make_shared<Shared>();
    // The thread holds its own reference, so the stop flag and the counter stay valid when the
    // LoudnessMeter is moved.
    auto shared = m.shared_;
    try {
        m.thread_ = std::thread([shared, sample_rate, rx = std::move(receiver),
                                 meters = std::move(meters)]() mutable {
            if (!rx) return;
            MeterState meter(sample_rate, EBUR128_MODE_S | EBUR128_MODE_I);
            std::vector<float> buf;
            buf.reserve(8192);
            const std::uint64_t publish_every = std::max<std::uint64_t>(sample_rate / 10, 1);
            std::uint64_t fed = 0;
            auto feed = [&] {
                if (buf.empty()) return;
                // Without a state the queue is still drained and the frames counted, and minus
                // infinity is published for both values.
                if (meter.st) ebur128_add_frames_float(meter.st, buf.data(), buf.size() / 2);
                fed += buf.size() / 2;
                buf.clear();
                // At 48000 Hz this is reached at 4800 frames. A batch of 8192 publishes once, and
                // the 3392 beyond the mark are not carried over.
                if (fed >= publish_every) {
                    double i = 0.0, s = 0.0;
                    const int si =
                        meter.st ? ebur128_loudness_global(meter.st, &i) : EBUR128_ERROR_NOMEM;
                    const int ss =
                        meter.st ? ebur128_loudness_shortterm(meter.st, &s) : EBUR128_ERROR_NOMEM;
                    if (meters)
                        meters->store_loudness(finite_or_neg_inf(si, i), finite_or_neg_inf(ss, s));
                    shared->publications.fetch_add(1, std::memory_order_relaxed);
                    fed = 0;
                }
            };
            Frame2 f{};
            // The frames waiting are all read before the stop flag is looked
            // at; once the last sender has gone, the queue is read once more
            // (a frame sent just before it left) and the thread ends.
            bool closing = false;
            for (;;) {
                bool got = false;
                while (rx->try_dequeue(f)) {
                    got = true;
                    buf.push_back(f[0]);
                    buf.push_back(f[1]);
                    // 16384 floats are 8192 frames; feeding here bounds the buffer while a sender
                    // keeps the queue from running empty.
                    if (buf.size() >= 16384) feed();
                }
                feed();
                if (shared->stop.load(std::memory_order_acquire)) break;
                if (got) continue;
                if (closing) break;
                // A count of 1 means that only this thread still holds the queue, so no more
                // frames can arrive after the closing pass.
                if (rx.use_count() == 1) {
                    closing = true;
                    continue;
                }
                std::this_thread::sleep_for(kPollEvery);
            }
        });
    } catch (const std::system_error&) {
        std::fputs("spawn loudness meter\n", stderr);
        std::abort();
    }
    // Linux accepts at most 15 characters here, and this name has exactly 15.
    pthread_setname_np(m.thread_.native_handle(), "velkor-loudness");
    return m;
}

LoudnessMeter& LoudnessMeter::operator=(LoudnessMeter&& other) noexcept {
    if (this != &other) {
        // The old thread must be joined first: assigning to a joinable std::thread terminates the
        // program. stop also needs the old shared_ for its flag.
        stop();
        shared_ = std::move(other.shared_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

LoudnessMeter::~LoudnessMeter() {
    stop();
}

// Can be called repeatedly and on a moved-from meter. The flag is set before the join, which would
// otherwise wait until the last sender had gone.
void LoudnessMeter::stop() noexcept {
    if (shared_) shared_->stop.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
}

std::uint64_t LoudnessMeter::publications() const noexcept {
    return shared_ ? shared_->publications.load(std::memory_order_relaxed) : 0;
}

}  // namespace velkor::render

// The capture thread and its messages. The host talks to the thread only
// through the message channel and one-use replies; the device callback only
// through the ring.
#include "velkor/agent_surface/record/live_input.hpp"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <future>
#include <system_error>
#include <variant>

#include <fmt/format.h>

namespace velkor::agent_surface {

namespace {

// One second of audio at 48 kHz, against a drain about every 5 ms: the slack absorbs a capture
// thread that is held up for a while.
constexpr std::size_t kRingFrames = 48000;
constexpr std::size_t kScratchFrames = 48000;
constexpr auto kDrainEvery = std::chrono::milliseconds(5);
// Applied once per idle wait, so a held peak falls to about a fifth after ten of them (0.85^10 is
// roughly 0.2).
constexpr float kPeakDecay = 0.85f;

using LiveInputReply = std::promise<std::vector<float>>;

// The promise is also the failure signal: if the message is destroyed unanswered, the promise
// breaks and the waiting caller wakes with a future_error.
struct RotateMsg {
    std::shared_ptr<LiveInputReply> reply;
};
struct CaptureMsg {
    bool on = false;
    std::shared_ptr<std::promise<void>> done;
};
struct StopMsg {};
using InputMsg = std::variant<RotateMsg, CaptureMsg, StopMsg>;

// Threads of inputs whose start gave up waiting: they end on their own once
// their device answers and are joined at the next start (or at exit).
class StaleThreads {
  public:
    // The flag must be the one the thread sets as it ends; join_finished trusts it to tell which
    // threads can be joined without a wait.
    void add(std::thread t, std::shared_ptr<std::atomic<bool>> done) {
        std::lock_guard lock(mu_);
        threads_.push_back({std::move(t), std::move(done)});
    }
    // Passes over threads still stuck in the device layer, so a new start is not held up by an old
    // one.
    void join_finished() {
        std::lock_guard lock(mu_);
        std::erase_if(threads_, [](Entry& e) {
            if (!e.done->load()) return false;
            if (e.thread.joinable()) e.thread.join();
            return true;
        });
    }
    // At exit there is no later start to collect them, so this joins without looking at the flags
    // and may wait for a slow device.
    ~StaleThreads() {
        for (auto& e : threads_)
            if (e.thread.joinable()) e.thread.join();
    }

  private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex mu_;
    std::vector<Entry> threads_;
};

StaleThreads& stale_threads() {
    static StaleThreads threads;
    return threads;
}

}  // namespace

// A first-in, first-out queue between host and capture thread. Once closed it accepts nothing
// more, so a caller cannot wait for an answer from a thread that has ended.
struct LiveInput::Channel {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<InputMsg> queue;
    bool closed = false;  // the thread has ended: sends fail

    bool send(InputMsg msg) {
        {
            std::lock_guard lock(mu);
            if (closed) return false;
            queue.push_back(std::move(msg));
        }
        cv.notify_one();
        return true;
    }
    // The next message, or none after `wait`.
    std::optional<InputMsg> receive_for(std::chrono::milliseconds wait) {
        std::unique_lock lock(mu);
        // The predicate covers false wakeups as well as a message queued before the wait began.
        if (!cv.wait_for(lock, wait, [&] { return !queue.empty(); })) return std::nullopt;
        InputMsg msg = std::move(queue.front());
        queue.pop_front();
        return msg;
    }
    // Closing and emptying under one lock leaves no gap for a message to slip in unseen. The old
    // messages are destroyed after the lock is released, which wakes their callers.
    void close() {
        std::deque<InputMsg> left;
        {
            std::lock_guard lock(mu);
            closed = true;
            left.swap(queue);
        }
        // Pending rotations answer with nothing when their promises go.
    }
};

// Swaps under the lock instead of copying, so the lock is held briefly however long the take is,
// and the accumulation is left empty for the next pass.
std::vector<float> take_accum(InputAccumulation& accum) {
    std::vector<float> out;
    std::lock_guard lock(accum.mu);
    out.swap(accum.samples);
    return out;
}

// Empties the ring even when not capturing, since audio left there would fill it and turn up in a
// later take. The scratch vector is reused so that its memory need not be allocated on each drain.
void drain_block(render::MultiChannelRing& ring, std::vector<float>& scratch,
                 InputAccumulation& accum, const std::atomic<bool>& capturing,
                 std::atomic<std::uint64_t>& captured_frames) {
    scratch.clear();
    const std::size_t moved = ring.drain_interleaved(scratch);
    if (!capturing.load() || moved == 0) return;
    captured_frames.fetch_add(moved);
    std::lock_guard lock(accum.mu);
    accum.samples.insert(accum.samples.end(), scratch.begin(), scratch.end());
}

namespace {

struct ThreadArgs {
    std::shared_ptr<LiveInput::Channel> channel;
    std::shared_ptr<std::promise<std::expected<InputBootstrap, std::string>>> boot;
    std::optional<std::string> device;
    std::shared_ptr<InputAccumulation> accum;
    std::shared_ptr<std::atomic<bool>> capturing;
    std::shared_ptr<std::atomic<std::uint64_t>> captured;
    std::shared_ptr<std::atomic<bool>> abandoned;
    std::shared_ptr<std::atomic<bool>> done;
    std::size_t channels = 1;
    std::shared_ptr<render::AudioHost> host;
    std::function<void()> before_drain;
};

// Owns the device stream from opening to closing. It answers start through the boot promise, then
// alternates between messages and timed drains until told to stop.
void capture_thread(ThreadArgs a) {
    pthread_setname_np(pthread_self(), "velkor-rec-in");
    // Declared before the ring and stream, so it is destroyed after them: by the time done is set
    // the device is closed and a join is short. It covers the early returns too.
    struct Done {
        ThreadArgs& a;
        ~Done() {
            a.channel->close();
            a.done->store(true);
        }
    } done{a};

    auto ring = std::make_shared<render::MultiChannelRing>(kRingFrames, a.channels);
    auto opened = render::open_input_stream_multi(ring, a.device, *a.host);
    if (!opened) {
        a.boot->set_value(std::unexpected(opened.error()));
        return;
    }
    a.boot->set_value(
        InputBootstrap{opened->device_name, opened->sample_rate, opened->channels, ring});
    // Start has given up by now, so nobody will use this input; returning closes the device at
    // once. If the flag is set just after this check, the queued stop message ends the loop
    // instead.
    if (a.abandoned->load()) return;

    std::vector<float> scratch;
    scratch.reserve(kScratchFrames * ring->channels());
    const auto drain = [&] { drain_block(*ring, scratch, *a.accum, *a.capturing, *a.captured); };
    const auto pause = [&] {
        if (a.before_drain) a.before_drain();
    };
    for (;;) {
        auto msg = a.channel->receive_for(kDrainEvery);
        if (!msg) {
            pause();
            ring->decay_all_peaks(kPeakDecay);
            drain();
            continue;
        }
        // Drains first, so audio that arrived before the request belongs to the pass being handed
        // over and not to the next.
        if (auto* rot = std::get_if<RotateMsg>(&*msg)) {
            pause();
            drain();
            rot->reply->set_value(take_accum(*a.accum));
        } else if (auto* cap = std::get_if<CaptureMsg>(&*msg)) {
            if (cap->on) {
                // Whatever reached the ring before the switch was heard
                // while listening: it never reaches the take.
                scratch.clear();
                ring->drain_interleaved(scratch);
                (void)take_accum(*a.accum);
                // The count restarts with the take, before the flag is raised, so it covers no
                // frames heard while listening.
                a.captured->store(0);
            }
            a.capturing->store(cap->on);
            if (cap->done) cap->done->set_value();
        } else {
            break;
        }
    }
    // A last drain collects what arrived since the previous one; finish reads it after the join.
    drain();
    opened->stream.reset();  // closes the device before the thread ends
}

}  // namespace

// Starts the thread and waits a limited time for the device to open. State used by both sides is
// held by shared pointers, so a thread left behind by a timeout can go on after this object is
// gone.
std::expected<std::unique_ptr<LiveInput>, std::string> LiveInput::start(
    const std::optional<std::string>& device, bool capturing, std::size_t channels,
    LiveInputOptions options) {
    stale_threads().join_finished();
    std::unique_ptr<LiveInput> input(new LiveInput());
    input->channel_ = std::make_shared<Channel>();
    input->accum_ = std::make_shared<InputAccumulation>();
    input->capturing_ = std::make_shared<std::atomic<bool>>(capturing);
    input->captured_ = std::make_shared<std::atomic<std::uint64_t>>(0);

    ThreadArgs args;
    args.channel = input->channel_;
    args.boot = std::make_shared<std::promise<std::expected<InputBootstrap, std::string>>>();
    auto boot = args.boot->get_future();
    args.device = device;
    args.accum = input->accum_;
    args.capturing = input->capturing_;
    args.captured = input->captured_;
    args.abandoned = std::make_shared<std::atomic<bool>>(false);
    args.done = std::make_shared<std::atomic<bool>>(false);
    args.channels = std::max<std::size_t>(1, channels);
    args.host = options.audio_host ? options.audio_host : render::default_audio_host();
    args.before_drain = std::move(options.before_drain);
    // Copies are kept because args is moved into the thread, and the timeout path still needs both
    // flags.
    auto abandoned = args.abandoned;
    auto done = args.done;
    try {
        input->thread_ = std::thread(capture_thread, std::move(args));
    } catch (const std::system_error& e) {
        return std::unexpected(fmt::format("spawn input thread: {}", e.what()));
    }

    if (boot.wait_for(options.start_limit) != std::future_status::ready) {
        // The device layer did not answer in time; the host must not wait on.
        abandoned->store(true);
        input->channel_->send(StopMsg{});
        // Moving the thread out leaves thread_ not joinable, so the destructor of input does not
        // block on the device that failed to answer.
        stale_threads().add(std::move(input->thread_), done);
        return std::unexpected(
            fmt::format("open input stream: audio input did not start within {} ms",
                        options.start_limit.count()));
    }
    std::expected<InputBootstrap, std::string> reply;
    try {
        reply = boot.get();
    } catch (const std::future_error&) {
        input->thread_.join();
        return std::unexpected(std::string("input thread exited before startup"));
    }
    if (!reply) {
        input->thread_.join();
        return std::unexpected(fmt::format("open input stream: {}", reply.error()));
    }
    input->device_name_ = std::move(reply->device_name);
    input->sample_rate_ = reply->sample_rate;
    input->stream_channels_ = reply->channels;
    input->ring_ = std::move(reply->ring);
    return input;
}

// Also fine after finish: the send is refused by the closed channel and there is no thread left to
// join.
LiveInput::~LiveInput() {
    if (channel_) channel_->send(StopMsg{});
    if (thread_.joinable()) thread_.join();
}

// Blocks until the thread has drained the ring and handed over the samples, while capture goes on.
// The promise is moved into the message, as a copy kept here would stop it from breaking and leave
// get() waiting for ever if the thread ended.
std::vector<float> LiveInput::rotate() {
    auto reply = std::make_shared<LiveInputReply>();
    auto answer = reply->get_future();
    if (!channel_->send(RotateMsg{std::move(reply)})) return {};
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return {};
    }
}

// The join comes before the samples are taken, so the thread's last drain is included. Afterwards
// rotate returns nothing and send_capture returns false.
std::vector<float> LiveInput::finish() {
    channel_->send(StopMsg{});
    if (thread_.joinable()) thread_.join();
    return take_accum(*accum_);
}

// Returns true after the thread has applied the switch, not merely queued it; false means the
// thread has ended.
bool LiveInput::send_capture(bool on) {
    auto done = std::make_shared<std::promise<void>>();
    auto answered = done->get_future();
    if (!channel_->send(CaptureMsg{on, std::move(done)})) return false;
    try {
        answered.get();
        return true;
    } catch (const std::future_error&) {
        return false;
    }
}

// Reads the ring's meters and the atomic count directly, without a message, so polling does not
// wait for the capture thread.
InputMeterReading LiveInput::meter() const {
    InputMeterReading r;
    for (std::size_t c = 0; c < ring_->channels(); ++c) {
        const auto m = ring_->channel_meter(c);
        const float rms = m.mean_square > 0.0f ? std::sqrt(m.mean_square) : 0.0f;
        r.channels.push_back({static_cast<std::uint16_t>(c), m.peak, rms, m.clip});
        r.highest_peak = std::max(r.highest_peak, m.peak);
        r.highest_rms = std::max(r.highest_rms, rms);
        r.any_clip = r.any_clip || m.clip;
    }
    r.captured_frames = captured_->load();
    r.dropped_frames = ring_->dropped_frames();
    r.sample_rate = sample_rate_;
    r.stream_channels = stream_channels_;
    r.ring_channels = static_cast<std::uint16_t>(ring_->channels());
    r.device_name = device_name_;
    return r;
}

}  // namespace velkor::agent_surface

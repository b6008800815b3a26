// The live audio thread and its channel: the thread owns the render engine,
// opens the output, reports back once and then forwards render commands until
// it is told to stop.
#include <pthread.h>

#include <fmt/format.h>

#include <system_error>
#include <utility>

#include "velkor/agent_surface/host/live_link.hpp"

namespace velkor::agent_surface {

// ---------------------------------------------------------------------------
// LiveChannel

bool LiveChannel::send(LiveMsg msg) {
    {
        std::lock_guard lock(mu_);
        if (closed_) return false;
        queue_.push_back(std::move(msg));
        ++sent_;
    }
    cv_.notify_all();
    return true;
}

std::optional<LiveMsg> LiveChannel::receive() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return closed_ || !queue_.empty(); });
    if (queue_.empty()) return std::nullopt;
    LiveMsg msg = std::move(queue_.front());
    queue_.pop_front();
    return msg;
}

void LiveChannel::done() {
    {
        std::lock_guard lock(mu_);
        ++done_;
    }
    cv_.notify_all();
}

void LiveChannel::close() {
    {
        std::lock_guard lock(mu_);
        closed_ = true;
    }
    cv_.notify_all();
}

void LiveChannel::wait_drained() {
    std::unique_lock lock(mu_);
    const std::uint64_t target = sent_;
    cv_.wait(lock, [&] { return closed_ || done_ >= target; });
}

// ---------------------------------------------------------------------------
// Start-up hand-shake

namespace {

// The audio thread's one report, and whether anybody still waits for it.
struct StartState {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<std::expected<Bootstrap, std::string>> result;
    bool abandoned = false;
    bool exited = false;

    // False when the starter gave up waiting.
    bool deliver(std::expected<Bootstrap, std::string> r) {
        {
            std::lock_guard lock(mu);
            if (abandoned) return false;
            result = std::move(r);
        }
        cv.notify_all();
        return true;
    }
    void mark_exited() {
        {
            std::lock_guard lock(mu);
            exited = true;
        }
        cv.notify_all();
    }
};

// Audio threads whose start timed out: still inside the device layer, told to
// end as soon as they come back. Joined once they have ended (at the next
// start) or at process exit, so none is left detached.
class LateStarters {
  public:
    static LateStarters& instance() {
        static LateStarters starters;
        return starters;
    }
    void adopt(std::shared_ptr<StartState> state, std::thread thread) {
        std::lock_guard lock(mu_);
        held_.emplace_back(std::move(state), std::move(thread));
    }
    void reap() {
        std::vector<std::thread> finished;
        {
            std::lock_guard lock(mu_);
            for (auto it = held_.begin(); it != held_.end();) {
                bool exited;
                {
                    std::lock_guard state_lock(it->first->mu);
                    exited = it->first->exited;
                }
                if (exited) {
                    finished.push_back(std::move(it->second));
                    it = held_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (auto& t : finished)
            if (t.joinable()) t.join();
    }
    ~LateStarters() {
        for (auto& [state, thread] : held_)
            if (thread.joinable()) thread.join();
    }

  private:
    std::mutex mu_;
    std::vector<std::pair<std::shared_ptr<StartState>, std::thread>> held_;
};

void audio_thread(render::EngineConfig config, std::shared_ptr<render::AudioHost> host,
                  std::shared_ptr<LiveChannel> channel, std::shared_ptr<StartState> state) {
    pthread_setname_np(pthread_self(), kLiveAudioThreadName);
    try {
        render::Engine engine(config, std::move(host));
        auto output = engine.start_output();
        if (!output) {
            state->deliver(std::unexpected(std::move(output.error())));
        } else if (state->deliver(
                       Bootstrap{*output, engine.params(), engine.meters(), engine.stats()})) {
            while (auto msg = channel->receive()) {
                if (std::holds_alternative<LiveShutdown>(*msg)) {
                    channel->done();
                    break;
                }
                // A full engine queue counts an overrun there and loses the command.
                engine.command(std::move(std::get<render::RenderCommand>(*msg)));
                channel->done();
            }
            channel->close();
            engine.stop_output();
            return;
        } else {
            engine.stop_output();
        }
    } catch (...) {
        // An engine that could not be built ends the thread; the starter sees
        // it exit without a report.
    }
    channel->close();
    state->mark_exited();
}

}  // namespace

// ---------------------------------------------------------------------------
// LiveAudio

LiveAudio::LiveAudio(std::shared_ptr<LiveChannel> channel, Bootstrap boot, std::thread thread,
                     std::uint64_t track_slots)
    : channel_(std::move(channel)),
      boot_(std::move(boot)),
      thread_(std::move(thread)),
      track_slots_(track_slots) {}

std::expected<std::unique_ptr<LiveAudio>, StudioError> LiveAudio::start(
    const render::EngineConfig& config, const LiveStartOptions& options) {
    LateStarters::instance().reap();
    auto channel = std::make_shared<LiveChannel>();
    auto state = std::make_shared<StartState>();
    std::thread thread;
    try {
        thread = std::thread(audio_thread, config, options.audio_host, channel, state);
    } catch (const std::system_error& e) {
        return std::unexpected(StudioError::audio(fmt::format("spawn audio thread: {}", e.what())));
    }

    std::unique_lock lock(state->mu);
    const bool answered = state->cv.wait_for(
        lock, options.start_timeout, [&] { return state->result.has_value() || state->exited; });
    if (!answered) {
        // The device layer has not come back. Waiting on under the host lock
        // would stall every caller, so give up and let the thread end later.
        state->abandoned = true;
        lock.unlock();
        channel->close();
        LateStarters::instance().adopt(state, std::move(thread));
        return std::unexpected(StudioError::audio(
            fmt::format("audio output did not start within {} ms", options.start_timeout.count())));
    }
    if (!state->result) {
        lock.unlock();
        thread.join();
        return std::unexpected(StudioError::audio("audio thread exited before start"));
    }
    auto result = std::move(*state->result);
    lock.unlock();
    if (!result) {
        thread.join();
        return std::unexpected(
            StudioError::audio(fmt::format("open output stream: {}", result.error())));
    }
    return std::unique_ptr<LiveAudio>(new LiveAudio(std::move(channel), std::move(*result),
                                                    std::move(thread), config.max_tracks));
}

LiveAudio::~LiveAudio() {
    channel_->send(LiveShutdown{});
    if (thread_.joinable()) thread_.join();
}

void LiveAudio::command(render::RenderCommand cmd) {
    channel_->send(std::move(cmd));
}

void LiveAudio::wait_delivered() {
    channel_->wait_drained();
}

}  // namespace velkor::agent_surface

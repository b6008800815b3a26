#pragma once
// Scripted input devices and a way to know the capture thread has drained
// what the test wrote, without waiting for time to pass.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "velkor/agent_surface/record/live_input.hpp"
#include "velkor/render/scripted_host.hpp"

namespace velkor::agent_surface::testing {

// A scripted host whose default input is `name` (`channels` channels at
// `rate` in `format`).
inline std::shared_ptr<render::ScriptedHost> scripted_input(
    std::uint16_t channels = 4, std::uint32_t rate = 44100,
    render::SampleFormat format = render::SampleFormat::F32, std::string name = "Scripted In") {
    auto host = std::make_shared<render::ScriptedHost>();
    render::DeviceConfig cfg;
    cfg.channels = channels;
    cfg.sample_rate = rate;
    cfg.format = format;
    render::ScriptedDevice device;
    device.name = std::move(name);
    device.input = cfg;
    host->devices_script.push_back(device);
    host->default_input = 0;
    return host;
}

// Counts the capture thread's drain steps and can hold the thread before its
// next one.
class DrainGate {
  public:
    std::function<void()> hook() {
        return [this] {
            std::unique_lock lock(mu_);
            ++entered_;
            cv_.notify_all();
            cv_.wait(lock, [&] { return !held_; });
        };
    }
    // Holds the thread at its next drain step and returns once it is there.
    void hold() {
        std::unique_lock lock(mu_);
        held_ = true;
        const auto seen = entered_;
        cv_.wait(lock, [&] { return entered_ > seen; });
    }
    void release() {
        std::lock_guard lock(mu_);
        held_ = false;
        cv_.notify_all();
    }
    // Returns once a whole drain step has run after this call.
    void settle() {
        std::unique_lock lock(mu_);
        const auto seen = entered_;
        cv_.wait(lock, [&] { return entered_ >= seen + 2; });
    }

  private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::uint64_t entered_ = 0;
    bool held_ = false;
};

// `frames` interleaved frames of `channels` channels where channel c of
// frame i holds (c + 1) * 0.01 + i * 1e-5.
inline std::vector<float> ramp(std::size_t frames, std::size_t channels, std::size_t first = 0) {
    std::vector<float> out;
    out.reserve(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < channels; ++c)
            out.push_back(float(c + 1) * 0.01f + float(first + i) * 1e-5f);
    return out;
}

}  // namespace velkor::agent_surface::testing

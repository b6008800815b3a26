#pragma once
// A small project with loaded audio, compiled and rendered offline, shared by
// the compiler and render core tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "velkor/render/offline.hpp"
#include "velkor/render/session.hpp"

namespace rt_fixture {

namespace vr = velkor::render;
namespace tc = velkor::timeline_core;

inline std::shared_ptr<const vr::AudioBuf> constant_buf(std::size_t frames, float l, float r,
                                                        std::string label = "c") {
    return vr::AudioBuf::from_samples(std::vector<vr::Frame2>(frames, vr::Frame2{l, r}),
                                      std::move(label));
}

inline std::shared_ptr<const vr::AudioBuf> sine_buf(std::size_t frames, double hz,
                                                    float amp = 0.5f) {
    std::vector<vr::Frame2> f(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const float v = amp * static_cast<float>(std::sin(2.0 * 3.14159265358979 * hz *
                                                          static_cast<double>(i) / 48000.0));
        f[i] = {v, v};
    }
    return vr::AudioBuf::from_samples(std::move(f), "sine");
}

struct Proj {
    tc::Project p = tc::Project::create(48000, tc::TempoMap());
    vr::AssetCache assets;
    vr::WarpOverlay warp;

    tc::Track& track(const std::string& id) {
        p.tracks.push_back(tc::Track::create(id, id));
        return p.tracks.back();
    }
    // An audio clip in frames (the frame fields are what the compiler reads).
    tc::Clip& clip(tc::Track& t, const std::string& id, const std::string& source,
                   std::uint64_t start, std::uint64_t len, std::uint64_t offset = 0) {
        tc::Clip c = tc::Clip::new_catalog(id, source, 0, 960, 0);
        c.start_frame = start;
        c.len_frames = len;
        c.offset_frames = offset;
        c.fade_in_frames = c.fade_out_frames = 0;
        c.gain_db = 0.0f;
        t.clips.push_back(std::move(c));
        return t.clips.back();
    }
    tc::Clip& midi(tc::Track& t, const std::string& id, std::uint64_t start_ticks,
                   std::uint64_t length_ticks) {
        t.clips.push_back(tc::Clip::new_midi(id, start_ticks, length_ticks));
        return t.clips.back();
    }
    static void note(tc::Clip& c, const std::string& id, std::uint8_t pitch, std::uint64_t start,
                     std::uint64_t len) {
        tc::Note n;
        n.id = id;
        n.pitch = pitch;
        n.startTicks = start;
        n.lengthTicks = len;
        n.velocity = tc::Num::from_u64(100);
        c.notes.push_back(n);
    }
    static tc::Device& device(tc::Track& t, const std::string& id, tc::DeviceKind kind) {
        tc::Device d;
        d.id = id;
        d.kind = kind;
        t.devices.push_back(d);
        return t.devices.back();
    }
    static tc::DeviceZone& zone(tc::Device& d, const std::string& id, const std::string& source,
                                tc::Num lo, tc::Num hi, tc::Num root = tc::Num::from_u64(60)) {
        tc::DeviceZone z;
        z.id = id;
        z.source_id = source;
        z.lo_pitch = lo;
        z.hi_pitch = hi;
        z.root_pitch = root;
        z.gain = tc::Num::from_u64(0);
        z.pan = tc::Num::from_u64(0);
        d.zones.push_back(z);
        return d.zones.back();
    }
    static tc::Fx fx(const std::string& id, tc::FxKind kind) {
        tc::Fx f;
        f.id = id;
        f.kind = kind;
        return f;
    }

    std::expected<std::unique_ptr<vr::RtSession>, std::string> compile(std::size_t capacity = 64,
                                                                       bool declick = true) const {
        return vr::compile_session_full(p, assets, warp, vr::AutomationStore::from_project(p),
                                        capacity, declick);
    }
    std::unique_ptr<vr::RtSession> session(bool declick = true) const {
        auto s = compile(64, declick);
        EXPECT_TRUE(s.has_value()) << (s ? "" : s.error());
        return s ? std::move(*s) : nullptr;
    }
};

inline vr::ManualRendererConfig offline_config(std::size_t tracks) {
    vr::ManualRendererConfig c;
    c.track_slots = tracks;
    c.core = {std::max<std::size_t>(tracks, 1), 48000, false};
    return c;
}

inline std::vector<vr::ScheduledCommand> play_schedule(std::unique_ptr<vr::RtSession> s) {
    std::vector<vr::ScheduledCommand> sched;
    sched.push_back({vr::cmd::InstallSession{std::move(s)}, 0});
    sched.push_back({vr::cmd::Play{}, 0});
    return sched;
}

// Holds the first `count` helpers to claim a step, each at that claim (before it
// starts the step), until `release`: helpers a busy machine keeps from their
// cores. Set into a core's config with `into`; released before the core goes.
struct HelperHold {
    std::size_t count = 0;
    std::atomic<std::uint32_t> seen{0};  // one bit per helper that was held
    std::atomic<std::size_t> held{0};
    std::atomic<bool> released{false};

    static void claimed(void* self, std::size_t helper) noexcept {
        auto& h = *static_cast<HelperHold*>(self);
        if (h.released.load()) return;
        const std::uint32_t bit = 1u << (helper % 32);
        if (h.seen.fetch_or(bit) & bit) return;
        if (h.held.fetch_add(1) >= h.count) return;
        h.released.wait(false);
    }
    template <class Config>
    void into(Config& c) {
        c.on_helper_claim = &HelperHold::claimed;
        c.on_helper_claim_context = this;
    }
    // The helpers held so far.
    [[nodiscard]] std::size_t holding() const { return std::min(held.load(), count); }
    void release() {
        released.store(true);
        released.notify_all();
    }
    // Releases when it goes: made after the core, it goes before it.
    struct ReleaseOnExit {
        HelperHold& hold;
        ~ReleaseOnExit() { hold.release(); }
    };
};

// The sorted names of this process's threads that start with `prefix`.
inline std::vector<std::string> threads_named(const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(e.path() / "comm");
        std::string name;
        std::getline(in, name);
        if (name.starts_with(prefix)) names.push_back(name);
    }
    std::ranges::sort(names);
    return names;
}

// As `threads_named`, once `count` of them are listed or some seconds went by.
// A joined thread can stay listed for a moment: the kernel wakes the joiner
// before it has reaped the task, and on a busy machine the moment is long.
inline std::vector<std::string> threads_named_once(const std::string& prefix, std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto names = threads_named(prefix);
    while (names.size() != count && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        names = threads_named(prefix);
    }
    return names;
}

}  // namespace rt_fixture

/*
 * Lets a test build a host whose journal lives in memory, generate a tone and put it on a track
 * without going through an import. The usual order is memory_host, add_track, then place_audio
 * with frames from sine, since a clip needs its track to exist. TempDir supplies a folder for
 * tests that touch files.
 */
#pragma once
// Hosts, folders and audio for the import and export tests.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "velkor/agent_surface/host/host.hpp"
#include "velkor/media/hash.hpp"
#include "velkor/render/audio_buf.hpp"
#include "velkor/timeline_core/journal.hpp"

namespace velkor::agent_surface::testing {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
struct TempDir {
    fs::path path;
    TempDir() {
        // Two random numbers in the name make it unlikely that tests running side by side share a
        // folder.
        std::random_device rd;
        path = fs::temp_directory_path() /
               ("velkor-deliver-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~TempDir() {
        // With an error code, a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

inline StudioHost memory_host(std::uint32_t rate = 48000) {
    auto project = default_project("Deliver");
    project.sample_rate = rate;
    return StudioHost(timeline_core::Session::with_sink(
        std::move(project), std::make_unique<timeline_core::MemoryJournal>()));
}

// Both channels carry the same value. At the default rate, 48000 frames are one second, or 440
// cycles.
inline std::vector<render::Frame2> sine(std::size_t frames, float amp, float hz = 440.0f,
                                        std::uint32_t rate = 48000) {
    std::vector<render::Frame2> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const float v = amp * std::sin(6.2831853f * hz * static_cast<float>(i) / rate);
        out[i] = {v, v};
    }
    return out;
}

// A fatal assertion leaves just this helper; the calling test goes on.
inline void add_track(StudioHost& host, const std::string& id) {
    auto ok = host.submit(app_actor(), "track.add", {{"trackId", id}, {"name", id}});
    ASSERT_TRUE(ok.has_value()) << ok.error().text();
}

// Puts audio straight into the cache and places it as a clip at tick 0.
inline void place_audio(StudioHost& host, const std::string& track, const std::string& clip,
                        std::vector<render::Frame2> frames) {
    // The hash and the frame count must be taken before the frames are moved into the cache.
    const std::string hash = media::hash_frames(frames);
    const std::uint64_t n = frames.size();
    host.asset_cache[hash] = render::AudioBuf::from_samples(std::move(frames), hash);
    const auto& p = host.session.project();
    // The clip names its audio by hash, and its length is converted at the project's sample rate,
    // so frames made for another rate play for a different time.
    auto ok = host.submit(app_actor(), "clip.place",
                          {{"clipId", clip},
                           {"trackId", track},
                           {"assetHash", hash},
                           {"startTicks", 0},
                           {"lengthTicks", p.tempo.frame_to_tick(n, p.sample_rate)}});
    ASSERT_TRUE(ok.has_value()) << ok.error().text();
}

}  // namespace velkor::agent_surface::testing

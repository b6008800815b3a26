/*
 * Sets up an in-memory project whose assets are written to a temporary folder, and offers short
 * ways to run tools and read back the results. Clips are placed by the app actor, while tools run
 * as the agent actor, through the same dispatcher. Tests read takes, cached frames and the
 * sequence number straight from the host, so they see what a call really changed. Stored files can
 * also be hashed by an outside program.
 */
#pragma once
// A host over a package folder with audio clips, for the draft, commit and
// finalize tools, called through the tool dispatcher as an agent would.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "deliver_fixture.hpp"
#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/import.hpp"

namespace velkor::agent_surface::testing {

inline const timeline_core::Actor kReviser{timeline_core::ActorKind::Agent, "vantorel"};

// A tone with a little movement, so a splice shows where it wrote.
inline std::vector<render::Frame2> source_audio(std::size_t frames, float hz = 311.0f) {
    std::vector<render::Frame2> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // The time base is fixed at 48000 whatever the project's rate, so equal arguments give
        // equal samples in every rig.
        const float t = static_cast<float>(i) / 48000.0f;
        out[i] = {0.3f * std::sin(6.2831853f * hz * t), 0.25f * std::cos(6.2831853f * hz * t)};
    }
    return out;
}

// `dir` is declared before `host`, so the folder exists first and is destroyed last.
struct ReviseRig {
    TempDir dir;
    StudioHost host;

    explicit ReviseRig(std::uint32_t rate = 48000) : host(memory_host(rate)) {
        host.package_dir = dir.path;
    }

    std::expected<nlohmann::json, StudioError> call(std::string_view tool, nlohmann::json args) {
        return dispatch_tool(host, kReviser, tool, std::move(args));
    }
    // For calls that must succeed: a refusal is recorded as a test failure and null JSON is
    // returned.
    nlohmann::json ok(std::string_view tool, nlohmann::json args) {
        auto r = call(tool, std::move(args));
        EXPECT_TRUE(r.has_value()) << tool << ": " << r.error().text();
        return r ? *r : nlohmann::json();
    }

    void track(const std::string& id) {
        if (host.session.project().track(id) == nullptr) add_track(host, id);
    }
    // Stores `frames` as an asset and places it as clip `clip` on `track`.
    std::string clip(const std::string& track_id, const std::string& clip_id,
                     std::vector<render::Frame2> frames, std::uint64_t start_ticks = 0) {
        track(track_id);
        // The length is taken before `frames` is moved from, since clip.place needs it for
        // lengthTicks: 192000 frames at 48 kHz and 120 BPM are 7680 ticks.
        const std::uint64_t n = frames.size();
        auto hash = ingest_asset(host, std::move(frames));
        EXPECT_TRUE(hash.has_value());
        const auto& p = host.session.project();
        auto placed = host.submit(app_actor(), "clip.place",
                                  {{"clipId", clip_id},
                                   {"trackId", track_id},
                                   {"assetHash", *hash},
                                   {"startTicks", start_ticks},
                                   {"lengthTicks", p.tempo.frame_to_tick(n, p.sample_rate)}});
        EXPECT_TRUE(placed.has_value()) << placed.error().text();
        return *hash;
    }

    // `at` throws if the asset is not cached, and the reference is good only while the entry stays
    // there.
    const std::vector<render::Frame2>& frames_of(const std::string& hash) const {
        return host.asset_cache.at(hash)->frames;
    }
    std::string clip_asset(const std::string& clip_id) const {
        return host.session.project().clip(clip_id)->source_id;
    }
    const timeline_core::TakeRecord& take(const std::string& id) const {
        return *host.session.project().take(id);
    }
    std::uint64_t seq() const { return host.session.seq(); }
    std::filesystem::path wav(const std::string& hash) const {
        return dir.path / "audio" / (hash + ".wav");
    }
};

// b3sum of the file's bytes after the WAV header.
inline std::string b3sum_after_header(const std::filesystem::path& file) {
    // `tail` counts bytes from 1, so +69 skips a 68-byte header; a header of another length needs
    // another number. If b3sum is not installed the result is empty and matches no hash.
    const std::string cmd = "tail -c +69 '" + file.string() + "' | b3sum --no-names";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (pipe == nullptr) return {};
    char buf[128] = {};
    std::string out;
    while (std::fgets(buf, sizeof buf, pipe) != nullptr)
        out += buf;
    ::pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

}  // namespace velkor::agent_surface::testing

#pragma once
// The checks of a landing and its report: the null test (the new project's
// master against the unchanged mix rendered at the same position in a
// throw-away reference project), the pure sum of the stem files against the
// mix, and each stem's usability alone. Values are only reported; a check
// fails only when a render or a file read fails.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/agent_surface/landing/bar_align.hpp"
#include "velkor/agent_surface/landing/separators.hpp"
#include "velkor/agent_surface/landing/stem_usability.hpp"
#include "velkor/render/frame.hpp"

namespace velkor::agent_surface {

class StudioHost;

// dBFS levels never go below this.
inline constexpr double kFloorDbfs = -200.0;

struct Residual {
    double peak_dbfs = kFloorDbfs;
    double rms_dbfs = kFloorDbfs;
};

struct PureSum {
    double peak_dbfs = kFloorDbfs;
    double rms_dbfs = kFloorDbfs;
    std::map<std::string, StemUsability> usability;  // by stem name
};

// a − b over the shorter of the two, per sample in single precision.
Residual residual_dbfs(std::span<const render::Frame2> a, std::span<const render::Frame2> b);

// The four stem files added up against the mix file, over the mix's length.
std::expected<PureSum, StudioError> pure_sum_residual(const StemSet& stems,
                                                      const std::filesystem::path& mix);

// The tempo a landing sets: clamped to 0.001..999, rounded to three decimals.
double landing_tempo(double bpm) noexcept;

// The mix alone as one clip at `lead_in` in "_reference.vstudio" inside the
// work folder, rendered whole plus one second; the reference package is
// removed again after the render.
std::expected<std::vector<render::Frame2>, StudioError> render_mix_reference(
    const std::filesystem::path& mix, std::uint64_t lead_in, const std::filesystem::path& work,
    double bpm);

// Whether the WAV reader of the checks will take the file, from its header
// alone; the error is the reader's own text ("open {}: {}", "read {}: {}",
// "unsupported wav format {}/{} bit in {}").
std::expected<void, std::string> probe_wav_header(const std::filesystem::path& path);

struct LandingTiming {
    double analyze_seconds = 0.0;
    double separate_seconds = 0.0;
    double build_seconds = 0.0;
    double total_seconds = 0.0;
};

struct LandingReport {
    std::filesystem::path package_dir;
    std::string project_name;
    double measured_bpm = 120.0;
    std::optional<double> declared_bpm;
    std::optional<double> declared_vs_measured_pct;
    double tempo_confidence = 0.0;
    std::optional<std::string> key;
    double duration_seconds = 0.0;
    std::uint64_t lead_in_ticks = 0;
    std::vector<std::string> track_ids;
    std::string mix_asset_hash;
    std::map<std::string, std::string> stem_asset_hashes;
    std::vector<LandingSection> sections;
    std::uint64_t seq = 0;
    LandingTiming timing;
    double render_peak_dbfs = kFloorDbfs;
    double render_rms_dbfs = kFloorDbfs;
    double pure_sum_peak_dbfs = kFloorDbfs;
    std::string separator_model;
    std::map<std::string, StemUsability> stem_usability;

    nlohmann::json to_json() const;
};

}  // namespace velkor::agent_surface

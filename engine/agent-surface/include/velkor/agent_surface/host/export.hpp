#pragma once
// Offline renders of the open project and the files made of them: the 32-bit
// float bounce, the master and region deliverables (24-bit WAV or AAC in M4A,
// optionally loudness-normalised), the per-track stems and the provenance
// manifest. Every render compiles the whole project and drives the same
// render core as live playback; the live engine is not touched.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/agent_surface/host/file_access.hpp"
#include "velkor/render/encode.hpp"
#include "velkor/render/frame.hpp"

namespace velkor::agent_surface {

class StudioHost;

// Frames rendered after the content end (a frame count, not a duration).
inline constexpr std::uint64_t kRenderTailFrames = 48000;
inline constexpr std::size_t kOfflineBlockFrames = 512;

struct BounceReport {
    std::filesystem::path output_path;  // as the caller passed it
    std::uint64_t frames = 0;
    double seconds = 0.0;
    float peak = 0.0f;  // linear; NaN samples passed over
    std::uint32_t sample_rate_hz = 0;

    // {"frames", "ok", "outputPath", "peak", "sampleRateHz", "seconds"}.
    nlohmann::json to_json() const;
};

enum class DeliverableFormat : std::uint8_t { Wav, Aac };

std::expected<DeliverableFormat, StudioError> parse_deliverable_format(std::string_view text);
std::string_view deliverable_format_wire(DeliverableFormat format) noexcept;

// The frame at which the project's audible content ends.
std::expected<std::uint64_t, StudioError> content_end_frame(const StudioHost& host);
// The master mix from frame 0 up to, not including, `end_frame`.
std::expected<std::vector<render::Frame2>, StudioError> render_to(const StudioHost& host,
                                                                  std::uint64_t end_frame);
// The whole master with its tail, in memory.
std::expected<std::vector<render::Frame2>, StudioError> render_master(const StudioHost& host);

std::expected<BounceReport, StudioError> write_bounce(std::uint32_t sample_rate,
                                                      const std::filesystem::path& path,
                                                      std::span<const render::Frame2> frames);
std::expected<BounceReport, StudioError> write_deliverable(std::uint32_t sample_rate,
                                                           const std::filesystem::path& path,
                                                           std::span<const render::Frame2> frames,
                                                           DeliverableFormat format);
// The whole master as a 32-bit float WAV, untouched.
std::expected<BounceReport, StudioError> bounce_master(const StudioHost& host,
                                                       const PathCaller& caller,
                                                       std::string_view output_path);

// The reply of "export.master" and "export.region".
nlohmann::json export_result(const BounceReport& report, DeliverableFormat format,
                             const render::LoudnessReport& loudness,
                             const std::optional<std::string>& manifest_path,
                             nlohmann::json provenance);

// "export.master", "export.region", "export.stems" and "export.manifest".
std::expected<nlohmann::json, StudioError> run_export(StudioHost& host, const PathCaller& caller,
                                                      std::string_view name,
                                                      const nlohmann::json& params);

// x rounded to n decimals in 32-bit arithmetic, halves away from zero.
float round_f32(float x, int decimals) noexcept;

// When "includeManifest" is the JSON value true, writes the provenance
// manifest beside `output_path` (after the caller's path check) and returns
// its path in display form; none otherwise.
std::expected<std::optional<std::string>, StudioError> write_manifest_beside(
    const StudioHost& host, const PathCaller& caller, const nlohmann::json& params,
    const std::filesystem::path& output_path);

}  // namespace velkor::agent_surface

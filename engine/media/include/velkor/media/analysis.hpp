#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "velkor/media/error.hpp"
#include "velkor/media/key.hpp"
#include "velkor/media/tempo.hpp"

namespace velkor::media {

inline constexpr std::uint32_t kAnalysisRate = 48000;

struct AnalyzeReport {
    std::optional<double> measured_bpm;              // always present
    std::optional<double> duration_seconds;          // always present
    std::optional<double> loudness_lufs;             // absent when the loudness meter failed
    std::optional<double> true_peak_dbtp;            // absent when the loudness meter failed
    std::optional<double> declared_bpm;              // as passed
    std::optional<double> declared_vs_measured_pct;  // only for a declared tempo above 0
    std::string content_hash;
    std::string key;  // for example "A minor"
    std::vector<double> downbeats;
    TempoMapEstimate tempo;
    KeyEstimate key_estimate;
    std::uint32_t sample_rate = 0;
    std::uint32_t source_sample_rate = 0;
    std::uint16_t source_channels = 0;
};

// Decode, hash, tempo, key and loudness of one file at 48000 Hz.
std::expected<AnalyzeReport, MediaError> analyze_file(const std::filesystem::path& path,
                                                      std::optional<double> declared_bpm);

std::expected<AnalyzeReport, MediaError> analyze_file_at_rate(const std::filesystem::path& path,
                                                              std::optional<double> declared_bpm,
                                                              std::uint32_t rate);

}  // namespace velkor::media

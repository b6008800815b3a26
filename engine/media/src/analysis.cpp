/*
 * Decodes a file to stereo at a single rate and runs the tempo, key and loudness measurements over
 * those same frames to fill one report. A failed decode or hash ends the analysis with that error,
 * while a failed loudness measurement does not.
 */
#include "velkor/media/analysis.hpp"

#include "velkor/media/decode.hpp"
#include "velkor/media/hash.hpp"
#include "velkor/media/loudness.hpp"

namespace velkor::media {

std::expected<AnalyzeReport, MediaError> analyze_file(const std::filesystem::path& path,
                                                      std::optional<double> declared_bpm) {
    return analyze_file_at_rate(path, declared_bpm, kAnalysisRate);
}

std::expected<AnalyzeReport, MediaError> analyze_file_at_rate(const std::filesystem::path& path,
                                                              std::optional<double> declared_bpm,
                                                              std::uint32_t rate) {
    auto decoded = decode_to_stereo(path, rate);
    if (!decoded) return std::unexpected(decoded.error());
    // Taken over the file's own bytes rather than the decoded frames, so the hash stays the same
    // whatever rate is analysed.
    auto hash = hash_file(path);
    if (!hash) return std::unexpected(hash.error());

    const StereoFrames& frames = decoded->frames;
    std::vector<float> mono(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        mono[i] = (frames[i][0] + frames[i][1]) * 0.5f;

    AnalyzeReport report;
    report.tempo = estimate_tempo(mono, rate, declared_bpm);
    report.key_estimate = estimate_key(mono, rate);
    // On a meter error both loudness fields keep the report's initial values and the rest is still
    // filled in.
    if (auto loud = measure_loudness(frames, rate)) {
        report.loudness_lufs = loud->integrated_lufs;
        report.true_peak_dbtp = loud->true_peak_dbtp;
    }
    report.measured_bpm = report.tempo.bpm;
    report.duration_seconds = double(frames.size()) / double(rate);
    report.declared_bpm = declared_bpm;
    // A declared tempo of 0 or less gives no percentage, which also keeps the division from a zero
    // divisor. Declared 120 and measured 126 gives (126 - 120) / 120 * 100 = 5.
    if (declared_bpm && *declared_bpm > 0.0)
        report.declared_vs_measured_pct =
            (report.tempo.bpm - *declared_bpm) / *declared_bpm * 100.0;
    report.content_hash = std::move(*hash);
    report.key = report.key_estimate.tonic + (report.key_estimate.minor ? " minor" : " major");
    report.downbeats = report.tempo.downbeats;
    report.sample_rate = rate;
    report.source_sample_rate = decoded->source_sample_rate;
    report.source_channels = decoded->source_channels;
    return report;
}

}  // namespace velkor::media

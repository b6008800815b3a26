// Null test, pure-sum test, the reference render and the landing report.
#include "velkor/agent_surface/landing/checks.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "landing_import.hpp"
#include "velkor/agent_surface/host/export.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/render/wav.hpp"

namespace velkor::agent_surface {

namespace fs = std::filesystem;
namespace tc = velkor::timeline_core;
using nlohmann::json;

namespace {

// Measures how closely a landed project matches its source mix, and turns the finished landing
// into JSON. residual_dbfs is the shared yardstick: pure_sum_residual feeds it the bare sum of the
// stems, and render_mix_reference supplies the frames that a project's master render is held
// against. probe_wav_header is a cheap gate meant to run before any of the decoding, since it
// reads headers and no samples. Nothing is kept between calls; the reference render builds its own
// temporary project under the work folder it is given.
double to_dbfs(double linear) {
    if (!(linear > 0.0)) return kFloorDbfs;
    return std::max(20.0 * std::log10(linear), kFloorDbfs);
}

// A finite value as a JSON float; NaN or infinity (a broken stem) as null.
json real(double v) {
    if (!std::isfinite(v)) return nullptr;
    return v;
}

// Builds the little-endian value byte by byte, so neither the host's byte order nor the pointer's
// alignment matters. Each byte is widened before its shift; the bytes 10 00 00 00 (hex) give 16.
std::uint32_t get32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t get16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

// Compares only the length both inputs share, so a longer tail on either side does not count. One
// peak and one RMS cover both channels together.
Residual residual_dbfs(std::span<const render::Frame2> a, std::span<const render::Frame2> b) {
    const std::size_t n = std::min(a.size(), b.size());
    // Without a shared frame the default Residual is returned, which also keeps the mean below
    // from dividing by zero.
    if (n == 0) return {};
    double peak = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        for (int c = 0; c < 2; ++c) {
            const double d = static_cast<double>(a[i][c] - b[i][c]);
            peak = std::max(peak, std::abs(d));
            // Energy gathers in double, so small squares still register after millions of frames.
            energy += d * d;
        }
    }
    // Each frame holds two samples, hence 2n. With n = 2 and one of the four samples off by 0.5,
    // the energy is 0.25, the mean square 0.0625 and the RMS 0.25 (about -12.04 dBFS), while the
    // peak is about -6.02 dBFS.
    const double mean_square = energy / (2.0 * static_cast<double>(n));
    return {to_dbfs(peak), mean_square > 0.0 ? to_dbfs(std::sqrt(mean_square)) : kFloorDbfs};
}

// Adds the stem files sample by sample without a project, so the residual shows what separation
// alone changed. Stems are loaded one at a time, and each is released before the next is read. The
// first file that fails to load ends the test.
std::expected<PureSum, StudioError> pure_sum_residual(const StemSet& stems, const fs::path& mix) {
    auto mix_buf = render::load_wav_stereo_48k(mix);
    if (!mix_buf) return std::unexpected(StudioError::audio(std::move(mix_buf.error())));
    const auto& mix_frames = (*mix_buf)->frames;
    // The sum has exactly the mix's length and starts silent: a shorter stem adds nothing past its
    // end, and a longer one is cut.
    std::vector<render::Frame2> sum(mix_frames.size(), render::Frame2{0.0f, 0.0f});
    PureSum out;
    for (const auto name : kStemNames) {
        auto stem = render::load_wav_stereo_48k(*stems.path(name));
        if (!stem) return std::unexpected(StudioError::audio(std::move(stem.error())));
        const auto& frames = (*stem)->frames;
        // Taken from the whole stem, including frames past the end of the mix that the sum leaves
        // out.
        out.usability[std::string(name)] = stem_usability::measure(frames);
        const std::size_t n = std::min(frames.size(), sum.size());
        for (std::size_t i = 0; i < n; ++i) {
            sum[i][0] += frames[i][0];
            sum[i][1] += frames[i][1];
        }
    }
    const Residual r = residual_dbfs(sum, mix_frames);
    out.peak_dbfs = r.peak_dbfs;
    out.rms_dbfs = r.rms_dbfs;
    return out;
}

// Limits the tempo to 0.001 to 999 and rounds it to three decimals, so 128.00049 becomes 128 and
// infinity becomes 999. The landed project and the reference project both take their tempo from
// here and therefore agree.
double landing_tempo(double bpm) noexcept {
    // NaN is replaced first because std::clamp would pass it through: every comparison with it is
    // false.
    const double clamped = std::clamp(std::isnan(bpm) ? 120.0 : bpm, 0.001, 999.0);
    return std::round(clamped * 1000.0) / 1000.0;
}

// Plays the untouched mix through a one-track project with the landing's tempo and lead-in, so the
// master is compared with audio that was also imported, placed and rendered. On an error the
// folder may stay behind inside the work folder, which land removes as a whole.
std::expected<std::vector<render::Frame2>, StudioError> render_mix_reference(const fs::path& mix,
                                                                             std::uint64_t lead_in,
                                                                             const fs::path& work,
                                                                             double bpm) {
    const fs::path ref = work / "_reference.vstudio";
    std::error_code ec;
    // Clears what an interrupted run may have left under the same name.
    fs::remove_all(ref, ec);
    // Declared outside the block below so that the frames outlive the host and the folder they
    // came from.
    std::expected<std::vector<render::Frame2>, StudioError> rendered;
    // The throw-away package goes whole: its tile jobs finish first, or they
    // would write into it again.
    std::vector<StartedTile> tiles;
    struct Finish {
        std::vector<StartedTile>& tiles;
        ~Finish() {
            for (auto& t : tiles) {
                t.job.cancel();
                (void)t.job.wait();
            }
        }
    };
    {
        // Locals are destroyed in reverse order: the host goes first, then the tile jobs are
        // cancelled and waited for. Both are done before the folder is removed, and early returns
        // take the same path.
        Finish finish{tiles};
        auto host = StudioHost::create_at(ref, std::string("reference"));
        if (!host) return std::unexpected(std::move(host.error()));
        const tc::Actor system = tc::Actor::system();
        if (auto ok = host->submit(system, "project.setTempo", {{"bpm", landing_tempo(bpm)}}); !ok)
            return std::unexpected(std::move(ok.error()));
        if (auto ok = host->submit(system, "track.add", {{"trackId", "trk_mix"}, {"name", "Mix"}});
            !ok)
            return std::unexpected(std::move(ok.error()));
        if (auto ok = place_landing_file(*host, mix, "trk_mix", lead_in, "clip_mix", tiles); !ok)
            return std::unexpected(std::move(ok.error()));
        auto end = content_end_frame(*host);
        if (!end) return std::unexpected(std::move(end.error()));
        rendered = render_to(*host, *end + kRenderTailFrames);
    }
    fs::remove_all(ref, ec);
    return rendered;
}

// Walks the RIFF chunks as far as the data chunk's header and judges the format by the fmt chunk
// seen before it. The error text names the path, so callers can pass it on as it is.
std::expected<void, std::string> probe_wav_header(const fs::path& path) {
    const std::string p = path.string();
    std::error_code ec;
    // A directory can open as a stream on some platforms and fail only when read, so it is named
    // up front.
    if (fs::is_directory(path, ec))
        return std::unexpected(fmt::format("open {}: Is a directory", p));
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected(fmt::format(
            "open {}: {}", p, std::error_code(errno, std::generic_category()).message()));
    const auto size = fs::file_size(path, ec);
    if (ec) return std::unexpected(fmt::format("read {}: {}", p, ec.message()));
    auto bad = [&](std::string_view why) {
        return std::unexpected(fmt::format("open {}: {}", p, why));
    };
    unsigned char head[12];
    if (size < 12 || !in.read(reinterpret_cast<char*>(head), 12) ||
        std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return bad("not a RIFF/WAVE file");
    std::uint64_t at = 12;
    bool have_fmt = false;
    bool is_float = false;
    std::uint16_t channels = 0, block_align = 0, bits = 0;
    std::uint32_t rate = 0;
    // The whole 8-byte chunk header must fit, which also keeps the subtraction for avail from
    // wrapping below zero.
    while (at + 8 <= size) {
        unsigned char chunk[8];
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(chunk), 8)) break;
        const std::uint64_t len = get32(chunk + 4);
        const std::uint64_t avail = size - (at + 8);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (len < 16 || len > avail) return bad("truncated fmt chunk");
            unsigned char f[40] = {};
            // At most 40 bytes are kept, enough for the extensible form; anything longer is left
            // unread because the walk seeks by chunk length.
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(len, 40));
            if (!in.read(reinterpret_cast<char*>(f), static_cast<std::streamsize>(want)))
                return bad("truncated fmt chunk");
            std::uint16_t tag = get16(f);
            channels = get16(f + 2);
            rate = get32(f + 4);
            block_align = get16(f + 12);
            bits = get16(f + 14);
            // 0xFFFE marks the extensible format, whose real tag is the first two bytes of the
            // sub-format GUID at offset 24. That field exists only when the chunk has its full 40
            // bytes.
            if (tag == 0xFFFE) {
                if (len < 40) return bad("truncated extensible fmt chunk");
                tag = get16(f + 24);
            }
            // Tag 1 is integer PCM and tag 3 is IEEE float.
            if (tag != 1 && tag != 3)
                return bad(fmt::format("unsupported format tag 0x{:04X}", tag));
            is_float = tag == 3;
            have_fmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_fmt) return bad("data chunk before fmt chunk");
            if (rate == 0) return bad("sample rate 0");
            if (channels == 0) return bad("0 channels");
            const bool ok = is_float ? bits == 32 : (bits >= 1 && bits <= 32);
            if (!ok)
                return std::unexpected(fmt::format("unsupported wav format {}/{} bit in {}",
                                                   is_float ? "Float" : "Int", bits, p));
            // Rounds up to whole bytes: 20 bits need (20 + 7) / 8 = 3, so a stereo file needs a
            // block align of at least 6.
            const std::uint64_t width = (bits + 7u) / 8u;
            if (block_align < width * channels)
                return std::unexpected(
                    fmt::format("read {}: block align {} too small for {} channels of {} bit", p,
                                block_align, channels, bits));
            return {};
        }
        // RIFF pads odd chunks to an even length: a 5-byte chunk at 12 puts the next at 12 + 8 + 5
        // + 1 = 26. The 64-bit offset leaves room for lengths near 4 GiB.
        at += 8 + len + (len & 1);
    }
    return bad(have_fmt ? "no data chunk" : "no fmt chunk");
}

json LandingReport::to_json() const {
    json hashes = json::object();
    for (const auto& [k, v] : stem_asset_hashes)
        hashes[k] = v;
    json sections_json = json::array();
    for (const auto& s : sections)
        sections_json.push_back({{"name", s.name}, {"startTicks", s.start_ticks}});
    json usability = json::object();
    for (const auto& [k, v] : stem_usability)
        usability[k] = v.to_json();
    // Absent optionals are written as null, so the set of top-level keys stays the same for every
    // report. The ok flag is constant because a failed landing returns a StudioError and has no
    // report.
    return json{{"ok", true},
                {"packageDir", package_dir.string()},
                {"projectName", project_name},
                {"measuredBpm", real(measured_bpm)},
                {"declaredBpm", declared_bpm ? real(*declared_bpm) : json(nullptr)},
                {"declaredVsMeasuredPct",
                 declared_vs_measured_pct ? real(*declared_vs_measured_pct) : json(nullptr)},
                {"tempoConfidence", real(tempo_confidence)},
                {"key", key ? json(*key) : json(nullptr)},
                {"durationSeconds", real(duration_seconds)},
                {"barTicks", kLandingBarTicks},
                {"leadInTicks", lead_in_ticks},
                {"trackIds", track_ids},
                {"mixAssetHash", mix_asset_hash},
                {"stemAssetHashes", std::move(hashes)},
                {"sections", std::move(sections_json)},
                {"seq", seq},
                {"timing",
                 {{"analyzeSeconds", real(timing.analyze_seconds)},
                  {"separateSeconds", real(timing.separate_seconds)},
                  {"buildSeconds", real(timing.build_seconds)},
                  {"totalSeconds", real(timing.total_seconds)}}},
                {"nullTest",
                 {{"renderPeakDbfs", real(render_peak_dbfs)},
                  {"renderRmsDbfs", real(render_rms_dbfs)},
                  {"pureSumPeakDbfs", real(pure_sum_peak_dbfs)},
                  {"separatorModel", separator_model}}},
                {"stemUsability", std::move(usability)}};
}

}  // namespace velkor::agent_surface

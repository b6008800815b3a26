// Audio import: ingest (read once, hash, decode from the bytes, store, tile)
// and the placing transaction.
#include "velkor/agent_surface/host/import.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "beside.hpp"
#include "follow.hpp"
#include "host_util.hpp"
#include "trial.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/host_cell.hpp"
#include "velkor/agent_surface/host/tile_queries.hpp"
#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/media/analysis.hpp"
#include "velkor/media/decode.hpp"
#include "velkor/media/hash.hpp"
#include "velkor/media/loudness.hpp"
#include "velkor/media/tempo.hpp"
#include "velkor/render/file_writers.hpp"
#include "velkor/render/render_pool.hpp"
#include "velkor/render/wav.hpp"
#include "velkor/timeline_core/cmd_records.hpp"

namespace velkor::agent_surface {

namespace fs = std::filesystem;
namespace tc = velkor::timeline_core;
using nlohmann::json;

namespace {

// A file descriptor closed when it goes.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::expected<std::unique_ptr<Fd>, StudioError> open_source(const fs::path& path,
                                                            std::string_view shown) {
    std::error_code ec;
    if (fs::is_directory(path, ec))
        return std::unexpected(StudioError::io(fmt::format("read {}: is a directory", shown)));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(StudioError::io(fmt::format(
            "read {}: {}", shown, std::error_code(errno, std::generic_category()).message())));
    return std::make_unique<Fd>(fd);
}

// Reads to the end in one pass (the file may be a pipe that can be read once), straight into a
// buffer of the file's size.
std::expected<std::vector<std::uint8_t>, StudioError> read_bytes(int fd, std::string_view shown) {
    auto fail = [&](const std::string& why) {
        return std::unexpected(StudioError::io(fmt::format("read {}: {}", shown, why)));
    };
    struct stat st {};
    std::size_t expected = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        expected = static_cast<std::size_t>(st.st_size);
    std::vector<std::uint8_t> bytes(expected);
    std::size_t filled = 0;
    for (;;) {
        // A file that grew since it was measured, or a pipe, reads on in steps.
        if (filled == bytes.size()) bytes.resize(std::max<std::size_t>(bytes.size() * 2, 1 << 16));
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
            // Stop at the measured size rather than grow the buffer for an end-of-file read.
            if (filled == expected && expected > 0) {
                std::uint8_t probe;
                const ssize_t more = ::read(fd, &probe, 1);
                if (more == 0) break;
                if (more < 0) {
                    if (errno == EINTR) continue;
                    return fail("read error");
                }
                bytes.resize(std::max<std::size_t>(bytes.size() * 2, 1 << 16));
                bytes[filled++] = probe;
            }
            continue;
        }
        if (n == 0) break;
        if (errno == EINTR) continue;
        return fail("read error");
    }
    bytes.resize(filled);
    return bytes;
}

bool regular_file(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Read, hash and decode of a regular file in one pass over it: the decoder reads where it needs
// to, the hash takes each byte as it is first read, and nothing of the file is held whole.
std::expected<std::pair<std::string, media::DecodedAudio>, StudioError> decode_streamed(
    int fd, const IngestPlan& plan, const media::FrameSink& frames_ready, std::size_t converters) {
    media::ByteHasher hasher;
    const media::ByteSink seen = [&hasher](std::span<const std::uint8_t> b) { hasher.update(b); };
    bool read_failed = false;
    auto decoded = media::decode_watched_file(fd, plan.source_text, plan.rate, seen, read_failed,
                                              frames_ready, converters);
    if (read_failed)
        return std::unexpected(
            StudioError::io(fmt::format("read {}: read error", plan.source_text)));
    if (!decoded) return std::unexpected(StudioError::audio(decoded.error().message()));
    return std::pair{hasher.hex(), std::move(*decoded)};
}

fs::path asset_file(const fs::path& package, std::string_view hash) {
    return package / "audio" / fmt::format("{}.wav", hash);
}

// Writes the asset once; an existing file is kept whatever it holds. True
// when this call wrote it; a write that failed part-way leaves no file.
std::expected<bool, StudioError> store_asset(const fs::path& package, std::string_view hash,
                                             std::span<const render::Frame2> frames,
                                             std::uint32_t rate, bool file_source) {
    std::error_code ec;
    fs::create_directories(package / "audio", ec);
    if (ec) return std::unexpected(StudioError::io(ec));
    const fs::path target = asset_file(package, hash);
    if (fs::exists(target, ec)) return false;
    if (auto ok = render::write_wav_f32(target, frames, rate); !ok) {
        fs::remove(target, ec);
        if (file_source)
            return std::unexpected(
                StudioError::io(fmt::format("write decoded asset: {}", ok.error())));
        return std::unexpected(StudioError::audio(std::move(ok.error())));
    }
    return true;
}

class DecodeFollowers;

// What the steps following the decode measured of the frames at the analysis rate: each is
// taken as it is, and only what is missing is measured from the whole frames.
struct Measured {
    std::optional<double> lufs;
    std::optional<media::OnsetEnvelope> envelope;
    std::vector<media::WaveformTile> tiles;  // of the asset's frames
    // The meter and the envelope's streams while they still take the decode's last frames: the
    // asset is stored meanwhile, and the analysis waits for them.
    std::unique_ptr<DecodeFollowers> measuring;
    ~Measured();
};

json import_finite_or_null(const std::optional<double>& v) {
    if (!v || !std::isfinite(*v)) return nullptr;
    return *v;
}

std::uint64_t clip_length_ticks(const tc::Project& project, std::uint64_t frames) {
    const auto& tempo = project.tempo;
    std::uint64_t len =
        std::max<std::uint64_t>(tempo.frame_to_tick(frames, project.sample_rate), 1);
    while (len > 1 && tempo.tick_to_frame(len, project.sample_rate) > frames)
        --len;
    return len;
}

// Stands for the asset in the checks made before the file is read.
constexpr std::string_view kUnreadAsset =
    "0000000000000000000000000000000000000000000000000000000000000000";

std::string mint_clip_id() {
    return fmt::format("clip_{}", new_ulid());
}

}  // namespace

tc::Actor import_actor() {
    return tc::Actor{tc::ActorKind::User, "import"};
}

std::uint64_t snap_to_bar(std::uint64_t start, std::uint32_t numerator,
                          std::uint32_t denominator) noexcept {
    const std::uint64_t bar =
        std::max<std::uint64_t>(std::uint64_t{numerator} * 3840 / std::max(denominator, 1u), 1);
    return ((start + bar / 2) / bar) * bar;
}

json ImportOutcome::to_json() const {
    return json{{"ok", true},
                {"clipId", clip_id},
                {"trackId", track_id},
                {"assetHash", asset_hash},
                {"startTicks", start_ticks},
                {"lengthTicks", length_ticks},
                {"seq", seq},
                {"measuredBpm", import_finite_or_null(measured_bpm)},
                {"loudnessLufs", import_finite_or_null(loudness_lufs)},
                {"tilesReady", tiles_ready}};
}

std::expected<void, StudioError> check_import_placement(const tc::Project& project,
                                                        std::string_view target_track_id,
                                                        std::uint64_t start_ticks,
                                                        std::string_view clip_id,
                                                        const std::optional<AssetExtent>& asset) {
    tc::ImportAudio record;
    record.target_track_id = std::string(target_track_id);
    record.start_ticks =
        snap_to_bar(start_ticks, project.time_sig.numerator, project.time_sig.denominator);
    record.clip_id = std::string(clip_id);
    auto place = wire_cmd("clip.place",
                          {{"clipId", clip_id},
                           {"trackId", target_track_id},
                           {"assetHash", asset ? asset->hash : std::string(kUnreadAsset)},
                           {"startTicks", *record.start_ticks},
                           {"lengthTicks", asset ? clip_length_ticks(project, asset->frames) : 1}});
    if (!place) return std::unexpected(std::move(place.error()));
    const std::array<tc::Cmd, 2> cmds{tc::Cmd(std::move(record)), std::move(*place)};
    return trial_run(project, cmds);
}

std::expected<IngestPlan, StudioError> plan_ingest(const StudioHost& host, const PathCaller& caller,
                                                   std::string_view path, bool analyse_file) {
    auto checked = checked_read_path(host, caller, path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    IngestPlan plan{*checked,         std::string(path), host.session.project().sample_rate,
                    host.package_dir, analyse_file,      {}};
    plan.helpers =
        render::RenderPool::helpers_for(std::max<std::size_t>(host.offline_render_threads, 1) - 1);
    return plan;
}

namespace {

// Threads that convert the rate beside the decoder, and streams that share the tempo's envelope.
// The converter is the longest of the decode's followers: on four cores one alone held the whole
// import back, so it gets half the helpers, rounded up.
std::size_t converters_for(const IngestPlan& plan) {
    return plan.helpers == 0 ? 0 : std::clamp<std::size_t>((plan.helpers + 1) / 2, 1, 4);
}
std::size_t envelope_stripes_for(const IngestPlan& plan) {
    return plan.helpers < 3 ? 1 : std::clamp<std::size_t>(plan.helpers / 3, 2, 3);
}

// Runs of frames that may wait for the meter and the envelope's streams. The meter is the slowest
// follower, so the decoder would wait for it; a longer queue lets the decode, and with it the
// asset's file and tiles, end that much sooner, and the asset is stored while the meter takes the
// rest (48 runs of 32,768 frames: about 45 ms of the meter's work, 12 MiB).
constexpr std::size_t kMeasuringQueued = 48;

// What follows a decode on threads of its own while it runs: the asset's file written and its
// tiles' bins made (when the plan has a package), and the loudness and the tempo's envelope
// measured (when the decode is at the analysis rate). Each is an early start only: one that fails
// is dropped, and the step is done as before once the decode is complete, with the same result.
class DecodeFollowers {
  public:
    DecodeFollowers(const IngestPlan& plan, std::uint32_t rate, bool write_asset,
                    bool measure_loudness) {
        if (plan.helpers == 0) return;  // every step after the decode, on the caller's thread
        if (write_asset && plan.package_dir) {
            std::error_code ec;
            const fs::path folder = *plan.package_dir / "audio";
            fs::create_directories(folder, ec);
            auto stream = std::make_shared<render::WavF32Stream>();
            if (!ec && stream->open(folder, rate)) {
                asset_ = std::move(stream);
                writer_.emplace("velkor-imp-wav", [this](std::span<const render::Frame2> f) {
                    if (asset_ok_ && !asset_->write(f)) asset_ok_ = false;
                });
            }
            tiling_stream_.emplace(kTileResolutions);
            tiling_.emplace("velkor-imp-tile",
                            [this](std::span<const render::Frame2> f) { tiling_stream_->add(f); });
        }
        if (measure_loudness) {
            if (auto opened = media::LoudnessStream::open(rate)) {
                loudness_.emplace(std::move(*opened));
                meter_.emplace(
                    "velkor-imp-lufs",
                    [this](std::span<const render::Frame2> f) {
                        if (loudness_ok_ && !loudness_->add(f)) loudness_ok_ = false;
                    },
                    kMeasuringQueued);
            }
            const std::size_t stripes = envelope_stripes_for(plan);
            envelopes_.reserve(stripes);
            for (std::size_t i = 0; i < stripes; ++i)
                envelopes_.emplace_back(rate, i, stripes);
            for (auto& stream : envelopes_)
                enveloping_.emplace_back(std::make_unique<FrameFollower>(
                    "velkor-imp-env",
                    [&stream](std::span<const render::Frame2> f) { stream.add(f); },
                    kMeasuringQueued));
        }
    }

    // Null when nothing follows. The followers share one copy of the frames.
    media::FrameSink sink() {
        followers_.clear();
        for (auto* f : {&writer_, &tiling_, &meter_})
            if (*f) followers_.push_back(&**f);
        for (auto& e : enveloping_)
            followers_.push_back(e.get());
        if (followers_.empty()) return {};
        return [this](std::span<const media::StereoFrame> f) { fan_.push(f, followers_); };
    }

    // Hands on the last frames and waits for the asset's followers: the asset's file, still
    // unnamed, when it holds exactly `frames` frames, and the tiles when they were made. The
    // meter and the envelope may still be taking frames (see `measures`).
    void finish_stored(std::size_t frames, std::shared_ptr<render::WavF32Stream>& asset,
                       Measured& measured) {
        fan_.flush(followers_);
        followers_.clear();
        if (tiling_) {
            bool whole = true;
            try {
                tiling_->finish();
            } catch (...) {
                whole = false;
            }
            tiling_.reset();
            if (whole && tiling_stream_->frames() == frames) measured.tiles = tiling_stream_->finish();
        }
        if (writer_) {
            try {
                writer_->finish();
            } catch (...) {
                asset_ok_ = false;
            }
            writer_.reset();
            if (asset_ok_ && asset_->frames() == frames) asset = std::move(asset_);
        }
    }

    // Whether the loudness or the envelope is measured here; after finish_stored.
    bool measures() const { return meter_.has_value() || !enveloping_.empty(); }

    // Waits for the meter: the loudness when it took every frame.
    void finish_meter(std::optional<double>& lufs) {
        if (!meter_) return;
        try {
            meter_->finish();
        } catch (...) {
            loudness_ok_ = false;
        }
        meter_.reset();
        if (loudness_ok_)
            if (auto value = loudness_->finish()) lufs = *value;
    }

    // Waits for the envelope's streams: the envelope when they took exactly `frames` frames.
    void finish_envelope(std::size_t frames, std::optional<media::OnsetEnvelope>& envelope) {
        if (enveloping_.empty()) return;
        bool whole = true;
        for (auto& e : enveloping_) {
            try {
                e->finish();
            } catch (...) {
                whole = false;
            }
        }
        enveloping_.clear();
        if (whole && envelopes_.front().frames() == frames)
            envelope = media::EnvelopeStream::finish(envelopes_);
    }

  private:
    std::shared_ptr<render::WavF32Stream> asset_;
    bool asset_ok_ = true;
    std::optional<media::LoudnessStream> loudness_;
    bool loudness_ok_ = true;
    std::vector<media::EnvelopeStream> envelopes_;
    std::optional<media::TileStream> tiling_stream_;
    FrameFanOut fan_;
    std::vector<FrameFollower*> followers_;  // of sink()'s frames, until finish()
    // Declared last: they go first, before what their threads use.
    std::optional<FrameFollower> writer_, tiling_, meter_;
    std::vector<std::unique_ptr<FrameFollower>> enveloping_;
};

Measured::~Measured() = default;

struct Analysis {
    std::optional<double> bpm;
    std::optional<double> lufs;
};

// Tempo and loudness of the same frames, side by side unless the plan has no helpers: the tempo
// from the envelope once its streams are done, while the meter takes its last frames.
Analysis analyse(std::span<const render::Frame2> frames, Measured& measured, bool side_by_side) {
    DecodeFollowers* const measuring = measured.measuring.get();
    Beside loudness(
        "velkor-loudness",
        [frames, measuring, &lufs = measured.lufs]() -> std::optional<double> {
            if (measuring) measuring->finish_meter(lufs);
            if (lufs) return lufs;
            if (auto whole = media::measure_integrated_loudness(frames, media::kAnalysisRate))
                return *whole;
            return std::nullopt;
        },
        side_by_side && (measuring || !measured.lufs));
    if (measuring) measuring->finish_envelope(frames.size(), measured.envelope);
    Analysis a;
    a.bpm = measured.envelope
                ? media::estimate_tempo(*measured.envelope, frames.size(), std::nullopt).bpm
                : media::estimate_tempo(frames, media::kAnalysisRate, std::nullopt).bpm;
    a.lufs = loudness.take();
    measured.measuring.reset();
    return a;
}

// Read, hash and decode; the asset is accepted but not analysed yet. `at48` receives the frames the
// analysis reads when the project runs at another rate than the analysis.
std::expected<PreparedAsset, StudioError> decode_unanalysed(
    IngestPlan plan, std::optional<media::DecodedAudio>& at48, Measured& measured) {
    auto source = open_source(plan.path, plan.source_text);
    if (!source) return std::unexpected(std::move(source.error()));
    PreparedAsset out;
    const bool twice = plan.analyse && plan.rate != media::kAnalysisRate;
    std::vector<std::uint8_t> bytes;
    std::expected<media::DecodedAudio, media::MediaError> decoded;
    auto following =
        std::make_unique<DecodeFollowers>(plan, plan.rate, true, plan.analyse && !twice);
    const media::FrameSink frames_ready = following->sink();
    if (!twice && regular_file((*source)->fd)) {
        auto streamed = decode_streamed((*source)->fd, plan, frames_ready, converters_for(plan));
        if (!streamed) return std::unexpected(std::move(streamed.error()));
        out.hash = std::move(streamed->first);
        decoded = std::move(streamed->second);
    } else {
        // A pipe can be read once, and a second decode at the analysis rate reads the same bytes
        // again: both are held whole.
        auto read = read_bytes((*source)->fd, plan.source_text);
        if (!read) return std::unexpected(std::move(read.error()));
        bytes = std::move(*read);
        // The hash and the decode read the same bytes; neither waits for the other.
        const std::span<const std::uint8_t> held(bytes);
        Beside hashing("velkor-hash", [held] { return media::hash_bytes(held); },
                       plan.helpers > 0);
        decoded = media::decode_bytes_to_stereo(held, plan.source_text, plan.rate, frames_ready,
                                                converters_for(plan));
        out.hash = hashing.take();
        if (!decoded) return std::unexpected(StudioError::audio(decoded.error().message()));
    }
    following->finish_stored(decoded->frames.size(), out.written, measured);
    out.tiles = std::move(measured.tiles);
    if (following->measures()) measured.measuring = std::move(following);
    following.reset();
    source->reset();
    if (decoded->frames.empty())
        return std::unexpected(
            StudioError::audio(fmt::format("{} decodes to 0 frames", plan.source_text)));
    if (plan.accept) {
        if (auto ok = plan.accept(AssetExtent{out.hash, decoded->frames.size()}); !ok)
            return std::unexpected(std::move(ok.error()));
    }
    // The analysis runs at 48000 Hz: on the asset itself at that rate, else
    // on a second decode of the same bytes.
    if (twice) {
        following = std::make_unique<DecodeFollowers>(plan, media::kAnalysisRate, false, true);
        auto again = media::decode_bytes_to_stereo(bytes, plan.source_text, media::kAnalysisRate,
                                                   following->sink(), converters_for(plan));
        if (!again) return std::unexpected(StudioError::audio(again.error().message()));
        std::shared_ptr<render::WavF32Stream> none;
        following->finish_stored(again->frames.size(), none, measured);
        if (following->measures()) measured.measuring = std::move(following);
        at48 = std::move(*again);
    }
    auto buf = std::make_shared<render::AudioBuf>();
    buf->source = plan.source_text;
    buf->frames = std::move(decoded->frames);
    buf->sample_rate = plan.rate;
    buf->source_sample_rate = decoded->source_sample_rate;
    buf->source_channels = decoded->source_channels;
    out.audio = std::move(buf);
    out.plan = std::move(plan);
    return out;
}

void analyse_into(PreparedAsset& asset, std::optional<media::DecodedAudio>& at48,
                  Measured& measured) {
    if (!asset.plan.analyse) return;
    const Analysis a =
        analyse(at48 ? at48->frames : asset.audio->frames, measured, asset.plan.helpers > 0);
    asset.measured_bpm = a.bpm;
    asset.loudness_lufs = a.lufs;
    at48.reset();
}

}  // namespace

std::expected<PreparedAsset, StudioError> decode_asset(IngestPlan plan) {
    std::optional<media::DecodedAudio> at48;
    Measured measured;
    auto out = decode_unanalysed(std::move(plan), at48, measured);
    if (!out) return out;
    analyse_into(*out, at48, measured);
    return out;
}

namespace {

// The asset written while it was decoded gets its name; an asset already there is kept, as
// store_asset keeps it. Without a written file, or when naming it fails, the asset is written
// whole as before.
std::expected<bool, StudioError> store_written(const fs::path& package, PreparedAsset& asset) {
    const auto written = std::exchange(asset.written, nullptr);
    if (written) {
        std::error_code ec;
        const fs::path target = asset_file(package, asset.hash);
        if (fs::exists(target, ec)) return false;
        if (written->commit(target)) return true;
    }
    return store_asset(package, asset.hash, asset.audio->frames, asset.plan.rate, true);
}

// Stops the tile jobs the asset started and takes their files back.
void forget_started_tiles(PreparedAsset& asset) {
    std::error_code ec;
    for (auto& started : asset.started_tiles) {
        // A job stopped before it writes writes nothing; one past that point
        // has written its file by the time it answers.
        started.job.cancel();
        (void)started.job.wait();
        fs::remove(started.file, ec);
    }
    asset.started_tiles.clear();
}

}  // namespace

std::expected<void, StudioError> store_prepared(PreparedAsset& asset) {
    const auto& package = asset.plan.package_dir;
    if (!package) {
        asset.tiles_ready = false;
        return {};
    }
    // The tile jobs read the asset's own frames, kept alive by them as long as they run; they
    // write their files while the asset's own reaches the disk.
    PendingTiles tiles = start_tiles_at(package, asset.hash,
                                        media::SharedFrames(asset.audio, &asset.audio->frames),
                                        asset.started_tiles, std::exchange(asset.tiles, {}));
    auto wrote = store_written(*package, asset);
    if (!wrote) {
        // No tile outlives an asset that was not stored.
        tiles.clear();
        forget_started_tiles(asset);
        return std::unexpected(std::move(wrote.error()));
    }
    asset.wrote_asset = *wrote;
    asset.tiles_ready = wait_for_tiles(tiles);
    return {};
}

void discard_prepared(const StudioHost* host, PreparedAsset& asset) {
    asset.written.reset();
    const auto& package = asset.plan.package_dir;
    if (!package) return;
    if (host && host->package_dir == package && host->asset_cache.contains(asset.hash)) return;
    forget_started_tiles(asset);
    std::error_code ec;
    if (asset.wrote_asset) fs::remove(asset_file(*package, asset.hash), ec);
    asset.wrote_asset = false;
}

std::expected<PreparedAsset, StudioError> prepare_asset(IngestPlan plan) {
    std::optional<media::DecodedAudio> at48;
    Measured measured;
    auto asset = decode_unanalysed(std::move(plan), at48, measured);
    if (!asset) return std::unexpected(std::move(asset.error()));
    // The analysis only reads the frames the store and the tiles read too.
    PreparedAsset& a = *asset;
    Beside analysing(
        "velkor-analyse",
        [&a, &at48, &measured] {
            analyse_into(a, at48, measured);
            return true;
        },
        a.plan.helpers > 0);
    auto stored = store_prepared(a);
    analysing.take();
    if (!stored) return std::unexpected(std::move(stored.error()));
    return asset;
}

std::expected<AssetIngest, StudioError> land_asset(StudioHost& host, const PreparedAsset& asset) {
    if (host.package_dir != asset.plan.package_dir ||
        host.session.project().sample_rate != asset.plan.rate)
        return std::unexpected(StudioError::invalid_argument(
            fmt::format("the open project changed while {} was being read; import it again",
                        asset.plan.source_text)));
    if (const auto& package = asset.plan.package_dir) {
        std::error_code ec;
        if (!fs::exists(asset_file(*package, asset.hash), ec)) {
            if (auto ok =
                    store_asset(*package, asset.hash, asset.audio->frames, asset.plan.rate, true);
                !ok)
                return std::unexpected(std::move(ok.error()));
        }
    }
    host.asset_cache[asset.hash] = asset.audio;
    return AssetIngest{asset.hash, asset.plan.source_text, asset.audio->frame_count(),
                       asset.tiles_ready};
}

std::unexpected<StudioError> refuse_prepared(StudioHost& host, PreparedAsset& asset,
                                             bool was_cached, StudioError error) {
    if (!was_cached && host.package_dir == asset.plan.package_dir)
        host.asset_cache.erase(asset.hash);
    discard_prepared(&host, asset);
    return std::unexpected(std::move(error));
}

std::expected<AssetIngest, StudioError> ingest_asset_file(StudioHost& host,
                                                          const PathCaller& caller,
                                                          std::string_view path) {
    auto plan = plan_ingest(host, caller, path, false);
    if (!plan) return std::unexpected(std::move(plan.error()));
    auto prepared = prepare_asset(std::move(*plan));
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    auto landed = land_asset(host, *prepared);
    if (!landed) return refuse_prepared(host, *prepared, true, std::move(landed.error()));
    return landed;
}

std::expected<std::string, StudioError> ingest_asset(StudioHost& host,
                                                     std::vector<render::Frame2> frames) {
    if (frames.empty())
        return std::unexpected(StudioError::audio("cannot ingest a zero-length asset"));
    std::string hash = media::hash_frames(frames);
    const std::uint32_t rate = host.session.project().sample_rate;
    if (host.package_dir) {
        if (auto ok = store_asset(*host.package_dir, hash, frames, rate, false); !ok)
            return std::unexpected(std::move(ok.error()));
    }
    // Made at the project's rate: labelled so, the compile plays it at once.
    host.asset_cache[hash] = render::AudioBuf::from_samples(std::move(frames), hash, rate);
    return hash;
}

std::expected<ImportOutcome, StudioError> place_import(StudioHost& host, const PreparedAsset& asset,
                                                       const AssetIngest& ingest,
                                                       std::string_view target_track_id,
                                                       std::uint64_t start_ticks,
                                                       std::optional<std::string> clip_id,
                                                       Placement placement) {
    const tc::Project& project = host.session.project();
    ImportOutcome out;
    out.measured_bpm = asset.measured_bpm;
    out.loudness_lufs = asset.loudness_lufs;
    out.track_id = std::string(target_track_id);
    out.asset_hash = ingest.hash;
    out.tiles_ready = ingest.tiles_ready;
    out.length_ticks = clip_length_ticks(project, ingest.frames);
    out.clip_id = clip_id ? *clip_id : mint_clip_id();
    out.start_ticks =
        placement == Placement::Exact
            ? start_ticks
            : snap_to_bar(start_ticks, project.time_sig.numerator, project.time_sig.denominator);
    const std::string txn = fmt::format("import_{}", new_ulid());

    auto begun = host.session.submit_json(entry_meta(import_actor()), "txn.begin",
                                          {{"txnId", txn}, {"reason", "import.audio"}});
    if (!begun) return std::unexpected(StudioError(begun.error()));

    tc::ImportAudio record;
    record.source_path = ingest.source_path;
    record.target_track_id = out.track_id;
    record.start_ticks = out.start_ticks;
    record.clip_id = out.clip_id;
    auto placed = host.session.submit_with_hint(entry_meta(import_actor()), record,
                                                tc::ClipRemove{out.clip_id}, {});
    if (placed) {
        placed = host.session.submit_json(entry_meta(import_actor()), "clip.place",
                                          {{"clipId", out.clip_id},
                                           {"trackId", out.track_id},
                                           {"assetHash", out.asset_hash},
                                           {"startTicks", out.start_ticks},
                                           {"lengthTicks", out.length_ticks}});
    }
    if (!placed) {
        UlidMeta meta(import_actor());
        (void)host.session.abort_txn(meta);
        host.push_live_session();
        return std::unexpected(StudioError(placed.error()));
    }
    auto committed =
        host.session.submit_json(entry_meta(import_actor()), "txn.commit", {{"txnId", txn}});
    if (!committed) return std::unexpected(StudioError(committed.error()));
    out.seq = committed->seq;
    host.push_live_session();
    return out;
}

std::expected<ImportOutcome, StudioError> import_audio(StudioHost& host, const PathCaller& caller,
                                                       std::string_view source_path,
                                                       std::string_view target_track_id,
                                                       std::uint64_t start_ticks,
                                                       std::optional<std::string> clip_id) {
    const std::string id = clip_id ? *clip_id : mint_clip_id();
    const tc::Project& project = host.session.project();
    if (auto ok = check_import_placement(project, target_track_id, start_ticks, id, std::nullopt);
        !ok)
        return std::unexpected(std::move(ok.error()));
    auto plan = plan_ingest(host, caller, source_path, true);
    if (!plan) return std::unexpected(std::move(plan.error()));
    plan->accept = [&](const AssetExtent& asset) {
        return check_import_placement(project, target_track_id, start_ticks, id, asset);
    };
    auto prepared = prepare_asset(std::move(*plan));
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    const bool cached = host.asset_cache.contains(prepared->hash);
    auto ingest = land_asset(host, *prepared);
    if (!ingest) return refuse_prepared(host, *prepared, cached, std::move(ingest.error()));
    auto placed = place_import(host, *prepared, *ingest, target_track_id, start_ticks, id);
    if (!placed) return refuse_prepared(host, *prepared, cached, std::move(placed.error()));
    return placed;
}

namespace {

struct ImportParams {
    std::string source;
    std::string target;
    std::uint64_t start = 0;
    std::string clip_id;  // the caller's, else minted here
};

std::expected<ImportParams, StudioError> read_import_params(const json& params) {
    auto source = str_param(params, "sourcePath");
    if (!source) return std::unexpected(std::move(source.error()));
    auto target = str_param(params, "targetTrackId");
    if (!target) return std::unexpected(std::move(target.error()));
    ImportParams p{std::move(*source), std::move(*target),
                   json_u64_member(params, "startTicks").value_or(0), mint_clip_id()};
    if (auto it = params.find("clipId"); it != params.end() && it->is_string())
        p.clip_id = it->get<std::string>();
    return p;
}

// Under the lock: everything the parameters alone can refuse, then the plan,
// whose decoded asset is checked against the project as it was when planned.
std::expected<IngestPlan, StudioError> plan_import(StudioHost& host, const PathCaller& caller,
                                                   const ImportParams& p) {
    if (auto ok = check_import_placement(host.session.project(), p.target, p.start, p.clip_id,
                                         std::nullopt);
        !ok)
        return std::unexpected(std::move(ok.error()));
    auto plan = plan_ingest(host, caller, p.source, true);
    if (!plan) return std::unexpected(std::move(plan.error()));
    plan->accept = [project = host.session.shared_project(), p](const AssetExtent& asset) {
        return check_import_placement(*project, p.target, p.start, p.clip_id, asset);
    };
    return plan;
}

// Under the lock, before the asset reaches the host: the project may have
// moved on while the file was read. A refusal here takes back what storing
// the asset wrote.
std::expected<json, StudioError> land_import(StudioHost& host, PreparedAsset& prepared,
                                             const ImportParams& p, const json& params) {
    const bool cached = host.asset_cache.contains(prepared.hash);
    if (auto ok = check_import_placement(host.session.project(), p.target, p.start, p.clip_id,
                                         AssetExtent{prepared.hash, prepared.audio->frame_count()});
        !ok)
        return refuse_prepared(host, prepared, cached, std::move(ok.error()));
    auto ingest = land_asset(host, prepared);
    if (!ingest) return refuse_prepared(host, prepared, cached, std::move(ingest.error()));
    auto outcome = place_import(host, prepared, *ingest, p.target, p.start, p.clip_id);
    if (!outcome) return refuse_prepared(host, prepared, cached, std::move(outcome.error()));
    json report = outcome->to_json();
    add_import_ignored_params(params, report);
    return report;
}

}  // namespace

std::expected<json, StudioError> import_audio_command(StudioHost& host, const PathCaller& caller,
                                                      const json& params) {
    auto p = read_import_params(params);
    if (!p) return std::unexpected(std::move(p.error()));
    auto plan = plan_import(host, caller, *p);
    if (!plan) return std::unexpected(std::move(plan.error()));
    auto prepared = prepare_asset(std::move(*plan));
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    return land_import(host, *prepared, *p, params);
}

std::expected<json, StudioError> import_audio_command(HostCell& cell, const PathCaller& caller,
                                                      const json& params) {
    auto p = read_import_params(params);
    if (!p) return std::unexpected(std::move(p.error()));
    auto plan = cell.with_host([&](StudioHost& host) { return plan_import(host, caller, *p); });
    if (!plan) return std::unexpected(std::move(plan.error()));
    // Read, hash, decode, store and tile with the lock released.
    auto prepared = prepare_asset(std::move(*plan));
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    if (cell.before_landing) cell.before_landing();
    return cell.with_host(
        [&](StudioHost& host) { return land_import(host, *prepared, *p, params); });
}

}  // namespace velkor::agent_surface

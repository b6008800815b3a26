// Recorded audio into project material: punch fitting, the media work of a
// pass (on a landing thread for rotated passes), and the "record"
// transaction that lands the take and its clip.
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/tile_queries.hpp"
#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/agent_surface/record/landing.hpp"
#include "velkor/agent_surface/record/record_state.hpp"
#include "velkor/media/file_replace.hpp"
#include "velkor/media/hash.hpp"
#include "velkor/media/loudness.hpp"
#include "velkor/media/tiles.hpp"
#include "velkor/render/audio_buf.hpp"
#include "velkor/render/wav.hpp"

namespace velkor::agent_surface {

namespace fs = std::filesystem;
namespace tc = velkor::timeline_core;
using nlohmann::json;

namespace {

// Bar arithmetic for snap_record_start: a 4/4 bar is 4 * 3840 / 4 = 3840 ticks, a 6/8 bar 6 * 3840
// / 8 = 2880.
constexpr std::uint64_t kTicksPerWhole = 3840;
// Bounds the silence that placement may allocate: at 48000 Hz the cap is 1800 * 48000 = 86,400,000
// frames, however far off the punch-out tick lies.
constexpr std::uint64_t kCapSeconds = 1800;

// Cuts the tail when there are too many frames and appends silence when there are too few; a
// length of zero empties the vector.
void fit_end(std::vector<render::Frame2>& frames, std::uint64_t n) {
    frames.resize(static_cast<std::size_t>(n), render::Frame2{0.0f, 0.0f});
}

// Loads the whole file into memory, so the hash and the stored asset can come from the same bytes.
std::expected<std::vector<std::uint8_t>, StudioError> landing_read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected(StudioError::io(fmt::format("read {}: cannot open", path.string())));
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad())
        return std::unexpected(StudioError::io(fmt::format("read {}: read failed", path.string())));
    return bytes;
}

// Removes the temporary file on every road out.
struct TempFile {
    fs::path path;
    // Removal reports through the error code instead of throwing, as a destructor must not throw;
    // a file that was never created is no error.
    ~TempFile() {
        std::error_code ec;
        fs::remove(path, ec);
    }
};

tc::EntryMeta record_meta() {
    return entry_meta(record_actor());
}

}  // namespace

// Landing entries carry this actor, and land_prepared passes the same one to rollback_txn, so
// begin and rollback agree on who owns the transaction.
tc::Actor record_actor() {
    return tc::Actor{tc::ActorKind::User, "record"};
}

// Converts both ends to absolute frames and subtracts, so the span follows the tempo map at its
// own position. An empty or reversed span gives 0 rather than a wrapped unsigned difference.
std::uint64_t span_frames(const tc::TempoMap& tempo, std::uint64_t from, std::uint64_t to,
                          std::uint32_t rate) {
    if (to <= from) return 0;
    const std::uint64_t a = tempo.tick_to_frame(from, rate);
    const std::uint64_t b = tempo.tick_to_frame(to, rate);
    return b > a ? b - a : 0;
}

// Lines the captured frames up with the punch range. The front is aligned before the end is
// fitted, because cutting the end first would measure the punch from the wrong sample. At 48000
// Hz, a rolling capture that began half a second after the start gets 24000 silent frames in
// front, and a two second punch then makes the whole 96000 frames.
void apply_record_placement(const tc::TempoMap& tempo, std::uint64_t start_ticks,
                            std::uint64_t capture_origin_ticks, bool rolling, bool punch_set,
                            std::uint64_t punch_out_ticks, std::uint32_t sample_rate,
                            std::vector<render::Frame2>& frames) {
    // Without a punch the frames stay exactly as captured, whatever the capture origin says.
    if (!punch_set) return;
    const std::uint64_t cap = std::uint64_t{sample_rate} * kCapSeconds;
    const std::uint64_t punch_frames =
        std::min(cap, span_frames(tempo, start_ticks, punch_out_ticks, sample_rate));
    // When the transport was not rolling the capture origin is ignored: the first captured frame
    // counts as the start. A zero length punch leaves the frames alone here, while the rolling
    // path below empties them.
    if (!rolling) {
        if (punch_frames != 0) fit_end(frames, punch_frames);
        return;
    }
    // Capture began late: silence fills the gap so that the first real sample keeps its place on
    // the timeline. The lead is capped as well, and since the punch is no longer than the cap, a
    // capped lead is still enough to fill it.
    if (capture_origin_ticks > start_ticks) {
        const std::uint64_t lead =
            span_frames(tempo, start_ticks, capture_origin_ticks, sample_rate);
        frames.insert(frames.begin(), static_cast<std::size_t>(std::min(lead, cap)),
                      render::Frame2{0.0f, 0.0f});
    } else if (capture_origin_ticks < start_ticks) {
        // Capture began early, so the frames heard before the start are dropped.
        const std::uint64_t drop =
            span_frames(tempo, capture_origin_ticks, start_ticks, sample_rate);
        // The whole capture may lie before the start; clearing then avoids an erase past the end.
        // The fit below turns the empty vector into silence of the punch length.
        if (frames.size() <= drop)
            frames.clear();
        else
            frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    fit_end(frames, punch_frames);
}

// Inverts span_frames by doubling and then bisecting; the result is at least 1, even when not one
// tick fits. With 25 frames per tick and 130 frames: 2 and 4 ticks fit (50 and 100 frames), 8 does
// not (200), 6 does not (150), 5 does (125), so the answer is 5.
std::uint64_t recorded_length_ticks(const tc::TempoMap& tempo, std::uint64_t start,
                                    std::uint64_t frames, std::uint32_t rate) {
    // The longest span from the start whose frames fit: spans grow with their
    // length, so search for it (the frame-to-tick conversion knows only the
    // first tempo).
    const auto fits = [&](std::uint64_t length) {
        // The first test rejects a length that would wrap past the last tick; a wrapped end would
        // give a span of 0 and seem to fit.
        return start + length >= start && span_frames(tempo, start, start + length, rate) <= frames;
    };
    // Sets up the rule for the search: from here on lo fits, and once the doubling ends hi does
    // not.
    if (!fits(1)) return 1;
    std::uint64_t lo = 1;
    std::uint64_t hi = 2;
    while (fits(hi)) {
        lo = hi;
        // Stops before another doubling could overflow. It is reached when the frame count grows
        // so slowly that huge spans still fit.
        if (hi > (UINT64_MAX >> 2)) return lo;
        hi *= 2;
    }
    // Halves the gap while keeping lo fitting and hi not fitting; when they are neighbours, lo is
    // the longest span that fits.
    while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// Moves a start to the nearest bar line counted from the anchor. With the anchor at 0 in 4/4, tick
// 5000 is 1.30 bars and goes back to 3840, while tick 5760 is exactly 1.5 bars and goes on to
// 7680, as std::round takes halves away from zero.
std::uint64_t snap_record_start(std::uint64_t start, std::uint64_t anchor, std::uint32_t numerator,
                                std::uint32_t denominator) {
    // A denominator of 0 counts as 1, which avoids a division by zero.
    const std::uint64_t bar =
        std::uint64_t{numerator} * kTicksPerWhole / std::max<std::uint32_t>(denominator, 1);
    // A numerator of 0 gives a bar of no length; the start is then returned as it came, before the
    // division by the bar below.
    if (bar < 1) return start;
    // Worked out in doubles because a start before the anchor gives a negative bar count, which
    // unsigned ticks cannot hold.
    const double bars = std::round((static_cast<double>(start) - static_cast<double>(anchor)) /
                                   static_cast<double>(bar));
    const double snapped = static_cast<double>(anchor) + bars * static_cast<double>(bar);
    // The nearest bar line can lie before tick 0: with the anchor at 3000, a start of 0 and a bar
    // of 3840, the count rounds to -1 and the line is -840. Converting that to unsigned would be
    // undefined, so it becomes 0.
    if (snapped <= 0.0) return 0;
    return static_cast<std::uint64_t>(snapped);
}

// Takes one channel out of an interleaved block as stereo. A channel the block does not have gives
// silence of the same length, so the pass keeps its timing; zero channels give nothing, as no
// frame count can be worked out.
std::vector<render::Frame2> channel_stereo(std::span<const float> interleaved, std::size_t channels,
                                           std::size_t channel) {
    if (channels == 0) return {};
    if (channel < channels)
        return render::MultiChannelRing::demux_channel_stereo(interleaved, channels, channel);
    // Rounds up so that a partial last frame still counts: 7 samples in 2 channels make 4 frames.
    const std::size_t frames = (interleaved.size() + channels - 1) / channels;
    return std::vector<render::Frame2>(frames, render::Frame2{0.0f, 0.0f});
}

namespace {

// The part of a landing that needs no host or session: it writes a WAV to a temporary file, hashes
// its bytes, measures loudness, and with a package directory stores the asset and starts its
// tiles. It works from its arguments alone, which is what lets a worker thread run it.
std::expected<PreparedRecording, StudioError> prepare_media(
    const std::optional<fs::path>& package_dir, std::vector<render::Frame2> frames,
    std::uint32_t rate, std::chrono::milliseconds tile_wait) {
    if (frames.empty()) return std::unexpected(StudioError::audio("recording contains no frames"));
    std::error_code ec;
    const fs::path tmp_dir = fs::temp_directory_path(ec);
    const std::string name = fmt::format("velkor-record-{}.wav", new_ulid());
    if (ec) {
        return std::unexpected(StudioError::audio(
            fmt::format("create {}: {}", (tmp_dir / name).string(), ec.message())));
    }
    // Takes charge of the path before the write, so a file left half written by a failed write is
    // removed too.
    TempFile tmp{tmp_dir / name};
    if (auto ok = render::write_wav_f32(tmp.path, frames, rate); !ok)
        return std::unexpected(StudioError::audio(ok.error()));
    auto bytes = landing_read_bytes(tmp.path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    PreparedRecording out;
    // The hash of the complete WAV bytes is both the asset's identity and its file name, so an
    // identical recording maps to the same file and is not written twice.
    out.asset_hash = media::hash_bytes(*bytes);
    // Loudness is optional: when it cannot be measured the field stays unset and the landing goes
    // on.
    if (auto loud = media::measure_loudness(frames, rate); loud)
        out.loudness = loud->integrated_lufs;
    // Without a package directory nothing is kept on disk; the samples then live on in the result
    // alone.
    if (package_dir) {
        const fs::path audio = *package_dir / "audio";
        fs::create_directories(audio, ec);
        if (ec) return std::unexpected(StudioError::io(ec));
        const fs::path asset = audio / fmt::format("{}.wav", out.asset_hash);
        if (!fs::exists(asset, ec)) {
            // Written beside and renamed: a crash never leaves a short asset
            // that later landings would take as present.
            if (auto ok = media::replace_file(asset, *bytes); !ok)
                return std::unexpected(StudioError::io(ok.error().message()));
        }
        const TileLookupFn lookup = [](const fs::path& dir, std::string_view n,
                                       media::SharedFrames f, std::uint32_t spb) {
            return media::get_or_spawn(dir, n, std::move(f), spb);
        };
        // Has to come before the frames are moved into the result below, or the tiles would be
        // made from an empty vector.
        out.tiles_ready = generate_tiles_at(package_dir, out.asset_hash, frames, lookup, tile_wait);
    }
    out.frames = std::move(frames);
    return out;
}

}  // namespace

// Expects frames that are already placed. queue_record_landing runs it on the landing thread,
// which is why it takes the directory and rate as plain arguments instead of the host.
std::expected<PreparedRecording, StudioError> prepare_recording_media(
    const std::optional<fs::path>& package_dir, std::vector<render::Frame2> frames,
    std::uint32_t rate) {
    // The tiles are started, not waited for: record.stop waits for this work
    // with the host lock held, and nothing reports the tile state.
    return prepare_media(package_dir, std::move(frames), rate, std::chrono::milliseconds(0));
}

// Fills and commits a transaction that the caller has already opened under txn_id: the take, then
// the clip if one is wanted, then the commit. It stops at the first rejected entry and leaves the
// transaction as it is, so the caller must roll back on error. Returns the clip id, empty when no
// clip was placed, and the commit's sequence number.
std::expected<std::pair<std::string, std::uint64_t>, StudioError> finish_recorded_txn(
    StudioHost& host, std::string_view txn_id, std::string_view take_id,
    std::string_view asset_hash, std::string_view source, std::string_view request_id,
    bool place_clip, std::string_view track_id, std::uint64_t start_ticks,
    std::uint64_t length_ticks) {
    const json landed = {{"requestId", request_id},
                         {"sourceCommand", "record.commit"},
                         {"takeId", take_id},
                         {"assetHashes", {{"mix", asset_hash}}},
                         {"engineIdentity", {{"model", source}, {"device", "cpu"}}}};
    if (auto r = host.session.submit_json(record_meta(), "gen.landed", landed); !r)
        return std::unexpected(StudioError(r.error()));
    std::string clip_id;
    // Skipped for a further pass over an existing clip: the take still lands under the shared
    // request id, but no second clip is stacked at the same spot.
    if (place_clip) {
        clip_id = fmt::format("clip_{}", new_ulid());
        const json place = {{"clipId", clip_id},
                            {"trackId", track_id},
                            {"assetHash", asset_hash},
                            {"startTicks", start_ticks},
                            {"lengthTicks", length_ticks}};
        if (auto r = host.session.submit_json(record_meta(), "clip.place", place); !r)
            return std::unexpected(StudioError(r.error()));
    }
    auto commit = host.session.submit_json(record_meta(), "txn.commit", {{"txnId", txn_id}});
    if (!commit) return std::unexpected(StudioError(commit.error()));
    return std::pair{std::move(clip_id), commit->seq};
}

// False for a missing id, for an empty one (what finish_recorded_txn returns when it places no
// clip), and for a clip that is no longer in the project.
bool RecordState::clip_exists(const StudioHost& host,
                              const std::optional<std::string>& clip) const {
    return clip && !clip->empty() && host.session.project().clip(*clip) != nullptr;
}

// Lands finished media as one transaction: it settles position and length, caches the audio, then
// submits the entries. The session must have no open transaction, since this opens its own.
std::expected<RecordingOutcome, StudioError> RecordState::land_prepared(
    StudioHost& host, PreparedRecording prepared, const std::string& track,
    const std::string& identity, const std::string& request_id, std::uint64_t start,
    std::uint32_t rate, bool was_rolling, bool place_clip) {
    const auto& project = host.session.project();
    // A rolling take keeps its exact start, because the player was already in time with the
    // project. A take made with the transport stopped is moved to the nearest bar line.
    const std::uint64_t landed_start =
        was_rolling ? start
                    : snap_record_start(start, project.phase_anchor_ticks,
                                        project.time_sig.numerator, project.time_sig.denominator);
    // Measured from the landed start, not the requested one, since the tempo may differ between
    // the two. It also has to precede the move of the frames into the cache, which leaves the
    // vector without its size.
    const std::uint64_t length =
        recorded_length_ticks(project.tempo, landed_start, prepared.frames.size(), rate);
    host.asset_cache[prepared.asset_hash] =
        render::AudioBuf::from_samples(std::move(prepared.frames), "recorded", rate);

    const std::string take_id = fmt::format("take_{}", new_ulid());
    const std::string txn_id = fmt::format("record_{}", new_ulid());
    if (auto r = host.session.submit_json(record_meta(), "txn.begin",
                                          {{"txnId", txn_id}, {"reason", "record.commit"}});
        !r) {
        return std::unexpected(StudioError(r.error()));
    }
    auto done = finish_recorded_txn(host, txn_id, take_id, prepared.asset_hash, identity,
                                    request_id, place_clip, track, landed_start, length);
    // Covers a rejected take, clip or commit alike: the transaction is undone as a whole, so no
    // take stays behind without its clip.
    if (!done) {
        host.rollback_txn(record_actor());
        return std::unexpected(std::move(done.error()));
    }
    host.push_live_session();
    RecordingOutcome out;
    out.loudness = prepared.loudness;
    out.take_id = take_id;
    out.clip_id = std::move(done->first);
    out.track_id = track;
    out.asset_hash = prepared.asset_hash;
    out.start_ticks = landed_start;
    out.length_ticks = length;
    out.seq = done->second;
    out.tiles_ready = prepared.tiles_ready;
    return out;
}

namespace {

// Passes belong together when track, start and punch-out all match. Two passes without a punch-out
// match as well, since empty optionals compare equal.
bool same_group(const RecordSession& s, const RecordLandingRequest& r) {
    return s.track_id == r.track_id && s.start_ticks == r.start_ticks &&
           s.punch_out_ticks == r.punch_out_ticks;
}

}  // namespace

// Lands media on the caller's thread and keeps the track's group up to date. A failed preparation
// is passed in as it is and returned from here, before any transaction is opened.
std::expected<RecordingOutcome, StudioError> RecordState::land_capture_prepared(
    StudioHost& host, const RecordLandingRequest& r,
    std::expected<PreparedRecording, StudioError> prepared) {
    auto group = sessions.find(r.track_id);
    // The clip is checked too: if the user deleted it, a new pass would otherwise land a take that
    // no clip shows, so a fresh group with its own clip is started.
    const bool reuse = group != sessions.end() && same_group(group->second, r) &&
                       clip_exists(host, group->second.clip_id);
    const std::string request_id = reuse ? group->second.request_id : new_ulid();
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    auto outcome = land_prepared(host, std::move(*prepared), r.track_id, r.engine_identity,
                                 request_id, r.start_ticks, r.rate, r.rolling, !reuse);
    if (!outcome) return outcome;
    // Recorded after the landing succeeds, so a failure leaves the earlier group in place. On
    // reuse the stored clip id is kept, as the outcome's is empty.
    if (!reuse) {
        sessions[r.track_id] = RecordSession{r.punch_out_ticks, r.track_id, request_id,
                                             outcome->clip_id, r.start_ticks};
    }
    return outcome;
}

// Takes the frames out of the request but leaves its other fields usable, which land_capture
// relies on when it hands the same request on.
std::expected<PreparedRecording, StudioError> place_and_prepare(
    const tc::TempoMap& tempo, const std::optional<fs::path>& package_dir,
    RecordLandingRequest& r) {
    if (r.frames.empty())
        return std::unexpected(StudioError::audio("recording contains no frames"));
    apply_record_placement(tempo, r.start_ticks, r.capture_origin_ticks, r.rolling,
                           r.punch_out_ticks.has_value(), r.punch_out_ticks.value_or(0), r.rate,
                           r.frames);
    // Checked again because placement can empty the vector, for example a rolling capture with a
    // punch-out at or before the start.
    if (r.frames.empty())
        return std::unexpected(StudioError::audio("recording contains no frames"));
    // The tiles are started, not waited for: nothing reports their state.
    return prepare_media(package_dir, std::move(r.frames), r.rate, std::chrono::milliseconds(0));
}

std::expected<RecordingOutcome, StudioError> RecordState::land_capture(StudioHost& host,
                                                                       RecordLandingRequest r) {
    if (r.frames.empty())
        return std::unexpected(StudioError::audio("recording contains no frames"));
    auto prepared = place_and_prepare(host.session.project().tempo, host.package_dir, r);
    return land_capture_prepared(host, r, std::move(prepared));
}

// Gives a queued pass its request id before its clip exists. A group without a clip id still has
// its first landing to come, so the next pass joins it; a group whose clip was placed and then
// deleted is replaced by a new one.
std::string RecordState::queued_request_id(StudioHost& host, const std::string& track_id,
                                           std::uint64_t start,
                                           const std::optional<std::uint64_t>& punch) {
    auto group = sessions.find(track_id);
    if (group != sessions.end() && group->second.track_id == track_id &&
        group->second.start_ticks == start && group->second.punch_out_ticks == punch &&
        (!group->second.clip_id || clip_exists(host, group->second.clip_id))) {
        return group->second.request_id;
    }
    std::string request_id = new_ulid();
    sessions[track_id] = RecordSession{punch, track_id, request_id, std::nullopt, start};
    return request_id;
}

// Does the parts that need the project here, then hands the slow media work to a thread of its
// own. The result waits in pending until reap_record_landings lands it.
std::expected<void, StudioError> RecordState::queue_record_landing(StudioHost& host,
                                                                   RecordLandingRequest r) {
    if (r.frames.empty())
        return std::unexpected(StudioError::audio("recording contains no frames"));
    const auto& project = host.session.project();
    // Placement reads the project's tempo map, so it runs on the calling thread; the worker gets
    // finished frames and never reads the session.
    apply_record_placement(project.tempo, r.start_ticks, r.capture_origin_ticks, r.rolling,
                           r.punch_out_ticks.has_value(), r.punch_out_ticks.value_or(0), r.rate,
                           r.frames);
    std::string request_id = queued_request_id(host, r.track_id, r.start_ticks, r.punch_out_ticks);

    PendingRecording p;
    // Shared because the thread's callable and this function both hold the promises while the
    // thread starts. One carries the media, the other signals that the work is over.
    auto promise = std::make_shared<std::promise<std::expected<PreparedRecording, StudioError>>>();
    auto finished = std::make_shared<std::promise<void>>();
    p.result = promise->get_future();
    p.done = finished->get_future().share();
    try {
        // The worker gets copies and moved values, no reference to the host or to this object, so
        // later project edits cannot race with it.
        p.worker = std::thread([promise, finished, dir = host.package_dir,
                                frames = std::move(r.frames), rate = r.rate,
                                gate = before_landing_work, pass = passes_queued_]() mutable {
            pthread_setname_np(pthread_self(), "velkor-rec-land");
            if (gate) gate(pass);
            try {
                promise->set_value(prepare_recording_media(dir, std::move(frames), rate));
            } catch (const std::exception& e) {
                // An exception that left the thread function would end the process, so it becomes
                // an ordinary error that the reap reports.
                promise->set_value(std::unexpected(StudioError::audio(e.what())));
            }
            finished->set_value();
        });
    } catch (const std::system_error& e) {
        return std::unexpected(
            StudioError::audio(fmt::format("spawn record landing worker: {}", e.what())));
    }
    // Counted once the thread exists, so the number given to the gate is the count of passes
    // queued before it: 0 for the first, 1 for the second.
    ++passes_queued_;
    p.track_id = r.track_id;
    p.engine_identity = r.engine_identity;
    p.request_id = request_id;
    p.start_ticks = r.start_ticks;
    p.rate = r.rate;
    p.rolling = r.rolling;
    pending.push_back(std::move(p));
    return {};
}

// Lands queued passes strictly from the front, so takes enter the project in the order they were
// recorded, even if a later worker finishes first. With wait set it blocks for the results;
// otherwise it stops at the first one that is not ready.
void RecordState::reap_record_landings(StudioHost& host, bool wait) {
    // A landing needs a transaction of its own.
    if (host.session.open_txn().has_value()) return;
    while (!pending.empty()) {
        PendingRecording& p = pending.front();
        // Stands as the outcome if the worker gave no result, so such a pass is still reported as
        // a failure rather than lost.
        std::expected<PreparedRecording, StudioError> result =
            std::unexpected(StudioError::audio("record landing worker exited without a result"));
        if (p.result.valid()) {
            if (!wait && p.result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                return;
            try {
                // get() uses the future up even when it throws. After a broken promise a waiting
                // reap therefore returns, and the next one finds the future invalid, skips this
                // block and removes the entry with the error set above.
                result = p.result.get();
            } catch (const std::future_error&) {
                if (wait) return;  // the next reap drops it
            }
        }
        // Must happen before the entry is destroyed, as destroying a joinable std::thread
        // terminates the process.
        if (p.worker.joinable()) p.worker.join();
        PendingRecording done = std::move(pending.front());
        pending.pop_front();
        if (!result) {
            // One bad pass does not hold up the rest: its text is kept for take_failed_landings
            // and the loop goes on.
            failed_landings.push_back(result.error().text());
            continue;
        }
        // Decided at landing time, not when the pass was queued, because an earlier pass may have
        // placed the clip since, or the user may have deleted it. For three passes of one group,
        // the first places the clip and the other two add takes to it.
        auto group = sessions.find(done.track_id);
        const bool in_group =
            group != sessions.end() && group->second.request_id == done.request_id;
        const bool place = !(in_group && clip_exists(host, group->second.clip_id));
        auto outcome =
            land_prepared(host, std::move(*result), done.track_id, done.engine_identity,
                          done.request_id, done.start_ticks, done.rate, done.rolling, place);
        if (!outcome) {
            failed_landings.push_back(outcome.error().text());
            continue;
        }
        // Stores the new clip in its group so that later passes find it. If the track has moved on
        // to another group meanwhile, the ids differ and that group is left alone.
        if (place) {
            group = sessions.find(done.track_id);
            if (group != sessions.end() && group->second.request_id == done.request_id)
                group->second.clip_id = outcome->clip_id;
        }
    }
}

// Reports failures once: they go to stderr and into the result, and the list is then emptied.
// Without failures the result gets no key at all.
void RecordState::take_failed_landings(json& result) {
    if (failed_landings.empty()) return;
    for (const auto& text : failed_landings)
        std::fprintf(stderr, "record landing failed: %s\n", text.c_str());
    result["failedLandings"] = failed_landings;
    failed_landings.clear();
}

// Waits for workers still running, since a joinable thread must not be destroyed; their media is
// not landed any more.
RecordState::~RecordState() {
    for (auto& p : pending)
        if (p.worker.joinable()) p.worker.join();
}

// ---------------------------------------------------------------------------

std::expected<json, StudioError> land_midi_capture(StudioHost& host, const MidiCapture& capture,
                                                   std::string_view track_id,
                                                   std::uint64_t start_ticks,
                                                   std::string_view source) {
    // Playing nothing is a normal outcome, so the answer is ok with landed false, and no
    // transaction is opened.
    if (capture.completed.empty()) {
        return json{{"ok", true},
                    {"kind", "midi"},
                    {"landed", false},
                    {"noteCount", 0},
                    {"note", "no MIDI captured"}};
    }
    // Adds one without wrapping: the largest tick stays as it is instead of becoming 0.
    const auto sat1 = [](std::uint64_t v) { return v == UINT64_MAX ? v : v + 1; };
    std::uint64_t last_end = 0;
    for (const auto& n : capture.completed)
        last_end = std::max(last_end, n.end_ticks);
    // The end never lies before the start, so the subtraction below cannot wrap. With the start
    // and anchor at 3840 and the last note ending at 5000, the end is 5000 and the length 1160.
    const std::uint64_t end = std::max({last_end, sat1(capture.anchor_ticks), sat1(start_ticks)});
    // The floor of 1 matters when the start is already the largest tick and the difference is 0.
    const std::uint64_t length = std::max<std::uint64_t>(1, end - start_ticks);

    // Overdub: a MIDI clip that begins at exactly this tick receives the new notes instead of a
    // second clip on top of it. A clip that merely covers the tick does not count.
    std::optional<std::string> reused;
    if (const tc::Track* track = host.session.project().track(track_id)) {
        for (const auto& clip : track->clips) {
            if (clip.kind == tc::ClipKind::Midi && clip.start_ticks == start_ticks) {
                reused = clip.id;
                break;
            }
        }
    }
    const tc::Actor actor{tc::ActorKind::User, std::string(source)};
    const std::string txn_id = fmt::format("midi_{}_{}", source, new_ulid());
    if (auto r = host.session.submit_json(
            entry_meta(actor), "txn.begin",
            {{"txnId", txn_id}, {"reason", fmt::format("{}.midi", source)}});
        !r) {
        return std::unexpected(StudioError(r.error()));
    }
    const std::string clip_id = reused ? *reused : fmt::format("clip_{}", new_ulid());
    if (!reused) {
        auto placed = host.session.submit_json(entry_meta(actor), "clip.placeMidi",
                                               {{"clipId", clip_id},
                                                {"trackId", track_id},
                                                {"startTicks", start_ticks},
                                                {"lengthTicks", length}});
        if (!placed) {
            host.rollback_txn(actor);
            return std::unexpected(StudioError(placed.error()));
        }
    }
    const json notes = capture.to_note_specs(start_ticks, source);
    auto added = host.session.submit_json(entry_meta(actor), "note.add",
                                          {{"clipId", clip_id}, {"notes", notes}});
    // Rolling back here also undoes the clip placed above, so a rejected set of notes leaves no
    // empty clip.
    if (!added) {
        host.rollback_txn(actor);
        return std::unexpected(StudioError(added.error()));
    }
    auto commit = host.session.submit_json(entry_meta(actor), "txn.commit", {{"txnId", txn_id}});
    if (!commit) return std::unexpected(StudioError(commit.error()));
    host.push_live_session();
    return json{{"ok", true},
                {"kind", "midi"},
                {"landed", true},
                {"clipId", clip_id},
                {"trackId", track_id},
                {"startTicks", start_ticks},
                {"lengthTicks", length},
                {"noteCount", notes.size()},
                {"seq", commit->seq}};
}

}  // namespace velkor::agent_surface

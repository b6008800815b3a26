/*
 * Reduces stereo audio to minimum/maximum bins, keeps them in small little-endian files and
 * computes missing ones on a pool of threads. Bins come from a whole buffer through
 * `peaks_strided` or piece by piece through `TileStream`; both make the same comparisons, so the
 * results agree bit for bit. A lookup returns the tile decoded from disk or queues a `Job`, whose
 * shared `State` carries one result back to the handle. Queue, thread list, idle count and stop
 * flag share the pool's mutex, while each `State` has a mutex of its own and an atomic cancel
 * flag.
 */
#include "velkor/media/tiles.hpp"

#include <immintrin.h>
#include <pthread.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include "velkor/media/file_replace.hpp"

namespace velkor::media {
namespace {

// Low byte first whatever the host's own order: 0x0102 is stored as 02 01.
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Stores the bit pattern, so infinities and the sign of zero come back unchanged through
// `get_f32`.
void put_f32(std::vector<std::uint8_t>& out, float f) {
    put_u32(out, std::bit_cast<std::uint32_t>(f));
}

// The readers do no bounds check of their own; `decode_tile` compares lengths before it calls
// them.
std::uint16_t get_u16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t get_u32(std::span<const std::uint8_t> b, std::size_t at) {
    // Each byte is widened to unsigned before its shift; as a promoted int, a top byte of 0x80 or
    // more would reach the sign bit.
    return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) |
           (std::uint32_t(b[at + 2]) << 16) | (std::uint32_t(b[at + 3]) << 24);
}
float get_f32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::bit_cast<float>(get_u32(b, at));
}

// Compares bits, not values: a NaN equals the same NaN, and 0.0 differs from -0.0, which `==`
// would treat the other way round.
bool same_bins(const std::vector<PeakBin>& a, const std::vector<PeakBin>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint32_t>(a[i].min) != std::bit_cast<std::uint32_t>(b[i].min) ||
            std::bit_cast<std::uint32_t>(a[i].max) != std::bit_cast<std::uint32_t>(b[i].max))
            return false;
    return true;
}

// An empty file gives an empty vector, not nullopt; `decode_tile` then turns it down as too short.
std::optional<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

bool same_tile(const WaveformTile& a, const WaveformTile& b) {
    return a.samples_per_bin == b.samples_per_bin && same_bins(a.left, b.left) &&
           same_bins(a.right, b.right);
}

namespace {

// Peaks of every `stride`-th sample from `first` on, `n` of them to a bin. One loop for a mono
// list and a channel of stereo frames, so that both give the same bins.
std::vector<PeakBin> peaks_strided(const float* first, std::size_t count, std::size_t stride,
                                   std::size_t samples_per_bin) {
    // Zero samples per bin counts as one, since the division and the loop step below both need a
    // value above zero.
    const std::size_t n = std::max<std::size_t>(samples_per_bin, 1);
    std::vector<PeakBin> bins;
    // Rounds up to count a short last bin: 10 samples at 4 per bin give (10 + 3) / 4 = 3 bins, the
    // last holding 2 samples.
    bins.reserve((count + n - 1) / n);
    for (std::size_t start = 0; start < count; start += n) {
        const std::size_t stop = std::min(start + n, count);
        // Starts inverted, so the first finite sample sets both ends. A bin of nothing but NaN
        // stays inverted.
        PeakBin bin{std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()};
        for (std::size_t i = start; i < stop; ++i) {
            const float s = first[i * stride];
            if (s < bin.min) bin.min = s;
            if (s > bin.max) bin.max = s;
        }
        bins.push_back(bin);
    }
    return bins;
}

}  // namespace

std::vector<PeakBin> compute_peaks_mono(std::span<const float> samples,
                                        std::size_t samples_per_bin) {
    return peaks_strided(samples.data(), samples.size(), 1, samples_per_bin);
}

namespace {

// A bin before its first sample. It must equal the start value in `peaks_strided`, or a streamed
// tile could differ from one computed at once.
constexpr PeakBin kEmptyBin{std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};

}  // namespace

// Opens one tile per requested size; `finish` returns them in this order, a repeated size
// included.
TileStream::TileStream(std::span<const std::uint32_t> samples_per_bin) {
    for (const std::uint32_t spb : samples_per_bin) {
        Open o;
        o.tile.samples_per_bin = spb;
        // The tile records the size as given, even zero, while the count that closes a bin is at
        // least one, as in `peaks_strided`.
        o.n = std::max<std::size_t>(spb, 1);
        o.left = o.right = kEmptyBin;
        open_.push_back(std::move(o));
    }
}

namespace {

// The bins' comparisons in frame order: a value replaces the bin's end only when strictly
// beyond it, so NaN never does and of equal values the first one stays.
void fold_peaks_in_order(std::span<const StereoFrame> frames, PeakBin& l, PeakBin& r) {
    for (const StereoFrame& f : frames) {
        if (f[0] < l.min) l.min = f[0];
        if (f[0] > l.max) l.max = f[0];
        if (f[1] < r.min) r.min = f[1];
        if (f[1] > r.max) r.max = f[1];
    }
}

// The same bins four frames at a time: minps and maxps keep their second operand unless the
// first is strictly beyond it (NaN included), as the comparisons above do. Each of the four
// lanes holds every fourth frame, folded together in frame order of their first frames; only
// where two of them hold equal values of different bits (zeros of both signs) could that order
// differ from the frames' own, and then the run is folded again one frame at a time.
__attribute__((target("avx"))) bool fold_peaks_avx(std::span<const StereoFrame> frames, PeakBin& l,
                                                   PeakBin& r) {
    // Whole groups of four only: of 18 frames, 16 go through the registers and the last 2 through
    // the plain loop.
    const std::size_t n = frames.size() / 4 * 4;
    const float inf = std::numeric_limits<float>::infinity();
    // A register holds four left/right pairs. The bins so far go into the first pair, the other
    // pairs start empty, so earlier values are counted once.
    __m256 lo = _mm256_setr_ps(l.min, r.min, inf, inf, inf, inf, inf, inf);
    __m256 hi = _mm256_setr_ps(l.max, r.max, -inf, -inf, -inf, -inf, -inf, -inf);
    // Reads the frames as one flat run of floats, which relies on `StereoFrame` being two floats
    // without padding.
    const float* p = frames.data()->data();
    for (std::size_t i = 0; i < n; i += 4) {
        const __m256 f = _mm256_loadu_ps(p + 2 * i);
        // The operand order matters: with `lo` first, a NaN sample would be kept as the minimum.
        lo = _mm256_min_ps(f, lo);
        hi = _mm256_max_ps(f, hi);
    }
    alignas(32) float mins[8], maxs[8];
    _mm256_store_ps(mins, lo);
    _mm256_store_ps(maxs, hi);
    PeakBin nl{mins[0], maxs[0]}, nr{mins[1], maxs[1]};
    for (int g = 1; g < 4; ++g) {
        const float ml = mins[2 * g], mr = mins[2 * g + 1];
        const float xl = maxs[2 * g], xr = maxs[2 * g + 1];
        auto differs = [](float a, float b) {
            return a == b && std::bit_cast<std::uint32_t>(a) != std::bit_cast<std::uint32_t>(b);
        };
        // Returning here leaves `l` and `r` as they were passed in, so the caller can fold the
        // same frames again from the same start.
        if (differs(ml, nl.min) || differs(mr, nr.min) || differs(xl, nl.max) ||
            differs(xr, nr.max))
            return false;
        if (ml < nl.min) nl.min = ml;
        if (mr < nr.min) nr.min = mr;
        if (xl > nl.max) nl.max = xl;
        if (xr > nr.max) nr.max = xr;
    }
    // The leftover frames come last in time, so they are folded after the lanes are joined; on
    // equal values the earlier one then stays.
    fold_peaks_in_order(frames.subspan(n), nl, nr);
    l = nl;
    r = nr;
    return true;
}

// Asks the processor once and keeps the answer. `fold_peaks_avx` may run only after a yes, as its
// instructions do not exist on other processors.
bool have_avx() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return yes;
}

void fold_peaks(std::span<const StereoFrame> frames, PeakBin& l, PeakBin& r) {
    // Runs below 16 frames skip the vector path. When it returns false for mixed zeros, control
    // falls through to the ordered loop.
    if (frames.size() >= 16 && have_avx() && fold_peaks_avx(frames, l, r)) return;
    fold_peaks_in_order(frames, l, r);
}

}  // namespace

void TileStream::add(std::span<const StereoFrame> frames) {
    count_ += frames.size();
    // The same comparisons in the same order as peaks_strided, so the same bins.
    for (Open& o : open_) {
        for (std::size_t at = 0; at < frames.size();) {
            // How the input is cut does not matter. With n = 4 and 3 frames filled, adding 6 takes
            // 1 and closes a bin, takes 4 and closes another, then leaves 1 filled.
            const std::size_t take = std::min(o.n - o.filled, frames.size() - at);
            PeakBin l = o.left, r = o.right;
            fold_peaks(frames.subspan(at, take), l, r);
            at += take;
            o.filled += take;
            o.left = l;
            o.right = r;
            // A full bin is closed at once, so `o.n - o.filled` is above zero on the next turn and
            // the loop moves on.
            if (o.filled == o.n) {
                o.tile.left.push_back(l);
                o.tile.right.push_back(r);
                o.left = o.right = kEmptyBin;
                o.filled = 0;
            }
        }
    }
}

// Keeps a short last bin, as `peaks_strided` does. The open tiles are gone afterwards, so a second
// call returns an empty list.
std::vector<WaveformTile> TileStream::finish() {
    std::vector<WaveformTile> out;
    for (Open& o : open_) {
        if (o.filled > 0) {
            o.tile.left.push_back(o.left);
            o.tile.right.push_back(o.right);
        }
        out.push_back(std::move(o.tile));
    }
    open_.clear();
    return out;
}

WaveformTile compute_tile(std::span<const StereoFrame> frames, std::uint32_t samples_per_bin) {
    static_assert(sizeof(StereoFrame) == 2 * sizeof(float));
    // With no frames the pointers stay null, and `peaks_strided` reads nothing because the count
    // is zero. The right channel is the same run begun one float later.
    const float* left = frames.empty() ? nullptr : frames.data()->data();
    return WaveformTile{peaks_strided(left, frames.size(), 2, samples_per_bin),
                        peaks_strided(left ? left + 1 : nullptr, frames.size(), 2, samples_per_bin),
                        samples_per_bin};
}

namespace {

// The bytes of a tile file a chunk at a time (the header, then the bins of each series), so
// that a fine tile of a long file is written without a second copy of it in memory.
class TileChunks {
  public:
    explicit TileChunks(const WaveformTile& tile) : tile_(tile) {}

    // The next chunk; empty once the file is complete.
    std::span<const std::uint8_t> next() {
        // The span returned last time points into this buffer, so it is valid only until the next
        // call.
        buf_.clear();
        if (series_ < 0) {
            for (char c : {'V', 'M', 'T', 'L'})
                buf_.push_back(static_cast<std::uint8_t>(c));
            put_u16(buf_, kTileFileVersion);
            // Two zero bytes that bring the next field to offset 8; `decode_tile` does not read
            // them.
            put_u16(buf_, 0);
            put_u32(buf_, tile_.samples_per_bin);
            put_u32(buf_, static_cast<std::uint32_t>(tile_.left.size()));
            put_u32(buf_, static_cast<std::uint32_t>(tile_.right.size()));
            series_ = 0;
            return buf_;
        }
        // An empty series is stepped over here, not returned as an empty chunk, because an empty
        // chunk tells the reader that the file is complete.
        while (series_ < 2) {
            const auto& bins = series_ == 0 ? tile_.left : tile_.right;
            if (at_ < bins.size()) {
                // `at_` lives on between calls: 10,000 bins leave as one chunk of 8,192 and one of
                // 1,808.
                const std::size_t end = std::min(bins.size(), at_ + kBinsPerChunk);
                for (; at_ < end; ++at_) {
                    put_f32(buf_, bins[at_].min);
                    put_f32(buf_, bins[at_].max);
                }
                return buf_;
            }
            ++series_;
            at_ = 0;
        }
        return {};
    }

  private:
    static constexpr std::size_t kBinsPerChunk = 8192;  // 64 KiB
    // Held by reference, so the tile must outlive this object and stay unchanged while chunks are
    // taken.
    const WaveformTile& tile_;
    std::vector<std::uint8_t> buf_;
    int series_ = -1;  // -1: the header comes next
    std::size_t at_ = 0;
};

}  // namespace

// Joins the same chunks that `write_tile_file` passes on, so both give the same bytes, at 8 per
// bin.
std::vector<std::uint8_t> encode_tile(const WaveformTile& tile) {
    std::vector<std::uint8_t> out;
    out.reserve(kTileHeaderSize + 8 * (tile.left.size() + tile.right.size()));
    TileChunks chunks(tile);
    for (auto chunk = chunks.next(); !chunk.empty(); chunk = chunks.next())
        out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

std::expected<void, MediaError> write_tile_file(const std::filesystem::path& path,
                                                const WaveformTile& tile) {
    TileChunks chunks(tile);
    return replace_file(path, [&chunks] { return chunks.next(); });
}

std::expected<WaveformTile, MediaError> decode_tile(std::span<const std::uint8_t> bytes) {
    // Sixteen bytes cover magic and version, so a 16-byte file of another version is reported as
    // unsupported, not as cut short.
    if (bytes.size() < 16) return std::unexpected(MediaError::tile_truncated_header());
    if (std::memcmp(bytes.data(), "VMTL", 4) != 0)
        return std::unexpected(MediaError::tile_bad_magic());
    const std::uint16_t version = get_u16(bytes, 4);
    if (version != kTileFileVersion)
        return std::unexpected(MediaError::tile_unsupported_version(version));
    if (bytes.size() < kTileHeaderSize) return std::unexpected(MediaError::tile_truncated_header());

    WaveformTile tile;
    tile.samples_per_bin = get_u32(bytes, 8);
    const std::uint32_t counts[2] = {get_u32(bytes, 12), get_u32(bytes, 16)};
    std::size_t at = kTileHeaderSize;
    for (int series = 0; series < 2; ++series) {
        auto& bins = series == 0 ? tile.left : tile.right;
        // Reserve no more than the remaining bytes can hold, whatever the count claims.
        bins.reserve(std::min<std::size_t>(counts[series], (bytes.size() - at) / 8));
        for (std::uint32_t i = 0; i < counts[series]; ++i) {
            // `at` moves only after this check, so it never passes the end and the subtraction
            // cannot wrap.
            if (bytes.size() - at < 8) return std::unexpected(MediaError::tile_truncated_payload());
            bins.push_back({get_f32(bytes, at), get_f32(bytes, at + 4)});
            at += 8;
        }
    }
    return tile;
}

// The bin size is part of the name, so sizes do not overwrite one another: "kick" at 256 becomes
// "kick.256.vmtl".
std::string tile_file_name(std::string_view name, std::uint32_t samples_per_bin) {
    return std::string(name) + "." + std::to_string(samples_per_bin) + ".vmtl";
}

// ---- jobs ----

struct TileJobHandle::State {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<TileJobResult> message;
    // Stays true after the message is taken, so a later wait returns at once instead of blocking.
    bool sent = false;
    std::atomic<bool> cancel{false};

    // The first result wins and later ones are dropped. Waiters are notified after the lock is
    // released, so they do not wake only to block on it.
    void send(TileJobResult result) {
        {
            std::lock_guard lock(mutex);
            if (sent) return;
            message = std::move(result);
            sent = true;
        }
        ready.notify_all();
    }
};

// Only a request: the worker looks at the flag before and after computing, so a computation under
// way runs to its end and its tile is then dropped.
void TileJobHandle::cancel() {
    state_->cancel.store(true);
}

// nullopt means either that time ran out or that the result was already taken.
std::optional<TileJobResult> TileJobHandle::wait_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    if (!state_->ready.wait_for(lock, timeout, [&] { return state_->sent; })) return std::nullopt;
    std::optional<TileJobResult> out = std::move(state_->message);
    // A moved-from optional still holds a value, so it must be reset for later waits to see that
    // the result is gone.
    state_->message.reset();
    return out;
}

TileJobResult TileJobHandle::wait() {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return state_->sent; });
    if (!state_->message) return std::unexpected(std::string("no result"));
    TileJobResult out = std::move(*state_->message);
    state_->message.reset();
    return out;
}

std::size_t TileWorkers::default_worker_count() {
    const unsigned hw = std::thread::hardware_concurrency();
    // `hardware_concurrency` may return 0 when the count is unknown, which becomes 1; 16 hardware
    // threads become 4.
    return std::clamp<std::size_t>(hw, 1, 4);
}

TileWorkers& TileWorkers::shared() {
    static TileWorkers workers;
    return workers;
}

TileWorkers::TileWorkers(std::size_t max_workers)
    : max_workers_(std::max<std::size_t>(max_workers, 1)) {}

TileWorkers::~TileWorkers() {
    // Jobs not yet begun are taken out under the lock and answered with "cancelled", so nobody
    // waits on them forever; jobs already running finish first.
    std::deque<Job> left;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        left.swap(queue_);
    }
    wake_.notify_all();
    for (auto& job : left)
        job.state->send(std::unexpected(std::string("cancelled")));
    // Joined without the mutex, which each worker needs in order to see `stopping_` and leave.
    for (auto& t : threads_)
        t.join();
}

std::size_t TileWorkers::threads_started() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

TileLookup TileWorkers::get_or_spawn(const std::filesystem::path& dir, std::string_view name,
                                     SharedFrames frames, std::uint32_t samples_per_bin) {
    return get_or_spawn(dir, name, std::move(frames), samples_per_bin, std::nullopt);
}

TileLookup TileWorkers::get_or_spawn(const std::filesystem::path& dir, std::string_view name,
                                     SharedFrames frames, std::uint32_t samples_per_bin,
                                     std::optional<WaveformTile> made) {
    const auto path = dir / tile_file_name(name, samples_per_bin);
    // A file that is missing or does not decode is no error here: a new job makes the tile and
    // writes the file again.
    if (auto bytes = read_whole_file(path)) {
        if (auto tile = decode_tile(*bytes)) return std::move(*tile);
    }

    auto state = std::make_shared<TileJobHandle::State>();
    TileJobHandle handle(state);
    bool no_worker = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(Job{state, path, std::move(frames), samples_per_bin, std::move(made)});
        // A thread is started only when jobs outnumber idle workers. A worker counts as idle until
        // it has woken, so two quick jobs with one idle worker start a second thread.
        if (queue_.size() > idle_ && threads_.size() < max_workers_) {
            try {
                const std::size_t index = threads_.size();
                threads_.emplace_back([this, index] { worker_loop(index); });
            } catch (const std::system_error&) {
                // Jobs wait for the workers already running; with none at all, nobody would run it.
                if (threads_.empty()) {
                    // The lock has been held since the push, so the last entry is still this job.
                    queue_.pop_back();
                    no_worker = true;
                }
            }
        }
    }
    if (no_worker)
        state->send(std::unexpected(std::string("failed to spawn thread")));
    else
        wake_.notify_one();
    return handle;
}

void TileWorkers::worker_loop(std::size_t index) {
    // Linux allows 15 characters in a thread name; the prefix takes 12 and the modulo leaves at
    // most 3 digits.
    const std::string name = "velkor-tile-" + std::to_string(index % 1000);
    pthread_setname_np(pthread_self(), name.c_str());
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        --idle_;
        // Reached with an empty queue only when stopping, since the wait ends for no other reason.
        if (queue_.empty()) return;  // stopping
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // Unlocked while the job runs, so that lookups can queue more and other workers can take
        // it.
        lock.unlock();
        run_job(job);
        // Lets go of the job's frames and state before the lock is taken again, so a large buffer
        // is not freed under it.
        job = Job{};
        lock.lock();
    }
}

void TileWorkers::run_job(Job& job) {
    auto& state = *job.state;
    if (state.cancel.load()) {
        state.send(std::unexpected(std::string("cancelled")));
        return;
    }
    // Stands in for a null `job.frames`; the tile then has no bins.
    static const StereoFrames kNone;
    WaveformTile tile = job.made ? std::move(*job.made)
                                 : compute_tile(job.frames ? *job.frames : kNone,
                                                job.samples_per_bin);
    // Checked again after the long step, so a job cancelled meanwhile writes no file.
    if (state.cancel.load()) {
        state.send(std::unexpected(std::string("cancelled")));
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(job.path.parent_path(), ec);
    // A read-only package still gets its tile in memory; the file comes next time.
    (void)write_tile_file(job.path, tile);
    // Comes last because it moves the tile away, and so that the write has been tried by the time
    // a waiter wakes.
    state.send(std::move(tile));
}

TileLookup get_or_spawn(const std::filesystem::path& dir, std::string_view name,
                        SharedFrames frames, std::uint32_t samples_per_bin,
                        std::optional<WaveformTile> made) {
    return TileWorkers::shared().get_or_spawn(dir, name, std::move(frames), samples_per_bin,
                                              std::move(made));
}

}  // namespace velkor::media

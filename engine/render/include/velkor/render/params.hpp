#pragma once
// The lock-free parameter block shared by the control side (writer) and the
// render core (reader). Every value is a single relaxed atomic cell; all
// storage is made at construction and never grows or moves, so the audio
// thread reads it with plain loads and no lock. Setters clamp, so the reader
// never validates.
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace velkor::render {

// A 32-bit float held as its bit pattern in a 32-bit atomic.
class AtomicF32 {
  public:
    AtomicF32() noexcept = default;
    explicit AtomicF32(float v) noexcept : bits_(std::bit_cast<std::uint32_t>(v)) {}
    float load() const noexcept {
        return std::bit_cast<float>(bits_.load(std::memory_order_relaxed));
    }
    void store(float v) noexcept {
        bits_.store(std::bit_cast<std::uint32_t>(v), std::memory_order_relaxed);
    }
    std::uint32_t load_bits() const noexcept { return bits_.load(std::memory_order_relaxed); }
    // Atomic maximum on the bit pattern: numeric maximum for non-negative
    // floats. Zero, negative and NaN values are ignored.
    void raise(float v) noexcept {
        if (!(v > 0.0f)) return;
        const std::uint32_t b = std::bit_cast<std::uint32_t>(v);
        std::uint32_t cur = bits_.load(std::memory_order_relaxed);
        while (cur < b && !bits_.compare_exchange_weak(cur, b, std::memory_order_relaxed)) {
        }
    }
    // Returns the held value and resets it to 0.
    float take() noexcept {
        return std::bit_cast<float>(bits_.exchange(0, std::memory_order_relaxed));
    }

  private:
    std::atomic<std::uint32_t> bits_{0};
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

inline constexpr std::size_t kEqBands = 4;
inline constexpr std::size_t kMaxEdges = 512;
inline constexpr std::size_t kMaxNodes = 32;
inline constexpr std::size_t kMaxFxSlots = 256;
inline constexpr std::size_t kFxCellsPerSlot = 32;
inline constexpr std::size_t kFxCells = kMaxFxSlots * kFxCellsPerSlot;  // 8192

inline constexpr std::array<float, kEqBands> kEqDefaultFreqs{80.0f, 400.0f, 2500.0f, 8000.0f};
inline constexpr float kEqDefaultQ = 0.71f;

struct EqBandAtomic {
    AtomicF32 freq_hz;
    AtomicF32 gain_db;
    AtomicF32 q;
};

struct EqBandValue {
    float freq_hz;
    float gain_db;
    float q;
};

enum class Send : std::uint8_t { A = 0, B = 1 };

// One track slot's mixer values.
struct TrackParamAtomic {
    std::array<EqBandAtomic, kEqBands> eq;
    AtomicF32 gain_db{0.0f};
    AtomicF32 pan{0.0f};
    AtomicF32 send_a{0.0f};  // linear level into the reverb return
    AtomicF32 send_b{0.0f};  // linear level into the delay return
    std::atomic<bool> mute{false};
    std::atomic<bool> solo{false};

    TrackParamAtomic() noexcept;
};

class EngineParams {
  public:
    explicit EngineParams(std::size_t track_slots);
    EngineParams(const EngineParams&) = delete;
    EngineParams& operator=(const EngineParams&) = delete;

    // The block is shared by reference counting between host and audio thread.
    static std::shared_ptr<EngineParams> create(std::size_t track_slots);

    // ---- writers (control side); values are clamped, bad indices ignored ----
    void set_track_gain_db(std::size_t track, float db) noexcept;
    void set_track_pan(std::size_t track, float pan) noexcept;
    void set_track_send(std::size_t track, Send which, float level) noexcept;
    void set_track_mute(std::size_t track, bool on) noexcept;
    void set_track_solo(std::size_t track, bool on) noexcept;
    void set_track_eq(std::size_t track, std::size_t band, float freq_hz, float gain_db,
                      float q) noexcept;
    void clear_track_solos_from(std::size_t first) noexcept;
    void set_master_gain_db(float db) noexcept;
    void set_limiter(bool enabled, float ceiling_db, float release_ms) noexcept;
    void set_metronome_grid(std::uint32_t tempo_num, std::uint32_t tempo_den,
                            std::uint64_t anchor_ticks, std::uint32_t beats_per_bar) noexcept;
    void set_metronome_level(float level) noexcept;
    void set_metronome_enabled(bool on) noexcept;

    // Table cells, written by the graph parameter sync. Indices beyond a table
    // are ignored; the sync clamps edge levels and node gains itself.
    void set_edge_level(std::size_t edge, float level) noexcept;
    void set_node_gain_db(std::size_t node, float db) noexcept;
    void set_fx_param(std::size_t cell, float value) noexcept;  // unclamped; NaN means "not set"
    void set_fx_bypass(std::size_t slot, bool on) noexcept;

    // ---- readers (audio thread); plain relaxed loads ----
    std::size_t track_slots() const noexcept { return track_count_; }
    // Track values beyond the slot count read as zero (EQ bands as 1000 Hz,
    // 0 dB, Q 0.71), off for the flags.
    float track_gain_db(std::size_t track) const noexcept;
    float track_pan(std::size_t track) const noexcept;
    float track_send(std::size_t track, Send which) const noexcept;
    bool track_mute(std::size_t track) const noexcept;
    bool track_solo(std::size_t track) const noexcept;
    EqBandValue track_eq(std::size_t track, std::size_t band) const noexcept;

    // Table cells beyond a table read as 0 (off for bypass flags).
    float edge_level(std::size_t edge) const noexcept;
    float node_gain_db(std::size_t node) const noexcept;
    float fx_param(std::size_t cell) const noexcept;
    bool fx_bypassed(std::size_t slot) const noexcept;

    float master_gain_db() const noexcept { return master_gain_db_.load(); }
    bool limiter_enabled() const noexcept {
        return limiter_enabled_.load(std::memory_order_relaxed);
    }
    float limiter_ceiling_db() const noexcept { return limiter_ceiling_db_.load(); }
    float limiter_release_ms() const noexcept { return limiter_release_ms_.load(); }
    float reverb_damping() const noexcept { return reverb_damping_.load(); }
    float reverb_size() const noexcept { return reverb_size_.load(); }
    float reverb_return_db() const noexcept { return reverb_return_db_.load(); }
    float delay_return_db() const noexcept { return delay_return_db_.load(); }
    std::uint32_t delay_frames() const noexcept {
        return delay_frames_.load(std::memory_order_relaxed);
    }
    float delay_feedback() const noexcept { return delay_feedback_.load(); }
    float delay_tone() const noexcept { return delay_tone_.load(); }
    float click_level() const noexcept { return click_level_.load(); }
    std::uint32_t tempo_num() const noexcept { return tempo_num_.load(std::memory_order_relaxed); }
    std::uint32_t tempo_den() const noexcept { return tempo_den_.load(std::memory_order_relaxed); }
    std::uint64_t anchor_ticks() const noexcept {
        return anchor_ticks_.load(std::memory_order_relaxed);
    }
    std::uint32_t beats_per_bar() const noexcept {
        return beats_per_bar_.load(std::memory_order_relaxed);
    }
    bool metronome_enabled() const noexcept {
        return metronome_enabled_.load(std::memory_order_relaxed);
    }

  private:
    TrackParamAtomic* track(std::size_t i) noexcept {
        return i < track_count_ ? &tracks_[i] : nullptr;
    }
    const TrackParamAtomic* track(std::size_t i) const noexcept {
        return i < track_count_ ? &tracks_[i] : nullptr;
    }

    std::size_t track_count_;
    std::unique_ptr<TrackParamAtomic[]> tracks_;
    std::array<AtomicF32, kMaxEdges> edge_levels_{};
    std::array<AtomicF32, kMaxNodes> node_gains_db_{};
    std::array<AtomicF32, kFxCells> fx_params_{};
    std::array<std::atomic<bool>, kMaxFxSlots> fx_bypass_{};
    std::atomic<std::uint64_t> anchor_ticks_{0};
    AtomicF32 master_gain_db_{0.0f};
    AtomicF32 limiter_ceiling_db_{-1.0f};
    AtomicF32 limiter_release_ms_{50.0f};
    AtomicF32 reverb_damping_{0.35f};
    AtomicF32 reverb_size_{0.84f};
    AtomicF32 reverb_return_db_{0.0f};
    AtomicF32 delay_return_db_{0.0f};
    std::atomic<std::uint32_t> delay_frames_{18000};  // 375 ms at 48 kHz
    AtomicF32 delay_feedback_{0.35f};
    AtomicF32 delay_tone_{0.4f};
    AtomicF32 click_level_{0.25118864f};  // -12 dB
    std::atomic<std::uint32_t> tempo_num_{120};
    std::atomic<std::uint32_t> tempo_den_{1};
    std::atomic<std::uint32_t> beats_per_bar_{4};
    std::atomic<bool> limiter_enabled_{false};
    std::atomic<bool> metronome_enabled_{false};
};

}  // namespace velkor::render

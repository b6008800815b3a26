#pragma once
// Helper threads for the render core: a fixed set of named threads, started
// with the pool and joined when it goes, that each run the core's round work
// whenever the core opens a round. A helper waits for the next round by
// spinning a bounded number of times, then sleeping on the round counter
// (a futex wait); it never allocates, locks or logs once started. What a
// round does, and when it is complete, is the core's business: a helper that
// wakes late for a round finds nothing left to claim and waits again.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

namespace velkor::render {

// A wait that spins briefly, then yields its core at each turn, so that a
// thread it waits for which shares its core (a busy machine) runs meanwhile.
class SpinWait {
  public:
    void once() noexcept;

  private:
    int turns_ = 0;
};

// Shares a round's steps among its participants by their recent costs: the
// costliest first, each to the participant with the least so far (`load`,
// each participant's cost already given it, updated), ties to the lowest;
// a step of no cost yet counts as the least of all, so that a schedule not yet
// timed goes round the participants in turn. Each participant then takes the
// same steps round after round, their state still in its core's caches, and
// others' only once its own are done. `home` (step -> participant) and `by_cost`
// (scratch) hold at least cost.size().
void share_steps(std::span<const float> cost, std::span<float> load,
                 std::span<std::uint32_t> by_cost, std::span<std::uint8_t> home) noexcept;

// Whether the steps may keep their homes of the rounds before (`kept`, step ->
// participant) rather than take a new sharing whose loads are `shared` (as
// share_steps leaves them): while the largest load the kept homes give, by the
// same costs and with `first` already the first participant's, is at most
// (1 + margin) times the new sharing's largest. Never while a step is untimed
// (cost 0) or a kept home is no participant. Costs measured on a busy machine
// vary from round to round, and a step moved to another core takes its state
// there. `scratch` holds at least shared.size() floats.
[[nodiscard]] bool keep_homes(std::span<const float> cost, std::span<const std::uint8_t> kept,
                              std::span<const float> shared, float first, float margin,
                              std::span<float> scratch) noexcept;

// The runs from one timing of a run's steps alone to the next: 256, or 2048 once the steps
// alone took twice the time per frame above which they are shared (`threshold`) or more. Each
// timing renders its runs alone, which costs the most where sharing gains the most; steps that
// heavy seldom come down to the threshold before the next.
[[nodiscard]] std::uint32_t runs_between_solo_timings(double solo_cost, double threshold) noexcept;

// The most helpers any pool starts, whatever the machine or the setting says.
inline constexpr std::size_t kMaxRenderHelpers = 31;

class RenderPool {
  public:
    // Round work: `work(context, participant)` with participant 1..helpers().
    using Work = void (*)(void* context, std::size_t participant) noexcept;

    // Starts `helpers` threads named "<name>-<n>" (cut to the 15 characters
    // Linux keeps); a thread that cannot be started throws std::runtime_error.
    explicit RenderPool(std::size_t helpers, const char* name = "velkor-rnd");
    ~RenderPool();
    RenderPool(const RenderPool&) = delete;
    RenderPool& operator=(const RenderPool&) = delete;

    [[nodiscard]] std::size_t helpers() const noexcept { return threads_.size(); }

    // The helpers for a render on this machine: one thread per core this
    // process may run on beside the rendering thread itself, at most `most`
    // (the setting; 0 = no helpers).
    [[nodiscard]] static std::size_t helpers_for(std::size_t most) noexcept;

    // The work every helper runs in each round. Set before the first round,
    // by the one core that uses the pool.
    void set_work(Work work, void* context) noexcept;

    // Opens a round: every helper runs the work once more. Does not wait.
    void open_round() noexcept;

  private:
    void run(std::size_t participant) noexcept;

    std::atomic<std::uint32_t> round_{0};
    std::atomic<std::uint32_t> sleepers_{0};
    std::atomic<bool> stop_{false};
    std::atomic<Work> work_{nullptr};
    std::atomic<void*> context_{nullptr};
    std::vector<std::thread> threads_;
};

}  // namespace velkor::render

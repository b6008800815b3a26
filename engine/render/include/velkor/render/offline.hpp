#pragma once
// Offline rendering: a render core of its own (no click, no loudness sender)
// driven block by block from commands scheduled at frame positions, faster
// than real time and without a device.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "velkor/render/core.hpp"

namespace velkor::render {

struct ManualRendererConfig {
    std::size_t track_slots = 1;
    std::size_t command_capacity = kCommandCapacity;
    std::size_t drop_capacity = kDropCapacity;
    RenderCoreConfig core{1, 48000, false};
};

struct ScheduledCommand {
    ScheduledCommand() = default;
    ScheduledCommand(RenderCommand c, std::uint64_t at) noexcept
        : command(std::move(c)), frame(at) {}
    RenderCommand command;
    std::uint64_t frame = 0;
};

class ManualRenderer {
  public:
    explicit ManualRenderer(const ManualRendererConfig& config);
    ~ManualRenderer();
    ManualRenderer(const ManualRenderer&) = delete;
    ManualRenderer& operator=(const ManualRenderer&) = delete;

    RenderCore& core() noexcept { return *core_; }
    CommandQueue& commands() noexcept { return *channels_.commands; }
    CaptureQueue& captures() noexcept { return *channels_.capture; }
    const std::shared_ptr<EngineParams>& params() const noexcept { return params_; }
    const std::shared_ptr<MeterBank>& meters() const noexcept { return meters_; }
    const std::shared_ptr<EngineStats>& stats() const noexcept { return stats_; }

  private:
    std::shared_ptr<EngineParams> params_;
    std::shared_ptr<MeterBank> meters_;
    std::shared_ptr<EngineStats> stats_;
    CoreChannels channels_;
    std::unique_ptr<RenderCore> core_;
    std::unique_ptr<DropThread> drop_;
};

// Renders exactly `total_frames` frames. Blocks are at most `block` frames
// and are cut at every scheduled command's frame, so each command takes
// effect exactly there; commands at or past the end are never sent.
[[nodiscard]] std::vector<Frame2> render_offline_with(ManualRenderer& renderer,
                                                      std::vector<ScheduledCommand> schedule,
                                                      std::uint64_t total_frames,
                                                      std::size_t block);

// The same into a buffer the caller owns (total_frames stereo frames), with
// no allocation of its own once the schedule is sorted. `rendered`, when
// given, is told after each block how many frames from the start are final,
// for a reader on another thread (a LoudnessFollower) to take them as they come.
void render_offline_into(ManualRenderer& renderer, std::vector<ScheduledCommand>& schedule,
                         Frame2* out, std::uint64_t total_frames, std::size_t block,
                         const std::function<void(std::uint64_t)>& rendered = {});

}  // namespace velkor::render

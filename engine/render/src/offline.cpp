/*
 * Renders a set number of frames on the calling thread, splitting blocks so that each command is
 * queued just before the frame it is scheduled for. The core may leave the end of a block
 * unwritten until the next one, so progress counts only written frames, and the last tail is
 * finished after the loop.
 */
#include "velkor/render/offline.hpp"

#include <algorithm>

namespace velkor::render {

ManualRenderer::ManualRenderer(const ManualRendererConfig& config)
    : params_(EngineParams::create(config.track_slots)),
      meters_(std::make_shared<MeterBank>(
          std::max<std::size_t>(config.core.max_tracks, config.track_slots))),
      stats_(std::make_shared<EngineStats>()),
      channels_(CoreChannels::make(config.command_capacity, config.drop_capacity, 0)) {
    RenderCoreConfig cc = config.core;
    cc.click_output = false;
    core_ = std::make_unique<RenderCore>(cc, params_, meters_, channels_, stats_);
    drop_ = std::make_unique<DropThread>(channels_.drop, "velkor-off-drop",
                                         "spawn offline drop thread");
}

ManualRenderer::~ManualRenderer() {
    // The core goes first, so the drop thread is still there while it is torn down.
    core_.reset();
    drop_.reset();
}

void render_offline_into(ManualRenderer& r, std::vector<ScheduledCommand>& schedule, Frame2* out,
                         std::uint64_t total_frames, std::size_t block,
                         const std::function<void(std::uint64_t)>& rendered) {
    // Commands for the same frame keep their given order. The caller's list is sorted in place and
    // its queued commands are moved out. Those at or past total_frames are not queued.
    std::stable_sort(
        schedule.begin(), schedule.end(),
        [](const ScheduledCommand& a, const ScheduledCommand& b) { return a.frame < b.frame; });
    const std::uint64_t step = std::max<std::size_t>(block, 1);
    std::size_t next = 0;
    std::uint64_t p = 0;
    while (p < total_frames) {
        while (next < schedule.size() && schedule[next].frame <= p) {
            // A command that does not fit is discarded.
            (void)r.commands().try_enqueue(std::move(schedule[next].command));
            ++next;
        }
        // With blocks of 512, a command at 700 and 1024 frames in total, the blocks are 512, 188
        // and 324 frames.
        std::uint64_t end = total_frames;
        if (next < schedule.size() && schedule[next].frame > p)
            end = std::min(end, schedule[next].frame);
        const std::uint64_t n = std::max<std::uint64_t>(1, std::min(step, end - p));
        // A block's last returns and master section go with the next block's
        // first tracks: the frames they write are reported once written.
        RenderCore& core = r.core();
        core.render_leaving_tail(out[p].data(), static_cast<std::size_t>(n));
        p += n;
        if (rendered) rendered(p - core.left_tail_frames());
    }
    // With no tail left, the loop's last report already covered everything. Otherwise the tail is
    // still to be written, so out must stay valid until this call returns.
    if (r.core().left_tail_frames() == 0) return;
    r.core().finish_left_tail();
    if (rendered) rendered(total_frames);
}

std::vector<Frame2> render_offline_with(ManualRenderer& r, std::vector<ScheduledCommand> schedule,
                                        std::uint64_t total_frames, std::size_t block) {
    std::vector<Frame2> out(total_frames, Frame2{0.0f, 0.0f});
    render_offline_into(r, schedule, out.data(), total_frames, block);
    return out;
}

}  // namespace velkor::render

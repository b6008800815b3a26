// The sounds panel's side of the view model: a dropped sound snapped to the
// grid and imported onto a track.
#include <QString>

#include <algorithm>
#include <filesystem>

#include "velkor/studio/view_model/musical_time.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "view_model_toast.hpp"

namespace velkor::studio {

namespace {

// Grid spacing in ticks, where 0 means no snapping. A whole note is 3840 ticks, so in 6/8 a beat
// is 480, a bar 2880 and a division 120.
int64_t grid_step(const engine_client::StudioTimeSignature& signature, StudioSnapMode mode) {
    if (signature.beatUnit <= 0) return 0;
    const int64_t beat = 3840 / signature.beatUnit;
    switch (mode) {
        case StudioSnapMode::off:
            return 0;
        case StudioSnapMode::bar:
            return beat * signature.beatsPerBar;
        case StudioSnapMode::beat:
            return beat;
        case StudioSnapMode::division:
            return beat < 4 ? 1 : beat / 4;
    }
    return 0;
}

// Holds the engine, not the view model: the answer is told even if the
// studio closes meanwhile.
foundation::MainTask import_sound(std::shared_ptr<StudioEngineProtocol> engine, std::string path,
                                  Uuid trackID, int64_t ticks, std::string name) {
    const StudioCommandResult r = co_await engine->importAudio(path, trackID, ticks);
    if (r.ok)
        detail::toast("Added " + name + ". Undo takes it straight back off.",
            foundation::ToastStyle::Success, 3);
    else
        detail::toast(r.message.value_or("Could not add " + name + "."), foundation::ToastStyle::Warning, 3);
}

}  // namespace

// Snaps to the nearest grid line counted from the anchor; a tie goes to the earlier line. With
// step 960 and anchor 100, tick 1600 is 1500 past the anchor, nearer 1920 than 960, and lands at
// 2020.
int64_t sound_drop_ticks(int64_t ticks, const engine_client::StudioTimeSignature& signature,
                         StudioSnapMode mode, int64_t anchor) {
    int64_t at = ticks;
    if (const int64_t step = grid_step(signature, mode); step >= 1) {
        const int64_t d = ticks - anchor;
        // Rounding down matters before the anchor: an offset of -800 must lie between -960 and 0,
        // and so snaps to -960.
        const int64_t lower = floor_div(d, step) * step;
        const int64_t upper = lower + step;
        at = anchor + ((upper - d < d - lower) ? upper : lower);
    }
    // Clamped last, so a line before the project start becomes 0 even if 0 is not on the grid.
    return std::max<int64_t>(0, at);
}

void StudioViewModel::placeSound(const std::string& path, const Uuid& trackID, int64_t ticks) {
    if (!snapshot_) {
        detail::toast("Create or open a project before adding a sound.", foundation::ToastStyle::Warning, 3);
        return;
    }
    const std::string name = std::filesystem::path(path).stem().string();
    const int64_t at =
        sound_drop_ticks(ticks, snapshot_->timeSignature, snapMode_, snapshot_->phaseAnchorTicks);
    // Not waited for: the result reaches the user as a toast.
    import_sound(engine_, path, trackID, at, name);
}

}  // namespace velkor::studio

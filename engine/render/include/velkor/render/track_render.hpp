#pragma once
// One frame of a track (clips, instrument, session crossfade, effect chain,
// fader, pan, mute and solo, channel EQ, sends), one frame of an instrument,
// and the effect chain walk. Audio thread only; nothing here allocates.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "velkor/render/fx_eq.hpp"
#include "velkor/render/graph_build.hpp"
#include "velkor/render/session.hpp"
#include "velkor/render/voices.hpp"

namespace velkor::render {

inline constexpr float kGainStep = 1.0f / 240.0f;
inline constexpr float kPanStep = 1.0f / 120.0f;

// The mixing state of one track slot of the core.
struct TrackState {
    std::array<std::uint64_t, kLaneSlots> cursors{};
    Ramp fader{1.0f, kGainStep};
    Ramp audible{1.0f, kGainStep};
    Ramp pan{0.0f, kPanStep};
    float pan_l = 1.0f, pan_r = 1.0f, pan_for = 0.0f;
    Ramp send_a{0.0f, kGainStep};
    Ramp send_b{0.0f, kGainStep};
    float lane_db = 0.0f, lane_lin = 1.0f;
    float peak_l = 0.0f, peak_r = 0.0f;
    double sumsq = 0.0;
    EqBank eq;

    TrackState(std::uint32_t sample_rate) noexcept : eq(sample_rate, 240) {}
};

struct TrackTargets {
    float fader = 0.0f;  // linear, 0 when not audible
    float audible = 0.0f;
    float pan = 0.0f;
    float send_a = 0.0f;
    float send_b = 0.0f;
};

struct TrackFrameIn {
    std::span<RtFx> fx;             // the track's effect range
    std::span<const Frame2> nodes;  // for sidechain keys
    RtTrack* current = nullptr;
    RtTrack* retiring = nullptr;
    std::uint64_t playhead = 0;
    std::size_t live_notes = 0;
    Frame2 input{0.0f, 0.0f};
    TrackState* state = nullptr;
    NoteOut* scratch = nullptr;
    float transport_fade = 0.0f;
    float crossfade = 1.0f;
    TrackTargets targets;
    std::optional<std::uint8_t> send_a_lane, send_b_lane;
    bool loop_wrap = false;
    bool playing = false;
};

struct TrackFrameOut {
    Frame2 post{0.0f, 0.0f};
    Frame2 pre{0.0f, 0.0f};
    float send_a = 0.0f;
    float send_b = 0.0f;
    bool underrun = false;
};

// The value of a track's lane slot at the playhead, through the slot's
// cursor; none when the track does not have that lane.
inline std::optional<float> track_lane_value(
    const RtTrack& track, std::size_t slot, std::uint64_t playhead,
    std::array<std::uint64_t, kLaneSlots>& cursors) noexcept {
    if (slot >= track.lanes.size() || !track.lanes[slot]) return std::nullopt;
    return track.lanes[slot]->value_at(playhead,
                                       cursors[slot < kLaneSlots ? slot : kLaneSlots - 1]);
}

// The sum of a track's clips under the playhead; raises `underrun` when a
// clip's audio ends before the clip does.
[[nodiscard]] Frame2 render_clips(const RtTrack& track, std::uint64_t playhead,
                                  bool& underrun) noexcept;

[[nodiscard]] Frame2 render_instrument_frame(RtTrack& track,
                                             std::array<std::uint64_t, kLaneSlots>& cursors,
                                             std::uint64_t playhead, NoteOut& scratch,
                                             bool loop_wrap) noexcept;

[[nodiscard]] Frame2 run_fx_chain(std::span<RtFx> units, std::span<const Frame2> nodes,
                                  std::uint64_t playhead, const Frame2& input) noexcept;

[[nodiscard]] TrackFrameOut render_track_frame(const TrackFrameIn& in) noexcept;

// ---- runs: the same walks over consecutive frames ---------------------------

// The longest run of frames the core renders through a step at once; node
// slot buffers hold this many frames each. A bounce's 512-frame block is then
// one round of the helpers, whose fixed costs (their wake, the planning
// between rounds, each step's timing and commit) come once a block.
inline constexpr std::size_t kRunFrames = 512;

// A track over a run of frames in which nothing but ramps and fades changes:
// the transport either sounds on every frame or on none, the crossfade is
// either running on every frame or on none, and only the first frame can
// follow a loop jump. Gives, frame for frame, what render_track_frame gives.
struct TrackRunIn {
    std::span<RtFx> fx;
    const Frame2* nodes = nullptr;  // node slot buffers of kRunFrames frames (sidechain keys)
    std::size_t node_slots = 0;
    RtTrack* current = nullptr;
    RtTrack* retiring = nullptr;
    const std::uint64_t* playheads = nullptr;
    const float* transport_fade = nullptr;
    const float* crossfade = nullptr;
    // What the caller found once for the run (false where it did not look; the frames are the
    // same either way): every playhead one after the one before, and the crossfade at 1 or
    // above on every frame.
    bool consecutive = false;
    bool crossfade_whole = false;
    std::size_t frames = 0;
    bool sounding = false;  // playing with the transport fade above 0
    std::size_t live_notes = 0;
    const Frame2* input = nullptr;  // what was routed into the track's slot
    Frame2* work = nullptr;         // 4 x kRunFrames frames of scratch
    TrackState* state = nullptr;
    NoteOut* scratch = nullptr;
    TrackTargets targets;
    std::optional<std::uint8_t> send_a_lane, send_b_lane;
    bool loop_wrap = false;  // of the first frame
    Frame2* post = nullptr;  // outputs, `frames` each
    Frame2* pre = nullptr;   // null where nothing feeds from before the fader
    float* send_a = nullptr;
    float* send_b = nullptr;
    // When not null, [0] and [1] take send a's and b's level where it is the same on every frame
    // of the run, else NaN. A send that stands on one level from the run's first frame then
    // leaves its array unwritten: only the NaN case reads the array.
    float* send_levels = nullptr;
};

// Returns the underrun flag.
bool render_track_run(const TrackRunIn& in) noexcept;

// run_fx_chain over a run, in place.
void run_fx_chain_run(std::span<RtFx> units, const Frame2* nodes, std::size_t node_slots,
                      const std::uint64_t* playheads, Frame2* io, std::size_t frames) noexcept;

}  // namespace velkor::render

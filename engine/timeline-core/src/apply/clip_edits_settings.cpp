// The settings of one clip: gain, mute, fades, the crossfade at a joint,
// warp, phase anchor and label. Each is undone by the same command carrying
// the value the clip held before.

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "apply/clip_edits.hpp"
#include "velkor/timeline_core/read_error.hpp"

namespace velkor::timeline_core {

namespace {

using K = CommandErrorKind;

// The position is used without a bounds check, so it must come from a successful look-up on this
// same project. The reference holds only while no clip on the track is added, removed or
// reordered.
Clip& clip_at(Project& project, ClipPos pos) {
    return project.tracks[pos.track].clips[pos.clip];
}

std::string track_id_at(const Project& project, ClipPos pos) {
    return project.tracks[pos.track].id;
}

}  // namespace

ApplyResult apply_one(Project& project, const ClipSetGain& cmd) {
    // The gain is checked before the clip is looked up, so a command with both a bad gain and an
    // unknown clip is refused for the gain.
    if (auto ok = check_gain_db("clip.setGain", cmd.gain_db); !ok)
        return std::unexpected(ok.error());
    auto pos = require_clip_pos(project, cmd.clip_id);
    if (!pos) return std::unexpected(pos.error());
    Clip& clip = clip_at(project, *pos);
    // The undo takes the exact stored gain, not the float gain_db, which may have lost digits in
    // narrowing. It has to be captured before the write below.
    ClipSetGain inverse{cmd.clip_id, clip.gain};
    clip.gain = cmd.gain_db;
    clip.gain_db = static_cast<float>(cmd.gain_db.as_f64());
    return CmdEffect::single(std::move(inverse), ChangeScope::clips(track_id_at(project, *pos)));
}

ApplyResult apply_one(Project& project, const ClipMute& cmd) {
    auto pos = require_clip_pos(project, cmd.clip_id);
    if (!pos) return std::unexpected(pos.error());
    Clip& clip = clip_at(project, *pos);
    // The undo carries offline only where this command sets it. A plain mute therefore leaves
    // offline alone in both directions, while one that carries offline gives back the flag held
    // before.
    ClipMute inverse{cmd.clip_id, clip.muted,
                     cmd.offline ? std::optional<bool>(clip.offline) : std::nullopt};
    clip.muted = cmd.muted;
    if (cmd.offline) clip.offline = *cmd.offline;
    return CmdEffect::single(std::move(inverse), ChangeScope::clips(track_id_at(project, *pos)));
}

ApplyResult apply_one(Project& project, const ClipFadeSet& cmd) {
    auto pos = require_audio_clip(project, cmd.clip_id, "clip.fade.set");
    if (!pos) return std::unexpected(pos.error());
    Clip& clip = clip_at(project, *pos);
    // A fade as long as the clip passes, and so does length 0. On a clip of 480 ticks, 480 is
    // accepted and 481 refused.
    if (cmd.length_ticks > clip.length_ticks)
        return command_failure(K::OutOfRange, fmt::format("fade of {} ticks exceeds clip length {}",
                                                          cmd.length_ticks, clip.length_ticks));
    // One reference serves both the capture of the old fade and the write of the new one, so the
    // two cannot end up on different edges.
    FadeSpec& fade = cmd.edge == FadeEdge::In ? clip.fade_in : clip.fade_out;
    ClipFadeSet inverse{cmd.clip_id, cmd.edge, fade.length_ticks, fade.curve};
    fade = FadeSpec{cmd.length_ticks, cmd.shape};
    const std::string track_id = track_id_at(project, *pos);
    // This has to follow the write, so that it works from the new fade.
    rematerialize_clip(project, pos->track, pos->clip);
    return CmdEffect::single(std::move(inverse), ChangeScope::clips(track_id));
}

ApplyResult apply_one(Project& project, const ClipCrossfadeSet& cmd) {
    static constexpr std::string_view kName = "clip.crossfade.set";
    auto a = require_audio_clip(project, cmd.clip_id_a, kName);
    if (!a) return std::unexpected(a.error());
    auto b = require_audio_clip(project, cmd.clip_id_b, kName);
    if (!b) return std::unexpected(b.error());
    if (a->track != b->track)
        return command_failure(K::NotAdjacent, fmt::format("{} and {} are on different tracks",
                                                           cmd.clip_id_a, cmd.clip_id_b));
    const Clip& clip_a = clip_at(project, *a);
    const Clip& clip_b = clip_at(project, *b);
    // The end is capped instead of wrapping. With a start of UINT64_MAX - 5 and a length of 10, a
    // plain sum would wrap to 4 and seem to touch a clip that starts at tick 4.
    const std::uint64_t a_end = clip_a.start_ticks > UINT64_MAX - clip_a.length_ticks
                                    ? UINT64_MAX
                                    : clip_a.start_ticks + clip_a.length_ticks;
    // The pair is ordered: clip A comes first and clip B follows with no gap or overlap. If A
    // starts at 0 and lasts 480 ticks, B must start at 480.
    if (a_end != clip_b.start_ticks)
        return command_failure(K::NotAdjacent, fmt::format("{} must end exactly where {} starts",
                                                           cmd.clip_id_a, cmd.clip_id_b));
    if (cmd.length_ticks > clip_a.length_ticks || cmd.length_ticks > clip_b.length_ticks)
        return command_failure(K::OutOfRange, "crossfade longer than one of the clips");

    // Length 0 without a shape stands for no crossfade at this joint. It stays the undo unless the
    // pair already has an entry, whose length and curve then replace it.
    ClipCrossfadeSet inverse{cmd.clip_id_a, cmd.clip_id_b, 0, std::nullopt};
    if (const Crossfade* previous = project.crossfade(cmd.clip_id_a, cmd.clip_id_b)) {
        inverse.length_ticks = previous->length_ticks;
        inverse.shape = previous->curve;
    }
    const std::string track_id = track_id_at(project, *a);
    auto& list = project.crossfades;
    // The old entry of the pair goes first, so the pair never has two. With length 0 the command
    // ends here and amounts to a removal.
    std::erase_if(list, [&](const Crossfade& x) {
        return x.clip_id_a == cmd.clip_id_a && x.clip_id_b == cmd.clip_id_b;
    });
    if (cmd.length_ticks != 0) {
        list.push_back(Crossfade{cmd.clip_id_a, cmd.clip_id_b, cmd.length_ticks,
                                 cmd.shape.value_or(FadeCurve::EqualPower)});
        // Sorting by the two ids makes the order of the list depend on which joints have
        // crossfades, not on the order in which they were set.
        std::stable_sort(list.begin(), list.end(), [](const Crossfade& x, const Crossfade& y) {
            if (x.clip_id_a != y.clip_id_a) return x.clip_id_a < y.clip_id_a;
            return x.clip_id_b < y.clip_id_b;
        });
    }
    return CmdEffect::single(std::move(inverse),
                             {ChangeScope::crossfades(), ChangeScope::clips(track_id)});
}

ApplyResult apply_one(Project& project, const ClipWarpSet& cmd) {
    auto pos = require_audio_clip(project, cmd.clip_id, "clip.warp.set");
    if (!pos) return std::unexpected(pos.error());
    if (cmd.mode == WarpMode::Ratio) {
        if (!cmd.stretch_ratio)
            return command_failure(K::InvalidParams, "mode 'ratio' requires stretchRatio");
        const double ratio = cmd.stretch_ratio->as_f64();
        // The test is written as a negation so that NaN, for which every comparison is false, is
        // refused along with zero and negative ratios.
        if (!(ratio > 0.0))
            return command_failure(K::OutOfRange, fmt::format("stretchRatio must be > 0, got {}",
                                                              format_float_plain(ratio)));
    }
    Clip& clip = clip_at(project, *pos);
    const Warp previous = clip.warp;
    std::vector<Cmd> undo;
    // A clip already in mode ratio needs one undo step, since that command restores the mode and
    // the ratio together.
    if (previous.mode == WarpMode::Ratio) {
        undo.emplace_back(ClipWarpSet{cmd.clip_id, WarpMode::Ratio, previous.stretch_ratio});
    } else {
        // Mode conform keeps whatever ratio the clip holds, and only mode ratio
        // stores one: a ratio this command replaces is given back first.
        if (cmd.mode == WarpMode::Ratio && !(*cmd.stretch_ratio == previous.stretch_ratio))
            undo.emplace_back(ClipWarpSet{cmd.clip_id, WarpMode::Ratio, previous.stretch_ratio});
        // This step must come last, because giving the ratio back leaves the clip in mode ratio. A
        // conform clip holding 1.5 that is set to ratio 2 is undone by ratio 1.5, then conform.
        undo.emplace_back(ClipWarpSet{cmd.clip_id, WarpMode::Conform, std::nullopt});
    }
    // A ratio sent along with mode conform is ignored, so the clip keeps the one it holds.
    if (cmd.mode == WarpMode::Ratio) clip.warp.stretch_ratio = *cmd.stretch_ratio;
    clip.warp.mode = cmd.mode;
    return CmdEffect::sequence(std::move(undo), {ChangeScope::clips(track_id_at(project, *pos))});
}

ApplyResult apply_one(Project& project, const ClipPhaseAnchorSet& cmd) {
    auto pos = require_clip_pos(project, cmd.clip_id);
    if (!pos) return std::unexpected(pos.error());
    Clip& clip = clip_at(project, *pos);
    ClipPhaseAnchorSet inverse{cmd.clip_id, clip.phase_anchor_ticks};
    clip.phase_anchor_ticks = cmd.anchor_ticks;
    return CmdEffect::single(std::move(inverse), ChangeScope::clips(track_id_at(project, *pos)));
}

ApplyResult apply_one(Project& project, const ClipRename& cmd) {
    auto pos = require_clip_pos(project, cmd.clip_id);
    if (!pos) return std::unexpected(pos.error());
    Clip& clip = clip_at(project, *pos);
    // The undo holds the name from before the write. The name itself is not checked here, so only
    // the clip look-up can refuse this command.
    ClipRename inverse{cmd.clip_id, clip.name};
    clip.name = cmd.name;
    return CmdEffect::single(std::move(inverse), ChangeScope::clips(track_id_at(project, *pos)));
}

}  // namespace velkor::timeline_core

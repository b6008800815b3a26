// Clips already on the timeline: moving, trimming, splitting, duplicating and
// removing them, and the restore sequence that rebuilds a removed clip.
//
// A removal is undone by a list of commands, each re-checking what it puts
// back. Where one of them would refuse, the undo would stop half way, so the
// removing command (and every command whose undo removes a clip) is refused
// up front instead.

#include "apply/clip_edits.hpp"
#include "apply/clips.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "velkor/timeline_core/read_error.hpp"

namespace velkor::timeline_core {

namespace {

using K = CommandErrorKind;

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
// Held unsigned so it compares directly with tick lengths. It is the longest stretch a single
// clip.trim delta can give back.
constexpr std::uint64_t kI64Max =
    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// The test is made before adding, since kU64Max - b cannot wrap whereas a + b could.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
    return a > kU64Max - b ? kU64Max : a + b;
}

// |delta| without overflow, also for the most negative value.
std::uint64_t magnitude(std::int64_t delta) noexcept {
    // The negation is done in unsigned arithmetic, which wraps modulo 2^64: INT64_MIN becomes
    // 2^63, where a plain -delta would overflow the signed type.
    return delta < 0 ? 0 - static_cast<std::uint64_t>(delta) : static_cast<std::uint64_t>(delta);
}

// position + delta, or none when it would go below 0 or past the largest tick.
std::optional<std::uint64_t> offset_by(std::uint64_t position, std::int64_t delta) noexcept {
    const std::uint64_t mag = magnitude(delta);
    if (delta < 0) {
        // Reaching exactly 0 is allowed: position 100 with delta -100 gives 0, with delta -101 it
        // gives none.
        if (mag > position) return std::nullopt;
        return position - mag;
    }
    if (position > kU64Max - mag) return std::nullopt;
    return position + mag;
}

// A default fade gets no clip.fade.set in the restore sequence and is skipped by the removal
// check. A fade of length 0 with another curve is not default, so its curve is restored too.
bool fade_is_default(const FadeSpec& fade) noexcept {
    return fade.length_ticks == 0 && fade.curve == FadeCurve::Linear;
}

bool warp_is_default(const Warp& warp) noexcept {
    return warp.mode == WarpMode::Ratio && warp.stretch_ratio == Num::from_u64(1);
}

// A zero counts as default when it is held as an integer. A zero in another form is treated as a
// set gain, so the restore sequence sends the stored Num back through clip.setGain.
bool gain_is_default(const Num& gain) noexcept {
    return gain.is_integer() && gain.is_integer_zero();
}

// Copies the five fields note.add carries. A note's extra keys have no place here, which is why
// callers run refuse_unrestorable_extra on the notes first.
NoteSpec note_spec(const Note& note) {
    return NoteSpec{note.id, note.startTicks, note.lengthTicks, note.pitch, note.velocity};
}

// Why note.add would refuse to put `notes` back on a clip already holding
// `held` ids; none when it would take them.
std::optional<std::string> notes_restore_problem(const std::vector<Note>& notes,
                                                 std::unordered_set<std::string_view> held) {
    // The set is a private copy that grows as notes are accepted. It holds views into the notes'
    // ids, so those notes must stay alive and unmoved during the call.
    held.reserve(held.size() + notes.size());
    for (const Note& note : notes) {
        if (auto problem = note_restore_problem(note))
            return fmt::format("holds note {} with {}", note.id, *problem);
        // One insert catches both cases: an id already held by the target clip and an id repeated
        // within the notes themselves.
        if (!held.insert(note.id).second) return fmt::format("holds two notes with id {}", note.id);
    }
    return std::nullopt;
}

// "clip reads past ..." said of a clip already named: "reads past ...".
std::string_view without_clip_word(std::string_view text) {
    // The result is a view into the caller's text and is valid only as long as that text is.
    if (text.starts_with("clip ")) text.remove_prefix(5);
    return text;
}

// The problem text must start with a verb, as it follows the clip id: "clip.remove: clip a has
// length 0, which clip.place would refuse when putting it back, ...".
CommandError not_restorable(std::string_view command_name, std::string_view clip_id,
                            std::string_view problem, std::string_view restorer) {
    return CommandError(
        K::InvalidParams,
        fmt::format(
            "{}: clip {} {}, which {} would refuse when putting it back, so removing it would "
            "not be undoable",
            command_name, clip_id, problem, restorer));
}

// A clip that the undo of `command_name` removes again (a split's right
// piece, a duplicate's copy) must pass clip.remove's own checks.
std::expected<void, CommandError> check_undo_can_remove(
    std::string_view command_name, const Project& project, std::size_t track_index,
    const Clip& piece, std::optional<std::string_view> overlap_except) {
    // The piece need not be on the track yet; the check works from the values passed in. A refusal
    // of whatever kind is reported as InvalidParams, with the inner message kept in parentheses,
    // so the user sees the command they issued and the real cause.
    auto ok = check_clip_removable("clip.remove", project, track_index, piece, overlap_except);
    if (ok) return ok;
    return command_failure(
        K::InvalidParams,
        fmt::format(
            "{}: its undo removes clip {} with clip.remove, which would be refused ({}), so "
            "{} would not be undoable",
            command_name, piece.id, ok.error().payload(), command_name));
}

}  // namespace

// The exact opposite of warp_is_default: a clip in mode ratio with ratio 1 is the unwarped case.
bool clip_is_warped(const Clip& clip) noexcept {
    return clip.warp.mode == WarpMode::Conform || !(clip.warp.stretch_ratio == Num::from_u64(1));
}

// Placement comes first because the later commands address the clip by its id. Values at their
// defaults are left out, which relies on a freshly placed clip having those defaults. A command
// added or reordered here needs the matching check in check_clip_removable, or an undo could stop
// half way.
std::vector<Cmd> clip_restore_sequence(const Clip& clip, std::string_view track_id) {
    std::vector<Cmd> seq;
    if (clip.kind == ClipKind::Midi)
        seq.emplace_back(
            ClipPlaceMidi{clip.id, std::string(track_id), clip.start_ticks, clip.length_ticks});
    else
        seq.emplace_back(ClipPlace{clip.id, std::string(track_id), clip.source_id, clip.start_ticks,
                                   clip.length_ticks, clip.source_offset_ticks});
    if (!clip.notes.empty()) {
        std::vector<NoteSpec> notes;
        notes.reserve(clip.notes.size());
        for (const Note& note : clip.notes)
            notes.push_back(note_spec(note));
        seq.emplace_back(NoteAdd{clip.id, std::move(notes)});
    }
    // A clip named after its id needs no rename, as placing it again under the same id is expected
    // to give that name.
    if (clip.name != clip.id) seq.emplace_back(ClipRename{clip.id, clip.name});
    if (!gain_is_default(clip.gain)) seq.emplace_back(ClipSetGain{clip.id, clip.gain});
    // The offline flag rides on clip.mute: no other command sets it.
    if (clip.muted || clip.offline)
        seq.emplace_back(
            ClipMute{clip.id, clip.muted, clip.offline ? std::optional<bool>(true) : std::nullopt});
    if (!fade_is_default(clip.fade_in))
        seq.emplace_back(
            ClipFadeSet{clip.id, FadeEdge::In, clip.fade_in.length_ticks, clip.fade_in.curve});
    if (!fade_is_default(clip.fade_out))
        seq.emplace_back(
            ClipFadeSet{clip.id, FadeEdge::Out, clip.fade_out.length_ticks, clip.fade_out.curve});
    if (!warp_is_default(clip.warp)) {
        // Mode conform keeps the ratio it had, and clip.warp.set stores a ratio
        // in mode ratio only: a conform clip whose ratio is not 1 gets it first.
        if (clip.warp.mode == WarpMode::Ratio || !(clip.warp.stretch_ratio == Num::from_u64(1)))
            seq.emplace_back(ClipWarpSet{clip.id, WarpMode::Ratio, clip.warp.stretch_ratio});
        // Conform goes last so that the ratio is already stored: conform with ratio 2 gives two
        // commands, ratio 2 and then conform, while conform with ratio 1 gives just this one.
        if (clip.warp.mode == WarpMode::Conform)
            seq.emplace_back(ClipWarpSet{clip.id, WarpMode::Conform, std::nullopt});
    }
    if (clip.phase_anchor_ticks != 0)
        seq.emplace_back(ClipPhaseAnchorSet{clip.id, clip.phase_anchor_ticks});
    return seq;
}

// Changes nothing and answers whether clip_restore_sequence could be replayed in full after the
// clip is gone. It also serves clips that do not exist yet, such as the right piece of a split, so
// it must judge by the clip argument and not look the clip up in the project.
std::expected<void, CommandError> check_clip_removable(
    std::string_view command_name, const Project& project, std::size_t track_index,
    const Clip& clip, std::optional<std::string_view> overlap_except) {
    // The restore sequence has no command that promotes a take, so the link from the take to this
    // clip could not be rebuilt.
    for (const TakeRecord& take : project.takes)
        if (take.promoted_into && *take.promoted_into == clip.id)
            return command_failure(
                K::TakeState, fmt::format("clip {} carries promoted take {}; take.discard it first",
                                          clip.id, take.take_id));
    // Unrecognised keys on the clip or its notes have no field in the restoring commands and would
    // be lost without notice. They are therefore a reason to refuse.
    if (auto ok = refuse_unrestorable_extra(command_name, "clip", clip.id, clip.extra.size()); !ok)
        return ok;
    for (const Note& note : clip.notes)
        if (auto ok = refuse_unrestorable_extra(command_name, "note", note.id, note.extra.size());
            !ok)
            return ok;

    // The checks of each command of clip_restore_sequence, in its order.
    const bool midi = clip.kind == ClipKind::Midi;
    const std::string_view placer = midi ? "clip.placeMidi" : "clip.place";
    if (clip.length_ticks == 0)
        return std::unexpected(not_restorable(command_name, clip.id, "has length 0", placer));
    // clip.placeMidi makes a note clip that plays no asset; take.promote can
    // leave one in a note clip, and take.discard takes it out again.
    if (midi && (!clip.source_id.empty() || clip.source_offset_ticks != 0))
        return command_failure(
            K::InvalidParams,
            fmt::format("{}: clip {} is note-backed but holds asset '{}' at offset {} (left by a "
                        "take promotion), which clip.placeMidi cannot put back, so removing it "
                        "would not be undoable; discard that take first (take.discard)",
                        command_name, clip.id, clip.source_id, clip.source_offset_ticks));
    // Looks for a neighbour that already overlaps the clip, since placing it back would then be
    // refused. overlap_except names the clip that occupies this range now: the clip itself for a
    // removal, or the clip being split for a right piece. Without it that clip would count as the
    // obstacle.
    if (auto ok = check_overlap(project, track_index, overlap_except, clip.start_ticks,
                                clip.length_ticks);
        !ok)
        return std::unexpected(not_restorable(command_name, clip.id, ok.error().payload(), placer));
    // clip.place checks the source extent whatever the warp: a stretched clip
    // longer than its source cannot be placed back.
    if (!midi)
        if (auto ok = check_source_extent(project, clip.source_id, clip.source_offset_ticks,
                                          clip.length_ticks, false);
            !ok)
            // "clip reads past source end (...)", said of the named clip.
            return std::unexpected(not_restorable(command_name, clip.id,
                                                  without_clip_word(ok.error().payload()), placer));
    if (!clip.notes.empty()) {
        if (!midi)
            return std::unexpected(not_restorable(command_name, clip.id,
                                                  "is audio-backed but holds notes", "note.add"));
        // The held set starts empty because a clip that has just been placed again has no notes,
        // so only clashes among its own notes matter.
        if (auto problem = notes_restore_problem(clip.notes, {}))
            return std::unexpected(not_restorable(command_name, clip.id, *problem, "note.add"));
    }
    if (!gain_is_default(clip.gain))
        if (auto ok = check_gain_db("clip.setGain", clip.gain); !ok)
            return std::unexpected(not_restorable(
                command_name, clip.id,
                fmt::format("stores gainDb {}, outside [-60, 12]", clip.gain.to_string()),
                "clip.setGain"));
    // Walks the two fades by address, so that the comparison below can tell which edge is meant
    // even when both have equal values.
    for (const FadeSpec* fade : {&clip.fade_in, &clip.fade_out}) {
        if (fade_is_default(*fade)) continue;
        const char* which = fade == &clip.fade_in ? "fade-in" : "fade-out";
        if (midi)
            return std::unexpected(not_restorable(command_name, clip.id,
                                                  fmt::format("is note-backed but has a {}", which),
                                                  "clip.fade.set"));
        // The limit is inclusive: on a clip of 480 ticks a fade of 480 passes and one of 481 is
        // refused.
        if (fade->length_ticks > clip.length_ticks)
            return std::unexpected(
                not_restorable(command_name, clip.id,
                               fmt::format("has a {} of {} ticks, longer than the clip", which,
                                           fade->length_ticks),
                               "clip.fade.set"));
    }
    if (!warp_is_default(clip.warp)) {
        if (midi)
            return std::unexpected(not_restorable(command_name, clip.id,
                                                  "is note-backed but warped", "clip.warp.set"));
        // Must stay the same condition as in clip_restore_sequence, as it tells whether a ratio
        // command will be sent at all. A conform clip with ratio 0 is caught here, because 0
        // differs from 1 and so would be sent.
        const bool sets_ratio =
            clip.warp.mode == WarpMode::Ratio || !(clip.warp.stretch_ratio == Num::from_u64(1));
        // Written as a negated comparison so that a NaN, for which every ordering test is false,
        // is refused along with zero and negative values.
        if (sets_ratio && !(clip.warp.stretch_ratio.as_f64() > 0.0))
            return std::unexpected(not_restorable(command_name, clip.id,
                                                  fmt::format("stores stretchRatio {}, not above 0",
                                                              clip.warp.stretch_ratio.to_string()),
                                                  "clip.warp.set"));
    }
    return {};
}

ApplyResult apply_one(Project& project, const ClipMove& cmd) {
    auto pos = require_clip_pos(project, cmd.clip_id);
    if (!pos) return std::unexpected(pos.error());
    auto dest = require_track_index(project, cmd.track_id);
    if (!dest) return std::unexpected(dest.error());
    // On the same track the clip must not block its own move, so it is exempted from the overlap
    // check. On another track there is nothing to exempt.
    const bool same_track = *dest == pos->track;
    const std::uint64_t length = project.tracks[pos->track].clips[pos->clip].length_ticks;
    if (auto ok =
            check_overlap(project, *dest,
                          same_track ? std::optional<std::string_view>(cmd.clip_id) : std::nullopt,
                          cmd.start_ticks, length);
        !ok)
        return std::unexpected(ok.error());

    Track& origin = project.tracks[pos->track];
    // Captured while the clip is still in place: the move and erase below destroy the old start
    // and make the position in pos stale.
    ClipMove inverse{cmd.clip_id, origin.id, origin.clips[pos->clip].start_ticks};
    // A move within a track reports one scope, a move between tracks reports both, origin first.
    std::vector<ChangeScope> changes{ChangeScope::clips(origin.id)};
    if (!same_track) changes.push_back(ChangeScope::clips(cmd.track_id));

    // The clip is taken out and appended again even when the track stays the same, so one path
    // serves both cases. The tracks vector itself is not resized, so the reference to origin stays
    // valid.
    Clip clip = std::move(origin.clips[pos->clip]);
    origin.clips.erase(origin.clips.begin() + static_cast<std::ptrdiff_t>(pos->clip));
    clip.start_ticks = cmd.start_ticks;
    // Has to follow the new start, since it works from the clip's current ticks together with the
    // project's tempo and sample rate.
    clip.rematerialize(project.tempo, project.sample_rate);
    Track& target = project.tracks[*dest];
    target.clips.push_back(std::move(clip));
    // The clip was appended at the end, so the order has to be restored here.
    Track::sort_clips(target.clips);
    return CmdEffect::single(std::move(inverse), std::move(changes));
}

// The new start, offset and length are worked out in locals and checked in full before the first
// write, so a refused trim leaves the clip as it was.
ApplyResult apply_one(Project& project, const ClipTrim& cmd) {
    auto pos = require_clip_pos(project, cmd.clip_id);
    if (!pos) return std::unexpected(pos.error());
    const Clip& clip = project.tracks[pos->track].clips[pos->clip];
    if (cmd.delta_ticks == 0)
        return command_failure(K::InvalidParams, "deltaTicks must be nonzero");
    // The undo trims by -deltaTicks, which must itself be a signed 64-bit value.
    if (cmd.delta_ticks == std::numeric_limits<std::int64_t>::min())
        return command_failure(
            K::OutOfRange,
            fmt::format(
                "clip.trim: deltaTicks {} has no negation in signed 64 bits, so the trim could "
                "not be undone",
                cmd.delta_ticks));

    std::uint64_t new_start = clip.start_ticks;
    std::uint64_t new_offset = clip.source_offset_ticks;
    std::uint64_t new_length = 0;
    // The end edge changes the length alone; start and source offset keep their values.
    if (cmd.edge == TrimEdgeWire::End) {
        const auto length = offset_by(clip.length_ticks, cmd.delta_ticks);
        if (!length || *length == 0)
            return command_failure(K::OutOfRange, "trim leaves no clip length");
        new_length = *length;
    } else {
        if (clip.kind == ClipKind::Midi)
            return command_failure(
                K::InvalidParams,
                fmt::format("clip.trim: clip {} is note-backed; E1 supports the end edge only (a "
                            "start-edge trim would move note positions relative to the clip)",
                            cmd.clip_id));
        // Start and offset move by delta and the length by -delta, so the clip's end stays fixed
        // and the content keeps its place on the timeline. With start 1000, offset 200, length 500
        // and delta 100 the result is 1100, 300 and 400, and the end is 1500 before and after.
        // Delta -300 is refused, because the offset would drop below 0.
        const auto start = offset_by(clip.start_ticks, cmd.delta_ticks);
        if (!start)
            return command_failure(K::OutOfRange,
                                   fmt::format("trim pushes clip {} before tick 0", "start"));
        const auto offset = offset_by(clip.source_offset_ticks, cmd.delta_ticks);
        if (!offset)
            return command_failure(K::OutOfRange, "start trim extends before source content");
        // length - delta is length + (-delta); -delta fits, INT64_MIN was refused.
        const auto length = offset_by(clip.length_ticks, -cmd.delta_ticks);
        if (!length || *length == 0)
            return command_failure(K::OutOfRange, "trim leaves no clip length");
        new_start = *start;
        new_offset = *offset;
        new_length = *length;
    }
    // Each fade is compared on its own with the new length; their sum is not limited here.
    if (clip.fade_in.length_ticks > new_length || clip.fade_out.length_ticks > new_length)
        return command_failure(K::OutOfRange,
                               "trim would leave a fade longer than the clip; shrink fades first");
    if (auto ok = check_overlap(project, pos->track, cmd.clip_id, new_start, new_length); !ok)
        return std::unexpected(ok.error());
    // The clip's real warp state is passed here, unlike in check_clip_removable, which passes
    // false because clip.place checks the extent whatever the warp.
    if (auto ok = check_source_extent(project, clip.source_id, new_offset, new_length,
                                      clip_is_warped(clip));
        !ok)
        return std::unexpected(ok.error());

    const std::string track_id = project.tracks[pos->track].id;
    // This is the same object as the const reference clip above, so from the first write on clip
    // shows the new values as well.
    Clip& changed = project.tracks[pos->track].clips[pos->clip];
    changed.length_ticks = new_length;
    changed.source_offset_ticks = new_offset;
    changed.start_ticks = new_start;
    // Runs after all three tick fields are set; called earlier it would work from a mix of old and
    // new values.
    rematerialize_clip(project, pos->track, pos->clip);
    return CmdEffect::single(ClipTrim{cmd.clip_id, cmd.edge, -cmd.delta_ticks},
                             ChangeScope::clips(track_id));
}

// Cuts one clip into a left piece, which keeps the id, and a new right piece. Both the piece and
// the undo list are built and checked before the track is touched, so that a refusal changes
// nothing and the undo describes the clip as it was.
ApplyResult apply_one(Project& project, const ClipSplit& cmd) {
    static constexpr std::string_view kName = "clip.split";
    if (project.clip_id_exists(cmd.new_clip_id))
        return command_failure(K::DuplicateId, cmd.new_clip_id);
    auto pos = require_clip_pos(project, cmd.clip_id);
    if (!pos) return std::unexpected(pos.error());
    const Clip& clip = project.tracks[pos->track].clips[pos->clip];
    const std::uint64_t start = clip.start_ticks;
    const std::uint64_t end = saturating_add(start, clip.length_ticks);
    // Both bounds are strict, so each piece gets at least one tick.
    if (!(start < cmd.at_ticks && cmd.at_ticks < end))
        return command_failure(K::OutOfRange,
                               fmt::format("split point {} must be strictly inside ({}, {})",
                                           cmd.at_ticks, start, end));
    // A clip at 1000 with length 500, split at 1200, gives left 200 and right 300.
    const std::uint64_t left = cmd.at_ticks - start;
    const std::uint64_t right = end - cmd.at_ticks;
    // The fade-in stays with the left piece and the fade-out goes to the right one, so each must
    // fit the piece that receives it.
    if (clip.fade_in.length_ticks > left)
        return command_failure(K::OutOfRange,
                               "fade-in longer than the left piece; shrink it first");
    if (clip.fade_out.length_ticks > right)
        return command_failure(K::OutOfRange,
                               "fade-out longer than the right piece; shrink it first");

    // The right piece, built before anything changes.
    Clip piece = clip;
    piece.id = cmd.new_clip_id;
    piece.name = cmd.new_clip_id;
    // The extra keys stay with the left piece. Copied along, they would make the removal check
    // below refuse the piece.
    piece.extra.clear();
    piece.start_ticks = cmd.at_ticks;
    piece.length_ticks = right;
    // The cut edge gets no fade; the fade-out remains from the copy.
    piece.fade_in = FadeSpec{};
    std::vector<Note> kept;
    std::vector<Note> taken;  // in stored order, at their old positions
    if (clip.kind == ClipKind::Midi) {
        piece.source_offset_ticks = 0;
        piece.notes.clear();
        // A note goes to the piece in which it starts and is not cut. With left 200, a note at 150
        // of length 100 stays whole in the left piece, while a note at 200 moves to the right
        // piece and starts at 0 there.
        for (const Note& note : clip.notes) {
            if (note.startTicks < left) {
                kept.push_back(note);
                continue;
            }
            taken.push_back(note);
            // The rebased copy goes into the new piece. The entry in taken keeps its old position,
            // because the undo adds it back to the left clip.
            Note moved = note;
            moved.startTicks -= left;
            piece.notes.push_back(std::move(moved));
        }
    } else {
        // The right piece continues in the source where the left one stops: offset 50 and left 200
        // give 250.
        piece.source_offset_ticks = saturating_add(clip.source_offset_ticks, left);
    }

    // The undo is clip.remove of the piece, clip.trim of the left piece back to
    // its length, clip.fade.set of the old fade-out and note.add of the notes
    // the piece took: each must accept what it is given. The piece ends where
    // the clip ends, so a clip already past its source end (stretched or not)
    // is refused by the piece's removal check, before the trim would be.
    if (right > kI64Max)
        return command_failure(
            K::OutOfRange,
            fmt::format(
                "clip.split: the right piece would be {} ticks long, more than one clip.trim "
                "can give back (at most {}), so the split would not be undoable",
                right, kI64Max));
    // Just the notes that change clips are checked, since the undo recreates them with note.add;
    // the kept ones are not rebuilt.
    for (const Note& note : taken)
        if (auto ok = refuse_unrestorable_extra(kName, "note", note.id, note.extra.size()); !ok)
            return std::unexpected(ok.error());
    // The original clip still covers the piece's range at this point, so it is exempted from the
    // overlap check.
    if (auto ok = check_undo_can_remove(kName, project, pos->track, piece, cmd.clip_id); !ok)
        return std::unexpected(ok.error());
    // Tests the full old range, as the undo's trim will. A neighbour that already overlapped the
    // clip would make that trim fail.
    if (auto ok = check_overlap(project, pos->track, cmd.clip_id, start, clip.length_ticks); !ok)
        return command_failure(
            K::InvalidParams,
            fmt::format(
                "clip.split: clip {} {}, which clip.trim would refuse when joining the pieces "
                "again, so the split would not be undoable",
                cmd.clip_id, ok.error().payload()));
    const bool restore_fade_out = !fade_is_default(clip.fade_out);
    if (restore_fade_out && clip.kind == ClipKind::Midi)
        return command_failure(
            K::InvalidParams,
            fmt::format(
                "clip.split: clip {} is note-backed but has a fade-out, which clip.fade.set "
                "would refuse to give back, so the split would not be undoable",
                cmd.clip_id));
    if (!taken.empty()) {
        // The undo adds notes to a left clip that still holds the kept ones, so their ids count as
        // occupied. The views point into kept, which must not be moved before this check is done.
        std::unordered_set<std::string_view> held;
        for (const Note& note : kept)
            held.insert(note.id);
        if (auto problem = notes_restore_problem(taken, std::move(held)))
            return command_failure(
                K::InvalidParams,
                fmt::format(
                    "clip.split: clip {} {}, which note.add would refuse to give back, so the "
                    "split would not be undoable",
                    cmd.clip_id, *problem));
    }

    // The order matters. The piece is removed first to free its ticks for the trim, and the trim
    // comes before the fade, since a fade-out of 250 ticks fits the full clip of 500 but not a
    // left piece of 200. The cast of right is in range because of the kI64Max check above.
    std::vector<Cmd> undo;
    undo.emplace_back(ClipRemove{cmd.new_clip_id});
    undo.emplace_back(ClipTrim{cmd.clip_id, TrimEdgeWire::End, static_cast<std::int64_t>(right)});
    if (restore_fade_out)
        undo.emplace_back(ClipFadeSet{cmd.clip_id, FadeEdge::Out, clip.fade_out.length_ticks,
                                      clip.fade_out.curve});
    if (!taken.empty()) {
        std::vector<NoteSpec> notes;
        notes.reserve(taken.size());
        for (const Note& note : taken)
            notes.push_back(note_spec(note));
        undo.emplace_back(NoteAdd{cmd.clip_id, std::move(notes)});
    }

    Track& track = project.tracks[pos->track];
    // The const reference clip names this same object, so the old fade-out had to be copied into
    // the undo before the lines below reset it.
    Clip& left_piece = track.clips[pos->clip];
    left_piece.length_ticks = left;
    left_piece.fade_out = FadeSpec{};
    // kept is filled for note-backed clips alone, hence the test on the kind.
    if (left_piece.kind == ClipKind::Midi) left_piece.notes = std::move(kept);
    piece.rematerialize(project.tempo, project.sample_rate);
    // Appending may reallocate the vector and leave left_piece dangling. The next line therefore
    // goes by index, which is still right because the new piece went to the end.
    track.clips.push_back(std::move(piece));
    rematerialize_clip(project, pos->track, pos->clip);

    CmdEffect effect;
    effect.inverse = cmd;
    // The steps that actually rejoin the pieces are carried here; the inverse field above just
    // repeats the split command.
    effect.undo_sequence = std::move(undo);
    effect.changes = {ChangeScope::clips(track.id)};
    effect.mutated = true;
    return effect;
}

ApplyResult apply_one(Project& project, const ClipDuplicate& cmd) {
    if (project.clip_id_exists(cmd.new_clip_id))
        return command_failure(K::DuplicateId, cmd.new_clip_id);
    auto pos = require_clip_pos(project, cmd.clip_id);
    if (!pos) return std::unexpected(pos.error());
    const Clip& clip = project.tracks[pos->track].clips[pos->clip];
    // No clip is exempted, as the original stays in place and the copy must not overlap it either.
    if (auto ok =
            check_overlap(project, pos->track, std::nullopt, cmd.start_ticks, clip.length_ticks);
        !ok)
        return std::unexpected(ok.error());
    Clip copy = clip;
    copy.id = cmd.new_clip_id;
    copy.start_ticks = cmd.start_ticks;
    // Cleared so that the removal check accepts the copy. Extra keys on the notes are not cleared,
    // so a clip with such notes is refused.
    copy.extra.clear();
    // A name chosen by the user is carried over, while a name that merely repeats the id follows
    // the new id. The test reads the original because the copy's id has already changed.
    if (clip.name == clip.id) copy.name = cmd.new_clip_id;
    // Undone by clip.remove of the copy, which must accept it.
    if (auto ok = check_undo_can_remove("clip.duplicate", project, pos->track, copy, std::nullopt);
        !ok)
        return std::unexpected(ok.error());

    copy.rematerialize(project.tempo, project.sample_rate);
    Track& track = project.tracks[pos->track];
    // Appending may reallocate, so the reference clip must not be used from here on.
    track.clips.push_back(std::move(copy));
    Track::sort_clips(track.clips);
    return CmdEffect::single(ClipRemove{cmd.new_clip_id}, ChangeScope::clips(track.id));
}

ApplyResult apply_one(Project& project, const ClipRemove& cmd) {
    auto pos = require_clip_pos(project, cmd.clip_id);
    if (!pos) return std::unexpected(pos.error());
    Track& track = project.tracks[pos->track];
    const Clip& clip = track.clips[pos->clip];
    if (auto ok = check_clip_removable("clip.remove", project, pos->track, clip, cmd.clip_id); !ok)
        return std::unexpected(ok.error());

    // Both the undo list and the inverse read from clip, which refers into the vector, so they
    // have to be complete before the erase.
    std::vector<Cmd> undo = clip_restore_sequence(clip, track.id);
    // Holds the placement alone; notes, name, gain, mute, fades, warp and phase anchor come back
    // through undo_sequence.
    ClipPlace inverse{clip.id,          track.id,          clip.source_id,
                      clip.start_ticks, clip.length_ticks, clip.source_offset_ticks};
    track.clips.erase(track.clips.begin() + static_cast<std::ptrdiff_t>(pos->clip));

    CmdEffect effect;
    effect.inverse = std::move(inverse);
    effect.undo_sequence = std::move(undo);
    effect.changes = {ChangeScope::clips(track.id)};
    effect.mutated = true;
    return effect;
}

}  // namespace velkor::timeline_core

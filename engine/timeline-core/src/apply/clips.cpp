// Putting clips on tracks and editing the notes of note clips.
//
// A note command acts on its batch as one unit: every member is checked and
// its new values worked out into a pending list before the first note is
// written, so a refusal costs nothing to undo. Where the undo a command would
// return would itself be refused (a stored note that note.add or the
// command's own inverse cannot take back, a delta without a negation), the
// command is refused up front: an undo must never fail.

#include "apply/clips.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include <fmt/format.h>

namespace velkor::timeline_core {

namespace {

using K = CommandErrorKind;

constexpr std::uint64_t kU64MaxClips = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kI64MaxClips = std::numeric_limits<std::int64_t>::max();
// This is the one signed 64-bit value whose negation does not fit, and the note commands pass it
// to require_negatable.
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxPitch = 127;
constexpr std::int64_t kMaxVelocity = 127;

// base + delta as a tick position; none below 0 or past the largest value.
std::optional<std::uint64_t> offset_ticks(std::uint64_t base, std::int64_t delta) {
    if (delta >= 0) {
        const auto d = static_cast<std::uint64_t>(delta);
        // The room left above base is compared instead of the sum, since the sum itself could wrap
        // and look valid.
        if (base > kU64MaxClips - d) return std::nullopt;
        return base + d;
    }
    // Negating in unsigned arithmetic gives the right size for every negative delta, even the
    // smallest one, where -delta would overflow. A delta of -480 becomes 480, so a base of 960
    // gives 480 and a base of 240 gives no result.
    const std::uint64_t magnitude = std::uint64_t{0} - static_cast<std::uint64_t>(delta);
    if (magnitude > base) return std::nullopt;
    return base - magnitude;
}

// base - delta; none below 0 or past the largest value.
std::optional<std::uint64_t> offset_ticks_back(std::uint64_t base, std::int64_t delta) {
    // This is a function of its own because offset_ticks(base, -delta) would overflow for the
    // smallest delta. A base of 960 gives 720 for a delta of 240, and 1200 for a delta of -240.
    if (delta <= 0) {
        const std::uint64_t magnitude = std::uint64_t{0} - static_cast<std::uint64_t>(delta);
        if (base > kU64MaxClips - magnitude) return std::nullopt;
        return base + magnitude;
    }
    const auto d = static_cast<std::uint64_t>(delta);
    if (d > base) return std::nullopt;
    return base - d;
}

// The delta commands are undone by the same command with the delta negated;
// the one value of each width without a negation is refused.
std::expected<void, CommandError> require_negatable(std::string_view command,
                                                    std::string_view field, std::int64_t value,
                                                    std::int64_t min_of_width,
                                                    std::string_view width) {
    // The width is that of the command's field, so the caller passes its minimum. In 32 bits,
    // -2147483648 would need 2147483648, one more than the largest value. This check must pass
    // before a command builds its undo with a negated delta.
    if (value != min_of_width) return {};
    return command_failure(
        K::OutOfRange,
        fmt::format("{}: {} {} has no negation in {}, so the change could not be undone", command,
                    field, value, width));
}

// Builds the refusal for a note whose stored values stand in the way of the undo. The problem text
// describes the stored value, and undo names the command that would refuse it, which may be the
// very command being applied.
std::unexpected<CommandError> clips_not_restorable(std::string_view command,
                                                   std::string_view note_id,
                                                   std::string_view problem,
                                                   std::string_view undo) {
    return command_failure(
        K::InvalidParams,
        fmt::format("{}: note {} is stored with {}, which {} refuses, so the change "
                    "could not be undone",
                    command, note_id, problem, undo));
}

// A stored clip can hold several notes under one id, although note.add never creates a second.
// This refusal is for commands whose undo lists notes by id with separate values for each, where a
// repeated id would leave it unclear which note gets which values.
std::unexpected<CommandError> repeated_id(std::string_view command, std::string_view clip_id,
                                          std::string_view note_id, std::string_view undo) {
    return command_failure(
        K::InvalidParams,
        fmt::format("{}: clip {} holds more than one note with id {}, which {} cannot tell apart, "
                    "so the change could not be undone",
                    command, clip_id, note_id, undo));
}

// The clip and its track, after require_midi_clip.
struct MidiClip {
    // Both pointers reach into the project's vectors. They stay good through a note command
    // because it changes only the notes inside the clip, and adding, removing or sorting tracks or
    // clips would break them.
    Track* track;
    Clip* clip;
};

std::expected<MidiClip, CommandError> midi_clip(Project& project, std::string_view clip_id,
                                                std::string_view command) {
    auto pos = require_midi_clip(project, clip_id, command);
    if (!pos) return std::unexpected(pos.error());
    Track& track = project.tracks[pos->track];
    return MidiClip{&track, &track.clips[pos->clip]};
}

// Placements and note commands end here once their writes are done. The inverse must be complete
// by then, built from values read before the change or from the command itself.
CmdEffect clips_effect(Cmd inverse, const Track& track) {
    return CmdEffect::single(std::move(inverse), ChangeScope::clips(track.id));
}

// Shared by both placement commands, which have the clip id, track id, start and length in common.
// It changes nothing and returns the track index that place_clip needs. The zero-length check
// comes before the overlap check, so an empty range is never tested for overlap.
template <class Place>
std::expected<std::size_t, CommandError> check_placement(const Project& project, const Place& cmd) {
    if (project.clip_id_exists(cmd.clip_id)) return command_failure(K::DuplicateId, cmd.clip_id);
    auto ti = require_track_index(project, cmd.track_id);
    if (!ti) return ti;
    if (cmd.length_ticks == 0) return command_failure(K::InvalidParams, "lengthTicks must be > 0");
    // No clip is left out of the overlap check, because the new one is not on the track yet.
    if (auto ok = check_overlap(project, *ti, std::nullopt, cmd.start_ticks, cmd.length_ticks); !ok)
        return std::unexpected(ok.error());
    return ti;
}

// The undo of a placement is clip.remove, which refuses a clip that a take
// record names as promoted into it; a stored project can hold such a record
// for a clip id that is not on the timeline.
std::expected<void, CommandError> refuse_promoted_into(const Project& project,
                                                       std::string_view command,
                                                       std::string_view clip_id) {
    for (const TakeRecord& take : project.takes)
        if (take.promoted_into == clip_id)
            return command_failure(
                K::TakeState, fmt::format("{}: take {} is recorded as promoted into clip {}, so "
                                          "clip.remove would refuse the new clip and the placement "
                                          "could not be undone; place it under another id",
                                          command, take.take_id, clip_id));
    return {};
}

// Nothing here can refuse, so every check must have passed before the call. The clip is taken by
// value and moved into the track.
ApplyResult place_clip(Project& project, std::size_t track_index, Clip clip) {
    Track& track = project.tracks[track_index];
    clip.rematerialize(project.tempo, project.sample_rate);
    // The id is copied into the undo before the move below, after which clip.id can no longer be
    // relied on.
    ClipRemove inverse{clip.id};
    track.clips.push_back(std::move(clip));
    // The sort may put the new clip anywhere on the track, so clip positions found earlier no
    // longer hold. The track reference stays good, since only the clips inside the track move.
    Track::sort_clips(track.clips);
    return clips_effect(std::move(inverse), track);
}

// One note's new values, waiting until the whole batch has passed.
struct PendingTiming {
    // Position in clip.notes when the checks ran. It points at the right note only until the notes
    // are next sorted, added or removed.
    std::size_t index;
    std::uint64_t start;
    std::uint64_t length;
};

// Write pending starts and lengths, then restore the note order.
void write_timings(Clip& clip, const std::vector<PendingTiming>& pending) {
    // The sort waits until the last entry is written. Sorting between two writes would shift the
    // notes, and the remaining indexes would change the wrong ones.
    for (const PendingTiming& p : pending) {
        clip.notes[p.index].startTicks = p.start;
        clip.notes[p.index].lengthTicks = p.length;
    }
    sort_notes(clip.notes);
}

}  // namespace

// ---- shared checks ------------------------------------------------------

std::expected<void, CommandError> check_pitch(std::int64_t pitch) {
    // The pitch arrives as 64 bits so that a sum can be judged before it is narrowed. A note at
    // 120 moved up by 12 arrives as 132 and is refused instead of wrapping.
    if (pitch >= 0 && pitch <= kMaxPitch) return {};
    return command_failure(
        K::OutOfRange,
        fmt::format("pitch {} outside [0, {}] — the engine refuses the whole batch rather than "
                    "clamping, because clamping is not invertible and would collapse a chord onto "
                    "the boundary",
                    pitch, kMaxPitch));
}

std::expected<void, CommandError> check_velocity(const Num& velocity) {
    // The shape is tested before the value, so 100.0 is refused as a wrong kind of number although
    // 100 lies within the range.
    if (velocity.is_float())
        return command_failure(
            K::InvalidParams,
            fmt::format("velocity {} is float-shaped; velocities are integers on the wire (a JSON "
                        "Schema `integer` accepts 100.0, so this is enforced here)",
                        velocity.to_string()));
    const auto v = velocity.as_u64();
    // The value must be unsigned in shape, fit 64 bits and be at most 127. Negative integers such
    // as -1 fail the shape test and fall through to the range refusal.
    if (velocity.shape() == Num::Shape::Unsigned && v &&
        *v <= static_cast<std::uint64_t>(kMaxVelocity))
        return {};
    return command_failure(
        K::OutOfRange, fmt::format("velocity {} outside [0, {}]", velocity.as_f64(), kMaxVelocity));
}

std::expected<void, CommandError> check_note_length(std::uint64_t length) {
    if (length != 0) return {};
    return command_failure(K::InvalidParams,
                           "lengthTicks must be > 0; a zero-length note is never stored");
}

NoteIndex::NoteIndex(const Clip& clip) {
    by_id_.reserve(clip.notes.size());
    for (std::size_t i = 0; i < clip.notes.size(); ++i) {
        // Only the first note with an id sets the position, and later ones just raise the count.
        // Ids a, b, a give a the position 0 and count 2, and b the position 1 and count 1.
        auto [it, inserted] = by_id_.try_emplace(clip.notes[i].id, Entry{i, 0});
        it->second.count += 1;
    }
}

// The position is the one held when the index was built, so it must not be used after the notes
// have been sorted or changed.
std::optional<std::size_t> NoteIndex::first(std::string_view note_id) const {
    auto it = by_id_.find(note_id);
    if (it == by_id_.end()) return std::nullopt;
    return it->second.first;
}

std::size_t NoteIndex::count(std::string_view note_id) const {
    auto it = by_id_.find(note_id);
    // An unknown id counts 0. Callers compare the count with 1 to find ids that more than one note
    // shares.
    return it == by_id_.end() ? 0 : it->second.count;
}

std::expected<NoteIdSet, CommandError> require_note_batch(
    const NoteIndex& clip_notes, const std::vector<std::string>& note_ids) {
    // An empty batch is refused, so a note command cannot succeed without naming a note.
    if (note_ids.empty()) return command_failure(K::InvalidParams, "noteIds must not be empty");
    NoteIdSet batch;
    batch.reserve(note_ids.size());
    for (const std::string& id : note_ids) {
        // A repeated id is reported before an unknown one, so sending the same unknown id twice
        // fails as unknown on its first appearance.
        if (!batch.insert(id).second) return command_failure(K::DuplicateId, id);
        if (!clip_notes.contains(id)) return command_failure(K::UnknownNote, id);
    }
    // The set holds each requested id once, but a stored clip may have more notes than that under
    // those ids. Callers may reserve by its size, but must not take it as the number of matching
    // notes.
    return batch;
}

std::optional<std::int64_t> quantize_shift(std::int64_t position, std::int64_t anchor,
                                           std::int64_t grid, std::int64_t strength_percent) {
    // The result is the distance to move, not the new position, and is empty where a step would
    // overflow. Position 1000 with anchor 0, grid 480 and strength 50 has its nearest line at 960,
    // so the full shift is -40 and the result is -20.
    if (grid <= 0) return std::nullopt;
    std::int64_t d = 0;
    if (__builtin_sub_overflow(position, anchor, &d)) return std::nullopt;
    // Floor division: points before the anchor use the line at or before them.
    std::int64_t q = d / grid;
    // C++ division rounds toward zero, so points before the anchor need one step down. With
    // position 100, anchor 500 and grid 240, d is -400 and the quotient -1 becomes -2. The base is
    // then -480 and r is 80.
    if (d % grid != 0 && d < 0) --q;
    std::int64_t base = 0;
    if (__builtin_mul_overflow(grid, q, &base)) return std::nullopt;
    const std::int64_t r = d - base;  // 0 <= r < grid
    std::int64_t nearest = base;
    // 2r < grid, without doubling r.
    if (!(r < grid - r) && __builtin_add_overflow(base, grid, &nearest)) return std::nullopt;
    std::int64_t full = 0;
    // Both values are measured from the anchor, so it cancels out and the difference holds for
    // timeline positions too.
    if (__builtin_sub_overflow(nearest, d, &full)) return std::nullopt;
    std::int64_t p = 0;
    // The percentage is multiplied in before the division by 100, so rounding happens just once.
    // Strength 0 gives a shift of 0, and strength 100 gives the full distance.
    if (__builtin_mul_overflow(full, strength_percent, &p)) return std::nullopt;
    // Halves away from zero.
    std::int64_t t = 0;
    if (p >= 0) {
        if (__builtin_add_overflow(p, std::int64_t{50}, &t)) return std::nullopt;
        // Adding 50 before the truncating division rounds halves up. A full shift of 3 at strength
        // 50 gives p = 150, then t = 200 and a shift of 2.
        return t / 100;
    }
    // Negative shifts are rounded by size and then negated, which mirrors the positive case. For p
    // = -150, t is 200 and the shift is -2, where adding 50 to p directly would give -1.
    if (__builtin_sub_overflow(std::int64_t{50}, p, &t)) return std::nullopt;
    return -(t / 100);
}

std::optional<std::string> note_restore_problem(const Note& note) {
    // These tests follow the checks note.add makes on length, pitch and velocity, and the first
    // one that fails is put into words. Extra fields are not looked at here, and note.remove
    // checks them separately.
    if (note.lengthTicks == 0) return std::string("length 0");
    if (note.pitch > kMaxPitch)
        return fmt::format("pitch {} outside [0, {}]", note.pitch, kMaxPitch);
    // Float shapes get their own wording, because the velocity check below would also refuse them,
    // but a range message would mislead for a value such as 100.0.
    if (note.velocity.is_float())
        return fmt::format("float-shaped velocity {}", note.velocity.to_string());
    if (!check_velocity(note.velocity))
        return fmt::format("velocity {} outside [0, {}]", note.velocity.to_string(), kMaxVelocity);
    return std::nullopt;
}

// ---- clip placement -----------------------------------------------------

ApplyResult apply_one(Project& project, const ClipPlace& cmd) {
    auto ti = check_placement(project, cmd);
    if (!ti) return std::unexpected(ti.error());
    // A missing offset counts as 0, and the same value goes into the extent check and the stored
    // clip, so the two cannot differ.
    const std::uint64_t offset = cmd.source_offset_ticks.value_or(0);
    if (auto ok = check_source_extent(project, cmd.asset_hash, offset, cmd.length_ticks, false);
        !ok)
        return std::unexpected(ok.error());
    if (auto ok = refuse_promoted_into(project, "clip.place", cmd.clip_id); !ok)
        return std::unexpected(ok.error());
    // All refusals lie behind this point, and the clip is built and stored only now.
    return place_clip(
        project, *ti,
        Clip::new_catalog(cmd.clip_id, cmd.asset_hash, cmd.start_ticks, cmd.length_ticks, offset));
}

ApplyResult apply_one(Project& project, const ClipPlaceMidi& cmd) {
    // A note clip has no source asset, so there is no extent check. The other refusals are those
    // of clip.place, in the same order.
    auto ti = check_placement(project, cmd);
    if (!ti) return std::unexpected(ti.error());
    if (auto ok = refuse_promoted_into(project, "clip.placeMidi", cmd.clip_id); !ok)
        return std::unexpected(ok.error());
    return place_clip(project, *ti, Clip::new_midi(cmd.clip_id, cmd.start_ticks, cmd.length_ticks));
}

// ---- notes --------------------------------------------------------------

ApplyResult apply_one(Project& project, const NoteAdd& cmd) {
    auto at = midi_clip(project, cmd.clip_id, "note.add");
    if (!at) return std::unexpected(at.error());
    Clip& clip = *at->clip;
    if (cmd.notes.empty())
        return command_failure(K::InvalidParams, "note.add: notes must not be empty");
    // Two sets are needed. The index knows the ids already in the clip, while seen catches an id
    // given twice within this batch, which the index cannot know about.
    const NoteIndex held(clip);
    NoteIdSet seen;
    seen.reserve(cmd.notes.size());
    for (const NoteSpec& spec : cmd.notes) {
        if (auto ok = check_note_length(spec.length_ticks); !ok) return std::unexpected(ok.error());
        if (auto ok = check_pitch(spec.pitch); !ok) return std::unexpected(ok.error());
        if (auto ok = check_velocity(spec.velocity); !ok) return std::unexpected(ok.error());
        if (!seen.insert(spec.note_id).second) return command_failure(K::DuplicateId, spec.note_id);
        if (held.contains(spec.note_id)) return command_failure(K::DuplicateId, spec.note_id);
    }

    // Ids are enough for the undo, because the checks above made sure that each one will name
    // exactly one note in the clip.
    NoteRemove inverse{cmd.clip_id, {}};
    inverse.note_ids.reserve(cmd.notes.size());
    clip.notes.reserve(clip.notes.size() + cmd.notes.size());
    for (const NoteSpec& spec : cmd.notes) {
        inverse.note_ids.push_back(spec.note_id);
        // A new note starts without extra fields. That lets the undo pass the extra-field check in
        // note.remove.
        clip.notes.push_back(
            Note{spec.note_id, spec.start_ticks, spec.length_ticks, spec.pitch, spec.velocity, {}});
    }
    sort_notes(clip.notes);
    return clips_effect(std::move(inverse), *at->track);
}

ApplyResult apply_one(Project& project, const NoteRemove& cmd) {
    static constexpr std::string_view kName = "note.remove";
    auto at = midi_clip(project, cmd.clip_id, kName);
    if (!at) return std::unexpected(at.error());
    Clip& clip = *at->clip;
    const NoteIndex held(clip);
    auto batch = require_note_batch(held, cmd.note_ids);
    if (!batch) return std::unexpected(batch.error());
    // Extra fields are checked over the whole batch first, since a NoteSpec has no place for them
    // and note.add could not bring them back.
    for (const Note& note : clip.notes)
        if (batch->contains(note.id))
            if (auto ok = refuse_unrestorable_extra(kName, "note", note.id, note.extra.size()); !ok)
                return std::unexpected(ok.error());
    // The undo is one note.add of the removed notes: it must take every one.
    for (const Note& note : clip.notes) {
        if (!batch->contains(note.id)) continue;
        if (auto problem = note_restore_problem(note))
            return clips_not_restorable(kName, note.id, *problem, "note.add");
        // Both holders of a repeated id would be removed, and the undo would then list that id
        // twice, which note.add refuses.
        if (held.count(note.id) > 1) return repeated_id(kName, clip.id, note.id, "note.add");
    }

    NoteAdd inverse{cmd.clip_id, {}};
    inverse.notes.reserve(batch->size());
    // The undo lists the notes in clip order, not in the order of the command's ids. It has to be
    // built before the erase below, while the values still exist.
    for (const Note& note : clip.notes)
        if (batch->contains(note.id))
            inverse.notes.push_back(
                NoteSpec{note.id, note.startTicks, note.lengthTicks, note.pitch, note.velocity});
    // The notes that stay keep their relative order, so no sort is needed.
    std::erase_if(clip.notes, [&](const Note& note) { return batch->contains(note.id); });
    return clips_effect(std::move(inverse), *at->track);
}

ApplyResult apply_one(Project& project, const NoteMove& cmd) {
    static constexpr std::string_view kName = "note.move";
    auto at = midi_clip(project, cmd.clip_id, kName);
    if (!at) return std::unexpected(at.error());
    Clip& clip = *at->clip;
    auto batch = require_note_batch(NoteIndex(clip), cmd.note_ids);
    if (!batch) return std::unexpected(batch.error());
    // Both deltas are checked before the notes are walked, since the undo is this command with
    // each delta negated.
    if (auto ok =
            require_negatable(kName, "deltaTicks", cmd.delta_ticks, kI64Min, "signed 64 bits");
        !ok)
        return std::unexpected(ok.error());
    // The pitch delta is 32 bits wide, so its own minimum is the value without a negation.
    if (auto ok = require_negatable(kName, "deltaPitch", cmd.delta_pitch,
                                    std::numeric_limits<std::int32_t>::min(), "signed 32 bits");
        !ok)
        return std::unexpected(ok.error());

    struct Pending {
        std::size_t index;
        std::uint64_t start;
        std::uint8_t pitch;
    };
    std::vector<Pending> pending;
    pending.reserve(batch->size());
    // The walk goes over the clip's notes, not the ids, so all holders of a repeated id move
    // together. The negated delta moves them all back, which is why repeated ids need no refusal
    // here.
    for (std::size_t i = 0; i < clip.notes.size(); ++i) {
        const Note& note = clip.notes[i];
        if (!batch->contains(note.id)) continue;
        const auto start = offset_ticks(note.startTicks, cmd.delta_ticks);
        if (!start)
            return command_failure(
                K::OutOfRange,
                fmt::format("note.move: note {} would start before tick 0", note.id));
        // The sum is formed in 64 bits so that it cannot wrap. A stored 120 moved by 12 gives 132
        // and is refused. A stored 130 moved by -12 gives 118 and passes the pitch check, but is
        // refused after it, since the undo would have to reach 130 again.
        const std::int64_t pitch = std::int64_t{note.pitch} + cmd.delta_pitch;
        if (auto ok = check_pitch(pitch); !ok) return std::unexpected(ok.error());
        // Moving back would ask check_pitch to take the stored pitch again.
        if (note.pitch > kMaxPitch)
            return clips_not_restorable(
                kName, note.id, fmt::format("pitch {} outside [0, {}]", note.pitch, kMaxPitch),
                kName);
        // The narrowing loses nothing, because check_pitch has just limited the value to 0 through
        // 127.
        pending.push_back(Pending{i, *start, static_cast<std::uint8_t>(pitch)});
    }

    for (const Pending& p : pending) {
        clip.notes[p.index].startTicks = p.start;
        clip.notes[p.index].pitch = p.pitch;
    }
    sort_notes(clip.notes);
    // The undo finds its notes by id, so the sort does not disturb it.
    return clips_effect(NoteMove{cmd.clip_id, cmd.note_ids, -cmd.delta_ticks, -cmd.delta_pitch},
                        *at->track);
}

ApplyResult apply_one(Project& project, const NoteResize& cmd) {
    static constexpr std::string_view kName = "note.resize";
    auto at = midi_clip(project, cmd.clip_id, kName);
    if (!at) return std::unexpected(at.error());
    Clip& clip = *at->clip;
    auto batch = require_note_batch(NoteIndex(clip), cmd.note_ids);
    if (!batch) return std::unexpected(batch.error());
    if (auto ok =
            require_negatable(kName, "deltaTicks", cmd.delta_ticks, kI64Min, "signed 64 bits");
        !ok)
        return std::unexpected(ok.error());

    // Starts and lengths wait here until every note has passed, so a refusal on the last note
    // leaves the first unchanged.
    std::vector<PendingTiming> pending;
    pending.reserve(batch->size());
    for (std::size_t i = 0; i < clip.notes.size(); ++i) {
        const Note& note = clip.notes[i];
        if (!batch->contains(note.id)) continue;
        std::uint64_t start = note.startTicks;
        std::optional<std::uint64_t> length;
        // Dragging the leading edge keeps the end in place, as the start gains what the length
        // loses. A note at 480 with length 240 and delta 60 becomes 540 with length 180, and still
        // ends at 720.
        if (cmd.edge == NoteEdge::Leading) {
            const auto moved = offset_ticks(note.startTicks, cmd.delta_ticks);
            if (!moved)
                return command_failure(
                    K::OutOfRange,
                    fmt::format("note.resize: note {} would start before tick 0", note.id));
            start = *moved;
            length = offset_ticks_back(note.lengthTicks, cmd.delta_ticks);
        } else {
            // The trailing edge changes only the length. Here a positive delta makes the note
            // longer, while on the leading edge it makes it shorter.
            length = offset_ticks(note.lengthTicks, cmd.delta_ticks);
        }
        if (!length)
            return command_failure(
                K::OutOfRange,
                fmt::format("note.resize: note {} would have negative length", note.id));
        // A length of exactly 0 passes the test above and is refused here. A length of 240 with a
        // trailing delta of -240 ends this way.
        if (auto ok = check_note_length(*length); !ok) return std::unexpected(ok.error());
        // Resizing back would have to land on the stored length.
        if (note.lengthTicks == 0) return clips_not_restorable(kName, note.id, "length 0", kName);
        pending.push_back(PendingTiming{i, start, *length});
    }

    write_timings(clip, pending);
    // The undo names the same edge with the delta negated, so a leading-edge resize gets back both
    // its start and its length.
    return clips_effect(NoteResize{cmd.clip_id, cmd.note_ids, cmd.edge, -cmd.delta_ticks},
                        *at->track);
}

ApplyResult apply_one(Project& project, const NoteVelocitySet& cmd) {
    static constexpr std::string_view kName = "note.velocity.set";
    auto at = midi_clip(project, cmd.clip_id, kName);
    if (!at) return std::unexpected(at.error());
    Clip& clip = *at->clip;
    auto batch = require_note_batch(NoteIndex(clip), cmd.note_ids);
    if (!batch) return std::unexpected(batch.error());
    if (auto ok = require_negatable(kName, "deltaVelocity", cmd.delta_velocity, kI64Min,
                                    "signed 64 bits");
        !ok)
        return std::unexpected(ok.error());

    struct Pending {
        std::size_t index;
        std::int64_t velocity;
    };
    std::vector<Pending> pending;
    pending.reserve(batch->size());
    for (std::size_t i = 0; i < clip.notes.size(); ++i) {
        const Note& note = clip.notes[i];
        if (!batch->contains(note.id)) continue;
        const auto stored = note.velocity.as_i64();
        // A stored velocity must be an integer that fits signed 64 bits. Float shapes are refused
        // even when whole, because writing back an integer would change how the number is stored.
        if (note.velocity.is_float() || !stored)
            return command_failure(
                K::InvalidParams,
                fmt::format("note.velocity.set: note {} has a non-integer velocity; velocities are "
                            "integers on the wire",
                            note.id));
        // Both fit 64 bits, so their sum fits 128 and is reported exactly.
        const __int128 v = static_cast<__int128>(*stored) + cmd.delta_velocity;
        // The result is refused instead of clamped. Stored 100 plus 40 is 140, and if it were held
        // at 127, the undo of -40 would give 87 instead of 100.
        if (v < 0 || v > kMaxVelocity)
            return command_failure(
                K::OutOfRange,
                fmt::format("note.velocity.set: note {} would reach velocity {}, outside "
                            "[0, {}]",
                            note.id, v, kMaxVelocity));
        // Setting back would have to reach the stored velocity again.
        if (*stored < 0 || *stored > kMaxVelocity)
            return clips_not_restorable(
                kName, note.id, fmt::format("velocity {} outside [0, {}]", *stored, kMaxVelocity),
                kName);
        pending.push_back(Pending{i, static_cast<std::int64_t>(v)});
    }

    // Only the velocity is written, so starts, lengths and pitches stay as they were and the notes
    // keep their places.
    for (const Pending& p : pending)
        clip.notes[p.index].velocity = Num::from_i64(p.velocity);
    return clips_effect(NoteVelocitySet{cmd.clip_id, cmd.note_ids, -cmd.delta_velocity},
                        *at->track);
}

ApplyResult apply_one(Project& project, const NoteDuplicate& cmd) {
    static constexpr std::string_view kName = "note.duplicate";
    auto at = midi_clip(project, cmd.clip_id, kName);
    if (!at) return std::unexpected(at.error());
    Clip& clip = *at->clip;
    // This must come before the pairing loop, which reads new_note_ids at the positions of
    // note_ids and would run past the end of a shorter list.
    if (cmd.note_ids.size() != cmd.new_note_ids.size())
        return command_failure(
            K::InvalidParams,
            fmt::format(
                "note.duplicate: {} source ids but {} new ids; they are positionally paired",
                cmd.note_ids.size(), cmd.new_note_ids.size()));
    const NoteIndex held(clip);
    auto batch = require_note_batch(held, cmd.note_ids);
    if (!batch) return std::unexpected(batch.error());
    NoteIdSet fresh;
    fresh.reserve(cmd.new_note_ids.size());
    for (const std::string& id : cmd.new_note_ids) {
        if (!fresh.insert(id).second) return command_failure(K::DuplicateId, id);
        // A new id may not match any note in the clip, even one that is not being copied.
        // Otherwise the undo, which removes by id, would take the older note too.
        if (held.contains(id)) return command_failure(K::DuplicateId, id);
    }

    std::vector<Note> copies;
    copies.reserve(cmd.note_ids.size());
    // The loop follows the command's id list instead of the clip, because the position in that
    // list decides which new id a copy gets.
    for (std::size_t i = 0; i < cmd.note_ids.size(); ++i) {
        // The look-up cannot come back empty, since require_note_batch has found each id in this
        // index. Where several notes share the id, the first one is copied.
        const Note& source = clip.notes[*held.first(cmd.note_ids[i])];
        const auto start = offset_ticks(source.startTicks, cmd.delta_ticks);
        if (!start)
            return command_failure(
                K::OutOfRange,
                fmt::format("note.duplicate: copy of {} would start before tick 0", source.id));
        const std::int64_t pitch = std::int64_t{source.pitch} + cmd.delta_pitch;
        if (auto ok = check_pitch(pitch); !ok) return std::unexpected(ok.error());
        // The copy takes length and velocity unchanged but starts with no extra fields, even if
        // its source has some. That keeps it removable by note.remove.
        Note copy{cmd.new_note_ids[i], *start, source.lengthTicks, static_cast<std::uint8_t>(pitch),
                  source.velocity,     {}};
        // The undo removes the copy, which note.remove only does for a note
        // that note.add could put back.
        if (auto problem = note_restore_problem(copy))
            return command_failure(
                K::InvalidParams,
                fmt::format("note.duplicate: note {} is stored with {}, so its copy could not be "
                            "removed undoably and the duplicate could not be undone",
                            source.id, *problem));
        // Copies are gathered outside the clip, because adding them to clip.notes at once could
        // reallocate it and leave the index or the source reference pointing at the wrong place.
        // It also means a late refusal changes nothing.
        copies.push_back(std::move(copy));
    }

    clip.notes.reserve(clip.notes.size() + copies.size());
    for (Note& copy : copies)
        clip.notes.push_back(std::move(copy));
    sort_notes(clip.notes);
    return clips_effect(NoteRemove{cmd.clip_id, cmd.new_note_ids}, *at->track);
}

ApplyResult apply_one(Project& project, const NoteTimingSet& cmd) {
    static constexpr std::string_view kName = "note.timing.set";
    auto at = midi_clip(project, cmd.clip_id, kName);
    if (!at) return std::unexpected(at.error());
    Clip& clip = *at->clip;
    if (cmd.notes.empty())
        return command_failure(K::InvalidParams, "note.timing.set: notes must not be empty");
    const NoteIndex held(clip);
    NoteIdSet seen;
    seen.reserve(cmd.notes.size());
    std::vector<PendingTiming> pending;
    pending.reserve(cmd.notes.size());
    // Entries carry absolute starts and lengths instead of deltas, so there is no sum that could
    // overflow and nothing to negate for the undo.
    for (const NoteTiming& entry : cmd.notes) {
        if (!seen.insert(entry.note_id).second)
            return command_failure(K::DuplicateId, entry.note_id);
        const auto index = held.first(entry.note_id);
        if (!index) return command_failure(K::UnknownNote, entry.note_id);
        if (auto ok = check_note_length(entry.length_ticks); !ok)
            return std::unexpected(ok.error());
        // The undo sets the stored timing again, and finds the note by id after
        // the re-sort.
        if (clip.notes[*index].lengthTicks == 0)
            return clips_not_restorable(kName, entry.note_id, "length 0", kName);
        // With two notes under one id, the sort after the write may change which of them comes
        // first, and the undo could then set the old timing on the other one.
        if (held.count(entry.note_id) > 1) return repeated_id(kName, clip.id, entry.note_id, kName);
        pending.push_back(PendingTiming{*index, entry.start_ticks, entry.length_ticks});
    }

    NoteTimingSet inverse{cmd.clip_id, {}};
    inverse.notes.reserve(pending.size());
    // The old timings are read before write_timings replaces them and re-sorts the notes, while
    // the pending indexes still fit.
    for (const PendingTiming& p : pending) {
        const Note& note = clip.notes[p.index];
        inverse.notes.push_back(NoteTiming{note.id, note.startTicks, note.lengthTicks});
    }
    write_timings(clip, pending);
    return clips_effect(std::move(inverse), *at->track);
}

ApplyResult apply_one(Project& project, const NoteQuantize& cmd) {
    static constexpr std::string_view kName = "note.quantize";
    auto at = midi_clip(project, cmd.clip_id, kName);
    if (!at) return std::unexpected(at.error());
    Clip& clip = *at->clip;
    if (cmd.grid_ticks == 0)
        return command_failure(K::InvalidParams, "note.quantize: gridTicks must be > 0");
    // Strength 0 is accepted and moves nothing, though all the checks still run. The upper limit
    // of 100 means a note is never pulled past its grid line.
    if (cmd.strength_percent >= 101)
        return command_failure(K::InvalidParams,
                               fmt::format("note.quantize: strengthPercent {} is outside [0, 100]",
                                           cmd.strength_percent));
    const NoteIndex held(clip);
    auto batch = require_note_batch(held, cmd.note_ids);
    if (!batch) return std::unexpected(batch.error());

    // Grid lines and note positions are worked in signed 64-bit ticks.
    const auto beyond_signed = [&](std::string_view what, std::uint64_t value) {
        return command_failure(
            K::OutOfRange,
            fmt::format("note.quantize: {} {} is past tick {}, beyond the signed 64-bit "
                        "range the grid is worked in",
                        what, value, kI64MaxClips));
    };
    if (cmd.grid_ticks > static_cast<std::uint64_t>(kI64MaxClips))
        return beyond_signed("gridTicks", cmd.grid_ticks);
    // The project's anchor is checked like the grid size, so that the two casts below cannot turn
    // a large value negative.
    if (project.phase_anchor_ticks > static_cast<std::uint64_t>(kI64MaxClips))
        return beyond_signed("the project phase anchor", project.phase_anchor_ticks);
    const auto anchor = static_cast<std::int64_t>(project.phase_anchor_ticks);
    const auto grid = static_cast<std::int64_t>(cmd.grid_ticks);
    const auto strength = static_cast<std::int64_t>(cmd.strength_percent);
    const auto absolute = [](std::uint64_t a, std::uint64_t b) -> std::optional<std::int64_t> {
        // The first test keeps the unsigned sum from wrapping, and must come first because the
        // second one uses that sum.
        if (a > kU64MaxClips - b || a + b > static_cast<std::uint64_t>(kI64MaxClips))
            return std::nullopt;
        return static_cast<std::int64_t>(a + b);
    };
    const auto note_beyond = [&](const Note& note, std::string_view edge) {
        return command_failure(
            K::OutOfRange,
            fmt::format("note.quantize: note {} {} past tick {} of the timeline, beyond "
                        "the signed 64-bit range the grid is worked in",
                        note.id, edge, kI64MaxClips));
    };
    const auto overflow = [&](const Note& note) {
        return command_failure(
            K::OutOfRange,
            fmt::format("note.quantize: note {} cannot be pulled to a grid of {} ticks "
                        "without overflowing signed 64-bit ticks",
                        note.id, cmd.grid_ticks));
    };

    std::vector<PendingTiming> pending;
    pending.reserve(batch->size());
    NoteIdSet walked;
    walked.reserve(batch->size());
    for (std::size_t i = 0; i < clip.notes.size(); ++i) {
        const Note& note = clip.notes[i];
        if (!batch->contains(note.id)) continue;
        // Note starts count from the clip's start, but the grid lies on the timeline, so the two
        // are added first. A clip at 100 with a note at 20 is measured at 120.
        const auto a = absolute(clip.start_ticks, note.startTicks);
        if (!a) return note_beyond(note, "starts");
        // The shift is the same in both frames and can be added to the clip-relative start. At
        // 120, with grid 96, anchor 0 and full strength, it is -24, so a note at 20 would land on
        // -4 and be refused.
        const auto s = quantize_shift(*a, anchor, grid, strength);
        std::int64_t start = 0;
        // The cast is exact, since the start is no larger than its timeline position, which fits
        // signed 64 bits.
        if (!s || __builtin_add_overflow(static_cast<std::int64_t>(note.startTicks), *s, &start))
            return overflow(note);
        if (start < 0)
            return command_failure(
                K::OutOfRange,
                fmt::format("note.quantize: note {} would start before tick 0", note.id));
        // Without quantizeEnds the length is kept; a stored 0 is squeezed below.
        std::int64_t length = 0;
        // Start and end are pulled separately, and the length changes by the difference of the
        // shifts. With grid 96 and full strength, a note at timeline tick 10 with length 100 has
        // shifts -10 and -14, so its new length is 100 - 14 + 10 = 96.
        if (cmd.quantize_ends) {
            const auto end = absolute(static_cast<std::uint64_t>(*a), note.lengthTicks);
            if (!end) return note_beyond(note, "ends");
            const auto e = quantize_shift(*end, anchor, grid, strength);
            if (!e ||
                __builtin_add_overflow(static_cast<std::int64_t>(note.lengthTicks), *e, &length) ||
                __builtin_sub_overflow(length, *s, &length))
                return overflow(note);
        } else if (note.lengthTicks > static_cast<std::uint64_t>(kI64MaxClips)) {
            length = kI64MaxClips;  // only compared with 1 below, then the stored value is kept
        } else {
            length = static_cast<std::int64_t>(note.lengthTicks);
        }
        // Both edges can land on the same line. With grid 96 and full strength, a note at tick 10
        // with length 20 has its start and end pulled to 0, which leaves length 0 and refuses the
        // batch.
        if (length < 1)
            return command_failure(
                K::OutOfRange,
                fmt::format("note.quantize: note {} would be squeezed to {} ticks; the "
                            "whole batch is refused rather than clamped, because a "
                            "clamped note has no exact way back",
                            note.id, length));
        // The undo is one note.timing.set of the stored timings, which finds
        // notes by id. (A stored length of 0 was squeezed above: start and end
        // share their shift.)
        if (!walked.insert(note.id).second)
            return repeated_id(kName, clip.id, note.id, "note.timing.set");
        // Without quantizeEnds the stored length is taken directly, because the signed copy may
        // have been capped for the comparison above.
        const std::uint64_t new_length =
            cmd.quantize_ends ? static_cast<std::uint64_t>(length) : note.lengthTicks;
        pending.push_back(PendingTiming{i, static_cast<std::uint64_t>(start), new_length});
    }

    // The undo stores absolute timings because quantizing cannot be reversed by calculation. With
    // grid 480 and full strength, starts at 950 and 970 both land on 960.
    NoteTimingSet inverse{cmd.clip_id, {}};
    inverse.notes.reserve(pending.size());
    for (const PendingTiming& p : pending) {
        const Note& note = clip.notes[p.index];
        inverse.notes.push_back(NoteTiming{note.id, note.startTicks, note.lengthTicks});
    }
    write_timings(clip, pending);
    return clips_effect(std::move(inverse), *at->track);
}

}  // namespace velkor::timeline_core

#pragma once
// Command branches: Placing clips and editing notes.
// Each branch follows the frame of apply.hpp: look-ups, checks, capture,
// change, re-sort, effect; nothing after the first write can fail.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "velkor/timeline_core/apply.hpp"

namespace velkor::timeline_core {

ApplyResult apply_one(Project& project, const ClipPlace& cmd);
ApplyResult apply_one(Project& project, const ClipPlaceMidi& cmd);
ApplyResult apply_one(Project& project, const NoteAdd& cmd);
ApplyResult apply_one(Project& project, const NoteRemove& cmd);
ApplyResult apply_one(Project& project, const NoteMove& cmd);
ApplyResult apply_one(Project& project, const NoteResize& cmd);
ApplyResult apply_one(Project& project, const NoteVelocitySet& cmd);
ApplyResult apply_one(Project& project, const NoteDuplicate& cmd);
ApplyResult apply_one(Project& project, const NoteTimingSet& cmd);
ApplyResult apply_one(Project& project, const NoteQuantize& cmd);

// Value checks of the note commands; nothing is ever clamped.
std::expected<void, CommandError> check_pitch(std::int64_t pitch);
// An integer-shaped number 0 to 127; 100.0 is refused as float-shaped.
std::expected<void, CommandError> check_velocity(const Num& velocity);
std::expected<void, CommandError> check_note_length(std::uint64_t length);

// The notes of one clip by id: where the first note of each id sits and how
// many notes carry it (a stored project can hold repeats). Views into the
// clip's note ids: valid until the notes are re-sorted or reallocated.
class NoteIndex {
  public:
    explicit NoteIndex(const Clip& clip);
    // Index of the first note with this id.
    std::optional<std::size_t> first(std::string_view note_id) const;
    std::size_t count(std::string_view note_id) const;
    bool contains(std::string_view note_id) const { return first(note_id).has_value(); }

  private:
    struct Entry {
        std::size_t first = 0;
        std::size_t count = 0;
    };
    std::unordered_map<std::string_view, Entry> by_id_;
};

// Batch members, for membership tests (views into the command's id list).
using NoteIdSet = std::unordered_set<std::string_view>;

// The shared front of the batch commands: a non-empty list of distinct ids
// that all name notes of the clip; refused at the first id that fails.
std::expected<NoteIdSet, CommandError> require_note_batch(const NoteIndex& clip_notes,
                                                          const std::vector<std::string>& note_ids);

// How far `position` moves toward its nearest grid line (lines at anchor +
// k * grid, a half-way point going to the later line), scaled by
// `strength_percent` and rounded half away from zero. Exact signed 64-bit
// arithmetic: none when a step would overflow. `grid` must be above 0.
std::optional<std::int64_t> quantize_shift(std::int64_t position, std::int64_t anchor,
                                           std::int64_t grid, std::int64_t strength_percent);

// Why note.add would refuse to re-create `note` as it is stored (length,
// pitch, velocity, in note.add's order); none when it would take it. Commands
// whose undo re-adds a note refuse up front when this names a problem, since
// an undo that is refused half way cannot be repaired.
std::optional<std::string> note_restore_problem(const Note& note);

}  // namespace velkor::timeline_core

#pragma once
// Baked note lanes: the notes of a track's MIDI clips turned into a
// frame-exact, sorted list of note events on the control side, and the cursor
// that walks such a lane one frame at a time on the audio thread.
//
// Notes are keyed by 64-bit NoteKeys. Keys of notes baked from the project
// live in the lower half of the key space (bit 63 clear, derived from the
// note's id string and made unique per track by NoteKeys); keys of notes
// played live (previews, MIDI input) have bit 63 set, so a live note can never
// release or retrigger a baked one, whatever 32-bit id the live path uses.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velkor::render {

using NoteKey = std::uint64_t;

inline constexpr NoteKey kLiveNoteBit = NoteKey{1} << 63;

// 64-bit FNV-1a over the bytes (offset basis 14695981039346656037, prime
// 1099511628211).
[[nodiscard]] std::uint64_t fnv1a64(std::string_view bytes) noexcept;

// The key of a note baked from the project, from its id string: FNV-1a 64 with
// bit 63 cleared. NoteKeys resolves the (astronomically rare) collisions.
[[nodiscard]] NoteKey baked_note_key(std::string_view id) noexcept;

// The key of a live note from the live path's 32-bit id (a preview note's id
// is 0xF0000000 + pitch): always in the live half of the key space.
[[nodiscard]] constexpr NoteKey live_note_key(std::uint32_t live_id) noexcept {
    return kLiveNoteBit | live_id;
}
[[nodiscard]] constexpr NoteKey preview_note_key(std::uint8_t pitch) noexcept {
    return live_note_key(0xF0000000u + pitch);
}
[[nodiscard]] constexpr bool is_live_note_key(NoteKey key) noexcept {
    return (key & kLiveNoteBit) != 0;
}

// Hands out the keys of one track's baked notes so that two different id
// strings never share a key: a colliding id is rehashed with a running salt.
// The hash is a seam so the collision path can be exercised.
class NoteKeys {
  public:
    using Hash = std::uint64_t (*)(std::string_view id, std::uint32_t salt);
    NoteKeys();
    explicit NoteKeys(Hash hash);

    NoteKey key_for(std::string_view id);

  private:
    Hash hash_;
    std::unordered_map<std::string, NoteKey> by_id_;
    std::unordered_map<NoteKey, std::string_view> by_key_;
};

// One note event of a lane, and the unit handed to an instrument.
struct NoteEvent {
    std::uint64_t frame = 0;
    float velocity = 0.0f;  // 0..1 for a note-on, 0 for a note-off
    NoteKey key = 0;
    std::uint8_t pitch = 0;
    bool on = false;

    friend bool operator==(const NoteEvent&, const NoteEvent&) = default;
};

// Playback order: frame, note-offs before note-ons, pitch, key.
[[nodiscard]] bool note_event_before(const NoteEvent& a, const NoteEvent& b) noexcept;

// A note of a MIDI clip as the baking needs it. The velocity is the stored
// number (any kind) as a double.
struct BakeNote {
    std::string_view id;
    std::uint8_t pitch = 0;
    std::uint64_t start_ticks = 0;
    std::uint64_t length_ticks = 0;
    double velocity = 0.0;
};

using TickToFrame = std::function<std::uint64_t(std::uint64_t ticks)>;

// Appends the events of the clip's notes that start inside
// [window_start, window_end) of its content; clip_position is the timeline
// tick where the window start lands. Control side only (allocates).
void bake_clip_notes(std::span<const BakeNote> notes, std::uint64_t clip_position,
                     std::uint64_t window_start, std::uint64_t window_end,
                     const TickToFrame& tick_to_frame, NoteKeys& keys,
                     std::vector<NoteEvent>& events);

// The note events of one track, in playback order.
class NoteLane {
  public:
    NoteLane() = default;
    explicit NoteLane(std::vector<NoteEvent> events);

    [[nodiscard]] std::span<const NoteEvent> events() const noexcept { return events_; }
    [[nodiscard]] std::optional<std::uint64_t> last_frame() const noexcept;

  private:
    std::vector<NoteEvent> events_;
};

// The events one frame emits; fixed room, no allocation.
struct NoteOut {
    static constexpr std::size_t kCapacity = 256;
    std::array<NoteEvent, kCapacity> events{};
    std::size_t count = 0;

    [[nodiscard]] std::span<const NoteEvent> view() const noexcept {
        return {events.data(), count};
    }
};

// Walks a lane frame by frame; a frame that does not follow the last one
// releases every sounding pitch first, so seeks and loops never hang a note.
class NoteCursor {
  public:
    void advance(const NoteLane& lane, std::uint64_t frame, NoteOut& out) noexcept;

    // Clears the cursor: not started, nothing sounding.
    void reset() noexcept;

    // Takes over the sounding notes of a cursor that walked an older lane of the
    // same track. On the next advance (if it follows on from the old cursor's
    // last frame) the cursor finds its place in the new lane without releasing:
    // a sounding note whose next event on its pitch in the new lane is its own
    // note-off keeps sounding; any other is released at once.
    void take_over(const NoteCursor& old) noexcept;

    [[nodiscard]] bool sounding(std::uint8_t pitch) const noexcept;
    [[nodiscard]] NoteKey key_on(std::uint8_t pitch) const noexcept { return keys_[pitch & 127]; }
    [[nodiscard]] bool started() const noexcept { return valid_; }
    // After advance(lane, frame): how many of the next `most` frames (frame + 1
    // onward) emit nothing, so that advancing over them changes nothing but
    // the cursor's last frame; skip_quiet(to) stands for those advances.
    [[nodiscard]] std::size_t quiet_frames(const NoteLane& lane, std::uint64_t frame,
                                           std::size_t most) const noexcept;
    void skip_quiet(std::uint64_t to) noexcept { last_frame_ = to; }

  private:
    void emit(NoteOut& out, const NoteEvent& e) noexcept;
    void set_sounding(std::uint8_t pitch, bool on) noexcept;
    void release_all(std::uint64_t frame, NoteOut& out) noexcept;
    void resync(const NoteLane& lane, std::uint64_t frame, NoteOut& out) noexcept;

    bool valid_ = false;
    bool resync_pending_ = false;
    std::uint64_t last_frame_ = 0;
    std::size_t next_ = 0;
    std::array<std::uint64_t, 2> sounding_{};
    std::array<NoteKey, 128> keys_{};
};

// An instrument's own note schedule. Track-installed instruments are driven by
// the track's NoteCursor, so theirs stays empty.
struct NoteSchedule {
    NoteSchedule() = default;
    explicit NoteSchedule(std::vector<NoteEvent> events);
    std::vector<NoteEvent> events;
    std::size_t cursor = 0;
};

}  // namespace velkor::render

/*
 * Turns the notes of clips into note-on and note-off events stamped with frames, then plays them
 * back one frame at a time. Baking cuts notes to the clip's window, gives each a key derived from
 * its id and appends events that end up in a sorted lane. A cursor walks that lane and remembers
 * which pitches sound and under which key, so it can match note-offs, release notes after a jump
 * and carry held notes into a replacement lane. Both halves rely on one event order, because the
 * cursor finds its place by binary search.
 */
#include "velkor/render/baked_notes.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <tuple>

namespace velkor::render {
namespace {

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

std::uint64_t fnv_step(std::uint64_t h, std::string_view bytes) noexcept {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= kFnvPrime;
    }
    return h;
}

// Salt 0 is the plain hash of the id; a salt extends the hashed bytes.
std::uint64_t salted_fnv(std::string_view id, std::uint32_t salt) noexcept {
    std::uint64_t h = fnv_step(kFnvOffset, id);
    if (salt != 0) {
        h ^= 0xFF;  // a byte no UTF-8 text contains, so "a"+salt never equals an id
        h *= kFnvPrime;
        for (int i = 0; i < 4; ++i) {
            h ^= (salt >> (8 * i)) & 0xFFu;
            h *= kFnvPrime;
        }
    }
    return h;
}

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) noexcept {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

}  // namespace

std::uint64_t fnv1a64(std::string_view bytes) noexcept {
    return fnv_step(kFnvOffset, bytes);
}

NoteKey baked_note_key(std::string_view id) noexcept {
    return fnv1a64(id) & ~kLiveNoteBit;
}

NoteKeys::NoteKeys() : hash_(&salted_fnv) {}
NoteKeys::NoteKeys(Hash hash) : hash_(hash ? hash : &salted_fnv) {}

// A known id gets its earlier key back. A new id tries salt 0, 1, 2 and so on until the masked
// hash is unused, so colliding ids still get distinct keys, and the first one asked for keeps the
// unsalted key. The hash must vary with the salt, or a collision would loop forever.
NoteKey NoteKeys::key_for(std::string_view id) {
    if (auto it = by_id_.find(std::string(id)); it != by_id_.end()) return it->second;
    NoteKey key = 0;
    for (std::uint32_t salt = 0;; ++salt) {
        key = hash_(id, salt) & ~kLiveNoteBit;
        if (!by_key_.contains(key)) break;
    }
    auto [it, _] = by_id_.emplace(std::string(id), key);
    // The view points into the string owned by by_id_, so that entry is inserted first and must
    // stay put while by_key_ refers to it.
    by_key_.emplace(key, std::string_view(it->first));
    return key;
}

// Since false sorts before true, note-offs come first within a frame: a pitch that ends and
// restarts at frame 100 is released before its new note-on.
bool note_event_before(const NoteEvent& a, const NoteEvent& b) noexcept {
    return std::tuple(a.frame, a.on, a.pitch, a.key) < std::tuple(b.frame, b.on, b.pitch, b.key);
}

// Keeps notes that start in [window_start, window_end) and moves them to the clip's position. With
// window 480 to 960 and clip_position 1920, a note at 600 of length 600 is cut to end at 960 and
// sounds from tick 2040 to 2400. A note that starts before the window is dropped even if its tail
// reaches in.
void bake_clip_notes(std::span<const BakeNote> notes, std::uint64_t clip_position,
                     std::uint64_t window_start, std::uint64_t window_end,
                     const TickToFrame& tick_to_frame, NoteKeys& keys,
                     std::vector<NoteEvent>& events) {
    struct Kept {
        std::uint8_t pitch;
        std::uint64_t start, end;
        NoteKey key;
        float velocity;
    };
    std::vector<Kept> kept;
    kept.reserve(notes.size());
    for (const BakeNote& n : notes) {
        if (n.start_ticks < window_start || n.start_ticks >= window_end) continue;
        const std::uint64_t end = std::min(window_end, sat_add(n.start_ticks, n.length_ticks));
        if (end <= n.start_ticks) continue;
        double v = n.velocity;
        if (!std::isfinite(v)) v = 0.0;
        v = std::clamp(v, 0.0, 127.0);
        kept.push_back({static_cast<std::uint8_t>(n.pitch & 127), n.start_ticks, end,
                        keys.key_for(n.id), static_cast<float>(v / 127.0)});
    }
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        return std::tuple(a.pitch, a.start, a.end, a.key) <
               std::tuple(b.pitch, b.start, b.end, b.key);
    });
    // Notes of one pitch never overlap after baking: a note ends where the next
    // one of its pitch starts.
    for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
        Kept& cur = kept[i];
        // Of two notes with the same pitch and start, the shorter sorts first, is cut to zero
        // length here and is skipped below, so the longer one survives.
        const Kept& next = kept[i + 1];
        if (next.pitch == cur.pitch && next.start < cur.end)
            cur.end = std::max(next.start, cur.start);
    }
    for (const Kept& k : kept) {
        if (k.start >= k.end) continue;
        const std::uint64_t on = tick_to_frame(sat_add(clip_position, k.start - window_start));
        const std::uint64_t off = tick_to_frame(sat_add(clip_position, k.end - window_start));
        // A note that rounds to no frames must go: its note-off would sort ahead of its note-on
        // and leave the pitch sounding.
        if (on >= off) continue;
        events.push_back({on, k.velocity, k.key, k.pitch, true});
        events.push_back({off, 0.0f, k.key, k.pitch, false});
    }
}

NoteLane::NoteLane(std::vector<NoteEvent> events) : events_(std::move(events)) {
    std::stable_sort(events_.begin(), events_.end(), note_event_before);
    events_.shrink_to_fit();
}

std::optional<std::uint64_t> NoteLane::last_frame() const noexcept {
    if (events_.empty()) return std::nullopt;
    return events_.back().frame;
}

NoteSchedule::NoteSchedule(std::vector<NoteEvent> ev) : events(std::move(ev)) {
    std::stable_sort(events.begin(), events.end(), note_event_before);
    events.shrink_to_fit();
}

// ---- cursor -------------------------------------------------------------

bool NoteCursor::sounding(std::uint8_t pitch) const noexcept {
    pitch &= 127;
    return (sounding_[pitch >> 6] >> (pitch & 63)) & 1u;
}

void NoteCursor::set_sounding(std::uint8_t pitch, bool on) noexcept {
    pitch &= 127;
    const std::uint64_t bit = std::uint64_t{1} << (pitch & 63);
    if (on)
        sounding_[pitch >> 6] |= bit;
    else
        sounding_[pitch >> 6] &= ~bit;
}

void NoteCursor::emit(NoteOut& out, const NoteEvent& e) noexcept {
    if (out.count < NoteOut::kCapacity) out.events[out.count++] = e;
}

void NoteCursor::release_all(std::uint64_t frame, NoteOut& out) noexcept {
    for (unsigned p = 0; p < 128; ++p) {
        const auto pitch = static_cast<std::uint8_t>(p);
        if (sounding(pitch)) emit(out, {frame, 0.0f, keys_[p], pitch, false});
    }
    sounding_ = {};
}

void NoteCursor::reset() noexcept {
    *this = NoteCursor{};
}

// Held notes come along with the copied state, and the next advance reconciles them with the new
// lane. A cursor that never advanced has nothing to reconcile.
void NoteCursor::take_over(const NoteCursor& old) noexcept {
    *this = old;
    resync_pending_ = old.valid_;
}

// Decides for each sounding pitch whether it may ring on in the new lane, by looking at that
// pitch's first event from `frame` onwards. A note-off with the same key means the same note is
// still being held, so it continues. A note-on, another key or no event at all means nothing would
// end it properly, so it is released now.
void NoteCursor::resync(const NoteLane& lane, std::uint64_t frame, NoteOut& out) noexcept {
    const auto ev = lane.events();
    next_ = static_cast<std::size_t>(
        std::lower_bound(ev.begin(), ev.end(), frame,
                         [](const NoteEvent& e, std::uint64_t f) { return e.frame < f; }) -
        ev.begin());
    std::array<std::uint64_t, 2> open = sounding_;
    std::array<std::uint64_t, 2> release{};
    for (std::size_t i = next_; i < ev.size() && (open[0] | open[1]) != 0; ++i) {
        const NoteEvent& e = ev[i];
        const unsigned p = e.pitch & 127u;
        const std::uint64_t bit = std::uint64_t{1} << (p & 63);
        if ((open[p >> 6] & bit) == 0) continue;
        open[p >> 6] &= ~bit;
        if (e.on || e.key != keys_[p]) release[p >> 6] |= bit;
    }
    release[0] |= open[0];
    release[1] |= open[1];
    for (unsigned p = 0; p < 128; ++p) {
        if ((release[p >> 6] >> (p & 63)) & 1u) {
            const auto pitch = static_cast<std::uint8_t>(p);
            emit(out, {frame, 0.0f, keys_[p], pitch, false});
            set_sounding(pitch, false);
        }
    }
}

// Expects consecutive frames. A jump, a repeated frame or a first call releases what sounds and
// seeks to the first event at or after `frame`. The check against the maximum keeps last_frame_ +
// 1 from wrapping to 0.
void NoteCursor::advance(const NoteLane& lane, std::uint64_t frame, NoteOut& out) noexcept {
    out.count = 0;
    const auto ev = lane.events();
    const bool follows = valid_ && last_frame_ != std::numeric_limits<std::uint64_t>::max() &&
                         frame == last_frame_ + 1;
    if (follows && resync_pending_) {
        resync(lane, frame, out);
    } else if (!follows) {
        release_all(frame, out);
        next_ = static_cast<std::size_t>(
            std::lower_bound(ev.begin(), ev.end(), frame,
                             [](const NoteEvent& e, std::uint64_t f) { return e.frame < f; }) -
            ev.begin());
    }
    resync_pending_ = false;
    valid_ = true;
    last_frame_ = frame;
    while (next_ < ev.size() && ev[next_].frame < frame)
        ++next_;
    for (; next_ < ev.size() && ev[next_].frame == frame; ++next_) {
        const NoteEvent& e = ev[next_];
        const unsigned p = e.pitch & 127u;
        if (e.on) {
            if (sounding(e.pitch)) emit(out, {frame, 0.0f, keys_[p], e.pitch, false});
            set_sounding(e.pitch, true);
            keys_[p] = e.key;
            emit(out, e);
        } else if (sounding(e.pitch) && keys_[p] == e.key) {
            // A note-off for a note that is no longer the one on its pitch (it was
            // retriggered by an overlapping clip) must not silence its successor,
            // whose own note-off comes later.
            set_sounding(e.pitch, false);
            emit(out, e);
        }
    }
}

// Counts the event-free frames after `frame`, at most `most`, and answers 0 unless advance last
// ran on exactly that frame. With frame 100 and the next event at 105 the result is 4.
std::size_t NoteCursor::quiet_frames(const NoteLane& lane, std::uint64_t frame,
                                     std::size_t most) const noexcept {
    if (!valid_ || resync_pending_ || last_frame_ != frame ||
        frame >= std::numeric_limits<std::uint64_t>::max() - most)
        return 0;
    const auto ev = lane.events();
    // advance left next_ on the first event after `frame`.
    if (next_ >= ev.size()) return most;
    const std::uint64_t gap = ev[next_].frame - frame - 1;
    return static_cast<std::size_t>(std::min<std::uint64_t>(gap, most));
}

}  // namespace velkor::render

/*
 * Caches the notes of MIDI clips for drawing and refetches them when the project has moved on.
 * request decides whether a fetch is due and adopt files its answer under a revision, which later
 * requests compare with the project's. Reads through contentRef and finished fetches both stamp a
 * clip as used, and those stamps choose what is evicted. Each adopted answer raises the epoch and
 * emits epochChanged, so views know to read again.
 */
#include "velkor/studio/view_model/midi_note_store.hpp"

#include <QPointer>

#include <algorithm>

#include "velkor/engine_client_qt/studio_note_engine.hpp"
#include "velkor/foundation/continue_on.hpp"

namespace velkor::studio {

using engine_client::StudioNoteSessionSnapshot;
using engine_client::Uuid;

StudioClipNotes::StudioClipNotes(std::vector<engine_client::StudioNote> n, uint64_t rev)
    : notes(std::move(n)), revision(rev) {
    // An empty clip keeps the default pitches; minmax_element would return the end iterator, which
    // must not be dereferenced.
    if (notes.empty()) return;
    auto [lo, hi] = std::minmax_element(
        notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a.pitch < b.pitch; });
    lowPitch = lo->pitch;
    highPitch = hi->pitch;
}

namespace StudioMidiClipGeometry {

// Widens the pitch range to at least minimumSpan rows, then slides it back into 0 to 127. Pitches
// 60 to 62 with a span of 12 lack 9 rows: 4 go below and 5 above, giving 56 to 67.
StudioPitchWindow pitchWindow(uint8_t low, uint8_t high, int minimumSpan) {
    int lo = std::min(low, high), hi = std::max(low, high);
    if (hi - lo + 1 < minimumSpan) {
        const int extra = minimumSpan - (hi - lo + 1);
        const int below = extra / 2, above = extra - below;
        if (lo < below) {
            lo = 0;
            hi = minimumSpan - 1;
        } else {
            lo -= below;
            hi += above;
        }
    }
    if (hi >= 128) {
        // Shifting keeps the row count: 121 to 132 becomes 116 to 127. A range of more than 128
        // rows cannot be shifted into place and becomes the full 0 to 127.
        lo = (hi - lo < 128) ? lo - (hi - 127) : 0;
        hi = 127;
    }
    return {lo, hi};
}

}  // namespace StudioMidiClipGeometry

std::optional<uint64_t> StudioMidiNoteStore::accessStamp(const Uuid& clip) const {
    auto it = accessStamp_.find(clip);
    if (it == accessStamp_.end()) return std::nullopt;
    return it->second;
}

uint64_t StudioMidiNoteStore::changedAt(const Uuid& clip) const {
    const auto it = changedAt_.find(clip);
    return it == changedAt_.end() ? 0 : it->second;
}

uint64_t StudioMidiNoteStore::revision_of(const Entry& e) {
    if (const auto* n = std::get_if<StudioClipNotes>(&e)) return n->revision;
    return std::get<Unavailable>(e).revision;
}

// Call this only for a clip that is in the cache: it creates a missing stamp, and eviction takes
// its victims from the stamps.
void StudioMidiNoteStore::touch(const Uuid& clip) {
    accessStamp_[clip] = ++nextAccessStamp_;
}

StudioMidiClipContent StudioMidiNoteStore::content(const Uuid& clip) {
    const StudioMidiClipContentRef held = contentRef(clip);
    if (const auto* notes = std::get_if<const StudioClipNotes*>(&held)) return **notes;
    if (std::holds_alternative<StudioMidiClipEmpty>(held)) return StudioMidiClipEmpty{};
    return StudioMidiClipUnknown{};
}

// The returned pointer leads into the cache, so it must not be kept past a later adopt, which can
// replace or evict the entry. An Unavailable entry counts as used but still reads as unknown.
StudioMidiClipContentRef StudioMidiNoteStore::contentRef(const Uuid& clip) {
    auto it = cache_.find(clip);
    if (it == cache_.end()) return StudioMidiClipUnknown{};
    touch(clip);
    const auto* notes = std::get_if<StudioClipNotes>(&it->second);
    if (!notes) return StudioMidiClipUnknown{};
    if (notes->notes.empty()) return StudioMidiClipEmpty{};
    return notes;
}

void StudioMidiNoteStore::request(const Uuid& clip, uint64_t projectRevision,
                                  engine_client::StudioNoteEngineProtocol* engine, double now) {
    if (!engine || inFlight_.contains(clip)) return;
    std::optional<uint64_t> entryRevision;
    if (auto it = cache_.find(clip); it != cache_.end()) {
        entryRevision = revision_of(it->second);
        // An entry at revision 7 satisfies a project at 7; at 8 it is fetched again, and the
        // engine is told which revision is held.
        if (*entryRevision >= projectRevision) return;
    }
    if (auto it = lastRequestedAt_.find(clip);
        it != lastRequestedAt_.end() && now - it->second < kMinimumRefetchInterval)
        return;
    // Marked before the engine is called, so the continuation finds the mark to clear however soon
    // it runs.
    inFlight_.insert(clip);
    lastRequestedAt_[clip] = now;
    QPointer<StudioMidiNoteStore> self(this);
    foundation::continue_on(
        this, engine->noteSession(clip, entryRevision),
        [self, clip, projectRevision](std::optional<StudioNoteSessionSnapshot> s) {
            if (!self) return;
            // Cleared before adopt emits its signal, so a listener asking for this clip again is
            // not turned away as in flight.
            self->inFlight_.erase(clip);
            self->adopt(std::move(s), clip, projectRevision);
        });
}

void StudioMidiNoteStore::adopt(std::optional<StudioNoteSessionSnapshot> session, const Uuid& clip,
                                uint64_t projectRevision) {
    if (!session) {
        auto it = cache_.find(clip);
        if (it != cache_.end()) {
            if (auto* notes = std::get_if<StudioClipNotes>(&it->second)) {
                // No session came back: notes already held stay on show, and only their revision
                // rises. Notes at 5, asked for at 8, now count as 8 and are not fetched again
                // until the project passes 8.
                notes->revision = std::max(notes->revision, projectRevision);
            } else {
                it->second = Unavailable{projectRevision};
            }
        } else {
            cache_.emplace(clip, Unavailable{projectRevision});
        }
        touch(clip);
        changedAt_[clip] = ++epoch_;
        emit epochChanged();
        return;
    }
    // The higher revision is kept because a session older than the project revision asked for
    // would otherwise look stale at once and be fetched over and over.
    cache_[clip] = StudioClipNotes(std::move(session->clip.notes),
                                   std::max(projectRevision, session->revision));
    // The new entry needs the newest stamp before eviction runs, or it could go unseen by the
    // search or be chosen on an old stamp.
    touch(clip);
    evictIfNeeded();
    ++epoch_;
    if (cache_.contains(clip)) changedAt_[clip] = epoch_;
    emit epochChanged();
}

void StudioMidiNoteStore::evictIfNeeded() {
    while (cache_.size() > static_cast<size_t>(kCapacity) && !accessStamp_.empty()) {
        auto oldest =
            std::min_element(accessStamp_.begin(), accessStamp_.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        // Copied, because erasing the stamp destroys the key that the later erases still need.
        const Uuid victim = oldest->first;
        cache_.erase(victim);
        accessStamp_.erase(oldest);
        // Forgetting the request time lets an evicted clip be fetched again without waiting out
        // the interval.
        lastRequestedAt_.erase(victim);
        changedAt_.erase(victim);
    }
}

}  // namespace velkor::studio

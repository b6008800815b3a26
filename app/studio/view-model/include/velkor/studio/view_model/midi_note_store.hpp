#pragma once
// The notes behind the arrangement's MIDI clip thumbnails: fetched from the
// note engine one clip at a time, at most every 0.25 s per clip and only
// once the project revision passes the cached one, kept least-recently-used
// up to 512 clips. An adoption bumps `epoch`, which redraws the canvas. GUI
// thread only.

#include <QObject>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "velkor/engine_client/notes.hpp"

namespace velkor::engine_client {
class StudioNoteEngineProtocol;
}

namespace velkor::studio {

struct StudioClipNotes {
    std::vector<engine_client::StudioNote> notes;  // engine order, clip-relative ticks
    uint8_t lowPitch = 60;
    uint8_t highPitch = 60;
    uint64_t revision = 0;  // known current up to this project revision
    StudioClipNotes() = default;
    StudioClipNotes(std::vector<engine_client::StudioNote> notes, uint64_t revision);
    bool operator==(const StudioClipNotes&) const = default;
};

// What a thumbnail can show: nothing known, a clip known to be empty, or notes.
struct StudioMidiClipUnknown {
    bool operator==(const StudioMidiClipUnknown&) const = default;
};
struct StudioMidiClipEmpty {
    bool operator==(const StudioMidiClipEmpty&) const = default;
};
using StudioMidiClipContent =
    std::variant<StudioMidiClipUnknown, StudioMidiClipEmpty, StudioClipNotes>;
// The same, the notes read in place (good until the store next changes).
using StudioMidiClipContentRef =
    std::variant<StudioMidiClipUnknown, StudioMidiClipEmpty, const StudioClipNotes*>;

struct StudioPitchWindow {
    int low = 0;
    int high = 0;
    bool operator==(const StudioPitchWindow&) const = default;
};

namespace StudioMidiClipGeometry {
// The pitches a thumbnail shows: at least `minimumSpan` rows around the
// notes (the odd row on top), kept inside 0…127.
StudioPitchWindow pitchWindow(uint8_t low, uint8_t high, int minimumSpan);
}  // namespace StudioMidiClipGeometry

class StudioMidiNoteStore final : public QObject {
    Q_OBJECT
  public:
    static constexpr int kCapacity = 512;
    static constexpr double kMinimumRefetchInterval = 0.25;

    StudioMidiNoteStore() = default;
    uint64_t epoch() const { return epoch_; }
    size_t clipCount() const { return cache_.size(); }
    size_t inFlightCount() const { return inFlight_.size(); }
    bool isInFlight(const engine_client::Uuid& clip) const { return inFlight_.contains(clip); }
    // The stamp of the clip's last use; none when it is not cached.
    std::optional<uint64_t> accessStamp(const engine_client::Uuid& clip) const;
    // The `epoch` at which what the store holds for the clip last changed (0:
    // it holds nothing): other clips' notes landing leave it as it is.
    uint64_t changedAt(const engine_client::Uuid& clip) const;

    // What the store holds for the clip, marking it used when it holds anything.
    StudioMidiClipContent content(const engine_client::Uuid& clip);
    // The same without a copy of the notes: a frame reads every clip's.
    StudioMidiClipContentRef contentRef(const engine_client::Uuid& clip);
    // Starts the clip's fetch when one is due; `now` is uptime seconds.
    void request(const engine_client::Uuid& clip, uint64_t projectRevision,
                 engine_client::StudioNoteEngineProtocol* engine, double now);

  signals:
    void epochChanged();

  private:
    struct Unavailable {
        uint64_t revision = 0;
    };
    using Entry = std::variant<StudioClipNotes, Unavailable>;
    static uint64_t revision_of(const Entry& e);
    void touch(const engine_client::Uuid& clip);
    void adopt(std::optional<engine_client::StudioNoteSessionSnapshot> session,
               const engine_client::Uuid& clip, uint64_t projectRevision);
    void evictIfNeeded();

    uint64_t epoch_ = 0;
    std::map<engine_client::Uuid, Entry> cache_;
    std::set<engine_client::Uuid> inFlight_;
    std::map<engine_client::Uuid, uint64_t> accessStamp_;
    std::map<engine_client::Uuid, uint64_t> changedAt_;
    uint64_t nextAccessStamp_ = 0;
    std::map<engine_client::Uuid, double> lastRequestedAt_;
};

}  // namespace velkor::studio

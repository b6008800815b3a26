#pragma once
// The piano roll's seam: typed note edits of one MIDI clip, the note session
// it draws, and the synchronous note engine behind it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velkor/engine_client/commands.hpp"
#include "velkor/engine_client/records.hpp"

namespace velkor::engine_client {

// Start tick, then pitch, then id; stable.
std::vector<StudioNote> sorted_notes(std::vector<StudioNote> notes);

struct StudioNoteTiming {
    std::string noteID;
    int64_t startTicks = 0;
    int64_t lengthTicks = 0;
    bool operator==(const StudioNoteTiming&) const = default;
};

namespace notecmd {
#define VELKOR_EQ(T) bool operator==(const T&) const = default;
struct Add {
    Uuid clipID;
    std::vector<StudioNote> notes;
    VELKOR_EQ(Add)
};
struct Remove {
    Uuid clipID;
    std::vector<std::string> noteIDs;
    VELKOR_EQ(Remove)
};
struct Move {
    Uuid clipID;
    std::vector<std::string> noteIDs;
    int64_t deltaTicks = 0;
    int deltaPitch = 0;
    VELKOR_EQ(Move)
};
struct Resize {
    Uuid clipID;
    std::vector<std::string> noteIDs;
    StudioNoteEdge edge = StudioNoteEdge::trailing;
    int64_t deltaTicks = 0;
    VELKOR_EQ(Resize)
};
struct SetVelocity {
    Uuid clipID;
    std::vector<std::string> noteIDs;
    int deltaVelocity = 0;
    VELKOR_EQ(SetVelocity)
};
struct Duplicate {
    Uuid clipID;
    std::vector<std::string> noteIDs;
    std::vector<std::string> newIDs;
    int64_t deltaTicks = 0;
    int deltaPitch = 0;
    VELKOR_EQ(Duplicate)
};
struct SetTiming {
    Uuid clipID;
    std::vector<StudioNoteTiming> timings;
    VELKOR_EQ(SetTiming)
};
struct Quantize {
    Uuid clipID;
    std::vector<std::string> noteIDs;
    int64_t gridTicks = 0;
    int strengthPercent = 0;
    bool quantizeEnds = false;
    VELKOR_EQ(Quantize)
};
#undef VELKOR_EQ
}  // namespace notecmd

using StudioNoteCommand =
    std::variant<notecmd::Add, notecmd::Remove, notecmd::Move, notecmd::Resize,
                 notecmd::SetVelocity, notecmd::Duplicate, notecmd::SetTiming, notecmd::Quantize>;

Uuid clipID(const StudioNoteCommand& command);
std::string catalogName(const StudioNoteCommand& command);
// True when the command cannot change anything; no engine takes one.
bool isNoOp(const StudioNoteCommand& command);

struct StudioMidiClipSnapshot {
    Uuid id;
    Uuid trackID;
    std::string name;
    int64_t startTicks = 0;
    int64_t lengthTicks = 1;
    std::vector<StudioNote> notes;
    StudioStemKind kind = StudioStemKind::other;
    bool operator==(const StudioMidiClipSnapshot&) const = default;
    // The first note with the id.
    std::optional<StudioNote> note(std::string_view id) const;
};

struct StudioNoteSessionSnapshot {
    uint64_t revision = 0;
    StudioMidiClipSnapshot clip;
    StudioBarGrid barGrid;
    StudioTempoMap tempoMap;
    StudioTransportSnapshot transport;
    int undoDepth = 0;
    int redoDepth = 0;
    bool operator==(const StudioNoteSessionSnapshot&) const = default;
};

enum class StudioNoteAuditionGate { oneShot, on, off };
std::string_view wire_word(StudioNoteAuditionGate gate);

struct StudioNotePreviewOutcome {
    bool audible = false;
    std::optional<std::string> reason;
    bool operator==(const StudioNotePreviewOutcome&) const = default;
};

struct StudioKeepOutcome {
    int noteCount = 0;
    int64_t startTicks = 0;
    int64_t lengthTicks = 0;
    bool snapped = false;
    std::optional<int64_t> playedAtTicks;
    bool operator==(const StudioKeepOutcome&) const = default;
};

// Note ids are the interface's: 26 characters, ten for the creation time in
// milliseconds, sixteen random.
namespace StudioNoteIDMinter {
const std::string& alphabet();
std::string mint();
std::string mint(uint64_t unixMillis, const std::function<uint64_t()>& random);
}  // namespace StudioNoteIDMinter

// The note seam as synchronous calls, used by one thread at a time. No member
// throws.
class StudioNoteEngineCore {
  public:
    virtual ~StudioNoteEngineCore() = default;
    virtual std::optional<StudioNoteSessionSnapshot> noteSession(
        const Uuid& clipID, std::optional<uint64_t> ifNewerThan) = 0;
    virtual StudioCommandResult send(const StudioNoteCommand& command) = 0;
    virtual bool undo() = 0;
    virtual bool redo() = 0;
};

}  // namespace velkor::engine_client

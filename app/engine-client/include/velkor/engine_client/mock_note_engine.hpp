#pragma once
// The piano roll's note engine when the real engine cannot start: one demo
// clip edited in memory, undone by recorded inverse commands. Nothing drawn in
// it reaches a project.

#include <memory>
#include <utility>
#include <vector>

#include "velkor/engine_client/notes.hpp"

namespace velkor::engine_client {

class StudioMockNoteEngine final : public StudioNoteEngineCore {
  public:
    // The demo clip's id: 5E1A0000-0000-4000-8000-000000000001.
    static const Uuid& demoClipID();
    // Four bars named "Keys" at 96 BPM: chords and a melody.
    static std::unique_ptr<StudioMockNoteEngine> demoSession(UuidSource uuids = {});

    std::optional<StudioNoteSessionSnapshot> noteSession(
        const Uuid& clipID, std::optional<uint64_t> ifNewerThan) override;
    StudioCommandResult send(const StudioNoteCommand& command) override;
    bool undo() override;
    bool redo() override;

    const std::vector<StudioNoteCommand>& journal() const { return journal_; }

  private:
    StudioMockNoteEngine() = default;
    bool apply(const StudioNoteCommand& command);
    std::optional<StudioNoteCommand> inverse(const StudioNoteCommand& command) const;
    std::vector<StudioNoteCommand> restoring(const std::vector<StudioNote>& before,
                                             const std::vector<StudioNote>& after) const;

    // A command and what undoes it: its inverse, or, where the command
    // limited a value or skipped a note, the changed notes put back.
    using Step = std::pair<StudioNoteCommand, std::vector<StudioNoteCommand>>;
    StudioMidiClipSnapshot clip_;
    StudioBarGrid barGrid_;
    StudioTempoMap tempoMap_;
    StudioTransportSnapshot transport_;
    uint64_t revision_ = 1;
    std::vector<Step> undoStack_;
    std::vector<Step> redoStack_;
    std::vector<StudioNoteCommand> journal_;
};

}  // namespace velkor::engine_client

#include "velkor/settings/midi/vantorel_instruction_state.hpp"

namespace velkor::settings_midi {

VantorelInstructionState::VantorelInstructionState(std::string instruction, Commit commit)
    : instruction_(instruction),
      draft_(instruction),
      lastCommitted_(std::move(instruction)),
      commit_(std::move(commit)) {}

void VantorelInstructionState::setFocused(bool focused) {
    if (focused == focused_) return;
    focused_ = focused;
    if (!focused_) commitIfChanged();
}

void VantorelInstructionState::setInstruction(std::string instruction) {
    if (instruction == instruction_) return;
    instruction_ = std::move(instruction);
    // While the field is focused the person's typing wins.
    if (focused_ || instruction_ == draft_) return;
    draft_ = instruction_;
    lastCommitted_ = instruction_;
}

void VantorelInstructionState::commitIfChanged() {
    if (draft_.empty()) {
        // The engine refuses an empty instruction and keeps the old one: show that one again.
        draft_ = instruction_;
        lastCommitted_ = instruction_;
        return;
    }
    if (draft_ == lastCommitted_) return;
    lastCommitted_ = draft_;
    if (commit_) commit_(draft_);
}

}  // namespace velkor::settings_midi

#pragma once
// The rule of a Vantorel binding's instruction field: the text typed, the
// last text handed on, whether the field has focus, when a commit happens
// and when a new instruction from the engine replaces the text. An empty
// text is never handed on (the engine refuses it): leaving or submitting
// the field with it puts the binding's instruction back.

#include <functional>
#include <string>

namespace velkor::settings_midi {

class VantorelInstructionState {
  public:
    using Commit = std::function<void(const std::string&)>;

    VantorelInstructionState(std::string instruction, Commit commit);

    const std::string& draft() const { return draft_; }
    const std::string& lastCommitted() const { return lastCommitted_; }
    bool focused() const { return focused_; }

    void edit(std::string text) { draft_ = std::move(text); }
    // Return in the field.
    void submit() { commitIfChanged(); }
    // Focus gained or lost; losing it commits.
    void setFocused(bool focused);
    // The instruction the latest snapshot reports for the binding.
    void setInstruction(std::string instruction);

  private:
    void commitIfChanged();

    std::string instruction_;
    std::string draft_;
    std::string lastCommitted_;
    bool focused_ = false;
    Commit commit_;
};

}  // namespace velkor::settings_midi

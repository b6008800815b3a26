/*
 * Wraps the instruction field's editing state for QML, turning its changes into signals. Each
 * mutation of that state goes through change(), which compares it before and after; committed
 * comes from the state's callback instead. It therefore fires inside the mutation, ahead of
 * draftChanged and focusedChanged.
 */
#include "velkor/settings/midi/vantorel_instruction_model.hpp"

namespace velkor::settings_midi {

VantorelInstructionModel::VantorelInstructionModel(QObject* parent)
    : QObject(parent), state_({}, [this](const std::string& text) {
          emit committed(QString::fromStdString(text));
      }) {}

template <class F>
void VantorelInstructionModel::change(F&& f) {
    // These must be copies: f() may replace state_ as a whole, and references would then show the
    // new values.
    const std::string draft = state_.draft(), last = state_.lastCommitted();
    const bool focused = state_.focused();
    f();
    if (state_.draft() != draft || state_.lastCommitted() != last) emit draftChanged();
    if (state_.focused() != focused) emit focusedChanged();
}

void VantorelInstructionModel::setInstruction(const QString& instruction) {
    // The seeded_ test lets the first call through even when the instruction is empty and so
    // equals the initial value.
    if (seeded_ && instruction == instruction_) return;
    instruction_ = instruction;
    change([&] {
        if (!seeded_) {
            // The row's instruction when the field is made: its starting text.
            state_ = VantorelInstructionState(
                instruction.toStdString(),
                [this](const std::string& t) { emit committed(QString::fromStdString(t)); });
            seeded_ = true;
        } else {
            state_.setInstruction(instruction.toStdString());
        }
    });
    emit instructionChanged();
}

void VantorelInstructionModel::setDraft(const QString& text) {
    // Stops the echo when a text field writes back the draft it was just given.
    if (text.toStdString() == state_.draft()) return;
    change([&] { state_.edit(text.toStdString()); });
}

void VantorelInstructionModel::setFocused(bool focused) {
    change([&] { state_.setFocused(focused); });
}

void VantorelInstructionModel::submit() {
    change([&] { state_.submit(); });
}

}  // namespace velkor::settings_midi

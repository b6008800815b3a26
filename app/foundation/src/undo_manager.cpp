/*
 * Keeps undo and redo as two stacks of handlers, where undoing or redoing runs the newest handler
 * of one stack. A handler that registers its own reverse while it runs puts it on the opposite
 * stack, which is how an undone step becomes redoable.
 */
#include "velkor/foundation/undo_manager.hpp"

#include <utility>

namespace velkor::foundation {

void UndoManager::registerUndo(Handler handler) {
    switch (running_) {
        case Running::none:
            // A new action outside undo and redo makes the undone steps stale, so they go.
            redoStack_.clear();
            undoStack_.push_back({std::move(handler), {}});
            lastRegistered_ = &undoStack_;
            break;
        case Running::undo:
            redoStack_.push_back({std::move(handler), {}});
            lastRegistered_ = &redoStack_;
            break;
        case Running::redo:
            undoStack_.push_back({std::move(handler), {}});
            lastRegistered_ = &undoStack_;
            break;
    }
    emit changed();
}

void UndoManager::setActionName(const QString& name) {
    // Names the step registered last, on whichever stack it landed; nothing happens after a run
    // whose handler registered none.
    if (!lastRegistered_ || lastRegistered_->empty()) return;
    if (lastRegistered_->back().actionName == name) return;
    lastRegistered_->back().actionName = name;
    emit changed();
}

QString UndoManager::undoActionName() const {
    return undoStack_.empty() ? QString() : undoStack_.back().actionName;
}

QString UndoManager::redoActionName() const {
    return redoStack_.empty() ? QString() : redoStack_.back().actionName;
}

void UndoManager::undo() {
    run(undoStack_, Running::undo);
}

void UndoManager::redo() {
    run(redoStack_, Running::redo);
}

void UndoManager::run(std::vector<Step>& from, Running as) {
    // A handler that calls undo() or redo() is ignored here, so runs never nest.
    if (running_ != Running::none || from.empty()) return;
    // The step leaves its stack before its handler runs, since the handler may change both stacks.
    Step step = std::move(from.back());
    from.pop_back();
    lastRegistered_ = nullptr;
    running_ = as;
    // Reset however the handler leaves, so one failure does not wedge every later undo.
    struct Reset {
        Running& r;
        ~Reset() { r = Running::none; }
    } reset{running_};
    emit changed();
    if (step.handler) step.handler();
}

void UndoManager::removeAll() {
    if (undoStack_.empty() && redoStack_.empty()) return;
    undoStack_.clear();
    redoStack_.clear();
    lastRegistered_ = nullptr;
    emit changed();
}

}  // namespace velkor::foundation

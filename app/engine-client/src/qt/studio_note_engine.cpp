/*
 * Turns note session reads, commands, undo and redo into futures by wrapping each call on the core
 * in a callable passed to run.
 */
#include "velkor/engine_client_qt/studio_note_engine.hpp"

namespace velkor::engine_client {

AsyncNoteEngine::AsyncNoteEngine(std::unique_ptr<StudioNoteEngineCore> core)
    : core_(std::move(core)), worker_(QStringLiteral("velkor-notes")) {}

QFuture<std::optional<StudioNoteSessionSnapshot>> AsyncNoteEngine::noteSession(
    Uuid clipID, std::optional<uint64_t> r) {
    // Arguments are captured by value, so the callable holds no reference to this call's
    // parameters once the function has returned.
    return run([=](StudioNoteEngineCore& c) { return c.noteSession(clipID, r); });
}
QFuture<StudioCommandResult> AsyncNoteEngine::send(StudioNoteCommand command) {
    return run([command = std::move(command)](StudioNoteEngineCore& c) { return c.send(command); });
}
QFuture<bool> AsyncNoteEngine::undo() {
    return run([](StudioNoteEngineCore& c) { return c.undo(); });
}
QFuture<bool> AsyncNoteEngine::redo() {
    return run([](StudioNoteEngineCore& c) { return c.redo(); });
}

}  // namespace velkor::engine_client

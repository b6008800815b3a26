/*
 * Carries assistant turns to the engine client or to the Tarvix back end. A send is split by the
 * request's route; later polls and cancels carry only a turn id, so the router asks the Tarvix
 * side whether it knows the id and otherwise passes the call to the local back end. The factory
 * builds this pair only when the engine is an asynchronous one whose core is the real engine, and
 * a disabled back end in the other cases.
 */
#include "velkor/assistant/copilot_backends.hpp"

#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/foundation/user_defaults.hpp"

namespace velkor::assistant {

using engine_client::EngineCallError;

CopilotFailure engine_failure(const std::string& description) {
    return CopilotFailure{"Engine", 0, description};
}

namespace {
template <class T>
CopilotResult<T> lift(engine_client::EngineResult<T> r) {
    if (!r) return std::unexpected(engine_failure(r.error().description()));
    // A void result has no value to move out, so it needs its own branch.
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*r);
}
}  // namespace

// The factory passes the engine itself as `owner`: the client was obtained from that engine's
// core, and holding the engine keeps the core alive as long as this back end.
FfiCopilotBackend::FfiCopilotBackend(const engine_client::EngineClient& client,
                                     std::shared_ptr<void> owner)
    : client_(client), owner_(std::move(owner)) {}

CopilotResult<uint64_t> FfiCopilotBackend::send(const StudioCopilotSendRequest& request) {
    // The router sends such requests elsewhere, so this answers only a caller that uses this back
    // end directly.
    if (request.route.isTarvix())
        return std::unexpected(CopilotFailure{
            "Vantorel", 400, "Tarvix turns do not run on the local Studio command bus."});
    // Read at each send, so changed settings apply from the next turn without rebuilding the back
    // end.
    const std::string endpoint = VantorelConfig::endpoint();
    const std::string model = VantorelConfig::model();
    const std::optional<std::string> key = VantorelKeychain::item().value();
    return lift(client_.engine.copilotSend(request.text, endpoint, model, key,
                                           request.systemPromptOverride));
}

CopilotResult<std::string> FfiCopilotBackend::poll(uint64_t turnID) {
    return lift(client_.engine.copilotPoll(turnID));
}

CopilotResult<void> FfiCopilotBackend::cancel(uint64_t turnID) {
    return lift(client_.engine.copilotCancel(turnID));
}

CopilotResult<void> FfiCopilotBackend::clearHistory() {
    return lift(client_.engine.copilotClearHistory());
}

CopilotResult<bool> FfiCopilotBackend::undo() {
    return lift(client_.engine.undo());
}

RoutedCopilotBackend::RoutedCopilotBackend(std::unique_ptr<StudioCopilotBackend> local,
                                           TarvixCopilotBackend::Seams tarvix)
    : local_(std::move(local)), tarvix_(std::move(tarvix)) {}

CopilotResult<uint64_t> RoutedCopilotBackend::send(const StudioCopilotSendRequest& request) {
    if (request.route.isTarvix()) return tarvix_.send(request);
    return local_->send(request);
}

CopilotResult<std::string> RoutedCopilotBackend::poll(uint64_t turnID) {
    if (auto doc = tarvix_.pollIfKnown(turnID)) return *doc;
    return local_->poll(turnID);
}

CopilotResult<void> RoutedCopilotBackend::cancel(uint64_t turnID) {
    if (tarvix_.cancelIfKnown(turnID)) return {};
    return local_->cancel(turnID);
}

CopilotResult<void> RoutedCopilotBackend::clearHistory() {
    // The local history goes first: if that fails, its error is returned and the Tarvix history is
    // left as it was.
    if (auto r = local_->clearHistory(); !r) return r;
    tarvix_.clearHistory();
    return {};
}

CopilotResult<bool> RoutedCopilotBackend::undo() {
    // Undo acts on the engine, so it goes to the local back end whatever route the last turn took.
    return local_->undo();
}

namespace StudioCopilotBackendFactory {
std::unique_ptr<StudioCopilotBackend> make(
    const std::shared_ptr<engine_client::StudioEngineProtocol>& engine,
    TarvixCopilotBackend::Seams tarvix) {
    auto async = std::dynamic_pointer_cast<engine_client::AsyncStudioEngine>(engine);
    if (!async) return std::make_unique<DisabledCopilotBackend>();
    // The adapter lives on the engine's worker: ask there which core it holds.
    QFuture<const engine_client::EngineClient*> f =
        async->run([](engine_client::StudioEngineCore& core) -> const engine_client::EngineClient* {
            auto* real = dynamic_cast<engine_client::RealStudioEngine*>(&core);
            return real ? &real->copilotClient() : nullptr;
        });
    // Blocks the caller until the worker has answered. A future that ended without a result, such
    // as a cancelled one, is read as no client, because result() needs a result to be there.
    f.waitForFinished();
    const engine_client::EngineClient* client =
        f.isValid() && f.resultCount() > 0 ? f.result() : nullptr;
    if (!client) return std::make_unique<DisabledCopilotBackend>();
    return std::make_unique<RoutedCopilotBackend>(
        std::make_unique<FfiCopilotBackend>(*client, async), std::move(tarvix));
}
}  // namespace StudioCopilotBackendFactory

}  // namespace velkor::assistant

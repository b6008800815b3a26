#pragma once
// The back ends behind the turn interface: the engine's own turn loop, the
// router that also sends turns to the remote agent service, the preview
// build's disabled one, and the factory that picks one for a studio engine.

#include <memory>

#include "velkor/assistant/copilot_backend.hpp"
#include "velkor/assistant/tarvix_runtime.hpp"

namespace velkor::engine_client {
class EngineClient;
class AsyncStudioEngine;
class StudioEngineProtocol;
}  // namespace velkor::engine_client

namespace velkor::assistant {

// Engine errors as the engine client describes them (kind and message).
CopilotFailure engine_failure(const std::string& description);

// Calls the engine object's assistant methods directly, on the GUI thread.
class FfiCopilotBackend final : public StudioCopilotBackend {
  public:
    // `owner` keeps the engine whose client this is alive.
    FfiCopilotBackend(const engine_client::EngineClient& client,
                      std::shared_ptr<void> owner = nullptr);
    bool isAvailable() const override { return true; }
    CopilotResult<uint64_t> send(const StudioCopilotSendRequest& request) override;
    CopilotResult<std::string> poll(uint64_t turnID) override;
    CopilotResult<void> cancel(uint64_t turnID) override;
    CopilotResult<void> clearHistory() override;
    CopilotResult<bool> undo() override;

  private:
    const engine_client::EngineClient& client_;
    std::shared_ptr<void> owner_;
};

class RoutedCopilotBackend final : public StudioCopilotBackend {
  public:
    explicit RoutedCopilotBackend(std::unique_ptr<StudioCopilotBackend> local,
                                  TarvixCopilotBackend::Seams tarvix = {});
    bool isAvailable() const override { return true; }
    CopilotResult<uint64_t> send(const StudioCopilotSendRequest& request) override;
    CopilotResult<std::string> poll(uint64_t turnID) override;
    CopilotResult<void> cancel(uint64_t turnID) override;
    CopilotResult<void> clearHistory() override;
    CopilotResult<bool> undo() override;

    StudioCopilotBackend& local() { return *local_; }
    TarvixCopilotBackend& tarvix() { return tarvix_; }

  private:
    std::unique_ptr<StudioCopilotBackend> local_;
    TarvixCopilotBackend tarvix_;
};

class DisabledCopilotBackend final : public StudioCopilotBackend {
  public:
    bool isAvailable() const override { return false; }
    CopilotResult<uint64_t> send(const StudioCopilotSendRequest&) override {
        return std::unexpected(copilot_unavailable());
    }
    CopilotResult<std::string> poll(uint64_t) override { return std::string("{}"); }
    CopilotResult<void> cancel(uint64_t) override { return {}; }
    CopilotResult<void> clearHistory() override { return {}; }
    CopilotResult<bool> undo() override { return false; }
};

namespace StudioCopilotBackendFactory {
// The router over the engine's assistant for the real engine adapter, the
// disabled back end for any other engine. GUI thread; waits once for the
// engine's worker to hand over the adapter's assistant client.
std::unique_ptr<StudioCopilotBackend> make(
    const std::shared_ptr<engine_client::StudioEngineProtocol>& engine,
    TarvixCopilotBackend::Seams tarvix = {});
}  // namespace StudioCopilotBackendFactory

}  // namespace velkor::assistant

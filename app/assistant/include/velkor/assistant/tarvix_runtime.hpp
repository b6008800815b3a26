#pragma once
// Turns against one agent of the remote agent service, polled like the
// engine's own turns, and the registration of a local chat agent in the
// service's registry.
//
// Turns run on one thread of the back end ("tarvix-turns", its own event
// loop and network access); destroying the back end aborts them and joins
// it. Lock order: the back end's lock and a turn's lock are never held
// together (a poll releases the first before it takes the second).

#include <QFuture>
#include <QList>
#include <QSslCertificate>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/chat/chat_agent.hpp"
#include "velkor/assistant/copilot_backend.hpp"
#include "velkor/assistant/http_exchange.hpp"

class QThread;
class QObject;

namespace velkor::foundation {
class Scheduler;
}

namespace velkor::assistant {

struct TarvixOpenAIMessage {
    std::string role;  // "user" or "assistant"
    std::string content;
    bool operator==(const TarvixOpenAIMessage&) const = default;
};

struct TarvixTurnState {
    mutable std::mutex lock;
    uint64_t id = 0;
    std::string agentID;
    std::string phase = "running";
    int64_t nextSeq = 0;
    // The events written once each, comma-joined: a poll copies them
    // instead of writing the whole list again.
    std::string eventsJSON;
    std::atomic<bool> cancelRequested{false};
    std::atomic<double> lastByteAt{0};  // scheduler uptime of the last arriving bytes

    void push(nlohmann::json event);
    // Only a running turn changes: a finished one keeps its first outcome.
    void finish(const std::string& phase);
    std::string snapshotJSON() const;
};

// One server-sent-events line at a time; yields each content delta.
struct TarvixSSEAccumulator {
    std::string text;
    std::optional<std::string> push(std::string_view line);
};

struct TarvixSeams {
    QList<QSslCertificate> trusted;              // authorities added to the system's (tests)
    double inactivitySeconds = 300;              // no byte for this long fails the turn
    foundation::Scheduler* scheduler = nullptr;  // the process-wide one when null
};

class TarvixCopilotBackend {
  public:
    using Seams = TarvixSeams;
    // Remote ids start past the engine's whole range of small numbers, so
    // the router's remote-first poll never answers for an engine turn.
    static constexpr uint64_t kFirstTurnID = (uint64_t(1) << 63) + 1;
    static constexpr int64_t kReplyCap = 2'000'000;
    static constexpr int64_t kErrorBodyCap = 16'384;
    static constexpr int64_t kLineCap = 1 << 20;
    static constexpr std::size_t kHistoryLimit = 40;

    explicit TarvixCopilotBackend(Seams seams = {});
    ~TarvixCopilotBackend();
    TarvixCopilotBackend(const TarvixCopilotBackend&) = delete;
    TarvixCopilotBackend& operator=(const TarvixCopilotBackend&) = delete;

    CopilotResult<uint64_t> send(const StudioCopilotSendRequest& request);
    // None when the id is not one of this back end's turns.
    std::optional<std::string> pollIfKnown(uint64_t turnID);
    // True when the id is one of this back end's turns (then asked to stop).
    bool cancelIfKnown(uint64_t turnID);
    void clearHistory();
    std::vector<TarvixOpenAIMessage> history(const std::string& agentID) const;

    // A non-streamed reply's text; the empty text for anything else.
    static std::string parseCompletionJSON(const QByteArray& body);

  private:
    struct Worker;
    friend struct Worker;
    // GUI thread: the turn's inactivity check on the scheduler, due when no
    // byte has arrived for the time-out.
    void watch(const std::shared_ptr<TarvixTurnState>& turn, double due);
    void remember(const std::string& agentID, const std::string& user,
                  const std::string& assistant);

    mutable std::mutex lock_;
    uint64_t nextTurnID_ = kFirstTurnID;
    std::map<uint64_t, std::shared_ptr<TarvixTurnState>> turns_;
    std::map<std::string, std::vector<TarvixOpenAIMessage>> history_;
    Seams seams_;
    foundation::Scheduler& scheduler_;
    std::map<uint64_t, uint64_t> watches_;  // turn id to its scheduler timer (GUI thread)
    std::unique_ptr<Worker> worker_;
};

namespace TarvixRegistrationService {
// GUI thread: registers the agent and answers a copy carrying its registry name.
QFuture<CopilotResult<chat::ChatAgent>> registerAgent(
    const chat::ChatAgent& agent, const ai_settings::LLMProviderSettings& settings,
    HttpSeam seam = {});
// The 17-member body the registration sends.
nlohmann::json registrationBody(const chat::ChatAgent& agent,
                                const ai_settings::LLMProviderSettings& settings);
std::string stableAgentID(const chat::ChatAgent& agent);
}  // namespace TarvixRegistrationService

}  // namespace velkor::assistant

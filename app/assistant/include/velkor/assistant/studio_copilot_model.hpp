#pragma once
// The state behind the studio's assistant dock: one turn at a time through
// a back end, polled eight times a second into a transcript and an action
// log, with undo of the newest assistant change, reveal of a tool call's
// span on the timeline, and MIDI-triggered instructions fed one at a time.
// GUI thread only; owns no view.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "velkor/engine_client/records.hpp"
#include "velkor/engine_client/uuid.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/assistant/copilot_backend.hpp"
#include "velkor/assistant/vantorel_diagnostics.hpp"

namespace velkor::studio {
class StudioViewModel;
}

namespace velkor::assistant {

struct StudioCopilotModelSeams {
    foundation::Scheduler* scheduler = nullptr;  // the process-wide one when null
    engine_client::UuidSource uuids;             // random when empty
    std::optional<QStringList> arguments;        // the process's when none
};

class StudioCopilotModel final : public QObject {
    Q_OBJECT
  public:
    enum class Role { user, assistant };

    struct ChatMessage {
        std::string id;
        Role role = Role::user;
        std::string text;
        bool operator==(const ChatMessage&) const = default;
    };

    struct ToolRow {
        std::string id;  // "<turn>-<call>"
        std::string tool;
        std::string tier;
        std::string argsSummary;
        std::optional<bool> ok;
        std::optional<std::string> resultSummary;
        double at = 0;  // wall seconds when the dock learnt of the call
        std::optional<int64_t> regionStart;
        std::optional<int64_t> regionEnd;
        bool operator==(const ToolRow&) const = default;
    };

    struct Entry {
        std::variant<ChatMessage, ToolRow> value;
        const std::string& id() const;
        const ChatMessage* message() const { return std::get_if<ChatMessage>(&value); }
        const ToolRow* tool() const { return std::get_if<ToolRow>(&value); }
        bool operator==(const Entry&) const = default;
    };

    using Seams = StudioCopilotModelSeams;

    static constexpr double kPollSeconds = 0.125;
    static constexpr double kMidiSeconds = 0.25;

    StudioCopilotModel(std::unique_ptr<StudioCopilotBackend> backend,
                       studio::StudioViewModel* viewModel, Seams seams = {});
    ~StudioCopilotModel() override;

    // ---- observed state ----
    const std::vector<Entry>& entries() const { return entries_; }
    const std::vector<ToolRow>& actionLog() const { return actionLog_; }
    bool running() const { return running_; }
    const std::optional<std::string>& statusText() const { return statusText_; }
    const std::optional<VantorelDiagnostic>& statusDiagnostic() const { return statusDiagnostic_; }
    const std::string& draft() const { return draft_; }
    void setDraft(std::string d);
    const std::set<std::string>& undoneChipIDs() const { return undoneChipIDs_; }

    // ---- set by the dock ----
    const StudioCopilotRoute& route() const { return route_; }
    void setRoute(StudioCopilotRoute r) { route_ = std::move(r); }
    void setSystemPromptOverride(std::optional<std::string> s) {
        systemPromptOverride_ = std::move(s);
    }
    StudioCopilotBackend& backend() { return *backend_; }
    std::optional<uint64_t> currentTurn() const { return currentTurn_; }
    std::optional<int64_t> midiCursor() const { return midiCursor_; }

    // ---- operations ----
    void send();
    void sendText(const std::string& text);
    void clear();
    std::optional<std::string> undoableChipID() const;
    void undo(const ToolRow& row);
    void reveal(const ToolRow& row);
    // The stop control: asks the back end; the poll reports "cancelled".
    void cancelCurrent();
    // The MIDI loop, tied to the dock's life.
    void startMidiTriggerDrain();
    void stopMidiTriggerDrain();
    void applyMidiTriggerDrain(const std::optional<engine_client::StudioMidiSnapshot>& midi);
    // One poll of the current turn, as the timer does (tests).
    void pollOnce(uint64_t turnID);

  signals:
    void changed();

  private:
    std::string newID();
    void startTurn(const std::string& line, const std::string& text);
    // The send itself, once the route's key is known.
    void sendTurn(const std::string& text);
    foundation::MainTask awaitKeyThenSend(std::string text);
    void startPolling(uint64_t turnID);
    void stopPolling();
    foundation::MainTask pollLoop(uint64_t turnID);
    foundation::MainTask runMidiTriggerDrain();
    void apply(const nlohmann::json& event, uint64_t turnID);
    void appendReply(const std::string& piece);
    void finishToolRow(const std::string& id, bool ok, const std::string& summary);
    void seedDemoPreviewIfRequested(const QStringList& arguments);
    void appendToolRow(ToolRow row);
    std::string triggerLabel(const engine_client::StudioMidiVantorelItem& item,
                             const engine_client::StudioMidiSnapshot& midi) const;

    std::unique_ptr<StudioCopilotBackend> backend_;
    QPointer<studio::StudioViewModel> viewModel_;
    foundation::Scheduler& scheduler_;
    engine_client::UuidSource uuids_;

    std::vector<Entry> entries_;
    std::vector<ToolRow> actionLog_;
    bool running_ = false;
    std::optional<std::string> statusText_;
    std::optional<VantorelDiagnostic> statusDiagnostic_;
    std::string draft_;
    std::set<std::string> undoneChipIDs_;

    StudioCopilotRoute route_;
    std::optional<std::string> systemPromptOverride_;
    std::optional<uint64_t> currentTurn_;
    int64_t appliedSeq_ = -1;
    std::string lastPoll_;  // the current turn's last poll document
    std::optional<int64_t> midiCursor_;
    foundation::MainTask pollTask_;
    foundation::MainTask keyTask_;  // a turn waiting for a locked keyring's answer
    foundation::MainTask midiTask_;
};

// The demo transcript's texts.
inline constexpr const char* kVantorelDemoArgument = "--vantorel-demo-preview";

}  // namespace velkor::assistant

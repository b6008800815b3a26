#pragma once
// The assistant dock without its view: it owns the dock model and both
// catalogues for as long as the dock lives, works out which agent is active
// and what that implies (route, prompt override, model), the situation the
// panel shows, and runs the dock's background work while it is on screen.
// GUI thread only.

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velkor/chat/chat_stores.hpp"
#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/studio/copilot/dock_faces.hpp"
#include "velkor/account/vantorel_model_catalog.hpp"
#include "velkor/assistant/studio_copilot_model.hpp"
#include "velkor/assistant/tarvix.hpp"

namespace velkor::studio {

inline constexpr const char* kCopilotOpenKey = "studio.copilotOpen";
inline constexpr const char* kActiveAgentKey = "vantorel.activeAgentID";

inline constexpr const char* kTarvixNotice =
    "Tarvix mode: this is remote chat, not the local Studio command bus. Timeline edits and undo "
    "chips appear only if the Tarvix agent exposes its own tools server-side.";
inline constexpr const char* kVantorelGreeting =
    "Vantorel here. I run the session with you: arrangement, generation, mixing, mastering. Tell "
    "me what you want and watch the timeline do it. Every move shows up as a chip you can click "
    "and undo.";
inline constexpr const char* kTarvixGreeting =
    "This Tarvix agent runs server-side. Chat here stays in Tarvix unless that agent exposes its "
    "own tools there.";
inline constexpr const char* kEndpointHint =
    "Point Vantorel at any OpenAI-compatible endpoint: your Orbanth Commander gateway (its own "
    "address, reached directly rather than through a content-delivery proxy), llama.cpp, Ollama, "
    "LM Studio, or a cloud key.";

struct DockSetupHint {
    std::string title;
    std::string icon;
    std::string color;  // token name
    std::string body;
    bool openSettings = false;
    bool operator==(const DockSetupHint&) const = default;
};

struct StudioCopilotDockSeams {
    assistant::HttpSeam http;
    assistant::StudioCopilotModelSeams model;
};

class StudioCopilotDockPresenter final : public QObject {
    Q_OBJECT
  public:
    StudioCopilotDockPresenter(std::unique_ptr<assistant::StudioCopilotBackend> backend,
                               studio::StudioViewModel* viewModel, const chat::AgentStore& agents,
                               std::function<int()> selectedTab, StudioCopilotDockSeams seams = {},
                               QObject* parent = nullptr);
    ~StudioCopilotDockPresenter() override;

    assistant::StudioCopilotModel& copilot() { return *copilot_; }
    account::VantorelModelCatalog& modelCatalog() { return modelCatalog_; }
    assistant::TarvixAgentCatalog& tarvixCatalog() { return tarvixCatalog_; }
    const chat::AgentStore& agents() const { return agents_; }

    // ---- derived values ----
    std::string activeSelection() const;
    std::optional<assistant::TarvixAgent> activeTarvixAgent() const;
    chat::ChatAgent activeAgent() const;
    bool configured() const;
    std::string activeRole() const;
    std::string headerName() const;  // upper-cased
    std::string greetingText() const;
    std::vector<std::string> examplePrompts() const;
    bool canSend() const;
    std::string statusDot() const;  // "good", "dim" or "warn"
    std::optional<DockSetupHint> setupHint() const;
    std::string actionsLabel() const;
    bool showModelPicker() const { return !activeTarvixAgent(); }
    bool copilotOpen() const;

    // ---- view state ----
    bool showActions() const { return showActions_; }
    void setShowActions(bool on);
    bool showSettings() const { return showSettings_; }
    void setShowSettings(bool on);
    const std::string& lastAppliedSelection() const { return lastAppliedSelection_; }

    // ---- operations ----
    void applyAgentSelection();
    void selectLocal(const chat::ChatAgent& agent);
    void selectTarvix(const assistant::TarvixAgent& agent);
    void setCopilotOpen(bool open);
    // Ctrl+Alt+C: flips "studio.copilotOpen" on the Studio tab only; true when it did.
    bool toggleShortcut();
    bool shortcutApplies() const {
        return selectedTab_ && selectedTab_() == int(handoff::AppTab::Studio);
    }
    // The stop control: cancels the current turn when there is one; errors are ignored.
    void stop();
    // The dock came on screen / left it: starts or cancels the background work.
    void appear();
    void disappear();
    bool onScreen() const { return onScreen_; }
    // The endpoint-keyed refresh in flight (tests wait on it).
    const foundation::MainTask& endpointTask() const { return endpointTask_; }
    // Re-reads the remote service key and restarts its task when the answer changed.
    void reevaluateTarvixKey();

  signals:
    void changed();

  private:
    void restartEndpointRefresh();
    void onDefaultChanged(const QString& key);

    const chat::AgentStore& agents_;
    std::function<int()> selectedTab_;
    std::unique_ptr<assistant::StudioCopilotModel> copilot_;
    account::VantorelModelCatalog modelCatalog_;
    assistant::TarvixAgentCatalog tarvixCatalog_;

    std::string lastAppliedSelection_;
    bool showActions_ = false;
    bool showSettings_ = false;
    bool onScreen_ = false;
    std::optional<bool> tarvixKeyPresent_;
    std::optional<std::string> refreshedEndpoint_;  // the text the endpoint task is keyed on
    std::optional<std::string> refreshedKey_;       // and the key it was asked with
    foundation::MainTask endpointTask_;
};

}  // namespace velkor::studio

#pragma once
// What the dock's rows and footer menus show, worked out without a view: a
// tool row's tint, status and lines, the pickers' titles and pill texts, and
// a chat agent's persona turned into the turn's system prompt.

#include <optional>
#include <string>
#include <vector>

#include "velkor/chat/chat_agent.hpp"
#include "velkor/account/vantorel_model_catalog.hpp"
#include "velkor/assistant/studio_copilot_model.hpp"
#include "velkor/assistant/tarvix.hpp"

namespace velkor::studio {

// The design token names a face refers to ("dim", "cyan", …).
struct VantorelToolRowFace {
    std::string tint;  // "dim", "cyan" or "warn"
    enum class Status { running, succeeded, failed };
    Status status = Status::running;
    std::string tierBadge;  // the tier upper-cased
    std::optional<std::string> argsLine;
    std::optional<std::string> resultLine;  // "→ " and the summary
    std::string resultColor;                // "dim" when ok, else "warn"
    bool showsScope = false;                // and a tap reveals
    enum class Undo { none, offered, done };
    Undo undo = Undo::none;
    std::optional<std::string> time;  // action log only
    bool operator==(const VantorelToolRowFace&) const = default;
};

std::string tool_tier_tint(const std::string& tier);
// `time` is the time of day with seconds in the user's locale.
VantorelToolRowFace tool_row_face(const assistant::StudioCopilotModel::ToolRow& row,
                                  bool showTime, bool undoable, bool undone);
std::string time_of_day_with_seconds(double wallSeconds);

struct PickerItem {
    enum class Kind { heading, divider, action, choice, line };
    Kind kind = Kind::line;
    std::string title;
    std::string value;  // the model id, the agent id or the selection text
    bool operator==(const PickerItem&) const = default;
};

namespace VantorelDockModelPicker {
std::string pillText(const std::string& model);
std::string itemTitle(const account::VantorelGatewayModel& m, const std::string& model);
std::vector<PickerItem> items(const account::VantorelModelCatalog& catalog, const std::string& model);
}  // namespace VantorelDockModelPicker

namespace VantorelDockAgentPicker {
std::string selectionText(const chat::ChatAgent& agent);
std::string selectionText(const assistant::TarvixAgent& agent);
std::vector<PickerItem> items(const std::vector<chat::ChatAgent>& localAgents,
                              const std::vector<assistant::TarvixAgent>& tarvixAgents,
                              const std::string& activeSelection);
std::string activeName(const std::vector<chat::ChatAgent>& localAgents,
                       const std::vector<assistant::TarvixAgent>& tarvixAgents,
                       const std::string& activeSelection);
}  // namespace VantorelDockAgentPicker

namespace VantorelAgentBridge {
std::optional<std::string> systemPromptOverride(const chat::ChatAgent& agent);
}

inline constexpr const char* kTarvixPrefix = "tarvix:";

}  // namespace velkor::studio

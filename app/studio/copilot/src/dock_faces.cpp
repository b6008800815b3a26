/*
 * Turns copilot data into ready-to-show values for the dock: a tool row becomes a face of tints,
 * badges and optional lines, and the model and agent lists become flat lists of picker items. The
 * functions keep no state, so what they return follows from their arguments and, for times, the
 * user's locale. The agent functions share one text form for a selection, which the pickers hand
 * out as a value and later compare with the stored one. The last function builds the persona
 * prompt that goes with a local agent.
 */
#include "velkor/studio/copilot/dock_faces.hpp"

#include <QDateTime>
#include <QLocale>

#include "velkor/foundation/id_text.hpp"
#include "velkor/foundation/studio_keychain_item.hpp"

namespace velkor::studio {

using assistant::TarvixAgent;

std::string tool_tier_tint(const std::string& tier) {
    if (tier == "perform") return "cyan";
    if (tier == "manage") return "warn";
    return "dim";
}

// Takes seconds since the Unix epoch and shows local time in the locale's long format. Fractions
// survive to the millisecond: 1.5 becomes 1500 ms.
std::string time_of_day_with_seconds(double wallSeconds) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(qint64(wallSeconds * 1000.0));
    return QLocale().toString(t.time(), QLocale::LongFormat).toStdString();
}

VantorelToolRowFace tool_row_face(const assistant::StudioCopilotModel::ToolRow& row,
                                  bool showTime, bool undoable, bool undone) {
    VantorelToolRowFace f;
    f.tint = tool_tier_tint(row.tier);
    // The result flag has three states: empty means the tool has not answered yet, so that is
    // tested before the value is read.
    f.status = !row.ok   ? VantorelToolRowFace::Status::running
               : *row.ok ? VantorelToolRowFace::Status::succeeded
                         : VantorelToolRowFace::Status::failed;
    f.tierBadge = QString::fromStdString(row.tier).toUpper().toStdString();
    if (!row.argsSummary.empty() && row.argsSummary != "{}") f.argsLine = row.argsSummary;
    if (row.resultSummary && !row.resultSummary->empty())
        f.resultLine = "\u2192 " + *row.resultSummary;
    // An empty flag is not equal to true, so a running row takes warn just as a failed one does.
    f.resultColor = row.ok == true ? "dim" : "warn";
    f.showsScope = row.regionStart.has_value();
    // An undone row stays marked done even if it is also reported as undoable.
    f.undo = undone     ? VantorelToolRowFace::Undo::done
             : undoable ? VantorelToolRowFace::Undo::offered
                        : VantorelToolRowFace::Undo::none;
    if (showTime) f.time = time_of_day_with_seconds(row.at);
    return f;
}

namespace {
const char* kCheck = "\u2713 ";
const char* kNoCheck = "   ";
}  // namespace

namespace VantorelDockModelPicker {

std::string pillText(const std::string& model) {
    return model.empty() ? "Model" : model;
}

// Falls back to the id when there is no display name. Free wins over a price label, and a model
// with neither gets no suffix.
std::string itemTitle(const account::VantorelGatewayModel& m, const std::string& model) {
    std::string t = m.id == model ? kCheck : kNoCheck;
    t += m.displayName.empty() ? m.id : m.displayName;
    if (m.isFree)
        t += " \u2014 FREE";
    else if (m.priceLabel)
        t += " \u2014 " + *m.priceLabel;
    return t;
}

// Loading and error lines come first, and the refresh action is there whatever the catalogue
// holds.
std::vector<PickerItem> items(const account::VantorelModelCatalog& catalog, const std::string& model) {
    using K = PickerItem::Kind;
    std::vector<PickerItem> out;
    if (catalog.loading()) out.push_back({K::line, "Loading models\u2026", {}});
    if (catalog.error()) out.push_back({K::line, *catalog.error(), {}});
    out.push_back({K::action, "Refresh models", "refresh"});
    bool served = false;
    if (!catalog.models().empty()) {
        out.push_back({K::divider, {}, {}});
        for (const auto& m : catalog.models()) {
            served = served || m.id == model;
            out.push_back({K::choice, itemTitle(m, model), m.id});
        }
    }
    // A stored model that the catalogue does not list still has to be visible. With models a and b
    // and the stored model c, no choice is checked and a closing line reads "Current: c".
    if (!model.empty() && !served) {
        out.push_back({K::divider, {}, {}});
        out.push_back({K::line, "Current: " + model, {}});
    }
    return out;
}

}  // namespace VantorelDockModelPicker

namespace VantorelDockAgentPicker {

std::string selectionText(const chat::ChatAgent& agent) {
    return foundation::idText(agent.id).toStdString();
}
// The prefix marks the id as a Tarvix one, and activeName relies on it to pick the list to search.
std::string selectionText(const TarvixAgent& agent) {
    return kTarvixPrefix + agent.id;
}

std::vector<PickerItem> items(const std::vector<chat::ChatAgent>& localAgents,
                              const std::vector<TarvixAgent>& tarvixAgents,
                              const std::string& activeSelection) {
    using K = PickerItem::Kind;
    std::vector<PickerItem> out;
    out.push_back({K::heading, "Studio agents", {}});
    for (const auto& a : localAgents) {
        const std::string sel = selectionText(a);
        out.push_back({K::choice,
                       (sel == activeSelection ? kCheck : kNoCheck) + a.name +
                           (a.isBuiltIn ? " \u00b7 studio" : ""),
                       sel});
    }
    if (!tarvixAgents.empty()) {
        out.push_back({K::divider, {}, {}});
        out.push_back({K::heading, "Tarvix agents", {}});
        for (const auto& a : tarvixAgents) {
            const std::string sel = selectionText(a);
            out.push_back({K::choice,
                           (sel == activeSelection ? kCheck : kNoCheck) + a.name + " \u00b7 Tarvix",
                           sel});
        }
    }
    return out;
}

// The prefix alone decides which list is searched. An unknown Tarvix id is shown as it stands,
// while an unknown local selection falls back to "Vantorel".
std::string activeName(const std::vector<chat::ChatAgent>& localAgents,
                       const std::vector<TarvixAgent>& tarvixAgents,
                       const std::string& activeSelection) {
    const std::string_view prefix = kTarvixPrefix;
    if (activeSelection.starts_with(prefix)) {
        const std::string id = activeSelection.substr(prefix.size());
        for (const auto& a : tarvixAgents)
            if (a.id == id) return a.name;
        return id;
    }
    for (const auto& a : localAgents)
        if (selectionText(a) == activeSelection) return a.name;
    return "Vantorel";
}

}  // namespace VantorelDockAgentPicker

namespace VantorelAgentBridge {

// Returns nothing for the Velkor agent, which means no override. Other agents get a prompt naming
// them, even when they have no persona text.
std::optional<std::string> systemPromptOverride(const chat::ChatAgent& agent) {
    if (agent.id == chat::ChatAgent::velkorAgentID) return std::nullopt;
    std::string persona;
    // Both parts are trimmed and blank ones skipped, so the blank line between them appears only
    // when both have text.
    for (const std::string* part : {&agent.systemPrompt, &agent.customInstructions}) {
        std::string t = foundation::trim_white(*part);
        if (t.empty()) continue;
        if (!persona.empty()) persona += "\n\n";
        persona += t;
    }
    const std::string head = "You are \"" + agent.name + "\" inside Velkor's Music Studio.";
    if (!persona.empty())
        return head +
               " Adopt this persona and follow these instructions while continuing to use the "
               "Studio tools and command bus exactly as Vantorel would:\n\n" +
               persona;
    return head + " Keep using the Studio tools and command bus exactly as Vantorel would.";
}

}  // namespace VantorelAgentBridge

}  // namespace velkor::studio

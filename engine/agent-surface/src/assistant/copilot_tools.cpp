// The assistant's tool calls: the budget, the guards that keep the model away
// from credentials and from the assistant's own settings, and the dispatch
// under the host lock as agent "vantorel".
#include <array>
#include <limits>

#include <fmt/format.h>

#include "assistant/copilot_internal.hpp"
#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/timeline_core/json_read.hpp"

namespace velkor::agent_surface::copilot {

using nlohmann::json;

namespace {

// The entries of all three word lists are lower case because contains_any compares bytes exactly
// and guard_refusal folds the text first. A capital letter in an entry could never match. A match
// anywhere in the text counts, so "Set_API_Key_v2" folds to "set_api_key_v2" and is caught by
// "api_key".
constexpr std::array kCredentialWords = {"api_key", "apikey",     "secret",  "password",
                                         "bearer",  "credential", "keychain"};
constexpr std::array kSettingsWords = {"setting", "config", "preference", "_pref"};
constexpr std::array kSettingKeys = {"key", "name", "value", "setting", "namespace"};

// Folds A to Z only and leaves other bytes alone, so UTF-8 text stays intact and the result does
// not depend on the locale.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<const char*, N>& words) {
    for (const char* w : words)
        if (text.find(w) != std::string_view::npos) return true;
    return false;
}

// A JSON integer that fits a signed 64-bit value.
std::optional<std::int64_t> tick(const json& args, std::string_view key) {
    auto it = args.find(key);
    if (it == args.end()) return std::nullopt;
    // nlohmann also reports unsigned numbers as integers, so this test has to come before
    // is_number_integer. Its parser stores 5 as unsigned and -5 as signed. The range check comes
    // before the cast because a value such as 2^63 would turn negative in it.
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    // Only signed integers are left here, and they fit as they are. A float such as 4.0, a string
    // or a boolean falls through and counts as absent.
    if (it->is_number_integer()) return it->get<std::int64_t>();
    return std::nullopt;
}

// A name that is not in the registry still gets a tier, since execute_tool_call puts it in the
// started event before anything has checked that the tool exists.
std::string_view tier_of(std::string_view name) {
    for (const auto& def : registry::cached_tool_defs())
        if (def.name == name) return tool_tier_wire(def.tier);
    return "unknown";
}

}  // namespace

// Builds the part of the started event that says where in the timeline a call acts. It depends on
// argument names alone, not on the tool, and leaves out what it cannot work out: arguments that
// are not an object, null after a failed parse included, give an empty object.
json call_region(const json& args) {
    json region = json::object();
    if (!args.is_object()) return region;
    const auto rs = tick(args, "regionStartTicks"), re = tick(args, "regionEndTicks");
    const auto st = tick(args, "startTicks"), len = tick(args, "lengthTicks"),
               en = tick(args, "endTicks");
    // The first complete pair wins, so the order of the branches matters. With startTicks 960,
    // lengthTicks 480 and endTicks 2000, the length decides and the end shown is 1440. The end as
    // given is used only when no length was readable.
    if (rs && re) {
        region["startTicks"] = *rs;
        region["endTicks"] = *re;
    } else if (st && len) {
        region["startTicks"] = *st;
        // A sum outside the 64-bit range has no end to show.
        std::int64_t end = 0;
        if (!__builtin_add_overflow(*st, *len, &end)) region["endTicks"] = end;
    } else if (st && en) {
        region["startTicks"] = *st;
        region["endTicks"] = *en;
    } else {
        // No pair was complete, so a single position is shown without an end. The keys are tried
        // in this order and the first readable integer is kept.
        for (const char* key : {"startTicks", "atTicks", "positionTicks"}) {
            if (auto v = tick(args, key)) {
                region["startTicks"] = *v;
                break;
            }
        }
    }
    for (const char* key : {"clipId", "newClipId", "trackId", "targetTrackId", "sectionId"}) {
        auto it = args.find(key);
        if (it != args.end() && it->is_string()) region[key] = *it;
    }
    return region;
}

// Returns the text of a refusal, or nothing when the call may go on. The tool name is tested first
// and is enough by itself for a credential word. Argument values are looked at only when the name
// contains a settings word, so other tools may carry such words in their text.
std::optional<std::string> guard_refusal(std::string_view name, const json& args) {
    const auto lower = ascii_lower(name);
    if (contains_any(lower, kCredentialWords))
        return fmt::format(
            "blocked: {} looks credential-shaped; Vantorel never reads or writes keys", name);
    if (!contains_any(lower, kSettingsWords) || !args.is_object()) return std::nullopt;
    // nlohmann keeps object keys sorted, so this walks them in ascending order.
    for (const auto& [key, value] : args.items()) {
        if (!value.is_string()) continue;
        bool watched = false;
        for (const char* k : kSettingKeys)
            watched = watched || key == k;
        if (!watched) continue;
        const auto& text = value.get_ref<const std::string&>();
        const auto v = ascii_lower(text);
        // Tested on the folded copy, so "Copilot.Model" is refused as well, while the message
        // quotes the text as it was given. This test comes before the credential one, so
        // "copilot.api_key" gets the message about Vantorel's settings.
        if (v.starts_with("copilot."))
            return fmt::format(
                "blocked: '{}' configures Vantorel itself; change it in Vantorel's settings", text);
        // "token" is looked for in setting names only and is not in kCredentialWords, which is
        // also matched against tool names.
        if (contains_any(v, kCredentialWords) || v.find("token") != std::string::npos)
            return fmt::format(
                "blocked: setting '{}' looks credential-shaped; Vantorel never touches keys", text);
    }
    return std::nullopt;
}

// Runs one call and returns the text of its outcome. An exhausted budget, bad arguments, a guard
// refusal and a dispatch error come back as a string starting with "error: " rather than as a
// separate failure. Each of these paths still pushes a started and a finished event with the same
// call_id, which lets a reader pair them.
std::string execute_tool_call(HostCell& host, const ToolDispatch& dispatch, TurnHandle& turn,
                              const PendingCall& call, int& tool_calls) {
    json args;
    // Blank arguments count as an empty object, so a call without parameters is not refused as bad
    // JSON.
    if (trim(call.arguments).empty()) {
        args = json::object();
    } else {
        // The engine's one reader: arguments nested past its limit are no
        // valid JSON either, refused before the summary writes them out.
        auto read = timeline_core::parse_json(call.arguments);
        // Null marks a failed parse. The is_null test below relies on it, and compact and
        // call_region both accept it for the started event.
        args = read ? std::move(*read) : json(nullptr);
    }

    push_event(turn, json{{"args_summary", truncate(compact(args), 140)},
                          {"call_id", call.id},
                          {"region", call_region(args)},
                          {"tier", tier_of(call.name)},
                          {"tool", call.name},
                          {"type", "tool_call_started"}});

    std::optional<std::string> error;
    std::string result;
    if (tool_calls >= kToolBudget) {
        error = fmt::format(
            "tool budget exhausted ({} calls this turn). Answer with what you have.", kToolBudget);
    } else {
        // Counted before the arguments and the guard are checked, so malformed and refused calls
        // use up the budget too. A model that repeats a blocked call therefore runs into the
        // limit.
        ++tool_calls;
        if (args.is_null())
            error = fmt::format("arguments for {} were not valid JSON", call.name);
        else
            error = guard_refusal(call.name, args);
    }
    if (!error) {
        auto outcome =
            host.with_host([&](StudioHost& h) -> std::expected<std::string, std::string> {
                // Asked inside with_host, before dispatch touches the host. The result is also
                // turned into text in here, so what leaves the callback is a plain string.
                if (host.poisoned()) return std::unexpected(std::string("engine lock poisoned"));
                auto r = dispatch(h, call.name, args, vantorel_actor());
                if (!r) return std::unexpected(r.error().message());
                return compact(*r);
            });
        if (outcome)
            result = std::move(*outcome);
        else
            error = std::move(outcome.error());
    }
    const bool ok = !error;
    if (error) result = fmt::format("error: {}", *error);

    // The event carries at most 200 characters of the result, plus an ellipsis if it was cut. The
    // caller gets the whole string.
    push_event(turn, json{{"call_id", call.id},
                          {"ok", ok},
                          {"result_summary", truncate(result, 200)},
                          {"tool", call.name},
                          {"type", "tool_call_finished"}});
    return result;
}

json function_tools() {
    json tools = json::array();
    for (const auto& def : registry::cached_tool_defs())
        tools.push_back(json{{"function",
                              {{"description", def.description},
                               {"name", def.name},
                               {"parameters", def.inputSchema}}},
                             {"type", "function"}});
    return tools;
}

json tool_manifest() {
    json tools = json::array();
    for (const auto& def : registry::tool_defs())
        tools.push_back(json{{"description", def.description},
                             {"name", def.name},
                             {"tier", tool_tier_wire(def.tier)}});
    // Read before tools is moved into the result.
    const auto count = tools.size();
    return json{{"count", count}, {"tools", std::move(tools)}};
}

}  // namespace velkor::agent_surface::copilot

// The tool registry: one tool per catalogue command (but the system-authored
// completion record), then the hand-written tools, in a fixed order that every
// agent front end shares.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "registry_internal.hpp"
#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/json_text.hpp"
#include "velkor/timeline_core/catalog.hpp"
#include "velkor/timeline_core/catalog_document.hpp"

namespace velkor::agent_surface {

using json = nlohmann::json;

// There is no default label, so a compiler that checks enum switches can report a new ToolKind
// left out here. A value outside the enumerators falls through to "command".
std::string_view tool_kind_wire(ToolKind kind) noexcept {
    switch (kind) {
        case ToolKind::Command:
            return "command";
        case ToolKind::Read:
            return "read";
        case ToolKind::Gen:
            return "gen";
        case ToolKind::Session:
            return "session";
        case ToolKind::Landing:
            return "landing";
        case ToolKind::Revise:
            return "revise";
        case ToolKind::Maintenance:
            return "maintenance";
    }
    return "command";
}

// A value outside the enumerators comes out as "perform", not as "read".
std::string_view tool_tier_wire(ToolTier tier) noexcept {
    switch (tier) {
        case ToolTier::Read:
            return "read";
        case ToolTier::Perform:
            return "perform";
        case ToolTier::Manage:
            return "manage";
    }
    return "perform";
}

namespace registry {
namespace {

// A missing or non-string name or description is held as an empty string and a missing schema as
// JSON null, so code that uses params_schema must accept a non-object.
struct CatalogCmd {
    std::string name;
    std::string description;
    json params_schema;
};

// Ends the process instead of throwing. The catalogue is embedded, so a bad one cannot be mended
// at run time, and callers may rely on control not coming back.
[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::string text_member(const json& entry, const char* key) {
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

// The catalogue's commands as the registry sees them, read once from the same
// embedded bytes the command session's catalogue is built from.
const std::vector<CatalogCmd>& catalog_cmds() {
    // Built on the first call; the language makes that initialisation thread-safe, and later calls
    // return the same vector.
    static const std::vector<CatalogCmd> cmds = [] {
        // The false argument turns parse exceptions off. Bad input then gives a discarded value,
        // which has to be tested before anything is looked up in it.
        const json doc = json::parse(timeline_core::catalog_document(), nullptr, false);
        if (doc.is_discarded()) die("embedded catalog must parse");
        const auto commands = doc.find("commands");
        if (commands == doc.end() || !commands->is_array()) die("catalog has a commands array");
        std::vector<CatalogCmd> out;
        out.reserve(commands->size());
        for (const json& entry : *commands) {
            CatalogCmd c;
            if (entry.is_object()) {
                c.name = text_member(entry, "name");
                c.description = text_member(entry, "description");
                const auto schema = entry.find("paramsSchema");
                if (schema != entry.end()) c.params_schema = *schema;
            }
            // An entry that is not an object still takes a slot, with empty texts and a null
            // schema, so the list keeps the length of the array.
            out.push_back(std::move(c));
        }
        return out;
    }();
    return cmds;
}

// Compared with the dotted catalogue name. The manifest also lists it, so a reader can see what
// was left out.
constexpr std::string_view kExcluded = "gen.landed";

// Commands that delete project content or write or publish outside the project.
constexpr std::string_view kConfirmList[] = {
    "track.remove",  "clip.remove",     "take.purge",    "export.master",   "export.stems",
    "export.region", "export.manifest", "publish.track", "midi.map.export",
};

// Exact match on the dotted name: "track.remove" needs confirmation, while the tool name
// "studio_track_remove" would not match.
bool needs_confirmation(std::string_view command) {
    for (const auto c : kConfirmList) {
        if (c == command) return true;
    }
    return false;
}

json object_or_empty(const json& v) {
    return v.is_object() ? v : json::object();
}

// Returns a copy, or an empty object when the key is absent or holds something else, so callers
// can edit the result and then store it back.
json properties_of(const json& schema) {
    const auto it = schema.find("properties");
    return it != schema.end() && it->is_object() ? *it : json::object();
}

// Adds two optional placement arguments, replacing any of the same name, and leaves the required
// list alone. For separate and conform only the description changes, and only where the catalogue
// already has them as objects.
json import_audio_schema(const json& params_schema) {
    json schema = object_or_empty(params_schema);
    json props = properties_of(schema);
    props["clipId"] = {
        {"type", "string"},
        {"minLength", 1},
        {"description", "Placement hint: id for the placed clip (minted if omitted)."}};
    props["startTicks"] = {
        {"type", "integer"},
        {"minimum", 0},
        {"description", "Placement hint: clip start on the target track (default 0)."}};
    if (auto it = props.find("separate"); it != props.end() && it->is_object()) {
        (*it)["description"] =
            "NOT IMPLEMENTED and silently ignored — this imports one ordinary clip. For stem "
            "separation use studio_open_in_studio, or import.stems with stems you separated "
            "yourself.";
    }
    if (auto it = props.find("conform"); it != props.end() && it->is_object()) {
        (*it)["description"] =
            "NOT IMPLEMENTED and silently ignored — the audio is imported at its own length. To "
            "fit it to the project tempo, place it and then call clip.warp.set with mode "
            "'conform'.";
    }
    schema["properties"] = std::move(props);
    return schema;
}

json confirm_schema(const json& params_schema) {
    json schema = object_or_empty(params_schema);
    json props = properties_of(schema);
    // The const makes a validator refuse false, and the required entry added below makes it refuse
    // a call that omits the argument.
    props["confirm"] = {{"type", "boolean"},
                        {"const", true},
                        {"description",
                         "Must be true. This tool deletes project content or writes/publishes "
                         "outside the project."}};
    schema["properties"] = std::move(props);
    json required = json::array();
    // A missing or non-array list starts empty. ["trackId"] becomes ["trackId", "confirm"], while
    // a list that already names confirm stays as it is, since JSON Schema wants unique entries.
    if (auto it = schema.find("required"); it != schema.end() && it->is_array()) required = *it;
    bool present = false;
    for (const json& r : required)
        present = present || r == "confirm";
    if (!present) required.push_back("confirm");
    schema["required"] = std::move(required);
    return schema;
}

}  // namespace

// Turns dots into underscores and camelCase into snake_case: "record.inputListen" becomes
// "studio_record_input_listen". The mapping is not one to one, as "a.b" and "a_b" both give
// "studio_a_b".
std::string tool_name_for(std::string_view command) {
    std::string out = "studio_";
    out.reserve(out.size() + command.size() + 4);
    bool after_lower_or_digit = false;
    for (const char ch : command) {
        if (ch == '.') {
            out.push_back('_');
            after_lower_or_digit = false;
        } else if (ch >= 'A' && ch <= 'Z') {
            // Only a capital after a lowercase letter or digit opens a new word, so "setBPM" gives
            // "set_bpm", and a capital right after a dot adds no second underscore.
            if (after_lower_or_digit) out.push_back('_');
            out.push_back(static_cast<char>(ch - 'A' + 'a'));
            after_lower_or_digit = false;
        } else {
            out.push_back(ch);
            after_lower_or_digit = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
        }
    }
    return out;
}

// With additionalProperties false, an argument that is not in properties is invalid. The required
// names are not checked against properties here, so a misspelt one would demand an argument that
// no call may contain.
json obj_schema(json properties, const std::vector<std::string>& required) {
    json req = json::array();
    for (const auto& r : required)
        req.push_back(r);
    return json{{"type", "object"},
                {"properties", std::move(properties)},
                {"required", std::move(req)},
                {"additionalProperties", false}};
}

// Builds a fresh list on each call, so the caller may change it or move from it.
std::vector<ToolDef> tool_defs() {
    const auto& cmds = catalog_cmds();
    std::vector<ToolDef> out;
    // Room for 32 tools beyond the catalogue, which holds the thirty appended at the end without
    // another allocation.
    out.reserve(cmds.size() + 32);
    for (const CatalogCmd& c : cmds) {
        if (c.name == kExcluded) continue;
        ToolDef def;
        def.name = tool_name_for(c.name);
        def.description = c.description;
        def.kind = ToolKind::Command;
        def.confirmRequired = needs_confirmation(c.name);
        def.tier = def.confirmRequired ? ToolTier::Manage : ToolTier::Perform;
        def.catalogCommand = c.name;
        // This branch is taken before the confirmation one. import.audio is not on the confirm
        // list; putting it there would raise its tier but add no confirm argument unless this
        // branch changed too.
        if (c.name == "import.audio") {
            def.inputSchema = import_audio_schema(c.params_schema);
        } else if (def.confirmRequired) {
            def.inputSchema = confirm_schema(c.params_schema);
        } else {
            def.inputSchema = c.params_schema;
        }
        out.push_back(std::move(def));
    }
    append_hand_written_tools(out);
    return out;
}

// Built on first use and kept until the program ends, so callers may hold on to the reference.
const std::vector<ToolDef>& cached_tool_defs() {
    static const std::vector<ToolDef> defs = tool_defs();
    return defs;
}

std::optional<ToolDef> tool_by_name(std::string_view name) {
    // The list belongs to this call alone, which is why the match can be moved out instead of
    // copied. The first match wins, with catalogue tools ahead of hand-written ones.
    for (auto& def : tool_defs()) {
        if (def.name == name) return std::move(def);
    }
    return std::nullopt;
}

json tools_manifest() {
    json tools = json::array();
    for (const ToolDef& def : tool_defs()) {
        json t = {{"name", def.name},
                  {"tier", tool_tier_wire(def.tier)},
                  {"kind", tool_kind_wire(def.kind)}};
        // Hand-written tools leave catalogCommand unset, so for them the key is absent, not null.
        if (def.catalogCommand) t["catalogCommand"] = *def.catalogCommand;
        t["confirmRequired"] = def.confirmRequired;
        t["description"] = def.description;
        t["inputSchema"] = def.inputSchema;
        tools.push_back(std::move(t));
    }
    json manifest;
    manifest["catalogVersion"] = timeline_core::Catalog::get().version();
    // Has to be read before tools is moved into the manifest below; a moved-from value no longer
    // has the right size.
    manifest["toolCount"] = tools.size();
    manifest["excludedCommands"] = json::array({std::string(kExcluded)});
    manifest["tools"] = std::move(tools);
    return manifest;
}

std::string tools_manifest_pretty() {
    return pretty_text(tools_manifest()) + "\n";
}

}  // namespace registry
}  // namespace velkor::agent_surface

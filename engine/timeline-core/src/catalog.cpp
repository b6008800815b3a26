/*
 * Turns a JSON command document into a table of command specs, found by name, and checks command
 * parameters against the schema held in a spec. Loading parses the text, walks the commands array
 * into the spec map and the name list, then reads the version. The shipped table is built on first
 * use and ends the process if it cannot load; a table made from caller text returns the same
 * failures as an error instead. Lookup and validation only read the table.
 */
#include "velkor/timeline_core/catalog.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "velkor/timeline_core/catalog_document.hpp"
#include "velkor/timeline_core/json_read.hpp"
#include "velkor/timeline_core/schema.hpp"

namespace velkor::timeline_core {
namespace {

using Json = nlohmann::json;

// The pointer refers into the object, so it is valid only while that object lives and the member
// stays in place.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> string_member(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    if (v == nullptr || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// Only a JSON true counts: the number 1 and the string "true" both read as false.
bool bool_member(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    return v != nullptr && v->is_boolean() && v->get<bool>();
}

InverseMode inverse_mode_of(const Json* rule) {
    // Anything but the two named modes reads as "none", silently.
    if (rule == nullptr) return InverseMode::None;
    const auto mode = string_member(*rule, "mode");
    // An absent or mistyped mode is an empty optional, which equals neither literal and so falls
    // through to None.
    if (mode == "self") return InverseMode::Self;
    if (mode == "explicit") return InverseMode::Explicit;
    return InverseMode::None;
}

std::expected<InverseShape, std::string> inverse_shape_of(const Json& entry,
                                                          const std::string& name) {
    const Json* v = member(entry, "inverseShape");
    // Absence and a wrong type pass as None, but an unlisted string such as "Self" with a capital
    // is an error that stops the load.
    if (v == nullptr || !v->is_string()) return InverseShape::None;
    const auto& s = v->get_ref<const Json::string_t&>();
    if (s == "none") return InverseShape::None;
    if (s == "self") return InverseShape::Self;
    if (s == "explicit") return InverseShape::Explicit;
    if (s == "multi") return InverseShape::Multi;
    return std::unexpected("unknown inverseShape " + schema::compact_json(*v) + " for " + name);
}

// The shipped document is part of the build; failing to load it is a defect, not bad input.
[[noreturn, gnu::noinline]] void die_on_load_failure(const std::string& message) {
    std::fprintf(stderr, "[ERROR] [catalog] %s\n", message.c_str());
    std::abort();
}

}  // namespace

std::expected<std::string, std::string> catalog_version_string(const nlohmann::json& document) {
    const Json* v = member(document, "catalogVersion");
    if (v != nullptr && v->is_string()) return v->get<std::string>();
    // A number is kept as its JSON text; null, booleans, arrays and objects fall through to the
    // error, which quotes them.
    if (v != nullptr && v->is_number()) return schema::compact_json(*v);
    return std::unexpected(std::string("catalog has no usable catalogVersion: ") +
                           (v == nullptr ? std::string("(absent)") : schema::compact_json(*v)));
}

std::expected<Catalog, std::string> Catalog::from_text(std::string_view document) {
    Catalog catalog;
    if (auto loaded = catalog.load(document); !loaded)
        return std::unexpected(std::move(loaded.error()));
    return catalog;
}

// Expects a newly made Catalog, since names_ is appended to and not cleared. A failure leaves the
// entries read so far in place; from_text drops the object in that case and get aborts.
std::expected<void, std::string> Catalog::load(std::string_view document) {
    auto parsed = parse_json(document);
    if (!parsed) return std::unexpected("embedded catalog must parse: " + parsed.error().message);
    Json& doc = *parsed;

    Json* commands = nullptr;
    if (doc.is_object()) {
        auto it = doc.find("commands");
        if (it != doc.end() && it->is_array()) commands = &*it;
    }
    if (commands == nullptr) return std::unexpected(std::string("catalog has commands array"));

    specs_.reserve(commands->size());
    names_.reserve(commands->size());
    for (Json& entry : commands->get_ref<Json::array_t&>()) {
        auto name = string_member(entry, "name");
        if (!name) return std::unexpected(std::string("command name"));

        CommandSpec spec;
        spec.name = *name;
        // rule points into entry and is used again below; moving paramsSchema out later leaves
        // this member alone.
        const Json* rule = member(entry, "inverseRule");
        spec.inverse_mode = inverse_mode_of(rule);
        spec.category = string_member(entry, "category").value_or(std::string());
        spec.journaled = bool_member(entry, "journaled");
        spec.undoable = bool_member(entry, "undoable");
        if (rule != nullptr) spec.inverse_name = string_member(*rule, "name");
        if (entry.is_object()) {
            if (auto it = entry.find("paramsSchema"); it != entry.end()) {
                spec.params_schema =
                    std::move(*it);  // the parsed document is dropped after the load
            }
        }
        spec.flag = string_member(entry, "flag");
        spec.system_authored = bool_member(entry, "systemAuthored");
        auto shape = inverse_shape_of(entry, spec.name);
        if (!shape) return std::unexpected(std::move(shape.error()));
        spec.inverse_shape = *shape;

        // A repeated name replaces the earlier entry; the name list keeps document order.
        names_.push_back(spec.name);
        specs_.insert_or_assign(spec.name, std::move(spec));
    }

    auto version = catalog_version_string(doc);
    if (!version) return std::unexpected(std::move(version.error()));
    version_ = std::move(*version);
    return {};
}

const Catalog& Catalog::get() {
    // A function-local static is initialised once even when threads race to the first call, and
    // later calls share that object.
    static const Catalog catalog = [] {
        Catalog shipped;
        if (auto loaded = shipped.load(catalog_document()); !loaded)
            die_on_load_failure(loaded.error());
        return shipped;
    }();
    return catalog;
}

// The pointer refers into specs_, so it lasts no longer than the catalog; an unknown name gives
// null.
const CommandSpec* Catalog::spec(std::string_view name) const {
    auto it = specs_.find(name);
    return it == specs_.end() ? nullptr : &it->second;
}

std::expected<void, CommandError> Catalog::validate_params(std::string_view name,
                                                           const nlohmann::json& params) const {
    const CommandSpec* entry = spec(name);
    if (entry == nullptr) {
        return command_failure(CommandErrorKind::UnknownCommand, std::string(name));
    }
    std::vector<std::string> errors;
    // The walk reports by appending, so an empty list means the parameters passed. Several errors
    // end up in one message, as in "name: first; second".
    schema::walk(entry->params_schema, params, {}, errors);
    if (errors.empty()) return {};
    std::string message(name);
    message += ": ";
    for (std::size_t i = 0; i < errors.size(); ++i) {
        if (i != 0) message += "; ";
        message += errors[i];
    }
    return command_failure(CommandErrorKind::SchemaViolation, std::move(message));
}

}  // namespace velkor::timeline_core

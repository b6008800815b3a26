#pragma once
// Parameter-schema validator: checks a JSON value against the small, closed subset of
// JSON Schema that command parameter schemas and tool input schemas are written in.
// It never fails and never stops at the first problem; every violation becomes one
// message line, in a fixed order. Unknown keywords are reported, never ignored.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace re2 {
class RE2;
}

namespace velkor::timeline_core::schema {

using Json = nlohmann::json;

// Deepest nesting of schema nodes the walker descends into. Schemas of the catalogue use
// a handful of levels; anything deeper is reported at the node where the limit is hit,
// so a hostile schema cannot exhaust the stack.
inline constexpr std::size_t kMaxDepth = 64;

// All violations of `instance` against `schema`, starting at the root (empty) path.
// An empty list means the value conforms.
std::vector<std::string> validate(const Json& schema, const Json& instance);

// Checks one schema node against one value at `path`, appending messages to `errors`.
void walk(const Json& schema, const Json& instance, std::string_view path,
          std::vector<std::string>& errors);

// Whether `value` is of the JSON Schema type named `type_name` ("integer" accepts a
// double-stored number without fractional part).
bool matches_type(std::string_view type_name, const Json& value);

// The compiled form of `pattern` from the process-wide cache, compiling and caching it on
// first use. A pattern that does not compile is never cached; the error is the message
// "unsupported pattern \"<pattern>\": <reason>".
std::expected<std::shared_ptr<const re2::RE2>, std::string> compiled(const std::string& pattern);

// Compact JSON text of a value as the validator's messages show it. Handles values of any
// depth without recursion and never throws on invalid UTF-8 (bytes pass through).
std::string compact_json(const Json& value);

}  // namespace velkor::timeline_core::schema

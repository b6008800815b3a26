#pragma once
// The one limit on nesting for every JSON text the interface reads from
// outside its own memory (the engine's replies, services, child processes,
// stored files), and the reader that applies it while it parses, before any
// value is built: a hostile or broken document nested 100,000 levels deep
// would otherwise overflow the stack of whichever thread copies or frees it.
// No Qt here, so the engine client reads through it too.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velkor::foundation {

// Arrays and objects nested inside each other, counted from the outermost.
inline constexpr std::size_t kMaxJsonDepth = 128;

struct JsonReadError {
    enum class Kind { Syntax, TooDeep };
    Kind kind = Kind::Syntax;
    std::string message;
};

// One JSON document as nlohmann's own parse reads it (numbers, repeated keys,
// strict UTF-8, nothing after the value), except that nesting deeper than
// `max_depth` is refused. Never throws.
std::expected<nlohmann::json, JsonReadError> read_json(std::string_view text,
                                                       std::size_t max_depth = kMaxJsonDepth);

// Whether no array or object in `text` lies deeper than `max_depth`, counting
// brackets outside strings: the check for a reader that hands the text to a
// parser of its own (Qt's). Exact for JSON text; on text that is not JSON it
// may answer either way, and that parser refuses it.
bool json_depth_within(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

}  // namespace velkor::foundation

#pragma once
// The one way JSON text enters the engine.
//
// nlohmann's plain parse turns "-0" into the integer 0 and throws on bad input;
// this parse goes through its SAX interface instead so that every number keeps
// the kind the engine's exact numbers need:
//   - a number written without fraction or exponent, 0 or above, that fits in
//     64 bits is an unsigned integer;
//   - a negative one that fits in signed 64 bits is a signed integer;
//   - everything else is a float: "-0", "1e2", "5.0", integers beyond 64 bits.
// A number that does not fit a finite double ("1e400") is refused, a key that
// the text repeats keeps its last value, and nesting deeper than the cap is
// refused before it is built. Objects come out with their members in
// ascending byte order of key (nlohmann's std::map).

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velkor::timeline_core {

// Arrays and objects nested inside each other, counted from the outermost one.
inline constexpr std::size_t kMaxJsonDepth = 128;

struct JsonError {
    enum class Kind {
        Syntax,     // not JSON text (bad token, truncated, trailing data, bad UTF-8)
        TooDeep,    // nesting beyond the cap
        NotFinite,  // a number too large for a finite double
        Memory,     // the tree could not be allocated
    };
    Kind kind = Kind::Syntax;
    std::size_t byte_offset = 0;  // where the reader stopped (0 when unknown)
    std::string message;          // a complete sentence for the caller to show
};

// Parses one JSON document (surrounding white space allowed, nothing else).
// Never throws.
std::expected<nlohmann::json, JsonError> parse_json(std::string_view text,
                                                    std::size_t max_depth = kMaxJsonDepth);

}  // namespace velkor::timeline_core

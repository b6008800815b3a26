#pragma once
// The decoding error of the JSON readers: one text in the fixed wording that
// the command decoders share ("unknown variant `x`, expected ...",
// "invalid type: <found>, expected <wanted>", ...). The helpers below build
// those texts so every reader words them alike.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace velkor::timeline_core {

struct ReadError {
    std::string text;
    friend bool operator==(const ReadError&, const ReadError&) = default;
};

// <found>: "unit value", "boolean `true`", "integer `5`", "floating point `1.5`",
// "string \"...\"", "sequence", "map".
std::string describe_found(const nlohmann::json& value);

// A text between double quotes with `"`, `\` and control characters escaped
// ("\n", "\t", "\r", "\0", else "\u{1b}"); other bytes are copied.
std::string quote_debug(std::string_view text);

// A float in plain decimal notation with the fewest digits that read back as
// the same value, and no fraction part when it is whole: 1000.0 -> "1000",
// 4e-7 -> "0.0000004". Non-finite values are written "NaN", "inf", "-inf".
std::string format_float_plain(double value);

// <accepted>: `a`; `a` or `b`; one of `a`, `b`, `c`.
std::string accepted_list(std::span<const std::string_view> names);

ReadError unknown_variant(std::string_view name, std::span<const std::string_view> accepted);
ReadError invalid_type(const nlohmann::json& found, std::string_view wanted);
ReadError invalid_value(std::string_view found, std::string_view wanted);

}  // namespace velkor::timeline_core

namespace velkor::timeline_core {

// Reads the name of a closed enumeration and gives its index in `names`:
// a JSON string holding one name exactly (byte for byte), or a one-member
// object whose key is the name and whose value is null. Texts:
// "unknown variant `x`, expected ...", "invalid type: <found>, expected unit",
// "invalid value: map, expected map with a single key",
// "invalid type: <found>, expected string or map".
std::expected<std::size_t, ReadError> read_enum_name(const nlohmann::json& value,
                                                     std::span<const std::string_view> names);

}  // namespace velkor::timeline_core

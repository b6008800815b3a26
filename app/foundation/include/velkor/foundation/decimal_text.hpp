#pragma once
// A double as the shortest decimal text that reads back to the same value,
// always with a fractional part or an exponent (120 -> "120.0", 88.5 ->
// "88.5"): the form captions and metadata show numbers in. Header-only so
// every client of it (local requests, the cloud client) writes the same text.

#include <charconv>
#include <string>
#include <system_error>

namespace velkor::foundation {

inline std::string decimalWithFraction(double v) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc{}) return {};
    std::string s(buf, end);
    // "nan" and "inf" carry letters and stay as written.
    if (s.find_first_of(".eain") == std::string::npos) s += ".0";
    return s;
}

// The same in fixed notation, never an exponent (1700000000.25 ->
// "1700000000.25", 120 -> "120.0"); "nan" and "inf" as written.
inline std::string fixedDecimalWithFraction(double v) {
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc{}) return {};
    std::string s(buf, end);
    if (s.find_first_of(".ni") == std::string::npos) s += ".0";
    return s;
}

}  // namespace velkor::foundation

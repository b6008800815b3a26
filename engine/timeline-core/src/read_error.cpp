/*
 * Words the errors for JSON values that do not fit, and matches enum names against a list.
 * invalid_type describes the offending value through describe_found, which relies on
 * format_float_plain for fractions and quote_debug for strings, while unknown_variant lists the
 * names that would have been accepted. read_enum_name uses these builders and returns a position
 * in the caller's list, so the order of that list gives the result its meaning.
 */
#include "velkor/timeline_core/read_error.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

namespace velkor::timeline_core {
namespace {

std::string shortest_fixed(double value) {
    // Fewest significant digits that read back as the same double, laid out in
    // plain decimal (2^64 is "18446744073709552000", not its exact expansion).
    std::array<char, 64> buf{};
    // Without a precision, to_chars writes the shortest digits that read back as the same double.
    // The scientific form of a finite double fits easily in 64 bytes, so the error code is not
    // examined.
    auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    std::string sci(buf.data(), res.ptr);
    std::string out;
    std::size_t pos = 0;
    if (sci[pos] == '-') {
        out.push_back('-');
        ++pos;
    }
    const std::size_t epos = sci.find('e');
    std::string digits;
    for (std::size_t i = pos; i < epos; ++i)
        if (sci[i] != '.') digits.push_back(sci[i]);
    const int exp = std::stoi(sci.substr(epos + 1));
    // The exponent places the point among the digits. 1.25e+02 has digits 125 and point 3, giving
    // 125; 1.5e-03 has digits 15 and point -2, giving 0.0015; 1.25e+01 has point 2 and is split
    // into 12.5.
    const int point = exp + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out.push_back('.');
        out += digits.substr(static_cast<std::size_t>(point));
    }
    // Only zero yields the single digit 0. Since -0.0 equals 0.0, the sign bit has to tell them
    // apart.
    if (digits == "0") return value == 0.0 && std::signbit(value) ? "-0" : "0";
    return out;
}

}  // namespace

// NaN and the infinities are answered first, because shortest_fixed needs an exponent to parse and
// their text has none.
std::string format_float_plain(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    return shortest_fixed(value);
}

std::string quote_debug(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char ch : text) {
        // With a signed char, bytes from 0x80 up would be negative and pass the test for control
        // characters below. As unsigned values they are copied unchanged, so UTF-8 text stays
        // readable.
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    std::array<char, 16> buf{};
                    std::snprintf(buf.data(), buf.size(), "\\u{%x}", static_cast<unsigned>(c));
                    out += buf.data();
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
    return out;
}

std::string describe_found(const nlohmann::json& value) {
    using T = nlohmann::json::value_t;
    switch (value.type()) {
        case T::null:
        case T::discarded:
            return "unit value";
        case T::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        // Unsigned and signed numbers are read separately, so values above the signed 64-bit
        // maximum print correctly.
        case T::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case T::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case T::number_float: {
            // A fraction keeps a decimal point so it does not read as an integer.
            std::string text = format_float_plain(value.get<double>());
            // 3 becomes 3.0, while 2.5 already has its point. The letters in the search set keep
            // NaN, inf and -inf from getting a suffix.
            if (text.find_first_of(".nNi") == std::string::npos) text += ".0";
            return "floating point `" + text + "`";
        }
        case T::string:
            return "string " + quote_debug(value.get_ref<const std::string&>());
        case T::array:
            return "sequence";
        case T::object:
            return "map";
        case T::binary:
            return "byte array";
    }
    return "unit value";
}

// The wording depends on the count: none gives "no variants", one gives just the name, two are
// joined by "or", and three or more follow "one of" with commas.
std::string accepted_list(std::span<const std::string_view> names) {
    std::string out;
    auto tick = [&out](std::string_view n) {
        out.push_back('`');
        out.append(n);
        out.push_back('`');
    };
    if (names.empty()) return "no variants";
    if (names.size() == 1) {
        tick(names[0]);
    } else if (names.size() == 2) {
        tick(names[0]);
        out += " or ";
        tick(names[1]);
    } else {
        out += "one of ";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) out += ", ";
            tick(names[i]);
        }
    }
    return out;
}

ReadError unknown_variant(std::string_view name, std::span<const std::string_view> accepted) {
    std::string text = "unknown variant `";
    text.append(name);
    text += "`, expected ";
    text += accepted_list(accepted);
    return ReadError{std::move(text)};
}

ReadError invalid_type(const nlohmann::json& found, std::string_view wanted) {
    std::string text = "invalid type: " + describe_found(found) + ", expected ";
    text.append(wanted);
    return ReadError{std::move(text)};
}

// Takes the found part as ready-made text and inserts it as it stands, whereas invalid_type
// describes a JSON value itself.
ReadError invalid_value(std::string_view found, std::string_view wanted) {
    std::string text = "invalid value: ";
    text.append(found);
    text += ", expected ";
    text.append(wanted);
    return ReadError{std::move(text)};
}

// Accepts a plain string, or an object whose single key is the name and whose value is null, so
// "gain" and {"gain": null} give the same index. Names are matched exactly, including case.
std::expected<std::size_t, ReadError> read_enum_name(const nlohmann::json& value,
                                                     std::span<const std::string_view> names) {
    const std::string* name = nullptr;
    if (value.is_string()) {
        name = &value.get_ref<const std::string&>();
    } else if (value.is_object()) {
        const auto& obj = value.get_ref<const nlohmann::json::object_t&>();
        // Checked before begin() is dereferenced, since an empty object has no first entry.
        if (obj.size() != 1) return std::unexpected(invalid_value("map", "map with a single key"));
        name = &obj.begin()->first;
        // The name is resolved before its value is looked at.
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == *name) {
                if (!obj.begin()->second.is_null())
                    return std::unexpected(invalid_type(obj.begin()->second, "unit"));
                return i;
            }
        }
        // An unknown key is reported as such whatever its value: {"bad": 1} is an unknown variant,
        // not a wrong type.
        return std::unexpected(unknown_variant(*name, names));
    } else {
        return std::unexpected(invalid_type(value, "string or map"));
    }
    // Only the plain string form gets here; the object form has returned above.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == *name) return i;
    }
    return std::unexpected(unknown_variant(*name, names));
}

}  // namespace velkor::timeline_core

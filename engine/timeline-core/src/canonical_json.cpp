/*
 * Turns a JSON value into one fixed text, so that equal values give equal bytes: no white space,
 * object members in byte order, strings in pure ASCII and floats in one set layout.
 * write_canonical walks the value recursively and appends to a single output string, handing
 * strings and keys to write_canonical_string and floats to write_canonical_float. to_canonical
 * wraps it and returns either the whole text or an error, never a part. Changing any spelling here
 * changes the text of data that has not changed.
 */
#include "velkor/timeline_core/canonical_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace velkor::timeline_core {
namespace {

using json = nlohmann::json;

constexpr char kHex[] = "0123456789abcdef";

void write_u_escape(std::uint32_t unit, std::string& out) {
    const char esc[6] = {'\\',
                         'u',
                         kHex[(unit >> 12) & 0xF],
                         kHex[(unit >> 8) & 0xF],
                         kHex[(unit >> 4) & 0xF],
                         kHex[unit & 0xF]};
    out.append(esc, 6);
}

void write_code_point(std::uint32_t cp, std::string& out) {
    if (cp > 0xFFFF) {
        const std::uint32_t v = cp - 0x10000;
        write_u_escape(0xD800 + (v >> 10), out);
        write_u_escape(0xDC00 + (v & 0x3FF), out);
    } else {
        write_u_escape(cp, out);
    }
}

// Decodes one UTF-8 sequence starting at text[i]; returns its length, or 0
// when the bytes there are not a well-formed sequence (overlong forms,
// surrogates and values above U+10FFFF included).
std::size_t decode_utf8(std::string_view text, std::size_t i, std::uint32_t& cp) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative and miss every
    // range below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    std::size_t len = 0;
    std::uint32_t min = 0;
    // The ranges leave out bytes that can never start a sequence: 0x80 to 0xBF are continuations,
    // 0xC0 and 0xC1 would only start overlong forms, and 0xF5 upward lies beyond U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Stops a sequence cut off by the end of the text before its missing bytes are read. The
    // subtraction cannot wrap, as the caller passes an i inside the text.
    if (text.size() - i < len) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 starts with 3 and ends as 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    // min is the smallest value that needs this length, so E0 80 80, which decodes to 0, is
    // rejected as overlong.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// 24 characters hold any 64-bit integer with its sign. to_chars ignores the locale and adds no
// terminating zero, so the end comes from res.ptr.
template <class Int>
void write_integer(Int v, std::string& out) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

}  // namespace

void write_canonical_string(std::string_view text, std::string& out) {
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of characters that stand for themselves are copied in one go.
        std::size_t run = i;
        while (run < text.size()) {
            const unsigned char c = static_cast<unsigned char>(text[run]);
            // These bounds must match the cases below: whatever stops the run has to be handled
            // there, or the loop would not advance.
            if (c < 32 || c > 126 || c == '"' || c == '\\') break;
            ++run;
        }
        out.append(text.data() + i, run - i);
        i = run;
        // A run that reaches the end leaves no character to escape, and text[i] below must not be
        // read.
        if (i == text.size()) break;

        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                ++i;
                // Inside the switch, continue goes on with the enclosing while loop, so a short
                // escape skips the generic handling further down.
                continue;
            case '\\':
                out += "\\\\";
                ++i;
                continue;
            case '\b':
                out += "\\b";
                ++i;
                continue;
            case '\t':
                out += "\\t";
                ++i;
                continue;
            case '\n':
                out += "\\n";
                ++i;
                continue;
            case '\f':
                out += "\\f";
                ++i;
                continue;
            case '\r':
                out += "\\r";
                ++i;
                continue;
            default:
                break;
        }
        if (c < 0x80) {  // other controls and DEL
            write_u_escape(c, out);
            ++i;
            continue;
        }
        std::uint32_t cp = 0;
        const std::size_t len = decode_utf8(text, i, cp);
        if (len == 0) {
            write_u_escape(0xFFFD, out);
            ++i;
        } else {
            write_code_point(cp, out);
            i += len;
        }
    }
    out.push_back('"');
}

// Appends the value and returns true, or returns false for NaN and the infinities with the output
// untouched.
bool write_canonical_float(double value, std::string& out) {
    if (!std::isfinite(value)) return false;
    // Negative zero also compares equal to 0.0, so the sign bit has to be asked for separately.
    if (value == 0.0) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return true;
    }
    // Shortest round-trip digits in scientific form, e.g. "-1.2345e+20".
    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (res.ec != std::errc{}) return false;
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));

    std::size_t pos = 0;
    // The sign is written at once; everything after this deals with the magnitude only.
    if (sci[pos] == '-') {
        out.push_back('-');
        ++pos;
    }
    const std::size_t e_at = sci.find('e', pos);
    if (e_at == std::string_view::npos) return false;
    char digits[24];
    std::size_t n = 0;
    // Collects the digits without the point, so 1.2345e+20 gives 12345. The shortest form of a
    // double has at most 17 digits, which fits the buffer.
    for (std::size_t k = pos; k < e_at; ++k) {
        if (sci[k] != '.' && n < sizeof digits) digits[n++] = sci[k];
    }
    while (n > 1 && digits[n - 1] == '0')
        --n;  // never produced by the shortest form; kept safe
    int exp = 0;
    {
        // The sign is taken off by hand because from_chars does not accept a leading plus.
        std::size_t k = e_at + 1;
        const bool neg = sci[k] == '-';
        if (sci[k] == '-' || sci[k] == '+') ++k;
        std::from_chars(sci.data() + k, sci.data() + sci.size(), exp);
        if (neg) exp = -exp;
    }

    const int count = static_cast<int>(n);
    // exp is the power of ten of the first digit, so plain notation covers magnitudes from 0.00001
    // to just below 1e16.
    if (exp >= -5 && exp <= 15) {
        if (exp < 0) {
            out += "0.";
            // Digits 15 with exp -3 get two zeros after the point: 0.0015.
            out.append(static_cast<std::size_t>(-exp - 1), '0');
            out.append(digits, n);
        } else if (exp < count - 1) {
            // The point falls inside the digits: 12345 with exp 2 becomes 123.45.
            out.append(digits, static_cast<std::size_t>(exp + 1));
            out.push_back('.');
            out.append(digits + exp + 1, static_cast<std::size_t>(count - exp - 1));
        } else {
            out.append(digits, n);
            // Fills up to the units place: 12 with exp 3 becomes 1200.0. The trailing .0 keeps a
            // whole float distinct from the integer 1200.
            out.append(static_cast<std::size_t>(exp - count + 1), '0');
            out += ".0";
        }
    } else {
        out.push_back(digits[0]);
        if (n > 1) {
            out.push_back('.');
            out.append(digits + 1, n - 1);
        }
        // The exponent always has a sign but no padding, so 1.5e-07 from to_chars comes out as
        // 1.5e-7.
        out.push_back('e');
        out.push_back(exp < 0 ? '-' : '+');
        write_integer(exp < 0 ? -exp : exp, out);
    }
    return true;
}

// On an error the output keeps what was already appended, so a caller passing its own string must
// discard it.
std::expected<void, std::string> write_canonical(const json& value, std::string& out) {
    switch (value.type()) {
        case json::value_t::null:
            out += "null";
            return {};
        case json::value_t::boolean:
            out += value.get_ref<const json::boolean_t&>() ? "true" : "false";
            return {};
        // Unsigned and signed integers are read through their own types, so values above the
        // signed 64-bit maximum keep their digits.
        case json::value_t::number_unsigned:
            write_integer(value.get_ref<const json::number_unsigned_t&>(), out);
            return {};
        case json::value_t::number_integer:
            write_integer(value.get_ref<const json::number_integer_t&>(), out);
            return {};
        case json::value_t::number_float:
            if (!write_canonical_float(value.get_ref<const json::number_float_t&>(), out)) {
                return std::unexpected("cannot write non-finite number " + value.dump());
            }
            return {};
        case json::value_t::string:
            write_canonical_string(value.get_ref<const json::string_t&>(), out);
            return {};
        case json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const json& item : value.get_ref<const json::array_t&>()) {
                if (!first) out.push_back(',');
                first = false;
                // The first failing item ends the whole walk, and its error is passed up unchanged
                // through every level.
                if (auto r = write_canonical(item, out); !r) return r;
            }
            out.push_back(']');
            return {};
        }
        case json::value_t::object: {
            // The object is a std::map<std::string, ...>: std::string orders by
            // char_traits<char>, which compares as unsigned bytes, so iteration is
            // already the canonical member order.
            out.push_back('{');
            bool first = true;
            for (const auto& [key, item] : value.get_ref<const json::object_t&>()) {
                if (!first) out.push_back(',');
                first = false;
                // Keys go through the same writer as string values, so they are escaped in the
                // same way.
                write_canonical_string(key, out);
                out.push_back(':');
                if (auto r = write_canonical(item, out); !r) return r;
            }
            out.push_back('}');
            return {};
        }
        case json::value_t::binary:
            return std::unexpected(std::string("cannot write a binary value as JSON"));
        case json::value_t::discarded:
            return std::unexpected(std::string("cannot write a discarded value as JSON"));
    }
    // Reached only when the type matches none of the cases above.
    return std::unexpected(std::string("cannot write an unknown JSON value"));
}

std::expected<std::string, std::string> to_canonical(const json& value) {
    std::string out;
    // The partly filled string is dropped here, so the caller gets either complete text or only
    // the message.
    if (auto r = write_canonical(value, out); !r) return std::unexpected(std::move(r.error()));
    return out;
}

}  // namespace velkor::timeline_core

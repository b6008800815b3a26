#pragma once
// The canonical JSON form: the exact bytes every journal line is written and
// hashed in. No white space; object members sorted by the bytes of their
// keys; integers in plain decimal; floats in their shortest round-trip
// digits with a fixed layout ("1.0", "0.00001", "1e+16", "1.5e-7"); every
// character outside 32..126 escaped, so the text is pure ASCII.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velkor::timeline_core {

// Appends the canonical text of `value` to `out`. Fails (with a text, and with
// `out` holding a partial text) only for values JSON cannot spell: a NaN or
// infinite float, or a binary value.
std::expected<void, std::string> write_canonical(const nlohmann::json& value, std::string& out);

// Appends one string literal in canonical form. Bytes that are not well-formed
// UTF-8 (possible only for text built in memory) are written as U+FFFD.
void write_canonical_string(std::string_view text, std::string& out);

// Appends the canonical spelling of a finite float; false for NaN/infinity.
bool write_canonical_float(double value, std::string& out);

// The canonical text of `value` on its own.
std::expected<std::string, std::string> to_canonical(const nlohmann::json& value);

}  // namespace velkor::timeline_core

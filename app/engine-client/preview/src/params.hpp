#pragma once
// Lenient readers of catalogue parameters: a missing key and a value of
// another kind both read as absent, so every rule below sees one answer.
// Shared by the catalogue step, the routing step and the inverses.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "velkor/engine_client/routing_records.hpp"
#include "velkor/engine_client/uuid.hpp"

namespace velkor::engine_client::preview_params {

inline const nlohmann::json* find(const nlohmann::json& params, const char* key) {
    if (!params.is_object()) return nullptr;
    auto it = params.find(key);
    return it == params.end() ? nullptr : &*it;
}

inline const std::string* text(const nlohmann::json& params, const char* key) {
    const auto* v = find(params, key);
    return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

// A double that fits a 64-bit integer after truncation (finite, in range).
inline std::optional<int64_t> truncated(double d) {
    if (!std::isfinite(d)) return std::nullopt;
    const double t = std::trunc(d);
    // 2^63 itself is out of range; -2^63 is in.
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0) return std::nullopt;
    return static_cast<int64_t>(t);
}

// Any number or boolean, fractions truncated toward zero; true is 1.
inline std::optional<int64_t> integer(const nlohmann::json& params, const char* key) {
    const auto* v = find(params, key);
    if (!v) return std::nullopt;
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    if (v->is_number_unsigned()) {
        const auto u = v->get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (v->is_number_integer()) return v->get<int64_t>();
    if (v->is_number_float()) return truncated(v->get<double>());
    return std::nullopt;
}

// An integer value only; a real number or a boolean is absent.
inline std::optional<int64_t> whole(const nlohmann::json& params, const char* key) {
    const auto* v = find(params, key);
    if (!v || !v->is_number_integer()) return std::nullopt;
    return integer(params, key);
}

// Any finite number or boolean as a double.
inline std::optional<double> number(const nlohmann::json& params, const char* key) {
    const auto* v = find(params, key);
    if (!v) return std::nullopt;
    if (v->is_boolean()) return v->get<bool>() ? 1.0 : 0.0;
    if (!v->is_number()) return std::nullopt;
    const double d = v->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// Any number (non-zero is true) or a boolean.
inline std::optional<bool> flag(const nlohmann::json& params, const char* key) {
    const auto* v = find(params, key);
    if (!v) return std::nullopt;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0.0;
    return std::nullopt;
}

inline std::optional<bool> boolean(const nlohmann::json& params, const char* key) {
    const auto* v = find(params, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

inline const nlohmann::json* map(const nlohmann::json& params, const char* key) {
    const auto* v = find(params, key);
    return v && v->is_object() ? v : nullptr;
}

inline std::optional<Uuid> uuid(const nlohmann::json& params, const char* key) {
    const std::string* s = text(params, key);
    if (!s) return std::nullopt;
    return Uuid::parse(*s);
}

// A node reference in its written form ("master", "track.<id>", "bus.<id>").
inline std::optional<StudioNodeRef> ref(const nlohmann::json& params, const char* key) {
    const std::string* s = text(params, key);
    if (!s) return std::nullopt;
    return StudioNodeRefs::parse(*s);
}

// Narrows to int, saturating: stored ints never wrap.
inline int clamp_int(int64_t v) {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

}  // namespace velkor::engine_client::preview_params

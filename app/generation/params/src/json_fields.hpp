#pragma once
// Typed reads of one JSON member for the generation records: each names the
// key and what was expected when the value has the wrong type.

#include <QUuid>

#include <cmath>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/foundation/id_text.hpp"
#include "velkor/generation/params/music_parameters.hpp"

namespace velkor::generation::params::json_fields {

using Json = nlohmann::json;

inline std::string join(std::string_view path, std::string_view key) {
    if (path.empty()) return std::string(key);
    return std::string(path) + "." + std::string(key);
}

inline std::unexpected<DecodeError> fail(std::string path, std::string message) {
    return std::unexpected(DecodeError{std::move(path), std::move(message)});
}

// A whole number: a JSON integer within 64 bits, or a number with no fraction (5.0).
inline std::expected<std::int64_t, DecodeError> as_int(const Json& v, const std::string& path) {
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::int64_t(u);
        return fail(path, "expected an integer");
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // 2^63 is exact as a double; anything at or past it does not fit.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0)
            return std::int64_t(d);
    }
    return fail(path, "expected an integer");
}

inline std::expected<double, DecodeError> as_double(const Json& v, const std::string& path) {
    if (v.is_number()) return v.get<double>();
    return fail(path, "expected a number");
}

inline std::expected<std::string, DecodeError> as_string(const Json& v, const std::string& path) {
    if (v.is_string()) return v.get<std::string>();
    return fail(path, "expected a string");
}

inline std::expected<bool, DecodeError> as_bool(const Json& v, const std::string& path) {
    if (v.is_boolean()) return v.get<bool>();
    return fail(path, "expected a boolean");
}

inline std::expected<std::vector<std::string>, DecodeError> as_strings(const Json& v,
                                                                       const std::string& path) {
    if (!v.is_array()) return fail(path, "expected an array of strings");
    std::vector<std::string> out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_string())
            return fail(path + "[" + std::to_string(i) + "]", "expected a string");
        out.push_back(v[i].get<std::string>());
    }
    return out;
}

inline std::expected<std::map<std::string, std::string>, DecodeError> as_string_map(
    const Json& v, const std::string& path) {
    if (!v.is_object()) return fail(path, "expected an object of strings");
    std::map<std::string, std::string> out;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (!it.value().is_string()) return fail(join(path, it.key()), "expected a string");
        out.emplace(it.key(), it.value().get<std::string>());
    }
    return out;
}

// 36 characters in either case; braces and other lengths are refused.
inline std::expected<QUuid, DecodeError> as_uuid(const Json& v, const std::string& path) {
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (s.size() == 36) {
            const QUuid id = QUuid::fromString(QLatin1StringView(s.data(), qsizetype(s.size())));
            if (!id.isNull() || s == "00000000-0000-0000-0000-000000000000") return id;
        }
    }
    return fail(path, "expected a UUID");
}

// The stored form of an id: 36 upper-case characters.
inline std::string uuid_text(const QUuid& id) {
    return foundation::idText(id).toStdString();
}

// The member `key` of `object`, or nullptr when it is missing or null.
inline const Json* member(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

}  // namespace velkor::generation::params::json_fields

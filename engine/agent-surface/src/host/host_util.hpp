#pragma once
// Small readers shared by the host's source files.
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

namespace velkor::agent_surface {

// A non-negative whole JSON number (stored signed or unsigned), else none.
inline std::optional<std::uint64_t> json_u64(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v >= 0) return static_cast<std::uint64_t>(v);
    }
    return std::nullopt;
}

inline std::optional<std::uint64_t> json_u64_member(const nlohmann::json& params, const char* key) {
    if (!params.is_object()) return std::nullopt;
    auto it = params.find(key);
    if (it == params.end()) return std::nullopt;
    return json_u64(*it);
}

// The ignored-parameter notes of the router (host.cpp), exposed for tests.
nlohmann::json import_ignored_params(const nlohmann::json& params);
void add_import_ignored_params(const nlohmann::json& params, nlohmann::json& report);
void add_gen_song_ignored_params(const nlohmann::json& params, nlohmann::json& result);

}  // namespace velkor::agent_surface

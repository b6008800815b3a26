#pragma once
// What the draft, commit and finalize tools share besides the public readers.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/render/audio_buf.hpp"

namespace velkor::agent_surface::revise::detail {

inline std::unexpected<StudioError> invalid(std::string message) {
    return std::unexpected(StudioError::invalid_argument(std::move(message)));
}

inline std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) noexcept {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The decoded frames of an asset, or null when it is not loaded.
inline std::shared_ptr<const render::AudioBuf> asset_samples(const StudioHost& host,
                                                             const std::string& hash) {
    auto it = host.asset_cache.find(hash);
    return it == host.asset_cache.end() ? nullptr : it->second;
}

// The refusal of a draft longer than one asset file can hold.
std::unexpected<StudioError> too_long(std::string_view what);

// A JSON number member as it was written, else `fallback`.
nlohmann::json number_or(const nlohmann::json& args, std::string_view key, nlohmann::json fallback);

// A text with at least one character that is not white space.
bool has_non_space(std::string_view text) noexcept;

// Submits one command; a refusal inside an open transaction aborts it first.
std::expected<void, StudioError> submit_step(StudioHost& host, const timeline_core::Actor& actor,
                                             std::string_view name, const nlohmann::json& params);
std::expected<void, StudioError> submit_in_txn(StudioHost& host, const timeline_core::Actor& actor,
                                               std::string_view name, const nlohmann::json& params);

}  // namespace velkor::agent_surface::revise::detail

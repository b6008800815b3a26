#pragma once
// The text form of the host's JSON replies. Stored text (names, labels, paths)
// can hold bytes that are not valid UTF-8; these writers put U+FFFD in their
// place instead of throwing, so a reply can always be written.

#include <string>

#include <nlohmann/json.hpp>

namespace velkor::agent_surface {

// Compact text, as every reply of the engine object.
inline std::string reply_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Two-space indentation, as files and manifests.
inline std::string pretty_text(const nlohmann::json& value) {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace velkor::agent_surface

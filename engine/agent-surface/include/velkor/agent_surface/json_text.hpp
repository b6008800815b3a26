#pragma once
// The text form of the host's JSON replies. Stored text (names, labels, paths)
// can hold bytes that are not valid UTF-8; these writers put U+FFFD in their
// place instead of throwing, so a reply can always be written.

#include <string>
#include <string_view>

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

// The string member `key` of a stored object, or null when the object lacks
// it or holds something else there.
inline const std::string* str_member(const nlohmann::json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

}  // namespace velkor::agent_surface

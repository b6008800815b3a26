#pragma once
// Keys of a stored record that this build does not know, carried unchanged
// and written back as they were. An ordered map (keys in byte order).

#include <nlohmann/json.hpp>

namespace velkor::timeline_core {

using Extra = nlohmann::json::object_t;

}  // namespace velkor::timeline_core

#pragma once
// The takes browser's listing and the purge that reclaims the audio of
// candidate takes while every take record stays.
#include <expected>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/error.hpp"

namespace velkor::agent_surface {

class StudioHost;

// {"takes": [...]} in the project's take order, filtered by "clipId",
// "requestId", "kind", "auditionableOnly" and "includePurged".
nlohmann::json list_takes(const StudioHost& host, const nlohmann::json& arguments);

// Deletes the audio of the candidate takes chosen by "takeId" and
// "requestId" that nothing else needs, including what undo or redo could
// place back; needs "confirm": true.
std::expected<nlohmann::json, StudioError> purge_takes(StudioHost& host,
                                                       const nlohmann::json& arguments);

}  // namespace velkor::agent_surface

/*
 * Turns a tone's parameter map into engine commands for one device on one track, one
 * device.param.set per entry, so a tone with no parameters gives an empty list.
 */
#include "velkor/studio/instruments/instrument_preset.hpp"

namespace velkor::studio {

std::vector<engine_client::StudioEngineCommand> StudioInstrumentPreset::commands(
    const engine_client::Uuid& trackID, const std::string& deviceID) const {
    std::vector<engine_client::StudioEngineCommand> out;
    out.reserve(params.size());
    // The map is ordered by key already.
    for (const auto& [key, value] : params)
        out.push_back(engine_client::cmd::Catalog{
            "device.param.set",
            {{"trackId", trackID.text()}, {"deviceId", deviceID}, {"key", key}, {"value", value}}});
    return out;
}

}  // namespace velkor::studio

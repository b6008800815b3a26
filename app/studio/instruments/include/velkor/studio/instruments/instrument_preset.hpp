#pragma once
// A named synth tone: a set of synth parameter values applied together.

#include <map>
#include <string>
#include <vector>

#include "velkor/engine_client/commands.hpp"

namespace velkor::studio {

struct StudioInstrumentPreset {
    std::string id;
    std::string name;
    std::string blurb;
    std::map<std::string, double> params;  // synth parameter key → value
    bool operator==(const StudioInstrumentPreset&) const = default;

    // One "device.param.set" per parameter, in ascending key order.
    std::vector<engine_client::StudioEngineCommand> commands(const engine_client::Uuid& trackID,
                                                             const std::string& deviceID) const;
};

}  // namespace velkor::studio

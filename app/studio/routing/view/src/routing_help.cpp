#include "routing_help.hpp"

namespace velkor::studio {

std::optional<RoutingHelpTexts> routing_help_entry(const std::string&) {
    return std::nullopt;
}

std::string routing_fx_param_help_id(const std::string& key) {
    auto ends = [&](std::string_view s) { return key.size() >= s.size() && key.ends_with(s); };
    if (key.starts_with("band")) {
        if (ends("Freq")) return "fx.param.bandFreq";
        if (ends("Gain")) return "fx.param.bandGain";
        if (ends("Q")) return "fx.param.bandQ";
    }
    return "fx.param." + key;
}

}  // namespace velkor::studio
